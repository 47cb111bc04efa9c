// The list kind body: a strip of rows that scrolls along one axis inside the list element,
// optionally wrapping round ("circle"), with a current row, row masks set by name and fixed
// elements drawn above the rows. Rows are elements (as a rule groups) whose parent is the
// list's element; the body owns them and the fixed elements. The switcher logic appends row
// copies; a running panel drives the list by its properties, and the emulator drags it.
// A list built for display gives render objects only to the rows in view and a margin of one
// view either side: a row gets them when it scrolls that near and lets them go when it leaves.
// Only those rows move as the list scrolls; the rest take their place when they are made.
// What a row shows stays in its elements meanwhile. Lists that wrap round or scroll on both
// axes keep every row's render objects. A list whose rows are appended later (a switcher's
// port lines) says how many rows its view wants and asks the canvas when it wants more.
#pragma once

#include "pagemodel/elementbody.h"
#include "pagemodel/panelgeometry.h"

#include <QString>
#include <memory>
#include <vector>

class IRenderObject;

constexpr int kListTypeCount = 21;
// The "type" names; the index is the list type, index % 3 the axis (0 horizontal, 1 vertical,
// 2 both), index / 3 the derived flags.
extern const char* const kListTypes[kListTypeCount];
// Types from here on (the fix and free-fix types) never scroll by touch.
constexpr int kFirstFixedListType = 15;
// "No point" for the touch start, last touch point and scroll target.
constexpr PanelPoint kNoListPoint{-2048, -2048};
// The glide: this many pixels per tick.
constexpr int kGlideStepPixels = 50;

class CListElement final : public IElementBody {
public:
  CListElement(CElement& owner, CPage* page, IPanelProject* project);
  ~CListElement() override;
  CListElement(const CListElement&) = delete;
  CListElement& operator=(const CListElement&) = delete;

  void SaveJson(Json::Value& target, int index, bool leaveSubElementsOut) override;
  // False, and the body untouched, without an integer "value".
  bool LoadJson(const Json::Value& source, int index, bool noRenderObjects) override;
  bool BeginLoad(const Json::Value& source, bool noRenderObjects, ChildSources& children) override;
  void TakeLoadedChild(int slot, std::unique_ptr<CElement>& child) override;
  void EndLoad(const Json::Value& source, bool noRenderObjects) override;
  // The archive form: the design value only.
  void Serialize(int& value, bool storing);
  // The load defaults; deletes the rows and fixed elements.
  void Reset();
  // Rows are cloned, fixed elements are not; the link key goes back to "value".
  std::unique_ptr<IElementBody> Clone(CElement& owner) const override;
  // Copies the state and, row by row, the rows both lists have; false for a source without a
  // list body.
  bool CopyFrom(const CElement& source) override;

  void SetContext(CPage* page, IPanelProject* project) override;
  void CreateRenderObjects() override;
  void ReleaseRenderObjects() override;
  void ApplyChanges(uint16_t flags) override;
  void RestoreRuntimeState() override;
  void RestoreBodyState() override;
  // Every name is refused without rows.
  int SetProperty(const QString& name, const QString& value, int flag) override;
  QString GetProperty(const QString& name) override;
  void ListProperties(QStringList& list, int flags) override;
  CElement* SubElementToSet(const QString& element, int row) override;

  TreeItemHandle InsertIntoTree(ITreeSink& tree, TreeItemHandle item) override;
  void ShowParts(ActivationContext context) override { Activate(context); }
  void HideParts() override { Deactivate(); }
  void LayoutParts() override { PlaceRows(); }
  void NumberParts(int row) override;
  bool InsertPart(std::unique_ptr<CElement>& part, int index, int row) override {
    return InsertSubElement(part, index, row);
  }
  std::unique_ptr<CElement> RemovePart(int index, int row) override { return RemoveSubElement(index, row); }
  void SetDepth(unsigned depth) override;
  void AddDepth(int delta) override;
  int ClampDepthDelta(int delta) override;
  unsigned MaxPartDepth() const override;
  void SetFixType(int fixType) override;
  void SetLocked(int lock) override;
  // The designer selected row `index`: it becomes the current row and scrolls to the start.
  void ShowPart(int index) override;
  // The selection hook: declines every row.
  bool SetSelection(int /*row*/, bool /*notify*/) override { return false; }
  void RelayoutRows() override {
    LayoutRows();
    ApplyValue();
  }
  // A row's rectangle was written: it may now reach the view from outside it.
  void PartRectChanged() override { RowRectChanged(); }
  void ReloadImages() override;
  bool LoadTextures(QIODevice* packFile, ITextureCache* cache, int libraryMark) override;

