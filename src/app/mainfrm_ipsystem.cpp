// The main window's side of the IP System pane: the configuration files of the Switchers
// folder, the edited switcher (entry 2 of the switcher list), its input and output selection,
// and the commands 552, 555, 556 and 558.
#include "app/mainfrm.h"
#include "app/panedragframe.h"

#include "core/keyindex.h"
#include "core/texthelpers.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "platform/appglobals.h"
#include "ui/namingdialogs.h"

#include <QApplication>
#include <QDir>

namespace {

// True when the record belongs to one of the switchers from entry 2 on.
bool IsPortOfConfiguration(const std::vector<std::unique_ptr<CSDevice>>& switchers, const IODeviceInfo* port) {
  for (size_t i = 2; i < switchers.size(); ++i)
    if (const CSDevice* sw = switchers[i].get())
      for (const auto* list : {&sw->m_Inputs, &sw->m_Outputs})
        for (const auto& entry : *list)
          if (entry.get() == port)
            return true;
  return false;
}

}  // namespace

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

void CMainFrame::RegisterIPSystemCommands() {
  CCommandMap& map = m_FrameCommands;
  map.OnCommand(552, [this] { m_pControllerView->AddSwitcherInput(-1); });
  map.OnCommand(555, [this] { m_pControllerView->AddSwitcherOutput(-1); });
  map.OnCommand(556, [this] { m_pControllerView->AddVideoWall(); });
  map.OnCommand(558, [this] { m_pControllerView->DeleteSelectedItem(); });
}

// --- the configuration files

bool CMainFrame::LoadSwitcherFile(const QString& name) {
  SwitcherFileRead read;
  if (!ReadSwitcherFile(name, read))
    return false;
  // A configuration drawn on the canvas that is loaded again (a list read, a save-as) leaves its
  // place on the canvas to the one loaded, not to an empty canvas. One whose panel is still to
  // come is asked again where it waits (ShowDeviceOnCanvasSoon).
  CSDevice* going = SwitcherAt(2);
  const bool drawn = going && GetCanvasObject() == going;
  TakeSwitcherFile(read);
  if (CSDevice* sw = SwitcherAt(2); drawn && sw)
    ShowDeviceOnCanvasSoon(sw);
  // The tree showed what was just deleted: it is rebuilt in this step.
  if (m_pControllerView && m_pControllerView->ContentWindow())
    m_pControllerView->RefreshTree(false);
  return true;
}

bool CMainFrame::ReadSwitcherFile(const QString& name, SwitcherFileRead& read) {
  // A port of the configuration that goes may not stay selected or shown.
  if (SelectedPort() && IsPortOfConfiguration(m_SwitcherDevices, SelectedPort())) {
    m_pSelection->m_pSelectedPort = nullptr;
    ClearProperties();
  }
  return m_IPMatrix.ReadSwitcherFile(name, read);
}

void CMainFrame::TakeSwitcherFile(const SwitcherFileRead& read) {
  m_IPMatrix.TakeSwitcherFile(read);
  // The file's reader binds by exact MAC text and marks entries apart from the re-binding: the
  // re-binding of a scan, done now, gives the tree and the panel the same bound entries.
  // Loaded unlinked, so nothing is sent: its routes are the file's until Link sends them.
  if (CSDevice* sw = SwitcherAt(2))
    m_IPSwitcher.SyncIPSwitcher(*sw);
}

// --- the record tables and the switcher's selection

int CMainFrame::TransmitterCount() const {
  return std::min(m_IPEngine.TransmitterCount, static_cast<int>(m_IPEngine.Transmitters.size()));
}

int CMainFrame::ReceiverCount() const {
  return std::min(m_IPEngine.ReceiverCount, static_cast<int>(m_IPEngine.Receivers.size()));
}

IPTransmitterInfo* CMainFrame::TransmitterAt(int index) const {
  auto& list = const_cast<CIPCommandEngine&>(m_IPEngine).Transmitters;
  return index >= 0 && index < TransmitterCount() ? &list[static_cast<size_t>(index)] : nullptr;
}

IPReceiverInfo* CMainFrame::ReceiverAt(int index) const {
  auto& list = const_cast<CIPCommandEngine&>(m_IPEngine).Receivers;
  return index >= 0 && index < ReceiverCount() ? &list[static_cast<size_t>(index)] : nullptr;
}

