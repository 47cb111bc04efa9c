#include "panels/dialogproperties.h"

#include "device/csdevice.h"
#include "device/devicetables.h"
#include "panels/propertypanel.h"
#include "panels/taskpanel.h"
#include "panels/unsentsettings.h"
#include "panels/wheelguard.h"

#include <QResizeEvent>

#include <utility>

namespace {

using H = CDialogProperties;

// Device kind codes of a kind-3 object, tested in this order.
constexpr struct {
  int code;
  int slot;
} kDeviceSlots[] = {
    {KIND_RL300, H::SLOT_RL300},       {KIND_HC4100, H::SLOT_HC4100},  {KIND_NV540ENC, H::SLOT_NV540_TX},
    {KIND_NV540DEC, H::SLOT_NV540_RX}, {KIND_TAR8X8, H::SLOT_TAR8X8},  {KIND_VEL8X8R, H::SLOT_VEL8X8R},
    {KIND_LU4X4E, H::SLOT_LU8X8E},     {KIND_LU8X8E, H::SLOT_LU8X8E},
};

// The other item kinds with a panel of their own.
constexpr struct {
  int kind;
  int slot;
  bool reads;  // Read and Update reach the panel
} kRecordSlots[] = {
    {H::PAGE_SWITCHER_INPUT, H::SLOT_VIRTUAL_TX, false},
    {H::PAGE_SWITCHER_OUTPUT, H::SLOT_VIRTUAL_RX, false},
    {H::PAGE_TX_RECORD, H::SLOT_NV6200_TX, true},
    {H::PAGE_RX_RECORD, H::SLOT_NV6200_RX, true},
};

// The panels that follow the host's size and theme: every model panel, then the shown
// fallback panel; never the second one.
constexpr int kLaidOutOrder[] = {
    H::SLOT_RL300,      H::SLOT_HC4100,   H::SLOT_NV6200_RX, H::SLOT_NV6200_TX, H::SLOT_VIRTUAL_RX,
    H::SLOT_VIRTUAL_TX, H::SLOT_NV540_TX, H::SLOT_NV540_RX,  H::SLOT_TAR8X8,    H::SLOT_VEL8X8R,
    H::SLOT_LU8X8E,     H::SLOT_EMPTY,
};

int DeviceSlot(const void* object) {
  const int code = static_cast<const CSDevice*>(object)->m_nKind;
  for (const auto& entry : kDeviceSlots)
    if (entry.code == code)
      return entry.slot;
  return -1;
}

// The slot whose Read and Update the stored kind and object reach, or -1.
int ReadingSlot(int kind, const void* object) {
  if (kind == H::PAGE_DEVICE)
    return object ? DeviceSlot(object) : -1;
  for (const auto& entry : kRecordSlots)
    if (entry.kind == kind)
      return entry.reads ? entry.slot : -1;
  return -1;
}

}  // namespace

CDialogProperties::CDialogProperties(QWidget* parent, PanelFactory factory)
    : QWidget(parent), m_Factory(factory ? std::move(factory) : PanelFactory(&MakePanel)) {
  new CWheelGuard(this);  // owned by the host
}

CDialogProperties::~CDialogProperties() {
  // Panels go in the reverse of their order, before the host's children are deleted.
  for (int slot = kSlotCount - 1; slot >= 0; --slot)
    m_Panels[static_cast<size_t>(slot)].reset();
}

bool CDialogProperties::Create(QWidget* parent) {
  if (m_bCreated)
    return true;
  setParent(parent);
  setObjectName(QStringLiteral("PropertiesHost"));
  if (OnCreate() != 0)
    return false;
  show();  // a visible child of the view
  return true;
}

int CDialogProperties::OnCreate() {
  m_bCreated = true;
  if (!CreatedPanel(SLOT_EMPTY)) {
    m_bCreated = false;
    return -1;
  }
  m_pShownPanel = Panel(SLOT_EMPTY);
  m_ShownSize = m_MinSizes[SLOT_EMPTY];
  m_pShownPanel->show();
  // What was given to show before the pane first showed.
  if (m_pObject)
    ShowProperties(m_nKind, m_pObject);
  return 0;
}

