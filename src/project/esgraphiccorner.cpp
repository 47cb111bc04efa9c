/*
 * Works out where the pieces of a rounded shape lie, so that the drawing code only has to paint
 * them. ComputeGraphicGeometry tidies the points, then passes two points to Bar and more to
 * Polygon; with radius zero it just copies them. For a corner the result holds an arc with its
 * box, a band along the edge to the next corner and one point of the inner polygon. Angles are in
 * degrees, clockwise from the positive x axis on the y-down grid.
 */
#include "project/esgraphiccorner.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

QPointF Pf(double x, double y) { return QPointF(static_cast<float>(x), static_cast<float>(y)); }
QRectF Box(double cx, double cy, double r) {
  return QRectF(static_cast<float>(cx - r), static_cast<float>(cy - r), static_cast<float>(2 * r),
                static_cast<float>(2 * r));
}

void Bar(const std::vector<QPointF>& p, double r, ESGraphicGeometry& g) {
  auto& k0 = g.corners[0];
  auto& k1 = g.corners[1];
  const double dx = p[1].x() - p[0].x(), dy = p[1].y() - p[0].y();
  g.polygon[0] = p[0];
  g.polygon[1] = p[1];
  // Equal points give no direction, so two half arcs make a full circle, and the bands have no
  // area.
  if (dx == 0 && dy == 0) {
    k0.start = 180;
    k0.sweep = 180;
    k0.arcBox = Box(p[0].x(), p[0].y(), r);
    k1.start = 0;
    k1.sweep = 180;
    k1.arcBox = k0.arcBox;
    const QPointF plus = Pf(p[0].x() + r, p[0].y() + r), minus = Pf(p[0].x() - r, p[0].y() - r);
    k0.band = {plus, plus, g.polygon[1], g.polygon[0]};
    k1.band = {minus, minus, g.polygon[0], g.polygon[1]};
    return;
  }
  // Each end gets a half circle facing away from the other point, and each band covers one side of
  // the centre line. From 0,0 to 100,0 with r 10, s is 90, the first arc runs from 90 to 270, and
  // its band spans y -10 to 0.
  double s = DirectionAngle(dx, dy) + 90;
  if (s >= 360)
    s -= 360;
  const double t = s * kPi / 180;
  const double ax = p[0].x() + r * std::cos(t), ay = p[0].y() + r * std::sin(t);
  const double bx = p[0].x() + r * std::cos(t + kPi), by = p[0].y() + r * std::sin(t + kPi);
  k0.start = static_cast<float>(s);
  k0.sweep = 180;
  k0.arcBox = Box(p[0].x(), p[0].y(), r);
  k0.band = {Pf(bx, by), Pf(bx + dx, by + dy), g.polygon[1], g.polygon[0]};
  double s1 = s + 180;
  if (s1 >= 360)
    s1 -= 360;
  k1.start = static_cast<float>(s1);
  k1.sweep = 180;
  k1.arcBox = Box(p[0].x() + dx, p[0].y() + dy, r);
  k1.band = {Pf(ax + dx, ay + dy), Pf(ax, ay), g.polygon[0], g.polygon[1]};
}

