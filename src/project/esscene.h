// The retained scene of one panel project: owns the render objects of its elements, keeps the
// shown ones in depth order, draws them with the designer's overlays, and answers the canvas's
// designer hit tests (click, hover, handles, drag commit) and the emulator's touches.
#pragma once

#include "pagemodel/panelgeometry.h"
#include "ui/virtualtree.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFont>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class CElement;
class CElementState;
class ESObject;
class ESTexture;
class ESTextureCache;
class ICanvasHost;
class IElementTimers;
class QPainter;
namespace qxms {
class TurnStop;
}

// Handle codes of HitTestHandles.
enum ESHandle {
  kHandleNone = 0,
  kHandleMove = 5,
  kHandleTopLeft = 6,  // a graphic's point
  kHandleBottomRight = 7,
  kHandleTop = 8,  // a graphic's segment middle
  kHandleBottom = 9,
  kHandleTopRight = 10,
  kHandleBottomLeft = 11,
  kHandleLeft = 12,
  kHandleRight = 13,
};

// Undo record kinds and sub-kind of a finished drag.
constexpr int kUndoKindResize = 4;
constexpr int kUndoKindPointDrag = 5;
constexpr int kUndoSubKindCanvas = 15;

// The saved state of a canvas edit's undo record: the copy of the element as it is after the edit.
std::unique_ptr<CElementState> MakeElementCopyState(std::unique_ptr<CElement> copy);

class ESScene {
public:
  ESScene() = default;
  ~ESScene();
  ESScene(const ESScene&) = delete;
  ESScene& operator=(const ESScene&) = delete;

  // --- building and ownership
  ESObject* Add(CElement* element);
  // Null without an element or an image store; an empty name gives an object without picture.
  ESObject* AddImage(CElement* element, const QString& image);
  void Remove(ESObject* object);
  void SetTextureCache(ESTextureCache* cache) { m_pCache = cache; }
  ESTextureCache* GetTextureCache() const { return m_pCache; }
  ESTexture* GetTexture(const QString& name);
  void ReleaseTexture(ESTexture* texture);
  CVirtualTreeItem* InsertByDepth(ESObject* object, int depth);
  void RemoveDepthNode(CVirtualTreeItem* node);
  void RemoveTouchObject(ESObject* object);

  // --- slots and focus
  void SetSelected(ESObject* object);
  void ClearSelected(ESObject* object);
  void SetHighlighted(ESObject* object);
  void ClearHighlighted(ESObject* object);
  void SetHovered(ESObject* object) {
    m_pHovered = object;
    NoteMarksChanged();
  }
  void ClearHovered(ESObject* object);
  void AddFocus(ESObject* object);
  void RemoveFocus(ESObject* object);
  void ClearFocus();
  int CollectElements(std::vector<CElement*>& target) const;

