// The canvas: the central view of the main window. It shows the shown panel project as one
// landscape page over a tablet screen picture, scaled by a zoom or fitted to the window,
// centred in a light-grey area with scroll bars when the page is larger; it saves PNG
// snapshots of the page; and it hosts the timer service of the whole program.
#pragma once

#include "pagemodel/touchtimer.h"
#include "project/canvaslayout.h"
#include "project/timerservice.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QString>
#include <array>
#include <memory>

class CDeviceProject;
class ESTextureCache;
class CUndoRecord;

// What the canvas needs of the main window, which lies above it.
class ICanvasHost {
public:
  virtual ~ICanvasHost() = default;
  // The main window's periodic jobs, by timer kind.
  virtual void OnCommandTimer() = 0;       // 1: the IPTV_CMD request scheduler
  virtual void OnReplyTimeout() = 0;       // 2: the reply time-out
  virtual void OnWaitTimer() = 0;          // 4: the wait countdown and TFTP upload step
  virtual void OnScanTimer() = 0;          // 5: the scan progress
  virtual void OnPreviewTimer() = 0;       // 23: the preview requests
  virtual void OnSwitcherLoadTimer() = 0;  // 28: one step of the switcher download
  // Timer 2000: the control-system project's clock step (nothing without a project).
  virtual void OnProjectClockTick() = 0;
  // Fit-to-window changed the zoom: the zoom control follows without passing it back.
  virtual void OnCanvasZoomChanged(int zoom) = 0;
  // Set at start and by a network scan, cleared by a direct connection.
  virtual bool IsNetworkMode() const = 0;
  virtual void AddStatusLineTimed(const QString& text) = 0;
  // A message box with an OK button.
  virtual void ShowCanvasMessage(const QString& text) = 0;
  // A finished canvas drag's record for the designer's undo history, which takes it over.
  virtual void PushUndoCommand(std::unique_ptr<CUndoRecord> record) = 0;
  // --- what a shown panel project uses of its owner
  // Property changes of an owned project reach only the runtime copies.
  virtual bool IsCanvasOwner() const = 0;
  // The emulator log line of a completed button press.
  virtual void LogButtonPressed(const QString& element) = 0;
  // The image store the project's scene draws pictures from.
  virtual ESTextureCache* ImageStore() = 0;
};

class CChildView : public QAbstractScrollArea, public IElementTimers {
  Q_OBJECT
public:
  static constexpr int kViewId = 59648;
  static constexpr char kSnapshotsExhausted[] =
      "App possible Snapshot files exist, please, remove some and try again.";

  explicit CChildView(QWidget* parent = nullptr);
  ~CChildView() override;

  // The main window, from the creation of its client area on (null before).
  void SetMainFrame(ICanvasHost* host) { m_pMainWnd = host; }
  ICanvasHost* MainFrame() const { return m_pMainWnd; }
  // Loads the pictures from `folder`; a picture that cannot be read stays empty.
  void LoadPictures(const QString& folder);

  // --- the timer service
  CTimerService& Timers() { return m_Timers; }
  void AddTimer(void* owner, double seconds, int kind) { m_Timers.AddTimer(owner, seconds, kind); }
  void KillTimerForObject(const void* owner) { m_Timers.KillTimerForObject(owner); }
  void KillTimerByKind(int kind) { m_Timers.KillTimerByKind(kind); }
  bool HasObjectTimers() const { return m_Timers.HasObjectTimers(); }
  void StartClockTimer(double seconds) { m_Timers.StartClockTimer(seconds); }
  void StopClockTimer() { m_Timers.StopClockTimer(); }
  void AddTouchTimer(ITouchTimerElement* element, double seconds) override;
  void KillTouchTimer(ITouchTimerElement* element) override;

  // --- layout and painting
  void UpdateProjectLayout();
  void SetZoom(int percent);
  void SetFitToWindow(int fit);
  // The remaining display options; painting does not depend on them yet. Each setter does
  // nothing when the value is the stored one.
  void SetFrameStyle(int style);
  // Options 1..4 set or clear page-layer flag bits 0x10, 0x08, 0x04, 0x02 (0x01 stays set).
  void SetPageLayerOption(int option, int on);
  void SetShowGrid(int on) { SetFlag(m_bShowGrid, on); }
  void SetSnapToGrid(int on) { SetFlag(m_bSnapToGrid, on); }
  void SetShowRulers(int on) { SetFlag(m_bShowRulers, on); }
  void SetRulersToGrid(int on) { SetFlag(m_bRulersToGrid, on); }
  int ShowGrid() const { return m_bShowGrid; }
  int SnapToGrid() const { return m_bSnapToGrid; }
  int ShowRulers() const { return m_bShowRulers; }
  int RulersToGrid() const { return m_bRulersToGrid; }
  int PageLayerFlags() const { return m_nPageLayerFlags; }
  int Zoom() const { return m_nZoom; }
  int FitToWindow() const { return m_bFitToWindow; }
  // The page image at the render scale r: the screen picture (or white) and the project's
  // scene, with the overlays. Everything the canvas shows or saves is drawn here.
  QImage RenderPage(float r) const;
  // Shows the project (not owned; null shows none). Its element timers run here.
  void SetProject(CDeviceProject* project);
  CDeviceProject* GetProject() const { return m_pProject; }
  // The whole client area of the given size as the paint shows it; lays the page out first.
  QImage RenderCanvas(int clientWidth, int clientHeight);
  const CanvasLayout& Layout() const { return m_Layout; }
  // The next paint saves the page as a PNG snapshot; when every name is taken the main window
  // says so once.
  void RequestSnapshot();
  // Saves the page at 100 % under the first free snapshot name; that name, or empty when all
  // are taken. A failed write is not reported.
  QString SaveSnapshot();

  int m_bBlinkEnabled = 1;
  bool m_bBlinkPhase = false;
  bool m_bPainting = false;

protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void scrollContentsBy(int dx, int dy) override;

private:
  void SetFlag(int& flag, int on);
  void OnBlinkTick();
  void ApplyScrollRanges();
  void OnScrollAction(bool horizontal, int action);

  ICanvasHost* m_pMainWnd = nullptr;
  CTimerService m_Timers;
  CDeviceProject* m_pProject = nullptr;  // the shown panel project, not owned
  bool m_bStatusBar = false;
  CanvasRect m_PageRect, m_FrameRect;    // portrait page pixels; zero without a project
  int m_nFrameStyle = 1;
  std::array<int, 4> m_aPageLayerOptions = {0, 1, 1, 1};
  int m_nPageLayerFlags = 15;
  int m_nZoom = 100;
  int m_bFitToWindow = 1;
  int m_bShowGrid = 0, m_bSnapToGrid = 0, m_bShowRulers = 0, m_bRulersToGrid = 0;
  CanvasLayout m_Layout;
  bool m_bSnapshotRequested = false;
  // A picture of the program folder, read when it is first needed and only then: a missing
  // file is looked for once, and start-up reads none of them.
  class Picture {
  public:
    void SetPath(const QString& path) {
      m_strPath = path;
      m_bLooked = false;
      m_Image = QImage();
    }
    const QImage& Get() const;

  private:
    QString m_strPath;
    mutable bool m_bLooked = true;  // no path yet: nothing to look for
    mutable QImage m_Image;
  };
  Picture m_ScreenPicture;               // "iPad_Scr.jpg"
  Picture m_EmulLocal, m_EmulGlobal;     // the emulation markers
  const QImage* m_pCurrentScreen = nullptr;
};
