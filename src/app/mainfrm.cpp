#include "app/mainfrm.h"
#include "app/unsent/sendbeforedrop.h"
#include "app/canvas/framecanvas.h"
#include "app/customize/commandbarcustomize.h"
#include "app/designer/designer.h"
#include "app/devices/devicelinks.h"
#include "app/devtools/devtools.h"
#include "app/docking/framedocking.h"
#include "app/firmware/firmwaredelivery.h"
#include "app/project/inputactivity.h"
#include "app/ipsystem/ipsystemcommands.h"
#include "app/keys/designerkeys.h"
#include "app/settings/framesettings.h"
#include "app/log/framelog.h"
#include "app/overip/overipring.h"
#include "app/panes/framepanes.h"
#include "app/project/frameproject.h"
#include "app/ribbon/framebars.h"
#include "app/scan/scanconnections.h"
#include "app/selection/selectionrouting.h"
#include "app/view/viewcommands.h"
#include "core/undorecord.h"
#include "network/ipcommandengine.h"
#include "network/networkscan.h"
#include "ui/ribbonbar.h"

#include <QStringList>
#include <QTimer>
#include "project/deviceproject.h"

#include "device/csdevice.h"
#include "ui/dialogwait.h"

#include "app/ipsystem/controllerview.h"
#include "app/overip/overipview.h"
#include "app/panes/propertiesview.h"
#include "app/panes/sprojectview.h"
#include "app/firmware/loadingdialog.h"
#include "app/docking/panewidths.h"
#include "app/qxtool.h"
#include "app/settings/toolkitstore.h"
#include "app/scan/windowclosewatch.h"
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
#include <algorithm>
#include <array>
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

// A reply drain stops where the turn of the window's loop has spent its share, as the other
// split work does: two drains and a paint in one turn would otherwise wait as one.
qxms::TurnStop TurnDrainDeadline(std::chrono::nanoseconds budget) {
  return qxms::TurnDeadline(static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(budget).count()));
}

