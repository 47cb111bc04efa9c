/*
 * Works out where focused elements go when they are aligned to a reference (tools 1 to 6), spaced
 * along one axis (7 to 12) or laid out as a grid (from 13). Prepare sorts the elements and keeps
 * the two anchors that set the spacing; Targets then reads that state and returns the moves
 * without applying them. Both calls need the same tool number, and the elements must live from one
 * to the other.
 */
#include "project/arrangetool.h"

#include "pagemodel/element.h"

#include <algorithm>
#include <cmath>

namespace {

int Along(PanelPoint p, bool vertical) { return vertical ? p.y : p.x; }

// Inserted before the first listed element whose key is strictly greater: equal keys keep
// focus order.
template <class Key> void InsertSorted(std::vector<CElement*>& list, CElement* e, Key key) {
  const int k = key(e);
  auto it = std::find_if(list.begin(), list.end(), [&](CElement* o) { return key(o) > k; });
  list.insert(it, e);
}

long long SquaredDistance(PanelPoint a, PanelPoint b) {
  const long long dx = static_cast<long long>(a.x) - b.x, dy = static_cast<long long>(a.y) - b.y;
  return dx * dx + dy * dy;
}

}  // namespace

void CArrangeTool::Clear() {
  for (auto& list : m_Lists)
    list.clear();
  m_pA = m_pB = nullptr;
}

// False leaves no anchors behind, so Targets then gives no spacing or grid moves. Tools 1 to 6
// need nothing prepared.
bool CArrangeTool::Prepare(int tool, int rowsOption, const std::vector<CElement*>& focused) {
  Clear();
  m_nRows = rowsOption;
  m_nColumns = 0;
  if (focused.empty() || tool < 1 || tool > kLastTool)
    return false;
  bool ready = true;
  if (tool >= 7 && tool <= 12)
    ready = PrepareSpacing(tool, focused);
  else if (tool >= 13)
    ready = PrepareMatrix(tool, focused);
  if (!ready)
    Clear();
  return ready;
}

// Tools 7 to 9 work along x, 10 to 12 along y. The anchors stay put: the first two elements, the
// outermost two or the last two by origin.
bool CArrangeTool::PrepareSpacing(int tool, const std::vector<CElement*>& focused) {
  const bool vertical = tool >= 10;
  std::vector<CElement*>& list = m_Lists[0];
  for (CElement* e : focused)
    InsertSorted(list, e, [vertical](CElement* o) { return Along(o->GetAbsoluteOrigin(), vertical); });
  if (list.size() < 3)
    return false;
  const int kind = (tool - 7) % 3;  // 0 from the start, 1 dividing, 2 from the end
  if (kind == 0) {
    m_pA = list[0];
    m_pB = list[1];
  } else if (kind == 1) {
    m_pA = list.front();
    m_pB = list.back();
  } else {
    m_pA = list.back();
    m_pB = list[list.size() - 2];
  }
  std::erase(list, m_pA);
  std::erase(list, m_pB);
  // The order goes by origin but the spacing by centre, so anchors of unlike size can share a
  // centre and leave no distance to work with.
  return Along(m_pA->GetAbsoluteCenter(), vertical) != Along(m_pB->GetAbsoluteCenter(), vertical);
}

// Counts the elements in bands cut halfway between evenly spaced row centres. With 3 rows, top 0
// and span 100, the rows lie at 0, 50 and 100 and the cuts at 25 and 75.
bool CArrangeTool::BandRows(int rows, int top, int span, bool check, std::vector<int>& sizes) const {
  std::vector<int> cuts;
  const int denominator = 2 * rows - 2;
  for (int j = 0; j < rows - 1; ++j)
    cuts.push_back(top + static_cast<int>(static_cast<long long>(span) * (2 * j + 1) / denominator));
  sizes.assign(static_cast<size_t>(rows), 0);
  for (CElement* e : m_Lists[1]) {
    const int y = e->GetAbsoluteCenter().y;
    // The number of cuts a centre has reached is its band, 0 to rows - 1; a centre exactly on a
    // cut falls in the lower band.
    const auto band = std::count_if(cuts.begin(), cuts.end(), [y](int cut) { return y >= cut; });
    ++sizes[static_cast<size_t>(band)];
  }
  if (!check)
    return true;
  // Accepts only nearly square grids: 3 rows need 2 to 4 elements each.
  return std::all_of(sizes.begin(), sizes.end(), [rows](int n) { return n >= rows - 1 && n <= rows + 1; });
}

