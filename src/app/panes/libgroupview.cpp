/*
 * Builds a search form of two text fields and a drive choice in a single task panel group, and
 * consumes the form's command events without acting on them.
 */
#include "app/panes/libgroupview.h"

#include "panels/taskpanel.h"
#include "ui/controlcommand.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>

CLibGroupView::CLibGroupView(QWidget* parent) : CPaneView(kToolBarId, parent) {}

CLibGroupView::~CLibGroupView() = default;

QWidget* CLibGroupView::CreatePaneContent() {
  QRect rect = this->rect();
  // QRect's right edge is inclusive, so a left of 0 and a right of 259 make the 260.
  rect.setRight(kPanelWidth - 1);  // 260 pixels wide
  m_pTaskPanel = new CTaskPanel(this);
  m_pTaskPanel->setObjectName(QStringLiteral("GroupSearchPanel"));
  m_pTaskPanel->Create(rect, this);
  m_pTaskPanel->SetTheme(kTaskPanelTheme);
  CTaskPanelGroup* group = m_pTaskPanel->AddGroup(QString::fromLatin1(kGroupCaption));

  // Adds the label before its field, so the items keep that order in the group, and returns the
  // field for the caller to keep.
  const auto addField = [&](const char* label) {
    group->AddTextItem(QString::fromLatin1(label));
    auto* field = new QLineEdit;
    field->setFixedHeight(kFieldHeight);
    group->AddControlItem(field);
    return field;
  };
  m_pFileName = addField(kFileNameLabel);
  m_pPhrase = addField(kPhraseLabel);

  group->AddTextItem(QString::fromLatin1(kLookInLabel));
  m_pDrive = new QComboBox;
  m_pDrive->setEditable(false);
  m_pDrive->view()->setMinimumHeight(kDropHeight);
  m_pDrive->addItem(QStringLiteral("C:\\"));
  m_pDrive->addItem(QStringLiteral("X:\\"));
  // Adding the first entry to an empty combo box selects it; -1 puts it back to no choice.
  m_pDrive->setCurrentIndex(-1);
  group->AddControlItem(m_pDrive);
  group->SetExpandable(false);
  return m_pTaskPanel;
}

void CLibGroupView::SetMainFrame(IPaneFrame* frame) {
  if (frame == m_pMainFrame)
    return;
  m_pMainFrame = frame;
  Refresh();
}

bool CLibGroupView::event(QEvent* e) {
  if (e->type() == CControlCommandEvent::EventType()) {
    const int id = static_cast<CControlCommandEvent*>(e)->m_nId;
    // Both ends belong to the range. Commands outside it go on to CPaneView, unlike in
    // CLibDeviceView, which consumes them all.
    if (id >= ID_FIRST_COMMAND && id <= ID_LAST_COMMAND)
      return true;  // the search commands do nothing
  }
  return CPaneView::event(e);
}
