// The main window's side of the network scan: the scan component's host, the discovery
// socket and the handlers of commands 492 to 496.
#include "app/mainfrm.h"
#include "app/sendbeforedrop.h"
#include "app/windowclosewatch.h"

#include "device/csdevice.h"
#include "device/devicetables.h"
#include "network/registration.h"
#include "panels/dialogproperties.h"
#include "platform/prompts.h"
#include "platform/turnbudget.h"
#include "ui/dialognetscan.h"
#include "ui/namingdialogs.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

struct NetworkCommand {
  int id;
  const char* text;
  void (CMainFrame::*handler)();
};
constexpr NetworkCommand kNetworkCommands[] = {
    {scan::kCmdNetworkScan, "New Network Scan", &CMainFrame::OnNetworkScan},
    {scan::kCmdAddToScan, "Rescan Network to Add Devices", &CMainFrame::OnAddToScan},
    {scan::kCmdConnectLan, "Connect to WAN/LAN Device by IP Address", &CMainFrame::OnConnectLanDevice},
    {scan::kCmdConnectUsb, "Connect to Single Device through the USB", &CMainFrame::OnConnectUsbDevice},
    {scan::kCmdConnectRs232, "Connect to Single Device through the RS232", &CMainFrame::OnConnectRs232Device},
};

// When a scan's switcher panel's memory is made ahead: after the scan's first turns, while it
// waits for replies.
constexpr int kPanelMemoryAheadMs = 1000;

void DeleteAll(std::vector<std::unique_ptr<CSDevice>>& devices) {
  for (auto it = devices.rbegin(); it != devices.rend(); ++it)
    it->reset();
  devices.clear();
}

}  // namespace

void CMainFrame::OnNetworkScan() {
  if (m_pSendBeforeDrop->AskBeforeDrop([this] { OnNetworkScan(); }))
    m_NetworkScan.OnNetworkScan();
}

// Add to Scan drops the USB or direct unit and the switchers with what was set on them: asked
// first about those only. The scanned units, receivers and transmitters stay, and so do their
// unsent settings.
void CMainFrame::OnAddToScan() {
  const auto drops = [this](int kind, const void* object) {
    if (kind != CDialogProperties::PAGE_DEVICE)
      return false;
    if (object == m_DirectDevice.get())
      return true;
    return std::any_of(m_SwitcherDevices.begin(), m_SwitcherDevices.end(),
                       [object](const std::unique_ptr<CSDevice>& d) { return d.get() == object; });
  };
  if (m_pSendBeforeDrop->AskBeforeDrop([this] { OnAddToScan(); }, drops))
    m_NetworkScan.OnAddToScan();
}

void CMainFrame::OnConnectLanDevice() {
  if (m_pSendBeforeDrop->AskBeforeDrop([this] { OnConnectLanDevice(); }))
    m_NetworkScan.OnConnectLanDevice();
}

void CMainFrame::OnConnectUsbDevice() {
  if (m_pSendBeforeDrop->AskBeforeDrop([this] { OnConnectUsbDevice(); }))
    m_NetworkScan.OnConnectUsbDevice();
}

void CMainFrame::OnConnectRs232Device() {
  if (m_pSendBeforeDrop->AskBeforeDrop([this] { OnConnectRs232Device(); }))
    m_NetworkScan.OnConnectRs232Device();
}

void CMainFrame::RegisterScanCommands() {
  for (const NetworkCommand& c : kNetworkCommands) {
    const auto handler = c.handler;
    m_FrameCommands.OnCommand(c.id, [this, handler] { (this->*handler)(); });
  }
  // 494 has an update handler of its own in the window's map; the others share this one.
  for (int id : {scan::kCmdNetworkScan, scan::kCmdAddToScan, scan::kCmdConnectUsb, scan::kCmdConnectRs232})
    m_FrameCommands.OnUpdate(id, [this](CCmdUI& ui) { UpdateConnectionButtons(&ui); });
}

void CMainFrame::SetConnectionChecks(int command) {
  // The canvas paints for the network while the tool scans, for one device when connected.
  m_bLanControl = command == scan::kCmdNetworkScan || command == scan::kCmdAddToScan ? 1 : 0;
  for (const NetworkCommand& c : kNetworkCommands)
    if (QAction* a = m_Router.FindAction(c.id))
      a->setChecked(c.id == command);
}

