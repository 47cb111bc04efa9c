#include "app/mainfrm.h"
#include "app/sendbeforedrop.h"

#include <QTimer>
#include "project/deviceproject.h"

#include "device/csdevice.h"
#include "ui/dialogwait.h"

#include "app/overip/overipview.h"
#include "app/panedragframe.h"
#include "app/loadingdialog.h"
#include "app/messagepane.h"
#include "app/panewidths.h"
#include "app/projectpath.h"
#include "app/qxtool.h"
#include "app/toolkitstore.h"
#include "app/windowclosewatch.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "platform/appglobals.h"
#include "platform/folders.h"
#include "platform/fontconfigload.h"
#include "platform/inifile.h"
#include "platform/turnbudget.h"
#include "ui/dialognetscan.h"
#include "ui/firstexpose.h"
#include "ui/questiondialogs.h"
#include "ui/themes.h"

#include <QFile>
#include <QScopeGuard>
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QMenuBar>
#include <QMetaObject>
#include <QShowEvent>
#include <QStatusBar>
#include <QThread>
#include <algorithm>
#include <initializer_list>
#include <span>
#include <utility>

namespace {

constexpr double kClockSeconds = 60.0;  // the project clock ticks every minute
constexpr int kAppExit = 57665;
constexpr int kAppAbout = 57664;
constexpr int kNextPane = 57680;
constexpr int kPreviousPane = 57681;
constexpr int kStopCommunications = 498;
// When a scan's switcher panel's memory is made ahead: after the scan's first turns, while it
// waits for replies.
constexpr int kPanelMemoryAheadMs = 1000;

std::unique_ptr<CSDevice> MakeBuiltInSwitcher(CMainFrame* owner, int kind) {
  auto device = std::make_unique<CSDevice>(nullptr);
  device->SetOwner(owner);
  device->m_nKind = kind;
  device->m_strModel = DeviceModelText(kind);
  device->m_bLinked = 1;
  return device;
}

// A reply drain stops where the turn of the window's loop has spent its share, as the other
// split work does: two drains and a paint in one turn would otherwise wait as one.
qxms::TurnStop TurnDrainDeadline(std::chrono::nanoseconds budget) {
  return qxms::TurnDeadline(static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(budget).count()));
}

// Deletes the devices from the last to the first.
void DeleteDevices(std::vector<std::unique_ptr<CSDevice>>& devices) {
  for (auto it = devices.rbegin(); it != devices.rend(); ++it)
    it->reset();
  devices.clear();
}

}  // namespace

const std::array<CMainFrame::PostedMessageEntry, 9> CMainFrame::kPostedMessages = {{
    {qxms::WM_CONTROLLER_TCP_DATA, &CMainFrame::OnControllerData},
    {qxms::WM_CONTROLLER_TCP_LOST, &CMainFrame::OnControllerClosed},
    {qxms::WM_IPTV_REPLY, &CMainFrame::OnIPCommandData},
    {qxms::WM_IPTV_SOCKET_ERROR, &CMainFrame::OnIPCommandError},
    {qxms::WM_DISCOVERY_REPLY, &CMainFrame::OnDiscoveryData},
    {qxms::WM_DISCOVERY_SOCKET_ERROR, &CMainFrame::OnDiscoveryError},
    {qxms::WM_SERIAL_DATA, &CMainFrame::OnCommData},
    {qxms::WM_BOOTLOADER_STARTED, &CMainFrame::OnBootloaderDone},
    {qxms::WM_TFTP_PREVIEW_DONE, &CMainFrame::OnPreviewImage},
}};

CMainFrame::CMainFrame(std::unique_ptr<IFrameNetwork> network, QWidget* parent)
    : QMainWindow(parent),
      m_pOverIPHost(std::make_unique<OverIPHostAdapter>(*this)),
      m_pOverIP(std::make_unique<COverIPRing>(*m_pOverIPHost, *this, &m_CommandSocketsView,
                                              OverIPLists{m_TransmitterDevices, m_ReceiverDevices})),
      m_IPEngine(m_pOverIP->Engine()) {
  InitFolderGlobals(qxms::ProgramFolder());
  m_pBarsHost = std::make_unique<FrameBarsHostAdapter>(*this);
  m_pBars = std::make_unique<CFrameBars>(*m_pBarsHost, *this, m_Router);
  m_pDockingHost = std::make_unique<DockingHostAdapter>(*this);
  m_pDocking = std::make_unique<CFrameDocking>(*m_pDockingHost, *this, m_Panes, m_Router);
  m_pCustomizeHost = std::make_unique<CustomizeHostAdapter>(*this);
  m_pCustomize = std::make_unique<CCommandBarCustomize>(*m_pCustomizeHost, *this, m_Router,
                                                       CFrameBars::BuiltInAccelerators());
  m_pDesignerHost = std::make_unique<DesignerHostAdapter>(*this);
  m_pDesigner = std::make_unique<CDesigner>(*m_pDesignerHost, *this, m_Router);
  m_pDesignerKeysHost = std::make_unique<DesignerKeysHostAdapter>(*this);
  m_pDesignerKeys = std::make_unique<CDesignerKeys>(*m_pDesignerKeysHost, *m_pDesigner);
  m_pDevToolsHost = std::make_unique<DevToolsHostAdapter>(*this);
  m_pDevTools = std::make_unique<CDevTools>(*m_pDevToolsHost, this);
  m_pViewCommandsHost = std::make_unique<ViewCommandsHostAdapter>(*this);
  m_pViewCommands =
      std::make_unique<CViewCommands>(*m_pViewCommandsHost, *this, m_Router, std::span<CLibrary>(m_Libraries));
  m_pSendBeforeDrop = std::make_unique<CSendBeforeDrop>(*this);
  m_pFirmwareHost = std::make_unique<FirmwareDeliveryHostAdapter>(*this);
  m_pFirmware = std::make_unique<CFirmwareDelivery>(*m_pFirmwareHost, QStringLiteral("QXMS/") + QLatin1String(kVersion + 3));
  m_pSettingsHost = std::make_unique<FrameSettingsHostAdapter>(*this);
  m_pSettings = std::make_unique<CFrameSettings>(*m_pSettingsHost, *this, QString::fromLatin1(kVersion));
  m_pSelectionHost = std::make_unique<SelectionHostAdapter>(*this);
  m_pSelection = std::make_unique<CSelectionRouting>(*m_pSelectionHost, *this, m_IPEngine);
  m_pScanHost = std::make_unique<ScanHostAdapter>(*this);
  m_pScan = std::make_unique<CScanConnections>(
      *m_pScanHost, *this, m_Router, m_IPEngine, m_CommandSockets,
      ScanLists{m_FoundDevices, m_DiscoveredDevices, m_TransmitterDevices, m_ReceiverDevices, m_SwitcherDevices,
                m_pConfigDevice},
      network ? std::move(network) : std::make_unique<CHostInterfaces>());
  m_pIPSystemHost = std::make_unique<IPSystemHostAdapter>(*this);
  m_pIPSystem = std::make_unique<CIPSystemCommands>(
      *m_pIPSystemHost, *this, m_Router, m_IPEngine, m_ControllerLink, m_ControllerTcp, m_PanelServices,
      IPSystemLists{m_SwitcherDevices, m_TransmitterDevices, m_ReceiverDevices});

  m_pProject = std::make_unique<CSProject>();
  m_pProject->m_pOwner = this;
  m_TextureCache.SetLog([this](const QString& line) { AddStatusLine(line); });
  for (CLibrary& library : m_Libraries)
    library.SetOwner(this);

  m_SwitcherDevices.push_back(MakeBuiltInSwitcher(this, KIND_IP_SWITCHER));
  m_SwitcherDevices.push_back(MakeBuiltInSwitcher(this, KIND_NV540_SWITCHER));

  m_pStatusView = new CStatusView(this);
  m_pStatusView->SetLogFrame(&m_LogFrame);
  m_pStatusView->hide();
  m_pProjectView = new CSProjectView(this);
  m_pProjectView->hide();
  m_pControllerView = new CControllerView(this);
  m_pControllerView->hide();
  m_pPaneDrag = std::make_unique<CPaneDragFrame>(m_pProjectView, m_pControllerView, [this] { return m_pBars->Zoom(); });
  m_pPaneDrag->SetWindowHooks([this](QPoint p, Qt::KeyboardModifiers m) { return m_pDesigner->IsOverLibraryView(p, m); },
                              [this](int mode, bool show) { m_pDesigner->SetEditMode(mode, show); });
  m_pProjectView->Tree()->m_pMainFrame = m_pPaneDrag.get();
  m_pControllerView->Tree()->m_pMainFrame = m_pPaneDrag.get();
  m_pOverIP->CreatePaneViews();
  m_pPropertiesView = new CPropertiesView(this);
  m_pPropertiesView->hide();
  m_pPropertiesView->Host().SetUnsentRecord(&m_UnsentSettings);
  m_pLibDeviceView = new CLibDeviceView(this);
  m_pLibDeviceView->hide();
  m_pLibGroupView = new CLibGroupView(this);
  m_pLibGroupView->hide();
  m_pInputActivity = new CInputActivityFilter(this, [this] { return m_pProject.get(); });
  m_pInputActivity->SetKeyHook(
      [this](const QKeyEvent& key, bool& activity) { return m_pDesignerKeys->PreTranslateMessage(key, activity); });

  LoadSwitcherList();
}

