/*
 * Shows a properties dialog as the pane's content, under a toolbar whose Read and Update buttons
 * pass their clicks on to that dialog. Each button's state is a pair of bits kept in the view, so
 * a state set before the toolbar exists is applied when the toolbar is filled. Showing another
 * object first switches both buttons off.
 */
#include "app/panes/propertiesview.h"

#include "app/panes/paneart.h"

#include <QAction>
#include <QToolBar>

CPropertiesView::CPropertiesView(QWidget* parent, std::unique_ptr<CDialogProperties> host)
    : CPaneView(kToolBarId, parent),
      m_pHost(host ? std::move(host) : std::make_unique<CDialogProperties>()) {
  m_pHost->m_pOwnerView = this;
}

CPropertiesView::~CPropertiesView() {
  // The host is ours, not a child to be deleted twice.
  if (m_pHost->parent() == this)
    m_pHost->setParent(nullptr);
}

QWidget* CPropertiesView::CreatePaneContent() {
  // On failure the pane is left with its toolbar alone, and EnsureCreated does not try again.
  if (!m_pHost->Create(this)) {
    qDebug("Unable to create Properties Dialog.\n");
    return nullptr;
  }
  // The pointer is only lent to the base; m_pHost keeps ownership.
  return m_pHost.get();
}

void CPropertiesView::FillToolBar(QToolBar* bar) {
  const struct {
    int id;
    QIcon icon;
    const char* tip;
  } buttons[] = {
      {ID_READ_DEVICE, paneart::ReadDeviceIcon(), "Read Device Settings"},
      {ID_UPDATE_DEVICE, paneart::UpdateDeviceIcon(), "Update Device Settings"},
  };
  for (size_t i = 0; i < 2; ++i) {
    if (i == 1)
      bar->addSeparator();
    QAction* action = bar->addAction(buttons[i].icon, QString::fromLatin1(buttons[i].tip));
    action->setToolTip(QString::fromLatin1(buttons[i].tip));
    action->setData(buttons[i].id);
    action->setCheckable(true);
    // Off until a panel switches it on.
    action->setEnabled((m_nToggleStates[i] & 1) != 0);
    // Bit 0 enables and bit 1 checks: state 1 is enabled and unchecked, 3 is enabled and checked.
    action->setChecked((m_nToggleStates[i] & 2) != 0);
    const int id = buttons[i].id;
    // Connected to triggered, which setChecked does not emit, so changing a state from code runs
    // no command.
    connect(action, &QAction::triggered, this, [this, id] { OnDeviceCommand(id); });
    m_Controls[i] = action;
  }
}

QAction* CPropertiesView::ToolBarControl(int index) const {
  return index == 0 || index == 1 ? m_Controls[static_cast<size_t>(index)] : nullptr;
}

void CPropertiesView::ShowObject(int page, void* object) {
  // Must come first: after ShowProperties it would wipe out any state set while the page is being
  // shown.
  ResetToggleStates();
  m_pHost->ShowProperties(page, object);
}

void CPropertiesView::ResetToggleStates() {
  m_nToggleStates = {0, 0};
  for (QAction* control : m_Controls) {
    if (!control)
      continue;
    control->setChecked(false);
    control->setEnabled(false);
  }
}

void CPropertiesView::SetToggleState(int index, int state) {
  if (index != 0 && index != 1)
    return;
  const auto i = static_cast<size_t>(index);
  if (m_nToggleStates[i] == state)
    return;
  // Stored even while the control is still null, for FillToolBar to pick up.
  m_nToggleStates[i] = state;
  if (QAction* control = m_Controls[i]) {
    control->setChecked((state & 2) != 0);
    control->setEnabled((state & 1) != 0);
  }
}

void CPropertiesView::OnDeviceCommand(int id) {
  // Update judges a text still being typed first (UpdateDeviceSettings); a Read leaves it under
  // the user's keys, unjudged, as the replies' fills do.
  if (id == ID_READ_DEVICE)
    m_pHost->ReadDeviceSettings();
  else if (id == ID_UPDATE_DEVICE)
    m_pHost->UpdateDeviceSettings();
}
