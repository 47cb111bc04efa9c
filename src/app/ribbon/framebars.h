// The window's bars: the ribbon (its tabs, groups, application menu, Options popup and About
// button), the status bar (the message pane, the lock indicators, the zoom panes), the zoom
// control's state, the pane order of F6 and the print-preview hook. The window owns it; it
// reaches the window only through IFrameBarsHost and the window widget it is handed.
#pragma once

#include "ui/shortcuttable.h"

#include <QString>
#include <vector>

class CChildView;
class CCommandMap;
class CCommandRouter;
class CLogFrame;
class CMessagePane;
class CRibbonBar;
class QMainWindow;
class QObject;
class QPoint;
class QStatusBar;
class QWidget;
struct CreateControlRecord;

// What the bars ask of the window.
class IFrameBarsHost {
public:
  virtual ~IFrameBarsHost() = default;
  // The canvas: it takes the zoom, and F6 reaches it first; null before the window is made.
  virtual CChildView* CanvasView() = 0;
  // Sends the command, as a control or a key would.
  virtual void RunCommand(int id) = 0;
  // Customizing's control factory, context menu, key texts and options for the ribbon.
  virtual int CreateControl(CreateControlRecord& record) = 0;
  virtual void OnRibbonContextMenu(const QPoint& globalPos) = 0;
  virtual QString ShortcutText(int id) = 0;
  virtual void ApplyCommandBarOptions() = 0;
  // The docking panes' part of the print preview.
  virtual void SetPanesPreviewMode(bool preview) = 0;
};

class CFrameBars {
public:
  static constexpr int kStatusBarId = 59393;
  static constexpr int kZoomPercentPane = 4210;
  static constexpr int kZoomSliderPane = 4211;
  static constexpr int kLayoutSwitchPane = 4209;

  // `window`: the bars are its menu widget and status bar; `router`: what their controls run.
  CFrameBars(IFrameBarsHost& host, QMainWindow& window, CCommandRouter& router);
  CFrameBars(const CFrameBars&) = delete;
  CFrameBars& operator=(const CFrameBars&) = delete;

  // --- status bar: the message pane (it shares `log`'s frame), the lock indicators lit by
  //     `commands`' update rows, the zoom panes; null when the window has no status bar
  CMessagePane* CreateStatusBar(CLogFrame& log, CCommandMap& commands);
  // A status bar pane by its id (0 is the message pane); null when there is none.
  QWidget* FindStatusPane(int id) const;
  std::vector<int> StatusPaneIds() const;

  // --- ribbon
  bool CreateRibbonBar();
  CRibbonBar* RibbonBar() const { return m_pRibbon; }
  // The accelerator table the window is built with, and where a reset of the keys returns.
  static std::vector<CShortcutTable::Entry> BuiltInAccelerators();
  // F6 and Shift+F6: the focus goes to the next or previous visible pane (the canvas first).
  void OnNextPane(bool previous);

  // --- zoom: the control's state; `apply` passes a change on to the canvas
  int Zoom() const { return m_nZoom; }
  int FitToWindow() const { return m_bFitToWindow; }
  void SetZoom(int percent, bool apply);
  void SetFitToWindow(int fit, bool apply);
  // The zoom slider runs from 0 to 1000 with 100 % at 500.
  static int ZoomFromSliderPos(int position);
  static int SliderPosFromZoom(int percent);
  // A zoom slider's notification: `scrollCode` as a scroll bar's; only a slider control acts.
  void OnZoomSlider(QObject* control, int scrollCode, int position);
  void OnZoomIndicator();       // command 4210
  void OnLayoutSwitch(int id);  // commands 4200 to 4208

  // --- the print-preview hook
  // What the window's own preview switch (the status bar) restores.
  struct CPrintPreviewState {
    bool statusBarHidden = false;
  };
  // The flag goes to the command bars, then to the docking panes, then to the window's own
  // switch: the status bar goes while the preview shows.
  void OnSetPreviewMode(bool preview, CPrintPreviewState* state);
  bool m_bPreviewMode = false;

  int m_nZoom = 100;
  int m_bFitToWindow = 0;

private:
  void SetFramePreviewMode(bool preview, CPrintPreviewState* state);
  // The zoom percent pane (4210) and the zoom slider (4211) at the right of the status bar.
  void CreateZoomPanes(QStatusBar* bar);
  // The panes show `percent`: the slider's position without a notification, and its text.
  void ShowZoomInPanes(int percent);

  IFrameBarsHost& m_host;
  QMainWindow& m_window;
  CCommandRouter& m_Router;
  CRibbonBar* m_pRibbon = nullptr;  // the window's menu widget once built
};
