// Rectangles and points of a panel, in panel pixels. Edges as the files hold them: right and
// bottom are exclusive, so width = right - left.
#pragma once

#include <algorithm>

struct PanelPoint {
  int x = 0, y = 0;
  bool operator==(const PanelPoint&) const = default;
};

struct PanelRect {
  int left = 0, top = 0, right = 0, bottom = 0;

  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  bool IsNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
  PanelPoint TopLeft() const { return {left, top}; }
  PanelRect Offset(PanelPoint p) const { return {left + p.x, top + p.y, right + p.x, bottom + p.y}; }
  // The common part; an empty answer is 0,0,0,0.
  PanelRect Intersect(const PanelRect& o) const {
    const PanelRect r{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
                      std::min(bottom, o.bottom)};
    return r.IsEmpty() ? PanelRect{} : r;
  }
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
  bool operator==(const PanelRect&) const = default;
};

// The clip of an element that no compound parent clips.
constexpr PanelRect kFullClipRect{0, 0, 2048, 2048};