CPropertyPanel* CDialogProperties::Panel(int slot) {
  if (slot < 0 || slot >= kSlotCount)
    return nullptr;
  auto& panel = m_Panels[static_cast<size_t>(slot)];
  if (!panel) {
    panel = m_Factory(slot);
    panel->m_pHost = this;
  }
  if (m_bCreated)
    CreatedPanel(slot);
  return panel.get();
}

CPropertyPanel* CDialogProperties::PanelIfMade(int slot) const {
  return slot >= 0 && slot < kSlotCount ? m_Panels[static_cast<size_t>(slot)].get() : nullptr;
}

CPropertyPanel* CDialogProperties::CreatedPanel(int slot) {
  const auto index = static_cast<size_t>(slot);
  if (m_PanelCreated[index])
    return m_Panels[index].get();
  if (!m_Panels[index]) {
    m_Panels[index] = m_Factory(slot);
    m_Panels[index]->m_pHost = this;
  }
  CPropertyPanel* panel = m_Panels[index].get();
  if (!m_bCreated || !panel->Create(this))
    return nullptr;
  m_PanelCreated[index] = true;
  m_MinSizes[index] = panel->size();
  panel->hide();
  // A panel made after the host was laid out and themed follows both, as those made before did.
  if (slot != SLOT_EMPTY2) {
    if (m_nTheme >= 0)
      panel->SetTaskPanelTheme(m_nTheme);
    panel->RepositionTaskPanel();
  }
  return panel;
}

QSize CDialogProperties::MinimumPanelSize(int slot) {
  if (slot < 0 || slot >= kSlotCount)
    return {};
  Panel(slot);
  return m_MinSizes[static_cast<size_t>(slot)];
}

int CDialogProperties::SlotFor(int kind, const void* object) {
  if (!object)
    return -1;
  if (kind == PAGE_DEVICE)
    return DeviceSlot(object);
  for (const auto& entry : kRecordSlots)
    if (entry.kind == kind)
      return entry.slot;
  return -1;
}

void CDialogProperties::ShowProperties(int kind, void* object) {
  const bool again = object && object == m_pObject && kind == m_nKind;
  m_pObject = object;
  m_nKind = object ? kind : PAGE_NONE;
  // Until the pane first shows, only what to show is kept: the creation shows it.
  if (!m_bCreated)
    return;
  // The object shown already (a reply, a Read, a rescan): its panel is filled in place. Hiding
  // it would take the focus from the field being typed in, judge the part typed so far as
  // whole, and leave the keys after it nowhere.
  if (again && m_pShownPanel && m_pShownPanel == PanelIfMade(SlotFor(kind, object))) {
    RefillShownPanel();
    return;
  }
  if (m_pShownPanel && m_bCreated)
    m_pShownPanel->hide();
  m_pShownPanel = Panel(SLOT_EMPTY);
  m_ShownSize = m_MinSizes[SLOT_EMPTY];
  const int slot = SlotFor(m_nKind, object);
  if (slot >= 0)
    ShowSlot(slot, object);  // a panel that cannot be created leaves the fallback shown
  ResizeShownPanel();
  if (m_bCreated)
    m_pShownPanel->show();
}

void CDialogProperties::RefillShownPanel() {
  CPropertyPanel* panel = m_pShownPanel;
  const auto fill = [this, panel] { panel->UpdateFromDevice(m_pObject); };
  if (CTaskPanel* fields = panel->TaskPanel())
    fields->RefillKeepingTyping(fill);
  else
    fill();
  panel->RepositionTaskPanel();
}

void CDialogProperties::EndTyping() {
  if (CTaskPanel* fields = m_pShownPanel ? m_pShownPanel->TaskPanel() : nullptr)
    fields->EndTyping();
}

