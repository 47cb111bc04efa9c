#include "app/ipsystem/ipsystemcommands.h"

#include "app/ipsystem/controllerview.h"
#include "core/keyindex.h"
#include "core/texthelpers.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "device/devicetree.h"
#include "device/switcherpanellogic.h"
#include "network/ipcommandengine.h"
#include "network/mastercontrollerlink.h"
#include "platform/appglobals.h"
#include "switcherpanel/switcherpanelhost.h"
#include "ui/commandrouter.h"
#include "ui/dialog.h"

#include <QAction>
#include <QComboBox>

#include <algorithm>

namespace {

// The loading dialog's combo as the controller list fills it.
class ComboListAdapter : public IComboList {
public:
  explicit ComboListAdapter(QComboBox& combo) : m_combo(combo) {}
  int AddString(const QString& text) override {
    m_combo.addItem(text);
    return m_combo.count() - 1;
  }
  void SetItemData(int index, void* data) override { m_combo.setItemData(index, QVariant::fromValue(data)); }

private:
  QComboBox& m_combo;
};

// True when the record belongs to one of the switchers from entry 2 on.
bool IsPortOfConfiguration(const std::vector<std::unique_ptr<CSDevice>>& switchers, const IODeviceInfo* port) {
  for (size_t i = ipmatrix::kEditedSwitcher; i < switchers.size(); ++i)
    if (const CSDevice* sw = switchers[i].get())
      for (const auto* list : {&sw->m_Inputs, &sw->m_Outputs})
        for (const auto& entry : *list)
          if (entry.get() == port)
            return true;
  return false;
}

}  // namespace

CIPSystemCommands::CIPSystemCommands(IIPSystemHost& host, QWidget& window, CCommandRouter& router,
                                     CIPCommandEngine& engine, CMasterControllerLink& link, IControllerTcpLink& tcp,
                                     ISwitcherPanelProject& panel, IPSystemLists lists)
    : m_host(host),
      m_window(window),
      m_router(router),
      m_engine(engine),
      m_link(link),
      m_tcp(tcp),
      m_panel(panel),
      m_lists(lists) {}

CIPSystemCommands::~CIPSystemCommands() = default;

void CIPSystemCommands::RegisterMatrixCommands(CCommandMap& map) {
  using namespace ipmatrix;
  map.OnCommand(kCmdAutoWizard, [this] { m_IPMatrix.OnAutoWizard(); });
  map.OnCommand(kCmdLink, [this] { m_IPMatrix.LinkRealDevices(); });
  map.OnCommand(kCmdManualSwitcher, [this] { m_IPMatrix.OnManualSwitcher(); });
  map.OnCommand(kCmdSave, [this] { m_IPMatrix.OnSaveSwitcher(); });
  map.OnCommand(kCmdSaveAs, [this] { m_IPMatrix.SaveSwitcherAs(); });
  map.OnCommand(kCmdLoad, [this] { m_IPMatrix.CheckDevicesConnected(); });
}

void CIPSystemCommands::RegisterPaneCommands(CCommandMap& map) {
  map.OnCommand(552, [this] { m_host.IPSystemView()->AddSwitcherInput(-1); });
  map.OnCommand(555, [this] { m_host.IPSystemView()->AddSwitcherOutput(-1); });
  map.OnCommand(556, [this] { m_host.IPSystemView()->AddVideoWall(); });
  map.OnCommand(558, [this] { m_host.IPSystemView()->DeleteSelectedItem(); });
}

CSDevice* CIPSystemCommands::SwitcherEntry(int index) const {
  const auto& list = m_lists.switchers;
  return index >= 0 && index < static_cast<int>(list.size()) ? list[static_cast<size_t>(index)].get() : nullptr;
}

// --- the configuration files

