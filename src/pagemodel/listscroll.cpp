// How a list lays out and places its rows, keeps its current row at the start, and scrolls
// with the emulator's finger: a drag moves the rows, and a release glides 50 pixels a tick
// until a row boundary meets the list's start. Positions are offsets from the first row's
// start; the scroll position is the scrolled distance negated.
#include "pagemodel/element.h"
#include "pagemodel/listelement.h"
#include "pagemodel/projectseam.h"
#include "pagemodel/touchtimer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

bool CListElement::TakeRefreshPending() {
  const bool pending = m_bRefreshPending != 0;
  m_bRefreshPending = 0;
  return pending;
}

int CListElement::RowPosition(int index) const {
  if (index < 0 || index >= GetRowCount())
    return 0;
  return Along(m_Rows[static_cast<size_t>(index)]->GetOriginOffset());
}

int CListElement::RowSize(int index) const {
  const PanelSize size = m_Rows[static_cast<size_t>(index)]->GetDesignSize();
  return m_nAxis == 1 ? size.height : size.width;
}

int CListElement::GetRowLength() const {
  if (m_nAxis == 0)
    return m_rcRowExtent.Width();
  return m_nAxis == 1 ? m_rcRowExtent.Height() : 0;
}

void CListElement::LayoutRows() {
  const PanelPoint o = m_pOwner->GetRect().TopLeft();
  m_rcRowExtent = PanelRect{o.x, o.y, o.x, o.y};
  m_ptRowsAt = o;
  StackRows(0, PanelPoint{}, o, m_rcClip);
}

// Rows from `from` on, each at offset `p` along the axis from the last, with the list's
// extent growing as they go.
void CListElement::StackRows(int from, PanelPoint p, PanelPoint origin, const PanelRect& clip) {
  for (int i = from; i < GetRowCount(); ++i) {
    CElement* row = m_Rows[static_cast<size_t>(i)].get();
    row->SetOriginOffset(p.x, p.y);
    const PanelSize size = row->GetDesignSize();
    row->SetClipRect(clip);
    row->SetOrigin(origin.x, origin.y);
    if (!IsRowVisible(i))
      continue;  // a hidden row sits where the next visible one starts
    if (m_nAxis == 0) {
      p.x = WrapAdd(p.x, size.width);
      m_rcRowExtent.right = WrapAdd(m_rcRowExtent.right, size.width);
    } else if (m_nAxis == 1) {
      p.y = WrapAdd(p.y, size.height);
      m_rcRowExtent.bottom = WrapAdd(m_rcRowExtent.bottom, size.height);
    }
  }
}

PanelPoint CListElement::RowPlacement(PanelRect& clip, PanelPoint& fixed) const {
  const PanelRect r = m_pOwner->GetRect();
  const PanelPoint g = m_pOwner->GetOrigin();
  clip = m_pOwner->GetClipRect().Intersect(r.Offset(g));
  fixed = g + r.TopLeft();
  PanelPoint b = fixed + m_ptScroll;
  if (m_nOffset != 0 && m_nAxis != 2)
    b = b + OnAxis(m_nOffset);
  return b;
}

bool CListElement::LayoutAppendedRows(int from) {
  const int count = GetRowCount();
  const PanelPoint o = m_pOwner->GetRect().TopLeft();
  if (from <= 0 || from >= count || m_nCircle || m_rcRowExtent.TopLeft() != o)
    return false;
  // Where ApplyValue would scroll to after a whole layout: a row before the new ones, at the
  // scroll position the list has, or nowhere.
  int scrollRow = -1;
  if (m_nRuntimeValue >= 1 && m_nRuntimeValue <= count)
    for (int i = m_nRuntimeValue - 1; i < count && scrollRow < 0; ++i)
      if (IsRowVisible(i))
        scrollRow = i;
  PanelRect clip = m_rcClip;
  PanelPoint fixed{}, at = o;
  // A list whose rows come later keeps its scroll while rows are appended after its current
  // row (or before a current row not there yet): a drag or glide under way is not pulled back
  // to a row's start each time rows come.
  const bool keep = m_bRowsToCome && scrollRow < from;
  if (scrollRow >= 0 || keep) {
    if (!keep &&
        (scrollRow >= from || PanelPoint{} - m_Rows[static_cast<size_t>(scrollRow)]->GetOriginOffset() != m_ptScroll))
      return false;
    at = RowPlacement(clip, fixed);
    if (clip != m_rcClip || (!m_Fixed.empty() && m_Fixed.front()->GetOrigin() != fixed))
      return false;
  }
  // The rows before stand where a whole layout would leave them.
  if (PlacesRowsNearView()) {
    if (m_ptRowsAt != at || m_rcClip != clip)
      return false;
  } else {
    for (const CElement* row : {m_Rows.front().get(), m_Rows[static_cast<size_t>(from - 1)].get()})
      if (row->GetOrigin() != at || row->GetClipRect() != clip)
        return false;
  }
  const CElement* last = m_Rows[static_cast<size_t>(from - 1)].get();
  PanelPoint p = last->GetOriginOffset();
  if (IsRowVisible(from - 1)) {
    const PanelSize size = last->GetDesignSize();
    if (m_nAxis == 0)
      p.x = WrapAdd(p.x, size.width);
    else if (m_nAxis == 1)
      p.y = WrapAdd(p.y, size.height);
  }
  StackRows(from, p, at, clip);
  UpdateMadeRows();
  return true;
}

