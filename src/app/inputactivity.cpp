/*
 * Watches the application's events for presses and menu highlights inside the main window and
 * reports each to the project as user input. Install has to be called once an application object
 * exists, or nothing is watched. Events are only observed: the filter leaves them to their
 * receivers.
 */
#include "app/inputactivity.h"

#include "app/sproject.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>

CInputActivityFilter::CInputActivityFilter(QWidget* window, std::function<CSProject*()> project)
    : QObject(window), m_pWindow(window), m_Project(std::move(project)) {}

void CInputActivityFilter::Install() {
  if (QCoreApplication* app = QCoreApplication::instance())
    app->installEventFilter(this);
}

bool CInputActivityFilter::IsInWindow(const QObject* object) const {
  // The widget test has to precede the static_cast below, since the application filter also sees
  // events of plain objects.
  if (!m_pWindow || !object || !object->isWidgetType())
    return false;
  // Across window borders too: floating panes and popup menus are windows of their own.
  for (auto* widget = static_cast<const QWidget*>(object); widget; widget = widget->parentWidget())
    if (widget == m_pWindow)
      return true;
  return false;
}

void CInputActivityFilter::Stamp() {
  if (CSProject* project = m_Project ? m_Project() : nullptr)
    project->NoteInput();
}

bool CInputActivityFilter::eventFilter(QObject* watched, QEvent* e) {
  switch (e->type()) {
  case QEvent::MouseButtonPress:
  case QEvent::MouseButtonDblClick: {
    const Qt::MouseButton button = static_cast<const QMouseEvent*>(e)->button();
    if ((button == Qt::LeftButton || button == Qt::RightButton || button == Qt::MiddleButton) &&
        IsInWindow(watched))
      Stamp();
    break;
  }
  case QEvent::KeyPress:
    if (IsInWindow(watched))
      Stamp();
    break;
  // A menu can be shown many times; the unique connection keeps it to one stamp per highlight.
  case QEvent::Show:
    // A menu of the window reports its highlighted item.
    if (auto* menu = qobject_cast<QMenu*>(watched); menu && IsInWindow(menu))
      connect(menu, &QMenu::hovered, this, &CInputActivityFilter::OnMenuHovered, Qt::UniqueConnection);
    break;
  default:
    break;
  }
  return QObject::eventFilter(watched, e);
}
