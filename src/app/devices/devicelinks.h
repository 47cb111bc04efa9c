// The window's devices and their links: the lists a scan fills, the directly connected device,
// the controller TCP link, the video-over-IP command sockets, the devices' ticks and the rescan
// of one address. It is every device's host and the controller link's; what is another job's
// (the log, the selection, the panes, the IP system, firmware) it asks through IDeviceLinksHost.
#pragma once

#include "device/devicehost.h"
#include "device/devicetimers.h"
#include "network/controllerlinkhost.h"
#include "network/discovery.h"
#include "network/ipcommandhost.h"
#include "network/mastercontrollerlink.h"
#include "network/registration.h"
#include "network/rescan.h"
#include "network/socketserver.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class CSDevice;
class CTimerService;

// What the device links ask of the window.
class IDeviceLinksHost {
public:
  virtual ~IDeviceLinksHost() = default;

  // --- the log and its detail switch
  virtual QString FormatTimeStamp() = 0;
  virtual void AddStatusLine(const QString& text) = 0;
  virtual void AddStatusLineTimed(const QString& text) = 0;
  virtual void AddLastingStatusLine(const QString& text) = 0;
  virtual void WriteSourceLine(LineSource kind, uint32_t source, const std::function<QString()>& label,
                               const char* noun, const std::function<QString()>& line) = 0;
  virtual int DetailLogLevel() = 0;

  // --- the canvas's timers (null while there is no canvas) and where messages are posted
  virtual CTimerService* CanvasTimers() = 0;
  virtual void AddTimer(int kind, double seconds) = 0;
  virtual void KillTimerByKind(int kind) = 0;
  virtual qxms::IMessagePoster* MessagePoster() = 0;

  // --- the selection, the panes and the canvas
  virtual CSDevice* CanvasDevice() = 0;
  virtual CSDevice* SelectedDevice() = 0;
  virtual void SelectDevice(CSDevice* device, bool showAgain) = 0;
  virtual void SelectCanvasDevice(CSDevice* device, bool showAgain) = 0;
  virtual void ShowDevicePropertiesIfSelected(CSDevice* device) = 0;
  virtual void ShowDeviceOnCanvas(CSDevice* device, bool force) = 0;
  // The canvas and selected devices' links end (a controller leaves sequence mode).
  virtual void CloseSelectedLinks() = 0;
  // A device is being deleted: the canvas's panel, Properties, the question about unsent
  // settings and the selection slots let go of it.
  virtual void ForgetDevice(CSDevice* device) = 0;
  // Properties lets go of a page's object (an input or output of a deleted device).
  virtual void ForgetPageObject(const void* object) = 0;
  virtual void RefreshProjectView() = 0;
  virtual void InvalidateCanvas() = 0;
  virtual ISwitcherPanelLogic* SwitcherPanelLogic() = 0;

  // --- the IP system
  virtual IIPSwitcherService* IPSwitcherService() = 0;
  virtual void RefreshIPSwitcher() = 0;
  virtual void RefreshAllSwitchers() = 0;
  // The scan's NV540 switcher built again from the found units (its panel not shown).
  virtual void BuildNV540Switcher() = 0;
  virtual bool IsDownloadCaptureActive() = 0;

  // --- firmware delivery, the wait dialog and the previews
  virtual std::unique_ptr<ILoadingDialog> CreateLoadingDialog(const QString& device, const QString& status) = 0;
  virtual void ShowWaitDialog(int unused, int seconds) = 0;
  virtual const FirmwareRecord* DownloadFirmware(int kind) = 0;
  virtual const FirmwareRecord* DownloadVideoFirmware(int kind) = 0;
  virtual QString FirmwareWebServer() = 0;
  virtual int StartFirmwareTransfer(const QString& ip, const QString& remoteName, const FirmwareBytes& image,
                                    int length) = 0;
  virtual int StartPreview() = 0;
  virtual void StopPreview() = 0;
  virtual int OnPreviewResponse(const QString& address, uint32_t channel, int kind) = 0;
  virtual void OnPreviewFailed(uint32_t channel) = 0;
};

class CDeviceLinks : public IDeviceHost, public IControllerLinkHost {
public:
  explicit CDeviceLinks(IDeviceLinksHost& host);
  ~CDeviceLinks() override;
  CDeviceLinks(const CDeviceLinks&) = delete;
  CDeviceLinks& operator=(const CDeviceLinks&) = delete;

  CMasterControllerLink& ControllerLink() { return m_ControllerLink; }
  bool IsControllerConnected() const { return m_ControllerLink.IsControllerConnected(); }
  CSocketServer& CommandSockets() { return m_CommandSockets; }
  IIPCommandSockets& CommandSocketsView() { return m_CommandSocketsView; }
  CControllerTcpAdapter& ControllerTcp() { return m_ControllerTcp; }

