/*
 * Links the connect commands, the network scan and the sockets, device lists and dialogs a scan
 * works with. A command first goes through the host's AskBeforeDrop and only then to
 * m_NetworkScan. The rest of the class does the scan's work around it: starting sockets, sending
 * queries, clearing and refilling the lists, and running the modal dialog. The lists, the command
 * engine and the command sockets are shared by reference with their owner, so trees and switchers
 * that point at devices must be refreshed or unlinked when those devices go.
 */
#include "app/scan/scanconnections.h"

#include "app/frameseams.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "network/ipcommandengine.h"
#include "network/iptvsettings.h"
#include "network/socketserver.h"
#include "panels/dialogproperties.h"
#include "platform/prompts.h"
#include "platform/turnbudget.h"
#include "ui/commandrouter.h"
#include "ui/dialognetscan.h"
#include "ui/namingdialogs.h"

#include <QAction>
#include <QWidget>

#include <algorithm>
#include <mutex>
#include <utility>

namespace {

struct NetworkCommand {
  int id;
  const char* text;
  void (CScanConnections::*handler)();
};
// One row per command drives both the registration and the check marks in SetConnectionChecks, so
// a new connect command starts with a row here.
constexpr NetworkCommand kNetworkCommands[] = {
    {scan::kCmdNetworkScan, "New Network Scan", &CScanConnections::OnNetworkScan},
    {scan::kCmdAddToScan, "Rescan Network to Add Devices", &CScanConnections::OnAddToScan},
    {scan::kCmdConnectLan, "Connect to WAN/LAN Device by IP Address", &CScanConnections::OnConnectLanDevice},
    {scan::kCmdConnectUsb, "Connect to Single Device through the USB", &CScanConnections::OnConnectUsbDevice},
    {scan::kCmdConnectRs232, "Connect to Single Device through the RS232", &CScanConnections::OnConnectRs232Device},
};

// Destroys the last device first. The vector keeps its length until every device is gone, so a
// destructor that looks at the list finds empty slots there, not a list being shrunk.
void DeleteAll(std::vector<std::unique_ptr<CSDevice>>& devices) {
  for (auto it = devices.rbegin(); it != devices.rend(); ++it)
    it->reset();
  devices.clear();
}

}  // namespace

CScanConnections::CScanConnections(IScanConnectionsHost& host, QWidget& window, CCommandRouter& router,
                                   CIPCommandEngine& engine, CSocketServer& commandSockets, ScanLists lists,
                                   std::unique_ptr<IFrameNetwork> network)
    : m_host(host),
      m_window(window),
      m_router(router),
      m_engine(engine),
      m_commandSockets(commandSockets),
      m_lists(lists),
      m_pNetwork(std::move(network)),
      m_ProbeWorkersWait(&window, {.roomMs = 0, .keepMs = 0, .busyTurns = 3, .firstPasses = 1}) {}

CScanConnections::~CScanConnections() = default;

void CScanConnections::OnNetworkScan() {
  // The host gets the whole command as a callback. On false nothing starts here; when the callback
  // runs, it enters this method from the top and asks again. The empty second argument means no
  // filter on what is dropped, unlike Add to Scan.
  if (m_host.AskBeforeDrop([this] { OnNetworkScan(); }, {}))
    m_NetworkScan.OnNetworkScan();
}

// Add to Scan drops the USB or direct unit and the switchers with what was set on them: asked
// first about those only. The scanned units, receivers and transmitters stay, and so do their
// unsent settings.
void CScanConnections::OnAddToScan() {
  const auto drops = [this](int kind, const void* object) {
    // Edits on other kinds of page do not count as dropped. Device objects are compared by address
    // only, so the pointer is never followed.
    if (kind != CDialogProperties::PAGE_DEVICE)
      return false;
    if (object == m_host.DirectDevice())
      return true;
    return std::any_of(m_lists.switchers.begin(), m_lists.switchers.end(),
                       [object](const std::unique_ptr<CSDevice>& d) { return d.get() == object; });
  };
  if (m_host.AskBeforeDrop([this] { OnAddToScan(); }, drops))
    m_NetworkScan.OnAddToScan();
}

void CScanConnections::OnConnectLanDevice() {
  if (m_host.AskBeforeDrop([this] { OnConnectLanDevice(); }, {}))
    m_NetworkScan.OnConnectLanDevice();
}

