/*
 * Checks line, segment, circle and orientation routines against results that can be worked out by
 * hand. Several tests fill a local table whose rows carry a label, the inputs or the already
 * computed result, and the expected value; a loop then compares them and prints the label, so a
 * failure names its row. Input without an answer is reported in different ways, by kNoResult, a
 * zero, a flag or a fallback point, and the rows pin down which way belongs to which routine. The
 * tests share no changing state and can run in any order.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "bandraster/geometry_primitives.h"

namespace {

using namespace maths;

constexpr float kPi = 3.14159265f;

// The routines run while the table is being built, so the loop only compares finished numbers.
// Angles come back in radians and folded into 0 to pi/2: directions (1, 0, 0) and (-1, 1, 0) are
// 135 degrees apart but give pi/4. The triangle area keeps its sign, while the determinant loses
// it.
TEST(GeometryPrimitives, Distances) {
  struct Case {
    const char* what;
    float got, want;
  } cases[] = {
      {"3-D distance", distance_3d({1, 2, 3}, {4, 6, 15}), 13},
      {"point from a line in space", distance_point_line({0, 3, 4}, {-7, 0, 0}, {2, 0, 0}), 5},
      {"point on the line", distance_point_line({5, 0, 0}, {0, 0, 0}, {1, 0, 0}), 0},
      {"degenerate line", distance_point_line({0, 3, 4}, {1, 1, 1}, {1, 1, 1}), kNoResult},
      {"skew lines", distance_lines({0, 0, 0}, {1, 0, 0}, {0, 5, 2}, {0, 6, 2}), 2},
      {"crossing lines", distance_lines({0, 0, 0}, {1, 1, 0}, {1, 0, 0}, {0, 1, 0}), 0},
      {"parallel lines", distance_lines({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {3, 1, 0}), kNoResult},
      {"perpendicular directions", angle_between({0, 0, 0}, {2, 0, 0}, {5, 5, 5}, {5, 5, 9}), kPi / 2},
      {"opposite directions are parallel", angle_between({0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {-3, 0, 0}), 0},
      {"45 degrees", angle_between({0, 0, 0}, {1, 1, 0}, {0, 0, 0}, {0, 1, 0}), kPi / 4},
      {"obtuse is taken acute", angle_between({0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {-1, 1, 0}), kPi / 4},
      {"zero direction", angle_between({1, 1, 1}, {1, 1, 1}, {0, 0, 0}, {1, 0, 0}), kNoResult},
      {"signed area ccw", triangle_area({0, 0}, {4, 0}, {0, 3}), 6},
      {"signed area cw", triangle_area({0, 0}, {0, 3}, {4, 0}), -6},
      {"|det|", determinant_3x3({1, 2, 3}, {0, 1, 4}, {5, 6, 0}), 1},
      {"|det| of a negative one", determinant_3x3({0, 1, 0}, {1, 0, 0}, {0, 0, 1}), 1},
      {"chord of sagitta r", sagitta_chord(5, 5), 10},
      {"chord of sagitta 1 on r 5", sagitta_chord(5, 1), 6},
      {"no circle", sagitta_chord(0, 1), 0},
  };
  for (const Case& c : cases) EXPECT_NEAR(c.got, c.want, 1e-5f) << c.what;
}

TEST(GeometryPrimitives, Orientation) {
  // Counterclockwise triples give 1: with (0, 0) as origin the cross of (1, 0) and (0, 1) is 1*1 -
  // 0*0 = 1. Swapping the first two points turns the sign.
  EXPECT_EQ(orientation_points({1, 0}, {0, 1}, {0, 0}), 1);
  EXPECT_EQ(orientation_points({0, 1}, {1, 0}, {0, 0}), -1);
  EXPECT_EQ(orientation_points({1, 1}, {2, 2}, {0, 0}), 0);
  // The vector test ignores crosses below 0.0001; the point test only an exact zero.
  EXPECT_EQ(orientation_vectors({0, 0}, {1, 0}, {0, 0}, {0, 0.00005f}), 0);
  EXPECT_EQ(orientation_vectors({0, 0}, {1, 0}, {0, 0}, {0, 0.001f}), 1);
  // The second vector starts at (5, 5), so this fails if its end is used without subtracting its
  // start: (1, 0) x (1, -1) = -1, whereas (1, 0) x (6, 4) would be positive.
  EXPECT_EQ(orientation_vectors({0, 0}, {1, 0}, {5, 5}, {6, 4}), -1);
  EXPECT_EQ(orientation_points({0.00005f, 0}, {0, 1}, {0, 0}), 1);

  // The vector comes first and the other three arguments are the matrix rows: y = 0*1 + 2*2 + 0*3
  // = 4 and z = 1 + 2 + 3 = 6. Taking them as columns would give (4, 7, 3).
  const Point3 m = matrix_vector({1, 2, 3}, {1, 0, 0}, {0, 2, 0}, {1, 1, 1});
  EXPECT_EQ(m.x, 1);
  EXPECT_EQ(m.y, 4);
  EXPECT_EQ(m.z, 6);
  // Each pair of points is one vector, end minus start, so this is (1, 0, 0) x (0, 1, 0).
  const Point3 c = cross_product({1, 1, 1}, {2, 1, 1}, {0, 0, 0}, {0, 1, 0});
  EXPECT_EQ(c.x, 0);
  EXPECT_EQ(c.y, 0);
  EXPECT_EQ(c.z, 1);
}

// A result of 0 has two meanings: the point is on the edge, or its x lies outside the edge's x
// range, even if it is plainly below the extended line. The ends of that range count as inside, as
// x = 10 shows. A vertical edge gives 0 even for a point at its own x.
TEST(GeometryPrimitives, EdgeSide) {
  struct Case {
    const char* what;
    Point2 a, b, p;
    int want;
  } cases[] = {
      {"below", {0, 0}, {10, 10}, {5, 1}, 1},
      {"above", {0, 0}, {10, 10}, {5, 9}, -1},
      {"on the line", {0, 0}, {10, 10}, {5, 5}, 0},
      {"at an end's x", {0, 0}, {10, 10}, {10, 3}, 1},
      {"left of the edge", {0, 0}, {10, 10}, {-1, -5}, 0},
      {"right of the edge, reversed", {10, 10}, {0, 0}, {11, 0}, 0},
      {"vertical edge", {2, 0}, {2, 10}, {2, -5}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(edge_side(c.a, c.b, c.p), c.want) << c.what;
}

// The ratio is the part from a over the part to b, so the point is (a + ratio * b) / (1 + ratio):
// ratio 3 on 0 to 4 gives 12 / 4 = 3, and -1 would divide by zero. The last argument of
// extend_segment picks the end to go beyond: 10 past a along (0.6, 0.8) is (-6, -8).
TEST(GeometryPrimitives, PointsOnALine) {
  struct Case {
    const char* what;
    Point3 got, want;
  } cases[] = {
      {"ratio 1 is the middle", ratio_point({0, 0, 0}, {4, 2, 8}, 1), {2, 1, 4}},
      {"ratio 3", ratio_point({0, 0, 0}, {4, 0, 0}, 3), {3, 0, 0}},
      {"ratio -1", ratio_point({0, 0, 0}, {4, 0, 0}, -1), {kNoResult, kNoResult, kNoResult}},
      {"beyond a", extend_segment({0, 0, 0}, {3, 4, 0}, 10, 1), {-6, -8, 0}},
      {"beyond b", extend_segment({0, 0, 0}, {3, 4, 0}, 5, 2), {6, 8, 0}},
      {"no distance", extend_segment({0, 0, 0}, {3, 4, 0}, 0, 2), {3, 4, 0}},
      {"degenerate", extend_segment({1, 1, 1}, {1, 1, 1}, 5, 1), {kNoResult, kNoResult, kNoResult}},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(c.got.x, c.want.x, 1e-5f) << c.what;
    EXPECT_NEAR(c.got.y, c.want.y, 1e-5f) << c.what;
    EXPECT_NEAR(c.got.z, c.want.z, 1e-5f) << c.what;
  }

  // The 7s are a marker that no projection here produces, so the later check on f.x shows that a
  // call returning 0 has left it alone.
  Point3 f{7, 7, 7};
  EXPECT_EQ(project_on_segment({5, 3, 0}, {0, 0, 0}, {10, 0, 0}, f), 1);
  EXPECT_EQ(f.x, 5);
  EXPECT_EQ(f.y, 0);
  f = {7, 7, 7};
  EXPECT_EQ(project_on_segment({11, 3, 0}, {0, 0, 0}, {10, 0, 0}, f), 0);
  EXPECT_EQ(project_on_segment({1, 3, 0}, {2, 2, 2}, {2, 2, 2}, f), 0);
  EXPECT_EQ(f.x, 7);
  EXPECT_EQ(project_on_segment({10, 3, 0}, {0, 0, 0}, {10, 0, 0}, f), 1) << "an end is on it";
}

// The step is a wish, not the exact spacing: 3 on 10 fits three times, and the segment is then cut
// into three equal parts of 3.33, which makes 4 points. Two whole steps, as for 4 on 10, still
// give just the ends.
TEST(GeometryPrimitives, SplitSegment) {
  struct Case {
    const char* what;
    float length, step;
    std::size_t points;
  } cases[] = {
      {"step 3 on 10", 10, 3, 4},
      {"step 4 on 10: only 2 steps", 10, 4, 2},
      {"no step", 10, 0, 2},
      {"too short", 0.00005f, 0.00001f, 2},
      {"at most 1000 steps", 10, 0.001f, 1001},
      {"a count far beyond the int range", 10000, 0.000001f, 1001},
  };
  for (const Case& c : cases) {
    std::vector<float> x, y, z;
    split_segment({0, 0, 0}, {c.length, 0, 0}, c.step, x, y, z);
    // The count has to be right before front() and back() are read, so a mismatch stops the test
    // here.
    ASSERT_EQ(x.size(), c.points) << c.what;
    EXPECT_EQ(x.front(), 0) << c.what;
    // Both ends must be exact, not merely near, so that split pieces still meet their neighbours.
    EXPECT_EQ(x.back(), c.length) << c.what;
    for (std::size_t i = 1; i + 1 < x.size(); ++i)
      EXPECT_NEAR(x[i], c.length * static_cast<float>(i) / static_cast<float>(x.size() - 1),
                  c.length * 1e-6f)
          << c.what;
  }
  std::vector<float> x, y, z;
  // Runs along z only, from 3 to 13, to show that each coordinate is interpolated by itself and
  // that a constant one stays exact.
  split_segment({1, 2, 3}, {1, 2, 13}, 3, x, y, z);
  ASSERT_EQ(z.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(z[i], 3 + 10.0f * static_cast<float>(i) / 3, 1e-5f);
  EXPECT_EQ(y, (std::vector<float>{2, 2, 2, 2}));
}

// In the two gap rows the upright segment starts 0.0015 and 0.0025 above the sloping one, so the
// widening must lie between those gaps. The point reported is the crossing of the lines, y =
// 0.002, not the upright's end at 0.0035.
TEST(GeometryPrimitives, SegmentIntersection) {
  struct Case {
    const char* what;
    Point2 a1, a2, b1, b2;
    int flag;
    Point2 at;
  } cases[] = {
      {"cross", {0, 0}, {4, 4}, {0, 4}, {4, 0}, 1, {2, 2}},
      {"shared end", {0, 0}, {4, 4}, {4, 4}, {8, 0}, 1, {4, 4}},
      {"collinear with a shared end", {0, 0}, {2, 0}, {2, 0}, {5, 0}, 1, {2, 0}},
      {"boxes apart", {0, 0}, {1, 1}, {2, 0}, {3, 1}, 0, {0, 0}},
      {"lines crossing beyond the ends", {0, 0}, {4, 4}, {3, 0}, {4, 0.5f}, 0, {0, 0}},
      {"collinear overlap", {0, 0}, {4, 0}, {2, 0}, {6, 0}, 0, {0, 0}},
      {"parallel", {0, 0}, {4, 1}, {0, 0.5f}, {4, 1.5f}, 0, {0, 0}},
      {"a gap within the widening", {0, 0}, {4, 0.004f}, {2, 0.0035f}, {2, 3}, 1, {2, 0.002f}},
      {"a gap beyond the widening", {0, 0}, {4, 0.004f}, {1, 0.0035f}, {1, 3}, 0, {0, 0}},
      {"far from the origin", {10000.25f, 5000.5f}, {10002.25f, 5002.5f}, {10000.25f, 5002.5f},
       {10002.25f, 5000.5f}, 1, {10001.25f, 5001.5f}},
  };
  for (const Case& c : cases) {
    // Exchanging the two segments must change neither the flag nor the point.
    for (int swapped = 0; swapped < 2; ++swapped) {
      // Starts away from (0, 0), so the rows with flag 0 also prove that the routine writes zeros
      // to p.
      Point2 p{-1, -1};
      const int flag = swapped ? segment_intersection(c.b1, c.b2, c.a1, c.a2, p)
                               : segment_intersection(c.a1, c.a2, c.b1, c.b2, p);
      EXPECT_EQ(flag, c.flag) << c.what << (swapped ? ", swapped" : "");
      // Near 10000 neighbouring floats are about 0.001 apart, so for the far row this tolerance
      // accepts only the exact x.
      EXPECT_NEAR(p.x, c.at.x, 1e-4f) << c.what;
      EXPECT_NEAR(p.y, c.at.y, 1e-4f) << c.what;
    }
  }
}

TEST(GeometryPrimitives, Circles) {
  float w1, w2;
  // Mode 1 cuts the circle with the vertical line x = 4 and returns y, the larger first: 2 +-
  // sqrt(25 - 9) = 6 and -2. Mode 2 takes a horizontal line and returns x.
  circle_line(1, 5, {1, 2}, 4, w1, w2);
  EXPECT_FLOAT_EQ(w1, 6);
  EXPECT_FLOAT_EQ(w2, -2);
  circle_line(2, 5, {1, 2}, -1, w1, w2);
  EXPECT_FLOAT_EQ(w1, 5);
  EXPECT_FLOAT_EQ(w2, -3);

  struct Through {
    const char* what;
    float r;
    Point2 want;
  } through[] = {
      {"left of p1->p2", 5, {0, 3}},
      {"right for a negative radius", -5, {0, -3}},
      {"points too far apart give the midpoint", 3, {0, 0}},
  };
  for (const Through& c : through) {
    // Half the chord is 4, so radius 5 puts the centre sqrt(25 - 16) = 3 off the midpoint. Radius
    // 3 is shorter than the half chord and no such circle exists.
    const Point2 o = circle_through_two_points({-4, 0}, {4, 0}, c.r);
    EXPECT_NEAR(o.x, c.want.x, 1e-5f) << c.what;
    EXPECT_NEAR(o.y, c.want.y, 1e-5f) << c.what;
  }

  // The order of the two crossings is part of the contract: the sign of r1 decides which one comes
  // first. Touching circles give the same point twice.
  struct Pair {
    const char* what;
    Point2 c1;
    float r1;
    Point2 c2;
    float r2;
    Point2 p, q;
  } pairs[] = {
      {"two crossings", {0, 0}, 5, {8, 0}, 5, {4, -3}, {4, 3}},
      {"the other turn for a negative radius", {0, 0}, -5, {8, 0}, 5, {4, 3}, {4, -3}},
      {"touching", {0, 0}, 2, {5, 0}, 3, {2, 0}, {2, 0}},
      {"apart", {0, 0}, 1, {5, 0}, 1, {kNoResult, kNoResult}, {kNoResult, kNoResult}},
      {"one inside the other", {0, 0}, 5, {1, 0}, 1, {kNoResult, kNoResult}, {kNoResult, kNoResult}},
      {"the same circle", {3, 3}, 2, {3, 3}, 2, {kNoResult, kNoResult}, {kNoResult, kNoResult}},
      {"same centre, opposite radii", {3, 3}, 2, {3, 3}, -2, {kNoResult, kNoResult},
       {kNoResult, kNoResult}},
  };
  for (const Pair& c : pairs) {
    Point2 p, q;
    circle_circle(c.c1, c.r1, c.c2, c.r2, p, q);
    EXPECT_NEAR(p.x, c.p.x, 1e-3f) << c.what;
    EXPECT_NEAR(p.y, c.p.y, 1e-3f) << c.what;
    EXPECT_NEAR(q.x, c.q.x, 1e-3f) << c.what;
    EXPECT_NEAR(q.y, c.q.y, 1e-3f) << c.what;
  }
}

// The side alone chooses the direction; the sign of the distance is ignored, so 2 and -2 must give
// the same segment.
TEST(GeometryPrimitives, OffsetSegment) {
  struct Case {
    const char* what;
    int side;
    float d;
    Point2 a2, b2;
  } cases[] = {
      {"left", 1, 2, {1, 3}, {5, 3}},
      {"left, negative distance", 1, -2, {1, 3}, {5, 3}},
      {"right", -1, 2, {1, -1}, {5, -1}},
      {"right, negative distance", -1, -2, {1, -1}, {5, -1}},
  };
  for (const Case& c : cases) {
    Point2 a2, b2;
    offset_segment(c.side, {1, 1}, {5, 1}, c.d, a2, b2);
    EXPECT_NEAR(a2.x, c.a2.x, 1e-6f) << c.what;
    EXPECT_NEAR(a2.y, c.a2.y, 1e-6f) << c.what;
    EXPECT_NEAR(b2.x, c.b2.x, 1e-6f) << c.what;
    EXPECT_NEAR(b2.y, c.b2.y, 1e-6f) << c.what;
  }
  Point2 a2, b2;
  // The ends differ by about 0.000001, not by zero, so a test for exact equality would not be
  // enough to catch this segment.
  offset_segment(1, {1, 1}, {1, 1.000001f}, 2, a2, b2);
  EXPECT_EQ(a2.x, kNoResult);
  EXPECT_EQ(b2.y, kNoResult);
}

// Converting a float outside the int range, or one that is no number, is undefined in C++, so
// these inputs need fixed answers: the nearest int limit, and 0.
TEST(GeometryPrimitives, TruncateToInt) {
  EXPECT_EQ(truncate_to_int(2.9f), 2);
  EXPECT_EQ(truncate_to_int(-2.9f), -2);
  EXPECT_EQ(truncate_to_int(1e20f), INT_MAX);
  EXPECT_EQ(truncate_to_int(-1e20f), INT_MIN);
  EXPECT_EQ(truncate_to_int(std::nanf("")), 0);
}

}  // namespace
