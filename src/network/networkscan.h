// The network scan: commands 492 to 496, the scan preparation, the 30 ms scan timer with its
// broadcasts, the probe it paces and the summary. The main window owns it and answers its
// host interface; the command's short waits are steps of a continuation timer, never sleeps.
#pragma once

#include "network/deviceprobe.h"
#include "network/probetable.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

class CDialogNetScan;

namespace scan {
constexpr int kCmdNetworkScan = 492;
constexpr int kCmdAddToScan = 493;
constexpr int kCmdConnectLan = 494;
constexpr int kCmdConnectUsb = 495;
constexpr int kCmdConnectRs232 = 496;
constexpr int kTimerKindRequests = 1;
constexpr int kTimerKindScan = 5;
constexpr int kTimerKindScanCommand = 30;  // the commands' continuation steps
constexpr double kScanPeriod = 0.03;
constexpr double kLinkCloseWait = 0.3;     // after closing the links, before the broadcasts
constexpr double kQuerySpacing = 0.1;      // between the query and the scan request
constexpr int kLastTick = 512;
constexpr int kHoldProgress = 40;          // the probe waits here until the last tick
constexpr int kControllerPollEvery = 20;
constexpr char kScanLine[] = "T >> \"Scan\"\r\n";
constexpr char kNoNetwork[] = "Network was not detected: Please, connect to the Network.";
constexpr char kNoNetworkCaption[] = "Scan Network Failed.";
constexpr char kNetworkChanged[] = "Network was changed: New Scan requered.";
constexpr char kNetworkChangedCaption[] = "Scan to Add Devices Failed.";
constexpr char kNotFound[] = "Tessaly Devices NOT Found";
constexpr char kFoundFormat[] = "Found Tessaly Devices:  Video over IP - %d ,  Other - %d";
constexpr char kProgressFormat[] = "Scanning ... ( %d %% )";
constexpr char kPortsCaption[] = "Network Ports";
// Ends a scan that found nothing while ports were not bound: it cannot say that none exist.
constexpr char kNotHeard[] = "Scan incomplete: replies could not be received";

// A port of the scan's sockets that could not be bound, with the system's reason (errno).
struct UnboundPort {
  int port = 0;
  int error = 0;
};
// "Port 9001 is held by another program" (or the system's reason for another failure).
QString UnboundPortText(const UnboundPort& port);

// What one scan tick sends.
enum class TickSend { None, QueryNV540, QueryRL300, ScanRequest };
struct TickAction {
  int tick;
  TickSend send;
  bool logsScan;
};
constexpr TickAction kTickActions[] = {
    {128, TickSend::QueryNV540, true},  {129, TickSend::ScanRequest, false}, {255, TickSend::ScanRequest, false},
    {256, TickSend::QueryRL300, false}, {384, TickSend::QueryNV540, true},
};
}  // namespace scan

