// A configuration chosen in the IP System pane as the user does: the file is read, taken in and
// bound in the handler, and the loop turns until the rest of the choice has run (its panel
// shown, its tree built).
#pragma once

#include "app/ipsystem/controllerview.h"
#include "app/panes/paneframe.h"
#include "common/testwindow.h"
#include "platform/workerpool.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QString>
#include <QTest>
#include <QThreadPool>

// One pass of the loop, the work put on the file pool before it ended first (a panel's template
// read): what that work hands back is taken in on this pass, whatever the machine's load.
inline void PassAfterFileWork() {
  qxms::FileWorkPool().waitForDone();
  QCoreApplication::processEvents();
}

// A panel asked for on the canvas (a click, a drop, a unit's reply) comes on the passes after:
// they run until it is shown, the template's read on the file pool ended before each.
inline void FinishCanvasShow(const IPaneFrame& frame) {
  for (int i = 0; i < 200 && frame.CanvasShowPending(); ++i)
    PassAfterFileWork();
}

// The turns a choice still has to run; a choice takes two, the first posting the second.
inline void FinishChoice(CControllerView& ip) {
  for (int i = 0; i < 50 && ip.ChoiceUnderway(); ++i)
    PassAfterFileWork();
}

// The Switchers folder is listed beside the window: the turns until a list read is in.
inline bool WaitForSwitcherList(CControllerView& ip) {
  return QTest::qWaitFor([&] { return !ip.MainFrame() || !ip.MainFrame()->SwitcherListUnderway(); }, 10000);
}

// The pane's list refresh as the user then finds it: the names in the combo.
inline void RefreshSwitcherListAndWait(CControllerView& ip) {
  ip.RefreshSwitcherList();
  WaitForSwitcherList(ip);
}

inline void ChooseConfiguration(CControllerView& ip, const QString& name) {
  WaitForSwitcherList(ip);
  ip.Combo()->setCurrentIndex(ip.Combo()->findText(name));
  ip.OnToolbarCommand(CControllerView::ID_CHOOSE_CONFIGURATION);
  FinishChoice(ip);
}

// The panel a scan's end asks for comes on the turns after it (the selection's
// ShowDeviceOnCanvasSoon: calls queued to the window, each posting the next; two, up to three
// more for each that waits for a turn with room, and the template's read on the file pool where
// it is not kept): only those calls and the read's hand-back run here, none of the window's other
// events. No timer runs in between, so the turn never ends and each step waits its most.
inline QObject* WindowObject(QObject& window) { return &window; }
inline QObject* WindowObject(CTestWindow& frame) { return &frame.Window(); }

template <typename Frame>  // the main window
void ShowScanPanel(Frame& frame) {
  for (int turn = 0; turn < 16 && frame.Panes().CanvasShowPending(); ++turn) {
    qxms::FileWorkPool().waitForDone();
    QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
    QCoreApplication::sendPostedEvents(WindowObject(frame), QEvent::MetaCall);
  }
}