// --- what the IP switcher model asks of the pane and the panel

void CMainFrame::IPSwitcherHostAdapter::SetElementProperty(CSDevice& sw, int flag, const QString& page,
                                                           const QString& subPage, const QString& group,
                                                           const QString& element, const QString& property,
                                                           const QString& value) {
  m_frame.m_PanelServices.SetElementProperty(sw.m_pProject, flag, page, subPage, group, element, property, value);
}

void CMainFrame::IPSwitcherHostAdapter::ShowRoutes(CSDevice& sw, const std::vector<int>& outputs) {
  if (!sw.m_pProject)
    return;
  m_frame.m_pPanelLogic->ShowRoutedInputs(sw, outputs);
  sw.InvalidateCanvas();
}

void CMainFrame::IPSwitcherHostAdapter::RefreshIPSystemTree() {
  if (m_frame.m_pControllerView)
    m_frame.m_pControllerView->RefreshTree(true);
}

void CMainFrame::IPSwitcherHostAdapter::SelectSwitcherEntry(CSDevice& sw, IODeviceInfo* entry, bool input) {
  if (!entry)
    return;
  // The pane shows the edited switcher only; any other entry is shown on Properties alone.
  if (m_frame.m_pControllerView && &sw == m_frame.SwitcherAt(2)) {
    m_frame.m_pControllerView->SelectEntry(entry, input);
    return;
  }
  if (input)
    m_frame.SelectSwitcherInput(entry, true);
  else
    m_frame.SelectSwitcherOutput(entry, true);
}

void CMainFrame::ShowEndpointName(IODeviceInfo* record, bool input) {
  CSDevice* sw = EditedIPSwitcher();
  // Only the panel the canvas shows has lines to rename; another is made from the records.
  if (!sw || !record || GetCanvasObject() != sw || !sw->m_pProject || !m_pPanelLogic)
    return;
  const auto& records = input ? sw->m_Inputs : sw->m_Outputs;
  for (size_t i = 0; i < records.size(); ++i)
    if (records[i].get() == record) {
      m_pPanelLogic->ShowPortName(*sw, !input, static_cast<int>(i));
      InvalidateCanvas();
      return;
    }
}

QString CMainFrame::SwitcherEntryUnitText(const IODeviceInfo* entry, bool input) {
  const CSDevice* sw = nullptr;
  for (const auto& each : m_SwitcherDevices)
    if (each)
      for (const auto& e : input ? each->m_Inputs : each->m_Outputs)
        if (e.get() == entry)
          sw = each.get();
  if (!sw)
    return QString();
  const bool nv540 = sw->m_nKind == KIND_NV540_SWITCHER;
  const QString unit = nv540 ? (input ? QStringLiteral("NV540 encoder") : QStringLiteral("NV540 decoder"))
                             : (input ? QStringLiteral("NV6200/NV070 transmitter") : QStringLiteral("NV6200/NV070 receiver"));
  const CIPSwitcher::EntryUnit found = m_IPSwitcher.FindEntryUnit(*sw, *entry, input);
  if (found.device)
    return QStringLiteral("Unit: %1 \"%2\" at %3.").arg(unit, found.device->m_Dev.m_strName,
                                                         FormatIPAddress(found.device->m_Dev.m_strIP));
  if (found.Found()) {
    const QString& name = input ? TransmitterAt(found.position)->Name : ReceiverAt(found.position)->Name;
    const QString& address = input ? TransmitterAt(found.position)->IPAddress : ReceiverAt(found.position)->IPAddress;
    return QStringLiteral("Unit: %1 \"%2\" at %3.").arg(unit, name, FormatIPAddress(address));
  }
  if (!IsKnownMAC(MACAddressNumbers(entry->m_strMAC)))
    return QStringLiteral("No unit: this entry names no MAC address. Type the MAC address of an %1 here, or drag "
                          "one from the Devices pane onto the entry.")
        .arg(unit);
  return QStringLiteral("Not on the network: no %1 with MAC address %2 was found. Only the configuration's "
                        "definition is shown; scan the network (New Network Scan or Add to Scan) to find it.")
      .arg(unit, entry->m_strMAC);
}
