#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "drillcycle/cycle_generators.h"
#include "drillcycle/tests/drill_test_support.h"

// The boring generators: the levels of circular and ramp boring with their codes, the replay of
// the first hole's pass per depth and per hole, the geometry of a level, and the tops found on
// circles about each hole.
namespace {

using drillcycle::HoleTable;
using drilltest::fake_drops;
using testkit::ToolpathMove;

constexpr int R = -1001, F = -1002, C = -1003;

// A level: a run of cutting moves at one height.
struct Level {
  float z;
  std::vector<ToolpathMove> moves;
};

std::vector<Level> levels_of(const std::vector<ToolpathMove>& m) {
  std::vector<Level> out;
  for (size_t i = 0; i < m.size(); ++i) {
    if (m[i].code != C) continue;
    if (i == 0 || m[i - 1].code != C || m[i - 1].z != m[i].z) out.push_back({m[i].z, {}});
    out.back().moves.push_back(m[i]);
  }
  return out;
}

std::vector<float> depths(const std::vector<Level>& levels) {
  std::vector<float> z;
  for (const Level& l : levels) z.push_back(l.z);
  return z;
}

// Twice the signed area of a run of points: positive counter-clockwise.
double turn(const std::vector<ToolpathMove>& m, size_t from, size_t to) {
  double a = 0;
  for (size_t i = from; i + 1 < to; ++i) a += m[i].x * m[i + 1].y - m[i + 1].x * m[i].y;
  return a;
}

class Boring : public drilltest::DrillTest {
 protected:
  // A bore of the job's hole radius 6 with a tool of radius 2 (Rc 4) and tops of 10.
  drillcycle::DrillJob bore(float peck, float depth, float ramp_angle = 0) {
    auto j = job();
    j.cycle_type = drillcycle::kCircularBoring;
    j.peck_step = peck;
    j.depth = depth;
    j.ramp_angle = ramp_angle;
    j.chord_tolerance = 0.05f;
    return j;
  }
  void run(drillcycle::DrillJob j, HoleTable holes) {
    if (j.ramp_boring())
      drillcycle::ramp_bore_holes(j, holes);
    else
      drillcycle::bore_holes(j, holes);
  }
};

TEST_F(Boring, CircularBoringLevelsPerDepth) {
  struct Case {
    const char* what;
    float peck, depth;
    std::vector<float> levels;
  } cases[] = {
      {"a remainder: the last replayed level at top - L p, then the bottom", 2, 5, {8, 6, 5}},
      {"an exact multiple: the last replayed level is the bottom", 2, 6, {8, 6, 4}},
      {"two levels exactly: only the final level is replayed", 2, 4, {8, 6}},
      {"one level and a remainder: the final level only", 2, 3, {8, 7}},
      {"four levels and a remainder", 2, 9, {8, 6, 4, 2, 1}},
      {"the depth equal to the step: no replay", 2, 2, {8}},
      {"a depth below the step becomes the step", 2, 1, {9}},
      {"no depth: the first level only", 2, 0, {8}},
  };
  for (const Case& c : cases) {
    run(bore(c.peck, c.depth), {{0, 0, 10, 10 - c.depth}});
    const auto m = moves().moves;
    const auto levels = levels_of(m);
    EXPECT_EQ(depths(levels), c.levels) << c.what;
    // The entry: the safe Z, the approach over the top, the approach feed onto it.
    ASSERT_GE(m.size(), 4u);
    EXPECT_EQ(m[0].z, 15) << c.what;
    EXPECT_EQ(m[0].code, R);
    EXPECT_EQ(m[1].z, 11);
    EXPECT_EQ(m[1].code, R);
    EXPECT_EQ(m[2].z, 10);
    EXPECT_EQ(m[2].code, F);
    // After the last level: no return to the centre, the rapid to the safe Z.
    EXPECT_EQ(m[m.size() - 2].code, C) << c.what;
    EXPECT_EQ(m.back().code, R);
    EXPECT_EQ(m.back().z, 15);
    // Every replayed level is the first level lowered.
    for (size_t k = 1; k < levels.size(); ++k) {
      ASSERT_EQ(levels[k].moves.size(), levels[0].moves.size()) << c.what << " level " << k;
      for (size_t i = 0; i < levels[0].moves.size(); ++i) {
        EXPECT_EQ(levels[k].moves[i].x, levels[0].moves[i].x);
        EXPECT_EQ(levels[k].moves[i].y, levels[0].moves[i].y);
      }
    }
    // Between levels: the return to the centre (three approach feeds), a rise of the approach.
    int returns = 0;
    for (size_t i = 0; i + 2 < m.size(); ++i)
      if (m[i].code == F && m[i + 1].code == F && m[i + 2].code == F) ++returns;
    EXPECT_EQ(returns, static_cast<int>(levels.size()) - 1) << c.what;
    EXPECT_FALSE(box.exists(box.zone() / "outil1.tmp")) << c.what;
  }
}

TEST_F(Boring, OtherHolesReplayTheFirstHolesPassMovedByTheirOffset) {
  auto j = bore(2, 5);
  run(j, {{0, 0, 10, 5}, {20, -5, 11, 6}});
  const auto levels = levels_of(moves().moves);
  ASSERT_EQ(depths(levels), (std::vector<float>{8, 6, 5, 9, 7, 6}));
  // Hole 1's own first level, then its replayed levels: hole 0's moved by (20, -5, 1).
  for (size_t k : {4u, 5u}) {
    ASSERT_EQ(levels[k].moves.size(), levels[1].moves.size());
    for (size_t i = 0; i < levels[1].moves.size(); ++i) {
      EXPECT_NEAR(levels[k].moves[i].x, levels[1].moves[i].x + 20, 0.0011);
      EXPECT_NEAR(levels[k].moves[i].y, levels[1].moves[i].y - 5, 0.0011);
    }
  }
  EXPECT_NEAR(levels[3].moves[1].x, levels[0].moves[1].x + 20, 0.0011);
}

TEST_F(Boring, PerHoleDepthsFromTheirBottoms) {
  // Z source 1: the depth of each hole is its top - bottom.
  auto j = bore(2, 99);
  j.z_source = 1;
  run(j, {{0, 0, 10, 5}, {20, 0, 10, 4}, {40, 0, 10, 8}});
  EXPECT_EQ(depths(levels_of(moves().moves)), (std::vector<float>{8, 6, 5, 8, 6, 4, 8}));
}

TEST_F(Boring, ZModesRaiseTheTopsToTheModeHeight) {
  struct Case {
    const char* what;
    float z_source, z_mode;
    std::vector<float> levels;
  } cases[] = {
      // Mode height 12 above the top of 10: the top becomes 0.5 + 12; the bottom is top - depth
      // (depth 4) taken before the raise, so the depth grows to 12.5 - 6.
      {"Z mode 7", 0, 7, {10.5f, 8.5f, 6.5f, 6}},
      {"Z source 2 with Z mode 6", 2, 6, {10.5f, 8.5f, 6.5f, 6}},
      {"Z mode 6 alone does nothing", 0, 6, {8, 6}},
  };
  for (const Case& c : cases) {
    set_part_check(1);
    auto j = bore(2, 4);
    j.z_source = c.z_source;
    j.z_mode = c.z_mode;
    j.mode_height = 12;
    j.z_offset = 0.5f;
    run(j, {{0, 0, 10, 0}});
    EXPECT_EQ(depths(levels_of(moves().moves)), c.levels) << c.what;
  }
}

TEST_F(Boring, RampBoringLevelsPerDepth) {
  struct Case {
    const char* what;
    float depth;
    std::vector<float> levels;
    std::vector<float> helix_tops;  // the approach feed at the top of each helix
  } cases[] = {
      {"two levels and a remainder", 5, {8, 6, 5}, {12, 8, 6}},
      {"an exact multiple: no remainder level", 6, {8, 6, 4}, {12, 8, 6}},
      {"two levels exactly: the replay writes nothing", 4, {8, 6}, {12, 8}},
      {"one level and a remainder", 3, {8, 7}, {12, 8}},
      {"four levels and a remainder", 9, {8, 6, 4, 2, 1}, {12, 8, 6, 4, 2}},
  };
  for (const Case& c : cases) {
    run(bore(2, c.depth, 30), {{0, 0, 10, 10 - c.depth}});
    const auto m = moves().moves;
    EXPECT_EQ(depths(levels_of(m)), c.levels) << c.what;
    std::vector<float> tops;
    for (size_t i = 1; i < m.size(); ++i)
      if (m[i].code == F && m[i - 1].code == R) tops.push_back(m[i].z);
    EXPECT_EQ(tops, c.helix_tops) << c.what;
    // Kind 1 enters from the safe Z; every helix is entered from the approach distance above.
    EXPECT_EQ(m[0].z, 15);
    EXPECT_EQ(m[1].z, 13);
    EXPECT_EQ(m.back().z, 15);
    EXPECT_EQ(m.back().x, 0);
    EXPECT_FALSE(box.exists(box.zone() / "outil1.tmp")) << c.what;
  }
}

TEST_F(Boring, RampBoringOfANarrowHoleIsOneHelixToTheBottom) {
  // Hole radius 3.5 with a tool of radius 2: R / 2 <= r.
  auto j = bore(2, 5, 30);
  j.hole_radius = 3.5f;
  run(j, {{0, 0, 10, 5}});
  const auto m = moves().moves;
  EXPECT_EQ(depths(levels_of(m)), (std::vector<float>{5}));
  ASSERT_GE(m.size(), 3u);
  EXPECT_EQ(m[0].z, 15);
  EXPECT_EQ(m[1].z, 12);  // a above the helix top of top + a
  EXPECT_EQ(m[2].z, 11);
  EXPECT_EQ(m[2].code, F);
}

TEST_F(Boring, ALaterHoleReplaysTheLevelsTheFirstHoleDidNotCut) {
  // Hole 0 needs one level and a remainder; its second level goes to the pass file only, and
  // hole 1, deeper, replays it.
  auto j = bore(2, 99, 30);
  j.z_source = 1;
  run(j, {{0, 0, 10, 7}, {30, 0, 10, 1}});
  const auto levels = levels_of(moves().moves);
  ASSERT_EQ(depths(levels), (std::vector<float>{8, 7, 8, 6, 4, 2, 1}));
  for (size_t k : {4u, 5u}) {
    ASSERT_EQ(levels[k].moves.size(), levels[3].moves.size());
    EXPECT_NEAR(levels[k].moves[5].x, levels[3].moves[5].x, 0.0011);
  }
}

TEST_F(Boring, RotationSense) {
  for (int sense : {1, -1}) {
    for (float angle : {0.0f, 30.0f}) {
      auto j = bore(2, 2, angle);
      j.rotation_sense = sense;
      run(j, {{0, 0, 10, 8}});
      const auto m = moves().moves;
      const auto level = levels_of(m).at(0).moves;
      // The final circle: the cutting moves at the hole wall.
      size_t from = 0, to = 0;
      for (size_t i = 0; i < level.size(); ++i) {
        const bool wall = std::hypot(level[i].x, level[i].y) > 3.99;
        if (wall && to == 0) from = i;
        if (wall) to = i + 1;
      }
      ASSERT_GT(to, from + 10);
      // Circular boring turns with the sense, ramp boring against it.
      const double expected = angle == 0 ? sense : -sense;
      EXPECT_GT(turn(level, from, to) * expected, 0) << "sense " << sense << " angle " << angle;
    }
  }
}

TEST_F(Boring, CirclePoints) {
  std::vector<float> x, y;
  int n = 0;
  // A step of 29 degrees: 12 steps, points 0 to 12 and the copy of point 0.
  drillcycle::circle_points(1, 2, 3, 29 * 0.017453292519943295, -1, x, y, n);
  ASSERT_EQ(n, 12);
  ASSERT_EQ(x.size(), 14u);
  EXPECT_EQ(x[0], 4);
  EXPECT_EQ(y[0], 2);
  EXPECT_EQ(x[13], x[0]);
  EXPECT_EQ(y[13], y[0]);
  for (int i = 1; i <= n; ++i) {
    const double a = -i * 29 * std::numbers::pi / 180;
    EXPECT_NEAR(x[static_cast<size_t>(i)], 1 + 3 * std::cos(a), 1e-5);
    EXPECT_NEAR(y[static_cast<size_t>(i)], 2 + 3 * std::sin(a), 1e-5);
  }
  // More than the 1003 points of the original arrays.
  drillcycle::circle_points(0, 0, 4, 0.001, 1, x, y, n);
  EXPECT_EQ(n, 6283);
  EXPECT_EQ(x.size(), 6285u);
}

TEST_F(Boring, SpiralLevelGeometry) {
  auto j = bore(2, 2);
  drillcycle::MoveFile f = drillcycle::open_toolpath((box.zone() / "level.res").string());
  float x = 1, y = -1;
  drillcycle::spiral_level({&f, nullptr}, x, y, 3, j);
  drillcycle::close_toolpath(f);
  const auto m = testkit::parse_toolpath("0 0 0 0\n" + box.read(box.zone() / "level.res")).moves;
  // The spiral grows by one radial step per turn from angle 0.4, out to Rc - tolerance.
  size_t spiral = 0;
  double previous = 0;
  while (spiral < m.size() && std::hypot(m[spiral].x - 1, m[spiral].y + 1) < 3.95 - 0.001) {
    const double r = std::hypot(m[spiral].x - 1, m[spiral].y + 1);
    EXPECT_GT(r, previous);
    previous = r;
    ++spiral;
  }
  ASSERT_GT(spiral, 10u);
  EXPECT_NEAR(std::hypot(m[0].x - 1, m[0].y + 1), 0.4 / (2 * std::numbers::pi), 0.001);
  // Then the final circle once around: n + 2 points on Rc, ending where it began, with chords
  // whose sagitta stays within the tolerance.
  const double step = 2 * std::acos(1 - 0.05 / 4.0);
  const size_t circle = m.size() - spiral;
  EXPECT_EQ(circle, static_cast<size_t>(2 * std::numbers::pi / step) + 2);
  for (size_t i = spiral; i < m.size(); ++i) {
    EXPECT_NEAR(std::hypot(m[i].x - 1, m[i].y + 1), 4, 0.001);
    EXPECT_EQ(m[i].z, 3);
    EXPECT_EQ(m[i].code, C);
  }
  EXPECT_EQ(m[spiral].x, m.back().x);
  EXPECT_EQ(m[spiral].y, m.back().y);
  // The level hands on the circle point after the last one written.
  EXPECT_NEAR(std::hypot(x - 1, y + 1), 4, 0.001);
  EXPECT_NEAR(std::hypot(x - m[spiral + 1].x, y - m[spiral + 1].y), 0, 0.001);
}

TEST_F(Boring, RampLevelHelixOfAnyLength) {
  // A shallow ramp: a helix of more than the 10000 points of the original arrays.
  auto j = bore(2, 2, 0.01f);
  j.chord_tolerance = 0.01f;
  drillcycle::MoveFile f = drillcycle::open_toolpath((box.zone() / "level.res").string());
  drillcycle::ramp_level({&f, nullptr}, 0, 0, 3, 2, 2, j);
  drillcycle::close_toolpath(f);
  const auto m = testkit::parse_toolpath("0 0 0 0\n" + box.read(box.zone() / "level.res")).moves;
  size_t feeds = 0;
  for (const auto& move : m) feeds += move.code == F ? 1 : 0;
  EXPECT_GT(feeds, 10000u);
  // Kind 2: one rapid to the approach distance over the helix top, then the helix down.
  EXPECT_EQ(m[0].code, R);
  EXPECT_EQ(m[0].z, 6);
  EXPECT_EQ(m[1].z, 5);
  EXPECT_EQ(m[feeds].z, 3);
  for (size_t i = 2; i <= feeds; ++i) EXPECT_LE(m[i].z, m[i - 1].z);
  EXPECT_EQ(m.back().x, 0);
  EXPECT_EQ(m.back().code, C);
}

TEST_F(Boring, TopsOnCircles) {
  // Contact at the distance from the hole centre: the highest on the last circle, Rc = 4.
  fake_drops.at_point = [](float x, float y) { return static_cast<float>(std::hypot(x - 10, y)); };
  auto j = bore(2, 2);
  j.z_source = 2;
  HoleTable holes = {{10, 0, -50, -50}};
  drillcycle::find_tops_on_circles(holes, j);
  EXPECT_NEAR(holes[0].top, 4, 1e-5);
  EXPECT_EQ(fake_drops.set_ups, 1);
  // Circles of radius 1, 2 and 3 (while rho + r < R) at 29, 28 and 27 degrees, then Rc.
  std::vector<int> per_radius(5, 0);
  for (const auto& c : fake_drops.calls) ++per_radius[static_cast<size_t>(std::lround(std::hypot(c.x1 - 10, c.y1)))];
  EXPECT_EQ(per_radius[1], 12);
  EXPECT_EQ(per_radius[2], 12);
  EXPECT_EQ(per_radius[3], 13);
  EXPECT_EQ(per_radius[4], static_cast<int>(2 * std::numbers::pi / (2 * std::acos(1 - 0.05 / 4.0))));
  // The first drop at angle s * 29 degrees.
  EXPECT_NEAR(fake_drops.calls[0].x1, 10 + std::cos(29 * std::numbers::pi / 180), 1e-5);
  EXPECT_NEAR(fake_drops.calls[0].y1, std::sin(29 * std::numbers::pi / 180), 1e-5);

  // No contact anywhere: the top stays; a part check switch: no drop at all.
  fake_drops.at_point = [](float, float) { return -99999.0f; };
  holes = {{10, 0, -50, -50}};
  drillcycle::find_tops_on_circles(holes, j);
  EXPECT_EQ(holes[0].top, -50);
  drilltest::install_fake_drops();
  set_part_check(3);
  drillcycle::find_tops_on_circles(holes, j);
  EXPECT_EQ(fake_drops.set_ups, 0);
  EXPECT_TRUE(fake_drops.calls.empty());
}

TEST_F(Boring, TopsOnCirclesFeedTheBoringTops) {
  fake_drops.at_point = [](float, float) { return 12.0f; };
  auto j = bore(2, 4);
  j.z_source = 2;
  run(j, {{0, 0, 10, 6}});
  // The top found on the circles (12), the depth of the parameters below it.
  EXPECT_EQ(depths(levels_of(moves().moves)), (std::vector<float>{10, 8}));
}

}  // namespace

