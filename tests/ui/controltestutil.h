// Helpers for the control tests: an owner window that records the commands it is sent, and
// mouse and key events delivered straight to a control.
#pragma once

#include "ui/controlcommand.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// Records every command; `log`, when given, is shared by several owners (name, id).
class CommandRecorder : public QWidget {
public:
  explicit CommandRecorder(QString name = {}, std::vector<std::pair<QString, int>>* log = nullptr,
                           QWidget* parent = nullptr)
      : QWidget(parent), m_name(std::move(name)), m_pLog(log) {}

  // Takes command events and leaves all others to QWidget. The id is stored before the callback
  // runs, so a callback that looks at ids or calls Count already finds its own command there.
  bool event(QEvent* e) override {
    if (e->type() != CControlCommandEvent::EventType())
      return QWidget::event(e);
    const int id = static_cast<CControlCommandEvent*>(e)->m_nId;
    ids.push_back(id);
    // The shared log shows the order of commands across several owners, which the separate ids
    // lists cannot.
    if (m_pLog)
      m_pLog->emplace_back(m_name, id);
    if (onCommand)
      onCommand(id);
    return true;
  }
  int Count(int id) const {
    int n = 0;
    for (int i : ids)
      n += i == id;
    return n;
  }

  std::vector<int> ids;
  std::function<void(int)> onCommand;

private:
  QString m_name;
  // Not owned; the vector must outlive every recorder that writes to it.
  std::vector<std::pair<QString, int>>* m_pLog;
};

// Mouse events to a view's viewport, in viewport coordinates.
inline void SendMouse(QAbstractScrollArea* view, QEvent::Type type, QPoint pos, Qt::MouseButton button,
                      Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  // A scroll area receives mouse input for its contents on the viewport, whose origin can differ
  // from the view's own.
  QWidget* vp = view->viewport();
  QMouseEvent event(type, QPointF(pos), QPointF(vp->mapToGlobal(pos)), button, buttons, modifiers);
  // sendEvent delivers before it returns, so the event can live on the stack and the caller can
  // check the effect at once.
  QApplication::sendEvent(vp, &event);
}
inline void Press(QAbstractScrollArea* v, QPoint p, Qt::KeyboardModifiers m = Qt::NoModifier,
                  Qt::MouseButton b = Qt::LeftButton) {
  // The button is passed twice because Qt counts the pressed button among those held during a
  // press.
  SendMouse(v, QEvent::MouseButtonPress, p, b, b, m);
}
inline void Release(QAbstractScrollArea* v, QPoint p, Qt::KeyboardModifiers m = Qt::NoModifier) {
  // On release the button is no longer among those held, hence NoButton for the held set.
  SendMouse(v, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton, m);
}
inline void MoveHeld(QAbstractScrollArea* v, QPoint p, Qt::KeyboardModifiers m = Qt::NoModifier) {
  // A move is caused by no button; the held left button is what makes it a drag.
  SendMouse(v, QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton, m);
}
inline void Click(QAbstractScrollArea* v, QPoint p, Qt::KeyboardModifiers m = Qt::NoModifier) {
  Press(v, p, m);
  Release(v, p, m);
}
inline void RightClick(QAbstractScrollArea* v, QPoint p, Qt::KeyboardModifiers m = Qt::NoModifier) {
  Press(v, p, m, Qt::RightButton);
  SendMouse(v, QEvent::MouseButtonRelease, p, Qt::RightButton, Qt::NoButton, m);
}
inline void Key(QWidget* w, int key, Qt::KeyboardModifiers m = Qt::NoModifier) {
  // The event carries no text and no release follows, so this suits handlers that act on the key
  // code of a press.
  QKeyEvent press(QEvent::KeyPress, key, m);
  QApplication::sendEvent(w, &press);
}

#include "ui/dragdropframe.h"

// The main window as the drag-and-drop controls see it; counts every call.
class FakeDragDropFrame : public IDragDropFrame {
public:
  QWidget* GetPaneView(int kind) override {
    ++calls;
    // Any kind other than these two gives null before the array is indexed.
    return kind == DRAG_TARGET_IPSYSTEM || kind == DRAG_TARGET_DEVICES ? views[kind] : nullptr;
  }
  CDragDropTreeCtrl* GetPaneTree(int kind) override {
    ++calls;
    return kind == DRAG_TARGET_IPSYSTEM || kind == DRAG_TARGET_DEVICES ? trees[kind] : nullptr;
  }
  bool IsOverLibraryView(QPoint, Qt::KeyboardModifiers) override {
    ++calls;
    return overLibrary;
  }
  void SetEditMode(int mode, bool showProperties) override {
    ++calls;
    // Kept in call order, so a test can check the sequence as well as the values.
    editModes.emplace_back(mode, showProperties);
  }
  int GetCanvasZoom() override {
    ++calls;
    return zoom;
  }
  int GetDeviceImage(quintptr) override {
    ++calls;
    return deviceImage;
  }

  QWidget* views[3] = {};
  CDragDropTreeCtrl* trees[3] = {};
  int calls = 0;
  std::vector<std::pair<int, bool>> editModes;
  // The answers from here down are fixed values that a test may change; the methods ignore their
  // arguments.
  bool overLibrary = true;
  int zoom = 100;
  int deviceImage = -1;
};
