#include "panels/propertypanel.h"

#include "panels/dialogproperties.h"
#include "panels/propertiesframe.h"
#include "panels/taskpanel.h"

CPropertyPanel::CPropertyPanel() : QWidget(nullptr) { hide(); }

CPropertyPanel::~CPropertyPanel() = default;

bool CPropertyPanel::Create(QWidget* parent) {
  if (m_pTaskPanel)
    return true;
  hide();
  setParent(parent);
  const DialogUnits units(DialogFont(8));
  resize(units.X(kTemplateCx), units.Y(kTemplateCy));
  return OnInitDialog();
}

IPropertiesFrame* CPropertyPanel::MainFrame() const { return m_pHost ? m_pHost->m_pMainFrame : nullptr; }

CTaskPanel* CPropertyPanel::CreateTaskPanel(CTaskPanel* panel) {
  QRect rect(QPoint(0, 0), size());
  rect.setRight(kCreateWidth - 1);
  panel->Create(rect, this);
  m_pTaskPanel = panel;
  IPropertiesFrame* frame = MainFrame();
  panel->SetTheme(frame ? frame->GetTaskPanelTheme() : kDefaultTheme);
  return panel;
}

QFont CPropertyPanel::RegularFont() { return DialogFont(9); }

void CPropertyPanel::RepositionTaskPanel() {
  if (!m_pHost || !m_pTaskPanel)
    return;
  // The host's rectangle in the panel's co-ordinates: the panel sits inside the host.
  const QPoint origin = parentWidget() == m_pHost ? -pos() : QPoint(0, 0);
  m_pTaskPanel->setGeometry(QRect(origin, m_pHost->size()));
  m_pTaskPanel->update();
}

void CPropertyPanel::SetTaskPanelTheme(int theme) {
  if (m_pTaskPanel)
    m_pTaskPanel->SetTheme(theme);
}
