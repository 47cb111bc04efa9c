#include "app/overip/overipview.h"

#include "app/overip/overipring.h"
#include "app/panes/paneart.h"
#include "ui/controlcommand.h"

#include <QAction>
#include <QToolBar>

COverIPView::COverIPView(QWidget* parent) : CPaneView(kToolBarId, parent) {}

COverIPView::~COverIPView() = default;

// The tree comes with the pane's first showing: until then nothing lists or paints it.
QWidget* COverIPView::CreatePaneContent() {
  m_pTree = new CStateTreeCtrl(this);
  m_pTree->setObjectName(QStringLiteral("OverIPTree"));
  m_pTree->setProperty("controlId", kTreeId);
  // A drag from here is routed to no other pane, and commands stop at this view.
  m_pTree->m_nDragTarget = DRAG_TARGET_NOPANE;
  m_pTree->m_bNotifyOwnerOwner = 0;
  m_pTree->setRootIsDecorated(false);
  m_pTree->SetImageList(paneart::ItemImageList());
  m_pTree->SetStateImageList(paneart::StateImageList());
  m_pTree->show();
  RefreshTree();
  return m_pTree;
}

void COverIPView::FillToolBar(QToolBar* bar) {
  static constexpr const char* kTips[] = {"Add New GUI Element", "Delete Selected GUI Element(s)", "Expand Tree",
                                          "Collapse Tree", "Quick Search GUI Element"};
  static constexpr char kGlyphs[] = {'+', 'x', 'E', 'C', '?'};
  for (int i = 0; i < 5; ++i) {
    QAction* action = bar->addAction(paneart::GlyphIcon(QLatin1Char(kGlyphs[i])), QString::fromLatin1(kTips[i]));
    action->setToolTip(QString::fromLatin1(kTips[i]));
    action->setData(ID_FIRST_TOOL + i);
    const int id = ID_FIRST_TOOL + i;
    connect(action, &QAction::triggered, this, [this, id] { OnToolbarCommand(id); });
  }
}

void COverIPView::OnToolbarCommand(int) {
  // The buttons have no effect.
}

void COverIPView::RefreshTree() {
  if (!m_pTree)
    return;  // not shown yet: its first showing lists the records
  m_pTree->ClearSelection();
  m_pTree->clear();
  if (!m_pRing)
    return;
  if (m_bReceiverList)
    m_pRing->BuildReceiverList(m_pTree, nullptr);
  else
    m_pRing->BuildTransmitterList(m_pTree, nullptr);
}

QPoint COverIPView::GetToolBarButtonCenter(int index) const {
  QToolBar* bar = ToolBar();
  if (!bar || index < 0 || index >= bar->actions().size())
    return {0, 0};
  QWidget* control = bar->widgetForAction(bar->actions().at(index));
  if (!control)
    return {0, 0};
  return control->mapToGlobal(control->rect().center());
}

bool COverIPView::event(QEvent* e) {
  if (e->type() == CControlCommandEvent::EventType()) {
    e->accept();
    return true;
  }
  return CPaneView::event(e);
}
