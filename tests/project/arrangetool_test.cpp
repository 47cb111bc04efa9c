// The arrange tools over plain elements on a page: reference elements, row detection, the
// refusals, and where each tool puts the elements.
#include "pagemodel/element.h"
#include "project/arrangetool.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

constexpr int kSize = 20;  // every element is kSize x kSize

class Elements {
public:
  // Elements centred at the points, in focus order.
  explicit Elements(std::initializer_list<PanelPoint> centres) {
    for (PanelPoint c : centres) {
      m_Owned.push_back(std::make_unique<CElement>(nullptr, nullptr, nullptr));
      m_Owned.back()->SetDesignRect({c.x - kSize / 2, c.y - kSize / 2, c.x + kSize / 2, c.y + kSize / 2});
      focused.push_back(m_Owned.back().get());
    }
  }
  CElement* operator[](size_t i) const { return focused[i]; }
  std::vector<CElement*> focused;

private:
  std::vector<std::unique_ptr<CElement>> m_Owned;
};

// The centre an element moves to, or its own when it does not move.
PanelPoint TargetCentre(const std::vector<CArrangeTool::Move>& moves, CElement* e) {
  for (const auto& m : moves)
    if (m.element == e)
      return {m.position.x + kSize / 2, m.position.y + kSize / 2};
  return e->GetAbsoluteCenter();
}

TEST(ArrangeTool, SpacingPicksItsReferencesAndPlacesTheRest) {
  CArrangeTool tool;
  // Horizontal Dividing: the leftmost and rightmost are the references, the middle is centred.
  Elements three({{5, 0}, {105, 0}, {42, 7}});
  ASSERT_TRUE(tool.Prepare(8, 1, three.focused));
  EXPECT_EQ(tool.ReferenceA(), three[0]);
  EXPECT_EQ(tool.ReferenceB(), three[1]);
  EXPECT_EQ(TargetCentre(tool.Targets(8, nullptr, three.focused), three[2]), (PanelPoint{55, 7}));

  // From Left: A and B are the first two; the third follows at the same step.
  Elements left({{100, 0}, {30, 0}, {10, 0}});
  ASSERT_TRUE(tool.Prepare(7, 1, left.focused));
  EXPECT_EQ(tool.ReferenceA(), left[2]);
  EXPECT_EQ(tool.ReferenceB(), left[1]);
  const auto moves = tool.Targets(7, nullptr, left.focused);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(TargetCentre(moves, left[0]), (PanelPoint{50, 0}));

  // From Bottom: the last two by top are the references.
  Elements up({{0, 10}, {0, 100}, {0, 80}, {0, 30}});
  ASSERT_TRUE(tool.Prepare(12, 1, up.focused));
  EXPECT_EQ(tool.ReferenceA(), up[1]);
  EXPECT_EQ(tool.ReferenceB(), up[2]);
  const auto upMoves = tool.Targets(12, nullptr, up.focused);
  EXPECT_EQ(TargetCentre(upMoves, up[3]), (PanelPoint{0, 60}));
  EXPECT_EQ(TargetCentre(upMoves, up[0]), (PanelPoint{0, 40}));
}

TEST(ArrangeTool, NotReadyLeavesNothingBehind) {
  CArrangeTool tool;
  Elements two({{0, 0}, {50, 0}});
  EXPECT_FALSE(tool.Prepare(8, 1, two.focused));
  Elements sameCentre({{10, 0}, {10, 40}, {30, 0}});
  EXPECT_FALSE(tool.Prepare(7, 1, sameCentre.focused));  // A and B share their centre x
  EXPECT_EQ(tool.ReferenceA(), nullptr);
  for (int i = 0; i < CArrangeTool::kLists; ++i)
    EXPECT_TRUE(tool.List(i).empty()) << i;
  Elements eight({{0, 0}, {50, 0}, {100, 0}, {150, 0}, {0, 50}, {50, 50}, {100, 50}, {150, 50}});
  EXPECT_FALSE(tool.Prepare(13, 5, eight.focused));  // fewer than 2 x 5
  EXPECT_TRUE(tool.Prepare(13, 2, eight.focused));
  // Every element lies about 500 away from the corner points of a diamond.
  Elements diamond({{0, 500}, {500, 0}, {1000, 500}, {500, 1000}});
  EXPECT_FALSE(tool.Prepare(13, 2, diamond.focused));
  EXPECT_FALSE(tool.Prepare(19, 1, eight.focused));
  EXPECT_FALSE(tool.Prepare(8, 1, {}));
}