bool CIPSystemCommands::LoadSwitcherFile(const QString& listed) {
  SwitcherFileRead read;
  if (!ReadSwitcherFile(listed, read))
    return false;
  // A configuration drawn on the canvas that is loaded again (a list read, a save-as) leaves its
  // place on the canvas to the one loaded, not to an empty canvas. One whose panel is still to
  // come is asked again where it waits (ShowDeviceOnCanvasSoon).
  CSDevice* going = EditedSwitcher();
  const bool drawn = going && m_host.CanvasObject() == going;
  TakeSwitcherFile(read);
  if (CSDevice* sw = EditedSwitcher(); drawn && sw)
    m_host.ShowDeviceOnCanvasSoon(sw);
  // The tree showed what was just deleted: it is rebuilt in this step.
  if (CControllerView* view = m_host.IPSystemView(); view && view->ContentWindow())
    view->RefreshTree(false);
  return true;
}

bool CIPSystemCommands::ReadSwitcherFile(const QString& listed, SwitcherFileRead& read) {
  // A port of the configuration that goes may not stay selected or shown.
  if (const IODeviceInfo* port = m_host.SelectedPort(); port && IsPortOfConfiguration(m_lists.switchers, port))
    m_host.DropSelectedPort();
  return m_IPMatrix.ReadSwitcherFile(listed, read);
}

void CIPSystemCommands::TakeSwitcherFile(const SwitcherFileRead& read) {
  m_IPMatrix.TakeSwitcherFile(read);
  // The file's reader binds by exact MAC text and marks entries apart from the re-binding: the
  // re-binding of a scan, done now, gives the tree and the panel the same bound entries.
  // Loaded unlinked, so nothing is sent: its routes are the file's until Link sends them.
  if (CSDevice* sw = EditedSwitcher())
    m_IPSwitcher.SyncIPSwitcher(*sw);
}

void CIPSystemCommands::TakeReportedGroups(bool receivers, const std::vector<int>& records) {
  const std::vector<int> moved = m_IPSwitcher.TakeReportedGroups(receivers, records);
  if (!moved.empty())
    ShowRoutes(*SwitcherEntry(ipmatrix::kScanSwitcherIP), moved);
}

// --- the record tables and the switcher's selection

int CIPSystemCommands::TransmitterCount() const {
  return std::min(m_engine.TransmitterCount, static_cast<int>(m_engine.Transmitters.size()));
}

int CIPSystemCommands::ReceiverCount() const {
  return std::min(m_engine.ReceiverCount, static_cast<int>(m_engine.Receivers.size()));
}

IPTransmitterInfo* CIPSystemCommands::TransmitterAt(int index) const {
  return index >= 0 && index < TransmitterCount() ? &m_engine.Transmitters[static_cast<size_t>(index)] : nullptr;
}

IPReceiverInfo* CIPSystemCommands::ReceiverAt(int index) const {
  return index >= 0 && index < ReceiverCount() ? &m_engine.Receivers[static_cast<size_t>(index)] : nullptr;
}

void CIPSystemCommands::ShowEndpointName(IODeviceInfo* record, bool input) {
  CSDevice* sw = EditedSwitcher();
  ISwitcherPanelLogic* panel = m_host.PanelLogic();
  // Only the panel the canvas shows has lines to rename; another is made from the records.
  if (!sw || !record || m_host.CanvasObject() != sw || !sw->m_pProject || !panel)
    return;
  const auto& records = input ? sw->m_Inputs : sw->m_Outputs;
  for (size_t i = 0; i < records.size(); ++i)
    if (records[i].get() == record) {
      panel->ShowPortName(*sw, !input, static_cast<int>(i));
      m_host.InvalidateCanvas();
      return;
    }
}