  // --- drawing and designer hit tests (page units)
  void Draw(QPainter& dc, const PanelRect& view, float zoom, int unused = 0);
  // As Draw, each object `apart` answers true for left to the caller (it is asked of each object
  // in its turn, and may have the painter draw on something else for the objects after).
  void DrawApart(QPainter& dc, const PanelRect& view, float zoom, const std::function<bool(ESObject*)>& apart,
                 int unused = 0);
  // The objects alone, and the designer's marks alone (drawn over the objects, apart from the
  // page the canvas keeps: a mark that comes or goes changes nothing beneath it).
  void DrawObjects(QPainter& dc, const PanelRect& view, float zoom, const std::function<bool(ESObject*)>& apart = {},
                   int unused = 0);
  void DrawMarks(QPainter& dc, const PanelRect& view, float zoom);
  // A mark came, went or moved since the marks were last drawn.
  bool MarksChanged() const { return m_bMarksChanged; }
  void NoteMarksChanged() { m_bMarksChanged = true; }
  void ClearMarksChanged() { m_bMarksChanged = false; }
  // The whole scene is going with its project: the depth index, the cells' lists and the
  // touch list go at once, so that each object's own end later costs only itself. Once.
  void BeginTeardown();
  // Makes the body bitmaps and loads the fonts Draw needs, in drawing order, until the deadline
  // has passed once one was made; true when none is left to make. `made` is set when one was.
  bool PrepareBodies(const PanelRect& view, float zoom, const QDeadlineTimer& deadline, bool& made);
  // The fonts the shown texts are drawn in at `zoom`, each with the characters drawn in it: a
  // font's first use at a size loads it and its glyphs (milliseconds a font), which can be done
  // beforehand, apart from the scene. Its texts only, and at most kTextsForFonts of them: a page
  // of 100,000 pictures was walked whole, twice, in one turn after each zoom or resize.
  std::vector<std::pair<QFont, QString>> TextFontsAt(float zoom) const;
  static constexpr size_t kTextsForFonts = 4096;
  // Draws the objects that reach into `area` (page units); the caller clips to it.
  void DrawArea(QPainter& dc, const PanelRect& view, float zoom, const PanelRect& area);
  // As DrawArea for several areas, each object once, in depth order; the count drawn. An object
  // wholly under an opaque picture drawn above it is not drawn (a stack of pictures costs its
  // visible top), and under a clip of several rectangles each is drawn under a clip of its own,
  // so that the pixels are those of the whole draw (Qt draws a scaled picture by another path
  // under a clip of many rectangles, its edges a pixel apart).
  // A paint's work is thus bounded whatever the overlap: the entries of its cells' lists looked
  // at, and the objects drawn, none of them under an opaque picture above it.
  int DrawIn(QPainter& dc, const PanelRect& view, float zoom, const std::vector<PanelRect>& areas);
  // The objects the last DrawIn or DrawArea drew.
  int LastDrawnCount() const { return m_nLastDrawn; }
  // The objects every DrawIn drew, all told (what paints of changes cost, counted).
  qint64 DrawnInCount() const { return m_nDrawnIn; }
  // The times the cells' lists were built by a walk of the whole drawing order.
  qint64 CellsBuilt() const { return m_nCellsBuilt; }
  // A picture that came for `object` (built with it now): true when an opaque picture above it
  // covers all it draws, so that nothing on the page changes and no area is damaged. Asks the
  // topmost opaque picture of the cell under its first point, kept from arrival to arrival.
  bool ArrivesCovered(ESObject* object);

  // --- where the objects in the drawing order lie: a grid of cells over the page, each listing
  // the objects that reach into it, so that a paint of what changed finds what it draws in the
  // lists of the changed cells, whatever the number of objects elsewhere. Kept from the first
  // object shown on, as objects come, go and move (a walk of a large page's drawing order is
  // more than a turn holds), and built again (such a walk) only after a removal from a long
  // list. An object that comes in front of the objects of its depth takes a rank below theirs
  // (the order a show leaves); one that comes where its neighbours' ranks leave no room has the
  // ranks given again at the next draw (a walk, no list made again).
  static constexpr int kCellSide = 32;  // page units
  static constexpr int kGridSide = 64;  // cells a side: the largest clip (2048) over kCellSide
  static_assert(kGridSide == 64, "a row of damaged cells is a 64-bit word");
  // A piece of a paint of what changed takes cells until their lists hold this many entries
  // (at least one cell): about 2 ms of small pictures drawn. What is left is the next piece's.
  static constexpr int kEntriesAPiece = 6000;
  // A removal from a list longer than this builds the index again at the next paint instead: a
  // page that goes hides every object, and each search would be as long as its cell's list.
  static constexpr size_t kLongCell = 64;

  // --- a page of many objects shown over turns. The first kShowsAtOnce objects that come to be
  // shown in a turn are shown there (every shipped panel is whole in the call that shows it);
  // past them an object is shown (IsShown, pickable) at once but enters the drawing order in
  // later turns, a turn's share at a time, in the order it was shown, so the page ends as a
  // whole show leaves it. Until then it counts as waiting (PicturesWaiting), so the canvas and
  // a snapshot treat it as a picture still to come.
  static constexpr int kShowsAtOnce = 4096;
  // A later turn enters at least this many, then on while its share lasts, asking the clock
  // every kShowsALook.
  static constexpr int kShowsAtLeast = 256;
  static constexpr int kShowsALook = 64;
  // True when the object waits for a later turn (the caller then leaves the rest of its show).
  bool QueueShow(ESObject* object);
  // The object is hidden or moves to the queue's end (a depth change: it re-enters after the
  // objects shown before it, as a shown object does).
  void UnqueueShow(ESObject* object);
  void RequeueShow(ESObject* object);
  // Objects shown and not yet in the drawing order.
  int ShowsPending() const { return m_nShowsPending; }
  // Every object waiting is entered now: what hit tests read is the whole page.
  void FinishShows();

