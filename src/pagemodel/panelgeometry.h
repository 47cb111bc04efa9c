// Rectangles and points of a panel, in panel pixels. Edges as the files hold them: right and
// bottom are exclusive, so width = right - left.
#pragma once

#include <algorithm>

// Coordinates come from files and property texts: sums and differences wrap at 32 bits, as the
// panels' own arithmetic does, and are never undefined.
constexpr int WrapAdd(int a, int b) { return static_cast<int>(static_cast<unsigned>(a) + static_cast<unsigned>(b)); }
constexpr int WrapSub(int a, int b) { return static_cast<int>(static_cast<unsigned>(a) - static_cast<unsigned>(b)); }

struct PanelPoint {
  int x = 0, y = 0;
  bool operator==(const PanelPoint&) const = default;
  PanelPoint operator+(PanelPoint o) const { return {WrapAdd(x, o.x), WrapAdd(y, o.y)}; }
  PanelPoint operator-(PanelPoint o) const { return {WrapSub(x, o.x), WrapSub(y, o.y)}; }
};

struct PanelSize {
  int width = 0, height = 0;
  bool operator==(const PanelSize&) const = default;
};

struct PanelRect {
  int left = 0, top = 0, right = 0, bottom = 0;

  int Width() const { return WrapSub(right, left); }
  int Height() const { return WrapSub(bottom, top); }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  bool IsNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
  PanelPoint TopLeft() const { return {left, top}; }
  PanelRect Offset(PanelPoint p) const {
    return {WrapAdd(left, p.x), WrapAdd(top, p.y), WrapAdd(right, p.x), WrapAdd(bottom, p.y)};
  }
  // The same size with its top-left at (x, y).
  PanelRect MovedTo(int x, int y) const { return {x, y, WrapAdd(x, Width()), WrapAdd(y, Height())}; }
  // Each edge moved by its own offset.
  PanelRect MoveEdges(int dl, int dt, int dr, int db) const {
    return {WrapAdd(left, dl), WrapAdd(top, dt), WrapAdd(right, dr), WrapAdd(bottom, db)};
  }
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
