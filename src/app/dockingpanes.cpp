/*
 * Builds the panes round the main window and hands them out by id. The rows of kPanes also fix the
 * slots: the pane for row i sits in m_Panes[i], and FindPane relies on that match. CreatePanes has
 * to run before AttachView, which otherwise finds null and drops the view. The frame is the panes'
 * Qt parent and deletes them; m_Panes only borrows the pointers.
 */
#include "app/dockingpanes.h"

#include <QDockWidget>
#include <QMainWindow>

const std::array<DockingPaneRow, CDockingPanes::kPaneCount> CDockingPanes::kPanes = {{
    {ID_PANE_STATUS, "Status"},
    {ID_PANE_DEVICES, "Devices"},
    {ID_PANE_IP_SYSTEM, "IP System"},
    {ID_PANE_IP_RECEIVERS, "IP Receivers"},
    {ID_PANE_IP_TRANSMITTERS, "IP Transmitters"},
    {ID_PANE_PROPERTIES, "Properties"},
    {ID_PANE_DEVICES_LIBRARY, "Auto Configurator"},
    {ID_PANE_GROUPS_LIBRARY, "Tool 8"},
}};

QString CDockingPanes::Caption(int id) {
  for (const DockingPaneRow& row : kPanes)
    if (row.id == id)
      return QString::fromLatin1(row.caption);
  return {};
}

bool CDockingPanes::CreatePanes(QMainWindow* frame) {
  // One slot is enough to tell, since the loop below fills them all in one go.
  if (m_Panes[0])
    return false;
  for (size_t i = 0; i < kPanes.size(); ++i) {
    auto* pane = new QDockWidget(QString::fromLatin1(kPanes[i].caption), frame);
    // The id makes the name unique, such as Pane134 for the status pane; QMainWindow's saveState
    // and restoreState identify docks by object name.
    pane->setObjectName(QStringLiteral("Pane%1").arg(kPanes[i].id));
    pane->setWidget(new QWidget(pane));
    m_Panes[i] = pane;
  }
  // The side areas take the bottom corners, so the status pane spans only the width between them.
  frame->setCorner(Qt::BottomLeftCorner, Qt::LeftDockWidgetArea);
  frame->setCorner(Qt::BottomRightCorner, Qt::RightDockWidgetArea);
  // The Devices pane has no close button.
  FindPane(ID_PANE_DEVICES)->setFeatures(QDockWidget::DockWidgetMovable |
                                         QDockWidget::DockWidgetFloatable);
  frame->addDockWidget(Qt::LeftDockWidgetArea, FindPane(ID_PANE_DEVICES));
  frame->splitDockWidget(FindPane(ID_PANE_DEVICES), FindPane(ID_PANE_IP_SYSTEM), Qt::Horizontal);
  frame->addDockWidget(Qt::BottomDockWidgetArea, FindPane(ID_PANE_STATUS));
  // The right-hand panes one above the other, so that every caption shows.
  QDockWidget* above = nullptr;
  for (int id : {ID_PANE_PROPERTIES, ID_PANE_IP_RECEIVERS, ID_PANE_IP_TRANSMITTERS,
                 ID_PANE_DEVICES_LIBRARY, ID_PANE_GROUPS_LIBRARY}) {
    QDockWidget* pane = FindPane(id);
    // Only the first pane is added to the area; the others need a docked pane to split.
    if (above)
      frame->splitDockWidget(above, pane, Qt::Vertical);
    else
      frame->addDockWidget(Qt::RightDockWidgetArea, pane);
    above = pane;
  }
  frame->resizeDocks({FindPane(ID_PANE_DEVICES), FindPane(ID_PANE_IP_SYSTEM),
                      FindPane(ID_PANE_PROPERTIES)},
                     {140, 140, 300}, Qt::Horizontal);
  frame->resizeDocks({FindPane(ID_PANE_STATUS)}, {160}, Qt::Vertical);
  return true;
}

QDockWidget* CDockingPanes::FindPane(int id) const {
  for (size_t i = 0; i < kPanes.size(); ++i)
    if (kPanes[i].id == id)
      return m_Panes[i];
  return nullptr;
}

void CDockingPanes::AttachView(int id, QWidget* view) {
  if (QDockWidget* pane = FindPane(id))
    pane->setWidget(view);
}