  // --- the drawing order read over turns (a snapshot drawn over turns). The watch is told,
  // before each happens, of a change of the order other than by the show's own turns (an object
  // enters or leaves it, one waiting to enter is dropped or moved), of a change of what an
  // object in the order draws or of its leaving (with the object, while it lives), and of the
  // scene no longer being shown or going. One watch at a time; null drops it.
  class IOrderWatch {
  public:
    virtual ~IOrderWatch() = default;
    virtual void OrderChanging() = 0;
    // Objects queued to be shown are about to enter the order in the show's own turn (each
    // unannounced).
    virtual void ShowsEntering() = 0;
    virtual void ObjectChanging(ESObject* object) = 0;
    virtual void SceneStopping() = 0;
  };
  void SetOrderWatch(IOrderWatch* watch) { m_pOrderWatch = watch; }
  // The scene is about to stop being shown (its page goes): the watch hears it now, before what
  // its going changes.
  void SceneStopping();
  void NoteObjectChanging(ESObject* object) {
    if (m_pOrderWatch)
      m_pOrderWatch->ObjectChanging(object);
  }
  // The object after `object` in the drawing order (the first for null); null after the last.
  ESObject* NextInOrder(const ESObject* object) const;

  // --- pictures decoded beside the window
  // A scene drawn into a picture in the call that shows its objects (the element library's
  // previews) has its pictures decoded there, as they are shown.
  void SetPicturesInTurn(bool inTurn) { m_bPicturesInTurn = inTurn; }
  bool PicturesInTurn() const { return m_bPicturesInTurn; }
  // Shown objects waiting for their pictures' decodes; the page is whole when none is.
  int PicturesWaiting() const { return m_nPicturesWaiting; }
  void NotePictureWaiting(int change) {
    if (m_nPicturesWaiting == 0 && change > 0)
      m_PicturesAsked.start();
    m_nPicturesWaiting += change;
  }
  // How long ago the pictures waited for began to be waited for.
  qint64 PicturesWaitedMs() const { return m_PicturesAsked.isValid() ? m_PicturesAsked.elapsed() : 0; }
  // Runs when a picture came (its area is then in the damage), or a wait ended without one.
  void SetPictureArrived(std::function<void()> arrived) { m_PictureArrived = std::move(arrived); }
  // The scene is no longer shown: no object waits for its picture, and none is said to come.
  void StopPictureWaits();
  // The same for a scene let go for good (its project taken apart over later turns): from now
  // nothing of it is shown, asked or said, and its objects stop waiting over later turns
  // (StopSomePictureWaits), a share a turn: walked in one call, a page of 100,000 objects held
  // the window for tens of milliseconds.
  void StopPictureWaitsLater();
  bool IsLetGo() const { return m_bLetGo; }
  // Stops the waits left until `turn` ends; true once none is left.
  bool StopSomePictureWaits(const qxms::TurnStop& turn);
  void PictureArrived() {
    if (m_PictureArrived)
      m_PictureArrived();
  }

  // --- what changed on the page since the canvas last drew it, in page units. Objects report
  // their area before and after each change; the designer's marks change the whole page.
  void AddDamage(const PanelRect& area);
  void DamageAll() { m_bAllDamaged = true; }
  bool IsAllDamaged() const { return m_bAllDamaged; }
  const PanelRect& GetDamage() const { return m_rcDamage; }
  void ClearDamage() {
    m_bAllDamaged = false;
    m_rcDamage = PanelRect{};
    std::fill(std::begin(m_DamageRows), std::end(m_DamageRows), 0);
    std::fill(std::begin(m_AnewRows), std::end(m_AnewRows), 0);
  }
  // A page drawn anew a piece at a time (its picture begun blank): the area is damaged, and its
  // cells stay "anew" until a piece takes them, whatever else changes meanwhile.
  void DamageAnew(const PanelRect& area);
  bool AnewLeft() const;
  // The damage as rectangles of whole cells (page units) within its bounds.
  std::vector<PanelRect> DamageRects() const;
  // The next piece of the damage to draw (kEntriesAPiece), its cells no longer damaged: its
  // rectangles, in the damage's bounds. A paint draws the page a piece at a time where what
  // changed is more than a turn's drawing; GetDamage then bounds what is left.
  std::vector<PanelRect> TakeDamagePiece(int entries = kEntriesAPiece);
  // A selection, hover, highlight or focus mark is drawn over the objects.
  bool HasMarks() const { return m_pSelected || m_pHovered || m_pHighlighted || !m_Focus.empty(); }
  // Selects (or, with toggleFocus, focuses) the topmost pickable object under the point; the
  // selection above it, or anywhere when none is under, goes. Looks only at the point's cell.
  bool HitTestClick(int x, int y, bool toggleFocus, unsigned flags);
  // The same by a walk of the whole drawing order from the top (what the cells must agree with).
  bool HitTestClickWalk(int x, int y, bool toggleFocus, unsigned flags);
  bool HitTestHover(int x, int y, unsigned flags);
  int HitTestHandles(int x, int y);
  float GetSelectionScale() const;
  // Offsets as left, top, right, bottom edge moves; handle = handle code - 5.
  bool MoveSelection(const PanelRect& offsets, bool controlKey, int handle);
  bool CommitSelectionEdit(const PanelRect& offsets, ICanvasHost* mainWindow, bool controlKey, int handle);
  bool ForwardToSelection(bool flag);
  PanelRect GetSelectedRect() const;