  // The scan's two IP switchers, entries 0 and 1 of the switcher list.
  void AddBuiltInSwitchers();
  // True while one of the lists or slots holds the device.
  bool IsDeviceAlive(const CSDevice* device) const;
  // The device that takes serial bytes and controller replies: the directly connected one,
  // else the canvas device, else the selected one.
  CSDevice* LinkedDevice() const;
  // The network link goes to `unit` for its send, one unit at a time: the unit that had it
  // lets go (its waits end), and `unit` connects and opens its session; the selection stays as
  // it is. Null gives the link back: the holder lets go, and the selection's network device
  // opens its link again (its panel reads the unit). Meanwhile no other network unit ticks,
  // sends or connects, and the link's bytes go only to the holder, from its own connection.
  void HoldNetworkLink(CSDevice* unit);
  CSDevice* NetworkLinkHolder() override { return m_pLinkHolder; }
  // Commands 494 to 496: a new direct-connection device looks for the device on the USB ports.
  void StartDirectConnection();
  // The direct device closed and deleted, the configuration device forgotten unless kept, and
  // the device links closed.
  void CloseScanLinks(bool keepConfiguration);
  // The direct device's ticks and serial thread end, and it goes.
  void DropDirectDevice();
  // Ends the sessions of the canvas and selected devices (a controller leaves sequence mode)
  // and sends what the controller link still holds before the window goes.
  void CloseDeviceLinks();
  // Every listed device deleted, each list from its last to its first.
  void DeleteDevices();
  // Asks the unit at the address for its status over the controller link; an NV540 encoder
  // or decoder that answers is listed. false when refused (a rescan runs) or the link failed.
  bool RescanSelectedDevice(const QString& address) { return m_Rescan.Start(address); }
  void OnRescanTick() { m_Rescan.OnTick(); }

  // The posted messages of the links.
  void OnControllerData() { m_ControllerLink.OnControllerData(); }         // 6300
  void OnControllerClosed(uintptr_t wParam) { m_ControllerLink.OnControllerClosed(wParam); }  // 6302
  void OnCommData(uintptr_t wParam, intptr_t lParam) { m_ControllerLink.OnCommData(wParam, lParam); }  // 6308
  void OnBootloaderDone() { m_ControllerLink.OnBootloaderDone(); }         // 6309

  // IDeviceHost and IControllerLinkHost
  QString FormatTimeStamp() override { return m_host.FormatTimeStamp(); }
  void AddStatusLine(const QString& text) override { m_host.AddStatusLine(text); }
  void AddStatusLineTimed(const QString& text) override { m_host.AddStatusLineTimed(text); }
  void WriteSourceLine(LineSource kind, uint32_t source, const std::function<QString()>& label, const char* noun,
                       const std::function<QString()>& line) override {
    m_host.WriteSourceLine(kind, source, label, noun, line);
  }
  void ShowDevicePropertiesIfSelected(CSDevice* device) override { m_host.ShowDevicePropertiesIfSelected(device); }
  // A deleted device leaves Properties first.
  void OnDeviceDeleted(CSDevice* device) override;
  int TrafficLogLevel() const override { return m_host.DetailLogLevel(); }
  void SelectCanvasDevice(CSDevice* device, bool showAgain) override { m_host.SelectCanvasDevice(device, showAgain); }
  void RefreshProjectView() override { m_host.RefreshProjectView(); }
  void RefreshIPSwitcher() override { m_host.RefreshIPSwitcher(); }
  void InvalidateCanvas() override { m_host.InvalidateCanvas(); }
  IIPSwitcherService* IPSwitcherService() override { return m_host.IPSwitcherService(); }
  ISwitcherPanelLogic* SwitcherPanelLogic() override { return m_host.SwitcherPanelLogic(); }
  void OnPreviewFailed(uint32_t channel) override { m_host.OnPreviewFailed(channel); }
  int OnPreviewResponse(const QString& address, uint32_t channel, int kind) override {
    return m_host.OnPreviewResponse(address, channel, kind);
  }
  void SelectDevice(CSDevice* device, bool showAgain) override { m_host.SelectDevice(device, showAgain); }
  IDeviceTimers* DeviceTimers() override { return &m_DeviceTimers; }
  IControllerTcpLink* ControllerTcpLink() override { return &m_ControllerTcp; }
  qxms::IMessagePoster* MessagePoster() override { return m_host.MessagePoster(); }
  std::unique_ptr<ILoadingDialog> CreateLoadingDialog(const QString& device, const QString& status) override {
    return m_host.CreateLoadingDialog(device, status);
  }
  // The countdown runs from a queued call, so the caller (a reply handler) goes on at once.
  void ShowWaitDialog(int unused, int seconds) override { m_host.ShowWaitDialog(unused, seconds); }
  const FirmwareRecord* DownloadFirmware(int kind) override { return m_host.DownloadFirmware(kind); }
  const FirmwareRecord* DownloadVideoFirmware(int kind) override { return m_host.DownloadVideoFirmware(kind); }
  int StartFirmwareTransfer(const QString& ip, const QString& remoteName, const FirmwareBytes& image,
                            int length) override {
    return m_host.StartFirmwareTransfer(ip, remoteName, image, length);
  }
  QString FirmwareWebServer() override { return m_host.FirmwareWebServer(); }
  int StartPreview() override { return m_host.StartPreview(); }
  void StopPreview() override { m_host.StopPreview(); }