void CListElement::PlaceRows() {
  PanelPoint fixed{};
  const PanelPoint b = RowPlacement(m_rcClip, fixed);
  for (auto& e : m_Fixed)
    e->SetOrigin(fixed.x, fixed.y);
  m_ptRowsAt = b;
  if (PlacesRowsNearView()) {
    // Only the rows with objects move now; a row far from the view takes its place when it
    // comes near, so a scroll step costs the same however many rows the list has.
    const int end = std::min(m_nMadeEnd, GetRowCount());
    for (int i = m_nMadeFirst; i < end; ++i) {
      CElement* row = m_Rows[static_cast<size_t>(i)].get();
      row->SetClipRect(m_rcClip);
      row->SetOrigin(b.x, b.y);
    }
    UpdateMadeRows();
    return;
  }
  for (auto& row : m_Rows) {
    row->SetClipRect(m_rcClip);
    row->SetOrigin(b.x, b.y);
  }
  if (!m_nCircle) {
    UpdateMadeRows();
    return;
  }
  // Rows scrolled out at the start come round after the last; rows beyond the end before the
  // first.
  const int length = GetRowLength();
  const PanelPoint after = m_nAxis == 2 ? b : b + OnAxis(length);
  const PanelPoint before = m_nAxis == 2 ? b : b - OnAxis(length);
  bool metOnScreen = false;
  for (auto& row : m_Rows) {
    if (row->IsOnScreen()) {
      metOnScreen = true;
      continue;
    }
    const PanelPoint at = metOnScreen ? before : after;
    row->SetOrigin(at.x, at.y);
  }
  UpdateMadeRows();
}

void CListElement::ApplyValue() {
  if (m_nRuntimeValue >= 1 && m_nRuntimeValue <= GetRowCount()) {
    for (int i = m_nRuntimeValue - 1; i < GetRowCount(); ++i) {
      if (IsRowVisible(i)) {
        const PanelPoint scroll = PanelPoint{} - m_Rows[static_cast<size_t>(i)]->GetOriginOffset();
        SetScrollPosition(scroll.x, scroll.y);
        return;
      }
    }
  }
  // Nothing to scroll to: the rows stay where the last layout put them, and those now in view
  // get their objects there.
  UpdateMadeRows();
}

void CListElement::SetScrollPosition(int x, int y) {
  m_ptScroll = PanelPoint{x, y};
  PlaceRows();
}

void CListElement::LinearSearch(int s) {
  m_nRuntimeValue = LastVisibleRowNumber();
  for (int f = 0; f + 1 < GetRowCount(); ++f) {
    if (IsRowVisible(f) && s >= RowPosition(f) && s < RowPosition(f + 1)) {
      m_nRuntimeValue = f + 1;
      return;
    }
  }
}

void CListElement::WrapDistance(int& s) const {
  const PanelRect own = m_pOwner->GetRuntimeRect();
  const int64_t w = m_nAxis == 1 ? own.Height() : own.Width();
  const int length = GetRowLength();
  if (s < -w)
    s = WrapAdd(s, length);
  else if (s > length + w)
    s = WrapSub(s, length);
}

