// The wheel over the Properties pane scrolls the pane: a list or a spin box under the pointer
// takes the wheel only while it has the focus (Qt's convention for property editors), so that a
// scroll never changes a value the user did not click into. The wheel it does not take goes on
// to the pane's scroll area. One guard serves every panel under its root, made now or later.
#pragma once

#include <QObject>

class QWidget;

class CWheelGuard : public QObject {
public:
  // Guards the lists and spin boxes under `root`, which owns the guard.
  explicit CWheelGuard(QWidget* root);
  ~CWheelGuard() override;

  // A list or a spin box, or the part of one (a list's own line edit), that the guard covers.
  static QWidget* GuardedControl(QObject* object);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QWidget* m_pRoot;
};
