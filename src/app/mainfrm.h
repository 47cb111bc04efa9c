// The main window: owner of the program's long-lived state. Its construction builds what it
// owns and forms the folder texts; Create() builds the window (canvas, network identity, status
// bar, menus, docking panes, project path, title). The state and operations of each subsystem
// live in that subsystem's components; the main window holds them and forwards where others
// call it by name. It stays in src/app, above the jobs' folders: it is the window every job
// serves, and the one file that builds and wires them all.
#pragma once

#include "app/docking/dockingpanes.h"
#include "app/frameseams.h"
#include "panels/unsentsettings.h"
#include "platform/message.h"
#include "ui/commandrouter.h"

#include <QMainWindow>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CChildView;
class CCommandBarCustomize;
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
class CInputActivityFilter;
class CIPCommandEngine;
class CIPSystemCommands;
class COverIPRing;
class CRibbonBar;
class CScanConnections;
class CSelectionRouting;
class CSendBeforeDrop;
class CViewCommands;
class IDeviceLinksHost;
class QCloseEvent;
class QShowEvent;

class CMainFrame : public QMainWindow {
  Q_OBJECT
public:
  static constexpr int kWidth = 1400;
  static constexpr int kHeight = 800;
  static constexpr int kCanvasViewId = 59648;

  // `network` replaces the host's interface list (tests give their own addresses);
  // `makeDeviceLinks` builds the device links on the window's host (tests give their own).
  using DeviceLinksMaker = std::function<std::unique_ptr<CDeviceLinks>(IDeviceLinksHost&)>;
  explicit CMainFrame(std::unique_ptr<IFrameNetwork> network = nullptr, QWidget* parent = nullptr,
                      const DeviceLinksMaker& makeDeviceLinks = {});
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
  // The command runs once the current event is done.
  virtual void PostCommand(int id);

  // --- the status log, its message line and the Status pane's buttons (log/framelog.h)
  CFrameLog& Log() const { return *m_pLog; }
  void AddStatusLine(const QString& text);
  void AddStatusLineTimed(const QString& text);
  bool SaveStatusLog();

  // --- the canvas, its timers and timer jobs, the texture cache, the element libraries and the
  //     switcher panel logic (canvas/framecanvas.h): the canvas's host is the canvas
  CFrameCanvas& Canvas() { return *m_pCanvas; }
  CChildView* View() const;
  // Virtual: tests count the repaints asked for.
  virtual void InvalidateCanvas();

  // --- ribbon, status bar, zoom control and the print-preview hook (ribbon/framebars.h)
  CFrameBars& Bars() { return *m_pBars; }
  CRibbonBar* RibbonBar() const;

  // --- customizing the command bars, their keys and the control factory
  //     (customize/commandbarcustomize.h)
  static constexpr int kCustomizeCommand = 35001;  // checked against the component in mainfrm.cpp
  CCommandBarCustomize& Customize() { return *m_pCustomize; }

  // The text between the first "<tag>" and the first "</tag>" after it; empty when either is
  // missing or the tag is empty.
  static QString GetTagValue(const QString& text, const QString& tag);

  // --- the devices and their links (devices/devicelinks.h): the device lists, the direct
  //     device, the controller TCP link, the command sockets, the devices' ticks, the rescan
  CDeviceLinks& DeviceLinks() { return *m_pDeviceLinks; }

  // --- the firmware download's needs: the web copies, the TFTP upload and the previews are
  //     firmware delivery's (firmware/firmwaredelivery.h)
  CFirmwareDelivery& Firmware() { return *m_pFirmware; }

  // --- the video-over-IP request ring, its wait dialog and the IP Receivers and IP
  //     Transmitters panes (overip/overipring.h): the engine's host is the ring
  COverIPRing& OverIP() { return *m_pOverIP; }
  CIPCommandEngine& IPEngine();
  // The record at `index` holds a group the user set (a route) that its unit does not have yet:
  // the record of unsent settings lists it, so a command that drops units asks about it.
  void NoteUserGroup(int index, bool transmitter);
  void RefreshAllSwitchers();
  // The scan's own switcher takes the groups; its panel shows the outputs whose route moved.
  virtual void TakeReportedGroups(bool receivers, const std::vector<int>& records);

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

  // --- selection and Properties routing (selection/selectionrouting.h): one selection for the
  //     whole program decides what Properties shows and which device link is open, and brings
  //     a device's panel onto the canvas
  CSelectionRouting& Selection() { return *m_pSelection; }

  // --- the IP system (ipsystem/ipsystemcommands.h): the IP switcher model with the scan
  //     switchers, the IP matrix commands, the edited switcher's files and its download, the IP
  //     System pane's edits
  CIPSystemCommands& IPSystem() { return *m_pIPSystem; }

  // --- the pane views, the network trees and the controller choice (panes/framepanes.h): the
  //     panes' and the Properties panels' frame
  CFramePanes& Panes() { return *m_pPanes; }