// The posted messages and their handlers.
struct PostedMessageEntry {
  unsigned message;
  int (CMainFrame::*handler)(uintptr_t, intptr_t);
};
constexpr std::array<PostedMessageEntry, 9> kPostedMessages = {{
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

}  // namespace

// --- the components' hosts

// Every component's host, one adapter each: each answers what its component asks by reaching
// the window's other parts, and holds nothing but the window.
struct CMainFrame::Hosts {
  // What the bars ask of the window: the canvas, customizing's part of the ribbon, the panes'
  // part of the print preview.
  class FrameBarsHostAdapter : public IFrameBarsHost {
  public:
    explicit FrameBarsHostAdapter(CMainFrame& frame) : m_frame(frame) {}
    CChildView* CanvasView() override { return m_frame.View(); }
    void RunCommand(int id) override { m_frame.SendCommand(id); }
    int CreateControl(CreateControlRecord& record) override { return m_frame.m_pCustomize->OnCreateControl(record); }
    void OnRibbonContextMenu(const QPoint& globalPos) override { m_frame.m_pCustomize->OnRibbonContextMenu(globalPos); }
    QString ShortcutText(int id) override { return m_frame.m_pCustomize->ShortcutText(id); }
    void ApplyCommandBarOptions() override { m_frame.m_pCustomize->ApplyCommandBarOptions(); }
    void SetPanesPreviewMode(bool preview) override { m_frame.m_Panes.OnSetPreviewMode(preview); }

  private:
    CMainFrame& m_frame;
  };

  // What customizing asks of the window.
  class CustomizeHostAdapter : public ICustomizeHost {
  public:
    explicit CustomizeHostAdapter(CMainFrame& frame) : m_frame(frame) {}
    CRibbonBar* RibbonBar() override { return m_frame.RibbonBar(); }
    void PostCommand(int id) override { m_frame.PostCommand(id); }
    QString DesignerKeyUse(QKeyCombination keys) override { return CDesignerKeys::DesignerKeyUse(keys); }

  private:
    CMainFrame& m_frame;
  };

  // What the selection asks of the window.
  class SelectionHostAdapter : public ISelectionHost {
  public:
    explicit SelectionHostAdapter(CMainFrame& frame) : m_frame(frame) {}
    CPropertiesView* PropertiesView() override { return m_frame.m_pPanes->m_pPropertiesView; }
    void FitPropertiesPane() override { m_frame.m_Panes.FitToContent(CDockingPaneManager::ID_PANE_PROPERTIES); }
    CChildView* CanvasView() override { return m_frame.View(); }
    CSDevice* DirectDevice() override { return m_frame.m_pDeviceLinks->m_pDirectDevice; }
    void ShowEveryDeviceCategory() override {
      if (CSProjectView* view = m_frame.m_pPanes->m_pProjectView; view && view->ContentWindow())
        view->RefreshTree(false);
      m_frame.m_pViewCommands->SetDeviceFilter(kAllDeviceCategories);
    }
    void ClearSelectedElement() override { m_frame.m_pDesigner->m_pSelectedElement = nullptr; }
    CSDevice* EditedIPSwitcher() override { return m_frame.m_pPanes->SwitcherAt(2); }
    void StopPreview() override { m_frame.m_pFirmware->Previews().StopPreview(); }
    void RefreshProjectView() override { m_frame.m_pPanes->RefreshProjectView(); }
    void RefreshAllDevices(int kind, int index) override { m_frame.m_pPanes->RefreshAllDevices(kind, index); }
    QString FormatTimeStamp() override { return m_frame.Log().FormatTimeStamp(); }
    void AddStatusLine(const QString& text) override { m_frame.Log().AddStatusLine(text); }
    void AddStatusLineTimed(const QString& text) override { m_frame.Log().AddStatusLineTimed(text); }
    bool IsWindowGoing() override { return m_frame.m_pSettings->IsDestroyed(); }

  private:
    static constexpr int kAllDeviceCategories = 255;
    CMainFrame& m_frame;
  };

  // What the IP system asks of the window: the selection slots, the panes and the panel are the
  // window's.
  class IPSystemHostAdapter : public IIPSystemHost {
  public:
    explicit IPSystemHostAdapter(CMainFrame& frame) : m_frame(frame) {}
    CSDevice* CanvasObject() override { return m_frame.m_pSelection->m_pCanvasObject; }
    CSDevice* CanvasDevice() override { return m_frame.m_pSelection->m_pCanvasDevice; }
    CSDevice* SelectedDevice() override { return m_frame.m_pSelection->m_pSelectedDevice; }
    CSDevice* DirectConnectionDevice() override { return m_frame.m_pDeviceLinks->m_pDirectDevice; }
    CSDevice* ConfigurationDevice() override { return m_frame.m_pDeviceLinks->m_pConfigDevice; }
    bool IsDeviceAlive(const CSDevice* device) override { return m_frame.m_pDeviceLinks->IsDeviceAlive(device); }
    IDeviceHost* DeviceOwner() override { return m_frame.m_pDeviceLinks.get(); }
    void ShowDeviceOnCanvas(CSDevice* device, bool force) override {
      m_frame.m_pSelection->ShowDeviceOnCanvas(device, force);
    }
    void ShowDeviceOnCanvasSoon(CSDevice* device) override { m_frame.m_pSelection->ShowDeviceOnCanvasSoon(device); }
    void InvalidateCanvas() override { m_frame.InvalidateCanvas(); }
    void SelectIPTransmitter(int index, bool show, bool read) override {
      m_frame.m_pSelection->SelectIPTransmitterAt(index, show, read);
    }
    void SelectIPReceiver(int index, bool show, bool read) override {
      m_frame.m_pSelection->SelectIPReceiverAt(index, show, read);
    }
    void SelectSwitcherInput(IODeviceInfo* entry, bool show) override {
      m_frame.m_pSelection->SelectSwitcherInput(entry, show);
    }
    void SelectSwitcherOutput(IODeviceInfo* entry, bool show) override {
      m_frame.m_pSelection->SelectSwitcherOutput(entry, show);
    }
    IODeviceInfo* SelectedPort() override { return m_frame.m_pSelection->m_pSelectedPort; }
    void DropSelectedPort() override {
      m_frame.m_pSelection->m_pSelectedPort = nullptr;
      m_frame.ClearProperties();
    }
    CControllerView* IPSystemView() override { return m_frame.m_pPanes->m_pControllerView; }
    void RefreshProjectView() override { m_frame.m_pPanes->RefreshProjectView(); }
    int FillControllerCombo(IComboList* combo) override { return m_frame.m_pPanes->FillControllerCombo(combo); }
    ISwitcherPanelLogic* PanelLogic() override { return m_frame.m_pCanvas->m_pPanelLogic; }
    QString FormatTimeStamp() override { return m_frame.Log().FormatTimeStamp(); }
    void AddStatusLine(const QString& text) override { m_frame.Log().AddStatusLine(text); }
    void SaveStatusLog() override { m_frame.Log().SaveStatusLog(); }
    void AddTimer(int kind, double seconds) override { m_frame.m_pCanvas->AddTimer(kind, seconds); }
    void KillTimerByKind(int kind) override { m_frame.m_pCanvas->KillTimerByKind(kind); }
    void NoteUserGroup(int index, bool transmitter) override { m_frame.NoteUserGroup(index, transmitter); }

  private:
    CMainFrame& m_frame;
  };

  // What the question and its sends ask of the window: the Properties view is the panes', the
  // slots the selection's.
  class SendBeforeDropHostAdapter : public ISendBeforeDropHost {
  public:
    explicit SendBeforeDropHostAdapter(CMainFrame& frame) : m_frame(frame) {}
    CDialogProperties* PropertiesHost() override {
      CPropertiesView* view = m_frame.m_pPanes->m_pPropertiesView;
      return view ? &view->Host() : nullptr;
    }
    void AddStatusLineTimed(const QString& text) override { m_frame.AddStatusLineTimed(text); }
    void TakeTypedField() override { m_frame.m_pSelection->TakeTypedField(); }
    CTimerService* CanvasTimers() override { return m_frame.View() ? &m_frame.View()->Timers() : nullptr; }
    CIPCommandEngine& IPEngine() override { return m_frame.IPEngine(); }
    void HoldNetworkLink(CSDevice* unit) override { m_frame.m_pDeviceLinks->HoldNetworkLink(unit); }
    QWidget* DialogParent() override { return &m_frame; }

  private:
    CMainFrame& m_frame;
  };

  // What the log asks of the window.
  class LogHostAdapter : public IFrameLogHost {
  public:
    explicit LogHostAdapter(CMainFrame& frame) : m_frame(frame) {}
    void TakeTypedField() override { m_frame.m_pSelection->TakeTypedField(); }

  private:
    CMainFrame& m_frame;
  };

  // What the project asks of the window.
  class ProjectHostAdapter : public IFrameProjectHost {
  public:
    explicit ProjectHostAdapter(CMainFrame& frame) : m_frame(frame) {}
    QString ProfileString(const QString& section, const QString& key, const QString& def) override {
      return m_frame.m_pSettings->GetProfileString(section, key, def);
    }
    void AddStatusLineTimed(const QString& text) override { m_frame.Log().AddStatusLineTimed(text); }

  private:
    CMainFrame& m_frame;
  };

  // What the panes ask of the window: the selection, the IP system, the scan, the view commands,
  // the designer and the log are the window's other parts.
  class PanesHostAdapter : public IFramePanesHost {
  public:
    explicit PanesHostAdapter(CMainFrame& frame) : m_frame(frame) {}
    CLogFrame* LogFrame() override { return &m_frame.m_pLog->LogFrame(); }
    int CanvasZoom() override { return m_frame.m_pBars->Zoom(); }
    bool IsOverLibraryView(QPoint screen, Qt::KeyboardModifiers modifiers) override {
      return m_frame.m_pDesigner->IsOverLibraryView(screen, modifiers);
    }
    void SetEditMode(int mode, bool showProperties) override { m_frame.m_pDesigner->SetEditMode(mode, showProperties); }
    IStatusCommands* StatusCommands() override { return m_frame.m_pLog.get(); }
    void ShowLogIn(CStatusView* view) override { m_frame.m_pLog->AttachStatusView(view); }
    CPaneView* ReceiversView() override { return m_frame.m_pOverIP->ReceiversView(); }
    CPaneView* TransmittersView() override { return m_frame.m_pOverIP->TransmittersView(); }

    CSDevice* DirectDevice() override { return m_frame.m_pDeviceLinks->m_pDirectDevice; }
    bool IsDeviceAlive(const CSDevice* device) override { return m_frame.m_pDeviceLinks->IsDeviceAlive(device); }
    int ConnectionMode() override { return m_frame.m_pScan->NetworkScan().m_nConnectionMode; }
    QString SubnetPrefix() override { return m_frame.m_pScan->NetworkScan().m_strSubnetPrefix; }
    void OnNetworkScan() override { m_frame.m_pScan->OnNetworkScan(); }
    void OnAddToScan() override { m_frame.m_pScan->OnAddToScan(); }
    void OnConnectLanDevice() override { m_frame.m_pScan->OnConnectLanDevice(); }
    void OnConnectUsbDevice() override { m_frame.m_pScan->OnConnectUsbDevice(); }
    // Asks the unit at the address for its status over the controller link; an NV540 encoder
    // or decoder that answers is listed. false when refused (a rescan runs) or the link failed.
    bool RescanSelectedDevice(const QString& address) override {
      return m_frame.m_pDeviceLinks->RescanSelectedDevice(address);
    }

    CSDevice* CanvasObject() override { return Selection().m_pCanvasObject; }
    CSDevice* SelectedDevice() override { return Selection().m_pSelectedDevice; }
    CSDevice* CanvasDevice() override { return Selection().m_pCanvasDevice; }
    IODeviceInfo* SelectedPort() override { return Selection().m_pSelectedPort; }
    IPTransmitterInfo* SelectedTransmitter() override { return Selection().SelectedTransmitter(); }
    IPReceiverInfo* SelectedReceiver() override { return Selection().SelectedReceiver(); }
    int SelectedTransmitterIndex() override { return Selection().SelectedTransmitterIndex(); }
    int SelectedReceiverIndex() override { return Selection().SelectedReceiverIndex(); }
    void SelectDevice(CSDevice* device, bool showAgain) override {
      m_frame.m_pSelection->SelectDevice(device, showAgain);
    }
    void SelectCanvasDevice(CSDevice* device, bool showAgain) override {
      m_frame.m_pSelection->SelectCanvasDevice(device, showAgain);
    }
    void SelectIPTransmitter(IPTransmitterInfo* record, bool show, bool read) override {
      Selection().SelectIPTransmitter(record, show, read);
    }
    void SelectIPReceiver(IPReceiverInfo* record, bool show, bool read) override {
      Selection().SelectIPReceiver(record, show, read);
    }
    void SelectSwitcherInput(IODeviceInfo* port, bool show) override { Selection().SelectSwitcherInput(port, show); }
    void SelectSwitcherOutput(IODeviceInfo* port, bool show) override { Selection().SelectSwitcherOutput(port, show); }
    void ClearSelections() override { Selection().ClearSelections(); }
    void ShowDeviceOnCanvas(CSDevice* device, bool force) override { Selection().ShowDeviceOnCanvas(device, force); }
    void ShowDeviceOnCanvasSoon(CSDevice* device) override { Selection().ShowDeviceOnCanvasSoon(device); }
    bool CanvasShowPending() override { return Selection().CanvasShowPending(); }
    void ShowDevicePropertiesIfSelected(CSDevice* device) override {
      m_frame.m_pSelection->ShowDevicePropertiesIfSelected(device);
    }
    void RefreshCanvasAudioPage() override { Selection().RefreshCanvasAudioPage(); }
    void TakeTypedField() override { m_frame.m_pSelection->TakeTypedField(); }

    CIPSwitcher& IPSwitcher() override { return m_frame.m_pIPSystem->IPSwitcher(); }
    const QStringList& SwitcherNames() override { return m_frame.m_pIPSystem->SwitcherNames(); }
    bool LoadSwitcherList() override { return m_frame.m_pIPSystem->IPMatrix().LoadSwitcherList(); }
    bool SwitcherListUnderway() override { return m_frame.m_pIPSystem->IPMatrix().SwitcherListUnderway(); }
    int UnlistedSwitcherCount() override { return m_frame.m_pIPSystem->IPMatrix().UnlistedSwitcherCount(); }
    bool ConfirmSaveSwitcher() override { return m_frame.ConfirmSaveSwitcher(); }
    bool LoadSwitcherFile(const QString& name) override { return m_frame.m_pIPSystem->LoadSwitcherFile(name); }
    bool ReadSwitcherFile(const QString& name, SwitcherFileRead& read) override {
      return m_frame.m_pIPSystem->ReadSwitcherFile(name, read);
    }
    void TakeSwitcherFile(const SwitcherFileRead& read) override { m_frame.m_pIPSystem->TakeSwitcherFile(read); }
    std::unique_ptr<VideoWallInfo> AddVideoWall(int firstOutput) override {
      return m_frame.m_pIPSystem->IPMatrix().AddVideoWall(firstOutput);
    }
    bool IsIPSwitcherLinked() override { return m_frame.m_pIPSystem->IPMatrix().IsIPSwitcherLinked(); }
    int TransmitterCount() override { return m_frame.m_pIPSystem->TransmitterCount(); }
    int ReceiverCount() override { return m_frame.m_pIPSystem->ReceiverCount(); }
    IPTransmitterInfo* TransmitterAt(int index) override { return m_frame.m_pIPSystem->TransmitterAt(index); }
    IPReceiverInfo* ReceiverAt(int index) override { return m_frame.m_pIPSystem->ReceiverAt(index); }
    void RefreshIPSystemTree() override { m_frame.m_pIPSystem->RefreshIPSystemTree(); }
    void ShowEndpointName(IODeviceInfo* record, bool input) override {
      m_frame.m_pIPSystem->ShowEndpointName(record, input);
    }
    QString SwitcherEntryUnitText(const IODeviceInfo* entry, bool input) override {
      return m_frame.m_pIPSystem->SwitcherEntryUnitText(entry, input);
    }

    int DevicesViewMode() override { return m_frame.m_pViewCommands->DevicesViewMode(); }
    void ShowDevicesAsTree() override { m_frame.m_pViewCommands->ShowDevicesAsTree(); }
    void ShowDevicesAsIcons() override { m_frame.m_pViewCommands->ShowDevicesAsIcons(); }
    int RibbonContext() override { return m_frame.m_pViewCommands->RibbonContext(); }
    void SetInPlaceEdit(bool on) override { m_frame.m_pDesigner->m_bInPlaceEdit = on ? 1 : 0; }
    CSProject* ControlProject() override { return m_frame.m_pFrameProject->Project(); }
    bool IsCommandBuilt(int id) override { return m_frame.m_Router.ClassOf(id) == CommandClass::Acts; }
    void RunCommand(int id) override { m_frame.SendCommand(id); }
    // The task-panel theme of the docking manager's current theme.
    int TaskPanelTheme() override { return m_frame.m_pDocking->TaskPanelTheme(); }
    bool FirmwareControls() override { return m_frame.m_bFirmwareControls > 0; }
    void InvalidateCanvas() override { m_frame.InvalidateCanvas(); }

    void AddStatusLine(const QString& text) override { m_frame.AddStatusLine(text); }
    void AddStatusLineTimed(const QString& text) override { m_frame.AddStatusLineTimed(text); }
    bool SaveStatusLog() override { return m_frame.SaveStatusLog(); }

  private:
    CSelectionRouting& Selection() { return *m_frame.m_pSelection; }
    CMainFrame& m_frame;
  };

  // What the docking asks of the window: the pane views are the panes'.
  class DockingHostAdapter : public IDockingHost {
  public:
    explicit DockingHostAdapter(CMainFrame& frame) : m_frame(frame) {}
    void AttachPaneView(int paneId) override { m_frame.m_pPanes->AttachPaneView(paneId); }
    void ApplyPaneViewBorder(const themes::PaneBorder& border) override {
      m_frame.m_pPanes->ApplyPaneViewBorder(border);
    }
    void SetPanelTheme(int theme) override { m_frame.m_pPanes->m_pPropertiesView->SetPanelTheme(theme); }
    CRibbonBar* RibbonBar() override { return m_frame.RibbonBar(); }
    void RunCommand(int id) override { m_frame.SendCommand(id); }
    void CancelCanvasTool() override { m_frame.m_pDesigner->CancelCanvasTool(); }
    void SetRibbonContext(int id) override { m_frame.m_pViewCommands->SetRibbonContext(id); }
    void AddStatusLineTimed(const QString& text) override { m_frame.Log().AddStatusLineTimed(text); }

  private:
    CMainFrame& m_frame;
  };

  // What the designer asks of the window.
  class DesignerHostAdapter : public IDesignerHost {
  public:
    explicit DesignerHostAdapter(CMainFrame& frame) : m_frame(frame) {}
    CChildView* CanvasView() override { return m_frame.View(); }
    ICanvasHost* CanvasHost() override { return m_frame.m_pCanvas.get(); }
    CLibDeviceView* LibraryDeviceView() override { return m_frame.m_pPanes->m_pLibDeviceView; }
    CSDevice* CanvasDevice() override { return m_frame.m_pSelection->m_pCanvasDevice; }
    int DetailLogLevel() override { return m_frame.Log().m_bDetailLog; }
    void RunCommand(int id) override { m_frame.SendCommand(id); }
    void InvalidateCanvas() override { m_frame.InvalidateCanvas(); }
    QString FormatTimeStamp() override { return m_frame.Log().FormatTimeStamp(); }
    void AddStatusLine(const QString& text) override { m_frame.Log().AddStatusLine(text); }
    void ClearSequenceNumber() override { m_frame.m_pDevTools->ClearSequenceNumber(); }

  private:
    CMainFrame& m_frame;
  };

  // What the developer tools ask of the window: the log.
  class DevToolsHostAdapter : public IDevToolsHost {
  public:
    explicit DevToolsHostAdapter(CMainFrame& frame) : m_frame(frame) {}
    void AddStatusLineTimed(const QString& text) override { m_frame.Log().AddStatusLineTimed(text); }

  private:
    CMainFrame& m_frame;
  };

  // What the designer keyboard asks of the window (the designer answers for itself).
  class DesignerKeysHostAdapter : public IDesignerKeysHost {
  public:
    explicit DesignerKeysHostAdapter(CMainFrame& frame) : m_frame(frame) {}
    CChildView* CanvasView() override { return m_frame.View(); }
    ICanvasHost* CanvasHost() override { return m_frame.m_pCanvas.get(); }
    bool HasProject() override { return m_frame.m_pFrameProject->Project() != nullptr; }
    void OnCanvasSelectionChanged() override {
      if (CPropertiesView* view = m_frame.m_pPanes->m_pPropertiesView)
        view->Host().OnCanvasSelectionChanged();
    }
    void SetStandardCursor(Qt::CursorShape shape) override { CDevTools::SetStandardCursor(shape); }
    void OnSnapshot() override { m_frame.m_pViewCommands->OnSnapshot(); }
    void ToggleFirmwareControls() override {
      m_frame.m_bFirmwareControls = m_frame.m_bFirmwareControls <= 0 ? 1 : 0;
      // The shown panel fills again and reads the flag.
      if (CPropertiesView* view = m_frame.m_pPanes->m_pPropertiesView)
        view->ShowObject(view->Host().CurrentPage(), view->Host().CurrentObject());
    }
    void ToggleDetailLog() override { m_frame.Log().m_bDetailLog = m_frame.Log().m_bDetailLog <= 0 ? 1 : 0; }
    void OnZoomFitToWindow() override { m_frame.m_pViewCommands->OnZoomFitToWindow(); }
    void InvalidateCanvas() override { m_frame.InvalidateCanvas(); }
    void PostCommand(int id) override { m_frame.PostCommand(id); }

  private:
    CMainFrame& m_frame;
  };

  // What the view commands ask of the window.
  class ViewCommandsHostAdapter : public IViewCommandsHost {
  public:
    explicit ViewCommandsHostAdapter(CMainFrame& frame) : m_frame(frame) {}
    CChildView* CanvasView() override { return m_frame.View(); }
    int Zoom() override { return m_frame.m_pBars->Zoom(); }
    int FitToWindow() override { return m_frame.m_pBars->FitToWindow(); }
    void SetZoom(int percent, bool apply) override { m_frame.m_pBars->SetZoom(percent, apply); }
    void SetFitToWindow(int fit, bool apply) override { m_frame.m_pBars->SetFitToWindow(fit, apply); }
    bool HasRibbon() override { return m_frame.RibbonBar() != nullptr; }
    void RedrawDevicesTree() override {
      if (m_frame.m_pPanes->m_pProjectView->ContentWindow())
        m_frame.m_pPanes->m_pProjectView->RefreshTree(false);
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

  // What the settings and the close ask of the window.
  class FrameSettingsHostAdapter : public IFrameSettingsHost {
  public:
    explicit FrameSettingsHostAdapter(CMainFrame& frame) : m_frame(frame) {}
    void TakeTypedField() override { m_frame.m_pSelection->TakeTypedField(); }
    void CancelCanvasTool() override { m_frame.m_pDesigner->CancelCanvasTool(); }
    bool ConfirmSendUnitSettings() override {
      // Yes: the close comes again once the units have taken them, and asks again about what was
      // set meanwhile.
      return m_frame.m_pSendBeforeDrop->AskBeforeDrop([frame = &m_frame] { frame->close(); });
    }
    bool ConfirmSaveSwitcher() override { return m_frame.ConfirmSaveSwitcher(); }
    void ClearUndoHistory() override { m_frame.m_pDesigner->m_UndoHistory.ClearAll(); }
    bool IsFrameReady() override { return m_frame.m_bFrameReady != 0; }
    QString Login() override { return m_frame.m_pFrameProject->m_strLogin; }
    QString ProjectPath() override { return m_frame.m_pFrameProject->m_strProjectPath; }
    int UserFilter() override { return m_frame.m_pFrameProject->m_nUserFilter; }
    void ReadDockingSettings(const qxms::CIniFile& ini) override { m_frame.m_pDocking->ReadSettings(ini); }
    void WriteDockingSettings(qxms::CIniFile& ini) override { m_frame.m_pDocking->WriteSettings(ini); }
    void CloseDocking(bool frameReady) override { m_frame.m_pDocking->OnDestroy(frameReady); }
    QByteArray CommandBarsState() override { return m_frame.m_pCustomize->CommandBarsState(); }

  private:
    CMainFrame& m_frame;
  };

  // What the device links ask of the window: the log, the canvas, the selection, the panes, the IP
  // system and firmware delivery are the window's.
  class DeviceLinksHostAdapter : public IDeviceLinksHost {
  public:
    explicit DeviceLinksHostAdapter(CMainFrame& frame) : m_frame(frame) {}
    QString FormatTimeStamp() override { return m_frame.m_pLog->FormatTimeStamp(); }
    void AddStatusLine(const QString& text) override { m_frame.AddStatusLine(text); }
    void AddStatusLineTimed(const QString& text) override { m_frame.AddStatusLineTimed(text); }
    void AddLastingStatusLine(const QString& text) override { m_frame.m_pLog->AddLastingStatusLine(text); }
    void WriteSourceLine(LineSource kind, uint32_t source, const std::function<QString()>& label, const char* noun,
                         const std::function<QString()>& line) override {
      m_frame.m_pLog->WriteSourceLine(kind, source, label, noun, line);
    }
    int DetailLogLevel() override { return m_frame.m_pLog->m_bDetailLog; }
    CTimerService* CanvasTimers() override { return m_frame.View() ? &m_frame.View()->Timers() : nullptr; }
    void AddTimer(int kind, double seconds) override { m_frame.m_pCanvas->AddTimer(kind, seconds); }
    void KillTimerByKind(int kind) override { m_frame.m_pCanvas->KillTimerByKind(kind); }
    qxms::IMessagePoster* MessagePoster() override { return &m_frame.m_Poster; }
    CSDevice* CanvasDevice() override { return m_frame.m_pSelection->m_pCanvasDevice; }
    CSDevice* SelectedDevice() override { return m_frame.m_pSelection->m_pSelectedDevice; }
    void SelectDevice(CSDevice* device, bool showAgain) override {
      m_frame.m_pSelection->SelectDevice(device, showAgain);
    }
    void SelectCanvasDevice(CSDevice* device, bool showAgain) override {
      m_frame.m_pSelection->SelectCanvasDevice(device, showAgain);
    }
    void ShowDevicePropertiesIfSelected(CSDevice* device) override {
      m_frame.m_pSelection->ShowDevicePropertiesIfSelected(device);
    }
    void ShowDeviceOnCanvas(CSDevice* device, bool force) override {
      m_frame.m_pSelection->ShowDeviceOnCanvas(device, force);
    }
    void CloseSelectedLinks() override { m_frame.m_pSelection->CloseLinks(); }
    void ForgetDevice(CSDevice* device) override {
      if (CChildView* view = m_frame.View())
        view->ReleaseProjectOf(device);
      ForgetPageObject(device);
      m_frame.m_pSendBeforeDrop->ForgetUnit(device);  // a command waiting for its settings waits no more
      // Nor may a selection slot keep it: the Devices pane reads them on its next rebuild, and
      // closing the links reads the selected and canvas devices. Its inputs and outputs go with
      // it from the port slot.
      m_frame.m_pSelection->ForgetDevice(device);
    }
    void ForgetPageObject(const void* object) override {
      if (CPropertiesView* view = m_frame.m_pPanes->m_pPropertiesView)
        view->Host().ForgetObject(object);
    }
    void RefreshProjectView() override { m_frame.m_pPanes->RefreshProjectView(); }
    void InvalidateCanvas() override { m_frame.InvalidateCanvas(); }
    ISwitcherPanelLogic* SwitcherPanelLogic() override { return m_frame.m_pCanvas->m_pPanelLogic; }
    IIPSwitcherService* IPSwitcherService() override { return &m_frame.m_pIPSystem->IPSwitcher(); }
    void RefreshIPSwitcher() override { m_frame.m_pIPSystem->IPSwitcher().RefreshIPSwitcher(); }
    void RefreshAllSwitchers() override { m_frame.RefreshAllSwitchers(); }
    void BuildNV540Switcher() override { m_frame.m_pIPSystem->IPSwitcher().BuildNV540SwitcherFromScan(false); }
    bool IsDownloadCaptureActive() override { return m_frame.m_pIPSystem->IPMatrix().IsDownloadCaptureActive(); }
    std::unique_ptr<ILoadingDialog> CreateLoadingDialog(const QString& device, const QString& status) override {
      return std::make_unique<CLoadingDialog>(&m_frame, m_frame.m_pLog.get(), device, status);
    }
    void ShowWaitDialog(int unused, int seconds) override { m_frame.m_pOverIP->ShowWaitDialog(unused, seconds); }
    const FirmwareRecord* DownloadFirmware(int kind) override {
      return m_frame.m_pFirmware->Web().DownloadFirmware(kind);
    }
    const FirmwareRecord* DownloadVideoFirmware(int kind) override {
      return m_frame.m_pFirmware->Web().DownloadVideoFirmware(kind);
    }
    QString FirmwareWebServer() override { return m_frame.m_pFirmware->WebServer(); }
    int StartFirmwareTransfer(const QString& ip, const QString& remoteName, const FirmwareBytes& image,
                              int length) override {
      return m_frame.m_pFirmware->Upload().StartFirmwareTransfer(ip, remoteName, image, length);
    }
    int StartPreview() override { return m_frame.m_pFirmware->Previews().StartPreview(); }
    void StopPreview() override { m_frame.m_pFirmware->Previews().StopPreview(); }
    int OnPreviewResponse(const QString& address, uint32_t channel, int kind) override {
      return m_frame.m_pFirmware->Previews().OnPreviewResponse(address, static_cast<int>(channel), kind);
    }
    void OnPreviewFailed(uint32_t channel) override {
      m_frame.m_pFirmware->Previews().OnPreviewFailed(static_cast<int>(channel));
    }

  private:
    CMainFrame& m_frame;
  };

  // What the ring asks of the window.
  class OverIPHostAdapter : public IOverIPRingHost {
  public:
    explicit OverIPHostAdapter(CMainFrame& frame) : m_frame(frame) {}
    QString FormatTimeStamp() override { return m_frame.Log().FormatTimeStamp(); }
    void AddStatusLine(const QString& text) override { m_frame.Log().AddStatusLine(text); }
    void AddLastingStatusLine(const QString& text) override { m_frame.Log().AddLastingStatusLine(text); }
    void WriteSourceLine(LineSource kind, uint32_t source, const std::function<QString()>& label, const char* noun,
                         const std::function<QString()>& line) override {
      m_frame.Log().WriteSourceLine(kind, source, label, noun, line);
    }
    void AddTimer(int kind, double seconds) override { m_frame.m_pCanvas->AddTimer(kind, seconds); }
    void KillTimerByKind(int kind) override { m_frame.m_pCanvas->KillTimerByKind(kind); }
    void ShowPropertiesPage(int page, void* object) override { m_frame.m_pSelection->ShowPropertiesPage(page, object); }
    void RefreshAllDevices(int kind, int index) override { m_frame.m_pPanes->RefreshAllDevices(kind, index); }
    void RefreshAllSwitchers() override { m_frame.RefreshAllSwitchers(); }
    void TakeReportedGroups(bool receivers, const std::vector<int>& records) override {
      m_frame.TakeReportedGroups(receivers, records);
    }
    void TakeUnitMAC(bool transmitter, int record, const QString& oldMAC) override {
      m_frame.m_pIPSystem->IPSwitcher().FollowUnitMAC(transmitter, record, oldMAC);
    }
    void TakeUnitNameAddress(bool transmitter, int record) override {
      m_frame.m_pIPSystem->IPSwitcher().FollowUnitNameAddress(transmitter, record);
    }

  private:
    CMainFrame& m_frame;
  };

  // What the scan and connections ask of the window.
  class ScanHostAdapter : public IScanConnectionsHost {
  public:
    explicit ScanHostAdapter(CMainFrame& frame) : m_frame(frame) {}
    bool AskBeforeDrop(std::function<void()> again, const Drops& drops) override {
      return m_frame.m_pSendBeforeDrop->AskBeforeDrop(std::move(again), drops);
    }
    QString FormatTimeStamp() override { return m_frame.Log().FormatTimeStamp(); }
    void AddStatusLine(const QString& text) override { m_frame.Log().AddStatusLine(text); }
    void AddLastingStatusLine(const QString& text) override { m_frame.Log().AddLastingStatusLine(text); }
    void AddStatusLineTimed(const QString& text) override { m_frame.Log().AddStatusLineTimed(text); }
    void WriteSourceLine(LineSource kind, uint32_t source, const std::function<QString()>& label, const char* noun,
                         const std::function<QString()>& line) override {
      m_frame.Log().WriteSourceLine(kind, source, label, noun, line);
    }
    void SaveStatusLog() override { m_frame.Log().SaveStatusLog(); }
    int VerboseLevel() override { return m_frame.Log().m_bDetailLog; }
    void AddTimer(int kind, double seconds) override { m_frame.m_pCanvas->AddTimer(kind, seconds); }
    void KillTimerByKind(int kind) override { m_frame.m_pCanvas->KillTimerByKind(kind); }
    IDeviceHost* DeviceOwner() override { return m_frame.m_pDeviceLinks.get(); }
    void CloseScanLinks(bool keepConfiguration, bool allSlots) override {
      m_frame.CloseScanLinks(keepConfiguration, allSlots);
    }
    void ClearProperties() override { m_frame.ClearProperties(); }
    void StartDirectConnection() override { m_frame.m_pDeviceLinks->StartDirectConnection(); }
    const CSDevice* DirectDevice() override { return m_frame.m_pDeviceLinks->m_DirectDevice.get(); }
    bool ConfirmSaveSwitcher() override { return m_frame.ConfirmSaveSwitcher(); }
    void ResetIPSwitcherLink() override { m_frame.m_pIPSystem->IPMatrix().ResetIPSwitcherLink(); }
    bool LoadSwitcherList() override { return m_frame.m_pIPSystem->IPMatrix().LoadSwitcherList(); }
    void PumpControllerData() override { m_frame.m_pDeviceLinks->OnControllerData(); }
    void RefreshProjectViewSoon() override { m_frame.m_pPanes->RefreshProjectViewSoon(); }
    void RefreshIPSystemTreeSoon() override {
      if (m_frame.m_pPanes->m_pControllerView->ContentWindow())
        m_frame.m_pPanes->m_pControllerView->RefreshTreeSoon();
    }
    void RefreshScanPanes() override {
      m_frame.m_pPanes->m_pControllerView->RefreshSwitcherList();
      m_frame.m_pOverIP->RefreshOverIPViews();
    }
    // The Devices tree and the tables (sorted anew) are built on later turns, each a turn of its
    // own, as the panes make them: registration's own turn holds only what it registered. The
    // scan's dialog holds the window's input until then.
    void ScanRegistered() override {
      m_frame.m_pViewCommands->UpdateFilterButtons();
      m_frame.m_pIPSystem->IPSwitcher().BuildIPSwitcherFromScan();
      m_frame.RefreshAllSwitchers();
      m_frame.m_pPanes->RefreshProjectViewSoon();
      m_frame.m_pOverIP->RefreshOverIPViewsSoon();
    }
    void ScanRunningChanged(bool running) override { m_frame.OnScanRunning(running); }
    void RunScanDialogModal(CDialogNetScan& dialog) override { m_frame.RunScanDialogModal(dialog); }

  private:
    CMainFrame& m_frame;
  };

  // What the canvas asks of the window: the timer jobs' owners, the zoom control, the designer, the
  // selection, the previews and the log.
  class CanvasHostAdapter : public IFrameCanvasHost {
  public:
    explicit CanvasHostAdapter(CMainFrame& frame) : m_frame(frame) {}
    void OnScanTimer() override { m_frame.m_pScan->NetworkScan().OnScanTimer(); }
    void OnPreviewTimer() override { m_frame.m_pFirmware->Previews().OnPreviewTimer(); }
    void StepSwitcherDownload() override { m_frame.m_pIPSystem->IPMatrix().StepSwitcherDownload(); }
    bool StepFirmwareUpload() override { return m_frame.m_pFirmware->Upload().OnWaitTick(); }
    void OnProjectClockTick() override {
      if (CSProject* project = m_frame.m_pFrameProject->Project())
        project->OnTimeTick();
    }
    bool HasWindow() override { return m_frame.m_bFrameReady != 0; }
    bool IsNetworkMode() override { return m_frame.m_pScan->m_bLanControl != 0; }
    void SetZoom(int percent, bool apply) override { m_frame.m_pBars->SetZoom(percent, apply); }
    void SetFitToWindow(int fit, bool apply) override { m_frame.m_pBars->SetFitToWindow(fit, apply); }
    void AddStatusLine(const QString& text) override { m_frame.AddStatusLine(text); }
    void AddStatusLineTimed(const QString& text) override { m_frame.AddStatusLineTimed(text); }
    void PushUndoCommand(std::unique_ptr<CUndoRecord> record) override {
      m_frame.m_pDesigner->PushUndoCommand(std::move(record));
    }
    void LogButtonPressed(const QString& element) override { m_frame.m_pDesigner->LogButtonPressed(element); }
    void OnProjectReleased(CDeviceProject* project) override { m_frame.m_pDesigner->OnProjectReleased(project); }
    CElement* GetSelectedElement() override { return m_frame.m_pDesigner->m_pSelectedElement; }
    int GetEditMode() override { return m_frame.m_pDesigner->m_nEditMode; }
    void SetEditMode(int mode, bool showProperties) override { m_frame.m_pDesigner->SetEditMode(mode, showProperties); }
    void ShowElementMenu(int x, int y) override { m_frame.m_pDesigner->ShowElementMenu(x, y); }
    void OnCanvasHook(CElement* element, bool notify) override { m_frame.m_pDesigner->OnCanvasHook(element, notify); }
    bool HoldPanelPress(CDeviceProject* project, std::function<void(CDeviceProject&)> press) override {
      return m_frame.m_pSelection->HoldPanelPress(project, std::move(press));
    }
    void ShowObjectProperties(CSDevice* device) override { m_frame.m_pSelection->ShowObjectProperties(device); }
    void SelectIPReceiver(IPReceiverInfo* record) override {
      m_frame.m_pSelection->SelectIPReceiver(record, true, false);
    }
    IODeviceInfo* SelectedSwitcherOutput() override { return m_frame.m_pSelection->m_pSelectedPort; }
    void SelectSwitcherOutput(IODeviceInfo* output, bool force) override {
      m_frame.m_pSelection->SelectSwitcherOutput(output, force);
    }
    CSDevice* NV540DecoderAt(int index) override { return m_frame.m_pOverIP->DecoderAt(index); }
    bool IsPreviewRunning() override { return m_frame.m_pFirmware->Previews().IsRunning(); }
    void StartPreview() override { m_frame.m_pFirmware->Previews().StartPreview(); }
    void StopPreview() override { m_frame.m_pFirmware->Previews().StopPreview(); }
    void NoteUserGroup(int index, bool transmitter) override { m_frame.NoteUserGroup(index, transmitter); }

  private:
    CMainFrame& m_frame;
  };

  // What firmware delivery asks of the window: the timers, the log, the canvas device and the
  // loading dialog of the device the upload is for.
  class FirmwareDeliveryHostAdapter : public IFirmwareDeliveryHost {
  public:
    explicit FirmwareDeliveryHostAdapter(CMainFrame& frame) : m_frame(frame) {}
    void AddTimer(int kind, double seconds) override { m_frame.m_pCanvas->AddTimer(kind, seconds); }
    void KillTimerByKind(int kind) override { m_frame.m_pCanvas->KillTimerByKind(kind); }
    void DropReplySlots() override { m_frame.IPEngine().ReplySlots.clear(); }
    ILoadingDialog* FirmwareLoadingDialog() override {
      for (CSDevice* device :
           {m_frame.m_pSelection->m_pCanvasDevice, m_frame.m_pSelection->m_pSelectedDevice,
            m_frame.m_pDeviceLinks->m_pDirectDevice})
        if (device)
          return device->m_pProgressDialog.get();
      return nullptr;
    }
    void AddStatusLineTimed(const QString& text) override { m_frame.Log().AddStatusLineTimed(text); }
    void PostStatusLine(const QString& line) override { m_frame.Log().PostStatusLine(line); }
    QWidget* DialogParent() override { return &m_frame; }
    CSDevice* CanvasObject() override { return m_frame.m_pSelection->m_pCanvasObject; }
    int RequestNextPreview(CSDevice& sw) override { return m_frame.m_pIPSystem->IPSwitcher().RequestNextPreview(sw); }
    ESTextureCache& TextureCache() override { return m_frame.m_pCanvas->TextureCache(); }
    void InvalidateCanvas() override { m_frame.InvalidateCanvas(); }
    qxms::IMessagePoster* MessagePoster() override { return &m_frame.m_Poster; }

  private:
    CMainFrame& m_frame;
  };

  explicit Hosts(CMainFrame& frame)
      : bars(frame),
        customize(frame),
        selection(frame),
        ipSystem(frame),
        sendBeforeDrop(frame),
        log(frame),
        project(frame),
        panes(frame),
        docking(frame),
        designer(frame),
        devTools(frame),
        designerKeys(frame),
        viewCommands(frame),
        settings(frame),
        deviceLinks(frame),
        overIP(frame),
        scan(frame),
        canvas(frame),
        firmware(frame) {}

  FrameBarsHostAdapter bars;
  CustomizeHostAdapter customize;
  SelectionHostAdapter selection;
  IPSystemHostAdapter ipSystem;
  SendBeforeDropHostAdapter sendBeforeDrop;
  LogHostAdapter log;
  ProjectHostAdapter project;
  PanesHostAdapter panes;
  DockingHostAdapter docking;
  DesignerHostAdapter designer;
  DevToolsHostAdapter devTools;
  DesignerKeysHostAdapter designerKeys;
  ViewCommandsHostAdapter viewCommands;
  FrameSettingsHostAdapter settings;
  DeviceLinksHostAdapter deviceLinks;
  OverIPHostAdapter overIP;
  ScanHostAdapter scan;
  CanvasHostAdapter canvas;
  FirmwareDeliveryHostAdapter firmware;
};

CMainFrame::CMainFrame(std::unique_ptr<IFrameNetwork> network, QWidget* parent, const DeviceLinksMaker& makeDeviceLinks)
    : QMainWindow(parent),
      m_pHosts(std::make_unique<Hosts>(*this)),
      m_pLog(std::make_unique<CFrameLog>(m_pHosts->log, *this)),
      m_pDeviceLinks(makeDeviceLinks ? makeDeviceLinks(m_pHosts->deviceLinks)
                                     : std::make_unique<CDeviceLinks>(m_pHosts->deviceLinks)),
      m_pOverIP(std::make_unique<COverIPRing>(
          m_pHosts->overIP, *this, &m_pDeviceLinks->CommandSocketsView(),
          OverIPLists{m_pDeviceLinks->m_TransmitterDevices, m_pDeviceLinks->m_ReceiverDevices})) {
  InitFolderGlobals(qxms::ProgramFolder());
  m_pBars = std::make_unique<CFrameBars>(m_pHosts->bars, *this, m_Router);
  m_pDocking = std::make_unique<CFrameDocking>(m_pHosts->docking, *this, m_Panes, m_Router);
  m_pCustomize = std::make_unique<CCommandBarCustomize>(m_pHosts->customize, *this, m_Router,
                                                       CFrameBars::BuiltInAccelerators());
  m_pDesigner = std::make_unique<CDesigner>(m_pHosts->designer, *this, m_Router);
  m_pDesignerKeys = std::make_unique<CDesignerKeys>(m_pHosts->designerKeys, *m_pDesigner);
  m_pDevTools = std::make_unique<CDevTools>(m_pHosts->devTools, this);
  m_pCanvas = std::make_unique<CFrameCanvas>(m_pHosts->canvas, *this, IPEngine());
  m_pViewCommands =
      std::make_unique<CViewCommands>(m_pHosts->viewCommands, *this, m_Router, m_pCanvas->Libraries());
  m_pSendBeforeDrop = std::make_unique<CSendBeforeDrop>(m_pHosts->sendBeforeDrop);
  m_pFirmware = std::make_unique<CFirmwareDelivery>(m_pHosts->firmware, QStringLiteral("QXMS/") + QLatin1String(CFrameProject::kVersion + 3));
  m_pSettings = std::make_unique<CFrameSettings>(m_pHosts->settings, *this, QString::fromLatin1(CFrameProject::kVersion));
  m_pSelection = std::make_unique<CSelectionRouting>(m_pHosts->selection, *this, IPEngine());
  CDeviceLinks& links = *m_pDeviceLinks;
  m_pScan = std::make_unique<CScanConnections>(
      m_pHosts->scan, *this, m_Router, IPEngine(), links.CommandSockets(),
      ScanLists{links.m_FoundDevices, links.m_DiscoveredDevices, links.m_TransmitterDevices, links.m_ReceiverDevices,
                links.m_SwitcherDevices, links.m_pConfigDevice},
      network ? std::move(network) : std::make_unique<CHostInterfaces>());
  m_pIPSystem = std::make_unique<CIPSystemCommands>(
      m_pHosts->ipSystem, *this, m_Router, IPEngine(), links.ControllerLink(), links.ControllerTcp(), m_pCanvas->PanelServices(),
      IPSystemLists{links.m_SwitcherDevices, links.m_TransmitterDevices, links.m_ReceiverDevices});

  m_pFrameProject = std::make_unique<CFrameProject>(m_pHosts->project, *this);

  links.AddBuiltInSwitchers();

  m_pPanes = std::make_unique<CFramePanes>(
      m_pHosts->panes, *this, m_Panes, IPEngine(),
      PaneLists{links.m_FoundDevices, links.m_TransmitterDevices, links.m_ReceiverDevices, links.m_SwitcherDevices});
  m_pOverIP->CreatePaneViews();
  m_pPanes->MakePropertiesAndLibraryViews(m_UnsentSettings);
  m_pInputActivity = new CInputActivityFilter(this, [this] { return m_pFrameProject->Project(); });
  m_pInputActivity->SetKeyHook(
      [this](const QKeyEvent& key, bool& activity) { return m_pDesignerKeys->PreTranslateMessage(key, activity); });

  m_pIPSystem->IPMatrix().LoadSwitcherList();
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
  m_pDeviceLinks->CloseDeviceLinks();
  // The direct device's ticks and serial thread end before the window's services do.
  m_pDeviceLinks->DropDirectDevice();
  // Nothing may post to this window any more.
  qxms::IMessagePoster* mine = &m_Poster;
  g_hMainWnd.compare_exchange_strong(mine, nullptr);
  m_pSelection->DropForWindowEnd();  // a panel read for a later turn goes before the image store too
  m_pCanvas->DetachView();
  m_pSelection->m_pCanvasDevice = nullptr;
  m_pSelection->m_pSelectedDevice = nullptr;
  m_pScan->Shutdown();
  m_pDesigner->m_bEmulation = 0;
  m_pDeviceLinks->DeleteDevices();
  m_pSelection->m_pCanvasObject = nullptr;
  m_pFrameProject->m_pProject.reset();
  m_pLog->AttachStatusView(nullptr);
  m_pLog->SetMessagePane(nullptr);
}

static_assert(CMainFrame::kCustomizeCommand == CCommandBarCustomize::kCustomizeCommand);

void CMainFrame::AddStatusLine(const QString& text) { m_pLog->AddStatusLine(text); }
void CMainFrame::AddStatusLineTimed(const QString& text) { m_pLog->AddStatusLineTimed(text); }
bool CMainFrame::SaveStatusLog() { return m_pLog->SaveStatusLog(); }
CChildView* CMainFrame::View() const { return m_pCanvas->View(); }
CRibbonBar* CMainFrame::RibbonBar() const { return m_pBars->RibbonBar(); }
void CMainFrame::InvalidateCanvas() { m_pCanvas->InvalidateCanvas(); }
CIPCommandEngine& CMainFrame::IPEngine() { return m_pOverIP->Engine(); }
void CMainFrame::RefreshAllSwitchers() { m_pIPSystem->IPSwitcher().RefreshAllSwitchers(); }
void CMainFrame::TakeReportedGroups(bool receivers, const std::vector<int>& records) {
  m_pIPSystem->TakeReportedGroups(receivers, records);
}
bool CMainFrame::ConfirmSaveSwitcher() { return m_pIPSystem->IPMatrix().ConfirmSaveSwitcher(); }

bool CMainFrame::Create() {
  if (m_bFrameReady)
    return true;
  resize(kWidth, kHeight);

  if (!m_pCanvas->CreateCanvasView()) {
    qDebug("Failed to create view window\n");
    return false;
  }
  m_pSettings->SetIniPath(g_strAppFolder + QStringLiteral("QXMS.ini"));
  const qxms::CIniFile startSettings(m_pSettings->IniPath());
  m_pSettings->SetStartSettings(&startSettings);
  const auto made = qScopeGuard([this] { m_pSettings->SetStartSettings(nullptr); });
  // Settings that cannot be read are said at once, not only when the window closes.
  if (const QString refused = startSettings.Refused(); !refused.isEmpty())
    m_pLog->AddStatusLineTimed(QStringLiteral("Settings not read: ") + refused + QStringLiteral("\r\n"));
  m_pFirmware->ReadSettings(startSettings);
  m_pViewCommands->ReadWebSettings();
  qxms::SetProjectServer(qxms::ReadProjectServer(
      m_pSettings->IniPath(), qxms::ResourceFolder() + QLatin1String(qxms::kDefaultSettingsFile)));
  View()->StartClockTimer(kClockSeconds);
  m_pInputActivity->Install();

  g_hMainWnd = &m_Poster;
  m_pScan->SetWindow(&m_Poster);
  CDeviceLinks& links = *m_pDeviceLinks;
  links.ControllerLink().SetWindow(&m_Poster);
  links.ControllerLink().SetDrainDeadline(TurnDrainDeadline);
  links.CommandSockets().SetWindow(&m_Poster);
  IPEngine().SetDrainDeadline(TurnDrainDeadline);
  links.CommandSockets().SetStatusLinePoster([this](const QString& line) { m_pLog->PostStatusLine(line); });
  View()->Timers().SetOwnerHandler(kTimerKindDeviceLink, [](void* owner) {
    static_cast<CSDevice*>(owner)->OnTimer();
  });
  View()->Timers().SetJobHandler(kTimerKindControllerLink, [this] { m_pDeviceLinks->ControllerLink().OnTick(); });
  View()->Timers().SetJobHandler(ipswitch::kTimerKindSwitcherPass, [this] { m_pIPSystem->IPSwitcher().OnPassTick(); });
  View()->Timers().SetJobHandler(rescan::kTimerKind, [this] { m_pDeviceLinks->OnRescanTick(); });
  View()->Timers().SetJobHandler(CSendBeforeDrop::kTimerKind, [this] { m_pSendBeforeDrop->OnTick(); });

  m_pScan->ReadNetworkIdentity();
  View()->Timers().SetJobHandler(scan::kTimerKindScanCommand, [this] { m_pScan->NetworkScan().OnCommandStep(); });

  m_Router.AddTarget(&m_CanvasCommands);
  m_Router.AddTarget(&m_FrameCommands);
  // A ribbon or toolbar button leaves the focus in the field being typed in: every command
  // takes its text first, so that a save writes it and a close asks for it.
  m_Router.SetBeforeCommand([this](int) { m_pSelection->TakeTypedField(); });
  RegisterCommandMap();
  m_pDocking->RegisterCommands(m_FrameCommands);
  RegisterScanCommands();
  m_pDesigner->RegisterCommands(m_FrameCommands);
  m_pIPSystem->RegisterPaneCommands(m_FrameCommands);
  m_pFrameProject->RegisterCommands(m_FrameCommands);

  // The status bar measures the window's first text: the font configuration loaded beside the
  // start must be whole by then (the toolkit would otherwise load it again).
  qxms::WaitFontConfigLoad();
  m_pLog->SetMessagePane(m_pBars->CreateStatusBar(m_pLog->LogFrame(), m_FrameCommands));
  if (!m_pLog->MessagePane()) {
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
      m_pLog->AddStatusLineTimed(QStringLiteral("Settings not read: ") + store.Refused() + QStringLiteral("\r\n"));
    m_pCustomize->RestoreCommandBarsState(store.Value(QStringLiteral("CommandBars")));
  }

  connect(&m_Panes, &CDockingPaneManager::AboutRequested, this, &CMainFrame::AppAboutRequested);
  m_pDocking->CreatePanes();
  m_bLimitsRelease = 1;
  m_pDocking->ApplyStartTheme();
  m_pSettings->ReadDockingSettings();

  m_pDocking->ApplyPaneCaptionsAndOptions();
  m_pPanes->AttachPaneViews();
  m_pDocking->LoadControlLayout();

  m_pSettings->ReadWindowPlace();

  m_pFrameProject->FormProjectPaths();
  m_pFrameProject->UpdateTitle();
  m_Router.StartIdleUpdates();
  new CPaneWidths(this);  // owned by the window
  m_bFrameReady = 1;
  return true;
}








void CMainFrame::RegisterCommandMap() {
  CCommandMap& map = m_FrameCommands;
  m_pViewCommands->RegisterCommands(map);
  // The layout switch pane's range comes after the layout presets, which win for 4200-4208.
  map.AppendCommand(4200, 4208, [this](int id) { m_pBars->OnLayoutSwitch(id); });
  map.OnCommand(2789, 2792, [this](int id) { m_pDocking->OnOffice2007Theme(id); });
  m_pDocking->RegisterThemeCommands(map);
  map.OnCommand(CFrameBars::kZoomPercentPane, [this] { m_pBars->OnZoomIndicator(); });
  map.OnCommand(kStopCommunications, [this] { IPEngine().OnStopCommunications(); });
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


int CMainFrame::OnControllerData(uintptr_t, intptr_t) {
  m_pDeviceLinks->OnControllerData();
  return 1;
}

int CMainFrame::OnControllerClosed(uintptr_t wParam, intptr_t) {
  m_pDeviceLinks->OnControllerClosed(wParam);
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
  m_pDeviceLinks->OnCommData(wParam, lParam);
  return 1;
}

int CMainFrame::OnBootloaderDone(uintptr_t, intptr_t) {
  m_pDeviceLinks->OnBootloaderDone();
  return 1;
}
int CMainFrame::OnPreviewImage(uintptr_t, intptr_t lParam) { return m_pFirmware->Previews().OnPreviewImage(lParam); }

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
  m_pDeviceLinks->CloseDeviceLinks();
  // Nothing asked for a later turn runs on a window that has closed.
  m_pSelection->DropCanvasSoon();
  if (m_pPanes->m_pControllerView)
    m_pPanes->m_pControllerView->DropPendingChoice();
  m_pSettings->OnDestroy();
  QMainWindow::closeEvent(e);
}



// --- the network scan and the connect commands (scan/scanconnections.h)

void CMainFrame::RegisterScanCommands() { m_pScan->RegisterCommands(m_FrameCommands); }

void CMainFrame::CloseScanLinks(bool keepConfiguration, bool allSlots) {
  m_pDeviceLinks->CloseScanLinks(keepConfiguration);
  if (allSlots) {
    m_pSelection->m_pCanvasObject = nullptr;
    m_pSelection->m_pSelectedPort = nullptr;
    IPEngine().SelectedTx = IPEngine().SelectedRx = -1;
  }
}

void CMainFrame::OnScanRunning(bool running) {
  // The scan's end shows its switcher's panel: its memory is made while the scan waits for
  // replies, a second in.
  if (CChildView* view = View(); running && view)
    QTimer::singleShot(kPanelMemoryAheadMs, view, [view] { view->MakePanelMemoryAhead(); });
}

void CMainFrame::RunScanDialogModal(CDialogNetScan& dialog) {
  // The dialog blocks the window: its close button is watched for the dialog's life.
  const CWindowCloseWatch watch(this);
  dialog.DoModal();
}

void CMainFrame::ClearProperties() { m_pPanes->m_pPropertiesView->ShowObject(CDialogProperties::PAGE_NONE, nullptr); }

