// The canvas: the central view of the main window. It shows the shown panel project as one
// landscape page over a tablet screen picture, scaled by a zoom or fitted to the window,
// centred in a light-grey area with scroll bars when the page is larger; it saves PNG
// snapshots of the page; and it hosts the timer service of the whole program.
#pragma once

#include "pagemodel/panelgeometry.h"
#include "pagemodel/touchtimer.h"
#include "platform/imagememory.h"
#include "platform/turnbudget.h"
#include "platform/turnwait.h"
#include "project/arrangetool.h"
#include "project/canvaslayout.h"
#include "project/paneltemplatecache.h"
#include "project/pendingsnapshot.h"
#include "project/projectload.h"
#include "project/timerservice.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRegion>
#include <QString>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class CDeviceProject;
class CElement;
class CSDevice;
class ESScene;
class ESTextureCache;
class CUndoRecord;
class QCursor;
class QPainter;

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

  // --- what the live panel asks of the main window
  // Stops the preview requests of a shown panel (timer kind 23, the preview channels).
  virtual void StopPreview() {}
  // False while the main window exists but its window is not built yet.
  virtual bool HasWindow() const { return true; }
  // The zoom control's state; `apply` passes a change on to the canvas.
  virtual void SetZoom(int /*percent*/, bool /*apply*/) {}
  virtual void SetFitToWindow(int /*fit*/, bool /*apply*/) {}
  // The shown project is about to be deleted: nothing may keep pointers into its elements.
  virtual void OnProjectReleased(CDeviceProject* /*project*/) {}
  // A press (a button, a slider, the touch pad) on a shown panel whose device has a new panel on
  // its way, which replaces it: the owner keeps `press` and runs it on the new panel once shown
  // (true), so that it is neither lost nor spent on a panel about to go. False: it acts now.
  virtual bool HoldPanelPress(CDeviceProject* /*project*/, std::function<void(CDeviceProject&)> /*press*/) {
    return false;
  }
  // --- the designer's side of the canvas (design paths)
  virtual CElement* GetSelectedElement() const { return nullptr; }
  virtual int GetEditMode() const { return 0; }
  virtual void SetEditMode(int /*mode*/, bool /*showProperties*/) {}
  // Pops up the Element menu at the client point.
  virtual void ShowElementMenu(int /*x*/, int /*y*/) {}
  // An element (or null to deselect) chosen on the canvas.
  virtual void OnCanvasHook(CElement* /*element*/, bool /*notify*/) {}
};

// Page coordinates (the landscape page at 100 %) of a client point, with the page image at
// `display` and the zoom in percent; truncated toward zero.
inline void ClientToPage(const CanvasRect& display, int zoom, int& x, int& y) {
  zoom = zoom < 1 ? 1 : zoom;
  x = (x - display.left) * 100 / zoom;
  y = (y - display.top) * 100 / zoom;
}

// Edge offsets (left, top, right, bottom) of a drag on a handle, from the press point to
// `point`; see CChildView::GetDragOffsets.
PanelRect DragOffsets(int handle, int dx, int dy, float factor, bool symmetric, bool keepProportions);

class CChildView : public QAbstractScrollArea, public IElementTimers {
  Q_OBJECT
public:
  static constexpr int kViewId = 59648;
  static constexpr char kSnapshotsExhausted[] =
      "App possible Snapshot files exist, please, remove some and try again.";
  // The Status log's line when the page asked goes before its snapshot is drawn.
  static constexpr char kSnapshotDropped[] = "Snapshot not saved: the page was closed before it was drawn";

  explicit CChildView(QWidget* parent = nullptr);
  ~CChildView() override;