void CListElement::CircularSearch(int& s, int* target) {
  const int length = GetRowLength();
  auto shift = [&](int by) {
    s = WrapAdd(s, by);
    if (target)
      *target = WrapAdd(*target, by);
  };
  const int before = s;
  WrapDistance(s);
  if (target)
    *target = WrapAdd(*target, WrapSub(s, before));
  const int64_t d = s;
  for (int i = 0; i < GetRowCount(); ++i) {
    if (!IsRowVisible(i))
      continue;
    const int64_t p = RowPosition(i), size = RowSize(i);
    if (p <= d && d < p + size) {
      m_nRuntimeValue = i + 1;
      return;
    }
    if (p + length <= d && d < p + size + length) {
      m_nRuntimeValue = i + 1;
      shift(WrapSub(0, length));
      return;
    }
    if (p - length <= d && d < p + size - length) {
      m_nRuntimeValue = i + 1;
      shift(length);
      return;
    }
  }
}

void CListElement::ScrollToDistance(int s) {
  if (m_nCircle) {
    CircularSearch(s, nullptr);
    const PanelPoint scroll = OnAxis(WrapSub(0, s));
    SetScrollPosition(scroll.x, scroll.y);
    return;
  }
  // Never before the first row, never past the start of the last visible one.
  if (s < 0)
    s = 0;
  const int last = RowPosition(LastVisibleRowNumber() - 1);
  if (last < s)
    s = last;
  m_ptScroll = OnAxis(WrapSub(0, s));
  LinearSearch(s);
  PlaceRows();
}

void CListElement::FollowTo(PanelPoint point) {
  const int d = WrapSub(Along(m_ptLastTouch), Along(point));
  if (d > 0)
    m_ptStep = OnAxis(-kGlideStepPixels);
  else if (d < 0)
    m_ptStep = OnAxis(kGlideStepPixels);
  ScrollToDistance(WrapSub(d, Along(m_ptScroll)));
}

void CListElement::NotifyParent() {
  if (CElement* parent = m_pOwner->GetParent())
    parent->NotifyParentList(0);
}

void CListElement::OnTouchMove(PanelPoint point) {
  if (m_ptTouchStart == kNoListPoint) {
    // The first move only anchors the drag: the travel that crossed the threshold is not applied.
    m_ptTouchStart = m_ptLastTouch = point;
    m_ptTarget = kNoListPoint;
    m_ptStep = PanelPoint{};
    return;
  }
  m_nHeldMove = -1;  // the finger moves the list from here
  const int before = m_nRuntimeValue;
  if (m_nAxis != 2)
    FollowTo(point);
  m_ptLastTouch = point;
  if (m_nRuntimeValue != before)
    NotifyParent();
}

bool CListElement::OnTouchUp(PanelPoint point) {
  if (point == kNoListPoint) {
    m_ptTouchStart = m_ptLastTouch = m_ptTarget = kNoListPoint;
    m_ptStep = PanelPoint{};
    ApplyValue();
    return false;
  }
  const int before = m_nRuntimeValue;
  if (m_nAxis == 2) {
    m_ptTarget = m_ptScroll;
  } else {
    FollowTo(point);
    // Only a row can be a target: a current row outside the rows leaves it as it was.
    if (m_nRuntimeValue >= 1 && m_nRuntimeValue <= GetRowCount())
      m_ptTarget = OnAxis(RowPosition(m_nRuntimeValue - 1));
    if (Along(m_ptStep) < 0) {
      if (m_nRuntimeValue >= 1 && m_nRuntimeValue < LastVisibleRowNumber())
        m_ptTarget = OnAxis(RowPosition(m_nRuntimeValue));
      else if (m_nCircle && m_nRuntimeValue >= LastVisibleRowNumber())
        m_ptTarget = OnAxis(GetRowLength());
    }
  }
  if (m_nRuntimeValue != before)
    NotifyParent();
  m_ptTouchStart = kNoListPoint;
  const bool glide = m_nAxis != 2 && !(m_ptTarget == kNoListPoint) && Scrolled() != Along(m_ptTarget);
  m_ptLastTouch = glide ? point : kNoListPoint;
  return glide;
}

