#include "app/panes/panedragframe.h"

#include "app/ipsystem/controllerview.h"
#include "app/panes/sprojectview.h"

// A pane that is hidden (auto-hidden and slid in, or closed) takes no drag: its view keeps a
// place on the screen that is no longer its own.
QWidget* CPaneDragFrame::GetPaneView(int kind) {
  QWidget* view = kind == DRAG_TARGET_IPSYSTEM ? static_cast<QWidget*>(m_pIPSystem)
                  : kind == DRAG_TARGET_DEVICES ? static_cast<QWidget*>(m_pDevices)
                                                : nullptr;
  return view && view->isVisible() ? view : nullptr;
}

CDragDropTreeCtrl* CPaneDragFrame::GetPaneTree(int kind) {
  if (!GetPaneView(kind))
    return nullptr;
  return kind == DRAG_TARGET_IPSYSTEM ? m_pIPSystem->Tree() : m_pDevices->Tree();
}