  // The main window, from the creation of its client area on (null before).
  void SetMainFrame(ICanvasHost* host) { m_pMainWnd = host; }
  ICanvasHost* MainFrame() const { return m_pMainWnd; }
  // Loads the pictures from `folder`; a picture that cannot be read stays empty.
  void LoadPictures(const QString& folder);
  // Whether the screen picture has been looked for: with the first panel's template, never at
  // start-up (a session may show no panel).
  bool ScreenPictureLooked() const { return m_ScreenPicture.Looked(); }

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
  // A port list of the shown panel wants lines its fitting has not filled yet: the fit turns
  // start again.
  void OnRowsWanted() override;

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
  // `inPieces` (the screen's paints): of what changed on a kept page, only the next piece is
  // drawn (ESScene::TakeDamagePiece), the rest left to the next paint; else all of it.
  QImage RenderPage(float r, bool inPieces = false) const;
  // Nothing on the page but white (no project, no screen picture, no marker): the canvas then
  // paints it without a page picture and keeps none.
  bool IsPagePlain() const;
  // Paints that showed the whole page as it stands (a newly shown panel's first paints may
  // show the page before it while its bodies are made).
  int WholePagePaints() const { return m_nWholePaints; }
  // Times the kept page was drawn from nothing (all of the scene, at once or a piece a turn),
  // not only where it changed: a new panel, a new scale, or the whole scene changed.
  int PageDrawsAnew() const { return m_nPageDrawsAnew; }
  // The page on screen is the page of the panel shown (its whole page does not wait).
  bool ShowsThePanelsPage() const { return !m_pProject || m_nShownSerial == m_nProjectSerial; }
  // Mouse input taken and not yet handled (it waits for the page it goes to).
  int HeldInputCount() const { return static_cast<int>(m_HeldInput.size()); }
  // The fonts of the zooms one step either side are being loaded in idle turns; loaded for the
  // page shown.
  bool NextZoomsFontsPending() const { return m_bWarmPosted; }
  bool NextZoomsFontsLoaded() const;
  bool KeepsPagePictures() const {
    return !m_PageBackground.isNull() || !m_PageCache.isNull() || m_BackgroundPixels.Holds() || m_PagePixels.Holds();
  }
  // Shows the project, which the view then owns (null shows none). Its element timers run
  // here. The previous one is released: emulation stops, its timers end, its device forgets
  // it, the main window hears of it, and it is deleted.
  void SetProject(std::unique_ptr<CDeviceProject> project);
  CDeviceProject* GetProject() const { return m_pProject.get(); }
  // A switcher panel whose port lines its lists want are being filled, a few at each turn of
  // the event loop (those in view and a view's margin, and up to a list's current row). Lines
  // no list wants are not made until one does (a scroll, a current row far on) and then come
  // over turns again; FinishPanelFit fills every line left at once (the designer, and
  // whatever needs every line now).
  bool PanelFitPending() const { return m_bFitTurns; }
  // A project shown before is still being taken apart, a few elements a turn.
  bool ReleasePending() const { return !m_Released.empty(); }
  void FinishPanelFit();
  // Releases the shown project when `device` controls it (the device is being deleted).
  void ReleaseProjectOf(const CSDevice* device);