bool CListElement::OnTouchTimer() {
  if (m_ptStep == PanelPoint{} || m_nAxis == 2 || m_ptTarget == kNoListPoint)
    return false;
  const int before = m_nRuntimeValue;
  const int step = Along(m_ptStep);
  int s = WrapSub(WrapSub(0, step), Along(m_ptScroll));
  m_ptLastTouch = m_ptLastTouch + m_ptStep;
  int target = Along(m_ptTarget);
  // Near the target it lands on it; a horizontal list also lands near its start.
  auto snap = [&] {
    const bool nearStart = m_nAxis == 0 && std::llabs(static_cast<int64_t>(s)) < kGlideStepPixels;
    if (std::llabs(static_cast<int64_t>(target) - s) < kGlideStepPixels || nearStart)
      s = target;
  };
  if (m_nCircle) {
    WrapDistance(s);
    snap();
    CircularSearch(s, &target);
    m_ptTarget = OnAxis(target);
    const PanelPoint scroll = OnAxis(WrapSub(0, s));
    SetScrollPosition(scroll.x, scroll.y);
  } else {
    if (s < 0)
      s = 0;
    const int last = RowPosition(LastVisibleRowNumber() - 1);
    if (s > last)
      s = last;
    snap();
    m_ptScroll = OnAxis(WrapSub(0, s));
    LinearSearch(s);
    PlaceRows();
  }
  if (m_nRuntimeValue != before)
    NotifyParent();
  if (Scrolled() != Along(m_ptTarget))
    return true;
  m_ptLastTouch = kNoListPoint;
  return false;
}

// --- render objects for the rows in view

void CListElement::RowsToMake(int& first, int& end) const {
  first = end = 0;
  if (!m_bRenderObjects || !m_pProject)
    return;
  const int count = GetRowCount();
  if (!MakesRowsInView()) {
    end = count;
    return;
  }
  // The view along the axis, a view's length either side; rows stand in order along it.
  const int64_t lo = Along(m_rcClip.TopLeft());
  const int64_t hi = Along(PanelPoint{m_rcClip.right, m_rcClip.bottom});
  if (hi <= lo)
    return;
  const int64_t from = lo - (hi - lo), to = hi + (hi - lo);
  auto span = [&](int i, int64_t& a, int64_t& b) {
    const CElement* row = m_Rows[static_cast<size_t>(i)].get();
    const PanelRect r = row->GetDisplayRect().Offset(m_ptRowsAt);
    a = Along(r.TopLeft());
    b = Along(PanelPoint{r.right, r.bottom});
  };
  if (m_bRowsResized) {
    // A row drawn outside the place the layout gave it may reach the view from anywhere: every
    // row is looked at, and the rows from the first to the last that reach it are made.
    first = count;
    for (int i = 0; i < count; ++i) {
      int64_t a = 0, b = 0;
      span(i, a, b);
      if (b > from && a < to) {
        first = std::min(first, i);
        end = i + 1;
      }
    }
    if (first >= end)
      first = end = 0;
    return;
  }
  // Rows stand in their places in order: the first row that ends after the margin's start.
  int l = 0, h = count;
  while (l < h) {
    const int mid = l + (h - l) / 2;
    int64_t a = 0, b = 0;
    span(mid, a, b);
    if (b > from)
      h = mid;
    else
      l = mid + 1;
  }
  first = end = l;
  for (; end < count; ++end) {
    int64_t a = 0, b = 0;
    span(end, a, b);
    if (a >= to)
      break;
  }
  if (first == end)
    first = end = 0;
}

void CListElement::RowsToShow(int& first, int& end) const {
  first = m_bRenderObjects ? std::min(m_nMadeFirst, GetRowCount()) : 0;
  end = m_bRenderObjects ? std::min(m_nMadeEnd, GetRowCount()) : GetRowCount();
}

void CListElement::MakeRow(int index) {
  CElement* row = m_Rows[static_cast<size_t>(index)].get();
  row->CreateRenderObjects();
  if (PlacesRowsNearView()) {
    // The row takes the place every row has now: it was left where it was while far away.
    row->SetClipRect(m_rcClip);
    row->SetOrigin(m_ptRowsAt.x, m_ptRowsAt.y);
  } else {
    // The new objects take the place the row already has.
    const PanelPoint at = row->GetOrigin();
    row->SetOrigin(at.x, at.y);
  }
  if (m_pOwner->IsActive())
    row->Activate(m_pOwner->GetActivationContext());
}

void CListElement::UnmakeRow(int index) {
  CElement* row = m_Rows[static_cast<size_t>(index)].get();
  row->Deactivate();
  row->ReleaseRenderObjects();
}