// Fills the rows, then reduces each tool to the centre of the upper left cell (m_Origin) and the
// distance between cells (m_Step), the form Targets reads.
bool CArrangeTool::PrepareMatrix(int tool, const std::vector<CElement*>& focused) {
  const int count = static_cast<int>(focused.size());
  if (count < 4 || count < 2 * m_nRows)
    return false;
  for (CElement* e : focused) {
    InsertSorted(m_Lists[0], e, [](CElement* o) { return o->GetAbsoluteCenter().x; });
    InsertSorted(m_Lists[1], e, [](CElement* o) { return o->GetAbsoluteCenter().y; });
  }
  const int left = m_Lists[0].front()->GetAbsoluteCenter().x, right = m_Lists[0].back()->GetAbsoluteCenter().x;
  const int upper = m_Lists[1].front()->GetAbsoluteCenter().y, lower = m_Lists[1].back()->GetAbsoluteCenter().y;
  const PanelPoint corners[4] = {{left, upper}, {right, upper}, {right, lower}, {left, lower}};
  CElement* corner[4] = {};
  for (int c = 0; c < 4; ++c) {
    // kCornerReach limits a squared distance; a corner with no element nearer than that refuses
    // the selection.
    long long best = kCornerReach;
    for (CElement* e : focused) {
      const long long d = SquaredDistance(e->GetAbsoluteCenter(), corners[c]);
      if (d < best) {
        best = d;
        corner[c] = e;
      }
    }
    if (!corner[c])
      return false;
  }
  m_Origin = corner[0]->GetAbsoluteCenter();
  const int top = std::max(corner[0]->GetAbsoluteCenter().y, corner[1]->GetAbsoluteCenter().y);
  const int bottom = std::max(corner[2]->GetAbsoluteCenter().y, corner[3]->GetAbsoluteCenter().y);
  const int span = bottom - top;

  std::vector<int> sizes;
  bool detected = false;
  if (m_nRows >= 2) {
    // A requested row count skips the size check, so a row may come out empty; hence the tests in
    // the cases below.
    BandRows(m_nRows, top, span, false, sizes);
    detected = true;
  } else if (span > 0) {
    for (int rows = kMaxRows; rows >= 2 && !detected; --rows)
      if (BandRows(rows, top, span, true, sizes)) {
        m_nRows = rows;
        detected = true;
      }
  }
  if (!detected) {
    // At least 4 elements make the square root 2 or more. 11 elements in 3 rows split into 4, 4
    // and 3.
    m_nRows = span <= 0 ? 2 : std::min(kMaxRows, static_cast<int>(std::sqrt(static_cast<double>(count))));
    sizes.assign(static_cast<size_t>(m_nRows), count / m_nRows);
    for (int r = 0; r < count - m_nRows * (count / m_nRows); ++r)
      ++sizes[static_cast<size_t>(r)];
  }
  m_nColumns = *std::max_element(sizes.begin(), sizes.end());
  // The list runs by y and the sizes add up to its length, so each row takes exactly its band.
  size_t next = 0;
  for (int r = 0; r < m_nRows; ++r)
    for (int k = 0; k < sizes[static_cast<size_t>(r)]; ++k)
      InsertSorted(Row(r), m_Lists[1][next++], [](CElement* o) { return o->GetAbsoluteCenter().x; });

  const auto& r0 = Row(0);
  const auto& r1 = Row(1);
  const auto& last = Row(m_nRows - 1);
  const auto& prev = Row(m_nRows - 2);
  const auto c = [](CElement* e) { return e->GetAbsoluteCenter(); };
  const int cols = m_nColumns - 1, rows = m_nRows - 1;
  switch (tool) {
  case 13:
    if (r0.empty() || r1.size() < 2)
      return false;
    m_pA = r0.front();
    // One row down and one column along, so its offset gives both distances at once.
    m_pB = r1[1];
    m_Step = c(m_pB) - c(m_pA);
    m_Origin = c(m_pA);
    break;
  case 14:
  case 17:
    // Dividing needs two columns to divide by.
    if (r0.empty() || last.empty() || cols < 1)
      return false;
    if (tool == 14) {
      m_pA = r0.front();
      m_pB = last.back();
      // Integer division drops the remainder: 100 over 3 gaps gives 33, leaving the last column 1
      // short.
      m_Step = {(c(m_pB).x - c(m_pA).x) / cols, (c(m_pB).y - c(m_pA).y) / rows};
      m_Origin = c(m_pA);
    } else {
      m_pA = r0.back();
      m_pB = last.front();
      m_Step = {(c(m_pA).x - c(m_pB).x) / cols, (c(m_pB).y - c(m_pA).y) / rows};
      m_Origin = {c(m_pB).x, c(m_pA).y};
    }
    break;
  case 15:
    if (prev.size() < 2 || last.empty())
      return false;
    m_pA = last.back();
    m_pB = prev[prev.size() - 2];
    m_Step = c(m_pA) - c(m_pB);
    // Steps back from the lower right cell: with it at (300, 200), a step of (50, 40), 4 columns
    // and 3 rows, the origin is (150, 120).
    m_Origin = {c(m_pA).x - cols * m_Step.x, c(m_pA).y - rows * m_Step.y};
    break;
  case 16:
    if (r0.empty() || r1.size() < 2)
      return false;
    m_pA = r0.back();
    m_pB = r1[r1.size() - 2];
    m_Step = {c(m_pA).x - c(m_pB).x, c(m_pB).y - c(m_pA).y};
    m_Origin = {c(m_pA).x - cols * m_Step.x, c(m_pA).y};
    break;
  default:  // 18
    if (prev.size() < 2 || last.empty())
      return false;
    m_pA = last.front();
    m_pB = prev[1];
    m_Step = {c(m_pB).x - c(m_pA).x, c(m_pA).y - c(m_pB).y};
    m_Origin = {c(m_pA).x, c(m_pA).y - rows * m_Step.y};
    break;
  }
  return true;
}