void CScanConnections::OnConnectUsbDevice() {
  if (m_host.AskBeforeDrop([this] { OnConnectUsbDevice(); }, {}))
    m_NetworkScan.OnConnectUsbDevice();
}

void CScanConnections::OnConnectRs232Device() {
  if (m_host.AskBeforeDrop([this] { OnConnectRs232Device(); }, {}))
    m_NetworkScan.OnConnectRs232Device();
}

void CScanConnections::RegisterCommands(CCommandMap& map) {
  for (const NetworkCommand& c : kNetworkCommands) {
    // The lambda keeps the member pointer by value along with this, so the object must live for as
    // long as the map may run the command.
    const auto handler = c.handler;
    map.OnCommand(c.id, [this, handler] { (this->*handler)(); });
  }
  // 494 has an update handler of its own in the window's map; the others share this one.
  for (int id : {scan::kCmdNetworkScan, scan::kCmdAddToScan, scan::kCmdConnectUsb, scan::kCmdConnectRs232})
    map.OnUpdate(id, [this](CCmdUI& ui) { UpdateConnectionButtons(&ui); });
}

void CScanConnections::SetConnectionChecks(int command) {
  // The canvas paints for the network while the tool scans, for one device when connected.
  m_bLanControl = command == scan::kCmdNetworkScan || command == scan::kCmdAddToScan ? 1 : 0;
  // At most one action ends up checked; a command that is not in the table clears them all.
  for (const NetworkCommand& c : kNetworkCommands)
    if (QAction* a = m_router.FindAction(c.id))
      a->setChecked(c.id == command);
}

// Sets the check marks from the connection mode, not from the last command clicked. A null item is
// allowed: RegisterFoundDevices passes it to refresh the marks outside an update pass. The RS232
// action is not in the list, so its check is left as it is.
void CScanConnections::UpdateConnectionButtons(CCmdUI* item) {
  const int mode = m_NetworkScan.m_nConnectionMode;
  const std::pair<int, int> marks[] = {{scan::kCmdNetworkScan, 1},
                                       {scan::kCmdAddToScan, 2},
                                       {scan::kCmdConnectLan, 4},
                                       {scan::kCmdConnectUsb, 3}};
  for (const auto& [id, forMode] : marks)
    if (QAction* a = m_router.FindAction(id)) {
      a->setCheckable(true);
      a->setChecked(mode == forMode);
    }
  if (item)
    item->Enable();
}

void CScanConnections::SetWindow(qxms::IMessagePoster* poster) {
  m_pNetwork->SetNotifyWindow(poster);
  m_DiscoverySocket.SetWindow(poster);
}

// The order matters: the identity is prepared first because the reply address is worked out from
// m_nOwnAddress, and m_NetworkScan gets its copies of the address and prefix last. If the
// addresses cannot be read, the list stays empty and Prepare keeps the own address it had.
void CScanConnections::ReadNetworkIdentity() {
  m_LocalAddresses.clear();
  QStringList addresses;
  if (m_pNetwork->GetLocalAddresses(addresses))
    m_LocalAddresses = addresses;
  m_NetIdentity.Prepare(m_LocalAddresses);
  const CIptvSettings iptvSettings =
      CIptvSettings::FromEnvironment([](const QString& text) { qWarning("%s", qPrintable(text)); });
  iptvSettings.ApplyTo(m_commandSockets, m_engine);
  m_engine.PrepareRequestHeader(iptvSettings.ReplyAddress(m_NetIdentity.m_nOwnAddress), m_NetIdentity.m_strOwnPort);
  // When this is not 0, PrepareScanHeader and SendScanRequest give it to the units as the reply
  // address in place of the own one.
  m_nIptvReplyListen = iptvSettings.tcpListen.address;
  m_NetworkScan.m_strOwnIP = m_NetIdentity.m_strOwnIP;
  m_NetworkScan.m_strSubnetPrefix = m_NetIdentity.m_strSubnetPrefix;
}

void CScanConnections::Shutdown() {
  m_NetworkScan.Probe().Stop();
  m_DiscoverySocket.Close();
  m_pNetwork->CloseSockets();
}

