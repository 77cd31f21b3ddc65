#include "zlevel/level_writing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "zlevel/stock_grid.h"
#include "zlevel/tests/level_builders.h"
#include "zlevel/tests/writer_harness.h"

namespace {

using namespace writers;
using levels::curve;
using levels::square;
using zlevel::Contour;
using zlevel::PathEnd;
using zlevel::PartBox;

Contour open_contour(std::initializer_list<std::pair<float, float>> points, int status = 1) {
  Contour c;
  c.set_status(status);
  auto it = points.begin();
  for (auto next = it + 1; next != points.end(); ++it, ++next) c.append(curve({*it, *next}));
  return c;
}

// The direction of each pass: +1 when it runs the way of the contour, -1 against it.
std::vector<int> pass_directions(const std::vector<ToolpathMove>& moves) {
  std::vector<int> out;
  size_t i = 0;
  while (i < moves.size()) {
    size_t j = i;
    while (j < moves.size() && moves[j].code == kCut && moves[j].z == moves[i].z) ++j;
    if (j - i >= 3) out.push_back(moves[j - 1].y > moves[i].y ? 1 : -1);
    i = j > i ? j : i + 1;
  }
  return out;
}

TEST(DepthPasses, FromASubStepBelowTheSliceDownToTheLevel) {
  struct Case {
    const char* what;
    float sub_step;
    std::vector<float> closed;    // passes of a closed contour
    std::vector<float> open;      // passes of an open contour
    std::vector<int> directions;  // of the open contour's passes
  } cases[] = {
      {"sub-step 0.5", 0.5f, {11.5f, 11, 10.5f, 10}, {11.5f, 11, 10.5f, 10}, {1, -1, 1, -1}},
      {"sub-step 0.7", 0.7f, {11.3f, 10.6f, 10}, {11.3f, 10.6f, 10}, {1, -1, 1}},
      {"no sub-step", 0, {10}, {10}, {1}},
      // The first pass is never below the level, whatever the sub-step.
      {"sub-step deeper than the slice", 3, {10}, {10}, {1}},
      {"a sub-step below 0", -0.5f, {10}, {10}, {1}},
  };
  Harness h;
  h.stock.top = 13;
  const Contour closed = square(20, 10, 4, -2);
  const Contour open = open_contour({{10, 4}, {10, 8}, {12, 14}, {12, 16}}, -2);
  for (const Case& c : cases) {
    auto m = h.run([&](PathWriter& out) {
      int fm = 1;
      PathEnd end;
      zlevel::write_depths_closed(out, closed, 10, 2, c.sub_step, link_inputs(), fm, end);
    });
    EXPECT_EQ(pass_heights(m), c.closed) << c.what;
    m = h.run([&](PathWriter& out) {
      int fm = 1;
      PathEnd end;
      zlevel::write_depths_zigzag(out, open, 10, 2, c.sub_step, link_inputs(), fm, end);
    });
    EXPECT_EQ(pass_heights(m), c.open) << c.what;
    EXPECT_EQ(pass_directions(m), c.directions) << c.what;
    for (const ToolpathMove& p : m) EXPECT_GE(p.z, 10.0f) << c.what;
  }
}

TEST(BoxSides, TheSideUnderAPointAndTheNearestSide) {
  const PartBox box{0, 40, 0, 20};
  struct Case {
    float x, y;
    int on;                   // box_side_normal
    float nx, ny;             // its normal when on a side
    float near_x, near_y;     // the nearest side's normal
  } cases[] = {
      {0.2f, 10, 1, -1, 0, -1, 0},
      {-0.3f, 10, 1, -1, 0, -1, 0},   // outside, within 0.5
      {0.3f, 0.3f, 1, -1, 0, -1, 0},  // near a corner: the left side comes first
      {20, 19.6f, 1, 0, 1, 0, 1},
      {39.9f, 10, 1, 1, 0, 1, 0},
      {20, 0.49f, 1, 0, -1, 0, -1},
      {20, 0.52f, 0, 0, 0, 0, -1},    // not below 0.5
      {0, 0, 0, 0, 0, -1, 0},         // a corner is strictly inside no side
      {20, 10, 0, 0, 0, 0, 1},        // as far from the top as from the bottom: the top comes first
      {5, 10, 0, 0, 0, -1, 0},
  };
  for (const Case& c : cases) {
    float nx = 7, ny = 7;
    EXPECT_EQ(zlevel::box_side_normal(box, c.x, c.y, nx, ny), c.on) << c.x << "," << c.y;
    if (c.on == 1) {
      EXPECT_TRUE(nx == c.nx && ny == c.ny) << c.x << "," << c.y;
    }
    EXPECT_EQ(zlevel::nearest_box_side(box, c.x, c.y, nx, ny), 1);
    EXPECT_TRUE(nx == c.near_x && ny == c.near_y) << c.x << "," << c.y << " " << nx << "," << ny;
  }
}

TEST(BoxSides, OpenContoursAreExtendedBeyondTheBox) {
  const PartBox box{0, 40, 0, 20};
  Contour c = open_contour({{0.2f, 10}, {20, 12}, {39.8f, 10}});
  zlevel::extend_on_box_sides(c, 2, 2, box);
  EXPECT_EQ(levels::describe(c), "s1 t0 f0.1/0.1: (-1.8,10)(0.2,10) (0.2,10)(20,12) (20,12)(39.8,10) (39.8,10)(41.8,10)");
  c = open_contour({{0.2f, 10}, {39.8f, 10}});
  zlevel::extend_on_box_sides(c, 2, 1, box);
  EXPECT_EQ(c.count(), 2);
  c = open_contour({{10, 10}, {30, 10}});
  zlevel::extend_on_box_sides(c, 2, 2, box);
  EXPECT_EQ(c.count(), 1);
  // From the nearest side, when nothing of the part lies under the tool there (no part here).
  c = open_contour({{10, 18}, {30, 18}});
  zlevel::extend_from_nearest_side(c, 2, box);
  EXPECT_EQ(levels::describe(*c.get(0)), "(10,20)(10,18)");
}

TEST(Material, AContourIsCutWhereTheStockStandsAboveTheTool) {
  Harness h;
  h.stock.top = -0.4f;  // 0.1 above the tool's lowest point at z 0 with a corner of 0.5
  h.run([](PathWriter&) {
    const Contour c = square(20, 10, 4);
    EXPECT_EQ(zlevel::contour_has_material(c, 2, 0.5f, 0, 1), 0);  // within Z step / 5
    EXPECT_EQ(zlevel::contour_has_material(c, 2, 0.5f, 0, 0.4f), 1);  // beyond 0.4 / 5
    Contour boundary = c;
    boundary.set_status(-1);
    EXPECT_EQ(zlevel::contour_has_material(boundary, 2, 0.5f, 0, 1), 1);
    // A two-point curve is looked at in its middle; longer curves at their start.
    zlevel::raise_cell(20, 6, 3);
    EXPECT_EQ(zlevel::contour_has_material(c, 0.5f, 0.5f, 0, 1), 1);
    Contour cubic;
    cubic.append(curve({{16, 6}, {18, 8}, {22, 8}, {24, 6}}));
    EXPECT_EQ(zlevel::contour_has_material(cubic, 0.5f, 0.5f, 0, 1), 0);
  });
}

class Levels : public ::testing::Test {
 protected:
  Harness h;
  zlevel::LevelInputs in;
  void SetUp() override {
    in.stepover = 1.5f;
    in.tool_radius = 2;
    in.corner_radius = 0.5f;
    in.approach_height = 1;
    in.safety_distance = 5;
    in.lead_length = 0.75f;
    in.arc_size = 1;
    in.z_step = 1;
    in.box = {0, 40, 0, 20};
    in.plunge_point_present = 1;
  }
  std::vector<ToolpathMove> write(zlevel::Niveau level, zlevel::LevelCarry& carry) {
    zlevel::LevelCarry* out_carry = &carry;
    const zlevel::LevelInputs copy = in;
    std::vector<int> sequence;
    for (int i = 0; i < level.count(); ++i) sequence.push_back(i);
    // The carry comes back through the tool path: the child prints it as a last line.
    auto m = h.run([&](PathWriter& out) {
      zlevel::LevelCarry c = *out_carry;
      zlevel::write_level(out, level, sequence, copy, c);
      out.point(c.last_x, c.last_y, c.lead_extension, 0);
    });
    if (m.empty()) return m;
    carry.last_x = m.back().x, carry.last_y = m.back().y, carry.lead_extension = m.back().z;
    m.pop_back();
    return m;
  }
};

TEST_F(Levels, TheLevelEndsALeadPastItsLastPoint) {
  zlevel::LevelCarry carry;
  auto m = write(levels::level_of({open_contour({{10, 5}, {20, 5}})}, 1, 0), carry);
  ASSERT_FALSE(m.empty());
  EXPECT_TRUE(near(carry.last_x, 20.75f) && near(carry.last_y, 5)) << carry.last_x;
  EXPECT_EQ(carry.lead_extension, 0.75f);
  // After an open boundary pass the tool leaves it by 0.5.
  m = write(levels::level_of({open_contour({{10, 5}, {10, 15}}, -2)}, 1, 0), carry);
  EXPECT_TRUE(near(carry.last_x, 10) && near(carry.last_y, 15.5f)) << carry.last_y;
  EXPECT_EQ(carry.lead_extension, 0.5f);
}

TEST_F(Levels, AContourWithoutMaterialUnderALargeToolIsLeftOut) {
  // Radius 6 over a stepover of 4, stock already down to the tool's lowest point at z 0.
  in.tool_radius = 6;
  in.stepover = 4;
  h.tool.radius = 6;
  h.stock.top = -0.5f;
  zlevel::LevelCarry carry;
  auto m = write(levels::level_of({square(20, 10, 4)}, 1, 0), carry);
  EXPECT_TRUE(m.empty());
  h.stock.top = 0;
  m = write(levels::level_of({square(20, 10, 4)}, 1, 0), carry);
  EXPECT_FALSE(m.empty());
}

TEST(PathWriter, EveryCutOfALongPassIsSwept) {
  Harness h;
  h.run([](PathWriter& out) {
    // A batch full of points bunched at x 1, then a move on to x 30: the move across the end
    // of the batch is swept too.
    for (int i = 0; i < zlevel::kSweepBatch; ++i) out.cut(1 + 0.00001f * static_cast<float>(i), 10, 0);
    out.cut(30, 10, 0);
    out.sweep_batch();
    EXPECT_LT(zlevel::max_height_under_tool(15, 10, 0), -0.4f);
    const PathEnd end = out.end();
    EXPECT_TRUE(end.x == 30 && end.dx == 1 && end.dy == 0);
  });
}

}  // namespace