std::vector<CArrangeTool::Move> CArrangeTool::Targets(int tool, CElement* reference,
                                                      const std::vector<CElement*>& focused) const {
  std::vector<Move> moves;
  // The new absolute left or top (or both) as a design top-left.
  const auto place = [&moves](CElement* e, const int* left, const int* top) {
    const PanelPoint parent = e->GetParentOrigin();
    const PanelRect r = e->GetRect();
    moves.push_back({e, {left ? *left - parent.x : r.left, top ? *top - parent.y : r.top}});
  };
  if (tool >= 1 && tool <= 6) {
    if (!reference)
      return moves;
    const PanelPoint o = reference->GetAbsoluteOrigin();
    const int W = reference->GetRect().Width(), H = reference->GetRect().Height();
    for (CElement* e : focused) {
      if (e == reference)
        continue;
      const int w = e->GetRect().Width(), h = e->GetRect().Height();
      // Tops for tools 1 to 3, lefts for 4 to 6. With o.y 100, H 40 and h 20 the tops are 100, 110
      // and 120.
      const int value[6] = {o.y, o.y + H / 2 - h / 2, o.y + H - h, o.x, o.x + W / 2 - w / 2, o.x + W - w};
      const int v = value[tool - 1];
      if (tool <= 3)
        place(e, nullptr, &v);
      else
        place(e, &v, nullptr);
    }
  } else if (tool >= 7 && tool <= 12 && m_pA && m_pB) {
    const bool vertical = tool >= 10;
    const int cA = Along(m_pA->GetAbsoluteCenter(), vertical), cB = Along(m_pB->GetAbsoluteCenter(), vertical);
    const auto& list = m_Lists[0];
    const int k = static_cast<int>(list.size()) + 1;
    for (int i = 0; i < static_cast<int>(list.size()); ++i) {
      CElement* e = list[static_cast<size_t>(i)];
      int centre = 0;
      switch ((tool - 7) % 3) {
      case 0: centre = cB + (i + 1) * (cB - cA); break;
      // Multiplied before dividing, so that rounding does not add up: 3 elements between 0 and 10
      // go to 2, 5 and 7.
      case 1: centre = cA + ((i + 1) * (cB - cA)) / k; break;
      // The list runs towards B, so its first entry goes farthest: anchors at 100 and 80 send two
      // entries to 40 and 60.
      default: centre = cB - (k - i - 1) * (cA - cB); break;
      }
      const int v = centre - (vertical ? e->GetRect().Height() : e->GetRect().Width()) / 2;
      if (vertical)
        place(e, nullptr, &v);
      else
        place(e, &v, nullptr);
    }
  } else if (tool >= 13 && tool <= kLastTool && m_pA) {
    for (int r = 0; r < m_nRows; ++r) {
      const auto& row = Row(r);
      const int size = static_cast<int>(row.size());
      const bool upper = r < m_nRows / 2;
      // Short rows sit against the anchor's side, so that the anchor keeps its end column: with 4
      // columns, a row of 3 takes columns 1 to 3. Tools 14 and 17 have an anchor on each side, so
      // their upper and lower halves differ.
      const bool rightAligned = tool == 15 || tool == 16 || (tool == 14 && !upper) || (tool == 17 && upper);
      for (int j = 0; j < size; ++j) {
        CElement* e = row[static_cast<size_t>(j)];
        const int column = rightAligned ? m_nColumns - size + j : j;
        const int x = m_Origin.x + column * m_Step.x - e->GetRect().Width() / 2;
        const int y = m_Origin.y + r * m_Step.y - e->GetRect().Height() / 2;
        place(e, &x, &y);
      }
    }
  }
  return moves;
}
