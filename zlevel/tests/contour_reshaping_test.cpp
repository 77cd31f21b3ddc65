/*
 * Checks the operations that change where a contour starts and ends and that add curves leading
 * into, between and out of contours. They edit the contour in place, so cases that must not
 * influence each other build a fresh one. Points are located on a curve first, and whether they
 * fall near an end or inside decides between keeping the curve whole and splitting it. Entry
 * curves also depend on the tool radius in the shared operation settings and, for one kind, on the
 * part model, which is why that test runs in a child process.
 */
#include "zlevel/contour_reshaping.h"

#include <gtest/gtest.h>

#include <cmath>

#include "cam/polyline_base.h"
#include "cam/tool_heights.h"
#include "tests/support/cam_fixtures.h"
#include "tests/support/child_process.h"
#include "tests/support/part_model_fixtures.h"
#include "tests/support/zone_sandbox.h"
#include "zlevel/operation_settings.h"
#include "zlevel/tests/level_builders.h"

namespace {

using namespace zlevel;
using levels::curve;
using levels::describe;
using levels::square;

TEST(ContourReshaping, CurveFraction) {
  // The foot of (2.5,3) is 2.5 along a length of 10. A foot before the start is held at 0, and a
  // curve of no length gives 0 too.
  EXPECT_FLOAT_EQ(curve_fraction(curve({{0, 0}, {10, 0}}), 2.5f, 3.0f), 0.25f);
  EXPECT_FLOAT_EQ(curve_fraction(curve({{0, 0}, {10, 0}}), -4.0f, 0.0f), 0.0f);
  EXPECT_FLOAT_EQ(curve_fraction(curve({{0, 0}, {0, 0}}), 1.0f, 1.0f), 0.0f);
  // Measured along the flattened curve: the symmetric cubic's middle is half way.
  EXPECT_NEAR(curve_fraction(curve({{-10, 0}, {-10, 10}, {10, 10}, {10, 0}}), 0.0f, 9.0f), 0.5f, 1e-4f);
}

TEST(ContourReshaping, RestartAt) {
  struct Case {
    const char* what;
    float x, y;
    int k;
    std::string expected;
  } cases[] = {
      {"at the start of a curve: the curves are rotated", 10.02f, -10, 1,
       "s-2 t3 f0.5/0.25: (10,-10)(10,10) (10,10)(-10,10) (-10,10)(-10,-10) (-10,-10)(10,-10)"},
      {"at the end of a curve: the next one comes first", 9.99f, -10, 0,
       "s-2 t3 f0.5/0.25: (10,-10)(10,10) (10,10)(-10,10) (-10,10)(-10,-10) (-10,-10)(10,-10)"},
      {"inside a curve: its parts become the first and the last curve", 5, -11, 0,
       "s-2 t3 f0.5/0.25: (5,-11)(10,-10) (10,-10)(10,10) (10,10)(-10,10) (-10,10)(-10,-10) (-10,-10)(5,-11)"},
      {"an index equal to the count is the first curve", -10, -10, 4,
       "s-2 t3 f0.5/0.25: (-10,-10)(10,-10) (10,-10)(10,10) (10,10)(-10,10) (-10,10)(-10,-10)"},
  };
  for (const Case& c : cases) {
    // Status -2, type 3 and the two different tolerances are set so that the expected text shows
    // they survive the restart.
    Contour s = square(0, 0, 10, -2, 0.5f);
    s.set_toler(0.25f);
    s.set_type(3);
    // Near an end of a curve the curves are only rotated and keep their own points, so 10.02 does
    // not appear in the result. Inside a curve the given point is used as it is, (5,-11), though
    // the side lies at y = -10, and four curves become five.
    restart_at(s, c.x, c.y, c.k);
    EXPECT_EQ(describe(s), c.expected) << c.what;
  }
  Contour cubic;
  cubic.append(curve({{-10, 0}, {-10, 10}, {10, 10}, {10, 0}}, 3));
  cubic.append(curve({{10, 0}, {-10, 0}}));
  restart_at(cubic, 0, 7.5f, 0);
  EXPECT_EQ(describe(cubic),
            "s1 t0 f0.1/0.1: a3(0,7.5)(5,7.5)(10,5)(10,0) (10,0)(-10,0) a3(-10,0)(-10,5)(-5,7.5)(0,7.5)");
}

TEST(ContourReshaping, RestartAtLongestAndTrim) {
  Contour r = levels::polygon({{0, 0}, {4, 0}, {4, 10}, {0, 10}});
  // The two sides of length 10 tie and the first, at x = 4, is taken; the contour then starts at
  // its middle, (4,5).
  restart_at_longest(r);
  EXPECT_EQ(describe(r), "s1 t0 f0.1/0.1: (4,5)(4,10) (4,10)(0,10) (0,10)(0,0) (0,0)(4,0) (4,0)(4,5)");
  // Curve 3 is cut at the given point and the curve after it is dropped.
  trim_end_at(r, 2, 0, 3);
  EXPECT_EQ(describe(r), "s1 t0 f0.1/0.1: (4,5)(4,10) (4,10)(0,10) (0,10)(0,0) (0,0)(2,0)");
  trim_end_at(r, 0.01f, 10, 1);
  EXPECT_EQ(describe(r), "s1 t0 f0.1/0.1: (4,5)(4,10) (4,10)(0.01,10)");
  trim_end_at(r, 4.01f, 10, 1);  // at the start of curve 1: the curve before it ends there
  EXPECT_EQ(describe(r), "s1 t0 f0.1/0.1: (4,5)(4.01,10)");
}

TEST(ContourReshaping, NearestPoints) {
  Contour c;
  c.append(curve({{0, 0}, {10, 0}}));
  c.append(curve({{10, 0}, {10, 10}, {0, 10}}));
  float d = 0.0f;
  ContourPoint p = nearest_point(c, 4, -1, &d);
  EXPECT_EQ(p.curve, 0);
  EXPECT_EQ(std::vector<float>({p.x, p.y, d}), std::vector<float>({4, 0, 1}));
  // A foot just past a chord's end counts by that end; farther it does not.
  p = nearest_point(c, -0.15f, -3, &d);
  EXPECT_EQ(std::vector<float>({p.x, p.y}), std::vector<float>({0, 0}));
  Contour first;
  first.append(*c.get(0));
  EXPECT_FALSE(nearest_point(first, -0.5f, -3).found());
  // A curve of three points is measured on its flattened points.
  p = nearest_point(c, 10, 10, &d);
  EXPECT_EQ(p.curve, 1);
  // The curve passes through (7.5,7.5) at its middle, 2.5 short of (10,10) in both directions.
  EXPECT_NEAR(d, std::sqrt(2.0f) * 2.5f, 0.02f);

  EXPECT_EQ(nearest_inside_chords(c, 4, 9).curve, 1);
  EXPECT_EQ(nearest_by_chords(c, 4, 9, 100.0f).curve, 0) << "the first chord within the tolerance";
  EXPECT_FALSE(nearest_inside_chords(c, 20, -20).found());
}

TEST(ContourReshaping, TransitionCurves) {
  // Must be set before the entries are built: the one into e2 is 1.2 times 3 long, from y = -6.4
  // to -10.
  operation_settings().tool_radius = 3.0f;
  Contour a = square(0, 0, 10);
  Contour b = square(0, 0, 8);
  add_join_start(a, b, 2);
  // The join becomes b's first curve, a cubic from the start of a to the start of b. Its inner
  // points lie 2, the last argument, from the ends along the direction of the first sides.
  EXPECT_EQ(describe(*b.get(0)), "(-10,-10)(-8,-10)(-10,-8)(-8,-8)");
  Contour b2 = square(0, 0, 8);
  add_join_end(a, b2, 2);  // from the last curve's points 2 and 3, that is 0 and 1 by the wrap rule
  EXPECT_EQ(describe(*b2.get(0)), "(-10,-10)(-10,-12)(-10,-8)(-8,-8)");
  Contour b3 = square(0, 0, 8);
  add_join_half(a, b3, 2);
  EXPECT_EQ(describe(*b3.get(0)), "(-10,-10)(-11,-10)(-9,-8)(-8,-8)");

  Contour e = square(0, 0, 10);
  add_entry_segment(e, 2, 0);
  // The entry starts 2.4 behind the contour's start and 2.4 to its left. Its last two points lie
  // on the line of the first side, so it arrives along that side.
  EXPECT_EQ(describe(*e.get(0)), "a1(-12.4,-7.6)(-12.4,-8.8)(-11.2,-10)(-10,-10)");
  EXPECT_EQ(e.count(), 5);
  Contour e2 = square(0, 0, 10);
  add_entry_segment(e2, 2, 2);  // nothing of a part under the tool: 1.2 tool radii
  EXPECT_EQ(describe(*e2.get(0)), "a2(-10,-6.4)(-10,-10)");

  Contour arc = square(0, 0, 10);
  add_closing_arc(arc, 4);
  EXPECT_EQ(describe(*arc.get(4)), "(-10,-10)(-9,-10)(-8,-9)(-8,-8)");
  Contour empty;
  add_closing_arc(empty, 4);
  add_entry_segment(empty, 4, 0);
  add_join_start(a, empty, 1);
  EXPECT_EQ(empty.count(), 0);
}

TEST(ContourReshaping, StraightEntriesComeFromThePartSideOnlyWhenThePartIsThere) {
  // A square facet of the part around the origin; straight entries into two segments below
  // it, one with the part on its left, one with nothing there.
  testkit::ZoneSandbox box;
  testkit::write_minimal_environment(box);
  box.set_env("KVNUNITS", "mm");
  testkit::PolylineBase base;
  base.add_row(10, {testkit::polygon_facet({{-10, -10, 0}, {10, -10, 0}, {10, 10, 0}, {-10, 10, 0}})});
  base.write(box);
  testkit::catalogue_of(1).write(box);
  // The child keeps the environment and settings changed here away from the other tests.
  const testkit::ChildResult r = testkit::run_in_child([&] {
    box.apply_env_here();
    int status = -100;
    cam::chgbas(3, 4, status);
    ASSERT_EQ(status, 0);
    cam::iniout(0.0f, 2.0f, 0);
    operation_settings().tool_radius = 2.0f;
    Contour toward_part;  // the part lies 2 radii to its left
    toward_part.append(curve({{0, -12}, {10, -12}}));
    // Going towards +x, the left is +y, where the facet's edge lies at y = -10. The entry comes
    // from that side, 3 away, as the second argument says.
    add_entry_segment(toward_part, 3, 1);
    EXPECT_EQ(describe(*toward_part.get(0)), "a2(0,-9)(0,-12)");
    Contour away;  // its left is open
    away.append(curve({{0, -12}, {-10, -12}}));
    // Going the other way, the left is -y, and the entry is 1.2 tool radii long instead: 2.4, from
    // y = -14.4.
    add_entry_segment(away, 3, 1);
    EXPECT_EQ(describe(*away.get(0)), "a2(0,-14.4)(0,-12)");
    std::fflush(stdout);
    // Failures recorded in the child do not reach the parent's results, so the exit code carries
    // them. The flush comes first because _Exit may leave buffers unwritten.
    if (::testing::Test::HasFailure()) std::_Exit(3);
  });
  EXPECT_TRUE(r.exited() && r.status == 0) << r.out << r.err;
}

TEST(ContourReshaping, PlacesAlongAContour) {
  const Contour s = square(0, 0, 10);
  ContourPlace p = place_before_end(s, 5);
  EXPECT_EQ(p.at.curve, 3);
  EXPECT_EQ(std::vector<float>({p.at.x, p.at.y, p.tx, p.ty}), std::vector<float>({-10, -5, 0, -1}));
  // 80 is the whole perimeter, four sides of 20, and no place is found that far back.
  EXPECT_FALSE(place_before_end(s, 80).at.found());
  // The foot is (4,-10): 6 of the 10 take it to the corner and the other 4 run up curve 1, giving
  // (10,-6).
  p = place_ahead(s, 0, 4, -11, 10);
  EXPECT_EQ(p.at.curve, 1);
  EXPECT_EQ(std::vector<float>({p.at.x, p.at.y, p.tx, p.ty}), std::vector<float>({10, -6, 0, 1}));
  p = place_ahead(s, 3, -10, -5, 10);  // wraps to the first curve of a closed contour
  EXPECT_EQ(p.at.curve, 0);
  EXPECT_EQ(std::vector<float>({p.at.x, p.at.y}), std::vector<float>({-5, -10}));
  const Contour open = levels::polygon({{0, 0}, {10, 0}});
  Contour line;
  line.append(*open.get(0));
  p = place_ahead(line, 0, 8, 0, 5);  // an open contour ends at its last point
  EXPECT_EQ(std::vector<float>({p.at.x, p.at.y}), std::vector<float>({10, 0}));
}

}  // namespace