CMainFrame::~CMainFrame() {
  // A field of the window that holds the focus loses it now, while the unit or record it edits
  // and the log it reports to are here: its widget goes only after them, and its focus would
  // leave then, its field rule reading what is gone.
  for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
    if (w == this) {
      QApplication::focusWidget()->clearFocus();
      break;
    }
  m_pFirmware->Previews().StopPreview();
  CloseDeviceLinks();
  // The direct device's ticks and serial thread end before the window's services do.
  if (m_DirectDevice)
    m_DirectDevice->CloseLink();
  m_pDirectDevice = nullptr;
  m_DirectDevice.reset();
  // Nothing may post to this window any more.
  qxms::IMessagePoster* mine = &m_Poster;
  g_hMainWnd.compare_exchange_strong(mine, nullptr);
  m_pSelection->DropForWindowEnd();  // a panel read for a later turn goes before the image store too
  if (m_wndView) {
    m_wndView->SetProject(nullptr);  // before the image store its pictures come from
    m_wndView->StopClockTimer();
    m_wndView->SetMainFrame(nullptr);
  }
  m_pSelection->m_pCanvasDevice = nullptr;
  m_pSelection->m_pSelectedDevice = nullptr;
  m_pScan->Shutdown();
  m_pDesigner->m_bEmulation = 0;
  m_DiscoveredDevices.Clear();
  DeleteDevices(m_TransmitterDevices);
  DeleteDevices(m_ReceiverDevices);
  DeleteDevices(m_FoundDevices);
  DeleteDevices(m_SwitcherDevices);
  m_pDirectDevice = nullptr;
  m_pSelection->m_pCanvasObject = nullptr;
  m_pProject.reset();
  m_StatusLog.SetView(nullptr);
  m_pMessagePane = nullptr;
}

bool CMainFrame::Create() {
  if (m_bFrameReady)
    return true;
  resize(kWidth, kHeight);

  if (!CreateCanvasView()) {
    qDebug("Failed to create view window\n");
    return false;
  }
  m_pSettings->SetIniPath(g_strAppFolder + QStringLiteral("QXMS.ini"));
  const qxms::CIniFile startSettings(m_pSettings->IniPath());
  m_pSettings->SetStartSettings(&startSettings);
  const auto made = qScopeGuard([this] { m_pSettings->SetStartSettings(nullptr); });
  // Settings that cannot be read are said at once, not only when the window closes.
  if (const QString refused = startSettings.Refused(); !refused.isEmpty())
    AddStatusLineTimed(QStringLiteral("Settings not read: ") + refused + QStringLiteral("\r\n"));
  m_pFirmware->ReadSettings(startSettings);
  m_pViewCommands->ReadWebSettings();
  qxms::SetProjectServer(qxms::ReadProjectServer(
      m_pSettings->IniPath(), qxms::ResourceFolder() + QLatin1String(qxms::kDefaultSettingsFile)));
  m_wndView->StartClockTimer(kClockSeconds);
  m_pInputActivity->Install();

  g_hMainWnd = &m_Poster;
  m_pScan->SetWindow(&m_Poster);
  m_ControllerLink.SetWindow(&m_Poster);
  m_ControllerLink.SetDrainDeadline(TurnDrainDeadline);
  m_CommandSockets.SetWindow(&m_Poster);
  m_IPEngine.SetDrainDeadline(TurnDrainDeadline);
  m_CommandSockets.SetStatusLinePoster([this](const QString& line) { PostStatusLine(line); });
  m_wndView->Timers().SetOwnerHandler(kTimerKindDeviceLink, [](void* owner) {
    static_cast<CSDevice*>(owner)->OnTimer();
  });
  m_wndView->Timers().SetJobHandler(kTimerKindControllerLink, [this] { m_ControllerLink.OnTick(); });
  m_wndView->Timers().SetJobHandler(ipswitch::kTimerKindSwitcherPass, [this] { m_pIPSystem->IPSwitcher().OnPassTick(); });
  m_wndView->Timers().SetJobHandler(rescan::kTimerKind, [this] { m_Rescan.OnTick(); });
  m_wndView->Timers().SetJobHandler(CSendBeforeDrop::kTimerKind, [this] { m_pSendBeforeDrop->OnTick(); });

  m_pScan->ReadNetworkIdentity();
  m_wndView->Timers().SetJobHandler(scan::kTimerKindScanCommand, [this] { m_pScan->NetworkScan().OnCommandStep(); });

  m_Router.AddTarget(&m_CanvasCommands);
  m_Router.AddTarget(&m_FrameCommands);
  // A ribbon or toolbar button leaves the focus in the field being typed in: every command
  // takes its text first, so that a save writes it and a close asks for it.
  m_Router.SetBeforeCommand([this](int) { TakeTypedField(); });
  RegisterCommandMap();
  m_pDocking->RegisterCommands(m_FrameCommands);
  RegisterScanCommands();
  m_pDesigner->RegisterCommands(m_FrameCommands);
  m_pIPSystem->RegisterPaneCommands(m_FrameCommands);
  m_ProjectTransfer.RegisterCommands(m_FrameCommands);

  // The status bar measures the window's first text: the font configuration loaded beside the
  // start must be whole by then (the toolkit would otherwise load it again).
  qxms::WaitFontConfigLoad();
  m_pMessagePane = m_pBars->CreateStatusBar(m_LogFrame, m_FrameCommands);
  if (!m_pMessagePane) {
    qDebug("Failed to create status bar\n");
    return false;
  }
  if (!m_pBars->CreateRibbonBar()) {
    qDebug("Failed to create ribbon\n");
    return false;
  }
  m_pCustomize->ApplyShortcuts();

  {
    // Read through our own guards: a file refused there leaves the bars as built, and says so.
    const CToolkitStore& store = m_pSettings->ReadToolkitStore();
    if (!store.Refused().isEmpty())
      AddStatusLineTimed(QStringLiteral("Settings not read: ") + store.Refused() + QStringLiteral("\r\n"));
    m_pCustomize->RestoreCommandBarsState(store.Value(QStringLiteral("CommandBars")));
  }

  connect(&m_Panes, &CDockingPaneManager::AboutRequested, this, &CMainFrame::AppAboutRequested);
  m_pDocking->CreatePanes();
  m_bLimitsRelease = 1;
  m_pDocking->ApplyStartTheme();
  m_pSettings->ReadDockingSettings();

  m_pDocking->ApplyPaneCaptionsAndOptions();
  // The log keeps every line until the Status pane first shows and takes them all.
  m_pStatusView->SetMainFrame(this);
  AttachPaneViews();
  m_pDocking->LoadControlLayout();

  m_pSettings->ReadWindowPlace();

  FormProjectPaths();
  UpdateTitle();
  m_Router.StartIdleUpdates();
  new CPaneWidths(this);  // owned by the window
  m_bFrameReady = 1;
  return true;
}