QString CIPSystemCommands::SwitcherEntryUnitText(const IODeviceInfo* entry, bool input) {
  const CSDevice* sw = nullptr;
  for (const auto& each : m_lists.switchers)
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

// --- what the IP switcher model asks of the window

CSDevice* CIPSystemCommands::EncoderAt(int index) {
  return index >= 0 && index < EncoderCount() ? m_lists.encoders[static_cast<size_t>(index)].get() : nullptr;
}

CSDevice* CIPSystemCommands::DecoderAt(int index) {
  return index >= 0 && index < DecoderCount() ? m_lists.decoders[static_cast<size_t>(index)].get() : nullptr;
}

QString CIPSystemCommands::SwitchersFolder() { return g_strSwitchersFolder; }

void CIPSystemCommands::ColorPanelLists(CSDevice& sw) { sw.ColorPanelLists(); }

void CIPSystemCommands::FillIPSwitcherLists(CSDevice& sw) { sw.FillIPSwitcherLists(); }

void CIPSystemCommands::ShowRoutes(CSDevice& sw, const std::vector<int>& outputs) {
  if (!sw.m_pProject)
    return;
  m_host.PanelLogic()->ShowRoutedInputs(sw, outputs);
  sw.InvalidateCanvas();
}

void CIPSystemCommands::SetElementProperty(CSDevice& sw, int flag, const QString& page, const QString& subPage,
                                           const QString& group, const QString& element, const QString& property,
                                           const QString& value) {
  m_panel.SetElementProperty(sw.m_pProject, flag, page, subPage, group, element, property, value);
}

void CIPSystemCommands::SelectSwitcherEntry(CSDevice& sw, IODeviceInfo* entry, bool input) {
  if (!entry)
    return;
  // The pane shows the edited switcher only; any other entry is shown on Properties alone.
  if (CControllerView* view = m_host.IPSystemView(); view && &sw == EditedSwitcher()) {
    view->SelectEntry(entry, input);
    return;
  }
  if (input)
    m_host.SelectSwitcherInput(entry, true);
  else
    m_host.SelectSwitcherOutput(entry, true);
}

void CIPSystemCommands::RefreshIPSystemTree() {
  if (CControllerView* view = m_host.IPSystemView())
    view->RefreshTree(true);
}

// --- what the IP matrix commands and the download ask of the window

int CIPSystemCommands::RunDialog(CDialog& dialog) { return dialog.DoModal(); }

void CIPSystemCommands::SetRibbonCheck(int id, bool checked) {
  if (QAction* button = m_router.FindAction(id)) {
    button->setCheckable(true);
    button->setChecked(checked);
  }
}

void CIPSystemCommands::RefreshSwitcherList(const QString& selected) {
  if (CControllerView* view = m_host.IPSystemView()) {
    view->SetSwitcherName(selected);
    view->RefreshSwitcherList();
    return;
  }
  m_IPMatrix.LoadSwitcherList();
  if (!selected.isEmpty())
    LoadSwitcherFile(selected);
}

void CIPSystemCommands::SwitcherListTaken() {
  // The combo shows the names read, the chosen one selected.
  if (CControllerView* view = m_host.IPSystemView())
    view->UpdateToolbar();
}

int CIPSystemCommands::FillControllerCombo(QComboBox& combo) {
  ComboListAdapter list(combo);
  return m_host.FillControllerCombo(&list);
}

bool CIPSystemCommands::IsControllerConnected() { return m_link.IsControllerConnected(); }

bool CIPSystemCommands::IsControllerConnecting() { return m_link.IsReconnecting(); }

bool CIPSystemCommands::ConnectController(const QString& address, int port) {
  return m_link.ReconnectController(address, QString::number(port)) == 1;
}

void CIPSystemCommands::DisconnectController() { m_link.CloseNow(); }

bool CIPSystemCommands::SendToController(const std::string& bytes) {
  return m_link.SendRawToController(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) == 1;
}

QString CIPSystemCommands::TakeControllerReply(const QString& terminator) {
  return m_link.TakeControllerReply(terminator);
}

void CIPSystemCommands::ClearControllerReplies() { m_link.ReplyBuffer().clear(); }
