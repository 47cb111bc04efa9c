// The network scan and the connect commands (492 to 496) as the main window runs them: the
// scan and discovery with their sockets, the scan's dialog, the registration of what a scan
// found, the connection buttons' marks and the window's network identity. It is the scan's and
// discovery's host; what it needs of the window it asks through IScanConnectionsHost.
#pragma once

#include "app/scan/netidentity.h"
#include "network/discovery.h"
#include "network/networkscan.h"
#include "network/registration.h"
#include "network/udpserver.h"
#include "platform/turnwait.h"
#include "ui/dialogowner.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CCmdUI;
class CCommandMap;
class CCommandRouter;
class CDialogNetScan;
class CIPCommandEngine;
class CSDevice;
class CSocketServer;
class IDeviceHost;
class IFrameNetwork;
class QWidget;
namespace qxms {
class IMessagePoster;
}

// What the scan and connections ask of the window: the log, the timers, the selection and the
// direct device, the IP matrix, the controller link and the panes.
class IScanConnectionsHost {
public:
  virtual ~IScanConnectionsHost() = default;
  // The question every command that drops units asks first (see CSendBeforeDrop::AskBeforeDrop;
  // empty `drops`: every unit).
  using Drops = std::function<bool(int kind, const void* object)>;
  virtual bool AskBeforeDrop(std::function<void()> again, const Drops& drops) = 0;

  virtual QString FormatTimeStamp() = 0;
  virtual void AddStatusLine(const QString& text) = 0;
  virtual void AddLastingStatusLine(const QString& text) = 0;
  virtual void AddStatusLineTimed(const QString& text) = 0;
  virtual void WriteSourceLine(LineSource kind, uint32_t source, const std::function<QString()>& label,
                               const char* noun, const std::function<QString()>& line) = 0;
  virtual void SaveStatusLog() = 0;
  // The log's detail switch.
  virtual int VerboseLevel() = 0;
  virtual void AddTimer(int kind, double seconds) = 0;
  virtual void KillTimerByKind(int kind) = 0;
  // The owner given to new devices.
  virtual IDeviceHost* DeviceOwner() = 0;

  // The selection slots and the direct device are the window's.
  virtual void CloseScanLinks(bool keepConfiguration, bool allSlots) = 0;
  virtual void ClearProperties() = 0;
  // Commands 494 to 496: a new direct-connection device looks for the device on the USB ports.
  virtual void StartDirectConnection() = 0;
  virtual const CSDevice* DirectDevice() = 0;

  virtual bool ConfirmSaveSwitcher() = 0;
  virtual void ResetIPSwitcherLink() = 0;
  virtual bool LoadSwitcherList() = 0;
  // The controller link's data, taken without a message.
  virtual void PumpControllerData() = 0;

  // The Devices tree, and the IP System tree when its pane has shown, empty at once and built
  // again on later turns.
  virtual void RefreshProjectViewSoon() = 0;
  virtual void RefreshIPSystemTreeSoon() = 0;
  // The switcher list and the video-over-IP panes.
  virtual void RefreshScanPanes() = 0;
  // A scan's units are registered: the filter buttons, the scan's switchers and the panes follow.
  virtual void ScanRegistered() = 0;
  // A scan began or ended (the canvas makes the scan switcher's panel ahead while it runs).
  virtual void ScanRunningChanged(bool running) = 0;
  // The scan's dialog, modal over the window, until it ends.
  virtual void RunScanDialogModal(CDialogNetScan& dialog) = 0;
};

// The window's lists the scan fills and empties (the window owns them).
struct ScanLists {
  DeviceList& found;  // controllers and the other units the probe found
  CDiscoveryList& discovered;
  DeviceList& transmitters;  // NV540 encoders, ascending address
  DeviceList& receivers;     // NV540 decoders, ascending address
  DeviceList& switchers;     // the scan's two IP switchers first
  CSDevice*& configuration;  // the encoder whose probe gave a configuration text
};

class CScanConnections : public INetworkScanHost, public IDiscoveryHost, public IDialogOwner {
public:
  // `window`: the parent of the scan's dialogs and boxes; `router`: the buttons it marks;
  // `engine` and `commandSockets`: the video-over-IP request ring the scan fills and its sockets.
  CScanConnections(IScanConnectionsHost& host, QWidget& window, CCommandRouter& router, CIPCommandEngine& engine,
                   CSocketServer& commandSockets, ScanLists lists, std::unique_ptr<IFrameNetwork> network);
  ~CScanConnections() override;

  // The handlers of 492 to 496 and the shared update handler, in `map`.
  void RegisterCommands(CCommandMap& map);
  // New Network Scan and the Connect commands drop every unit and its panel, Add to Scan the
  // USB unit and the switchers: each asks about the units' settings not sent first.
  void OnNetworkScan();
  void OnAddToScan();
  void OnConnectLanDevice();
  void OnConnectUsbDevice();
  void OnConnectRs232Device();
  // The update handler of 492, 493, 495 and 496: marks 492 to 495 after the connection mode
  // (496 keeps the mark its command gave it) and enables `item` when there is one.
  void UpdateConnectionButtons(CCmdUI* item);

