#include "panels/wheelguard.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QWidget>

CWheelGuard::CWheelGuard(QWidget* root) : QObject(root), m_pRoot(root) {
  // On the application: a control added to a panel after the guard is met here as well.
  if (qApp)
    qApp->installEventFilter(this);
}

CWheelGuard::~CWheelGuard() {
  if (qApp)
    qApp->removeEventFilter(this);
}

QWidget* CWheelGuard::GuardedControl(QObject* object) {
  if (!object || !object->isWidgetType())
    return nullptr;
  auto* widget = static_cast<QWidget*>(object);
  if (qobject_cast<QComboBox*>(widget) || qobject_cast<QAbstractSpinBox*>(widget))
    return widget;
  return nullptr;
}

bool CWheelGuard::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::Wheel && type != QEvent::Polish)
    return false;
  QWidget* control = GuardedControl(watched);
  if (!control || !m_pRoot->isAncestorOf(control))
    return false;
  if (type == QEvent::Polish) {
    // The wheel gives no focus: a click or Tab does.
    if (control->focusPolicy() == Qt::WheelFocus)
      control->setFocusPolicy(Qt::StrongFocus);
    return false;
  }
  const QWidget* focus = QApplication::focusWidget();
  if (focus && (focus == control || control->isAncestorOf(focus)))
    return false;
  // Not taken: the wheel goes on to the parents, the pane's scroll area among them.
  event->ignore();
  return true;
}
