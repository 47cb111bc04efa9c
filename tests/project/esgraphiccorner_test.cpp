/*
 * Checks the corner geometry that ComputeGraphicGeometry derives from a list of points and a
 * radius. Each test builds its points with Pts, calls the function once per shape, and compares
 * the arcs, the bands along the edges and the fill polygon with values worked out by hand. The
 * tests share no state and can run in any order.
 */
#include "project/esgraphiccorner.h"

#include <gtest/gtest.h>

namespace {

std::vector<QPointF> Pts(std::initializer_list<std::pair<double, double>> list) {
  std::vector<QPointF> out;
  for (auto [x, y] : list)
    out.emplace_back(x, y);
  return out;
}

void ExpectPoint(QPointF actual, double x, double y) {
  EXPECT_NEAR(actual.x(), x, 1e-3);
  EXPECT_NEAR(actual.y(), y, 1e-3);
}

QPointF Centre(const ESGraphicCorner& k) { return k.arcBox.center(); }

TEST(GraphicCorners, DefaultSquareOfRadiusTen) {
  const auto g = ComputeGraphicGeometry(Pts({{0, 0}, {199, 0}, {199, 199}, {0, 199}}), 10);
  ASSERT_EQ(g.count, 4);
  const double centres[4][2] = {{10, 10}, {189, 10}, {189, 189}, {10, 189}};
  // Degrees with y pointing down, so a growing angle turns clockwise on screen: corner 0 runs from
  // 180, the point (0, 10), by 90 to (10, 0). Corner 2 is expected as 360; a start of 0 would fail
  // here.
  const float starts[4] = {180, 270, 360, 90};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    ExpectPoint(Centre(g.corners[i]), centres[i][0], centres[i][1]);
    EXPECT_FLOAT_EQ(g.corners[i].start, starts[i]);
    EXPECT_FLOAT_EQ(g.corners[i].sweep, 90);
    EXPECT_FALSE(g.corners[i].polygonCorner);
    // With this winding the polygon is inset to the arc centres, and the bands fill the strip out
    // to the edges.
    ExpectPoint(g.polygon[i], centres[i][0], centres[i][1]);
  }
  EXPECT_EQ(g.corners[0].arcBox, QRectF(0, 0, 20, 20));
  ExpectPoint(g.corners[0].band[0], 10, 0);
  ExpectPoint(g.corners[0].band[1], 189, 0);
  ExpectPoint(g.corners[0].band[2], 189, 10);
  ExpectPoint(g.corners[0].band[3], 10, 10);
  ExpectPoint(g.corners[3].band[1], 0, 10);  // corner 0's second tangent point
}

TEST(GraphicCorners, ReversedSquareFillsPolygonCorners) {
  const auto g = ComputeGraphicGeometry(Pts({{0, 0}, {0, 199}, {199, 199}, {199, 0}}), 10);
  const QPointF given[4] = {{0, 0}, {0, 199}, {199, 199}, {199, 0}};
  const double centres[4][2] = {{10, 10}, {10, 189}, {189, 189}, {189, 10}};
  // Opposite winding: the arc centres stay inside the square, but the polygon keeps the given
  // points.
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(g.corners[i].polygonCorner);
    ExpectPoint(Centre(g.corners[i]), centres[i][0], centres[i][1]);
    EXPECT_FLOAT_EQ(g.corners[i].sweep, 90);
    EXPECT_EQ(g.polygon[i], given[i]);
    EXPECT_EQ(g.corners[i].outline[1], given[i]);  // T2, the point, T1, then the arc
  }
  // The outline's arc points lie on the circle.
  const QPointF c = Centre(g.corners[0]);
  // Entries 0 to 2 are skipped because the point itself lies about 14.14 from the centre, not 10.
  for (int j = 3; j < 16; ++j)
    EXPECT_NEAR(std::hypot(g.corners[0].outline[j].x() - c.x(), g.corners[0].outline[j].y() - c.y()), 10, 1e-3);
}

TEST(GraphicCorners, BarDiscAndCollinearPoints) {
  // Two points give a half circle at each end, joined by one band on either side of the line.
  auto bar = ComputeGraphicGeometry(Pts({{0, 0}, {100, 0}}), 10);
  EXPECT_FLOAT_EQ(bar.corners[0].start, 90);
  EXPECT_FLOAT_EQ(bar.corners[1].start, 270);
  EXPECT_FLOAT_EQ(bar.corners[0].sweep, 180);
  EXPECT_FLOAT_EQ(bar.corners[1].sweep, 180);
  ExpectPoint(bar.corners[0].band[0], 0, -10);
  ExpectPoint(bar.corners[0].band[1], 100, -10);
  ExpectPoint(bar.corners[0].band[2], 100, 0);
  ExpectPoint(bar.corners[1].band[0], 100, 10);
  ExpectPoint(bar.corners[1].band[1], 0, 10);
  EXPECT_EQ(bar.corners[1].arcBox, QRectF(90, -10, 20, 20));

  // Two equal points both count here, and their half circles share one box: 50 - 8 = 42, 40 - 8 =
  // 32, side 16.
  auto disc = ComputeGraphicGeometry(Pts({{50, 40}, {50, 40}}), 8);
  EXPECT_FLOAT_EQ(disc.corners[0].start, 180);
  EXPECT_FLOAT_EQ(disc.corners[1].start, 0);
  EXPECT_EQ(disc.corners[0].arcBox, QRectF(42, 32, 16, 16));
  EXPECT_EQ(disc.corners[1].arcBox, disc.corners[0].arcBox);

  auto line = ComputeGraphicGeometry(Pts({{0, 0}, {50, 0}, {100, 0}}), 10);
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(line.corners[i].sweep, 0);
    EXPECT_EQ(line.polygon[i], QPointF(i * 50, 0));
  }
}

TEST(GraphicCorners, RepeatedPointIsLeftOutAndOnlyThirtyTwoCount) {
  // The repeated point would leave its corner empty and the fill reaching (0, 0).
  const auto g = ComputeGraphicGeometry(Pts({{20, 20}, {120, 20}, {120, 20}, {120, 120}, {20, 120}}), 10);
  ASSERT_EQ(g.count, 4);
  for (int i = 0; i < 4; ++i)
    EXPECT_NE(g.polygon[i], QPointF(0, 0));

  std::vector<QPointF> many;
  // The last angle is 39 * 0.157 = 6.123, short of a full turn, so no point repeats and only the
  // limit can lower the count.
  for (int i = 0; i < 40; ++i)
    many.emplace_back(100 + 50 * std::cos(i * 0.157), 100 + 50 * std::sin(i * 0.157));
  EXPECT_EQ(ComputeGraphicGeometry(many, 0).count, kMaxGraphicCorners);
}

}  // namespace