  // --- the live switcher panel
  // Loads the control-panel template of the device's kind from the template folder, fits it
  // to the device and shows it in emulation. A kind without a template, a missing or
  // unreadable file or bad JSON leave the shown panel as it was.
  void LoadSwitcherTemplate(CSDevice* device);
  // The device's kind has a panel template.
  bool HasSwitcherTemplate(const CSDevice* device) const { return !SwitcherTemplatePath(device).isEmpty(); }
  // Its two halves, for a panel shown over two turns of the loop: the template read and loaded
  // into a project apart (null when the shown panel stays as it was), then that project fitted
  // to the device and shown. The device must live from the one to the other.
  std::unique_ptr<CDeviceProject> ReadSwitcherTemplate(CSDevice* device);
  // The first half in pieces: the template read and its project begun, its elements loaded
  // later by the load's steps (CProjectLoad::Continue; the project is whole once it is done).
  // No project where ReadSwitcherTemplate gives none.
  struct TemplateLoad {
    std::unique_ptr<CDeviceProject> project;
    std::unique_ptr<CProjectLoad> load;  // after: it goes before the project
    std::shared_ptr<const Json::Value> root;  // what the load reads, for ReleaseTemplate
  };
  // A parsed template of many elements takes milliseconds to free: its last owner on the window's
  // thread lets it go on the file pool.
  static void ReleaseTemplate(std::shared_ptr<const Json::Value> root);
  TemplateLoad BeginSwitcherTemplate(CSDevice* device);
  // The same for a panel shown soon, without a read on the window's thread: a template kept as
  // its file now is begins at once; else `pending` is set, the file is read and parsed on the
  // file pool, and once it is in (kept as BeginSwitcherTemplate keeps it) `taken` runs on this
  // thread, unless it was cleared meanwhile. TakeSwitcherTemplate then begins it, with the
  // messages BeginSwitcherTemplate gives.
  struct TemplateRead {
    CPanelTemplateCache::FileRead file;  // the worker's until `in`
    std::function<void()> taken;         // this thread's
    bool in = false;
    // The screen picture, not yet read when the read began: decoded by the same worker (a JPEG
    // of milliseconds), so that the turn taking the template in has it.
    QString screenPath;
    QImage screen;
  };
  TemplateLoad BeginSwitcherTemplateSoon(CSDevice* device, std::function<void()> taken,
                                         std::shared_ptr<TemplateRead>& pending);
  // Only the read, started as soon as the panel is asked for: null where the template is kept as
  // its file is (or the kind has none), for BeginSwitcherTemplateSoon in the turn of its load.
  std::shared_ptr<TemplateRead> ReadSwitcherTemplateSoon(const CSDevice* device, std::function<void()> taken);
  TemplateLoad TakeSwitcherTemplate(CSDevice* device, const TemplateRead& read);
  void ShowSwitcherTemplate(CSDevice* device, std::unique_ptr<CDeviceProject> project);
  // Makes ahead, a block a turn in turns with room, the memory a switcher panel's first page
  // takes: its page and background at the scale it is fitted to now, its full-size background
  // body and a body for each of its two port lists (half the panel at most). Where memory is new
  // its first touch costs a few milliseconds a block, which the turns showing a panel have no
  // room for. Asked while nothing else is under way (a scan waiting for replies).
  void MakePanelMemoryAhead();
  // On: false without a main window or a shown project; restarts the panel on "Main_Page".
  // Off: the panel shows its design state again. The main window keeps the flag.
  bool SetEmulateMode(bool on);
  void SetTemplateFolder(const QString& folder) { m_strTemplateFolder = folder; }
  const QString& TemplateFolder() const { return m_strTemplateFolder; }

  // --- pointer and tools
  static constexpr int kToolModes = 19;  // 0 pointer, 1..18 arrange tools, 19 Control-click
  // Mouse flags of the handlers: the keys held with the event.
  static constexpr unsigned kFlagShift = 0x04, kFlagControl = 0x08, kFlagAlt = 0x1000;
  // A template's zoom is kept within these before it reaches the canvas.
  static constexpr int kMinTemplateZoom = 10, kMaxTemplateZoom = 500;
  // The pointer's handlers take client points, read against the page as it is on screen.
  void OnLButtonDown(unsigned flags, int x, int y);
  void OnLButtonUp(unsigned flags, int x, int y);
  void OnMouseMove(unsigned flags, int x, int y);
  void OnMouseLeave();
  void OnRButtonDown(unsigned flags, int x, int y);
  void OnLButtonDblClk(unsigned flags, int x, int y);
  // The page point (page units, at 100 %) under a client point of the page on screen.
  QPoint PageAt(QPoint client) const;
  void SetTool(int mode, bool clearFocus);
  int GetTool() const { return m_nToolMode; }
  int GetPreviousTool() const { return m_nPrevToolMode; }
  // The cursor of a tool mode: 1..18 their own, any other the arrow; each made once.
  const QCursor& GetToolCursor(int mode);
  void ClearFocus();
  // Offsets for the drag from the press point with the current handle code.
  PanelRect GetDragOffsets(int x, int y, float factor, bool symmetric, bool keepProportions) const;
  // Prepares the arrange tool for the focused elements and marks its reference elements;
  // false when it cannot be applied (childview_arrange.cpp).
  bool CheckArrangeTool();
  // The design double click: applies the tool as one undoable step.
  void ApplyArrangeTool(int x, int y);
  const CArrangeTool& Arrange() const { return m_Arrange; }
  int IsPointerInside() const { return m_bPointerInside; }
  int IsLeftButtonHeld() const { return m_bLeftButtonHeld; }
  int IsLeaveTracking() const { return m_bLeaveTracking; }
  int HandleCode() const { return m_nHandleCode; }
  void SetHandleCode(int code) { m_nHandleCode = code; }
  QPoint PressPoint() const { return {m_ptPress[0], m_ptPress[1]}; }
  int m_nRowsOption = 1;  // 1..5: the arrange tools' rows (commands 425..429)
  // The whole client area of the given size as the paint shows it; lays the page out first.
  QImage RenderCanvas(int clientWidth, int clientHeight);
  const CanvasLayout& Layout() const { return m_Layout; }
  // Saves the page shown now as a PNG snapshot: at the next paint, or, while some of its
  // pictures are still being decoded, once they have come, whatever is shown by then. When
  // every name is taken the main window says so once.
  void RequestSnapshot();
  bool SnapshotRequested() const { return m_bSnapshotRequested; }
  // Pictures of the shown page still being decoded: the page is not whole yet.
  bool PicturesPending() const;
  // Saves the page at 100 % under the first free snapshot name; that name, or empty when all
  // are taken. *written (when given) says whether the file was written whole; a failed write
  // leaves no file.
  QString SaveSnapshot(bool* written = nullptr, const QImage* page = nullptr);

