// The main window as the tests of its jobs drive it: the window itself, built by the harness's
// own source, and the components its jobs live in. A test includes this and the headers of the
// components it reaches, not the window's header, so a change to the window's declarations
// rebuilds the harness and the few tests of the window itself, not every test that drives a job
// through it. The hooks stand where a test used to override one of the window's steps.
#pragma once

#include "app/docking/dockingpanes.h"
#include "app/frameseams.h"  // the network seam, whole for the default argument

#include <QMainWindow>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CChildView;
class CCommandBarCustomize;
class CCommandMap;
class CCommandRouter;
class CDesigner;
class CDesignerKeys;
class CDeviceLinks;
class CDevTools;
class CDialogNetScan;
class CFirmwareDelivery;
class CFrameBars;
class CFrameCanvas;
class CFrameDocking;
class CFrameLog;
class CFramePanes;
class CFrameProject;
class CFrameSettings;
class CIPCommandEngine;
class CIPSystemCommands;
class CMainFrame;
class COverIPRing;
class CQXToolApp;
class CRibbonBar;
class CScanConnections;
class CSDevice;
class CSelectionRouting;
class CSendBeforeDrop;
class CViewCommands;
class IDeviceLinksHost;
class QString;

class CTestWindow {
  class Frame;
  std::unique_ptr<Frame> m_pFrame;  // the window this one made; none when it views the program's
  CMainFrame& m_frame;              // first: the references below name its parts

public:
  using DeviceLinksMaker = std::function<std::unique_ptr<CDeviceLinks>(IDeviceLinksHost&)>;
  using Base = std::function<void()>;

  // Each hook, when set, runs in place of the window's own step; `base` runs the window's own.
  struct Hooks {
    // The scan's dialog, modal over the window.
    std::function<void(CDialogNetScan& dialog, const Base& base)> runScanDialog;
    // A scan began or ended.
    std::function<void(bool running, const Base& base)> scanRunning;
    // The scan's own switcher takes reported groups.
    std::function<void(bool receivers, const std::vector<int>& records, const Base& base)> reportedGroups;
    // A repaint of the canvas asked for.
    std::function<void(const Base& base)> invalidateCanvas;
    // The edited switcher's save question.
    std::function<bool()> confirmSaveSwitcher;
    // A command posted to run once the current event is done.
    std::function<void(int id, const Base& base)> postCommand;
  };

  // `network` replaces the host's interface list (null: the window's own); `makeDeviceLinks`
  // builds the device links on the window's host (empty: the window's own).
  explicit CTestWindow(std::unique_ptr<IFrameNetwork> network = nullptr, const DeviceLinksMaker& makeDeviceLinks = {});
  // The window the program's own start made (CQXToolApp::InitInstance, which must have
  // succeeded), for the tests and benches of the start: the hooks do not reach it, and the
  // application keeps it (no call here after the application went).
  explicit CTestWindow(const CQXToolApp& app);
  virtual ~CTestWindow();
  CTestWindow(const CTestWindow&) = delete;
  CTestWindow& operator=(const CTestWindow&) = delete;

  Hooks hooks;

  // The window as a widget (show, grab, close, its geometry and children).
  QMainWindow& Window() const;

  bool Create();
  bool SendCommand(int id);
  void PostCommand(int id);
  CCommandRouter& Router();
  CCommandMap& FrameCommands();
  CCommandMap& CanvasCommands();
  // The handler of the posted message that announces command replies.
  int OnIPCommandData(uintptr_t wParam, intptr_t lParam);

  CFrameLog& Log() const;
  void AddStatusLine(const QString& text);
  void AddStatusLineTimed(const QString& text);
  bool SaveStatusLog();

  CFrameCanvas& Canvas();
  CChildView* View() const;
  void InvalidateCanvas();
  CFrameBars& Bars();
  CRibbonBar* RibbonBar() const;
  CCommandBarCustomize& Customize();
  CDeviceLinks& DeviceLinks();
  CFirmwareDelivery& Firmware();
  COverIPRing& OverIP();
  CIPCommandEngine& IPEngine();
  void RefreshAllSwitchers();
  // The scan's own switcher takes the groups (the window's step, hooks included).
  void TakeReportedGroups(bool receivers, const std::vector<int>& records);
  CSelectionRouting& Selection();
  CIPSystemCommands& IPSystem();
  CFramePanes& Panes();
  CScanConnections& Scan();
  CSendBeforeDrop& SendBeforeDrop();
  bool ConfirmSaveSwitcher();
  void ClearProperties();
  CFrameProject& Project() const;
  CFrameDocking& Docking();
  CDesigner& Designer();
  CDevTools& DevTools();
  CDesignerKeys& DesignerKeys();
  CViewCommands& ViewCommands();
  CFrameSettings& Settings();
  // The docking panes' manager, by the name the window holds it.
  CDockingPaneManager& m_Panes;
  // The firmware controls' display switch.
  int& FirmwareControls();
};