// What the docking asks of the window: the pane views are the window's.
class CMainFrame::DockingHostAdapter : public IDockingHost {
public:
  explicit DockingHostAdapter(CMainFrame& frame) : m_frame(frame) {}
  void AttachPaneView(int paneId) override { m_frame.AttachPaneView(paneId); }
  void ApplyPaneViewBorder(const themes::PaneBorder& border) override { m_frame.ApplyPaneViewBorder(border); }
  void SetPanelTheme(int theme) override { m_frame.m_pPropertiesView->SetPanelTheme(theme); }
  CRibbonBar* RibbonBar() override { return m_frame.RibbonBar(); }
  void RunCommand(int id) override { m_frame.SendCommand(id); }
  void CancelCanvasTool() override { m_frame.m_pDesigner->CancelCanvasTool(); }
  void SetRibbonContext(int id) override { m_frame.m_pViewCommands->SetRibbonContext(id); }
  void AddStatusLineTimed(const QString& text) override { m_frame.AddStatusLineTimed(text); }

private:
  CMainFrame& m_frame;
};

// What customizing asks of the window.
class CMainFrame::CustomizeHostAdapter : public ICustomizeHost {
public:
  explicit CustomizeHostAdapter(CMainFrame& frame) : m_frame(frame) {}
  CRibbonBar* RibbonBar() override { return m_frame.RibbonBar(); }
  void PostCommand(int id) override { m_frame.PostCommand(id); }
  QString DesignerKeyUse(QKeyCombination keys) override { return CDesignerKeys::DesignerKeyUse(keys); }

private:
  CMainFrame& m_frame;
};

// What the designer asks of the window.
class CMainFrame::DesignerHostAdapter : public IDesignerHost {
public:
  explicit DesignerHostAdapter(CMainFrame& frame) : m_frame(frame) {}
  CChildView* CanvasView() override { return m_frame.m_wndView; }
  ICanvasHost* CanvasHost() override { return &m_frame; }
  CLibDeviceView* LibraryDeviceView() override { return m_frame.m_pLibDeviceView; }
  CSDevice* CanvasDevice() override { return m_frame.m_pSelection->m_pCanvasDevice; }
  int DetailLogLevel() override { return m_frame.m_bDetailLog; }
  void RunCommand(int id) override { m_frame.SendCommand(id); }
  void InvalidateCanvas() override { m_frame.InvalidateCanvas(); }
  QString FormatTimeStamp() override { return m_frame.FormatTimeStamp(); }
  void AddStatusLine(const QString& text) override { m_frame.AddStatusLine(text); }
  void ClearSequenceNumber() override { m_frame.m_pDevTools->ClearSequenceNumber(); }

private:
  CMainFrame& m_frame;
};

// What the designer keyboard asks of the window (the designer answers for itself).
class CMainFrame::DesignerKeysHostAdapter : public IDesignerKeysHost {
public:
  explicit DesignerKeysHostAdapter(CMainFrame& frame) : m_frame(frame) {}
  CChildView* CanvasView() override { return m_frame.m_wndView; }
  ICanvasHost* CanvasHost() override { return &m_frame; }
  bool HasProject() override { return m_frame.m_pProject != nullptr; }
  void OnCanvasSelectionChanged() override {
    if (m_frame.m_pPropertiesView)
      m_frame.m_pPropertiesView->Host().OnCanvasSelectionChanged();
  }
  void SetStandardCursor(Qt::CursorShape shape) override { CDevTools::SetStandardCursor(shape); }
  void OnSnapshot() override { m_frame.m_pViewCommands->OnSnapshot(); }
  void ToggleFirmwareControls() override {
    m_frame.m_bFirmwareControls = m_frame.m_bFirmwareControls <= 0 ? 1 : 0;
    // The shown panel fills again and reads the flag.
    if (CPropertiesView* view = m_frame.m_pPropertiesView)
      view->ShowObject(view->Host().CurrentPage(), view->Host().CurrentObject());
  }
  void ToggleDetailLog() override { m_frame.m_bDetailLog = m_frame.m_bDetailLog <= 0 ? 1 : 0; }
  void OnZoomFitToWindow() override { m_frame.m_pViewCommands->OnZoomFitToWindow(); }
  void InvalidateCanvas() override { m_frame.InvalidateCanvas(); }
  void PostCommand(int id) override { m_frame.PostCommand(id); }

private:
  CMainFrame& m_frame;
};

// What the bars ask of the window: the canvas, customizing's part of the ribbon, the panes'
// part of the print preview.
class CMainFrame::FrameBarsHostAdapter : public IFrameBarsHost {
public:
  explicit FrameBarsHostAdapter(CMainFrame& frame) : m_frame(frame) {}
  CChildView* CanvasView() override { return m_frame.m_wndView; }
  void RunCommand(int id) override { m_frame.SendCommand(id); }
  int CreateControl(CreateControlRecord& record) override { return m_frame.m_pCustomize->OnCreateControl(record); }
  void OnRibbonContextMenu(const QPoint& globalPos) override { m_frame.m_pCustomize->OnRibbonContextMenu(globalPos); }
  QString ShortcutText(int id) override { return m_frame.m_pCustomize->ShortcutText(id); }
  void ApplyCommandBarOptions() override { m_frame.m_pCustomize->ApplyCommandBarOptions(); }
  void SetPanesPreviewMode(bool preview) override { m_frame.m_Panes.OnSetPreviewMode(preview); }

private:
  CMainFrame& m_frame;
};

// What the view commands ask of the window.
class CMainFrame::ViewCommandsHostAdapter : public IViewCommandsHost {
public:
  explicit ViewCommandsHostAdapter(CMainFrame& frame) : m_frame(frame) {}
  CChildView* CanvasView() override { return m_frame.m_wndView; }
  int Zoom() override { return m_frame.m_pBars->Zoom(); }
  int FitToWindow() override { return m_frame.m_pBars->FitToWindow(); }
  void SetZoom(int percent, bool apply) override { m_frame.m_pBars->SetZoom(percent, apply); }
  void SetFitToWindow(int fit, bool apply) override { m_frame.m_pBars->SetFitToWindow(fit, apply); }
  bool HasRibbon() override { return m_frame.RibbonBar() != nullptr; }
  void RedrawDevicesTree() override {
    if (m_frame.m_pProjectView->ContentWindow())
      m_frame.m_pProjectView->RefreshTree(false);
  }
  int ModuleEditDepth() override { return m_frame.m_pDesigner->m_nModuleEditDepth; }
  void CloseModuleEdit() override { m_frame.m_pDesigner->CloseModuleEdit(); }
  void OnEmulator() override { m_frame.m_pDesigner->OnEmulator(); }
  bool IsEmulating() override { return m_frame.m_pDesigner->m_bEmulation != 0; }
  int UndoCount() override { return static_cast<int>(m_frame.m_pDesigner->m_UndoHistory.UndoCount()); }
  void CloseWindow() override { m_frame.close(); }
  void RunCommand(int id) override { m_frame.SendCommand(id); }
  void SetLanControl() override { m_frame.m_pScan->m_bLanControl = 1; }
  QString ProfileString(const QString& section, const QString& key, const QString& def) override {
    return m_frame.m_pSettings->GetProfileString(section, key, def);
  }
  bool LayoutSaveMode() override { return m_frame.m_pDocking->m_nLayoutSaveMode != 0; }
  int ThemeId() override { return m_frame.m_pDocking->ThemeId(); }

private:
  CMainFrame& m_frame;
};

