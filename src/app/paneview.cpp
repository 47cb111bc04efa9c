/*
 * Lays out a pane on the first EnsureCreated call, not in the constructor, where the virtual
 * FillToolBar and CreatePaneContent would not reach the derived view.
 */
#include "app/paneview.h"

#include <QToolBar>
#include <QVBoxLayout>

CPaneView::CPaneView(int toolbarId, QWidget* parent) : QWidget(parent), m_nToolBarId(toolbarId) {}

CPaneView::~CPaneView() = default;

void CPaneView::EnsureCreated() {
  if (m_pLayout)
    return;
  m_pLayout = new QVBoxLayout(this);
  m_pLayout->setContentsMargins(2, 2, 2, 2);
  m_pLayout->setSpacing(2);
  if (m_nToolBarId != 0) {
    m_pToolBar = new QToolBar(this);
    m_pToolBar->setIconSize(QSize(16, 16));
    FillToolBar(m_pToolBar);
    m_pLayout->addWidget(m_pToolBar);
  }
  // The toolbar is already set, so an override may use ToolBar().
  m_pContent = CreatePaneContent();
  if (m_pContent)
    m_pLayout->addWidget(m_pContent, 1);
}

QWidget* CPaneView::CreatePaneContent() {
  return new QWidget(this);
}