  // --- emulator touch. A down reaches the objects listed in the cell under the point (whatever
  // answers the point lies there; a slider answers only on its own area, its knob never) and
  // the objects an earlier touch left held, pressed or scrolling, in drawing order from the top;
  // the move, the release and the cancel go to those. To every other object the walk of the
  // whole drawing order would only give touch state it has already (nothing held, nothing
  // pressed).
  bool TouchDown(int x, int y, IElementTimers* view, int flags);
  bool TouchMove(int x, int y, IElementTimers* view, int flags);
  bool TouchUp(int x, int y, int flags);
  bool TouchCancel();

  ESObject* GetSelected() const { return m_pSelected; }
  ESObject* GetHovered() const { return m_pHovered; }
  ESObject* GetHighlighted() const { return m_pHighlighted; }
  const std::vector<ESObject*>& FocusList() const { return m_Focus; }
  // Shown objects, lowest depth first.
  std::vector<ESObject*> DepthOrder() const;
  int ObjectCount() const { return static_cast<int>(m_Objects.size()); }

private:
  // The roots of one depth, next to each other in the depth tree while it is ordered.
  struct DepthRun {
    CVirtualTreeItem* first;
    CVirtualTreeItem* last;
    int count;
  };
  // Enters up to what the turn allows (all when `whole`); posts the next turn while some wait.
  void ShowTurn(bool whole);
  void DropShows();
  void OrderChanging();
  CVirtualTreeItem* InsertByWalk(ESObject* object, int depth);
  bool FileDepthNode(CVirtualTreeItem* node, int key);
  void DropDepthIndex();
  void RebuildDepthIndex();
  // --- the grid of cells
  struct CellSpan {
    int c0, r0, c1, r1;  // inclusive
  };
  static CellSpan CellsOf(const PanelRect& r);
  static int CellOf(int x, int y);  // the index of the cell under the point
  static PanelRect CellRect(int c, int r);
  void EnsureCells();
  void CellsAdd(ESObject* object);
  // False when a list was too long to search (the index is then built again).
  bool CellsRemove(ESObject* object);
  // A cell's list, without the entries objects left in it as they moved away.
  const std::vector<ESObject*>& CellList(size_t cell) {
    if (m_LeftRows[cell / kGridSide] & (uint64_t{1} << (cell % kGridSide)))
      Sweep(cell);
    return m_Cells[cell];
  }
  void Sweep(size_t cell);
  void SweepAllLeft();
  void ClearLeft() { std::fill(std::begin(m_LeftRows), std::end(m_LeftRows), 0); }
  void IndexInserted(CVirtualTreeItem* node);
  void IndexRemoved(ESObject* object);
  void DropCells() { m_bCellsValid = false; }
  // Every object in the drawing order ranked again, far apart, in that order.
  void RankAgain();
  // Of `drawn` (lowest first) those wholly under an opaque picture kept above them go.
  void DropCovered(std::vector<ESObject*>& drawn, const PanelRect& view, float zoom, const PanelRect& bounds);
  // The topmost opaque picture listed in the cell (null: none), looked for when not known.
  ESObject* CellTop(size_t cell);
  void ForgetCellTops() { std::fill(m_CellTopKnown.begin(), m_CellTopKnown.end(), 0); }
  static uint64_t DepthRank(int depth);
  friend class ESObject;  // tells the index of its moves (IndexMoved)
  void IndexMoved(ESObject* object);

