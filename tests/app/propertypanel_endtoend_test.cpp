// A value the Properties pane puts back, through the main window with the simulated HC4100 behind
// the USB port: the field shows the unit's value again, nothing goes to the unit, and the status
// log (whose newest line the status bar shows) names the field, what was typed and why. A name
// in the unit's 8-bit text goes to the unit and comes back as typed.
#include "app/messagepane.h"
#include "app/propertiesview.h"
#include "common/paneloverusb.h"
#include "common/scanframe.h"
#include "common/testutil.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "device/hc_controller.h"
#include "panels/devicepanel.h"
#include "panels/dialogproperties.h"
#include "panels/taskpaneldlg.h"
#include "ui/coloredit.h"

#include <QApplication>
#include <QFocusEvent>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using F = CTaskDevicePanel::Field;

class PropertyPutBack : public PanelOverUsb<ScanFrame> {
protected:
  PropertyPutBack() : PanelOverUsb("hc4100", KIND_HC4100, CDialogProperties::SLOT_HC4100, false) {}
  void SetUp() override {
    PanelOverUsb::SetUp();
    if (HasFatalFailure())
      return;
    // Its link steps over too, so that what a test sends is the only thing queued.
    ASSERT_TRUE(WaitUntil([&] { return Idle(); })) << frame.m_StatusLog.Text().toStdString();
    ASSERT_EQ(Edit(F::FIELD_NAME)->text(), "Main");
  }

  bool Idle() const {
    return unit->m_pController && unit->m_pController->IsQueueEmpty() && unit->m_pController->m_bReady &&
           unit->m_LinkSteps.empty();
  }
  CColorEdit* Edit(F f) const { return panel->FieldEdit(f); }
  // Typed into the field, then the focus moves on (Tab).
  void TypeAndLeave(F f, const QString& text) {
    Edit(f)->setText(text);
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(Edit(f), &out);
  }
  bool UpdateEnabled() const { return panel->UpdateButtons()->GetDlgItem(CUpdateTaskPanelDlg::IDC_UPDATE)->isEnabled(); }
};

TEST_F(PropertyPutBack, ABadValueIsPutBackUnsentAndTheStatusBarSaysWhy) {
  struct Case {
    F field;
    QString typed;
    QString shown;  // the unit's value, which the field shows again
    QString line;   // what the log and the status bar say, after the time stamp
  };
  const QString ip = unit->m_Dev.m_strIP, port = unit->m_Dev.m_strTcpPort;
  const QString name = QString::fromUtf8("ünïcødé Hall 東 –");
  const Case cases[] = {
      {F::FIELD_IP, "300.1.1.1", ip, "IP Address: '300.1.1.1' is not an address (0 to 255 each); put back '" + ip + "'."},
      {F::FIELD_IP, "192.168.1.999", ip,
       "IP Address: '192.168.1.999' is not an address (0 to 255 each); put back '" + ip + "'."},
      {F::FIELD_PORT, "99999", port, "Port: '99999' is not a port (1 to 65535); put back '" + port + "'."},
      {F::FIELD_NAME, "", "Main",
       "Device Name: '' is not a name (at least 1 character while the unit has one); put back 'Main'."},
      {F::FIELD_NAME, name, "Main",
       "Device Name: '" + name +
           QString::fromUtf8("' is not a name the unit can hold (東 U+6771, – U+2013: its text is 8-bit, U+0000 to "
                             "U+00FF); put back 'Main'.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    const qsizetype logged = frame.m_StatusLog.Text().size();
    TypeAndLeave(c.field, c.typed);
    EXPECT_EQ(Edit(c.field)->text(), c.shown);
    EXPECT_EQ(Edit(c.field)->GetTextColor(), FieldColors::kAsReadText);
    // One line, stamped, where the log and the status bar show it.
    const QString added = frame.m_StatusLog.Text().mid(logged);
    EXPECT_TRUE(added.endsWith(c.line + "\r\n")) << added.toStdString();
    EXPECT_EQ(added.count("\r\n"), 1) << added.toStdString();
    EXPECT_TRUE(WaitUntil([&] { return frame.MessagePane()->Line().endsWith(c.line); }))
        << frame.MessagePane()->Line().toStdString();
    // Nothing to write: Update is off, and Update Device Settings queues nothing.
    EXPECT_FALSE(UpdateEnabled());
    frame.m_pPropertiesView->Host().UpdateDeviceSettings();
    EXPECT_TRUE(Idle());
  }
  // A field left as it was says nothing.
  const qsizetype logged = frame.m_StatusLog.Text().size();
  TypeAndLeave(F::FIELD_IP, Edit(F::FIELD_IP)->text());
  TypeAndLeave(F::FIELD_NAME, Edit(F::FIELD_NAME)->text());
  EXPECT_EQ(frame.m_StatusLog.Text().mid(logged), QString());
}

TEST_F(PropertyPutBack, ALatin1NameIsSentAndReadsBackAsTyped) {
  const QString name = QString::fromUtf8("ünïcødé Hall ÿ");
  const qsizetype logged = frame.m_StatusLog.Text().size();
  TypeAndLeave(F::FIELD_NAME, name);
  EXPECT_EQ(Edit(F::FIELD_NAME)->text(), name);
  EXPECT_FALSE(frame.m_StatusLog.Text().mid(logged).contains("put back"));
  ASSERT_TRUE(UpdateEnabled());
  frame.m_pPropertiesView->Host().UpdateDeviceSettings();
  ASSERT_FALSE(unit->m_pController->IsQueueEmpty());
  ASSERT_TRUE(WaitUntil([&] { return Idle() && !UpdateEnabled(); })) << frame.m_StatusLog.Text().toStdString();
  // What the panel shows after a read is what the unit answered, not what it was told.
  TypeAndLeave(F::FIELD_NAME, "Scratch");
  frame.m_pPropertiesView->Host().ReadDeviceSettings();
  ASSERT_FALSE(unit->m_pController->IsQueueEmpty());
  ASSERT_TRUE(WaitUntil([&] { return Idle() && Edit(F::FIELD_NAME)->text() != "Scratch"; }))
      << frame.m_StatusLog.Text().toStdString();
  EXPECT_EQ(Edit(F::FIELD_NAME)->text(), name);
  EXPECT_EQ(unit->m_Dev.m_strName, name);
}

}  // namespace