  CElement* FindElement(const QString& name, const QString& page, const QString& parent,
                        const QString& grandparent) override;
  void RenameElement(const QString& newName, const QString& oldName, const QString& page, const QString& parent,
                     const QString& grandparent) override;
  void SetModuleName(const QString& newName, const QString& oldName) override;
  void RenamePage(const QString& newName, const QString& oldName, const QString& parent,
                  const QString& grandparent) override;
  void BroadcastEvent6(const QString& t1, const QString& t2, const QString& t3, const QString& t4,
                       const QString& t5, const QString& t6) override;
  void CollectNames(QStringList& list, uint16_t flags) override;
  CElement* FindChild(const QString& name) override { return FindRow(name); }
  CElement* GetChild(int index) override { return GetRowAt(index); }
  CElement* GetFirstChildOf() override { return GetFirstRow(); }
  void RenameLink(const QString& newName, const QString& oldName);

  void Activate(ActivationContext context);
  void Deactivate();
  void PrepareResize();

  // --- rows
  // Appends for a negative index; false, and the caller keeps the row, for a null row or an
  // index beyond the end. The row gets its render objects and is shown with the list once it
  // lies in view (or near it).
  bool InsertRow(std::unique_ptr<CElement>& row, int index);
  // While held, InsertRow leaves the layout and placement to the release, which does them once
  // for every row added meanwhile. A circular list places its rows by where they were shown
  // last, so it keeps laying out on each insert.
  void HoldRowLayout() { m_bRowLayoutHeld = true; }
  void ReleaseRowLayout();
  // A negative `row` inserts a row (without making its render objects); otherwise the element
  // goes into that row's own body. False, and the caller keeps it, when nobody takes it.
  bool InsertSubElement(std::unique_ptr<CElement>& element, int index, int row);
  // A negative `row` takes row `index` out: it is hidden, its render objects released, and the
  // caller owns it. Otherwise part `index` of that row is taken out. Null when there is none.
  std::unique_ptr<CElement> RemoveSubElement(int index, int row);
  std::unique_ptr<CElement> RemoveRow(int index) { return RemoveSubElement(index, -1); }
  // The last row out, hidden and without its render objects, and nothing laid out or placed:
  // for a list that goes (a released panel taken apart over turns). Null without rows.
  std::unique_ptr<CElement> TakeLastRow();
  // Appends count - 1 copies of the first row, made through JSON.
  void AddRowCopies(int count);
  // Null without rows or for an index not below the count; a negative index gives the last.
  CElement* GetRowAt(int index) const;
  CElement* GetFirstRow() const { return m_Rows.empty() ? nullptr : m_Rows.front().get(); }
  CElement* FindRow(const QString& name) const;
  int IndexOfRow(const CElement* element) const;
  int GetRowCount() const { return static_cast<int>(m_Rows.size()); }
  int CountVisibleRows() const;
  // 1-based; 1 when no row is visible.
  int FirstVisibleRowNumber() const;
  int LastVisibleRowNumber() const;
  CElement* GetFixedElement(int index) const;
  int GetFixedCount() const { return static_cast<int>(m_Fixed.size()); }