// What the developer tools ask of the window: the log.
class CMainFrame::DevToolsHostAdapter : public IDevToolsHost {
public:
  explicit DevToolsHostAdapter(CMainFrame& frame) : m_frame(frame) {}
  void AddStatusLineTimed(const QString& text) override { m_frame.AddStatusLineTimed(text); }

private:
  CMainFrame& m_frame;
};

void CMainFrame::RegisterCommandMap() {
  CCommandMap& map = m_FrameCommands;
  m_pViewCommands->RegisterCommands(map);
  // The layout switch pane's range comes after the layout presets, which win for 4200-4208.
  map.AppendCommand(4200, 4208, [this](int id) { m_pBars->OnLayoutSwitch(id); });
  map.OnCommand(2789, 2792, [this](int id) { m_pDocking->OnOffice2007Theme(id); });
  m_pDocking->RegisterThemeCommands(map);
  map.OnCommand(CFrameBars::kZoomPercentPane, [this] { m_pBars->OnZoomIndicator(); });
  map.OnCommand(kStopCommunications, [this] { m_IPEngine.OnStopCommunications(); });
  map.OnCommand(kAppAbout, [this] { emit AppAboutRequested(); });
  map.OnCommand(kAppExit, [this] { close(); });
  map.OnCommand(kCustomizeCommand, [this] { m_pCustomize->OnCustomize(); });
  map.OnCommand(kNextPane, [this] { m_pBars->OnNextPane(false); });
  map.OnCommand(kPreviousPane, [this] { m_pBars->OnNextPane(true); });
  m_pViewCommands->RegisterUpdates(map);
  m_pIPSystem->RegisterMatrixCommands(m_FrameCommands);
}

void CMainFrame::PostCommand(int id) {
  QMetaObject::invokeMethod(this, [this, id] { SendCommand(id); }, Qt::QueuedConnection);
}

void CMainFrame::AttachPaneView(int paneId) {
  switch (paneId) {
  case CDockingPaneManager::ID_PANE_IP_SYSTEM:
    m_Panes.AttachView(paneId, m_pControllerView->EnsureCreated());
    // Again now that the toolbar's combo exists: it lists the switchers and shows the chosen one.
    m_pControllerView->SetMainFrame(this);
    m_pControllerView->UpdateToolbar();
    break;
  case CDockingPaneManager::ID_PANE_IP_RECEIVERS:
    m_Panes.AttachView(paneId, m_pOverIP->ReceiversView()->EnsureCreated());
    break;
  case CDockingPaneManager::ID_PANE_IP_TRANSMITTERS:
    m_Panes.AttachView(paneId, m_pOverIP->TransmittersView()->EnsureCreated());
    break;
  case CDockingPaneManager::ID_PANE_STATUS:
    m_Panes.AttachView(paneId, m_pStatusView->EnsureCreated());
    m_pStatusView->SetMainFrame(this);
    m_StatusLog.SetView(m_pStatusView);  // shows every line logged so far
    break;
  case CDockingPaneManager::ID_PANE_PROPERTIES:
    m_Panes.AttachView(paneId, m_pPropertiesView->EnsureCreated());
    m_pPropertiesView->SetMainFrame(this);
    break;
  case CDockingPaneManager::ID_PANE_DEVICES_LIBRARY:
    m_Panes.AttachView(paneId, m_pLibDeviceView->EnsureCreated());
    m_pLibDeviceView->SetMainFrame(this, m_pPaneDrag.get());
    break;
  case CDockingPaneManager::ID_PANE_GROUPS_LIBRARY:
    m_Panes.AttachView(paneId, m_pLibGroupView->EnsureCreated());
    m_pLibGroupView->SetMainFrame(this);
    break;
  default:
    break;
  }
}

void CMainFrame::ApplyPaneViewBorder(const themes::PaneBorder& border) {
  // The border is the view's own frame: a view whose content is not made yet (its pane not yet
  // shown) takes it now and lays its content out inside it when it comes.
  const auto apply = [&border](CPaneView* view) { themes::ApplyPaneBorder(*view, border); };
  // Each view knows the window before its content is made: the content's first fill needs it.
  m_pProjectView->SetMainFrame(this);
  apply(m_pProjectView);
  m_pControllerView->SetMainFrame(this);
  apply(m_pControllerView);
  apply(m_pOverIP->ReceiversView());
  apply(m_pOverIP->TransmittersView());
  m_pStatusView->SetMainFrame(this);
  apply(m_pStatusView);
  // The panels take the window's task-panel theme when they are made.
  m_pPropertiesView->SetMainFrame(this);
  apply(m_pPropertiesView);
  m_pLibDeviceView->SetMainFrame(this, m_pPaneDrag.get());
  apply(m_pLibDeviceView);
  m_pLibGroupView->SetMainFrame(this);
  apply(m_pLibGroupView);
}

void CMainFrame::AttachPaneViews() {
  m_pProjectView->SetMainFrame(this);
  m_Panes.AttachView(CDockingPaneManager::ID_PANE_DEVICES, m_pProjectView->EnsureCreated());
  m_pProjectView->SetMainFrame(this);
  m_pControllerView->SetMainFrame(this);
  m_pPropertiesView->SetMainFrame(this);
  // The other panes start hidden: their windows and contents come with their first showing
  // (OnDockingPaneNotify).
  m_pLibDeviceView->SetMainFrame(this, m_pPaneDrag.get());
  m_pLibGroupView->SetMainFrame(this);
}

void CMainFrame::FormProjectPaths() {
  m_strProjectPath = g_strProjectFolder + QStringLiteral("NewProject.qsp");
  m_strModulePath = g_strProjectFolder + QStringLiteral("NewModule.mod");
  m_strProjectPath = m_pSettings->GetProfileString(QStringLiteral("Project"), QStringLiteral("project"),
                                                   m_strProjectPath)
                         .left(kProjectPathLimit);
  const QString fromCommandLine = ProjectPathFromArguments(g_strCommandLine);
  if (!fromCommandLine.isEmpty())
    m_strProjectPath = fromCommandLine;
  if (m_strProjectPath.isEmpty())
    return;
  const ProjectFolders folders = SplitProjectPath(m_strProjectPath);
  g_strProjectName = folders.name;
  g_strProjectFolder = folders.folder;
  g_strProjectResFolder = folders.resFolder;
  g_strPackFolder = folders.packFolder;
}

bool CMainFrame::CreateCanvasView() {
  m_wndView = new CChildView(this);
  // The canvas is the reference the libraries draw their previews for.
  for (CLibrary& library : m_Libraries)
    library.SetPreviewWindow(m_wndView);
  m_wndView->SetMainFrame(this);
  m_wndView->LoadPictures(qxms::ResourceFolder());
  setCentralWidget(m_wndView);
  setFocusProxy(m_wndView);  // the keyboard focus of the window goes to the canvas
  return true;
}

void CMainFrame::UpdateTitle() {
  setWindowTitle(QString::asprintf(kTitleFormat, kVersion));
}