  // --- the network scan and the connect commands 492 to 496 (scan/scanconnections.h); the
  //     selection slots and the direct device they close and make are the window's
  CScanConnections& Scan() { return *m_pScan; }
  // The question every command that drops units asks first, and the sends of its Yes.
  CSendBeforeDrop& SendBeforeDrop() { return *m_pSendBeforeDrop; }
  // The edited switcher's save question, asked by the scan, the close and the panes.
  virtual bool ConfirmSaveSwitcher();
  // Closes the direct device (deleted), the canvas and selected devices' links and empties the
  // selection; `keepConfiguration` for command 493, `allSlots` false for 494-496.
  void CloseScanLinks(bool keepConfiguration, bool allSlots);
  void ClearProperties();
  // A scan began or ended: while it runs the canvas makes the scan switcher's panel memory
  // ahead (tests watch the end).
  virtual void OnScanRunning(bool running);
  // The scan's dialog, modal over the window with its close button watched (tests drive it).
  virtual void RunScanDialogModal(CDialogNetScan& dialog);

  // --- the project, its path, title and transfer (project/frameproject.h)
  CFrameProject& Project() const { return *m_pFrameProject; }
  // --- docking panes, layout files, docking options and themes (docking/framedocking.h)
  CFrameDocking& Docking() { return *m_pDocking; }
  // --- the designer: edit commands, the Element and New Element menus, emulation on and off,
  //     its undo history and the emulator's log (designer/designer.h)
  CDesigner& Designer() { return *m_pDesigner; }
  // --- the developer file utilities, cursors and helpers (devtools/devtools.h)
  CDevTools& DevTools() { return *m_pDevTools; }
  // --- the designer keyboard (keys/designerkeys.h): each key press of the window's own widgets
  //     goes there before the window's shortcuts
  CDesignerKeys& DesignerKeys() { return *m_pDesignerKeys; }
  // --- view, help and file commands and the command map's own rows, sample controls,
  //     galleries, device filter and ribbon context (view/viewcommands.h)
  CViewCommands& ViewCommands() { return *m_pViewCommands; }
  // --- settings file and shut-down (settings/framesettings.h): "QXMS.ini", the toolkit store
  //     and the close's questions
  CFrameSettings& Settings() { return *m_pSettings; }

  // --- the window's own state
  int m_bFrameReady = 0;  // set when Create() completes
  int m_bLimitsRelease = 0;
  int m_bFirmwareControls = 0;  // the Properties panels show their firmware controls

signals:
  // The About command; the application object answers it.
  void AppAboutRequested();

protected:
  bool event(QEvent* e) override;
  void showEvent(QShowEvent* e) override;
  // The handlers of the scan and connect commands 492 to 496 (the scan and connections register them).
  virtual void RegisterScanCommands();
  void closeEvent(QCloseEvent* e) override;

private:
  // The main window's command map: the view commands' rows first, then each part's ids.
  void RegisterCommandMap();

  // What each component asks of the window, answered by one adapter each (mainfrm.cpp): made
  // first and going last, so that every component finds its host for its whole life.
  struct Hosts;
  std::unique_ptr<Hosts> m_pHosts;

  // The components in the order they are made (the ones made in the constructor's body hold
  // nothing until then) and go in reverse.
  std::unique_ptr<CFrameBars> m_pBars;
  std::unique_ptr<CCommandBarCustomize> m_pCustomize;
  std::unique_ptr<CSelectionRouting> m_pSelection;
  std::unique_ptr<CIPSystemCommands> m_pIPSystem;

  // Every unit's settings the user set and the unit does not have; the panels show it. Made
  // before the devices, so that a device going at the end still finds it.
  CUnsentSettings m_UnsentSettings;
  std::unique_ptr<CSendBeforeDrop> m_pSendBeforeDrop;
  // The status log, made before the request ring and every job after it, and going after them;
  // then the project and its transfer (made in the constructor's body), which go before the log.
  std::unique_ptr<CFrameLog> m_pLog;
  std::unique_ptr<CFrameProject> m_pFrameProject;
  std::unique_ptr<CFramePanes> m_pPanes;  // the pane views

public:
  // The docking panes' manager: the docking drives it, the panes' views live in it.
  CDockingPaneManager m_Panes;

private:
  std::unique_ptr<CFrameDocking> m_pDocking;
  std::unique_ptr<CDesigner> m_pDesigner;
  std::unique_ptr<CDevTools> m_pDevTools;
  std::unique_ptr<CDesignerKeys> m_pDesignerKeys;
  std::unique_ptr<CViewCommands> m_pViewCommands;
  std::unique_ptr<CFrameSettings> m_pSettings;

  CCommandMap m_CanvasCommands;
  CCommandMap m_FrameCommands;
  CCommandRouter m_Router;
  qxms::QtMessagePoster m_Poster{this};
  // The devices and their links, made before the jobs that fill and use them and going after
  // them; made after the unsent-settings record and going before what the devices call.
  std::unique_ptr<CDeviceLinks> m_pDeviceLinks;
  // The video-over-IP request ring (overip/overipring.h), made with the window: the scan, made
  // after it, fills it and goes before it.
  std::unique_ptr<COverIPRing> m_pOverIP;
  // The scan and connections (made in the constructor): they go before the ring and its sockets.
  std::unique_ptr<CScanConnections> m_pScan;
  // The canvas (made in the constructor, its view in Create()): it goes before the scan.
  std::unique_ptr<CFrameCanvas> m_pCanvas;
  std::unique_ptr<CFirmwareDelivery> m_pFirmware;

  bool m_bFirstExposePrepared = false;
  // The user's input stamps the project's idle clock (a child of the window).
  CInputActivityFilter* m_pInputActivity = nullptr;
};
