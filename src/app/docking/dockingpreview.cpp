// The docking panes' part of print preview: out of the way while it shows, back as they were.
#include "app/docking/dockingpanes.h"

#include <QToolBar>

void CDockingPaneManager::OnSetPreviewMode(bool preview) {
  if (preview == m_bInPreview)
    return;
  m_bInPreview = preview;
  if (!preview) {
    for (const QPointer<QWidget>& w : m_PreviewHidden)
      if (w)
        w->show();
    m_PreviewHidden.clear();
    return;
  }
  SlideIn();
  m_PreviewHidden.clear();
  for (CDockingPane* pane : m_Panes)
    if (!pane->isHidden())
      m_PreviewHidden.emplace_back(pane);
  for (QToolBar* bar : m_StripBars)
    if (bar && !bar->isHidden())
      m_PreviewHidden.emplace_back(bar);
  for (const QPointer<QWidget>& w : m_PreviewHidden)
    w->hide();
}