QString CMainFrame::GetTagValue(const QString& text, const QString& tag) {
  if (tag.isEmpty())
    return {};
  const QString open = QLatin1Char('<') + tag + QLatin1Char('>');
  const QString close = QStringLiteral("</") + tag + QLatin1Char('>');
  const qsizetype start = text.indexOf(open);
  const qsizetype end = text.indexOf(close);
  if (start < 0 || end < 0 || end < start + open.size())
    return {};
  return text.mid(start + open.size(), end - start - open.size());
}

// --- status log

QString CMainFrame::FormatTimeStamp() { return CStatusLog::FormatTimeStamp(); }
void CMainFrame::AddStatusLine(const QString& text) {
  // Workers post what they have to log; only the UI thread writes the log.
  Q_ASSERT_X(QThread::currentThread() == thread(), "AddStatusLine", "not on the UI thread");
  m_StatusLog.AddStatusLine(text);
  ShowNewestStatusLine(text);
}
void CMainFrame::AddLastingStatusLine(const QString& text) {
  Q_ASSERT_X(QThread::currentThread() == thread(), "AddLastingStatusLine", "not on the UI thread");
  m_StatusLog.AddLastingStatusLine(text);
  ShowNewestStatusLine(text);
}
void CMainFrame::WriteSourceLine(LineSource kind, uint32_t sender, const std::function<QString()>& label,
                                 const char* noun, const std::function<QString()>& line) {
  Q_ASSERT_X(QThread::currentThread() == thread(), "WriteSourceLine", "not on the UI thread");
  const QString written = m_StatusLog.WriteSourceLine(kind, sender, label, noun, line);
  if (!written.isNull())
    ShowNewestStatusLine(written);
}
void CMainFrame::AddStatusLineTimed(const QString& text) {
  ShowNewestStatusLine(m_StatusLog.AddStatusLineTimed(text));
}
void CMainFrame::ShowNewestStatusLine(const QString& text) {
  if (!m_pMessagePane)
    return;
  // Lines written together (a scan's clash lines) show their last one, an entry of more
  // lines (a unit's text) all of them on one line.
  m_pMessagePane->ShowStatusText(CStatusLog::NewestEntry(text).left(CMessagePane::kLongestText).toString());
}
void CMainFrame::ClearStatusLog() { m_StatusLog.ClearStatusLog(); }

bool CMainFrame::SaveStatusLog() {
  return m_StatusLog.SaveStatusLog(g_strAppFolder + QString::fromLatin1(CStatusLog::kFileName));
}

int CMainFrame::ConfirmInitWarning(const QString& text) {
  CDialogInitWarning dialog;  // no parent, as the window asks it
  dialog.m_strMessage = text;
  return dialog.DoModal() == 1 ? 1 : 0;
}

void CMainFrame::OnDeviceDeleted(CSDevice* device) {
  // No touch may reach a deleted device through the panel it controls.
  if (m_wndView)
    m_wndView->ReleaseProjectOf(device);
  if (m_pPropertiesView)
    m_pPropertiesView->Host().ForgetObject(device);
  m_pSendBeforeDrop->ForgetUnit(device);  // a command waiting for its settings waits no more
  // Nor may a selection slot keep it: the Devices pane reads them on its next rebuild, and
  // closing the links reads the selected and canvas devices.
  // Its inputs and outputs go with it from the port slot.
  m_pSelection->ForgetDevice(device);
  for (CSDevice** slot : {&m_pConfigDevice, &m_pDirectDevice})
    if (*slot == device)
      *slot = nullptr;
  // Nor may work waiting for a later turn reach it (a panel asked for it, and read for it, goes
  // now).
  qxms::TurnWait::ObjectGone(device);
  // And the page that shows one of its inputs and outputs.
  for (const auto* list : {&device->m_Inputs, &device->m_Outputs})
    for (const auto& port : *list)
      if (m_pPropertiesView)
        m_pPropertiesView->Host().ForgetObject(port.get());
}

// --- posted messages

bool CMainFrame::event(QEvent* e) {
  if (e->type() == qxms::QxmsMessageEvent::EventType()) {
    const auto* message = static_cast<const qxms::QxmsMessageEvent*>(e);
    for (const PostedMessageEntry& entry : kPostedMessages) {
      if (entry.message == message->message) {
        (this->*entry.handler)(message->wParam, message->lParam);
        m_Router.RequestUpdate();  // what arrived may change a command's state
        return true;
      }
    }
    return true;
  }
  return QMainWindow::event(e);
}

void CMainFrame::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  // Once, before the window is first mapped: its first paint is then no longer the turn that
  // makes and touches the window's buffer.
  if (!m_bFirstExposePrepared && !e->spontaneous()) {
    m_bFirstExposePrepared = true;
    qxms::PrepareFirstExpose(this);
  }
}

void CMainFrame::OnProjectClockTick() {
  if (m_pProject)
    m_pProject->OnTimeTick();
}

void CMainFrame::ShowCanvasMessage(const QString& text) {
  qxms::AppMessageBox(text, qxms::MB_OK | qxms::MB_ICONINFORMATION, this);
}

int CMainFrame::OnControllerData(uintptr_t, intptr_t) {
  m_ControllerLink.OnControllerData();
  return 1;
}

int CMainFrame::OnControllerClosed(uintptr_t wParam, intptr_t) {
  m_ControllerLink.OnControllerClosed(wParam);
  return 1;
}
int CMainFrame::OnIPCommandData(uintptr_t, intptr_t) { return m_pOverIP->OnIPCommandData(); }
int CMainFrame::OnIPCommandError(uintptr_t, intptr_t) { return m_pOverIP->OnIPCommandError(); }
int CMainFrame::OnDiscoveryData(uintptr_t, intptr_t) {
  m_pScan->OnDiscoveryData();
  return 1;
}
int CMainFrame::OnDiscoveryError(uintptr_t, intptr_t) {
  m_pScan->OnDiscoveryError();
  return 1;
}
int CMainFrame::OnCommData(uintptr_t wParam, intptr_t lParam) {
  m_ControllerLink.OnCommData(wParam, lParam);
  return 1;
}

int CMainFrame::OnBootloaderDone(uintptr_t, intptr_t) {
  m_ControllerLink.OnBootloaderDone();
  return 1;
}
int CMainFrame::OnPreviewImage(uintptr_t, intptr_t lParam) { return m_pFirmware->Previews().OnPreviewImage(lParam); }

// --- the device layer's links

CSDevice* CMainFrame::LinkedDevice() const {
  if (m_pDirectDevice)
    return m_pDirectDevice;
  return m_pSelection->m_pCanvasDevice ? m_pSelection->m_pCanvasDevice : m_pSelection->m_pSelectedDevice;
}

void CMainFrame::InvalidateCanvas() {
  // The canvas paints in the scroll area's viewport: the view's own update would not reach it.
  if (m_wndView)
    m_wndView->viewport()->update();
}

void CMainFrame::DeliverControllerData(CSDevice* device, const char* bytes, int count) {
  if (device)
    device->OnDataReceived(reinterpret_cast<const uint8_t*>(bytes), count);
}

void CMainFrame::DeliverCommData(CSDevice* device, uintptr_t wParam, intptr_t lParam) {
  if (device)
    device->OnCommRead(wParam, lParam);
}

void CMainFrame::RunLoadingDialog(CSDevice* device) {
  if (device && device->m_pProgressDialog)
    device->m_pProgressDialog->RunModal();
}

std::unique_ptr<ILoadingDialog> CMainFrame::CreateLoadingDialog(const QString& device, const QString& status) {
  return std::make_unique<CLoadingDialog>(this, this, device, status);
}

// --- firmware delivery