void Polygon(const std::vector<QPointF>& p, double r, ESGraphicGeometry& g) {
  const int n = static_cast<int>(p.size());
  for (int i = 0; i < n; ++i) {
    const int next = i + 1 < n ? i + 1 : 0;
    const int prev = i > 0 ? i - 1 : n - 1;
    auto& k = g.corners[i];
    auto& kp = g.corners[prev];
    const double px = p[i].x(), py = p[i].y();
    const double ax = p[next].x() - px, ay = p[next].y() - py;
    const double bx = p[prev].x() - px, by = p[prev].y() - py;
    const double l1 = ax * ax + ay * ay, l2 = bx * bx + by * by;
    // An edge without length has no direction and would divide by zero below.
    if (l1 == 0 || l2 == 0)
      continue;
    const double a1 = DirectionAngle(ax, ay), a2 = DirectionAngle(bx, by);
    double diff = a2 - a1;
    if (diff < 0)
      diff += 360;
    double s = a2 + 90;
    bool poly = false;
    // When the points run clockwise on screen, more than 180 degrees from the next edge to the
    // previous one means an inward bend. The angle is then measured on the other side, and the arc
    // starts from the next edge.
    if (diff > 180) {
      poly = true;
      diff = 360 - diff;
      s = a1 + 90;
    }
    // The arc turns by what the corner lacks to a straight line: 90 degrees between the edges give
    // a sweep of 90, 150 give 30.
    const double sweep = 180 - diff;
    k.start = static_cast<float>(s);
    k.sweep = static_cast<float>(sweep);
    double mid = sweep / 2 + s;
    if (mid >= 360)
      mid -= 360;
    const double k1 = std::sqrt(l1) * r, k2 = std::sqrt(l2) * r;
    const double cross = ay * bx - ax * by;
    // The edges lie on one line, so the offsets below would divide by zero. The corner keeps its
    // point and gets no arc.
    if (cross == 0) {
      k.polygonCorner = false;
      k.start = 0;
      k.sweep = 0;
      k.arcBox = QRectF(p[i].x(), p[i].y(), 0, 0);
      g.polygon[i] = p[i];
      k.band[0] = p[i];
      kp.band[1] = p[i];
      kp.band[2] = g.polygon[i];
      k.band[3] = g.polygon[i];
      continue;
    }
    // Lines parallel to both edges at distance r cross at plus or minus c1 and c2. At the top left
    // corner of a 100-pixel square with r 10 these are 10,-10 and -10,-10.
    const double c1x = (k1 * bx - k2 * ax) / cross, c1y = (k1 * by - k2 * ay) / cross;
    const double c2x = (k2 * ax + k1 * bx) / cross, c2y = (k2 * ay + k1 * by) / cross;
    const double n1 = c1x * c1x + c1y * c1y, n2 = c2x * c2x + c2y * c2y;
    double cx = c1x, cy = c1y;
    if ((n2 <= n1 && diff < 90) || (n2 > n1 && diff > 90)) {
      cx = c2x;
      cy = c2y;
    }
    cx = std::fabs(cx);
    cy = std::fabs(cy);
    // The centre lies opposite to the arc's middle direction, which fixes the signs. In that
    // square mid is 225, up and left, so both offsets stay positive and the centre is 10,10.
    if (mid <= 90) {
      cx = -cx;
      cy = -cy;
    } else if (mid <= 180) {
      cy = -cy;
    } else if (mid > 270) {
      cx = -cx;
    }
    const double centreX = px + cx, centreY = py + cy;
    k.arcBox = Box(centreX, centreY, r);
    // Projects the centre onto the two edges, giving the ends of the straight parts: 10,0 and 0,10
    // in the square.
    const QPointF t1 = Pf(px + (ax * ax * cx + ax * ay * cy) / l1, py + (ax * ay * cx + ay * ay * cy) / l1);
    const QPointF t2 = Pf(px + (bx * bx * cx + bx * by * cy) / l2, py + (bx * by * cx + by * by * cy) / l2);
    k.band[0] = t1;
    // A band is shared by two corners: this one writes the end of the previous band and the start
    // of its own. The last band is therefore begun at i 0.
    kp.band[1] = t2;
    if (!poly) {
      g.polygon[i] = Pf(centreX, centreY);
    } else {
      g.polygon[i] = p[i];
      k.outline[0] = t2;
      k.outline[1] = p[i];
      k.outline[2] = t1;
      // Thirteen points inside the arc lead from t1 back towards t2, which with the three above
      // fill the 16 that are drawn.
      for (int j = 1; j <= 13; ++j) {
        const double th = (s + j * sweep / 14) * kPi / 180;
        k.outline[2 + j] = Pf(centreX + r * std::cos(th), centreY + r * std::sin(th));
      }
    }
    k.polygonCorner = poly;
    kp.band[2] = g.polygon[i];
    k.band[3] = g.polygon[i];
  }
}

}  // namespace

double DirectionAngle(double x, double y) {
  const double length = std::sqrt(x * x + y * y);
  // The arcsine covers only -90 to 90, so a negative x is mirrored: -1,-1 gives -45, then 225. The
  // vector must not be zero, which both callers check first.
  double a = std::asin(y / length) * 180 / kPi;
  if (x < 0)
    a = 180 - a;
  if (a < 0)
    a += 360;
  return a;
}

ESGraphicGeometry ComputeGraphicGeometry(const std::vector<QPointF>& points, int radius) {
  ESGraphicGeometry g;
  std::vector<QPointF> p(points.begin(), points.begin() + std::min<size_t>(points.size(), kMaxGraphicCorners));
  if (radius != 0 && p.size() > 2) {
    std::vector<QPointF> kept;
    for (const QPointF& q : p)
      if (kept.empty() || q != kept.back())
        kept.push_back(q);
    // A closing point equal to the first would leave an edge without length, so A B C A becomes A
    // B C.
    while (kept.size() > 1 && kept.back() == kept.front())
      kept.pop_back();
    p = std::move(kept);
  }
  g.count = static_cast<int>(p.size());
  g.polygon.resize(p.size());
  // With radius zero the corners stay empty and must not be indexed.
  if (radius != 0)
    g.corners.resize(p.size());
  if (p.size() <= 1)
    return g;
  if (radius == 0) {
    for (size_t i = 0; i < p.size(); ++i)
      g.polygon[i] = p[i];
    return g;
  }
  if (p.size() == 2)
    Bar(p, radius, g);
  else
    Polygon(p, radius, g);
  return g;
}
