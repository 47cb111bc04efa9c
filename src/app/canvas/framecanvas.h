// The canvas as the main window holds it: the canvas view, its owner-less timers and the timer
// jobs' dispatch, the texture cache and the element libraries that draw with it, and the switcher
// panel logic with its services. It is the canvas's host (ICanvasHost); the jobs stay their
// owners', and what it needs of them and of the window it asks through IFrameCanvasHost.
#pragma once

#include "app/canvas/framepanelservices.h"
#include "project/childview.h"
#include "project/estexture.h"
#include "project/library.h"
#include "switcherpanel/panellogic.h"

#include <QString>
#include <functional>
#include <memory>
#include <span>

class CDeviceProject;
class CElement;
class CIPCommandEngine;
class CSDevice;
class CUndoRecord;
class QMainWindow;
struct IODeviceInfo;
struct IPReceiverInfo;

// What the canvas asks of the window: the timer jobs' owners, the zoom control, the designer, the
// selection, the previews and the log.
class IFrameCanvasHost {
public:
  virtual ~IFrameCanvasHost() = default;
  // --- the timer jobs, by their owners
  virtual void OnScanTimer() = 0;           // 5: the scan
  virtual void OnPreviewTimer() = 0;        // 23: the previews
  virtual void StepSwitcherDownload() = 0;  // 28: the IP matrix
  // Kind 4 without the wait dialog: a step of the TFTP upload; false when none runs.
  virtual bool StepFirmwareUpload() = 0;
  // 2000: the control-system project's clock step (nothing without a project).
  virtual void OnProjectClockTick() = 0;

  // --- the window
  // False until the window is built.
  virtual bool HasWindow() = 0;
  // The LAN-control switch (set by a network scan, cleared by a direct connection).
  virtual bool IsNetworkMode() = 0;
  // The zoom control's state; `apply` passes a change on to the canvas.
  virtual void SetZoom(int percent, bool apply) = 0;
  virtual void SetFitToWindow(int fit, bool apply) = 0;
  virtual void AddStatusLine(const QString& text) = 0;
  virtual void AddStatusLineTimed(const QString& text) = 0;

  // --- the designer: its selection, edit mode, undo history, Element menu and emulator log
  virtual void PushUndoCommand(std::unique_ptr<CUndoRecord> record) = 0;
  virtual void LogButtonPressed(const QString& element) = 0;
  virtual void OnProjectReleased(CDeviceProject* project) = 0;
  virtual CElement* GetSelectedElement() = 0;
  virtual int GetEditMode() = 0;
  virtual void SetEditMode(int mode, bool showProperties) = 0;
  virtual void ShowElementMenu(int x, int y) = 0;
  virtual void OnCanvasHook(CElement* element, bool notify) = 0;

  // --- the selection (CSelectionRouting)
  virtual bool HoldPanelPress(CDeviceProject* project, std::function<void(CDeviceProject&)> press) = 0;
  virtual void ShowObjectProperties(CSDevice* device) = 0;
  virtual void SelectIPReceiver(IPReceiverInfo* record) = 0;
  virtual IODeviceInfo* SelectedSwitcherOutput() = 0;
  virtual void SelectSwitcherOutput(IODeviceInfo* output, bool force) = 0;

  // --- the switcher panels' units and previews
  virtual CSDevice* NV540DecoderAt(int index) = 0;
  virtual bool IsPreviewRunning() = 0;
  virtual void StartPreview() = 0;
  virtual void StopPreview() = 0;
  // The record at `index` holds a route the user set that its unit does not have yet.
  virtual void NoteUserGroup(int index, bool transmitter) = 0;
};

class CFrameCanvas : public ICanvasHost {
public:
  // `window`: the canvas's parent, whose central widget and focus it becomes; `engine`: the
  // video-over-IP request ring whose timers (kinds 1, 2 and 4) the canvas ticks and whose
  // receiver table the switcher panels read.
  CFrameCanvas(IFrameCanvasHost& host, QMainWindow& window, CIPCommandEngine& engine);
  ~CFrameCanvas() override;
  CFrameCanvas(const CFrameCanvas&) = delete;
  CFrameCanvas& operator=(const CFrameCanvas&) = delete;

