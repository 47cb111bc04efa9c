// The main window: owner of the program's long-lived state. Its construction builds what it
// owns and forms the folder texts; Create() builds the window (canvas, network identity, status
// bar, menus, docking panes, project path, title). The state and operations of each subsystem
// live in that subsystem's components; the main window holds them and forwards where others
// call it by name.
#pragma once

#include "app/controllerview.h"
#include "app/customize/commandbarcustomize.h"
#include "app/designer/designer.h"
#include "app/devtools/devtools.h"
#include "app/docking/framedocking.h"
#include "app/dockingpanes.h"
#include "app/firmware/firmwaredelivery.h"
#include "app/framepanelservices.h"
#include "app/frameseams.h"
#include "app/inputactivity.h"
#include "app/ipsystem/ipsystemcommands.h"
#include "app/keys/designerkeys.h"
#include "app/settings/framesettings.h"
#include "app/libdeviceview.h"
#include "app/libgroupview.h"
#include "app/logframe.h"
#include "app/netidentity.h"
#include "app/overip/overipring.h"
#include "app/paneframe.h"
#include "app/sprojectview.h"
#include "app/projecttransfer.h"
#include "app/propertiesview.h"
#include "app/ribbon/framebars.h"
#include "app/scan/scanconnections.h"
#include "app/selection/selectionrouting.h"
#include "app/sproject.h"
#include "app/statuslog.h"
#include "app/statusview.h"
#include "app/view/viewcommands.h"
#include "core/undorecord.h"
#include "device/devicehost.h"
#include "device/devicetimers.h"
#include "network/discovery.h"
#include "network/ipcommandengine.h"
#include "network/networkscan.h"
#include "network/networktrees.h"
#include "network/rescan.h"
#include "network/udpserver.h"
#include "network/mastercontrollerlink.h"
#include "network/socketserver.h"
#include "panels/propertiesframe.h"
#include "panels/unsentsettings.h"
#include "platform/message.h"
#include "platform/turnwait.h"
#include "project/childview.h"
#include "project/estexture.h"
#include "project/library.h"
#include "switcherpanel/panellogic.h"
#include "ui/commandrouter.h"
#include "ui/dialogflowcompiler.h"
#include "ui/dialogowner.h"
#include "ui/ribbonbar.h"
#include "ui/shortcuttable.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>

class QTimer;
#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class CSDevice;
class CPage;
class CElement;
struct IODeviceInfo;
class CMessagePane;
class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QStatusBar;
class QKeyEvent;
class QShortcut;
class CPaneDragFrame;

