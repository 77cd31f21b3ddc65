#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drillcycle/cycle_generators.h"
#include "drillcycle/tests/drill_test_support.h"

// The drilling generator: the three drilling cycles byte for byte, the nearest-neighbour order
// with its links, and the tops and bottoms that the drops and the Z rules give.
namespace {

using drillcycle::Hole;
using drillcycle::HoleTable;
using drilltest::fake_drops;
using testkit::ToolpathMove;

constexpr int R = -1001, C = -1003;
const std::string kHeader = "     2.000         0         0     0\r\n";

class Drilling : public drilltest::DrillTest {
 protected:
  // The moves of one cycle at (1, 2), as drill_cycle writes them.
  std::string cycle(float type, float zs, float zb, float step, float retract = 0.5f) {
    auto j = job();
    j.cycle_type = type;
    j.peck_step = step;
    j.peck_retract = retract;
    drillcycle::MoveFile f = drillcycle::open_toolpath((box.zone() / "cycle.res").string());
    drillcycle::drill_cycle(f, j, 1, 2, zs, zb);
    drillcycle::close_toolpath(f);
    return box.read(box.zone() / "cycle.res");
  }
  static std::string at(std::vector<std::pair<float, int>> zs) {
    std::vector<ToolpathMove> m;
    for (auto [z, code] : zs) m.push_back({1, 2, z, code});
    return testkit::toolpath_lines(m);
  }
  // The tops at which the cycles start, in the order drilled (the rapid before each cut).
  std::vector<ToolpathMove> cycle_starts() const {
    std::vector<ToolpathMove> out;
    const auto m = moves().moves;
    for (size_t i = 1; i < m.size(); ++i)
      if (m[i].code == C && m[i - 1].code == R) out.push_back(m[i - 1]);
    return out;
  }
};

TEST_F(Drilling, CyclesByteForByte) {
  struct Case {
    const char* what;
    float type, zs, zb, step;
    std::vector<std::pair<float, int>> expected;
  } cases[] = {
      {"plain", 2, 10, 4, 2, {{10, R}, {4, C}}},
      {"plain, the type truncated, the step unused", 2.9f, 10, 4, 0, {{10, R}, {4, C}}},
      {"short retract, an exact multiple: the last peck ends on the bottom", 3, 10, 4, 2,
       {{10, R}, {8, C}, {8.5f, R}, {6, C}, {6.5f, R}, {4, C}}},
      {"short retract with a remainder", 3, 10, 5, 2, {{10, R}, {8, C}, {8.5f, R}, {6, C}, {6.5f, R}, {5, C}}},
      {"short retract, a step larger than the depth", 3, 10, 9, 2, {{10, R}, {9, C}}},
      {"full retract, an exact multiple", 4, 10, 4, 2,
       {{10, R}, {8, C}, {10, R}, {8.5f, R}, {6, C}, {10, R}, {6.5f, R}, {4, C}}},
      {"full retract with a remainder", 4, 10, 5, 2,
       {{10, R}, {8, C}, {10, R}, {8.5f, R}, {6, C}, {10, R}, {6.5f, R}, {5, C}}},
      {"full retract, one peck to the bottom", 4, 10, 8, 2, {{10, R}, {8, C}}},
      {"full retract, a step larger than the depth", 4, 10, 9, 2, {{10, R}, {9, C}}},
      // The comparisons are exact: |-0.2f - 1| / 0.4f is just above 3, so the third peck ends
      // a hair below the bottom (-0.2000000179), is no bottom, and the bottom follows.
      {"pecks of a step that is no binary fraction", 3, 1, -0.2f, 0.4f,
       {{1, R}, {0.6f, C}, {1.1f, R}, {0.2f, C}, {0.7f, R}, {-0.2f, C}, {0.3f, R}, {-0.2f, C}}},
      {"another type writes nothing", 5, 10, 4, 2, {}},
      {"circular boring is no drilling type", 1, 10, 4, 2, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(cycle(c.type, c.zs, c.zb, c.step), at(c.expected)) << c.what;
}

TEST_F(Drilling, NearestNeighbourOrderWithLinksByteForByte) {
  set_part_check(1);  // no drops
  HoleTable holes = {{0, 0, 10, 4}, {5, 0, 12, 6}, {-5, 0, 8, 2}, {0, 3, 9, 3}};
  auto j = job();
  drillcycle::drill_holes(j, holes);
  // From (0, 0) the nearest is (0, 3); from there (5, 0) and (-5, 0) are as far, and the one
  // earlier in the table comes first. Links at the higher top + (5 - 1 - 0) / 2.
  const std::vector<ToolpathMove> expected = {
      {0, 0, 15, R},  {0, 0, 10, R},  {0, 0, 4, C},  {0, 0, 12, R},  {0, 3, 12, R},  {0, 3, 9, R},
      {0, 3, 3, C},   {0, 3, 14, R},  {5, 0, 14, R}, {5, 0, 12, R},  {5, 0, 6, C},   {5, 0, 14, R},
      {-5, 0, 14, R}, {-5, 0, 8, R},  {-5, 0, 2, C}, {-5, 0, 15, R},
  };
  EXPECT_EQ(toolpath(), kHeader + testkit::toolpath_lines(expected));
  EXPECT_EQ(fake_drops.set_ups, 0);
  EXPECT_TRUE(fake_drops.calls.empty());
}

TEST_F(Drilling, OneHoleAndNoHole) {
  set_part_check(1);
  auto j = job();
  HoleTable none;
  drillcycle::drill_holes(j, none);
  EXPECT_EQ(toolpath(), kHeader);
  HoleTable one = {{3, 4, 10, 4}};
  drillcycle::drill_holes(j, one);
  EXPECT_EQ(toolpath(), kHeader + testkit::toolpath_lines({{3, 4, 15, R}, {3, 4, 10, R}, {3, 4, 4, C}, {3, 4, 15, R}}));
}

TEST_F(Drilling, LinkLiftRisesOverTheBaseAlongTheLink) {
  // The part check switch is absent: the kernel is set up and the tops come from the drops.
  fake_drops.on_base_along = [](float, float, float x2, float) { return x2 == 20 ? 30.0f : -99999.0f; };
  auto j = job();
  j.z_offset = 0.5f;
  HoleTable holes = {{0, 0, 10, 4}, {10, 0, 10, 4}, {20, 0, 10, 4}};
  drillcycle::drill_holes(j, holes);
  EXPECT_EQ(fake_drops.set_ups, 1);
  // Lift (5 - 1 - 0.5) / 2 = 1.75 over the link base: the tops raised by the approach (no
  // contact of the point drops), or the base along the second link.
  const auto m = moves().moves;
  std::vector<float> links;
  for (size_t i = 2; i + 1 < m.size(); ++i)
    if (m[i].code == R && m[i + 1].code == R && m[i].z == m[i + 1].z) links.push_back(m[i].z);
  EXPECT_EQ(links, (std::vector<float>{12.75f, 31.75f}));
  std::vector<drilltest::DropCall> segments;
  for (const auto& c : fake_drops.calls)
    if (c.kind == 's') segments.push_back(c);
  ASSERT_EQ(segments.size(), 2u);
  EXPECT_EQ(segments[1].x1, 10);
  EXPECT_EQ(segments[1].x2, 20);
  EXPECT_EQ(segments[1].cap, 15);  // the safe Z
  EXPECT_EQ(segments[1].allowance, 1);
}

TEST_F(Drilling, TopsFromTheDrops) {
  struct Case {
    const char* what;
    float z_source, z_mode;
    float drop;  // answer of the drop for every hole
    float top, bottom;
    float start;  // top of the cycle; a discarded hole is not drilled
    char drop_kind;
  } cases[] = {
      {"base drop above the top: the top is the drop", 1, 0, 12, 10, 4, 12, 'p'},
      {"base drop below the top: the top plus the approach", 1, 0, 8, 10, 4, 11, 'p'},
      {"no contact with the base: the top as loaded", 1, 0, -99999, 10, 4, 10, 'p'},
      {"a bottom above the top: discarded", 1, 0, -99999, 10, 11, 0, 'p'},
      {"Z mode 6: the approach over the loaded top, no drop", 1, 6, 50, 10, 4, 11, 0},
      {"kernel drop: the contact plus the approach", 0, 0, 7, 10, 4, 8, 'k'},
      {"no contact with the kernel: the top plus the approach", 0, 0, 99999, 10, 4, 11, 'k'},
  };
  for (const Case& c : cases) {
    drilltest::install_fake_drops();
    const float drop = c.drop;
    fake_drops.at_point = [drop](float, float) { return drop; };
    fake_drops.on_base_at = [drop](float, float, float) { return drop; };
    auto j = job();
    j.z_source = c.z_source;
    j.z_mode = c.z_mode;
    HoleTable holes = {{0, 0, c.top, c.bottom}};
    drillcycle::drill_holes(j, holes);
    const auto starts = cycle_starts();
    if (c.start == 0) {
      EXPECT_EQ(toolpath(), kHeader) << c.what;
    } else {
      ASSERT_EQ(starts.size(), 1u) << c.what;
      EXPECT_EQ(starts[0].z, c.start) << c.what;
    }
    int kinds = 0;
    for (const auto& call : fake_drops.calls) kinds += call.kind == c.drop_kind ? 1 : 0;
    EXPECT_EQ(kinds, c.drop_kind == 0 ? 0 : 1) << c.what;
    if (c.drop_kind == 'p') {
      EXPECT_EQ(fake_drops.calls[0].allowance, 1) << c.what;
    }
  }
}

TEST_F(Drilling, DiscardedHolesAreSkippedInTheOrder) {
  fake_drops.on_base_at = [](float x, float, float) { return x == 5 ? -99999.0f : 20.0f; };
  auto j = job();
  j.z_source = 1;
  // The second hole keeps top 10 under its bottom of 11 and is left out; the others rise to 20.
  HoleTable holes = {{0, 0, 10, 4}, {5, 0, 10, 11}, {9, 0, 10, 4}};
  drillcycle::drill_holes(j, holes);
  const auto starts = cycle_starts();
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(starts[0].x, 0);
  EXPECT_EQ(starts[1].x, 9);
  EXPECT_EQ(starts[1].z, 20);
  EXPECT_EQ(moves().moves.back().x, 9);
}

TEST_F(Drilling, ZSourceTwoTakesTheBottomFromTheTop) {
  struct Case {
    const char* what;
    int check;
    float floor, z_mode, mode_height;
    float start, bottom, link;
  } cases[] = {
      // Kernel contact at 20: top 21, bottom 21 - 1 - 6.
      {"the depth under the contact", 0, -99999, 0, 0, 21, 14, 21 + 2},
      {"a floor above the bottom", 0, 16, 0, 0, 21, 16.5f, 21 + 2},
      {"Z mode 6 above the contact: the mode height plus the approach", 0, -99999, 6, 25, 26.5f, 14, 26.5f + 2},
      {"Z mode 6 below the contact changes nothing", 0, -99999, 6, 15, 21, 14, 21 + 2},
      {"no drops: the depth under the loaded top", 1, -99999, 0, 0, 10, 4, 10 + 2},
  };
  for (const Case& c : cases) {
    drilltest::install_fake_drops();
    fake_drops.at_point = [](float, float) { return 20.0f; };
    set_part_check(c.check);
    auto j = job();
    j.z_source = 2;
    j.z_offset = 0.5f;
    j.clearance = 5.5f;  // the lift stays (5.5 - 1 - 0.5) / 2 = 2
    j.floor = c.floor;
    j.z_mode = c.z_mode;
    j.mode_height = c.mode_height;
    // The table's bottom is not used with this Z source.
    HoleTable holes = {{0, 0, 10, -50}, {4, 0, 10, -50}};
    drillcycle::drill_holes(j, holes);
    const auto m = moves().moves;
    ASSERT_GE(m.size(), 5u) << c.what;
    EXPECT_EQ(m[1].z, c.start) << c.what;
    EXPECT_EQ(m[2].z, c.bottom) << c.what;
    EXPECT_EQ(m[3].z, c.link) << c.what;
  }
}

TEST_F(Drilling, HolesFarApartAreAllDrilled) {
  set_part_check(1);
  auto j = job();
  HoleTable holes = {{0, 0, 10, 4}, {200000, 0, 10, 4}, {-200000, 0, 10, 4}};
  drillcycle::drill_holes(j, holes);
  EXPECT_EQ(cycle_starts().size(), 3u);
}

}  // namespace