void CMainFrame::OnWaitTimer() {
  if (m_IPEngine.OnWaitTimer() || m_pFirmware->Upload().OnWaitTick())
    return;
  KillTimerByKind(CIPCommandEngine::kTimerWait);
  m_IPEngine.WaitSeconds = 0;
}

void CMainFrame::PostStatusLine(const QString& line) {
  // Dropped with the window when it goes first.
  QMetaObject::invokeMethod(this, [this, line] { AddStatusLineTimed(line); }, Qt::QueuedConnection);
}

// What firmware delivery asks of the window: the timers, the log, the canvas device and the
// loading dialog of the device the upload is for.
class CMainFrame::FirmwareDeliveryHostAdapter : public IFirmwareDeliveryHost {
public:
  explicit FirmwareDeliveryHostAdapter(CMainFrame& frame) : m_frame(frame) {}
  void AddTimer(int kind, double seconds) override { m_frame.AddTimer(kind, seconds); }
  void KillTimerByKind(int kind) override { m_frame.KillTimerByKind(kind); }
  void DropReplySlots() override { m_frame.m_IPEngine.ReplySlots.clear(); }
  ILoadingDialog* FirmwareLoadingDialog() override {
    for (CSDevice* device :
         {m_frame.m_pSelection->m_pCanvasDevice, m_frame.m_pSelection->m_pSelectedDevice, m_frame.m_pDirectDevice})
      if (device)
        return device->m_pProgressDialog.get();
    return nullptr;
  }
  void AddStatusLineTimed(const QString& text) override { m_frame.AddStatusLineTimed(text); }
  void PostStatusLine(const QString& line) override { m_frame.PostStatusLine(line); }
  QWidget* DialogParent() override { return &m_frame; }
  CSDevice* CanvasObject() override { return m_frame.m_pSelection->m_pCanvasObject; }
  int RequestNextPreview(CSDevice& sw) override { return m_frame.IPSwitcher().RequestNextPreview(sw); }
  ESTextureCache& TextureCache() override { return m_frame.m_TextureCache; }
  void InvalidateCanvas() override { m_frame.InvalidateCanvas(); }
  qxms::IMessagePoster* MessagePoster() override { return &m_frame.m_Poster; }

private:
  CMainFrame& m_frame;
};

void CMainFrame::ShowWaitDialog(int unused, int seconds) { m_pOverIP->ShowWaitDialog(unused, seconds); }

void CMainFrame::NoteUserGroup(int index, bool transmitter) {
  CIPCommandEngine& engine = IPEngine();
  const int count = transmitter ? std::min(engine.TransmitterCount, static_cast<int>(engine.Transmitters.size()))
                                : std::min(engine.ReceiverCount, static_cast<int>(engine.Receivers.size()));
  if (index < 0 || index >= count)
    return;
  if (transmitter)
    m_UnsentSettings.Note(CDialogProperties::PAGE_TX_RECORD, &engine.Transmitters[static_cast<size_t>(index)]);
  else
    m_UnsentSettings.Note(CDialogProperties::PAGE_RX_RECORD, &engine.Receivers[static_cast<size_t>(index)]);
}

void CMainFrame::closeEvent(QCloseEvent* e) {
  // A scan's dialog holds the window: the scan stops, and the window closes after the dialog.
  if (m_pScan->StopScanForClose()) {
    e->ignore();
    return;
  }
  if (!m_pSettings->OnClose()) {
    e->ignore();
    return;
  }
  CloseDeviceLinks();
  // Nothing asked for a later turn runs on a window that has closed.
  m_pSelection->DropCanvasSoon();
  if (m_pControllerView)
    m_pControllerView->DropPendingChoice();
  m_pSettings->OnDestroy();
  QMainWindow::closeEvent(e);
}

// What the settings and the close ask of the window.
class CMainFrame::FrameSettingsHostAdapter : public IFrameSettingsHost {
public:
  explicit FrameSettingsHostAdapter(CMainFrame& frame) : m_frame(frame) {}
  void TakeTypedField() override { m_frame.TakeTypedField(); }
  void CancelCanvasTool() override { m_frame.m_pDesigner->CancelCanvasTool(); }
  bool ConfirmSendUnitSettings() override {
    // Yes: the close comes again once the units have taken them, and asks again about what was
    // set meanwhile.
    return m_frame.m_pSendBeforeDrop->AskBeforeDrop([frame = &m_frame] { frame->close(); });
  }
  bool ConfirmSaveSwitcher() override { return m_frame.ConfirmSaveSwitcher(); }
  void ClearUndoHistory() override { m_frame.m_pDesigner->m_UndoHistory.ClearAll(); }
  bool IsFrameReady() override { return m_frame.m_bFrameReady != 0; }
  QString Login() override { return m_frame.m_strLogin; }
  QString ProjectPath() override { return m_frame.m_strProjectPath; }
  int UserFilter() override { return m_frame.m_nUserFilter; }
  void ReadDockingSettings(const qxms::CIniFile& ini) override { m_frame.m_pDocking->ReadSettings(ini); }
  void WriteDockingSettings(qxms::CIniFile& ini) override { m_frame.m_pDocking->WriteSettings(ini); }
  void CloseDocking(bool frameReady) override { m_frame.m_pDocking->OnDestroy(frameReady); }
  QByteArray CommandBarsState() override { return m_frame.m_pCustomize->CommandBarsState(); }

private:
  CMainFrame& m_frame;
};

// What the selection asks of the window.
class CMainFrame::SelectionHostAdapter : public ISelectionHost {
public:
  explicit SelectionHostAdapter(CMainFrame& frame) : m_frame(frame) {}
  CPropertiesView* PropertiesView() override { return m_frame.m_pPropertiesView; }
  void FitPropertiesPane() override { m_frame.m_Panes.FitToContent(CDockingPaneManager::ID_PANE_PROPERTIES); }
  CChildView* CanvasView() override { return m_frame.m_wndView; }
  CSDevice* DirectDevice() override { return m_frame.m_pDirectDevice; }
  void ShowEveryDeviceCategory() override {
    if (m_frame.m_pProjectView && m_frame.m_pProjectView->ContentWindow())
      m_frame.m_pProjectView->RefreshTree(false);
    m_frame.m_pViewCommands->SetDeviceFilter(kAllDeviceCategories);
  }
  void ClearSelectedElement() override { m_frame.m_pDesigner->m_pSelectedElement = nullptr; }
  CSDevice* EditedIPSwitcher() override { return m_frame.SwitcherAt(2); }
  void StopPreview() override { m_frame.StopPreview(); }
  void RefreshProjectView() override { m_frame.RefreshProjectView(); }
  void RefreshAllDevices(int kind, int index) override { m_frame.RefreshAllDevices(kind, index); }
  QString FormatTimeStamp() override { return m_frame.FormatTimeStamp(); }
  void AddStatusLine(const QString& text) override { m_frame.AddStatusLine(text); }
  void AddStatusLineTimed(const QString& text) override { m_frame.AddStatusLineTimed(text); }
  bool IsWindowGoing() override { return m_frame.m_pSettings->IsDestroyed(); }

private:
  static constexpr int kAllDeviceCategories = 255;
  CMainFrame& m_frame;
};

void CMainFrame::CloseDeviceLinks() {
  m_pSelection->CloseLinks();
  // The link's pauses would outlive the window: what it holds goes out now.
  m_ControllerLink.CloseNow();
}

void CMainFrame::DeviceTimerAdapter::AddTimer(CSDevice* object, double seconds, int kind) {
  if (CChildView* view = m_frame.View())
    view->Timers().AddTimer(object, seconds, kind);
}