void CScanConnections::OnDiscoveryData() {
  if (!m_NetworkScan.ScanRunning()) {
    // Answers to the scan's queries are taken only while it runs; the rest asked nobody. The
    // message is taken all the same, or the rings would announce nothing more (the next scan's).
    std::vector<ReceivedMessage> unasked;
    for (CSlotRing* ring : {&m_DiscoverySocket.InsideRing(), &m_DiscoverySocket.Ring()}) {
      ring->OnMessageTaken();
      ring->Take(unasked);
    }
    return;
  }
  m_Discovery.OnDiscoveryData(m_DiscoverySocket.InsideRing(), m_DiscoverySocket.Ring(), m_NetworkScan.m_strOwnIP);
}

void CScanConnections::OnDiscoveryError() {
  m_DiscoverySocket.Close();  // the next scan command starts it again
}

void CScanConnections::CloseScanLinks(bool keepConfiguration, bool allSlots) {
  m_host.CloseScanLinks(keepConfiguration, allSlots);
}

void CScanConnections::CloseCommandSockets() { m_commandSockets.Close(); }

bool CScanConnections::GetLocalAddresses(QStringList& addresses) {
  addresses.clear();
  return m_pNetwork->GetLocalAddresses(addresses);
}

// Returns the index of the chosen address, or -1 when the dialog is cancelled or its selection is
// not in the list. A preselected index out of range, such as -1, opens the dialog without a
// selection. If an address is listed twice, the first index is returned.
int CScanConnections::ChooseNetwork(const QStringList& addresses, int preselected) {
  CDialogNetSelect dialog(&m_window);
  dialog.m_arrNetworks = addresses;
  dialog.SetSelection(preselected >= 0 && preselected < addresses.size() ? addresses[preselected] : QString());
  if (dialog.DoModal() != qxms::IDOK)
    return -1;
  return static_cast<int>(addresses.indexOf(dialog.m_strSelection));
}

void CScanConnections::ShowScanError(const QString& text, const QString& caption) {
  qxms::Prompts().MessageBox(&m_window, text, caption, qxms::MB_OK | qxms::MB_ICONERROR);
}

// Points the requests and both broadcast senders at the network of ownAddress. A text that does
// not parse changes nothing. With full set, the window's stored identity moves to that address
// too; otherwise only the engine and the sockets follow it.
void CScanConnections::PrepareScanHeader(const QString& ownAddress, bool full) {
  uint32_t own = 0;
  if (!ParseDottedAddress(ownAddress, own))
    return;
  if (full) {
    m_NetIdentity.m_strOwnIP = ownAddress;
    m_NetIdentity.PrepareHeader();
  }
  m_NetIdentity.m_strOwnPort = QString::number(CNetworkIdentity::kOwnPort);
  m_engine.PrepareRequestHeader(m_nIptvReplyListen ? m_nIptvReplyListen : own, m_NetIdentity.m_strOwnPort);
  m_engine.ScannedNetwork = own;
  m_DiscoverySocket.SetBroadcastSource(own);
  m_commandSockets.SetBroadcastSource(own);
}

// Starts only the sockets that are not running yet and returns the ports that could not be bound.
// Port 0 means no failure, so an empty result says that this call met none; a socket that was
// already running is not looked at.
std::vector<scan::UnboundPort> CScanConnections::StartScanSockets() {
  std::vector<scan::UnboundPort> unbound;
  if (!m_commandSockets.IsRunning()) {
    m_commandSockets.Start();
    if (const BindFailure f = m_commandSockets.LastBindFailure(); f.port != 0)
      unbound.push_back({f.port, f.error});
  }
  if (!m_DiscoverySocket.IsRunning()) {
    m_DiscoverySocket.Start();
    if (const BindFailure f = m_DiscoverySocket.LastBindFailure(); f.port != 0)
      unbound.push_back({f.port, f.error});
  }
  return unbound;
}

