// The corner geometry of a graphic body: the polygon points, and per point the arc of its
// rounded corner, the band that joins it to the next corner, and for a reflex corner the
// 16-point outline filled in place of the pie. Computed once when the body is made.
#pragma once

#include <QPointF>
#include <QRectF>
#include <array>
#include <vector>

constexpr int kMaxGraphicCorners = 32;

struct ESGraphicCorner {
  QRectF arcBox{0, 0, 1, 1};
  float start = 0.0f;  // degrees, clockwise from +x on the y-down grid
  float sweep = 0.0f;
  std::array<QPointF, 4> band{};
  std::array<QPointF, 16> outline{};
  bool polygonCorner = false;
};

// Sized to the points that take part (a rounded shape has a corner per point, a sharp one
// none): a body is made per list row, so it carries no room for points it does not have.
struct ESGraphicGeometry {
  std::vector<QPointF> polygon;
  std::vector<ESGraphicCorner> corners;
  int count = 0;  // points taking part in fill and corners
};

// The direction of (x, y), in [0, 360); the vector must not be (0, 0).
double DirectionAngle(double x, double y);

// The first 32 points make the geometry. A point equal to the one before it (the last compared
// with the first) would leave its corner uncomputed and pull the fill to the origin, so it is
// left out; two equal points remain a disc.
ESGraphicGeometry ComputeGraphicGeometry(const std::vector<QPointF>& points, int radius);