  // Makes the canvas view, the window's central widget; the libraries draw their previews for it.
  bool CreateCanvasView();
  // The window goes: the shown project leaves the canvas (before the image store its pictures come
  // from), the clock stops and the canvas calls this host no more.
  void DetachView();
  // The canvas; null before the window is made.
  CChildView* View() const { return m_wndView; }

  // The canvas's owner-less timers.
  void AddTimer(int kind, double seconds);
  void KillTimerByKind(int kind);
  // The canvas paints again.
  void InvalidateCanvas();

  ESTextureCache& TextureCache() { return m_TextureCache; }
  CLibrary& Library(int i) { return m_Libraries[i]; }
  std::span<CLibrary> Libraries() { return m_Libraries; }
  // What the IP system's panels and the devices call the switcher panel logic through.
  CFramePanelServices& PanelServices() { return m_PanelServices; }
  // The switcher panel logic the devices drive their panels through (tests may put a fake).
  ISwitcherPanelLogic* SwitcherPanelLogic() { return m_pPanelLogic; }
  ISwitcherPanelLogic* m_pPanelLogic = &m_SwitcherPanel;
  // The canvas always emulates; a test clears it to reach the designer paths.
  bool m_bCanvasOwner = true;

  // --- ICanvasHost
  void OnCommandTimer() override;
  void OnReplyTimeout() override;
  // Without a wait dialog the tick steps the TFTP upload; with neither, kind 4 stops.
  void OnWaitTimer() override;
  void OnScanTimer() override { m_host.OnScanTimer(); }
  void OnPreviewTimer() override { m_host.OnPreviewTimer(); }
  void OnSwitcherLoadTimer() override { m_host.StepSwitcherDownload(); }
  void OnProjectClockTick() override { m_host.OnProjectClockTick(); }
  void OnCanvasZoomChanged(int zoom) override { m_host.SetZoom(zoom, false); }
  bool IsNetworkMode() const override { return m_host.IsNetworkMode(); }
  void AddStatusLineTimed(const QString& text) override { m_host.AddStatusLineTimed(text); }
  void ShowCanvasMessage(const QString& text) override;
  void PushUndoCommand(std::unique_ptr<CUndoRecord> record) override;
  bool IsCanvasOwner() const override { return m_bCanvasOwner; }
  void LogButtonPressed(const QString& element) override { m_host.LogButtonPressed(element); }
  ESTextureCache* ImageStore() override { return &m_TextureCache; }
  void StopPreview() override { m_host.StopPreview(); }
  bool HasWindow() const override { return m_host.HasWindow(); }
  void SetZoom(int percent, bool apply) override { m_host.SetZoom(percent, apply); }
  void SetFitToWindow(int fit, bool apply) override { m_host.SetFitToWindow(fit, apply); }
  void OnProjectReleased(CDeviceProject* project) override { m_host.OnProjectReleased(project); }
  bool HoldPanelPress(CDeviceProject* project, std::function<void(CDeviceProject&)> press) override;
  CElement* GetSelectedElement() const override { return m_host.GetSelectedElement(); }
  int GetEditMode() const override { return m_host.GetEditMode(); }
  void SetEditMode(int mode, bool showProperties) override { m_host.SetEditMode(mode, showProperties); }
  void ShowElementMenu(int x, int y) override { m_host.ShowElementMenu(x, y); }
  void OnCanvasHook(CElement* element, bool notify) override { m_host.OnCanvasHook(element, notify); }

private:
  IFrameCanvasHost& m_host;
  QMainWindow& m_window;
  CIPCommandEngine& m_engine;
  CChildView* m_wndView = nullptr;  // a child of the window
  CFramePanelServices m_PanelServices;
  CSwitcherPanelLogic m_SwitcherPanel{&m_PanelServices, &m_PanelServices};
  ESTextureCache m_TextureCache;
  // The element libraries, drawing with the texture cache above.
  CLibrary m_Libraries[2];
};