  // Where the sockets and the network post their messages.
  void SetWindow(qxms::IMessagePoster* poster);
  // The host's addresses, the own address and request header, the environment's IPTV settings.
  void ReadNetworkIdentity();
  // The window goes: the probe's workers and the sockets end.
  void Shutdown();
  // The discovery socket's posted messages.
  void OnDiscoveryData();
  void OnDiscoveryError();
  // At start: names the scan's ports that another program (another copy, most often) holds, in
  // a box and the log, since this copy's scans would not hear the units' replies on them.
  void SayHeldScanPorts();
  // The window is being closed while the scan's dialog shows: stops the scan and ends the
  // dialog, the close following once it has; false when no scan dialog shows.
  bool StopScanForClose();
  // The scan's dialog shown at the command, or a new one when none was.
  std::unique_ptr<CDialogNetScan> TakeScanDialog();
  void StandProbeWorkers();

  CNetworkScan& NetworkScan() { return m_NetworkScan; }
  CUdpServer& DiscoverySocket() { return m_DiscoverySocket; }

  // INetworkScanHost
  bool ConfirmSaveSwitcher() override { return m_host.ConfirmSaveSwitcher(); }
  void CloseScanLinks(bool keepConfiguration, bool allSlots) override;
  void CloseCommandSockets() override;
  bool GetLocalAddresses(QStringList& addresses) override;
  int ChooseNetwork(const QStringList& addresses, int preselected) override;
  void ShowScanError(const QString& text, const QString& caption) override;
  void PrepareScanHeader(const QString& ownAddress, bool full) override;
  std::vector<scan::UnboundPort> StartScanSockets() override;
  void RecreateIPSwitchers() override;
  void SetConnectionChecks(int command) override;
  void ClearProperties() override { m_host.ClearProperties(); }
  void ClearScanLists() override;
  void ResetRequestRing() override;
  void AddTimer(int kind, double seconds) override { m_host.AddTimer(kind, seconds); }
  void KillTimerByKind(int kind) override { m_host.KillTimerByKind(kind); }
  void SendDiscoveryQuery(const char* query) override;
  void SendScanRequest() override;
  void AddStatusLineTimed(const QString& text) override { m_host.AddStatusLineTimed(text); }
  void ResetIPSwitcherLink() override { m_host.ResetIPSwitcherLink(); }
  bool LoadSwitcherList() override { return m_host.LoadSwitcherList(); }
  void RefreshScanPanes(bool) override { m_host.RefreshScanPanes(); }
  void RunScanDialog(const QString& network) override;
  void ShowScanDialogAhead(const QString& network) override;
  // Starts the probe's workers a few a turn in the same spacing.
  void PrepareProbeWorkers() override;
  void StartDirectConnection() override { m_host.StartDirectConnection(); }
  void PumpControllerData() override { m_host.PumpControllerData(); }
  std::vector<uint32_t> KnownAddresses() override;
  void RegisterFoundDevices(ProbeTable& table) override;
  int VideoOverIPCount() override;
  int OtherDeviceCount() override { return static_cast<int>(m_lists.found.size()); }
  void OnScanRunning(bool running) override;

  // IDiscoveryHost
  QString FormatTimeStamp() override { return m_host.FormatTimeStamp(); }
  void AddStatusLine(const QString& text) override { m_host.AddStatusLine(text); }
  void AddLastingStatusLine(const QString& text) override { m_host.AddLastingStatusLine(text); }
  void WriteSourceLine(LineSource kind, uint32_t source, const std::function<QString()>& label, const char* noun,
                       const std::function<QString()>& line) override {
    m_host.WriteSourceLine(kind, source, label, noun, line);
  }
  IDeviceHost* DiscoveryDeviceOwner() override { return m_host.DeviceOwner(); }

  // IDialogOwner: the scan's dialog
  void SaveStatusLog() override { m_host.SaveStatusLog(); }
  void StartScanTimers() override { m_NetworkScan.StartScanTimers(); }
  void OnScanFinished() override { m_NetworkScan.OnScanFinished(); }

  int m_bLanControl = 1;  // the canvas paints for the network (a scan), not for one device
  CNetworkIdentity m_NetIdentity;  // own address, port, subnet prefix, request header
  QStringList m_LocalAddresses;
  int m_nRegisteredAlive = 0;       // entries the last registration found alive
  uint32_t m_nIptvReplyListen = 0;  // where replies are listened for when set (else the own address)

private:
  // Probe workers started on a pass: a thread costs this host about 0.3 ms to start.
  static constexpr int kProbeWorkersAPass = 4;

  IScanConnectionsHost& m_host;
  QWidget& m_window;
  CCommandRouter& m_router;
  CIPCommandEngine& m_engine;
  CSocketServer& m_commandSockets;
  ScanLists m_lists;
  std::unique_ptr<IFrameNetwork> m_pNetwork;
  CUdpServer m_DiscoverySocket;
  CNetworkScan m_NetworkScan{this};
  CDiscovery m_Discovery{this, m_lists.discovered, m_NetworkScan.Table()};
  std::unique_ptr<CDialogNetScan> m_pNextScanDialog;  // shown at the command, before the scan runs in it
  // Each pass waits for a turn whose share is not spent, a few turns at most; the first tick
  // starts any still missing.
  qxms::TurnWait m_ProbeWorkersWait;
  bool m_bCloseAfterScan = false;  // the window was closed while a scan ran: it closes once the scan's dialog ends
};