  int m_bBlinkEnabled = 1;
  bool m_bBlinkPhase = false;
  bool m_bPainting = false;

protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  bool viewportEvent(QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void scrollContentsBy(int dx, int dy) override;

private:
  void SetFlag(int& flag, int on);
  void OnBlinkTick();
  void ApplyScrollRanges();
  void OnScrollAction(bool horizontal, int action);
  // Stops emulation on the shown project, frees its element timers, stops its actions, takes
  // it from its device and the main window, and deletes it: at once, or on a later turn when
  // `later` (another project replaces it).
  void FreeProject(bool later = false);
  // Deletes the projects released for a later turn: all of them, or a turn's share.
  void DropReleased(bool all);
  void ScheduleDrop();
  // The view's own part of leaving emulation: the pointer, the blink.
  void StopEmulationHere();
  void SetArrowCursor();
  // A cursor of the cache by its slot: 0 the arrow, 1..18 the tools, then the size cursors.
  const QCursor& CachedCursor(int slot);
  void SetViewCursor(const QCursor& cursor);
  void InvalidateNoErase() { viewport()->update(); }
  // One turn's share of a large panel's fitting.
  void ContinuePanelFit();
  // More lines of the shown panel's fitting, through the device's panel logic, until `stop`
  // says so when given; true while some are left (0 lines only asks).
  bool ContinueFitOf(CSDevice* device, int lines, const std::function<bool()>& stop = {});
  // Repaints the area of the page the scene reports changed, or all of the canvas when it
  // cannot tell.
  void InvalidateChanged();
  // The kept page's damage in client points (none when the page is not kept).
  QRegion DamageOnScreen() const;
  // A picture of the shown page came: its area is repainted, and a snapshot waiting for the
  // page's pictures is taken once the last has come.
  void OnPictureArrived();
  // The changes on the kept page painted at the next frame's start (at once when a frame has
  // passed since the last).
  void PaintChangesInFrame();
  // Lays the canvas out for the client size and draws the page at the layout's scale; a null
  // picture for a plain page, whose kept pictures it frees.
  QImage LayOutAndRenderPage(int clientWidth, int clientHeight);
  // The layout alone; false for a plain page, whose kept pictures it frees.
  bool LayOutPage(int clientWidth, int clientHeight);
  // The turned screen picture at the scale, made when the kept one is not for it; true when made.
  bool MakePageBackground(float r) const;
  // The kept page can be drawn on for the scene at the scale.
  bool PageKept(float r, const ESScene* scene) const;
  // What changed on the kept page drawn, a piece at a time until `stop` (one at least), or all.
  void DrawChanged(float r, const qxms::TurnStop* stop) const;
  // The kept page is a page drawn anew that is not whole yet.
  bool PageBuilding() const;
  // The kept page goes; the page last shown whole stays on screen until the next is whole.
  void KeepPageBefore() const;
  // A turn of its own for the next pieces of a page drawn anew; the paint once it is whole.
  void AskBuildTurn();
  // One turn's share of what a whole page at the scale needs made; true when nothing is left
  // and nothing was made in this turn.
  bool PreparePage(float r);
  // The paint may draw the whole page at the scale: it is kept, or what it needs is made and
  // the turn has room for it, or it has waited for room long enough.
  bool PageMayBeDrawn(float r);
  // The grey canvas with the page placed as the layout has it, within `area` (client points);
  // a null page is the plain white page.
  void PaintCanvas(QPainter& p, const QImage& page, const QRect& area) const;
  // The handlers at a page point.
  void LButtonDownAt(unsigned flags, int x, int y);
  void LButtonUpAt(unsigned flags, int x, int y);
  void MouseMoveAt(unsigned flags, int x, int y);
  void RButtonDownAt(unsigned flags, int x, int y, int clientX, int clientY);
  void LButtonDblClkAt(unsigned flags, int x, int y);
  // The design paths, taken only when the main window does not own the canvas.
  void DesignLButtonDown(unsigned flags, int x, int y);
  void DesignMouseMove(unsigned flags, int x, int y);
  void DesignLButtonUp(unsigned flags, int x, int y);
  void DesignRButtonDown(int x, int y, int clientX, int clientY);

  ICanvasHost* m_pMainWnd = nullptr;
  CTimerService m_Timers;
  std::unique_ptr<CDeviceProject> m_pProject;  // the shown panel project
  // The fitting of a panel too large to fit in one turn goes on in posted turns while lines
  // are wanted; the number of the turn posted last (a stop drops it).
  bool m_bFitTurns = false;
  unsigned m_nFitTurn = 0;
  void StartFitTurns();
  void StopFitTurns();
  void PostFitTurn();
  // The shown panel's fitting may have lines left (wanted or not) for FinishPanelFit.
  bool m_bFitLeft = false;
  QString m_strTemplateFolder;  // where the panel templates are read from (res/)
  CPanelTemplateCache m_Templates;
  // The template file of the device's kind (empty: none).
  QString SwitcherTemplatePath(const CSDevice* device) const;
  // A panel is loaded: the preview stops.
  void StopPreviewForPanel();
  TemplateLoad BeginFromTemplate(CSDevice* device, const QString& path, const CPanelTemplateCache::Template& read);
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
  // What pictures change within a frame is painted once: the repaint asked for, and when the
  // last one was.
  bool m_bChangesAsked = false;
  QElapsedTimer m_ChangesAskedAt;
  std::unique_ptr<PendingSnapshot> m_pSnapshot;  // the page asked, taken over turns
  // Writes the snapshot (`page`, else the page as it is now) beside the window and says what
  // failed; asked (SnapshotRequested) until it is written.
  void WriteSnapshot(const QImage* page);
  void SayOfSnapshot(const QString& message);
  bool m_bSnapshotWriting = false;
  std::shared_ptr<bool> m_pAlive = std::make_shared<bool>(true);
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
    bool Looked() const { return m_bLooked; }
    const QString& Path() const { return m_strPath; }
    // Decoded elsewhere from the file at `path`: taken where it is still the picture's and not
    // read yet.
    void Take(const QString& path, const QImage& image) {
      if (m_bLooked || path != m_strPath)
        return;
      m_bLooked = true;
      m_Image = image;
    }
    // Any thread.
    static QImage Decode(const QString& path);

  private:
    QString m_strPath;
    mutable bool m_bLooked = true;  // no path yet: nothing to look for
    mutable QImage m_Image;
  };
  Picture m_ScreenPicture;               // "iPad_Scr.jpg"
  Picture m_EmulLocal, m_EmulGlobal;     // the emulation markers
  const QImage* m_pCurrentScreen = nullptr;
  // The white page with the screen picture turned onto it, as the last RenderPage drew it for
  // its scale; a page of the same scale starts from it instead of turning it again. Null
  // without a screen picture: the page then starts from white.
  mutable QImage m_PageBackground;
  mutable float m_fBackgroundScale = 0.0f;
  mutable qint64 m_nBackgroundKey = 0;  // the picture's cache key; 0: no picture
  // That background with the scene drawn, as the last RenderPage left it (without overlays),
  // and the scale and scene it was drawn for.
  mutable QImage m_PageCache;
  // The kept page is drawn anew (a first paint, a zoom, a resize, all of it changed), a piece a
  // turn, its cells left in the scene's damage as cells drawn anew (ESScene::AnewLeft); the page
  // shown whole before stays on screen meanwhile, scaled to the layout.
  mutable bool m_bCacheAnew = false;
  mutable QImage m_PageBefore;
  bool m_bBuildPosted = false;
  // The memory of the two pictures, kept across scales: a zoom draws into what it has.
  mutable qxms::KeptImageMemory m_BackgroundPixels, m_PagePixels;
  // Released projects not deleted yet: a large panel takes tens of milliseconds to take apart,
  // so the panel replacing it is shown first and it goes on a turn of its own.
  std::vector<std::unique_ptr<CDeviceProject>> m_Released;
  // A top element of the first of them being taken apart, a few of its list's rows a turn.
  std::unique_ptr<CElement> m_pDropping;
  bool m_bDropScheduled = false;
  int m_nWholePaints = 0;
  mutable int m_nPageDrawsAnew = 0;
  // A whole page waits for a turn with room (the page shown stays); its turns, named by the
  // scene they make it for. Overdue: it found no room within its busy turns, or a press came,
  // and is drawn whole in the next paint whatever the turn holds.
  bool m_bPageWaits = false;
  bool m_bPageOverdue = false;
  qxms::TurnWait m_PageWait;
  void AskPageTurn();
  void PageTurn();
  // The project shown (counted at each SetProject) and the one whose page the last whole paint
  // put on screen: a press goes to the page on screen, so a page still to come is drawn first.
  unsigned m_nProjectSerial = 0;
  unsigned m_nShownSerial = 0;
  void DrawNewPageBeforeInput();
  // Mouse input waits, in order, while the page it goes to is not all there: objects of its
  // show still to enter (a point meets the page the show leaves), or the page not yet on screen
  // (a press goes to the page on screen). Both come over turns, each within a frame; the input
  // is handled in the first turn after (a run of moves as its last). Entering a page of 100,000
  // objects, or drawing it whole, in the press's own call held the window 57-114 ms. Each keeps
  // the page point it was made at (a zoom or a scroll meanwhile moves the page, not the press),
  // and it goes with the panel it was made for: another panel shown drops it.
  struct HeldInput {
    int type;  // QEvent::Type
    Qt::MouseButton button;
    Qt::MouseButtons buttons;
    unsigned flags;
    QPoint at;    // client point, where a menu it opens shows
    QPoint page;  // page point
  };
  static constexpr size_t kMostHeldInput = 256;  // past it, further moves are dropped
  std::vector<HeldInput> m_HeldInput;
  bool m_bHeldTurnPosted = false;
  bool InputWaits() const;
  void TakeInput(int type, Qt::MouseButton button, Qt::MouseButtons buttons, unsigned flags, QPoint at);
  // Held input goes; `say`: the presses among it are counted in the Status log.
  void DropHeldInput(bool say);
  void HandleInput(const HeldInput& input);
  void PostHeldInputTurn();
  // The fonts of the zooms one step either side of the page shown, loaded in idle turns before
  // a zoom asks for them: a font's first use at a size costs a zoom's paint milliseconds. Once
  // per scene and scale; given up (and tried again at a later paint) while the canvas is busy.
  void WarmNextZoomsFonts(float r);
  void PostFontWarmTurn();
  std::vector<std::pair<QFont, QString>> m_WarmFonts;
  const ESScene* m_pWarmScene = nullptr;    // compared, never read: the scene being warmed for
  const ESScene* m_pWarmedScene = nullptr;  // and the one done, at this scale
  float m_fWarmedScale = 0.0f;
  int m_nWarmWaits = 0;
  bool m_bWarmPosted = false;
  bool m_bWarmListed = false;  // m_WarmFonts holds what is left of the list
  // MakePanelMemoryAhead's next block.
  qxms::TurnWait m_MemoryAheadWait;
  // The scene and scale that all a whole page needs was made for.
  const ESScene* m_pPreparedScene = nullptr;
  float m_fPreparedScale = 0.0f;
  // The render scale of the page the last whole paint showed; 0 for the plain page, -1 before any.
  float m_fShownScale = -1.0f;
  mutable float m_fCacheScale = 0.0f;
  mutable const ESScene* m_pCacheScene = nullptr;

  // Pointer and tool state.
  int m_bPointerInside = 0;
  int m_bLeftButtonHeld = 0;
  int m_nHandleCode = 0;
  int m_bLeaveTracking = 0;
  std::array<std::unique_ptr<QCursor>, 25> m_Cursors;  // tools 0..18, arrow, five size cursors
  int m_bBusy = 0;
  int m_ptPress[2] = {0, 0};
  bool m_bMoving = false;
  int m_nToolMode = 0;
  int m_nPrevToolMode = 0;
  CArrangeTool m_Arrange;
};