void CMainFrame::UpdateConnectionButtons(CCmdUI* item) {
  const int mode = m_NetworkScan.m_nConnectionMode;
  const std::pair<int, int> marks[] = {{scan::kCmdNetworkScan, 1},
                                       {scan::kCmdAddToScan, 2},
                                       {scan::kCmdConnectLan, 4},
                                       {scan::kCmdConnectUsb, 3}};
  for (const auto& [id, forMode] : marks)
    if (QAction* a = m_Router.FindAction(id)) {
      a->setCheckable(true);
      a->setChecked(mode == forMode);
    }
  if (item)
    item->Enable();
}

void CMainFrame::CloseScanLinks(bool keepConfiguration, bool allSlots) {
  if (!keepConfiguration)
    m_pConfigDevice = nullptr;
  if (m_DirectDevice)
    m_DirectDevice->CloseLink();
  m_pDirectDevice = nullptr;
  m_DirectDevice.reset();
  CloseDeviceLinks();
  m_pCanvasDevice = nullptr;
  m_pSelectedDevice = nullptr;
  if (allSlots) {
    m_pCanvasObject = nullptr;
    m_pSelectedPort = nullptr;
    m_IPEngine.SelectedTx = m_IPEngine.SelectedRx = -1;
  }
}

void CMainFrame::StartDirectConnection() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  m_DirectDevice = std::make_unique<CSDevice>(this);
  m_pDirectDevice = m_DirectDevice.get();
  m_pDirectDevice->StartUsbScan();
  QApplication::restoreOverrideCursor();
}

bool CMainFrame::GetLocalAddresses(QStringList& addresses) {
  addresses.clear();
  return m_pNetwork->GetLocalAddresses(addresses);
}

int CMainFrame::ChooseNetwork(const QStringList& addresses, int preselected) {
  CDialogNetSelect dialog(this);
  dialog.m_arrNetworks = addresses;
  dialog.SetSelection(preselected >= 0 && preselected < addresses.size() ? addresses[preselected] : QString());
  if (dialog.DoModal() != qxms::IDOK)
    return -1;
  return static_cast<int>(addresses.indexOf(dialog.m_strSelection));
}

void CMainFrame::ShowScanError(const QString& text, const QString& caption) {
  qxms::Prompts().MessageBox(this, text, caption, qxms::MB_OK | qxms::MB_ICONERROR);
}

void CMainFrame::PrepareScanHeader(const QString& ownAddress, bool full) {
  uint32_t own = 0;
  if (!ParseDottedAddress(ownAddress, own))
    return;
  if (full) {
    m_NetIdentity.m_strOwnIP = ownAddress;
    m_NetIdentity.PrepareHeader();
  }
  m_NetIdentity.m_strOwnPort = QString::number(CNetworkIdentity::kOwnPort);
  m_IPEngine.PrepareRequestHeader(m_nIptvReplyListen ? m_nIptvReplyListen : own, m_NetIdentity.m_strOwnPort);
  m_IPEngine.ScannedNetwork = own;
  m_DiscoverySocket.SetBroadcastSource(own);
  m_CommandSockets.SetBroadcastSource(own);
}

std::vector<scan::UnboundPort> CMainFrame::StartScanSockets() {
  std::vector<scan::UnboundPort> unbound;
  if (!m_CommandSockets.IsRunning()) {
    m_CommandSockets.Start();
    if (const BindFailure f = m_CommandSockets.LastBindFailure(); f.port != 0)
      unbound.push_back({f.port, f.error});
  }
  if (!m_DiscoverySocket.IsRunning()) {
    m_DiscoverySocket.Start();
    if (const BindFailure f = m_DiscoverySocket.LastBindFailure(); f.port != 0)
      unbound.push_back({f.port, f.error});
  }
  return unbound;
}