  // --- rows that come later
  // The list's rows are still being appended (or no longer): while they are, it asks the
  // canvas for more whenever it wants more than it has.
  void SetRowsToCome(bool more);
  bool RowsToCome() const { return m_bRowsToCome; }
  // The rows the list wants: those up to the end of its view and the margin after it, and when
  // its current row or a held "moveValue" lies beyond its rows, up to there and a view's rows
  // more. Every row (INT32_MAX) for a list not built for display or one that keeps every
  // row's render objects.
  int WantedRowCount() const;

  // --- layout and scrolling
  // Every row's position (its origin offset) and the total length of the visible rows.
  void LayoutRows();
  void StackRows(int from, PanelPoint p, PanelPoint origin, const PanelRect& clip);
  // Origins and clips of rows and fixed elements, with scroll position, offset and wrap-around.
  void PlaceRows();
  // The rows' origin PlaceRows gives (before wrap-around), with their clip and the fixed
  // elements' origin.
  PanelPoint RowPlacement(PanelRect& clip, PanelPoint& fixed) const;
  // Lays out and places the rows from `from` on (appended while the layout was held) as a whole
  // LayoutRows and ApplyValue would, when the rows before stand where those would leave them;
  // false, changing nothing, when they may not. A fill of many rows a few at a time then costs
  // its new rows only.
  bool LayoutAppendedRows(int from);
  // Scrolls the current row, or the first visible row after it, to the start.
  void ApplyValue();
  void SetScrollPosition(int x, int y);
  // The emulator's drag, release (true while a glide has to follow; the point kNoListPoint
  // cancels) and one glide tick (true while the glide goes on).
  void OnTouchMove(PanelPoint point);
  bool OnTouchUp(PanelPoint point);
  bool OnTouchTimer();
  // Clears refresh pending; whether it was set.
  bool TakeRefreshPending();

  // --- fields
  int GetValue() const { return m_nValue; }
  int GetRuntimeValue() const { return m_nRuntimeValue; }
  int GetListType() const { return m_nType; }
  int GetAxis() const { return m_nAxis; }
  bool IsFree() const { return m_bFree != 0; }
  bool IsP() const { return m_bP != 0; }
  bool IsM() const { return m_bM != 0; }
  bool IsFix() const { return m_bFix != 0; }
  int GetCircle() const { return m_nCircle; }
  bool IsRefreshPending() const { return m_bRefreshPending != 0; }
  uint16_t GetFlags() const { return m_nFlags; }
  int GetOffset() const { return m_nOffset; }
  PanelPoint GetScrollPosition() const { return m_ptScroll; }
  // The origin the rows stand at; a row far from the view of a list that makes rows near it
  // takes it only when it is made.
  PanelPoint GetRowsOrigin() const { return m_ptRowsAt; }
  PanelPoint GetScrollTarget() const { return m_ptTarget; }
  PanelPoint GetScrollStep() const { return m_ptStep; }
  // The total length of the visible rows along the axis (0 for both axes).
  int GetRowLength() const;
  PanelRect GetClipRect() const { return m_rcClip; }
  const QString& GetLink() const { return m_strLink; }
  const QString& GetLinkKey() const { return m_strLinkKey; }
  IRenderObject* GetRenderObject() const { return m_pRenderObject; }
  // The rows that have their render objects: [first, end).
  int GetFirstMadeRow() const { return m_nMadeFirst; }
  int GetMadeRowsEnd() const { return m_nMadeEnd; }

private:
  // Whether rows outside the view go without render objects: not for a list that wraps round
  // (it places rows by where they were shown) or scrolls on both axes.
  bool MakesRowsInView() const { return !m_nCircle && m_nAxis != 2; }
  // Rows are made near the view only, and only those are placed as the list scrolls.
  bool PlacesRowsNearView() const { return m_bRenderObjects && m_pProject && MakesRowsInView(); }
  // Gives render objects to the rows in view and the margin, and takes them from the rest.
  void UpdateMadeRows();
  void RowRectChanged();
  // Tells the canvas when rows are to come and the list wants more than it has.
  void AskForRows();
  // Applies a held "moveValue" once the rows reach it.
  void ApplyHeldMove();
  // The rows that should have render objects now.
  void RowsToMake(int& first, int& end) const;
  // The rows that activation reaches: the made ones; every row of a list not built for display.
  void RowsToShow(int& first, int& end) const;
  void MakeRow(int index);
  void UnmakeRow(int index);
  // A row came in at `at` (shifting the rows after it): it counts as made inside the made rows.
  void NoteRowInserted(int at);
  void NoteRowRemoved(int at);
  void SetType(int type);
  void RecreateRenderObject();
  bool IsRowVisible(int index) const;
  // The row's position along the axis; 0 for a place outside the rows.
  int RowPosition(int index) const;
  int RowSize(int index) const;
  int Along(PanelPoint p) const { return m_nAxis == 1 ? p.y : p.x; }
  PanelPoint OnAxis(int v) const { return m_nAxis == 1 ? PanelPoint{0, v} : PanelPoint{v, 0}; }
  // The scrolled distance along the axis.
  int Scrolled() const { return WrapSub(0, Along(m_ptScroll)); }
  // The current row lies among the rows and is visible.
  bool CurrentRowShown() const;
  // The end of "mask" and "list".
  void ApplyMaskEnding();
  bool SetMoveValue(int m);
  // Drag steps 3 and 4: the step's direction from the travel and the scroll to it.
  void FollowTo(PanelPoint point);
  void ScrollToDistance(int s);
  void LinearSearch(int s);
  void WrapDistance(int& s) const;
  // The circular row search; every wrap of s moves *target by the same amount.
  void CircularSearch(int& s, int* target);
  void NotifyParent();