void CMainFrame::DeviceTimerAdapter::KillTimerForObject(CSDevice* object) {
  if (CChildView* view = m_frame.View())
    view->Timers().KillTimerForObject(object);
}

// --- the video-over-IP request ring (overip/overipring.h)

// What the ring asks of the window.
class CMainFrame::OverIPHostAdapter : public IOverIPRingHost {
public:
  explicit OverIPHostAdapter(CMainFrame& frame) : m_frame(frame) {}
  QString FormatTimeStamp() override { return m_frame.FormatTimeStamp(); }
  void AddStatusLine(const QString& text) override { m_frame.AddStatusLine(text); }
  void AddLastingStatusLine(const QString& text) override { m_frame.AddLastingStatusLine(text); }
  void WriteSourceLine(LineSource kind, uint32_t source, const std::function<QString()>& label, const char* noun,
                       const std::function<QString()>& line) override {
    m_frame.WriteSourceLine(kind, source, label, noun, line);
  }
  void AddTimer(int kind, double seconds) override { m_frame.AddTimer(kind, seconds); }
  void KillTimerByKind(int kind) override { m_frame.KillTimerByKind(kind); }
  void ShowPropertiesPage(int page, void* object) override { m_frame.m_pSelection->ShowPropertiesPage(page, object); }
  void RefreshAllDevices(int kind, int index) override { m_frame.RefreshAllDevices(kind, index); }
  void RefreshAllSwitchers() override { m_frame.RefreshAllSwitchers(); }
  void TakeReportedGroups(bool receivers, const std::vector<int>& records) override {
    m_frame.TakeReportedGroups(receivers, records);
  }

private:
  CMainFrame& m_frame;
};

void CMainFrame::AddTimer(int kind, double seconds) {
  if (m_wndView)
    m_wndView->Timers().AddTimer(nullptr, seconds, kind);
}

void CMainFrame::KillTimerByKind(int kind) {
  if (m_wndView)
    m_wndView->Timers().KillTimerByKind(kind);
}

bool CMainFrame::IsDeviceAlive(const CSDevice* device) const {
  if (!device)
    return false;
  if (device == m_pSelection->m_pSelectedDevice || device == m_pSelection->m_pCanvasDevice || device == m_pDirectDevice)
    return true;
  using Devices = std::vector<std::unique_ptr<CSDevice>>;
  for (const Devices* list : std::initializer_list<const Devices*>{
           &m_FoundDevices, &m_DiscoveredDevices.All(), &m_SwitcherDevices, &m_TransmitterDevices, &m_ReceiverDevices})
    for (const auto& d : *list)
      if (d.get() == device)
        return true;
  return false;
}

void CMainFrame::RescanHostAdapter::BeginRescan() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  m_frame.SelectCanvasDevice(nullptr, false);
}

void CMainFrame::RescanHostAdapter::EndRescan() { QApplication::restoreOverrideCursor(); }

void CMainFrame::RescanHostAdapter::OnRescanFound(CSDevice* device) {
  m_frame.IPSwitcher().BuildNV540SwitcherFromScan(false);
  m_frame.RefreshAllSwitchers();
  m_frame.SelectDevice(device, false);
  if (m_frame.m_SwitcherDevices.size() >= 2)
    m_frame.ShowDeviceOnCanvas(m_frame.m_SwitcherDevices[1].get(), true);
}

// --- the network scan and the connect commands (scan/scanconnections.h)

// What the scan and connections ask of the window.
class CMainFrame::ScanHostAdapter : public IScanConnectionsHost {
public:
  explicit ScanHostAdapter(CMainFrame& frame) : m_frame(frame) {}
  bool AskBeforeDrop(std::function<void()> again, const Drops& drops) override {
    return m_frame.m_pSendBeforeDrop->AskBeforeDrop(std::move(again), drops);
  }
  QString FormatTimeStamp() override { return m_frame.FormatTimeStamp(); }
  void AddStatusLine(const QString& text) override { m_frame.AddStatusLine(text); }
  void AddLastingStatusLine(const QString& text) override { m_frame.AddLastingStatusLine(text); }
  void AddStatusLineTimed(const QString& text) override { m_frame.AddStatusLineTimed(text); }
  void WriteSourceLine(LineSource kind, uint32_t source, const std::function<QString()>& label, const char* noun,
                       const std::function<QString()>& line) override {
    m_frame.WriteSourceLine(kind, source, label, noun, line);
  }
  void SaveStatusLog() override { m_frame.SaveStatusLog(); }
  int VerboseLevel() override { return m_frame.m_bDetailLog; }
  void AddTimer(int kind, double seconds) override { m_frame.AddTimer(kind, seconds); }
  void KillTimerByKind(int kind) override { m_frame.KillTimerByKind(kind); }
  IDeviceHost* DeviceOwner() override { return &m_frame; }
  void CloseScanLinks(bool keepConfiguration, bool allSlots) override {
    m_frame.CloseScanLinks(keepConfiguration, allSlots);
  }
  void ClearProperties() override { m_frame.ClearProperties(); }
  void StartDirectConnection() override { m_frame.StartDirectConnection(); }
  const CSDevice* DirectDevice() override { return m_frame.m_DirectDevice.get(); }
  bool ConfirmSaveSwitcher() override { return m_frame.ConfirmSaveSwitcher(); }
  void ResetIPSwitcherLink() override { m_frame.m_pIPSystem->IPMatrix().ResetIPSwitcherLink(); }
  bool LoadSwitcherList() override { return m_frame.LoadSwitcherList(); }
  void PumpControllerData() override { m_frame.m_ControllerLink.OnControllerData(); }
  void RefreshProjectViewSoon() override { m_frame.RefreshProjectViewSoon(); }
  void RefreshIPSystemTreeSoon() override {
    if (m_frame.m_pControllerView->ContentWindow())
      m_frame.m_pControllerView->RefreshTreeSoon();
  }
  void RefreshScanPanes() override {
    m_frame.m_pControllerView->RefreshSwitcherList();
    m_frame.m_pOverIP->RefreshOverIPViews();
  }
  // The Devices tree and the tables (sorted anew) are built on later turns, each a turn of its
  // own, as the panes make them: registration's own turn holds only what it registered. The
  // scan's dialog holds the window's input until then.
  void ScanRegistered() override {
    m_frame.m_pViewCommands->UpdateFilterButtons();
    m_frame.IPSwitcher().BuildIPSwitcherFromScan();
    m_frame.RefreshAllSwitchers();
    m_frame.RefreshProjectViewSoon();
    m_frame.m_pOverIP->RefreshOverIPViewsSoon();
  }
  void ScanRunningChanged(bool running) override { m_frame.OnScanRunning(running); }
  void RunScanDialogModal(CDialogNetScan& dialog) override { m_frame.RunScanDialogModal(dialog); }

private:
  CMainFrame& m_frame;
};

void CMainFrame::RegisterScanCommands() { m_pScan->RegisterCommands(m_FrameCommands); }