void CMainFrame::SayHeldScanPorts() {
  std::vector<BindFailure> held = m_CommandSockets.HeldPorts();
  if (const BindFailure f = m_DiscoverySocket.HeldPort(); f.port != 0)
    held.push_back(f);
  if (held.empty())
    return;
  QStringList texts;
  for (const BindFailure& f : held)
    texts << scan::UnboundPortText({f.port, f.error});
  const QString text = texts.join(QStringLiteral(".\r\n")) +
                       QStringLiteral(".\r\nWhile it runs (another copy of this program, most often), a network scan "
                                      "here cannot hear the units on those ports.");
  AddStatusLineTimed(text + QStringLiteral("\r\n"));
  ShowScanError(text, QString::fromLatin1(scan::kPortsCaption));
}

void CMainFrame::RecreateIPSwitchers() {
  // Both trees' items point at the switchers and the configuration that go: the trees are
  // empty before any paint or input, and built again on later turns (the command's own turn
  // holds its paint and the scan sockets' start).
  RefreshProjectViewSoon();
  if (m_pControllerView->ContentWindow())
    m_pControllerView->RefreshTreeSoon();
  DeleteAll(m_SwitcherDevices);
  for (int kind : {KIND_IP_SWITCHER, KIND_NV540_SWITCHER}) {
    auto device = std::make_unique<CSDevice>(nullptr);
    device->SetOwner(this);
    device->m_nKind = kind;
    device->m_strModel = DeviceModelText(kind);
    device->m_bLinked = 1;
    m_SwitcherDevices.push_back(std::move(device));
  }
}

void CMainFrame::RefreshScanPanes(bool) {
  m_pControllerView->RefreshSwitcherList();
  RefreshOverIPViews();
}

void CMainFrame::ClearScanLists() {
  m_pConfigDevice = nullptr;  // it lives in the encoder list
  // A switcher's command device is a found unit: the switcher forgets it with the lists.
  for (auto& sw : m_SwitcherDevices)
    if (sw && sw->m_pLinkedUnit && sw->m_pLinkedUnit != sw.get())
      for (const auto* list : {&m_TransmitterDevices, &m_ReceiverDevices})
        for (const auto& d : *list)
          if (d.get() == sw->m_pLinkedUnit)
            sw->m_pLinkedUnit = nullptr;
  // The tree's items point at what is deleted here.
  RefreshProjectViewSoon();
  m_IPEngine.ClearTables();
  m_DiscoveredDevices.Clear();
  DeleteAll(m_TransmitterDevices);
  DeleteAll(m_ReceiverDevices);
  DeleteAll(m_FoundDevices);
}

void CMainFrame::SendDiscoveryQuery(const char* query) {
  m_DiscoverySocket.SendTo(QString(), discovery::kQueryPort, reinterpret_cast<const uint8_t*>(query),
                           discovery::kQueryLength);
}

void CMainFrame::SendScanRequest() {
  uint32_t own = 0;
  ParseDottedAddress(m_NetworkScan.m_strOwnIP, own);
  const auto request = m_IPEngine.ComposeScanRequest(m_nIptvReplyListen ? m_nIptvReplyListen : own);
  m_CommandSockets.SendTo(QString(), CSocketServer::kScanPort, request.data(), request.size());
}

void CMainFrame::PrepareProbeWorkers() {
  m_ProbeWorkersWait.Ask([this] { StandProbeWorkers(); });
}

void CMainFrame::StandProbeWorkers() {
  if (m_NetworkScan.Probe().StandWorkers(kProbeWorkersAPass) > 0)
    m_ProbeWorkersWait.AskMore([this] { StandProbeWorkers(); });
}

void CMainFrame::ShowScanDialogAhead(const QString& network) {
  if (!m_pNextScanDialog)
    m_pNextScanDialog = std::make_unique<CDialogNetScan>(this);
  m_pNextScanDialog->m_strNetwork = network;
  m_pNextScanDialog->ShowAhead();
}

std::unique_ptr<CDialogNetScan> CMainFrame::TakeScanDialog() {
  if (m_pNextScanDialog)
    return std::move(m_pNextScanDialog);
  return std::make_unique<CDialogNetScan>(this);
}