bool CDialogProperties::ShowSlot(int slot, void* object) {
  if (m_bCreated && !CreatedPanel(slot))
    return false;
  m_pShownPanel = Panel(slot);
  m_ShownSize = m_MinSizes[static_cast<size_t>(slot)];
  UnsentRecord().Note(m_nKind, object);
  m_pShownPanel->UpdateFromDevice(object);
  m_pShownPanel->RepositionTaskPanel();
  return true;
}

void CDialogProperties::ResizeShownPanel() {
  if (!m_pShownPanel || !m_bCreated)
    return;
  QRect client = rect();
  if (client.width() < m_ShownSize.width())
    client.setWidth(m_ShownSize.width());
  if (client.height() < m_ShownSize.height())
    client.setHeight(m_ShownSize.height());
  m_pShownPanel->setGeometry(client);
  m_pShownPanel->update();
}

void CDialogProperties::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  ResizeShownPanel();
  for (int slot : kLaidOutOrder)
    if (m_PanelCreated[static_cast<size_t>(slot)])
      Panel(slot)->RepositionTaskPanel();
}

void CDialogProperties::SetTaskPanelTheme(int theme) {
  m_nTheme = theme;
  for (int slot : kLaidOutOrder)
    if (CPropertyPanel* panel = PanelIfMade(slot))
      panel->SetTaskPanelTheme(theme);
}

void CDialogProperties::ReadDeviceSettings() {
  // Only a shown panel holds an object to read for: one never made has none.
  if (CPropertyPanel* panel = PanelIfMade(ReadingSlot(m_nKind, m_pObject)))
    panel->Read();
}

void CDialogProperties::UpdateDeviceSettings() {
  if (CPropertyPanel* panel = PanelIfMade(ReadingSlot(m_nKind, m_pObject))) {
    // The toolbar's button leaves the focus where it is: a text still being typed is judged
    // first, so that what is written is what the panel shows.
    if (CTaskPanel* fields = panel->TaskPanel())
      fields->EndTyping();
    panel->Update();
  }
}

CUnsentSettings& CDialogProperties::UnsentRecord() {
  if (m_pUnsent)
    return *m_pUnsent;
  if (!m_pOwnUnsent)
    m_pOwnUnsent = std::make_unique<CUnsentSettings>();
  return *m_pOwnUnsent;
}

bool CDialogProperties::IsUnsent(int kind, void* object) {
  CPropertyPanel* panel = object ? Panel(SlotFor(kind, object)) : nullptr;
  return panel && panel->IsUnsentOf(object);
}

std::vector<CDialogProperties::Unsent> CDialogProperties::UnsentUnits() {
  std::vector<Unsent> unsent;
  for (const CUnsentSettings::Unit& unit : UnsentRecord().Units())
    if (IsUnsent(unit.kind, unit.object))
      unsent.push_back({unit.kind, unit.object});
  return unsent;
}

void CDialogProperties::SendUnsentOf(int kind, void* object) {
  CPropertyPanel* panel = object ? Panel(SlotFor(kind, object)) : nullptr;
  if (!panel)
    return;
  const int shownKind = m_nKind;
  void* shown = m_pObject;
  panel->SendUnsentOf(object);
  // The pane shows what it showed before the send.
  if (shown)
    ShowProperties(shownKind, shown);
}

void CDialogProperties::DropUnsentOf(int kind, void* object) {
  CPropertyPanel* panel = object ? Panel(SlotFor(kind, object)) : nullptr;
  if (!panel)
    return;
  panel->DropUnsentOf(object);
  if (object == m_pObject)
    ShowProperties(m_nKind, m_pObject);
}

void CDialogProperties::ForgetObject(const void* object) {
  if (!object)
    return;
  UnsentRecord().Forget(object);
  for (const auto& panel : m_Panels)
    if (panel)
      panel->ForgetObject(object);
  if (object == m_pObject)
    ShowProperties(PAGE_NONE, nullptr);
}