// Gathers the held ports of both socket owners into one message, which goes to the status log and
// then to an error box. With nothing held it stays silent.
void CScanConnections::SayHeldScanPorts() {
  std::vector<BindFailure> held = m_commandSockets.HeldPorts();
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

void CScanConnections::RecreateIPSwitchers() {
  // Both trees' items point at the switchers and the configuration that go: the trees are
  // empty before any paint or input, and built again on later turns (the command's own turn
  // holds its paint and the scan sockets' start).
  m_host.RefreshProjectViewSoon();
  m_host.RefreshIPSystemTreeSoon();
  DeleteAll(m_lists.switchers);
  // The list ends with exactly two devices, the IP switcher first and the NV540 switcher second,
  // both marked as linked without any unit having answered.
  for (int kind : {KIND_IP_SWITCHER, KIND_NV540_SWITCHER}) {
    auto device = std::make_unique<CSDevice>(nullptr);
    device->SetOwner(m_host.DeviceOwner());
    device->m_nKind = kind;
    device->m_strModel = DeviceModelText(kind);
    device->m_bLinked = 1;
    m_lists.switchers.push_back(std::move(device));
  }
}

// Empties what earlier scans found. Pointers go before their targets: the configuration, the
// switchers' links and the trees' items are dealt with first, and only then are the devices
// deleted. A switcher linked to itself keeps that link, since it is not deleted here.
void CScanConnections::ClearScanLists() {
  m_lists.configuration = nullptr;  // it lives in the encoder list
  // A switcher's command device is a found unit: the switcher forgets it with the lists.
  for (auto& sw : m_lists.switchers)
    if (sw && sw->m_pLinkedUnit && sw->m_pLinkedUnit != sw.get())
      for (const auto* list : {&m_lists.transmitters, &m_lists.receivers})
        for (const auto& d : *list)
          if (d.get() == sw->m_pLinkedUnit)
            sw->m_pLinkedUnit = nullptr;
  // The tree's items point at what is deleted here.
  m_host.RefreshProjectViewSoon();
  m_engine.ClearTables();
  m_lists.discovered.Clear();
  DeleteAll(m_lists.transmitters);
  DeleteAll(m_lists.receivers);
  DeleteAll(m_lists.found);
}

void CScanConnections::ResetRequestRing() { m_engine.ResetRequestRing(); }

// Sends a fixed number of bytes whatever the text's length, so query must point to at least
// kQueryLength bytes.
void CScanConnections::SendDiscoveryQuery(const char* query) {
  m_DiscoverySocket.SendTo(QString(), discovery::kQueryPort, reinterpret_cast<const uint8_t*>(query),
                           discovery::kQueryLength);
}

void CScanConnections::SendScanRequest() {
  uint32_t own = 0;
  ParseDottedAddress(m_NetworkScan.m_strOwnIP, own);
  // An own address that does not parse stays 0 here, and the request is still sent.
  const auto request = m_engine.ComposeScanRequest(m_nIptvReplyListen ? m_nIptvReplyListen : own);
  m_commandSockets.SendTo(QString(), CSocketServer::kScanPort, request.data(), request.size());
}

void CScanConnections::PrepareProbeWorkers() {
  m_ProbeWorkersWait.Ask([this] { StandProbeWorkers(); });
}

// Stands up at most one pass's share of the probe workers, then asks for another turn for as long
// as StandWorkers reports more than 0. Spreading them over turns keeps the window responding.
void CScanConnections::StandProbeWorkers() {
  if (m_NetworkScan.Probe().StandWorkers(kProbeWorkersAPass) > 0)
    m_ProbeWorkersWait.AskMore([this] { StandProbeWorkers(); });
}

// Makes the dialog before it is needed and keeps it for the next RunScanDialog. A second call
// reuses the same dialog and only changes its network text.
void CScanConnections::ShowScanDialogAhead(const QString& network) {
  if (!m_pNextScanDialog)
    m_pNextScanDialog = std::make_unique<CDialogNetScan>(&m_window);
  m_pNextScanDialog->m_strNetwork = network;
  m_pNextScanDialog->ShowAhead();
}

std::unique_ptr<CDialogNetScan> CScanConnections::TakeScanDialog() {
  if (m_pNextScanDialog)
    return std::move(m_pNextScanDialog);
  return std::make_unique<CDialogNetScan>(&m_window);
}

// Runs the scan dialog modally and returns when it has ended. m_NetworkScan knows the dialog only
// during that time: the pointer is taken back before the dialog is destroyed at the end of this
// method.
void CScanConnections::RunScanDialog(const QString& network) {
  const std::unique_ptr<CDialogNetScan> made = TakeScanDialog();
  CDialogNetScan& dialog = *made;
  dialog.m_pOwner = this;
  dialog.m_strNetwork = network;
  m_NetworkScan.SetScanDialog(&dialog);
  m_host.RunScanDialogModal(dialog);
  m_NetworkScan.SetScanDialog(nullptr);
  if (m_bCloseAfterScan) {
    m_bCloseAfterScan = false;
    // The close is queued so that it runs from the event loop, after this method and its callers
    // have unwound and the dialog is gone.
    QMetaObject::invokeMethod(&m_window, &QWidget::close, Qt::QueuedConnection);
  }
}

// Returns true when an open scan dialog had to be ended first: the window must then stay open for
// now, and RunScanDialog closes it once the modal loop has returned. False means there is no open
// dialog to wait for.
bool CScanConnections::StopScanForClose() {
  CDialogNetScan* dialog = m_NetworkScan.ScanDialog();
  if (!dialog || !dialog->IsWindowOpen())
    return false;
  AddStatusLineTimed(QStringLiteral("Network scan stopped: the window is closing.\r\n"));
  // The scan is stopped while its dialog is still open; only then is the dialog ended.
  if (m_NetworkScan.ScanRunning())
    dialog->OnStop();
  dialog->EndDialog(qxms::IDCANCEL);
  m_bCloseAfterScan = true;
  return true;
}

// Collects the addresses from the engine's tables and from the device lists. Texts that do not
// parse are left out, and an address held in both places appears more than once.
std::vector<uint32_t> CScanConnections::KnownAddresses() {
  std::vector<uint32_t> known;
  auto note = [&known](const QString& text) {
    uint32_t address = 0;
    if (ParseDottedAddress(text, address))
      known.push_back(address);
  };
  // The count and the table's size both limit the loop, so a count larger than the table does not
  // read past its end.
  for (int i = 0; i < m_engine.TransmitterCount && i < static_cast<int>(m_engine.Transmitters.size()); ++i)
    note(m_engine.Transmitters[i].IPAddress);
  for (int i = 0; i < m_engine.ReceiverCount && i < static_cast<int>(m_engine.Receivers.size()); ++i)
    note(m_engine.Receivers[i].IPAddress);
  // Where each unit answers: an address the user typed and has not sent is not the unit's yet.
  for (const auto* list : {&m_lists.transmitters, &m_lists.receivers, &m_lists.found})
    for (const auto& device : *list)
      note(device->m_Dev.m_strIP.isEmpty() ? device->m_Edit.m_strIP : device->m_Dev.m_strIP);
  return known;
}

// The engine's flag is set before anything else, and the host hears of the change last, when the
// discovery has begun or the kept-out units have been named.
void CScanConnections::OnScanRunning(bool running) {
  m_engine.ScanRunning = running;
  if (running)
    m_Discovery.BeginScan();
  if (!running) {
    m_engine.NameKeptOutAtScanEnd();
    m_Discovery.SayKeptOut();
  }
  m_host.ScanRunningChanged(running);
}

// Turns the probe's answers into devices when a scan is over: the timer is stopped, the living
// entries are counted, the units are registered into the shared lists, and the host is told at the
// end, when the lists and the check marks are already up to date.
void CScanConnections::RegisterFoundDevices(ProbeTable& table) {
  qxms::NoteTurnWork();  // what the turn's split work after it counts in the turn's share
  m_host.KillTimerByKind(scan::kTimerKindScan);
  m_nRegisteredAlive = 0;
  {
    // The lock covers the count alone and is released before Register gets the same table.
    std::lock_guard lock(table.lock);
    // Entry 0 is left out of the count.
    for (int e = 1; e < kProbeEntries; ++e)
      m_nRegisteredAlive += table.entries[e].alive ? 1 : 0;
  }
  CDeviceRegistration registration(this, FoundLists{m_lists.found, m_lists.discovered, m_lists.transmitters,
                                                    m_lists.receivers, m_lists.configuration});
  registration.Register(table, m_engine, m_host.VerboseLevel());
  // Whatever the command was, a registered scan is connection mode 1.
  m_NetworkScan.m_nConnectionMode = 1;
  // Runs after the mode is set, so New Network Scan shows as checked even when the command was Add
  // to Scan.
  UpdateConnectionButtons(nullptr);
  m_host.ScanRegistered();
}

// A plain sum of table rows and devices, with no matching between them: 2 transmitter rows and the
// same 2 units in the list give 4.
int CScanConnections::VideoOverIPCount() {
  return m_engine.TransmitterCount + m_engine.ReceiverCount + static_cast<int>(m_lists.transmitters.size()) +
         static_cast<int>(m_lists.receivers.size());
}