void CMainFrame::RunScanDialog(const QString& network) {
  const std::unique_ptr<CDialogNetScan> made = TakeScanDialog();
  CDialogNetScan& dialog = *made;
  dialog.m_pOwner = &m_DialogOwner;
  dialog.m_strNetwork = network;
  m_NetworkScan.SetScanDialog(&dialog);
  {
    // The dialog blocks the window: its close button is watched for the dialog's life.
    const CWindowCloseWatch watch(this);
    dialog.DoModal();
  }
  m_NetworkScan.SetScanDialog(nullptr);
  if (m_bCloseAfterScan) {
    m_bCloseAfterScan = false;
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
  }
}

bool CMainFrame::StopScanForClose() {
  CDialogNetScan* dialog = m_NetworkScan.ScanDialog();
  if (!dialog || !dialog->IsWindowOpen())
    return false;
  AddStatusLineTimed(QStringLiteral("Network scan stopped: the window is closing.\r\n"));
  if (m_NetworkScan.ScanRunning())
    dialog->OnStop();
  dialog->EndDialog(qxms::IDCANCEL);
  m_bCloseAfterScan = true;
  return true;
}

std::vector<uint32_t> CMainFrame::KnownAddresses() {
  std::vector<uint32_t> known;
  auto note = [&known](const QString& text) {
    uint32_t address = 0;
    if (ParseDottedAddress(text, address))
      known.push_back(address);
  };
  for (int i = 0; i < m_IPEngine.TransmitterCount && i < static_cast<int>(m_IPEngine.Transmitters.size()); ++i)
    note(m_IPEngine.Transmitters[i].IPAddress);
  for (int i = 0; i < m_IPEngine.ReceiverCount && i < static_cast<int>(m_IPEngine.Receivers.size()); ++i)
    note(m_IPEngine.Receivers[i].IPAddress);
  // Where each unit answers: an address the user typed and has not sent is not the unit's yet.
  for (const auto* list : {&m_TransmitterDevices, &m_ReceiverDevices, &m_FoundDevices})
    for (const auto& device : *list)
      note(device->m_Dev.m_strIP.isEmpty() ? device->m_Edit.m_strIP : device->m_Dev.m_strIP);
  return known;
}

void CMainFrame::OnScanRunning(bool running) {
  m_IPEngine.ScanRunning = running;
  if (running)
    m_Discovery.BeginScan();
  if (!running) {
    m_IPEngine.NameKeptOutAtScanEnd();
    m_Discovery.SayKeptOut();
  }
  // The scan's end shows its switcher's panel: its memory is made while the scan waits for
  // replies, a second in.
  if (running && m_wndView)
    QTimer::singleShot(kPanelMemoryAheadMs, m_wndView, [view = m_wndView] { view->MakePanelMemoryAhead(); });
}

void CMainFrame::RegisterFoundDevices(ProbeTable& table) {
  qxms::NoteTurnWork();  // what the turn's split work after it counts in the turn's share
  KillTimerByKind(scan::kTimerKindScan);
  m_nRegisteredAlive = 0;
  {
    std::lock_guard lock(table.lock);
    for (int e = 1; e < kProbeEntries; ++e)
      m_nRegisteredAlive += table.entries[e].alive ? 1 : 0;
  }
  CDeviceRegistration registration(
      this, FoundLists{m_FoundDevices, m_DiscoveredDevices, m_TransmitterDevices, m_ReceiverDevices, m_pConfigDevice});
  registration.Register(table, m_IPEngine, m_bDetailLog);
  // Whatever the command was, a registered scan is connection mode 1.
  m_NetworkScan.m_nConnectionMode = 1;
  UpdateConnectionButtons(nullptr);
  UpdateFilterButtons();
  BuildIPSwitcherFromScan();
  RefreshAllSwitchers();
  // The Devices tree and the tables (sorted anew) are built on later turns, each a turn of its
  // own, as the panes make them: registration's own turn holds only what it registered.
  // The scan's dialog holds the window's input until then.
  RefreshProjectViewSoon();
  RefreshOverIPViewsSoon();
}

int CMainFrame::VideoOverIPCount() {
  return m_IPEngine.TransmitterCount + m_IPEngine.ReceiverCount + static_cast<int>(m_TransmitterDevices.size()) +
         static_cast<int>(m_ReceiverDevices.size());
}