  int VerboseLevel() const override { return m_host.DetailLogLevel(); }
  CSDevice* CanvasDevice() override { return m_host.CanvasDevice(); }
  CSDevice* SelectedDevice() override { return m_host.SelectedDevice(); }
  CSDevice* DirectConnectionDevice() override { return m_pDirectDevice; }
  bool IsDownloadCaptureActive() override { return m_host.IsDownloadCaptureActive(); }
  bool IsRescanActive() override { return m_Rescan.IsActive(); }
  void DeliverControllerData(CSDevice* device, const char* bytes, int count) override;
  void DeliverCommData(CSDevice* device, uintptr_t wParam, intptr_t lParam) override;
  void RunLoadingDialog(CSDevice* device) override;
  void StartLinkTimer(double seconds) override { m_host.AddTimer(kTimerKindControllerLink, seconds); }
  void StopLinkTimer() override { m_host.KillTimerByKind(kTimerKindControllerLink); }

private:
  IDeviceLinksHost& m_host;

public:
  // --- devices (owned); the selection slots are the selection's
  CSDevice* m_pDirectDevice = nullptr;
  CSDevice* m_pConfigDevice = nullptr;  // the encoder whose probe gave a configuration text
  CSDevice* m_pLinkHolder = nullptr;    // the unit whose send holds the network link
  std::unique_ptr<CSDevice> m_DirectDevice;  // owns what m_pDirectDevice points at
  DeviceList m_FoundDevices;
  CDiscoveryList m_DiscoveredDevices;
  DeviceList m_SwitcherDevices;  // the two built-in IP switchers first
  DeviceList m_TransmitterDevices;
  DeviceList m_ReceiverDevices;

private:
  // The canvas's timer service as the device layer sees it (kind 3 ticks the device's link).
  class DeviceTimerAdapter : public IDeviceTimers {
  public:
    explicit DeviceTimerAdapter(IDeviceLinksHost& host) : m_host(host) {}
    void AddTimer(CSDevice* object, double seconds, int kind) override;
    void KillTimerForObject(CSDevice* object) override;

  private:
    IDeviceLinksHost& m_host;
  };

  // What the rescan asks, its log for what it registers among it.
  class RescanHostAdapter : public IRescanHost, public IDiscoveryHost {
  public:
    explicit RescanHostAdapter(CDeviceLinks& links) : m_links(links), m_host(links.m_host) {}
    CMasterControllerLink& RescanLink() override { return m_links.m_ControllerLink; }
    int VerboseLevel() const override { return m_host.DetailLogLevel(); }
    void AddStatusLine(const QString& text) override { m_host.AddStatusLine(text); }
    void AddStatusLineTimed(const QString& text) override { m_host.AddStatusLineTimed(text); }
    void BeginRescan() override;
    void EndRescan() override;
    void StartRescanTimer(double seconds) override { m_host.AddTimer(rescan::kTimerKind, seconds); }
    void StopRescanTimer() override { m_host.KillTimerByKind(rescan::kTimerKind); }
    void OnRescanFound(CSDevice* device) override;
    QString FormatTimeStamp() override { return m_host.FormatTimeStamp(); }
    void AddLastingStatusLine(const QString& text) override { m_host.AddLastingStatusLine(text); }
    void WriteSourceLine(LineSource kind, uint32_t source, const std::function<QString()>& label, const char* noun,
                         const std::function<QString()>& line) override {
      m_host.WriteSourceLine(kind, source, label, noun, line);
    }
    IDeviceHost* DiscoveryDeviceOwner() override { return &m_links; }

  private:
    CDeviceLinks& m_links;
    IDeviceLinksHost& m_host;
  };

  CMasterControllerLink m_ControllerLink{this};
  CSocketServer m_CommandSockets;
  CSocketServerSockets m_CommandSocketsView{m_CommandSockets};
  CControllerTcpAdapter m_ControllerTcp{m_ControllerLink};
  DeviceTimerAdapter m_DeviceTimers{m_host};
  RescanHostAdapter m_RescanHost{*this};
  CRescan m_Rescan{&m_RescanHost, &m_RescanHost,
                   FoundLists{m_FoundDevices, m_DiscoveredDevices, m_TransmitterDevices, m_ReceiverDevices,
                              m_pConfigDevice}};
};