class CSendBeforeDrop;
class CMainFrame : public QMainWindow,
                   public IDeviceHost,
                   public IControllerLinkHost,
                   public IStatusCommands,
                   public ISProjectOwner,
                   public ICanvasHost,
                   public IPropertiesFrame,
                   public IPaneFrame {
  Q_OBJECT
public:
  static constexpr int kWidth = 1400;
  static constexpr int kHeight = 800;
  static constexpr char kTitleFormat[] = "Tessaly Management Software %s";
  static constexpr char kVersion[] = " v.1.1.0";
  static constexpr int kCanvasViewId = 59648;
  static constexpr int kProjectPathLimit = 255;

  // `network` replaces the host's interface list (tests give their own addresses).
  explicit CMainFrame(std::unique_ptr<IFrameNetwork> network = nullptr, QWidget* parent = nullptr);
  ~CMainFrame() override;

  // Builds the window; false when a step fails (the window must then not be shown).
  bool Create();

  // --- commands: every id goes through the router, which asks the canvas's map first and
  //     then the main window's. Each part registers its handlers in FrameCommands() (see
  //     commandrouter.h); an id whose part is not built yet is shown disabled.
  CCommandRouter& Router() { return m_Router; }
  CCommandMap& FrameCommands() { return m_FrameCommands; }
  CCommandMap& CanvasCommands() { return m_CanvasCommands; }
  // Sends the command `id` to the window, as a control or a key would.
  bool SendCommand(int id) { return m_Router.Dispatch(id); }

  // --- status log (the log itself is m_StatusLog)
  QString FormatTimeStamp() override;
  void AddStatusLine(const QString& text) override;
  void AddLastingStatusLine(const QString& text);
  void WriteSourceLine(LineSource kind, uint32_t sender, const std::function<QString()>& label, const char* noun,
                       const std::function<QString()>& line) override;
  void AddStatusLineTimed(const QString& text) override;
  // The status bar's message pane shows the line just logged.
  void ShowNewestStatusLine(const QString& text);
  CMessagePane* MessagePane() const { return m_pMessagePane; }
  void ClearStatusLog() override;
  bool SaveStatusLog() override;

  // --- the device layer's view of the main window
  void ShowDevicePropertiesIfSelected(CSDevice* device) override { m_pSelection->ShowDevicePropertiesIfSelected(device); }
  // A deleted device leaves Properties first.
  void OnDeviceDeleted(CSDevice* device) override;
  int TrafficLogLevel() const override { return m_bDetailLog; }

  void UpdateTitle() override;

  // --- the canvas and its timer jobs (the subsystems that own the jobs fill them in)
  CChildView* View() const { return m_wndView; }
  void OnCommandTimer() override { m_IPEngine.OnCommandTimer(); }
  void OnReplyTimeout() override { m_IPEngine.OnReplyTimeout(); }
  // Without a wait dialog the tick steps the TFTP upload; with neither, kind 4 stops.
  void OnWaitTimer() override;
  void OnScanTimer() override { m_pScan->NetworkScan().OnScanTimer(); }
  void OnPreviewTimer() override { m_pFirmware->Previews().OnPreviewTimer(); }
  void OnSwitcherLoadTimer() override { m_pIPSystem->IPMatrix().StepSwitcherDownload(); }
  void OnProjectClockTick() override;
  void OnCanvasZoomChanged(int zoom) override { m_pBars->SetZoom(zoom, false); }
  bool IsNetworkMode() const override { return m_pScan->m_bLanControl != 0; }
  void ShowCanvasMessage(const QString& text) override;
  // The zoom control's state; `apply` passes a change on to the canvas.
  void SetZoom(int percent, bool apply) override { m_pBars->SetZoom(percent, apply); }
  void SetFitToWindow(int fit, bool apply) override { m_pBars->SetFitToWindow(fit, apply); }

  // --- ribbon, status bar, zoom control and the print-preview hook (ribbon/framebars.h)
  CFrameBars& Bars() { return *m_pBars; }
  CRibbonBar* RibbonBar() const { return m_pBars->RibbonBar(); }
  class FrameBarsHostAdapter;
  std::unique_ptr<FrameBarsHostAdapter> m_pBarsHost;
  std::unique_ptr<CFrameBars> m_pBars;

  // --- customizing the command bars, their keys and the control factory
  //     (customize/commandbarcustomize.h)
  static constexpr int kCustomizeCommand = CCommandBarCustomize::kCustomizeCommand;
  CCommandBarCustomize& Customize() { return *m_pCustomize; }
  class CustomizeHostAdapter;
  std::unique_ptr<CustomizeHostAdapter> m_pCustomizeHost;
  std::unique_ptr<CCommandBarCustomize> m_pCustomize;

  // The canvas always emulates; a test clears m_bCanvasOwner to reach the designer paths.
  bool IsCanvasOwner() const override { return m_bCanvasOwner; }
  bool m_bCanvasOwner = true;
  CSDevice* GetCanvasObject() const override { return m_pSelection->m_pCanvasObject; }
  // The text between the first "<tag>" and the first "</tag>" after it; empty when either is
  // missing or the tag is empty.
  static QString GetTagValue(const QString& text, const QString& tag);
  // Where the subsystems post messages for this window; safe from any thread.
  qxms::IMessagePoster* MessagePoster() override { return &m_Poster; }

  // --- the device layer's links: selection slots, the timer service, the controller TCP link
  bool IsControllerConnected() const { return m_ControllerLink.IsControllerConnected(); }
  void SelectDevice(CSDevice* device, bool showAgain) override { m_pSelection->SelectDevice(device, showAgain); }
  void SelectCanvasDevice(CSDevice* device, bool showAgain) override {
    m_pSelection->SelectCanvasDevice(device, showAgain);
  }
  void RefreshProjectView() override;
  // The Devices tree empty at once and built again on a later turn: its items point at what
  // is about to be deleted.
  void RefreshProjectViewSoon();
  void RefreshIPSwitcher() override { m_pIPSystem->IPSwitcher().RefreshIPSwitcher(); }
  void InvalidateCanvas() override;
  IDeviceTimers* DeviceTimers() override { return &m_DeviceTimers; }
  // The IP switcher model and its unit commands.
  IIPSwitcherService* IPSwitcherService() override { return &m_pIPSystem->IPSwitcher(); }
  CIPSwitcher& IPSwitcher() override { return m_pIPSystem->IPSwitcher(); }
  // True while one of the window's lists or slots holds the device.
  bool IsDeviceAlive(const CSDevice* device) const;
  IControllerTcpLink* ControllerTcpLink() override { return &m_ControllerTcp; }
  CMasterControllerLink& ControllerLink() { return m_ControllerLink; }
  // The device that takes serial bytes and controller replies: the directly connected one,
  // else the canvas device, else the selected one.
  CSDevice* LinkedDevice() const;

  // --- what the controller TCP link needs of the window
  int VerboseLevel() const override { return m_bDetailLog; }
  CSDevice* CanvasDevice() override { return m_pSelection->m_pCanvasDevice; }
  CSDevice* SelectedDevice() override { return m_pSelection->m_pSelectedDevice; }
  CSDevice* DirectConnectionDevice() override { return m_pDirectDevice; }
  bool IsDownloadCaptureActive() override { return m_pIPSystem->IPMatrix().IsDownloadCaptureActive(); }
  bool IsRescanActive() override { return m_Rescan.IsActive(); }
  void DeliverControllerData(CSDevice* device, const char* bytes, int count) override;
  void DeliverCommData(CSDevice* device, uintptr_t wParam, intptr_t lParam) override;
  void RunLoadingDialog(CSDevice* device) override;
  void StartLinkTimer(double seconds) override { AddTimer(kTimerKindControllerLink, seconds); }

  // --- the firmware download's needs: the web copies, the TFTP upload and the previews are
  //     firmware delivery's (firmware/firmwaredelivery.h)
  std::unique_ptr<ILoadingDialog> CreateLoadingDialog(const QString& device, const QString& status) override;
  CFirmwareDelivery& Firmware() { return *m_pFirmware; }
  const FirmwareRecord* DownloadFirmware(int kind) override { return m_pFirmware->Web().DownloadFirmware(kind); }
  const FirmwareRecord* DownloadVideoFirmware(int kind) override { return m_pFirmware->Web().DownloadVideoFirmware(kind); }
  QString FirmwareWebServer() override { return m_pFirmware->WebServer(); }
  int StartFirmwareTransfer(const QString& ip, const QString& remoteName, const FirmwareBytes& image,
                            int length) override {
    return m_pFirmware->Upload().StartFirmwareTransfer(ip, remoteName, image, length);
  }
  // The preview pictures of an NV540 switcher's panel.
  int StartPreview() override { return m_pFirmware->Previews().StartPreview(); }
  void StopPreview() override { m_pFirmware->Previews().StopPreview(); }
  int OnPreviewResponse(const QString& address, uint32_t channel, int kind) override {
    return m_pFirmware->Previews().OnPreviewResponse(address, static_cast<int>(channel), kind);
  }
  void OnPreviewFailed(uint32_t channel) override { m_pFirmware->Previews().OnPreviewFailed(static_cast<int>(channel)); }
  ESTextureCache& TextureCache() { return m_TextureCache; }
  CLibrary& Library(int i) { return m_Libraries[i]; }
  // Any thread: a worker's log line, appended with a time stamp on the UI thread.
  void PostStatusLine(const QString& line);
  // The countdown runs from a queued call, so the caller (a reply handler) goes on at once.
  void ShowWaitDialog(int unused, int seconds) override;
  void StopLinkTimer() override { KillTimerByKind(kTimerKindControllerLink); }

  // --- the video-over-IP request ring, its wait dialog and the IP Receivers and IP
  //     Transmitters panes (overip/overipring.h): the engine's host is the ring
  COverIPRing& OverIP() { return *m_pOverIP; }
  CIPCommandEngine& IPEngine() { return m_pOverIP->Engine(); }
  // The record at `index` holds a group the user set (a route) that its unit does not have yet:
  // the record of unsent settings lists it, so a command that drops units asks about it.
  void NoteUserGroup(int index, bool transmitter);
  // The canvas's owner-less timers.
  void AddTimer(int kind, double seconds);
  void KillTimerByKind(int kind);
  void RefreshAllSwitchers() { m_pIPSystem->IPSwitcher().RefreshAllSwitchers(); }
  // The scan's own switcher takes the groups; its panel shows the outputs whose route moved.
  virtual void TakeReportedGroups(bool receivers, const std::vector<int>& records) {
    m_pIPSystem->TakeReportedGroups(receivers, records);
  }
  // The found NV540 encoders and decoders, in list order.
  int EncoderCount() { return m_pOverIP->EncoderCount(); }
  CSDevice* EncoderAt(int index) { return m_pOverIP->EncoderAt(index); }
  int DecoderCount() { return m_pOverIP->DecoderCount(); }
  CSDevice* DecoderAt(int index) { return m_pOverIP->DecoderAt(index); }

  // --- handlers of the posted messages (each answers 1); the subsystems that own them fill
  //     them in
  virtual int OnControllerData(uintptr_t wParam, intptr_t lParam);     // 6300
  virtual int OnControllerClosed(uintptr_t wParam, intptr_t lParam);   // 6302
  virtual int OnIPCommandData(uintptr_t wParam, intptr_t lParam);      // 6303
  virtual int OnIPCommandError(uintptr_t wParam, intptr_t lParam);     // 6304
  virtual int OnDiscoveryData(uintptr_t wParam, intptr_t lParam);      // 6306
  virtual int OnDiscoveryError(uintptr_t wParam, intptr_t lParam);     // 6307
  virtual int OnCommData(uintptr_t wParam, intptr_t lParam);           // 6308
  virtual int OnBootloaderDone(uintptr_t wParam, intptr_t lParam);     // 6309
  virtual int OnPreviewImage(uintptr_t wParam, intptr_t lParam);       // 6310

  // --- the designer's undo history (designer/designer.h)
  void PushUndoCommand(std::unique_ptr<CUndoRecord> record) override { m_pDesigner->PushUndoCommand(std::move(record)); }

  // --- the emulator's action log (designer/emulatorlog.cpp)
  void LogButtonPressed(const QString& name) override { m_pDesigner->LogButtonPressed(name); }
  ESTextureCache* ImageStore() override { return &m_TextureCache; }

  // --- the network trees (the panes empty their tree first) and the controller choice
  TreeItemHandle BuildNetworkRoot(IDeviceTree* tree, int showAddresses, TreeItemHandle parent) override;
  TreeItemHandle BuildNetworkTree(IDeviceTree* tree, TreeItemHandle parent) override;
  virtual TreeItemHandle BuildTransmitterList(IDeviceTree* tree, TreeItemHandle parent);
  virtual TreeItemHandle BuildReceiverList(IDeviceTree* tree, TreeItemHandle parent);
  int FillControllerCombo(IComboList* combo);
  NetworkTreeSource TreeSource();
  // The Devices tree's group handles: the two switcher items, Controllers, Switchers, Processors.
  std::array<TreeItemHandle, nettree::kGroups> m_DeviceGroups{};

  // --- selection and Properties routing (selection/selectionrouting.h): one selection for the
  //     whole program decides what Properties shows and which device link is open, and brings
  //     a device's panel onto the canvas; the window forwards what its interfaces are asked
  CSelectionRouting& Selection() { return *m_pSelection; }
  class SelectionHostAdapter;
  std::unique_ptr<SelectionHostAdapter> m_pSelectionHost;
  std::unique_ptr<CSelectionRouting> m_pSelection;
  void SelectSwitcherInput(IODeviceInfo* port, bool show) override { m_pSelection->SelectSwitcherInput(port, show); }
  void SelectSwitcherOutput(IODeviceInfo* port, bool show) override { m_pSelection->SelectSwitcherOutput(port, show); }
  void ClearSelections() override { m_pSelection->ClearSelections(); }
  // Binds the IP switchers to the found units again and refreshes the trees and the canvas;
  // both arguments are informative only.
  void RefreshAllDevices(int kind = 0, int index = 0) override;
  void RefreshCanvasAudioPage() override { m_pSelection->RefreshCanvasAudioPage(); }
  void OnProjectNodeChanged(void*) {}
  // --- what the canvas's live panel asks of the window
  bool HasWindow() const override { return m_bFrameReady != 0; }
  // The switcher panel logic the devices drive their panels through (tests may put a fake).
  ISwitcherPanelLogic* SwitcherPanelLogic() override { return m_pPanelLogic; }
  ISwitcherPanelLogic* m_pPanelLogic = &m_SwitcherPanel;
  void OnProjectReleased(CDeviceProject* project) override { m_pDesigner->OnProjectReleased(project); }
  bool HoldPanelPress(CDeviceProject* project, std::function<void(CDeviceProject&)> press) override {
    return m_pSelection->HoldPanelPress(project, std::move(press));
  }
  CElement* GetSelectedElement() const override { return m_pDesigner->m_pSelectedElement; }
  int GetEditMode() const override { return m_pDesigner->m_nEditMode; }

  // --- the IP system (ipsystem/ipsystemcommands.h): the IP switcher model with the scan
  //     switchers, the IP matrix commands, the edited switcher's files and its download, the IP
  //     System pane's edits; the window forwards what the panes and the device layer call by name
  CIPSystemCommands& IPSystem() { return *m_pIPSystem; }
  class IPSystemHostAdapter;
  std::unique_ptr<IPSystemHostAdapter> m_pIPSystemHost;
  std::unique_ptr<CIPSystemCommands> m_pIPSystem;
  bool LoadSwitcherList() override { return m_pIPSystem->IPMatrix().LoadSwitcherList(); }
  bool SwitcherListUnderway() const override { return m_pIPSystem->IPMatrix().SwitcherListUnderway(); }
  int UnlistedSwitcherCount() const override { return m_pIPSystem->IPMatrix().UnlistedSwitcherCount(); }
  bool LoadSwitcherFile(const QString& listed) override { return m_pIPSystem->LoadSwitcherFile(listed); }
  bool ReadSwitcherFile(const QString& listed, SwitcherFileRead& read) override {
    return m_pIPSystem->ReadSwitcherFile(listed, read);
  }
  void TakeSwitcherFile(const SwitcherFileRead& read) override { m_pIPSystem->TakeSwitcherFile(read); }
  std::unique_ptr<VideoWallInfo> AddVideoWall(int first) override { return m_pIPSystem->IPMatrix().AddVideoWall(first); }
  bool IsIPSwitcherLinked() const override { return m_pIPSystem->IPMatrix().IsIPSwitcherLinked(); }

  // --- the scan switchers (entries 0 and 1 of the IP switcher list)
  // The device drawn on the canvas, its panel on the turns after (CSelectionRouting).
  void ShowDeviceOnCanvas(CSDevice* device, bool force) override { m_pSelection->ShowDeviceOnCanvas(device, force); }
  void ShowDeviceOnCanvasSoon(CSDevice* device) override { m_pSelection->ShowDeviceOnCanvasSoon(device); }
  bool CanvasShowPending() const override { return m_pSelection->CanvasShowPending(); }
  // Asks the unit at the address for its status over the controller link; an NV540 encoder
  // or decoder that answers is listed. false when refused (a rescan runs) or the link failed.
  bool RescanSelectedDevice(const QString& address) override { return m_Rescan.Start(address); }

  // --- what the Devices and IP System panes read and call (paneframe.h)
  int SwitcherCount() const override { return static_cast<int>(m_SwitcherDevices.size()); }
  CSDevice* SwitcherAt(int index) const override;
  TreeItemHandle DeviceGroupItem(int group) const override;
  bool IsTreeObjectAlive(int image, const void* data) const override;
  int DevicesViewMode() const override { return m_pViewCommands->DevicesViewMode(); }
  int ConnectionMode() const override { return m_pScan->NetworkScan().m_nConnectionMode; }
  CSDevice* GetSelectedDevice() const override { return m_pSelection->m_pSelectedDevice; }
  CSDevice* CanvasSelectedDevice() const override { return m_pSelection->m_pCanvasDevice; }
  IPTransmitterInfo* SelectedTransmitter() const override { return m_pSelection->SelectedTransmitter(); }
  IPReceiverInfo* SelectedReceiver() const override { return m_pSelection->SelectedReceiver(); }
  void ShowDevicesAsTree() override { m_pViewCommands->ShowDevicesAsTree(); }
  void ShowDevicesAsIcons() override { m_pViewCommands->ShowDevicesAsIcons(); }
  void SelectIPTransmitter(IPTransmitterInfo* record, bool show, bool read) override {
    m_pSelection->SelectIPTransmitter(record, show, read);
  }
  void SelectIPReceiver(IPReceiverInfo* record, bool show, bool read) override {
    m_pSelection->SelectIPReceiver(record, show, read);
  }
  CSProjectView* ProjectView() const { return m_pProjectView; }
  int RibbonContext() const override { return m_pViewCommands->RibbonContext(); }
  CSProject* ControlProject() const override { return m_pProject.get(); }
  void SetInPlaceEdit(bool on) override { m_pDesigner->m_bInPlaceEdit = on ? 1 : 0; }
  // --- the IP System pane's side (the IP system's)
  CControllerView* ControllerView() const { return m_pControllerView; }
  const QStringList& SwitcherNameList() const override { return m_pIPSystem->SwitcherNames(); }
  int TransmitterCount() const override { return m_pIPSystem->TransmitterCount(); }
  int ReceiverCount() const override { return m_pIPSystem->ReceiverCount(); }
  IPTransmitterInfo* TransmitterAt(int index) const override { return m_pIPSystem->TransmitterAt(index); }
  IPReceiverInfo* ReceiverAt(int index) const override { return m_pIPSystem->ReceiverAt(index); }
  int SelectedTransmitterIndex() const override { return m_pSelection->SelectedTransmitterIndex(); }
  int SelectedReceiverIndex() const override { return m_pSelection->SelectedReceiverIndex(); }
  IODeviceInfo* SelectedPort() const override { return m_pSelection->m_pSelectedPort; }
  bool IsCommandBuilt(int id) const override { return m_Router.ClassOf(id) == CommandClass::Acts; }
  void RunCommand(int id) override { SendCommand(id); }
  // The field being typed in the Properties pane is judged whole, the focus left where it is.
  void TakeTypedField() override { m_pSelection->TakeTypedField(); }
  // --- what the property panels ask of the window
  void SetPropertiesToggle(int index, int state) override { m_pPropertiesView->SetToggleState(index, state); }
  // The task-panel theme of the docking manager's current theme.
  int GetTaskPanelTheme() override { return m_pDocking->TaskPanelTheme(); }
  int GetVideoFirmwareFlag() override { return m_bFirmwareControls > 0 ? 1 : 0; }
  int ConfirmInitWarning(const QString& text) override;
  CSDevice* EditedIPSwitcher() override { return SwitcherAt(2); }
  void RebuildIPInputs(CSDevice& sw, IODeviceInfo* entry) override { IPSwitcher().RebuildIPInputs(sw, entry); }
  void RebuildIPOutputs(CSDevice& sw, IODeviceInfo* entry) override { IPSwitcher().RebuildIPOutputs(sw, entry); }
  void RefreshIPSystemTree() override { m_pIPSystem->RefreshIPSystemTree(); }
  void ShowEndpointName(IODeviceInfo* record, bool input) override { m_pIPSystem->ShowEndpointName(record, input); }
  QString SwitcherEntryUnitText(const IODeviceInfo* entry, bool input) override {
    return m_pIPSystem->SwitcherEntryUnitText(entry, input);
  }
  CIPCommandEngine* IPCommandEngine() override { return &m_IPEngine; }
  CIPSwitcher* IPSwitcherModel() override { return &IPSwitcher(); }

  // --- the network scan and the connect commands 492 to 496 (scan/scanconnections.h); the
  //     selection slots and the direct device they close and make are the window's
  CScanConnections& Scan() { return *m_pScan; }
  void OnNetworkScan() override { m_pScan->OnNetworkScan(); }
  void OnAddToScan() override { m_pScan->OnAddToScan(); }
  void OnConnectLanDevice() override { m_pScan->OnConnectLanDevice(); }
  void OnConnectUsbDevice() override { m_pScan->OnConnectUsbDevice(); }
  CSendBeforeDrop& SendBeforeDrop() { return *m_pSendBeforeDrop; }
  bool ConfirmSaveSwitcher() override { return m_pIPSystem->IPMatrix().ConfirmSaveSwitcher(); }
  // Closes the direct device (deleted), the canvas and selected devices' links and empties the
  // selection; `keepConfiguration` for command 493, `allSlots` false for 494-496.
  void CloseScanLinks(bool keepConfiguration, bool allSlots);
  CSocketServer& CommandSockets() { return m_CommandSockets; }
  void ClearProperties() { m_pPropertiesView->ShowObject(CDialogProperties::PAGE_NONE, nullptr); }
  // Commands 494 to 496: a new direct-connection device looks for the device on the USB ports.
  void StartDirectConnection();
  // A scan began or ended: while it runs the canvas makes the scan switcher's panel memory
  // ahead (tests watch the end).
  virtual void OnScanRunning(bool running);
  // The scan's dialog, modal over the window with its close button watched (tests drive it).
  virtual void RunScanDialogModal(CDialogNetScan& dialog);

signals:
  // The About command; the application object answers it.
  void AppAboutRequested();

public:

  // --- display switches
  int m_bDetailLog = 0;
  int m_bFirmwareControls = 0;

  // --- records and selection
  int m_nTxCount = 0, m_nRxCount = 0;
  // The selected transmitter and receiver and their pending queries are the IPTV_CMD
  // engine's (SelectedTx, SelectedRx, TxReadMask, RxReadMask): its scheduler polls them.
  int m_nTxReadMask = 0, m_nRxReadMask = 0;

  // Every unit's settings the user set and the unit does not have; the panels show it. Made
  // before the devices, so that a device going at the end still finds it.
  CUnsentSettings m_UnsentSettings;
  // The question every command that drops units asks first, and the sends of its Yes.
  std::unique_ptr<CSendBeforeDrop> m_pSendBeforeDrop;

  // --- devices (owned); the selection slots are CSelectionRouting's
  int m_nSwitcherStep = 0;
  int m_nScanRegistration = 0;
  CSDevice* m_pDirectDevice = nullptr;
  CSDevice* m_pConfigDevice = nullptr;  // the encoder whose probe gave a configuration text
  std::unique_ptr<CSDevice> m_DirectDevice;  // owns what m_pDirectDevice points at
  std::vector<std::unique_ptr<CSDevice>> m_FoundDevices;
  CDiscoveryList m_DiscoveredDevices;
  std::vector<std::unique_ptr<CSDevice>> m_SwitcherDevices;  // the two built-in IP switchers first
  std::vector<std::unique_ptr<CSDevice>> m_TransmitterDevices;
  std::vector<std::unique_ptr<CSDevice>> m_ReceiverDevices;

  // --- user interface and designer state
  int m_bFrameReady = 0;       // set when Create() completes
  bool m_bFirstExposePrepared = false;
  int m_nUserFilter = 0;
  QString m_strLogin;
  int m_nManualSwitcher = 0;
  int m_bLimitsRelease = 0;
  uint8_t m_bCompileRunning = 0;  // non-zero while a project compiles; nothing sets it yet
  CCompileFlagOwner m_CompileOwner{this, m_bCompileRunning};  // what the compile box reads

  std::unique_ptr<CSProject> m_pProject;
  QString m_strProjectPath;
  QString m_strModulePath;

  CStatusLog m_StatusLog;
  // One frame for the Status pane and the message pane: both show a frame's lines in one paint.
  CLogFrame m_LogFrame;
  CMessagePane* m_pMessagePane = nullptr;  // a child of the status bar
  CStatusView* m_pStatusView = nullptr;  // a child of the Status pane once attached
  CSProjectView* m_pProjectView = nullptr;     // pane 130
  CControllerView* m_pControllerView = nullptr;  // pane 131
  std::unique_ptr<CPaneDragFrame> m_pPaneDrag;  // the trees and the library lists while dragging
  CPropertiesView* m_pPropertiesView = nullptr;  // pane 135
  CLibDeviceView* m_pLibDeviceView = nullptr;    // pane 136
  CLibGroupView* m_pLibGroupView = nullptr;      // pane 137
  // The user's input stamps the project's idle clock.
  CInputActivityFilter* m_pInputActivity = nullptr;
  CDockingPaneManager m_Panes;
  // Commands 329 and 330 and the single-file transfers with the project server.
  CProjectTransfer m_ProjectTransfer{this, [this] { return m_pProject.get(); },
                                     [this](const QString& line) { AddStatusLineTimed(line); }};

  // --- docking panes, layout files, docking options and themes (docking/framedocking.h)
  CFrameDocking& Docking() { return *m_pDocking; }
  class DockingHostAdapter;
  std::unique_ptr<DockingHostAdapter> m_pDockingHost;
  std::unique_ptr<CFrameDocking> m_pDocking;

  // --- the designer: edit commands, the Element and New Element menus, emulation on and off,
  //     its undo history and the emulator's log (designer/designer.h)
  CDesigner& Designer() { return *m_pDesigner; }
  class DesignerHostAdapter;
  std::unique_ptr<DesignerHostAdapter> m_pDesignerHost;
  std::unique_ptr<CDesigner> m_pDesigner;
  void SetEditMode(int mode, bool showProperties) override { m_pDesigner->SetEditMode(mode, showProperties); }
  void OnCanvasHook(CElement* element, bool notify) override { m_pDesigner->OnCanvasHook(element, notify); }
  void ShowElementMenu(int x, int y) override { m_pDesigner->ShowElementMenu(x, y); }

  // --- the developer file utilities, cursors and helpers (devtools/devtools.h)
  CDevTools& DevTools() { return *m_pDevTools; }
  class DevToolsHostAdapter;
  std::unique_ptr<DevToolsHostAdapter> m_pDevToolsHost;
  std::unique_ptr<CDevTools> m_pDevTools;

  // --- the designer keyboard (keys/designerkeys.h): each key press of the window's own widgets
  //     goes there before the window's shortcuts
  CDesignerKeys& DesignerKeys() { return *m_pDesignerKeys; }
  class DesignerKeysHostAdapter;
  std::unique_ptr<DesignerKeysHostAdapter> m_pDesignerKeysHost;
  std::unique_ptr<CDesignerKeys> m_pDesignerKeys;
  // The command runs once the current event is done.
  virtual void PostCommand(int id);

  // --- view, help and file commands and the command map's own rows, sample controls,
  //     galleries, device filter and ribbon context (view/viewcommands.h)
  CViewCommands& ViewCommands() { return *m_pViewCommands; }
  class ViewCommandsHostAdapter;
  std::unique_ptr<ViewCommandsHostAdapter> m_pViewCommandsHost;
  std::unique_ptr<CViewCommands> m_pViewCommands;

  // --- settings file and shut-down (settings/framesettings.h): "QXMS.ini", the toolkit store
  //     and the close's questions
  CFrameSettings& Settings() { return *m_pSettings; }
  class FrameSettingsHostAdapter;
  std::unique_ptr<FrameSettingsHostAdapter> m_pSettingsHost;
  std::unique_ptr<CFrameSettings> m_pSettings;

protected:
  bool event(QEvent* e) override;
  void showEvent(QShowEvent* e) override;
  // The handlers of the scan and connect commands 492 to 496 (the scan and connections register them).
  virtual void RegisterScanCommands();
  void closeEvent(QCloseEvent* e) override;

private:
  struct PostedMessageEntry {
    unsigned message;
    int (CMainFrame::*handler)(uintptr_t, intptr_t);
  };
  static const std::array<PostedMessageEntry, 9> kPostedMessages;

  // Ends the sessions of the canvas and selected devices (a controller leaves sequence mode)
  // and sends what the controller link still holds before the window goes.
  void CloseDeviceLinks();
  bool CreateCanvasView();
  void FormProjectPaths();
  // The canvas's timer service as the device layer sees it (kind 3 ticks the device's link).
  class DeviceTimerAdapter : public IDeviceTimers {
  public:
    explicit DeviceTimerAdapter(CMainFrame& frame) : m_frame(frame) {}
    void AddTimer(CSDevice* object, double seconds, int kind) override;
    void KillTimerForObject(CSDevice* object) override;

  private:
    CMainFrame& m_frame;
  };

  // What the rescan asks of the window, its log for what it registers among it.
  class RescanHostAdapter : public IRescanHost, public IDiscoveryHost {
  public:
    explicit RescanHostAdapter(CMainFrame& frame) : m_frame(frame) {}
    CMasterControllerLink& RescanLink() override { return m_frame.m_ControllerLink; }
    int VerboseLevel() const override { return m_frame.m_bDetailLog; }
    void AddStatusLine(const QString& text) override { m_frame.AddStatusLine(text); }
    void AddStatusLineTimed(const QString& text) override { m_frame.AddStatusLineTimed(text); }
    void BeginRescan() override;
    void EndRescan() override;
    void StartRescanTimer(double seconds) override { m_frame.AddTimer(rescan::kTimerKind, seconds); }
    void StopRescanTimer() override { m_frame.KillTimerByKind(rescan::kTimerKind); }
    void OnRescanFound(CSDevice* device) override;
    QString FormatTimeStamp() override { return m_frame.FormatTimeStamp(); }
    void AddLastingStatusLine(const QString& text) override { m_frame.AddLastingStatusLine(text); }
    void WriteSourceLine(LineSource kind, uint32_t source, const std::function<QString()>& label, const char* noun,
                         const std::function<QString()>& line) override {
      m_frame.WriteSourceLine(kind, source, label, noun, line);
    }
    IDeviceHost* DiscoveryDeviceOwner() override { return &m_frame; }

  private:
    CMainFrame& m_frame;
  };

  // What firmware delivery asks of the window.
  class FirmwareDeliveryHostAdapter;

  void AttachPaneViews();
  // A pane about to show first: its view made, attached and told the window.
  void AttachPaneView(int paneId);
  // Every pane view knows the window and takes `border` as its frame.
  void ApplyPaneViewBorder(const themes::PaneBorder& border);
  // The main window's command map: the view commands' rows first, then each part's ids.
  void RegisterCommandMap();
  CCommandMap m_CanvasCommands;
  CCommandMap m_FrameCommands;
  CCommandRouter m_Router;
  qxms::QtMessagePoster m_Poster{this};
  CMasterControllerLink m_ControllerLink{this};
  CSocketServer m_CommandSockets;
  CSocketServerSockets m_CommandSocketsView{m_CommandSockets};
  // The video-over-IP request ring (overip/overipring.h), made with the window: the scan, made
  // after it, fills it and goes before it.
  class OverIPHostAdapter;
  std::unique_ptr<OverIPHostAdapter> m_pOverIPHost;
  std::unique_ptr<COverIPRing> m_pOverIP;
  // The ring's engine, by the name the window's other jobs reach it.
  CIPCommandEngine& m_IPEngine;
  CControllerTcpAdapter m_ControllerTcp{m_ControllerLink};
  DeviceTimerAdapter m_DeviceTimers{*this};
  CChildView* m_wndView = nullptr;  // the canvas; a child of this window
  // The scan and connections (made in the constructor): they go before the ring and its sockets.
  class ScanHostAdapter;
  std::unique_ptr<ScanHostAdapter> m_pScanHost;
  std::unique_ptr<CScanConnections> m_pScan;
  CFramePanelServices m_PanelServices{*this};
  CSwitcherPanelLogic m_SwitcherPanel{&m_PanelServices, &m_PanelServices};
  ESTextureCache m_TextureCache;
  // The element libraries, drawing with the texture cache above; the first is the current one.
  CLibrary m_Libraries[2];
  CLibrary* m_pCurrentLibrary = &m_Libraries[0];
  std::unique_ptr<FirmwareDeliveryHostAdapter> m_pFirmwareHost;
  std::unique_ptr<CFirmwareDelivery> m_pFirmware;
  RescanHostAdapter m_RescanHost{*this};
  CRescan m_Rescan{&m_RescanHost, &m_RescanHost,
                   FoundLists{m_FoundDevices, m_DiscoveredDevices, m_TransmitterDevices, m_ReceiverDevices, m_pConfigDevice}};
};