namespace {

// Angle of (x, y) about (cx, cy) in [0, 2 pi), y mirrored for the clockwise sense so that both
// senses read as counter-clockwise.
double angle_about(float cx, float cy, const ToolpathMove& m, int sense) {
  const double a = std::atan2(sense * (m.y - cy), m.x - cx);
  return a < 0 ? a + 2 * std::numbers::pi : a;
}

// Angle from a to b going forward, in [0, 2 pi).
double forward(double a, double b) {
  const double d = std::fmod(b - a, 2 * std::numbers::pi);
  return d < 0 ? d + 2 * std::numbers::pi : d;
}

TEST_F(Boring, SpiralStepsAndTheStartOnTheFinalCircle) {
  // Rc 10: the spiral passes 5, where its steps change from 0.2 to the chord rule.
  for (int sense : {1, -1}) {
    auto j = bore(2, 2);
    j.hole_radius = 12;
    j.rotation_sense = sense;
    const std::string name = (box.zone() / "level.res").string();
    drillcycle::MoveFile f = drillcycle::open_toolpath(name);
    float x = 1, y = -1;
    drillcycle::spiral_level({&f, nullptr}, x, y, 3, j);
    drillcycle::close_toolpath(f);
    const auto m = testkit::parse_toolpath("0 0 0 0\n" + box.read(name)).moves;
    auto rho = [&](size_t i) { return std::hypot(m[i].x - 1.0, m[i].y + 1.0); };
    size_t spiral = 0;
    while (spiral < m.size() && rho(spiral) < 9.95 - 0.002) ++spiral;
    ASSERT_GT(spiral, 200u);
    // Each step of the spiral: 0.2 up to a radius of 5, then the angle whose chord stays within
    // the tolerance at the radius the step starts from.
    bool chord_rule_seen = false;
    for (size_t i = 1; i < spiral; ++i) {
      if (rho(i - 1) < 1) continue;  // too near the centre for three decimals to give the angle
      const double expected = rho(i - 1) > 5 ? 2 * std::acos(1 - 0.05 / rho(i - 1)) : 0.2;
      chord_rule_seen = chord_rule_seen || rho(i - 1) > 5;
      EXPECT_NEAR(forward(angle_about(1, -1, m[i - 1], sense), angle_about(1, -1, m[i], sense)), expected, 2e-3)
          << "sense " << sense << " point " << i;
    }
    EXPECT_TRUE(chord_rule_seen);
    // The circle starts at the last circle point not past the angle two steps beyond the
    // spiral's last point (the step that ended it, and the same step once more).
    const size_t last = spiral - 1;
    const double step = rho(last) > 5 ? 2 * std::acos(1 - 0.05 / rho(last)) : 0.2;
    const double circle_step = 2 * std::acos(1 - 0.05 / 10.0);
    const double target = angle_about(1, -1, m[last], sense) + 2 * step;
    const double start = angle_about(1, -1, m[spiral], sense);
    const double off_grid = std::fmod(start + 1e-3, circle_step) - 1e-3;
    EXPECT_NEAR(off_grid, 0, 3e-4) << "the start is a point of the circle, sense " << sense;
    EXPECT_LT(forward(start, target), circle_step + 3e-4) << "sense " << sense;
  }
}

TEST_F(Boring, HelixRisesByTheRampSlopeOverOneChordPerStep) {
  // Rc 4, tolerance 0.05: circle step 2 acos(1 - 0.05 / 4), one chord 2 Rc sin(step / 2).
  auto j = bore(2, 2, 30);
  drillcycle::MoveFile f = drillcycle::open_toolpath((box.zone() / "level.res").string());
  drillcycle::ramp_level({&f, nullptr}, 0, 0, 3, 2, 1, j);
  drillcycle::close_toolpath(f);
  const auto m = testkit::parse_toolpath("0 0 0 0\n" + box.read(box.zone() / "level.res")).moves;
  const double step = 2 * std::acos(1 - 0.05 / 4.0);
  const double chord = 2 * 4 * std::sin(step / 2);
  const double rise = std::tan(30 * std::numbers::pi / 180) * chord;
  // Kind 1: the rapid at the safe Z, the rapid at the approach over the helix top, the helix.
  ASSERT_GE(m.size(), 3u);
  EXPECT_EQ(m[0].code, R);
  EXPECT_EQ(m[0].z, 15);
  EXPECT_EQ(m[1].code, R);
  EXPECT_EQ(m[1].z, 6);
  EXPECT_EQ(m[1].x, m[2].x);
  EXPECT_EQ(m[1].y, m[2].y);
  size_t end = 2;
  while (end < m.size() && m[end].code == F) ++end;
  const size_t steps = end - 3;
  ASSERT_EQ(steps, static_cast<size_t>(std::ceil(2 / rise)));
  EXPECT_EQ(m[2].z, 5);       // the top of the helix, exactly the helix height over z
  EXPECT_EQ(m[end - 1].z, 3);  // down to the level
  // One chord per step along the circle; the step onto the copy of point 0, where the circle's
  // last step is short of a whole one, is the only shorter one.
  int short_steps = 0;
  for (size_t i = 3; i < end; ++i) {
    EXPECT_NEAR(std::hypot(m[i].x, m[i].y), 4, 1e-3);
    const double length = std::hypot(m[i].x - m[i - 1].x, m[i].y - m[i - 1].y);
    EXPECT_LT(length, chord + 2e-3) << i;
    if (length < chord - 2e-3) ++short_steps;
    if (i > 3) {  // the first step down, from the top, is what is left of the helix height
      EXPECT_NEAR(m[i - 1].z - m[i].z, rise, 2e-3) << i;
    }
  }
  EXPECT_LE(short_steps, 1);
  // Then the level, starting on the point where the helix ends.
  EXPECT_EQ(m[end].x, m[end - 1].x);
  EXPECT_EQ(m[end].y, m[end - 1].y);
  EXPECT_EQ(m[end].code, C);
}

}  // namespace
