#include "project/esscene.h"

#include "core/undorecord.h"
#include "pagemodel/element.h"
#include "pagemodel/graphicelement.h"
#include "pagemodel/imageelement.h"
#include "platform/turnbudget.h"
#include "project/childview.h"
#include "project/esobject.h"
#include "project/esstring.h"
#include "project/estexture.h"

#include <QTimer>
#include <QPainter>
#include <QRegion>
#include <algorithm>
#include <bit>
#include <cmath>

namespace {

// Antialiased edges and strokes may reach a little past an object's rectangle.
constexpr int kDamageMargin = 2;

PanelRect Inflated(const PanelRect& r) {
  return r.IsEmpty() ? PanelRect{} : r.MoveEdges(-kDamageMargin, -kDamageMargin, kDamageMargin, kDamageMargin);
}

// The bits of a row's cells c0 to c1.
uint64_t RowBits(int c0, int c1) {
  const uint64_t upTo = c1 >= 63 ? ~uint64_t{0} : (uint64_t{1} << (c1 + 1)) - 1;
  return upTo & ~((uint64_t{1} << c0) - 1);
}

// The area an object's drawing may change at the zoom: an opaque picture its visible rect (the
// same rect gives the same pixels), anything else a margin of a pixel's rounding more.
PanelRect DrawnReach(const ESObject* o, float zoom) {
  const PanelRect v = o->GetVisibleRect();
  if (v.IsEmpty() || o->DrawsOpaque())
    return v;
  const int m = kDamageMargin + 1 + static_cast<int>(std::ceil(1.0f / std::max(zoom, 0.01f)));
  return v.MoveEdges(-m, -m, m, m);
}

bool Holds(const PanelRect& outer, const PanelRect& inner) {
  return !inner.IsEmpty() && outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
         outer.bottom >= inner.bottom;
}

PanelRect Bounds(const PanelRect& a, const PanelRect& b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// The new state of an edited element, owned by its undo record. Kind 5 records carry the
// whole element (texts, points), the others its common fields.
class CElementCopyState : public CElementState {
public:
  explicit CElementCopyState(std::unique_ptr<CElement> copy) : m_pCopy(std::move(copy)) {}
  CElement* Copy() const { return m_pCopy.get(); }
  void Apply(CElement* element, int kind) override {
    m_pReplaced = kind == kUndoKindPointDrag ? element->Clone() : element->CloneBase();
    Put(element, m_pCopy.get(), kind);
  }
  void Revert(CElement* element, int kind) override {
    if (m_pReplaced)
      Put(element, m_pReplaced.get(), kind);
  }

private:
  static void Put(CElement* element, CElement* state, int kind) {
    if (kind == kUndoKindPointDrag)
      element->CopyAllFrom(state);
    else
      element->CopyFrom(state);
    element->ApplyChanges(0, false);
    element->UpdateGeometry();
  }

  std::unique_ptr<CElement> m_pCopy;
  std::unique_ptr<CElement> m_pReplaced;  // what the last Apply replaced
};

constexpr int kHandleHalf = 6;  // a handle is the 12 x 12 square round its point

bool InHandle(int x, int y, int hx, int hy) {
  return x >= hx - kHandleHalf && x < hx + kHandleHalf && y >= hy - kHandleHalf && y < hy + kHandleHalf;
}

ESObject* Payload(const CVirtualTreeItem* item) { return static_cast<ESObject*>(item->m_pPayload); }

bool IsTouchImage(const CElement* e) {
  const auto* image = e->GetKind() == kKindImage ? dynamic_cast<const CImageElement*>(e->GetBody()) : nullptr;
  return image && image->GetTouch() != 0;
}

}  // namespace

ESScene::~ESScene() {
  SceneStopping();
  DropCells();  // no object leaves the cells' lists one by one
  m_Texts.clear();
  // Each object's own destruction hides it, so it leaves the tree and the lists first.
  while (!m_Objects.empty()) {
    std::unique_ptr<ESObject> object = std::move(m_Objects.back());
    m_Objects.pop_back();
    object->m_bListed = false;
    object.reset();
  }
  m_DepthTree.DeleteAllItems();
}

void ESScene::BeginTeardown() {
  if (m_bTearingDown)
    return;
  m_bTearingDown = true;
  StopPictureWaits();  // nothing of it is shown again
  // Without its depth index and its cells' lists an object's node leaves the tree alone (a
  // walk of a large page's objects here would be more than a turn holds).
  DropDepthIndex();
  m_Touch.clear();
  m_TouchLeft.clear();
  DropCells();
  m_Cells = {};
  m_CellTop = {};
  m_CellTopKnown = {};
}

// --- a page of many objects shown over turns

bool ESScene::QueueShow(ESObject* object) {
  // A scene drawn in the call that shows it (a preview), or going, shows at once.
  if (m_bPicturesInTurn || m_bTearingDown || m_bLetGo)
    return false;
  if (m_nShowsPending == 0) {
    if (m_nShownInTurn < kShowsAtOnce) {
      // Counted, not timed: a panel shows the same whatever the machine is doing.
      if (m_nShownInTurn++ == 0)
        QTimer::singleShot(0, [this, alive = std::weak_ptr<bool>(m_pAlive)] {
          if (alive.lock())
            m_nShownInTurn = 0;
        });
      return false;
    }
  }
  // Counted as waiting before it is said to be shown: the canvas waits for the page as for its
  // pictures, from the first on.
  NotePictureWaiting(1);
  object->m_bShowPending = true;
  object->m_nShowSlot = m_ShowQueue.size();
  m_ShowQueue.push_back(object);
  ++m_nShowsPending;
  if (!std::exchange(m_bShowTurnPosted, true))
    QTimer::singleShot(0, [this, alive = std::weak_ptr<bool>(m_pAlive)] {
      if (alive.lock())
        ShowTurn(false);
    });
  return true;
}

void ESScene::UnqueueShow(ESObject* object) {
  if (!object->m_bShowPending)
    return;
  OrderChanging();
  if (!object->m_bShowPending)
    return;  // entered meanwhile, by the watch: it leaves the order as a shown object does
  object->m_bShowPending = false;
  m_ShowQueue[object->m_nShowSlot] = nullptr;
  --m_nShowsPending;
  if (m_nShowsPending == 0) {
    m_ShowQueue.clear();
    m_nShowHead = 0;
  }
  NotePictureWaiting(-1);
}

void ESScene::RequeueShow(ESObject* object) {
  if (!object->m_bShowPending || object->m_nShowSlot + 1 == m_ShowQueue.size())
    return;
  OrderChanging();
  if (!object->m_bShowPending) {
    // Entered meanwhile, by the watch: it moves as a shown object does.
    object->m_bShowDepthGiven = false;
    object->UpdateDepth(object->m_nShowDepth);
    return;
  }
  m_ShowQueue[object->m_nShowSlot] = nullptr;
  object->m_nShowSlot = m_ShowQueue.size();
  m_ShowQueue.push_back(object);
}

void ESScene::FinishShows() {
  if (m_nShowsPending > 0)
    ShowTurn(true);
}

void ESScene::ShowTurn(bool whole) {
  if (!whole)
    m_bShowTurnPosted = false;
  if (m_bLetGo)
    return;  // its shows are dropped a share a turn
  // Its objects are then painted in the turn.
  const qxms::TurnStop turn = qxms::TurnDeadlineWithin(qxms::kTurnShareMs);
  if (m_pOrderWatch && m_nShowsPending > 0)
    m_pOrderWatch->ShowsEntering();
  int entered = 0;
  const bool entering = std::exchange(m_bEnteringShows, true);
  while (m_nShowHead < m_ShowQueue.size()) {
    if (!whole && entered >= kShowsAtLeast && entered % kShowsALook == 0 && turn.hasExpired())
      break;
    ESObject* object = m_ShowQueue[m_nShowHead++];
    if (!object)
      continue;
    object->m_bShowPending = false;
    --m_nShowsPending;
    ++entered;
    // Its own picture's wait, if any, is counted before its turn's wait ends.
    object->FinishShow();
    NotePictureWaiting(-1);
  }
  m_bEnteringShows = entering;
  if (m_nShowHead >= m_ShowQueue.size()) {
    m_ShowQueue.clear();
    m_nShowHead = 0;
  } else if (!std::exchange(m_bShowTurnPosted, true)) {
    QTimer::singleShot(0, [this, alive = std::weak_ptr<bool>(m_pAlive)] {
      if (alive.lock())
        ShowTurn(false);
    });
  }
  // Their areas are in the damage; the canvas is asked once the page is whole, not after each
  // turn (a page of 100,000 objects has thousands of them over each part of it to draw again).
  if (entered > 0 && m_nShowsPending == 0)
    PictureArrived();
}

void ESScene::DropShows() {
  for (size_t i = m_nShowHead; i < m_ShowQueue.size(); ++i)
    if (ESObject* object = m_ShowQueue[i]) {
      object->m_bShowPending = false;
      object->m_bShowDepthGiven = false;
      NotePictureWaiting(-1);
    }
  m_ShowQueue.clear();
  m_nShowHead = 0;
  m_nShowsPending = 0;
}

void ESScene::OrderChanging() {
  if (m_pOrderWatch)
    m_pOrderWatch->OrderChanging();
}

void ESScene::SceneStopping() {
  if (IOrderWatch* watch = std::exchange(m_pOrderWatch, nullptr))
    watch->SceneStopping();
}

ESObject* ESScene::NextInOrder(const ESObject* object) const {
  const CVirtualTreeItem* node = object ? object->DepthNode() : nullptr;
  CVirtualTreeItem* next = object ? (node ? node->m_pNext : nullptr) : m_DepthTree.GetRootItem();
  return next ? Payload(next) : nullptr;
}

void ESScene::StopPictureWaitsLater() {
  SceneStopping();
  m_PictureArrived = nullptr;
  m_bLetGo = true;
}

bool ESScene::StopSomePictureWaits(const qxms::TurnStop& turn) {
  int looked = 0;
  // The shows still queued first: none of them enters now.
  while (m_nShowHead < m_ShowQueue.size()) {
    if (++looked % kShowsALook == 0 && turn.hasExpired())
      return false;
    if (ESObject* object = m_ShowQueue[m_nShowHead++]) {
      object->m_bShowPending = false;
      object->m_bShowDepthGiven = false;
      NotePictureWaiting(-1);
    }
  }
  m_ShowQueue.clear();
  m_nShowHead = 0;
  m_nShowsPending = 0;
  // Nothing leaves the list meanwhile: the project's pieces go only after this.
  if (!std::exchange(m_bStopWalkBegun, true))
    m_itStopNext = m_Objects.begin();
  while (m_nPicturesWaiting > 0 && m_itStopNext != m_Objects.end()) {
    if (++looked % kShowsALook == 0 && turn.hasExpired())
      return false;
    (*m_itStopNext++)->StopWaiting();
  }
  return true;
}

void ESScene::StopPictureWaits() {
  SceneStopping();
  DropShows();  // nothing of it is shown again
  m_PictureArrived = nullptr;
  if (m_nPicturesWaiting == 0)
    return;
  for (const auto& object : m_Objects)
    object->StopWaiting();
}

ESObject* ESScene::Add(CElement* element) {
  if (!element)
    return nullptr;
  m_Objects.push_back(std::make_unique<ESObject>(element, this));
  ESObject* object = m_Objects.back().get();
  object->m_itListed = std::prev(m_Objects.end());
  object->m_bListed = true;
  if (object->GetKind() == ESObject::kText) {
    object->m_nTextSlot = m_Texts.size();
    m_Texts.push_back(object);
  }
  return object;
}

ESObject* ESScene::AddImage(CElement* element, const QString& image) {
  if (!element || !m_pCache)
    return nullptr;
  ESObject* object = Add(element);
  if (!image.isEmpty())
    object->SetTexture(m_pCache->Find(image));
  return object;
}

void ESScene::Remove(ESObject* object) {
  if (!object || !object->m_bListed || object->m_pScene != this)
    return;
  const ObjectList::iterator it = object->m_itListed;
  if (m_bStopWalkBegun && m_itStopNext == it)
    ++m_itStopNext;
  object->m_bListed = false;
  if (object->GetKind() == ESObject::kText) {
    m_Texts[object->m_nTextSlot] = m_Texts.back();
    m_Texts[object->m_nTextSlot]->m_nTextSlot = object->m_nTextSlot;
    m_Texts.pop_back();
  }
  object->Deselect();
  object->Unhighlight();
  ClearHovered(object);
  std::unique_ptr<ESObject> owned = std::move(*it);
  m_Objects.erase(it);
}

ESTexture* ESScene::GetTexture(const QString& name) { return m_pCache ? m_pCache->Find(name) : nullptr; }

void ESScene::ReleaseTexture(ESTexture* texture) {
  if (m_pCache)
    m_pCache->ReleaseTexture(texture);
}

// The new root goes after the last root whose object lies lower, in front of every root of
// equal depth. While the roots ascend, that root ends the run of the next lower depth.
CVirtualTreeItem* ESScene::InsertByDepth(ESObject* object, int depth) {
  if (!m_bEnteringShows)
    OrderChanging();
  if (!m_bDepthIndexed)
    return InsertByWalk(object, depth);
  const auto above = m_DepthRuns.lower_bound(depth);
  CVirtualTreeItem* after = above == m_DepthRuns.begin() ? nullptr : std::prev(above)->second.last;
  // A depth changed behind the scene's back: the walk decides.
  if ((after && Payload(after)->GetDepth() != std::prev(above)->first) ||
      (above != m_DepthRuns.end() && Payload(above->second.first)->GetDepth() != above->first)) {
    DropDepthIndex();
    return InsertByWalk(object, depth);
  }
  CVirtualTreeItem* node = after ? m_DepthTree.InsertItemAfter(object, nullptr, after)
                                 : m_DepthTree.InsertItemBefore(object, nullptr, nullptr);
  if (node && !FileDepthNode(node, depth))
    DropDepthIndex();  // shown at a depth other than its element's: the walk decides from here
  IndexInserted(node);
  return node;
}

CVirtualTreeItem* ESScene::InsertByWalk(ESObject* object, int depth) {
  CVirtualTreeItem* node = nullptr;
  for (CVirtualTreeItem* root = m_DepthTree.GetLastRootItem(); root && !node; root = root->m_pPrev)
    if (Payload(root)->GetDepth() < depth)
      node = m_DepthTree.InsertItemAfter(object, nullptr, root);
  if (!node)
    node = m_DepthTree.InsertItemBefore(object, nullptr, nullptr);
  RebuildDepthIndex();
  IndexInserted(node);
  return node;
}

// Files a root just placed in front of the run of `depth`; false when the root's object does
// not lie at that depth (the roots no longer ascend).
bool ESScene::FileDepthNode(CVirtualTreeItem* node, int depth) {
  if (Payload(node)->GetDepth() != depth)
    return false;
  auto [run, added] = m_DepthRuns.try_emplace(depth, DepthRun{node, node, 0});
  run->second.first = node;
  ++run->second.count;
  Payload(node)->m_nFiledIndex = m_nDepthIndex;
  Payload(node)->m_nFiledDepth = depth;
  return true;
}

void ESScene::DropDepthIndex() {
  m_bDepthIndexed = false;
  m_DepthRuns.clear();
  ++m_nDepthIndex;  // every object filed before is not filed
}

// The index again once the roots ascend by their objects' depths.
void ESScene::RebuildDepthIndex() {
  int previous = 0;
  for (CVirtualTreeItem* root = m_DepthTree.GetRootItem(); root; root = root->m_pNext) {
    const int depth = Payload(root)->GetDepth();
    if (root != m_DepthTree.GetRootItem() && depth < previous)
      return;
    previous = depth;
  }
  DropDepthIndex();
  for (CVirtualTreeItem* root = m_DepthTree.GetRootItem(); root; root = root->m_pNext) {
    const int depth = Payload(root)->GetDepth();
    auto [run, added] = m_DepthRuns.try_emplace(depth, DepthRun{root, root, 0});
    run->second.last = root;
    ++run->second.count;
    Payload(root)->m_nFiledIndex = m_nDepthIndex;
    Payload(root)->m_nFiledDepth = depth;
  }
  m_bDepthIndexed = true;
}

void ESScene::RemoveDepthNode(CVirtualTreeItem* node) {
  if (!node)
    return;
  OrderChanging();
  NoteObjectChanging(Payload(node));
  IndexRemoved(Payload(node));
  if (m_bDepthIndexed) {
    ESObject* filed = Payload(node);
    const auto run =
        filed->m_nFiledIndex != m_nDepthIndex ? m_DepthRuns.end() : m_DepthRuns.find(filed->m_nFiledDepth);
    if (run == m_DepthRuns.end()) {
      DropDepthIndex();
    } else {
      DepthRun& r = run->second;
      if (--r.count == 0) {
        m_DepthRuns.erase(run);
      } else {
        if (r.first == node)
          r.first = node->m_pNext;
        if (r.last == node)
          r.last = node->m_pPrev;
      }
      filed->m_nFiledIndex = 0;
    }
  }
  m_DepthTree.DeleteItem(node);
  // Removing roots keeps them ascending; an empty tree always does.
  if (!m_bDepthIndexed && !m_DepthTree.GetRootItem())
    m_bDepthIndexed = true;
  // A page that went (its objects hidden one by one dropped the lists): the next page's
  // objects go into empty lists as they come, not in a walk at its first paint.
  if (!m_bCellsValid && !m_bTearingDown && !m_DepthTree.GetRootItem()) {
    for (auto& list : m_Cells)
      list.clear();
    ClearLeft();
    ForgetCellTops();
    if (++m_nCellsIndex == 0)
      ++m_nCellsIndex;
    m_bCellsValid = true;
    m_bRanksValid = true;
    m_nFrontRank = kFirstFrontRank;
  }
}

void ESScene::RemoveTouchObject(ESObject* object) {
  std::erase(m_Touch, object);
  std::erase(m_TouchLeft, object);
}

std::vector<ESObject*> ESScene::DepthOrder() const {
  std::vector<ESObject*> order;
  for (CVirtualTreeItem* root = m_DepthTree.GetRootItem(); root; root = root->m_pNext)
    order.push_back(Payload(root));
  return order;
}

// --- slots and focus

void ESScene::SetSelected(ESObject* object) {
  NoteMarksChanged();
  if (m_pSelected && m_pSelected != object) {
    ESObject* previous = m_pSelected;
    m_pSelected = nullptr;
    previous->Deselect();
  }
  m_pSelected = object;
}

void ESScene::ClearSelected(ESObject* object) {
  if (!object || m_pSelected != object)
    return;
  NoteMarksChanged();
  m_pSelected = nullptr;
  object->Deselect();
}

void ESScene::SetHighlighted(ESObject* object) {
  NoteMarksChanged();
  if (m_pHighlighted && m_pHighlighted != object) {
    ESObject* previous = m_pHighlighted;
    m_pHighlighted = nullptr;
    previous->Unhighlight();
  }
  m_pHighlighted = object;
}

void ESScene::ClearHighlighted(ESObject* object) {
  if (!object || m_pHighlighted != object)
    return;
  NoteMarksChanged();
  m_pHighlighted = nullptr;
  object->Unhighlight();
}

void ESScene::ClearHovered(ESObject* object) {
  if (m_pHovered == object && object) {
    m_pHovered = nullptr;
    NoteMarksChanged();
  }
}

void ESScene::AddFocus(ESObject* object) {
  NoteMarksChanged();
  if (std::find(m_Focus.begin(), m_Focus.end(), object) == m_Focus.end())
    m_Focus.push_back(object);
}

void ESScene::RemoveFocus(ESObject* object) {
  auto it = std::find(m_Focus.begin(), m_Focus.end(), object);
  if (it != m_Focus.end()) {
    m_Focus.erase(it);
    NoteMarksChanged();
  }
}

void ESScene::ClearFocus() {
  if (!m_Focus.empty())
    NoteMarksChanged();
  for (ESObject* o : m_Focus)
    o->ClearFocusedFlag();
  m_Focus.clear();
}

int ESScene::CollectElements(std::vector<CElement*>& target) const {
  for (ESObject* o : m_Focus)
    if (o->GetElement())
      target.push_back(o->GetElement());
  return static_cast<int>(m_Focus.size());
}

// --- drawing and hit tests

void ESScene::Draw(QPainter& dc, const PanelRect& view, float zoom, int unused) {
  DrawApart(dc, view, zoom, nullptr, unused);
}

void ESScene::DrawApart(QPainter& dc, const PanelRect& view, float zoom, const std::function<bool(ESObject*)>& apart,
                        int unused) {
  DrawObjects(dc, view, zoom, apart, unused);
  DrawMarks(dc, view, zoom);
}

void ESScene::DrawObjects(QPainter& dc, const PanelRect& view, float zoom, const std::function<bool(ESObject*)>& apart,
                          int unused) {
  for (CVirtualTreeItem* root = m_DepthTree.GetRootItem(); root; root = root->m_pNext)
    if (!apart || !apart(Payload(root)))
      Payload(root)->Draw(dc, view, zoom, unused);
}

void ESScene::DrawMarks(QPainter& dc, const PanelRect& view, float zoom) {
  m_bMarksChanged = false;
  if (m_pHighlighted)
    m_pHighlighted->DrawHighlight(dc, view, zoom);
  if (m_pHovered)
    m_pHovered->DrawHover(dc, view, zoom);
  if (m_pSelected)
    m_pSelected->DrawSelection(dc, view, zoom);
  for (ESObject* o : m_Focus)
    o->DrawFocusFrame(dc, view, zoom);
}

bool ESScene::PrepareBodies(const PanelRect& view, float zoom, const QDeadlineTimer& deadline, bool& made) {
  for (CVirtualTreeItem* root = m_DepthTree.GetRootItem(); root; root = root->m_pNext) {
    if (!Payload(root)->PrepareBody(view, zoom))
      continue;
    made = true;
    if (deadline.hasExpired())
      return root->m_pNext == nullptr;
  }
  return true;
}

std::vector<std::pair<QFont, QString>> ESScene::TextFontsAt(float zoom) const {
  constexpr int kCharsAFont = 256;  // enough for the texts of a panel; more only costs the load
  std::vector<std::pair<QFont, QString>> fonts;
  for (size_t i = 0; i < m_Texts.size() && i < kTextsForFonts; ++i) {
    const ESObject* o = m_Texts[i];
    const ESString* text = o->TextBody();
    QFont font;
    if (!text || !o->DepthNode() || !o->IsDrawable() || !text->TextFontAt(o->GetSourceRect(), zoom, font))
      continue;
    auto it = std::find_if(fonts.begin(), fonts.end(), [&](const auto& f) { return f.first == font; });
    if (it == fonts.end())
      it = fonts.insert(fonts.end(), {font, QString()});
    for (const QChar c : text->GetText())
      if (it->second.size() < kCharsAFont && !it->second.contains(c))
        it->second += c;
  }
  return fonts;
}

void ESScene::DrawArea(QPainter& dc, const PanelRect& view, float zoom, const PanelRect& area) {
  DrawIn(dc, view, zoom, {area});
}

int ESScene::DrawIn(QPainter& dc, const PanelRect& view, float zoom, const std::vector<PanelRect>& areas) {
  PanelRect bounds;
  int cells = 0;
  for (const PanelRect& a : areas) {
    if (a.IsEmpty())
      continue;
    bounds = bounds.IsEmpty() ? a : Bounds(bounds, a);
    const CellSpan c = CellsOf(a);
    cells += (c.c1 - c.c0 + 1) * (c.r1 - c.r0 + 1);
  }
  m_nLastDrawn = 0;
  if (bounds.IsEmpty())
    return 0;
  const auto reaches = [&](const ESObject* o) {
    const PanelRect r = Inflated(o->GetVisibleRect());
    if (r.Intersect(bounds).IsEmpty())
      return false;
    for (const PanelRect& a : areas)
      if (!r.Intersect(a).IsEmpty())
        return true;
    return false;
  };
  std::vector<ESObject*> drawn;
  if (cells * 4 >= kGridSide * kGridSide) {
    // Most of the grid: the drawing order's walk costs less than the lists.
    for (CVirtualTreeItem* root = m_DepthTree.GetRootItem(); root; root = root->m_pNext)
      if (reaches(Payload(root)))
        drawn.push_back(Payload(root));
  } else {
    EnsureCells();
    // Each object once, however many of the cells it reaches.
    if (++m_nDrawStamp == 0)
      ++m_nDrawStamp;
    for (const PanelRect& a : areas) {
      if (a.IsEmpty())
        continue;
      const CellSpan c = CellsOf(a);
      for (int row = c.r0; row <= c.r1; ++row)
        for (int col = c.c0; col <= c.c1; ++col)
          for (ESObject* o : CellList(static_cast<size_t>(row * kGridSide + col)))
            if (o->m_nDrawStamp != m_nDrawStamp) {
              o->m_nDrawStamp = m_nDrawStamp;
              if (reaches(o))
                drawn.push_back(o);
            }
    }
    if (!m_bRanksValid)
      RankAgain();
    std::sort(drawn.begin(), drawn.end(), [](const ESObject* a, const ESObject* b) { return a->m_nDrawRank < b->m_nDrawRank; });
  }
  DropCovered(drawn, view, zoom, bounds);
  const QRegion clip = dc.hasClipping() ? dc.clipRegion() : QRegion();
  if (clip.rectCount() <= 1) {
    for (ESObject* o : drawn)
      o->Draw(dc, view, zoom);
  } else {
    dc.save();
    for (const QRect& part : clip) {
      dc.setClipRect(part);
      for (ESObject* o : drawn) {
        const PanelRect r = Inflated(o->GetVisibleRect());
        if (QRectF(r.left * zoom, r.top * zoom, r.Width() * zoom, r.Height() * zoom)
                .toAlignedRect()
                .adjusted(-1, -1, 1, 1)
                .intersects(part))
          o->Draw(dc, view, zoom);
      }
    }
    dc.restore();
  }
  m_nLastDrawn = static_cast<int>(drawn.size());
  m_nDrawnIn += m_nLastDrawn;
  return m_nLastDrawn;
}

void ESScene::DropCovered(std::vector<ESObject*>& drawn, const PanelRect& view, float zoom, const PanelRect& bounds) {
  // From the top down: an object is looked for among the covers kept in the cell of its first
  // point within the bounds, which any picture holding it holds too.
  if (m_CellCovers.empty())
    m_CellCovers.resize(static_cast<size_t>(kGridSide) * kGridSide);
  if (++m_nCoverStamp == 0)
    ++m_nCoverStamp;
  size_t kept = drawn.size();
  for (size_t i = drawn.size(); i-- > 0;) {
    ESObject* o = drawn[i];
    if (!o->TakeView(view, zoom))
      continue;  // draws nothing
    const PanelRect reach = DrawnReach(o, zoom);
    const PanelRect in = reach.Intersect(bounds);
    const PanelRect at = in.IsEmpty() ? reach : in;
    const CellCovers& here = m_CellCovers[static_cast<size_t>(CellOf(at.left, at.top))];
    bool covered = false;
    for (int k = 0; here.stamp == m_nCoverStamp && k < here.count && !covered; ++k)
      covered = Holds(here.covers[k]->GetVisibleRect(), reach);
    if (covered)
      continue;
    drawn[--kept] = o;
    if (!o->DrawsOpaque() || in.IsEmpty())
      continue;
    const CellSpan c = CellsOf(in);
    for (int row = c.r0; row <= c.r1; ++row)
      for (int col = c.c0; col <= c.c1; ++col) {
        CellCovers& cell = m_CellCovers[static_cast<size_t>(row * kGridSide + col)];
        if (cell.stamp != m_nCoverStamp) {
          cell.stamp = m_nCoverStamp;
          cell.count = 0;
        }
        if (cell.count < kCoversACell)
          cell.covers[cell.count++] = o;
      }
  }
  drawn.erase(drawn.begin(), drawn.begin() + static_cast<std::ptrdiff_t>(kept));
}

ESObject* ESScene::CellTop(size_t cell) {
  if (m_CellTop.size() != m_Cells.size()) {
    m_CellTop.assign(m_Cells.size(), nullptr);
    m_CellTopKnown.assign(m_Cells.size(), 0);
  }
  ESObject* top = m_CellTopKnown[cell] ? m_CellTop[cell] : nullptr;
  if (m_CellTopKnown[cell] && (!top || top->DrawsOpaque()))
    return top;
  top = nullptr;
  for (ESObject* o : CellList(cell))
    if (o->DrawsOpaque() && (!top || o->m_nDrawRank > top->m_nDrawRank))
      top = o;
  m_CellTop[cell] = top;
  m_CellTopKnown[cell] = 1;
  return top;
}

bool ESScene::ArrivesCovered(ESObject* object) {
  if (!m_bCellsValid || !m_bRanksValid || m_Cells.empty() || !object->DepthNode() ||
      object->m_nCellsIndex != m_nCellsIndex)
    return false;
  const PanelRect v = object->GetVisibleRect();
  if (v.IsEmpty())
    return false;
  const ESObject* top = CellTop(static_cast<size_t>(CellOf(v.left, v.top)));
  if (top && top != object && top->m_nDrawRank > object->m_nDrawRank) {
    // Not drawn before, it takes the view the page is drawn in.
    object->TakeView(top->ViewTaken(), top->ZoomTaken());
    if (top->ViewTaken() == object->ViewTaken() && Holds(top->GetVisibleRect(), DrawnReach(object, top->ZoomTaken())))
      return true;
  }
  if (!m_bCellsValid || object->m_nCellsIndex != m_nCellsIndex)
    return false;
  // It may be the topmost opaque picture of its cells now.
  if (object->DrawsOpaque()) {
    const CellSpan c = CellsOf(object->m_rcListed);
    for (int row = c.r0; row <= c.r1; ++row)
      for (int col = c.c0; col <= c.c1; ++col) {
        const size_t i = static_cast<size_t>(row * kGridSide + col);
        if (m_CellTopKnown[i] && (!m_CellTop[i] || m_CellTop[i]->m_nDrawRank < object->m_nDrawRank))
          m_CellTop[i] = object;
      }
  }
  return false;
}

// --- the grid of cells

int ESScene::CellOf(int x, int y) {
  const auto cell = [](int v) { return v < 0 ? 0 : std::min(kGridSide - 1, v / kCellSide); };
  return cell(y) * kGridSide + cell(x);
}

ESScene::CellSpan ESScene::CellsOf(const PanelRect& r) {
  // Past the grid's edges an area falls in the edge cells, whose rectangles reach on.
  const auto cell = [](int v) { return v < 0 ? 0 : std::min(kGridSide - 1, v / kCellSide); };
  return {cell(r.left), cell(r.top), cell(r.right - 1), cell(r.bottom - 1)};
}

PanelRect ESScene::CellRect(int c, int r) {
  constexpr int kFar = 1 << 24;
  return {c == 0 ? -kFar : c * kCellSide, r == 0 ? -kFar : r * kCellSide,
          c == kGridSide - 1 ? kFar : (c + 1) * kCellSide, r == kGridSide - 1 ? kFar : (r + 1) * kCellSide};
}

void ESScene::EnsureCells() {
  if (m_Cells.empty())
    m_Cells.resize(static_cast<size_t>(kGridSide) * kGridSide);
  if (m_bCellsValid)
    return;
  for (auto& list : m_Cells)
    list.clear();
  ClearLeft();
  ForgetCellTops();
  if (++m_nCellsIndex == 0)
    ++m_nCellsIndex;
  for (CVirtualTreeItem* root = m_DepthTree.GetRootItem(); root; root = root->m_pNext)
    CellsAdd(Payload(root));
  ++m_nCellsBuilt;
  // Ranks far apart: objects shown later go in between without the others changing.
  RankAgain();
  m_bCellsValid = true;
}

void ESScene::CellsAdd(ESObject* object) {
  object->m_nCellsIndex = m_nCellsIndex;
  object->m_rcListed = Inflated(object->GetVisibleRect());
  if (object->m_rcListed.IsEmpty())
    return;
  if (m_Cells.empty())
    m_Cells.resize(static_cast<size_t>(kGridSide) * kGridSide);
  const CellSpan c = CellsOf(object->m_rcListed);
  for (int row = c.r0; row <= c.r1; ++row)
    for (int col = c.c0; col <= c.c1; ++col)
      m_Cells[static_cast<size_t>(row * kGridSide + col)].push_back(object);
}

bool ESScene::CellsRemove(ESObject* object) {
  object->m_nCellsIndex = 0;
  if (object->m_rcListed.IsEmpty())
    return true;
  const CellSpan c = CellsOf(object->m_rcListed);
  for (int row = c.r0; row <= c.r1; ++row)
    for (int col = c.c0; col <= c.c1; ++col) {
      const size_t i = static_cast<size_t>(row * kGridSide + col);
      if (i < m_CellTop.size() && m_CellTop[i] == object)
        m_CellTopKnown[i] = 0;
      auto& list = m_Cells[i];
      if (list.size() > kLongCell)
        return false;
      const auto it = std::find(list.begin(), list.end(), object);
      if (it != list.end()) {
        *it = list.back();
        list.pop_back();
      }
    }
  return true;
}

void ESScene::IndexInserted(CVirtualTreeItem* node) {
  if (!m_bCellsValid || !node)
    return;
  // A rank between its neighbours' in the drawing order, when they have ranks with room.
  const ESObject* before = node->m_pPrev ? Payload(node->m_pPrev) : nullptr;
  const ESObject* after = node->m_pNext ? Payload(node->m_pNext) : nullptr;
  const bool ranked = (!before || before->m_nCellsIndex == m_nCellsIndex) && (!after || after->m_nCellsIndex == m_nCellsIndex);
  if (!ranked) {
    DropCells();
    return;
  }
  ESObject* o = Payload(node);
  CellsAdd(o);
  if (!m_bRanksValid)
    return;
  // A show puts each object in front of those of its depth: the next rank down within its
  // depth's, where that lies between its neighbours'. Else half-way between them; with no room
  // (objects shown between two others, one after another) the ranks are given again, a walk of
  // the drawing order, before the next draw that needs them.
  const uint64_t low = before ? before->m_nDrawRank : 0;
  const uint64_t high = after ? after->m_nDrawRank : ~uint64_t{0};
  const uint64_t front = m_nFrontRank > 0 ? DepthRank(o->GetDepth()) | m_nFrontRank : 0;
  if (front > low && front < high) {
    o->m_nDrawRank = front;
    --m_nFrontRank;
  } else if (const uint64_t top = after ? high : low + (uint64_t{2} << 24); top > low + 1) {
    o->m_nDrawRank = low + (top - low) / 2;
  } else {
    m_bRanksValid = false;
  }
}

uint64_t ESScene::DepthRank(int depth) {
  return uint64_t{static_cast<uint32_t>(depth) ^ 0x80000000u} << 32;
}

void ESScene::RankAgain() {
  // While the roots ascend by depth, each rank is its depth's, above those a show gives.
  uint64_t rank = 0;
  uint32_t n = kFirstFrontRank;
  int previous = 0;
  bool byDepth = true;
  for (CVirtualTreeItem* root = m_DepthTree.GetRootItem(); root && byDepth; root = root->m_pNext) {
    const int depth = Payload(root)->GetDepth();
    byDepth = (root == m_DepthTree.GetRootItem() || depth >= previous) && n < ~uint32_t{0};
    previous = depth;
    Payload(root)->m_nDrawRank = DepthRank(depth) | ++n;
  }
  if (!byDepth) {
    constexpr uint64_t kRankStep = uint64_t{1} << 24;
    for (CVirtualTreeItem* root = m_DepthTree.GetRootItem(); root; root = root->m_pNext)
      Payload(root)->m_nDrawRank = rank += kRankStep;
  }
  m_nFrontRank = kFirstFrontRank;
  m_bRanksValid = true;
}

void ESScene::Sweep(size_t cell) {
  m_LeftRows[cell / kGridSide] &= ~(uint64_t{1} << (cell % kGridSide));
  if (++m_nSweepStamp == 0)
    ++m_nSweepStamp;
  const int row = static_cast<int>(cell / kGridSide), col = static_cast<int>(cell % kGridSide);
  // An object that left and came back is listed twice: once kept.
  std::erase_if(m_Cells[cell], [&](ESObject* o) {
    const CellSpan c = CellsOf(o->m_rcListed);
    if (o->m_nSweepStamp == m_nSweepStamp || col < c.c0 || col > c.c1 || row < c.r0 || row > c.r1)
      return true;
    o->m_nSweepStamp = m_nSweepStamp;
    return false;
  });
}

void ESScene::SweepAllLeft() {
  for (int row = 0; row < kGridSide; ++row)
    for (uint64_t bits = m_LeftRows[row]; bits; bits &= bits - 1)
      Sweep(static_cast<size_t>(row * kGridSide + std::countr_zero(bits)));
}

void ESScene::IndexRemoved(ESObject* object) {
  if (m_bCellsValid && object->m_nCellsIndex == m_nCellsIndex) {
    SweepAllLeft();  // no entry of it is left behind in a list
    if (!CellsRemove(object))
      DropCells();
  }
  object->m_nCellsIndex = 0;
}

void ESScene::IndexMoved(ESObject* object) {
  if (!m_bCellsValid || object->m_nCellsIndex != m_nCellsIndex)
    return;
  // Drawn within where it is listed (clipped by the page at its first draw, or gone from it):
  // left there, as every reader of the lists tests the object's own rect. A page of pictures
  // past its edge took each out of long lists as it came, the index built again at each paint.
  const PanelRect now = Inflated(object->GetVisibleRect());
  if (now.IsEmpty() || Holds(object->m_rcListed, now))
    return;
  if (object->m_rcListed.IsEmpty()) {
    CellsAdd(object);
    return;
  }
  // Listed in the cells it enters; in those it left its entry stays until the list is next
  // read (a search of a long list a move cost the whole index).
  const CellSpan was = CellsOf(object->m_rcListed);
  const CellSpan is = CellsOf(now);
  object->m_rcListed = now;
  const auto within = [](const CellSpan& s, int col, int row) {
    return col >= s.c0 && col <= s.c1 && row >= s.r0 && row <= s.r1;
  };
  for (int row = was.r0; row <= was.r1; ++row)
    for (int col = was.c0; col <= was.c1; ++col)
      if (!within(is, col, row)) {
        const size_t i = static_cast<size_t>(row * kGridSide + col);
        m_LeftRows[row] |= uint64_t{1} << col;
        if (i < m_CellTop.size() && m_CellTop[i] == object)
          m_CellTopKnown[i] = 0;
      }
  for (int row = is.r0; row <= is.r1; ++row)
    for (int col = is.c0; col <= is.c1; ++col)
      if (!within(was, col, row))
        m_Cells[static_cast<size_t>(row * kGridSide + col)].push_back(object);
}

// --- what changed

void ESScene::AddDamage(const PanelRect& area) {
  if (area.IsEmpty())
    return;
  const PanelRect a = Inflated(area);
  m_rcDamage = m_rcDamage.IsEmpty() ? a : Bounds(m_rcDamage, a);
  const CellSpan c = CellsOf(a);
  const uint64_t bits = RowBits(c.c0, c.c1);
  for (int row = c.r0; row <= c.r1; ++row)
    m_DamageRows[row] |= bits;
}

void ESScene::DamageAnew(const PanelRect& area) {
  if (area.IsEmpty())
    return;
  AddDamage(area);
  const CellSpan c = CellsOf(Inflated(area));
  const uint64_t bits = RowBits(c.c0, c.c1);
  for (int row = c.r0; row <= c.r1; ++row)
    m_AnewRows[row] |= bits;
}

bool ESScene::AnewLeft() const {
  return std::any_of(std::begin(m_AnewRows), std::end(m_AnewRows), [](uint64_t bits) { return bits != 0; });
}

std::vector<PanelRect> ESScene::DamageRects() const {
  // Runs of cells in a row, a run that spans the same cells as the one above joining it.
  std::vector<PanelRect> rects;
  if (m_rcDamage.IsEmpty())
    return rects;
  std::vector<std::pair<uint64_t, size_t>> open;  // a run's bits, its rectangle; of the row above
  for (int row = 0; row < kGridSide; ++row) {
    std::vector<std::pair<uint64_t, size_t>> now;
    uint64_t bits = m_DamageRows[row];
    while (bits) {
      const int c0 = std::countr_zero(bits);
      const int c1 = c0 + std::countr_one(bits >> c0) - 1;
      const uint64_t run = RowBits(c0, c1);
      bits &= ~run;
      const auto above = std::find_if(open.begin(), open.end(), [&](const auto& o) { return o.first == run; });
      if (above != open.end()) {
        rects[above->second].bottom = CellRect(c0, row).bottom;
        now.push_back(*above);
      } else {
        rects.push_back({CellRect(c0, row).left, CellRect(c0, row).top, CellRect(c1, row).right, CellRect(c1, row).bottom});
        now.emplace_back(run, rects.size() - 1);
      }
    }
    open = std::move(now);
  }
  std::vector<PanelRect> within;
  for (const PanelRect& r : rects)
    if (const PanelRect w = r.Intersect(m_rcDamage); !w.IsEmpty())
      within.push_back(w);
  return within;
}

std::vector<PanelRect> ESScene::TakeDamagePiece(int entries) {
  std::vector<PanelRect> piece;
  if (m_rcDamage.IsEmpty())
    return piece;
  EnsureCells();
  size_t taken = 0;
  bool full = false;
  for (int row = 0; row < kGridSide && !full; ++row) {
    uint64_t& bits = m_DamageRows[row];
    int first = -1, last = -1;
    for (uint64_t left = bits; left && !full;) {
      const int col = std::countr_zero(left);
      left &= left - 1;
      const size_t cost = m_Cells[static_cast<size_t>(row * kGridSide + col)].size() + 1;
      if (taken > 0 && taken + cost > static_cast<size_t>(entries)) {
        full = true;
        break;
      }
      taken += cost;
      bits &= ~(uint64_t{1} << col);
      m_AnewRows[row] &= ~(uint64_t{1} << col);
      // A gap in the row closes the run.
      if (first >= 0 && col != last + 1) {
        piece.push_back(PanelRect{CellRect(first, row).left, CellRect(first, row).top, CellRect(last, row).right,
                                  CellRect(last, row).bottom});
        first = -1;
      }
      if (first < 0)
        first = col;
      last = col;
    }
    if (first >= 0)
      piece.push_back(
          PanelRect{CellRect(first, row).left, CellRect(first, row).top, CellRect(last, row).right, CellRect(last, row).bottom});
  }
  std::vector<PanelRect> within;
  for (const PanelRect& r : piece)
    if (const PanelRect w = r.Intersect(m_rcDamage); !w.IsEmpty())
      within.push_back(w);
  // What is left is bounded by its cells.
  PanelRect left;
  for (int row = 0; row < kGridSide; ++row)
    if (const uint64_t bits = m_DamageRows[row]) {
      const PanelRect r{CellRect(std::countr_zero(bits), row).left, CellRect(0, row).top,
                        CellRect(63 - std::countl_zero(bits), row).right, CellRect(0, row).bottom};
      left = left.IsEmpty() ? r : Bounds(left, r);
    }
  m_rcDamage = left.IsEmpty() ? PanelRect{} : left.Intersect(m_rcDamage);
  if (m_rcDamage.IsEmpty()) {
    std::fill(std::begin(m_DamageRows), std::end(m_DamageRows), 0);
    std::fill(std::begin(m_AnewRows), std::end(m_AnewRows), 0);
  }
  return within;
}

bool ESScene::HitTestClick(int x, int y, bool toggleFocus, unsigned flags) {
  FinishShows();  // a point meets the page the show left
  if (flags & (kHitTook | kHitStillOver))
    return HitTestClickWalk(x, y, toggleFocus, flags);  // the first object tested ends it
  // Only an object under the point takes it, and of those above it only the selected one can
  // change (it loses its mark): the topmost taker among the point's cell, then the selection.
  EnsureCells();
  if (!m_bRanksValid)
    RankAgain();
  ESObject* taker = nullptr;
  for (ESObject* o : CellList(static_cast<size_t>(CellOf(x, y))))
    if (o->IsShown() && o->IsPickable() && o->GetVisibleRect().Contains(x, y) &&
        (!taker || o->m_nDrawRank > taker->m_nDrawRank))
      taker = o;
  ESObject* selected = m_pSelected;
  if (selected && selected != taker && selected->DepthNode() && selected->m_nCellsIndex == m_nCellsIndex &&
      (!taker || selected->m_nDrawRank > taker->m_nDrawRank))
    flags = selected->ClickTest(x, y, toggleFocus, flags);
  if (taker)
    flags = taker->ClickTest(x, y, toggleFocus, flags);
  return flags & (kHitTook | kHitLostMark);
}

bool ESScene::HitTestClickWalk(int x, int y, bool toggleFocus, unsigned flags) {
  FinishShows();
  for (CVirtualTreeItem* root = m_DepthTree.GetLastRootItem(); root;) {
    // The test may hide nothing, but keep the walk safe against a node going away.
    CVirtualTreeItem* below = root->m_pPrev;
    flags = Payload(root)->ClickTest(x, y, toggleFocus, flags);
    if (flags & (kHitTook | kHitStillOver))
      return true;
    root = below;
  }
  return flags & (kHitTook | kHitLostMark);
}

bool ESScene::HitTestHover(int x, int y, unsigned flags) {
  FinishShows();  // a point meets the page the show left
  const unsigned given = flags;
  for (CVirtualTreeItem* root = m_DepthTree.GetLastRootItem(); root;) {
    CVirtualTreeItem* below = root->m_pPrev;
    flags = Payload(root)->HoverTest(x, y, flags);
    root = below;
  }
  return (flags & ~given) & (kHitTook | kHitLostMark);
}

int ESScene::HitTestHandles(int x, int y) {
  CElement* e = m_pSelected ? m_pSelected->GetElement() : nullptr;
  if (!e || e->GetLock())
    return kHandleNone;
  const PanelRect v = m_pSelected->GetVisibleRect();
  if (e->GetKind() == kKindGraphic) {
    if (auto* body = dynamic_cast<CGraphicElement*>(e->GetBody())) {
      const auto& points = body->GetPoints();
      const size_t n = std::min(points.size(), static_cast<size_t>(std::max(0, body->GetCornerCount())));
      for (size_t i = 0; i < n; ++i) {
        const PanelPoint p{WrapAdd(v.left, points[i].x), WrapAdd(v.top, points[i].y)};
        const PanelPoint q{WrapAdd(v.left, points[(i + 1) % n].x), WrapAdd(v.top, points[(i + 1) % n].y)};
        if (InHandle(x, y, p.x, p.y)) {
          body->SetSelectedVertex(static_cast<int>(i));
          return kHandleTopLeft;
        }
        const int mx = static_cast<int>((static_cast<int64_t>(p.x) + q.x) / 2);
        const int my = static_cast<int>((static_cast<int64_t>(p.y) + q.y) / 2);
        if (InHandle(x, y, mx, my)) {
          body->SetSelectedVertex(static_cast<int>(i));
          return kHandleTop;
        }
      }
      return v.Contains(x, y) ? kHandleMove : kHandleNone;
    }
  }
  const int mx = static_cast<int>((static_cast<int64_t>(v.left) + v.right) / 2);
  const int my = static_cast<int>((static_cast<int64_t>(v.top) + v.bottom) / 2);
  const struct {
    int hx, hy, code;
  } handles[] = {{v.left, my, kHandleLeft},       {v.right, my, kHandleRight},     {mx, v.top, kHandleTop},
                 {mx, v.bottom, kHandleBottom},   {v.left, v.top, kHandleTopLeft}, {v.right, v.bottom, kHandleBottomRight},
                 {v.right, v.top, kHandleTopRight}, {v.left, v.bottom, kHandleBottomLeft}};
  for (const auto& h : handles)
    if (InHandle(x, y, h.hx, h.hy))
      return h.code;
  return v.Contains(x, y) ? kHandleMove : kHandleNone;
}

float ESScene::GetSelectionScale() const {
  CElement* e = m_pSelected ? m_pSelected->GetElement() : nullptr;
  return e ? e->GetScaleFactor() : 1.0f;
}

bool ESScene::MoveSelection(const PanelRect& o, bool controlKey, int handle) {
  CElement* e = m_pSelected ? m_pSelected->GetElement() : nullptr;
  return e && e->MoveResize(o.left, o.top, o.right, o.bottom, controlKey, handle);
}

bool ESScene::CommitSelectionEdit(const PanelRect& o, ICanvasHost* mainWindow, bool controlKey, int handle) {
  CElement* e = m_pSelected ? m_pSelected->GetElement() : nullptr;
  if (!e || !mainWindow)
    return false;
  auto record = std::make_unique<CUndoRecord>();
  std::unique_ptr<CElement> clone;
  if (e->GetKind() == kKindGraphic && handle != 0) {
    e->MoveResize(o.left, o.top, o.right, o.bottom, controlKey, handle);
    clone = e->Clone();
    if (clone)
      record->m_nKind = kUndoKindPointDrag;
    e->ApplyResize(false);
  } else {
    e->ApplyResize(true);
    const PanelRect r = e->GetRect();
    clone = e->CloneBase();
    if (clone) {
      const PanelRect moved = r.MoveEdges(o.left, o.top, o.right, o.bottom);
      clone->SetRectAll(moved.left, moved.top, moved.right, moved.bottom);
      record->m_bFlag = controlKey ? 1 : 0;
      record->m_nKind = kUndoKindResize;
    }
  }
  record->AddElement(e, clone ? std::make_unique<CElementCopyState>(std::move(clone)) : nullptr);
  record->m_nSubKind = kUndoSubKindCanvas;
  mainWindow->PushUndoCommand(std::move(record));
  return false;
}

std::unique_ptr<CElementState> MakeElementCopyState(std::unique_ptr<CElement> copy) {
  return copy ? std::make_unique<CElementCopyState>(std::move(copy)) : nullptr;
}

bool ESScene::ForwardToSelection(bool flag) {
  CElement* e = m_pSelected ? m_pSelected->GetElement() : nullptr;
  return e && e->ApplyResize(flag);
}

PanelRect ESScene::GetSelectedRect() const {
  CElement* e = m_pSelected ? m_pSelected->GetElement() : nullptr;
  return e ? e->GetRect() : PanelRect{32767, 32767, 32767, 32767};
}

// --- emulator touch

bool ESScene::TouchDown(int x, int y, IElementTimers* view, int flags) {
  FinishShows();  // a point meets the page the show left
  GatherTouch(x, y);
  CElement *first = nullptr, *pad = nullptr;
  for (ESObject* o : m_Touch) {
    CElement* e = o->GetElement();
    if (!e || !e->TouchHitTest(x, y, flags))
      continue;
    if (!first)
      first = e;
    if (IsTouchImage(e))
      pad = e;
  }
  CElement* target = pad ? pad : first;
  return target && target->OnTouchDown(x, y, view, flags);
}

void ESScene::GatherTouch(int x, int y) {
  EnsureCells();
  if (!m_bRanksValid)
    RankAgain();
  if (++m_nDrawStamp == 0)
    ++m_nDrawStamp;
  std::vector<ESObject*> list, left;
  const auto take = [&](ESObject* o) {
    if (o->m_nDrawStamp == m_nDrawStamp)
      return;
    o->m_nDrawStamp = m_nDrawStamp;
    if (o->DepthNode())
      list.push_back(o);
    else
      left.push_back(o);
  };
  const auto holdsTouch = [](const ESObject* o) {
    const CElement* e = o->GetElement();
    return e && (e->IsHeld() || e->IsPressActive() || e->IsScrolling());
  };
  for (const std::vector<ESObject*>* from : {&m_Touch, &m_TouchLeft})
    for (ESObject* o : *from)
      if (holdsTouch(o))
        take(o);
  for (ESObject* o : CellList(static_cast<size_t>(CellOf(x, y))))
    take(o);
  std::sort(list.begin(), list.end(), [](const ESObject* a, const ESObject* b) { return a->m_nDrawRank > b->m_nDrawRank; });
  m_Touch = std::move(list);
  m_TouchLeft = std::move(left);
}

bool ESScene::TouchMove(int x, int y, IElementTimers* view, int flags) {
  CElement* holder = nullptr;
  for (ESObject* o : m_Touch)
    if (CElement* e = o->GetElement(); e && e->IsTouchActive(x, y, flags)) {
      holder = e;
      break;
    }
  if (holder && holder->GetKind() != kKindButton)
    return holder->OnTouchMove(false, x, y, view, flags);
  const bool buttonHolds = holder != nullptr;
  // A copy: a move may change what is shown.
  const std::vector<ESObject*> list = m_Touch;
  for (ESObject* o : list)
    if (CElement* e = o->GetElement(); e && e->OnTouchMove(buttonHolds, x, y, view, flags))
      return true;
  return false;
}

bool ESScene::TouchUp(int x, int y, int flags) {
  bool any = false;
  const std::vector<ESObject*> list = m_Touch;
  for (ESObject* o : list)
    if (CElement* e = o->GetElement())
      any = e->OnTouchUp(x, y, flags) || any;
  return any;
}

bool ESScene::TouchCancel() {
  const std::vector<ESObject*> list = m_Touch;
  for (ESObject* o : list)
    if (CElement* e = o->GetElement())
      e->OnTouchCancel();
  m_Touch.clear();
  return true;
}