void CListElement::RowRectChanged() {
  // Its slot in the layout no longer says where it is drawn.
  m_bRowsResized = true;
  UpdateMadeRows();
}

void CListElement::UpdateMadeRows() {
  if (m_bMakingRows) {
    m_bMadeRowsStale = true;  // a row made just now moved the rows: look again when it is done
    return;
  }
  m_bMakingRows = true;
  for (int pass = 0; pass < 4; ++pass) {
    m_bMadeRowsStale = false;
    int first = 0, end = 0;
    RowsToMake(first, end);
    const int oldFirst = m_nMadeFirst, oldEnd = std::min(m_nMadeEnd, GetRowCount());
    for (int i = oldFirst; i < oldEnd; ++i)
      if (i < first || i >= end)
        UnmakeRow(i);
    m_nMadeFirst = first;
    m_nMadeEnd = end;
    for (int i = first; i < end; ++i)
      if (i < oldFirst || i >= oldEnd)
        MakeRow(i);
    if (!m_bMadeRowsStale)
      break;
  }
  m_bMakingRows = false;
  ApplyHeldMove();
  AskForRows();
}

// --- rows that come later

void CListElement::SetRowsToCome(bool more) {
  m_bRowsToCome = more;
  if (!more)
    m_nHeldMove = -1;
  AskForRows();
}

int CListElement::WantedRowCount() const {
  const int count = GetRowCount();
  if (!m_bRenderObjects || !m_pProject || !MakesRowsInView() || count == 0)
    return INT32_MAX;
  const int64_t size = RowSize(count - 1);
  if (size <= 0)
    return INT32_MAX;  // rows that take no room never reach the view's end
  const int64_t lo = Along(m_rcClip.TopLeft());
  const int64_t hi = Along(PanelPoint{m_rcClip.right, m_rcClip.bottom});
  const int64_t view = std::max<int64_t>(hi - lo, 0);
  auto start = [&](int i) {
    const CElement* row = m_Rows[static_cast<size_t>(i)].get();
    return int64_t{Along(row->GetDisplayRect().Offset(m_ptRowsAt).TopLeft())};
  };
  // Rows of the last one's size after it, enough to cover `length`.
  auto rowsFor = [&](int64_t length) { return length <= 0 ? int64_t{0} : (length + size - 1) / size; };
  int64_t wanted = 0;
  if (view > 0) {
    // The rows that start before the end of the margin after the view.
    const int64_t to = hi + view;
    if (start(count - 1) < to) {
      wanted = count + rowsFor(to - (start(count - 1) + size));
    } else {
      int l = 0, h = count - 1;
      while (l < h) {
        const int mid = l + (h - l) / 2;
        if (start(mid) >= to)
          h = mid;
        else
          l = mid + 1;
      }
      wanted = l;
    }
  }
  const int64_t viewRows = rowsFor(view);
  if (m_nRuntimeValue > count)
    wanted = std::max<int64_t>(wanted, int64_t{m_nRuntimeValue} + viewRows);
  if (m_nHeldMove >= 0)
    wanted = std::max<int64_t>(wanted, count + rowsFor(int64_t{m_nHeldMove} - RowPosition(count - 1)) + viewRows);
  return static_cast<int>(std::min<int64_t>(wanted, INT32_MAX));
}

void CListElement::AskForRows() {
  if (!m_bRowsToCome || !m_pProject || m_bRowLayoutHeld || WantedRowCount() <= GetRowCount())
    return;
  if (IElementTimers* view = m_pProject->ElementTimers())
    view->OnRowsWanted();
}

void CListElement::ApplyHeldMove() {
  if (m_nHeldMove < 0 || m_Rows.empty() || RowPosition(GetRowCount() - 1) < m_nHeldMove)
    return;
  const int m = m_nHeldMove;
  m_nHeldMove = -1;
  SetMoveValue(m);
}

void CListElement::NoteRowInserted(int at) {
  if (at < m_nMadeFirst) {
    ++m_nMadeFirst;
    ++m_nMadeEnd;
  } else if (at < m_nMadeEnd) {
    ++m_nMadeEnd;
  }
}

void CListElement::NoteRowRemoved(int at) {
  if (at < m_nMadeFirst) {
    --m_nMadeFirst;
    --m_nMadeEnd;
  } else if (at < m_nMadeEnd) {
    --m_nMadeEnd;
  }
}
