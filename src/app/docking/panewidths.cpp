#include "app/docking/panewidths.h"

#include <QDockWidget>
#include <QEvent>
#include <QMainWindow>
#include <QResizeEvent>

CPaneWidths::CPaneWidths(QMainWindow* window) : QObject(window), m_pWindow(window) {
  window->installEventFilter(this);
  Watch();
}

int CPaneWidths::WantedWidth(const QDockWidget* dock) const {
  const auto it = m_Wanted.find(dock);
  return it == m_Wanted.end() ? 0 : it->second;
}

void CPaneWidths::Watch() {
  for (QDockWidget* dock : m_pWindow->findChildren<QDockWidget*>(Qt::FindDirectChildrenOnly))
    dock->installEventFilter(this);  // again for a pane seen before: it stays one filter
}

std::vector<QDockWidget*> CPaneWidths::SidePanes() const {
  std::vector<QDockWidget*> side;
  for (QDockWidget* dock : m_pWindow->findChildren<QDockWidget*>(Qt::FindDirectChildrenOnly)) {
    const Qt::DockWidgetArea area = m_pWindow->dockWidgetArea(dock);
    if (dock->isVisible() && !dock->isFloating() && (area == Qt::LeftDockWidgetArea || area == Qt::RightDockWidgetArea))
      side.push_back(dock);
  }
  return side;
}

bool CPaneWidths::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ChildAdded && watched == m_pWindow) {
    Watch();
    return false;
  }
  if (event->type() != QEvent::Resize)
    return false;
  if (watched != m_pWindow) {
    // A pane resized while the window kept its width: a splitter moved, a layout was applied,
    // a pane came or went. That is the width it is meant to have.
    auto* dock = qobject_cast<QDockWidget*>(watched);
    if (dock && m_pWindow->width() == m_nWidth && !dock->isFloating())
      m_Wanted[dock] = dock->width();
    return false;
  }
  // The window itself (its layout has already fitted the panes to the new size).
  const int width = static_cast<QResizeEvent*>(event)->size().width();
  const int before = m_nWidth;
  m_nWidth = width;
  if (width < before)
    return false;
  if (before < 0) {
    for (QDockWidget* dock : SidePanes())
      m_Wanted[dock] = dock->width();
    return false;
  }
  std::vector<QDockWidget*> docks;
  QList<int> widths;
  for (QDockWidget* dock : SidePanes()) {
    const int wanted = WantedWidth(dock);
    if (wanted <= 0) {
      m_Wanted[dock] = dock->width();  // first seen at a width that does not squeeze it
    } else if (wanted > dock->width()) {
      docks.push_back(dock);
      widths.push_back(wanted);
    }
  }
  if (!docks.empty())
    m_pWindow->resizeDocks(QList<QDockWidget*>(docks.begin(), docks.end()), widths, Qt::Horizontal);
  return false;
}