void CMainFrame::CloseScanLinks(bool keepConfiguration, bool allSlots) {
  if (!keepConfiguration)
    m_pConfigDevice = nullptr;
  if (m_DirectDevice)
    m_DirectDevice->CloseLink();
  m_pDirectDevice = nullptr;
  m_DirectDevice.reset();
  CloseDeviceLinks();
  if (allSlots) {
    m_pSelection->m_pCanvasObject = nullptr;
    m_pSelection->m_pSelectedPort = nullptr;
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

void CMainFrame::OnScanRunning(bool running) {
  // The scan's end shows its switcher's panel: its memory is made while the scan waits for
  // replies, a second in.
  if (running && m_wndView)
    QTimer::singleShot(kPanelMemoryAheadMs, m_wndView, [view = m_wndView] { view->MakePanelMemoryAhead(); });
}

void CMainFrame::RunScanDialogModal(CDialogNetScan& dialog) {
  // The dialog blocks the window: its close button is watched for the dialog's life.
  const CWindowCloseWatch watch(this);
  dialog.DoModal();
}

// --- the IP system (ipsystem/ipsystemcommands.h)

// What the IP system asks of the window: the selection slots, the panes and the panel are the
// window's.
class CMainFrame::IPSystemHostAdapter : public IIPSystemHost {
public:
  explicit IPSystemHostAdapter(CMainFrame& frame) : m_frame(frame) {}
  CSDevice* CanvasObject() override { return m_frame.m_pSelection->m_pCanvasObject; }
  CSDevice* CanvasDevice() override { return m_frame.m_pSelection->m_pCanvasDevice; }
  CSDevice* SelectedDevice() override { return m_frame.m_pSelection->m_pSelectedDevice; }
  CSDevice* DirectConnectionDevice() override { return m_frame.m_pDirectDevice; }
  CSDevice* ConfigurationDevice() override { return m_frame.m_pConfigDevice; }
  bool IsDeviceAlive(const CSDevice* device) override { return m_frame.IsDeviceAlive(device); }
  IDeviceHost* DeviceOwner() override { return &m_frame; }
  void ShowDeviceOnCanvas(CSDevice* device, bool force) override { m_frame.ShowDeviceOnCanvas(device, force); }
  void ShowDeviceOnCanvasSoon(CSDevice* device) override { m_frame.ShowDeviceOnCanvasSoon(device); }
  void InvalidateCanvas() override { m_frame.InvalidateCanvas(); }
  void SelectIPTransmitter(int index, bool show, bool read) override {
    m_frame.m_pSelection->SelectIPTransmitterAt(index, show, read);
  }
  void SelectIPReceiver(int index, bool show, bool read) override {
    m_frame.m_pSelection->SelectIPReceiverAt(index, show, read);
  }
  void SelectSwitcherInput(IODeviceInfo* entry, bool show) override { m_frame.SelectSwitcherInput(entry, show); }
  void SelectSwitcherOutput(IODeviceInfo* entry, bool show) override { m_frame.SelectSwitcherOutput(entry, show); }
  IODeviceInfo* SelectedPort() override { return m_frame.m_pSelection->m_pSelectedPort; }
  void DropSelectedPort() override {
    m_frame.m_pSelection->m_pSelectedPort = nullptr;
    m_frame.ClearProperties();
  }
  CControllerView* IPSystemView() override { return m_frame.m_pControllerView; }
  void RefreshProjectView() override { m_frame.RefreshProjectView(); }
  int FillControllerCombo(IComboList* combo) override { return m_frame.FillControllerCombo(combo); }
  ISwitcherPanelLogic* PanelLogic() override { return m_frame.m_pPanelLogic; }
  QString FormatTimeStamp() override { return m_frame.FormatTimeStamp(); }
  void AddStatusLine(const QString& text) override { m_frame.AddStatusLine(text); }
  void SaveStatusLog() override { m_frame.SaveStatusLog(); }
  void AddTimer(int kind, double seconds) override { m_frame.AddTimer(kind, seconds); }
  void KillTimerByKind(int kind) override { m_frame.KillTimerByKind(kind); }
  void NoteUserGroup(int index, bool transmitter) override { m_frame.NoteUserGroup(index, transmitter); }

private:
  CMainFrame& m_frame;
};

// --- the network trees

NetworkTreeSource CMainFrame::TreeSource() {
  NetworkTreeSource s;
  s.connectionMode = m_pScan->NetworkScan().m_nConnectionMode;
  s.subnetPrefix = m_pScan->NetworkScan().m_strSubnetPrefix;
  s.controllers = &m_FoundDevices;
  s.encoders = &m_TransmitterDevices;
  s.decoders = &m_ReceiverDevices;
  s.switchers = &m_SwitcherDevices;
  s.direct = m_pDirectDevice;
  s.transmitters = &m_IPEngine.Transmitters;
  s.transmitterCount = m_IPEngine.TransmitterCount;
  s.receivers = &m_IPEngine.Receivers;
  s.receiverCount = m_IPEngine.ReceiverCount;
  return s;
}

TreeItemHandle CMainFrame::BuildNetworkRoot(IDeviceTree* tree, int showAddresses, TreeItemHandle parent) {
  return tree ? ::BuildNetworkRoot(*tree, TreeSource(), showAddresses, parent) : nullptr;
}

TreeItemHandle CMainFrame::BuildNetworkTree(IDeviceTree* tree, TreeItemHandle parent) {
  return tree ? ::BuildNetworkTree(*tree, TreeSource(), parent, m_DeviceGroups) : nullptr;
}

TreeItemHandle CMainFrame::BuildTransmitterList(IDeviceTree* tree, TreeItemHandle parent) {
  return tree ? ::BuildTransmitterList(*tree, TreeSource(), parent) : nullptr;
}

TreeItemHandle CMainFrame::BuildReceiverList(IDeviceTree* tree, TreeItemHandle parent) {
  return tree ? ::BuildReceiverList(*tree, TreeSource(), parent) : nullptr;
}

int CMainFrame::FillControllerCombo(IComboList* combo) { return combo ? ::FillControllerCombo(*combo, TreeSource()) : 0; }

// --- the Devices and IP System panes' side

CSDevice* CMainFrame::SwitcherAt(int index) const {
  return index >= 0 && index < SwitcherCount() ? m_SwitcherDevices[static_cast<size_t>(index)].get() : nullptr;
}

TreeItemHandle CMainFrame::DeviceGroupItem(int group) const {
  return group >= 0 && group < nettree::kGroups ? m_DeviceGroups[static_cast<size_t>(group)] : nullptr;
}

bool CMainFrame::IsTreeObjectAlive(int image, const void* data) const {
  if (!data)
    return false;
  const auto inRecords = [data](const auto& records, int count) {
    for (int i = 0; i < count && i < static_cast<int>(records.size()); ++i)
      if (&records[static_cast<size_t>(i)] == data)
        return true;
    return false;
  };
  switch (image) {
  case CSProjectView::kKindTransmitter: return inRecords(m_IPEngine.Transmitters, m_IPEngine.TransmitterCount);
  case CSProjectView::kKindReceiver: return inRecords(m_IPEngine.Receivers, m_IPEngine.ReceiverCount);
  case CSProjectView::kKindInput:
  case CSProjectView::kKindOutput:
  case CSProjectView::kKindWall:
    for (const auto& sw : m_SwitcherDevices) {
      for (const auto* list : {&sw->m_Inputs, &sw->m_Outputs})
        for (const auto& port : *list)
          if (port.get() == data)
            return true;
      for (const auto& wall : sw->m_VideoWalls)
        if (wall.get() == data)
          return true;
    }
    return false;
  default: return IsDeviceAlive(static_cast<const CSDevice*>(data));
  }
}

// A lost unit that is selected again: the IP switchers bound to the found units once more.
void CMainFrame::RefreshAllDevices(int, int) {
  for (const auto& sw : m_SwitcherDevices)
    if (sw)
      IPSwitcher().SyncIPSwitcher(*sw);
  RefreshProjectView();
  if (m_pControllerView)
    m_pControllerView->RefreshTree(true);
  InvalidateCanvas();
}

void CMainFrame::RefreshProjectView() {
  if (m_pProjectView && m_pProjectView->ContentWindow())
    m_pProjectView->RefreshTree(true);
}

void CMainFrame::RefreshProjectViewSoon() {
  if (m_pProjectView && m_pProjectView->ContentWindow())
    m_pProjectView->RefreshTreeSoon();
}