// What the scan needs of the main window; seams stand in for the parts other work builds.
class INetworkScanHost {
public:
  virtual ~INetworkScanHost() = default;
  virtual bool ConfirmSaveSwitcher() = 0;
  // Step 2: closes the direct device (deleted), the canvas and selected devices' links and
  // empties the selection; `keepConfiguration` for command 493, `allSlots` false for 494-496.
  virtual void CloseScanLinks(bool keepConfiguration, bool allSlots) = 0;
  virtual void CloseCommandSockets() = 0;
  virtual bool GetLocalAddresses(QStringList& addresses) = 0;
  // The network choice: the index chosen, or -1 on Cancel.
  virtual int ChooseNetwork(const QStringList& addresses, int preselected) = 0;
  virtual void ShowScanError(const QString& text, const QString& caption) = 0;
  // Own address and port into the request header (and the subnet prefix when `full`).
  virtual void PrepareScanHeader(const QString& ownAddress, bool full) = 0;
  // Starts the command and discovery sockets that are not running; the ports that could not
  // be bound.
  virtual std::vector<scan::UnboundPort> StartScanSockets() = 0;
  virtual void RecreateIPSwitchers() = 0;
  virtual void SetConnectionChecks(int command) = 0;
  virtual void ClearProperties() = 0;
  // Empties the transmitter and receiver tables and the device lists.
  virtual void ClearScanLists() = 0;
  virtual void ResetRequestRing() = 0;
  virtual void AddTimer(int kind, double seconds) = 0;
  virtual void KillTimerByKind(int kind) = 0;
  virtual void SendDiscoveryQuery(const char* query) = 0;
  virtual void SendScanRequest() = 0;
  virtual void AddStatusLineTimed(const QString& text) = 0;
  virtual void ResetIPSwitcherLink() = 0;
  virtual bool LoadSwitcherList() = 0;
  virtual void RefreshScanPanes(bool devicesTree) = 0;
  // Shows the scan dialog modally (it starts the timers); the scan reports into it meanwhile.
  virtual void RunScanDialog(const QString& network) = 0;
  // The dialog the scan will run in shows now, at the command, before its waits: the user sees
  // at once that the scan has begun. RunScanDialog runs the scan in it after the waits.
  virtual void ShowScanDialogAhead(const QString& /*network*/) {}
  // The query's spacing has begun: the probe's workers may be started meanwhile, which the
  // first tick would otherwise start all at once.
  virtual void PrepareProbeWorkers() {}
  virtual void StartDirectConnection() = 0;
  // The controller link's data, taken without a message.
  virtual void PumpControllerData() = 0;
  // The addresses of the known transmitters, receivers, encoders, decoders and controllers
  // (as four numbers; in any order, repeats allowed): asked once a scan, not once an address.
  virtual std::vector<uint32_t> KnownAddresses() = 0;
  virtual void RegisterFoundDevices(ProbeTable& table) = 0;
  virtual int VideoOverIPCount() = 0;
  virtual int OtherDeviceCount() = 0;
  // A scan began (its first broadcast is about to go) or ended: replies to its broadcasts are
  // taken only in between.
  virtual void OnScanRunning(bool /*running*/) {}
};

class CNetworkScan {
public:
  explicit CNetworkScan(INetworkScanHost* host) : m_host(host), m_Probe(m_Table) {}

  void OnNetworkScan() { BeginCommand(scan::kCmdNetworkScan); }
  void OnAddToScan() { BeginCommand(scan::kCmdAddToScan); }
  void OnConnectLanDevice() { BeginCommand(scan::kCmdConnectLan); }
  void OnConnectUsbDevice() { BeginCommand(scan::kCmdConnectUsb); }
  void OnConnectRs232Device() { BeginCommand(scan::kCmdConnectRs232); }
  // Timer kind 30: the command's next step.
  void OnCommandStep();
  void StartScanTimers();
  void OnScanTimer();
  void OnScanFinished();

  void SetScanDialog(CDialogNetScan* dialog) { m_pScanDialog = dialog; }
  // The dialog the scan runs in; null when none shows.
  CDialogNetScan* ScanDialog() const { return m_pScanDialog; }
  bool CommandRunning() const { return m_nCommand != 0; }
  // From the first broadcast of a scan to its registration (or to a connect command).
  bool ScanRunning() const { return m_bScanRunning; }

  ProbeTable& Table() { return m_Table; }
  CDeviceProbe& Probe() { return m_Probe; }

  int m_nConnectionMode = 0;
  int m_nScanTicks = 0;
  int m_nScanProgress = 0;   // the probe's, which paces the scan
  int m_nShownProgress = 0;  // the dialog's bar: the probe's and the ticks' together
  int m_bScanStarted = 0;
  QString m_strOwnIP;
  QString m_strSubnetPrefix;
  QStringList m_LocalAddresses;

private:
  void BeginCommand(int command);
  // The command's mode on screen: its mark, the connection mode, the lists and panes emptied.
  void EnterMode(int command);
  QString ScanNetworkText() const { return m_strSubnetPrefix + QStringLiteral("***"); }
  // Probe entries 256 to 511: alive 0, address, reply and captures emptied.
  void ClearOutsideEntries();
  void Broadcast(scan::TickSend send);
  void EndScan();
  void SetScanRunning(bool running);

  INetworkScanHost* m_host;
  ProbeTable m_Table;
  CDeviceProbe m_Probe;
  CDialogNetScan* m_pScanDialog = nullptr;
  int m_nCommand = 0;  // the command whose steps run
  int m_nStage = 0;
  bool m_bScanRunning = false;
  std::vector<scan::UnboundPort> m_Unbound;  // of the scan that runs
};