  using ObjectList = std::list<std::unique_ptr<ESObject>>;
  // Each object knows its own entry (ESObject::m_itListed): a table of places grown by a
  // page's load rehashed every object at each doubling, a long turn at 100,000 objects.
  ObjectList m_Objects;
  // Its text objects, each at its ESObject::m_nTextSlot.
  std::vector<ESObject*> m_Texts;
  CVirtualTree m_DepthTree;
  // Where the walk of InsertByDepth would stop, found by depth: valid while the roots ascend
  // by their objects' depths, which holds as long as each object goes in at its own depth.
  std::map<int, DepthRun> m_DepthRuns;
  // The index an object's root is filed in (ESObject::m_nFiledIndex): a new one whenever the
  // index is dropped, so that no object keeps a filing of an index that went.
  unsigned m_nDepthIndex = 1;
  bool m_bDepthIndexed = true;
  ESObject* m_pHovered = nullptr;
  ESObject* m_pSelected = nullptr;
  ESObject* m_pHighlighted = nullptr;
  ESTextureCache* m_pCache = nullptr;
  std::vector<ESObject*> m_Touch;
  // Objects left with touch state while out of the drawing order: they join the next down
  // that finds them in it, as the whole walk would reach them there.
  std::vector<ESObject*> m_TouchLeft;
  void GatherTouch(int x, int y);
  bool m_bTearingDown = false;
  bool m_bLetGo = false;
  bool m_bStopWalkBegun = false;
  std::list<std::unique_ptr<ESObject>>::iterator m_itStopNext;  // the next object whose wait stops
  int m_nPicturesWaiting = 0;
  bool m_bPicturesInTurn = false;
  QElapsedTimer m_PicturesAsked;
  std::function<void()> m_PictureArrived;
  std::vector<ESObject*> m_Focus;
  // The objects waiting to enter the drawing order, in the order they were shown; a hidden one
  // leaves a null (each knows its slot).
  std::vector<ESObject*> m_ShowQueue;
  size_t m_nShowHead = 0;
  int m_nShowsPending = 0;
  int m_nShownInTurn = 0;
  bool m_bShowTurnPosted = false;
  bool m_bEnteringShows = false;  // the show's own turn enters objects
  IOrderWatch* m_pOrderWatch = nullptr;
  std::shared_ptr<bool> m_pAlive = std::make_shared<bool>(true);
  // Nothing drawn yet: the first draw is of the whole page.
  bool m_bAllDamaged = true;
  bool m_bMarksChanged = false;
  PanelRect m_rcDamage;
  // The damaged cells, a bit a cell, a word a row; those of a page drawn anew.
  uint64_t m_DamageRows[kGridSide] = {};
  uint64_t m_AnewRows[kGridSide] = {};
  // The cells' lists, row after row (none until a paint of a part needs them); valid while
  // m_bCellsValid, its objects marked with m_nCellsIndex.
  std::vector<std::vector<ESObject*>> m_Cells;
  bool m_bCellsValid = true;   // an empty scene's lists are whole
  // The cells a moved object left, its entry still in their lists (a bit a cell, a word a row):
  // taken out when the list is next read. A page of a few hundred objects a cell dropped the
  // whole index at each move, rebuilt at the next paint.
  uint64_t m_LeftRows[kGridSide] = {};
  unsigned m_nSweepStamp = 0;
  bool m_bRanksValid = true;   // while the cells are: each listed object's rank is in order
  unsigned m_nCellsIndex = 1;
  // The next rank below those given, within a depth (counts down).
  uint32_t m_nFrontRank = kFirstFrontRank;
  static constexpr uint32_t kFirstFrontRank = 0x7fffffff;
  unsigned m_nDrawStamp = 0;
  int m_nLastDrawn = 0;
  qint64 m_nDrawnIn = 0;
  qint64 m_nCellsBuilt = 0;
  // Each cell's topmost opaque picture, while known (a cell's own value, kept as pictures come,
  // and forgotten as its objects leave it).
  std::vector<ESObject*> m_CellTop;
  std::vector<uint8_t> m_CellTopKnown;
  // The opaque pictures a DrawIn keeps, by the cells they lie over (while stamp is its stamp):
  // the first few, topmost first.
  static constexpr int kCoversACell = 4;
  struct CellCovers {
    unsigned stamp = 0;
    int count = 0;
    ESObject* covers[kCoversACell] = {};
  };
  std::vector<CellCovers> m_CellCovers;
  unsigned m_nCoverStamp = 0;
};