TEST(ArrangeTool, AutodetectFindsTheRows) {
  CArrangeTool tool;
  Elements grid({{300, 300}, {100, 100}, {200, 100}, {300, 100}, {100, 200}, {200, 200}, {300, 200}, {100, 300},
                 {200, 300}});
  ASSERT_TRUE(tool.Prepare(13, 1, grid.focused));
  EXPECT_EQ(tool.Rows(), 3);
  EXPECT_EQ(tool.Columns(), 3);
  EXPECT_EQ(tool.List(2), (std::vector<CElement*>{grid[1], grid[2], grid[3]}));
  EXPECT_EQ(tool.List(4), (std::vector<CElement*>{grid[7], grid[8], grid[0]}));
  EXPECT_EQ(tool.ReferenceA(), grid[1]);
  EXPECT_EQ(tool.ReferenceB(), grid[5]);
  EXPECT_EQ(tool.Step(), (PanelPoint{100, 100}));

  // A flat line: no span, two rows of the even split.
  Elements line({{0, 0}, {100, 0}, {200, 0}, {300, 0}, {400, 0}});
  ASSERT_TRUE(tool.Prepare(13, 1, line.focused));
  EXPECT_EQ(tool.Rows(), 2);
  EXPECT_EQ(tool.List(2).size(), 3u);
  EXPECT_EQ(tool.List(3).size(), 2u);
}

// A 3 x 3 grid whose bottom row is short, its second element 10 to the right.
TEST(ArrangeTool, MatrixToolsOnAShortRow) {
  Elements grid({{100, 100}, {200, 100}, {300, 100}, {100, 200}, {200, 200}, {300, 200}, {100, 300}, {210, 300}});
  CElement* shortSecond = grid[7];
  CElement* topLast = grid[2];
  const struct {
    int tool;
    PanelPoint shortSecond, topLast;
  } cases[] = {
      {13, {200, 300}, {300, 100}}, {14, {210, 300}, {210, 100}}, {15, {210, 300}, {210, 100}},
      {16, {300, 300}, {300, 100}}, {17, {200, 300}, {300, 100}}, {18, {200, 300}, {300, 100}},
  };
  CArrangeTool tool;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tool);
    ASSERT_TRUE(tool.Prepare(c.tool, 3, grid.focused));
    EXPECT_EQ(tool.Rows(), 3);
    EXPECT_EQ(tool.Columns(), 3);
    const auto moves = tool.Targets(c.tool, nullptr, grid.focused);
    EXPECT_EQ(moves.size(), 8u);
    EXPECT_EQ(TargetCentre(moves, shortSecond), c.shortSecond);
    EXPECT_EQ(TargetCentre(moves, topLast), c.topLast);
  }
}

TEST(ArrangeTool, AlignmentFollowsTheReference) {
  Elements some({{100, 100}, {300, 250}, {500, 400}});
  some[1]->SetDesignRect({280, 230, 340, 270});  // 60 x 40: the reference
  CArrangeTool tool;
  ASSERT_TRUE(tool.Prepare(2, 1, some.focused));
  const struct {
    int tool;
    PanelPoint first;
  } cases[] = {{1, {100, 240}}, {2, {100, 250}}, {3, {100, 260}}, {4, {290, 100}}, {5, {310, 100}}, {6, {330, 100}}};
  for (const auto& c : cases) {
    const auto moves = tool.Targets(c.tool, some[1], some.focused);
    ASSERT_EQ(moves.size(), 2u) << c.tool;
    EXPECT_EQ(TargetCentre(moves, some[0]), c.first) << c.tool;
  }
}

}  // namespace