  int m_nValue = 1;
  int m_nRuntimeValue = 1;
  int m_nSelect = 0;
  int m_nType = 0;
  int m_nAxis = 0;
  int m_bFree = 0, m_bP = 0, m_bM = 0, m_bFix = 0;
  int m_nCircle = 0;
  int m_bRefreshPending = 0;
  bool m_bRowLayoutHeld = false;
  bool m_bRowLayoutPending = false;
  int m_nHeldFirstNewRow = 0;  // while held: the first row appended; 0 after any other insert
  uint16_t m_nFlags = 3;
  int m_bHasLink = 0;
  QString m_strLink;
  QString m_strLinkKey = QStringLiteral("value");
  std::vector<std::unique_ptr<CElement>> m_Fixed;
  int m_nPos = 0;
  PanelRect m_rcClip{0, 0, 160, 240};
  PanelRect m_rcRowExtent{0, 0, 160, 240};
  int m_nOffset = 0;
  int m_nFieldWidth = 320;
  std::vector<std::unique_ptr<CElement>> m_Rows;
  PanelPoint m_ptScroll{};
  // Where every row stands (all rows share one origin, their offsets set them apart). Rows
  // without objects in a list that makes rows near its view may still stand where they were
  // last placed; they take this place when they are made.
  PanelPoint m_ptRowsAt{};
  QString m_strArray;
  int m_nArrayType = 1;
  int m_nExpand = 1;
  ActivationContext m_Context = 0;
  PanelPoint m_ptTouchStart = kNoListPoint;
  PanelPoint m_ptLastTouch = kNoListPoint;
  PanelPoint m_ptTarget = kNoListPoint;
  PanelPoint m_ptStep{};
  IPanelProject* m_pProject;
  CPage* m_pPage;
  CElement* m_pOwner;
  IRenderObject* m_pRenderObject = nullptr;
  bool m_bRenderObjects = false;  // built for display: the rows in view have render objects
  int m_nMadeFirst = 0, m_nMadeEnd = 0;
  bool m_bMakingRows = false;
  bool m_bMadeRowsStale = false;  // the view moved while rows were being made
  bool m_bRowsResized = false;    // a row's rectangle was written: rows may lie outside their slots
  bool m_bRowsToCome = false;
  int m_nHeldMove = -1;  // a "moveValue" beyond the rows while rows are to come; -1 none
};
