/*
 * Pins down the plane and space geometry helpers by worked numbers: comparisons, vectors,
 * distances to segments, lines and their offsets. The helpers return statuses and distances and
 * hand points or line coefficients back through reference arguments, often overwriting the input,
 * so the tests reload their variables before each call. Much of the weight lies on limits, such as
 * equal values, segment ends, zero length and parallel lines. Calls that end the process run in a
 * child, where exit status and output can be read.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/child_process.h"
#include "zlevel/geometry_utils.h"

namespace {

using namespace zlevel;

TEST(GeometryUtils, Comparisons) {
  // The limit of near_eq lies between these two gaps: 0.000009 still counts as equal, 0.00002 does
  // not.
  EXPECT_EQ(near_eq(1.0f, 1.000009f), 1);
  EXPECT_EQ(near_eq(1.0f, 1.00002f), 0);
  // Equality counts as below, so its opposite not_below gives 0 for equal values; above and
  // not_above split in the same way.
  EXPECT_EQ(below(1.0f, 1.0f), 1);
  EXPECT_EQ(below(1.0f, 0.9f), 0);
  EXPECT_EQ(above(1.0f, 1.0f), 0);
  EXPECT_EQ(above(1.1f, 1.0f), 1);
  EXPECT_EQ(not_above(1.0f, 1.0f), 1);
  EXPECT_EQ(not_below(1.0f, 1.0f), 0);
  EXPECT_EQ(not_below(1.1f, 1.0f), 1);
  // With 1 and 2 the limit is 1 + 2 = 3. Both within and beyond accept the limit itself, so one is
  // not the negation of the other.
  EXPECT_EQ(within(3.0f, 1.0f, 2.0f), 1);
  EXPECT_EQ(within(3.5f, 1.0f, 2.0f), 0);
  EXPECT_EQ(beyond(3.0f, 1.0f, 2.0f), 1);
  EXPECT_EQ(beyond(2.5f, 1.0f, 2.0f), 0);
  // Equal values give the second argument: visible on signed zeros.
  EXPECT_TRUE(std::signbit(max_of(0.0f, -0.0f)));
  EXPECT_TRUE(std::signbit(min_of(0.0f, -0.0f)));
  EXPECT_EQ(max_of(2.0f, 3.0f), 3.0f);
  EXPECT_EQ(min_of(2.0f, 3.0f), 2.0f);
}

TEST(GeometryUtils, VectorsAndDistances) {
  float x = 3, y = 0, z = 4;
  // The vector is scaled in place and its former length returned: (3,0,4) has length 5 and becomes
  // (0.6,0,0.8).
  EXPECT_FLOAT_EQ(normalize3(x, y, z), 5);
  EXPECT_FLOAT_EQ(x, 0.6f);
  EXPECT_FLOAT_EQ(z, 0.8f);
  float a = 0, b = 0, c = 0;
  // A null vector returns 0 and stays as it is instead of being divided by its length.
  EXPECT_EQ(normalize3(a, b, c), 0);
  EXPECT_EQ(a, 0);
  EXPECT_FLOAT_EQ(length2_3(1, 2, 3), 14);
  EXPECT_FLOAT_EQ(dot3(1, 2, 3, 4, 5, 6), 32);
  // 1*4 - 2*3 = -2, so the sign depends on the order of the two vectors.
  EXPECT_FLOAT_EQ(cross2(1, 2, 3, 4), -2);
  EXPECT_FLOAT_EQ(dist2d(0, 0, 3, 4), 5);
  EXPECT_FLOAT_EQ(dist3d(1, 1, 1, 3, 4, 7), 7);
}

// The segment runs from (0,0) to (10,0); the status is -1 before its start, 0 along it and 1 past
// its end. All three functions return the distance to the segment, but foot_on_line leaves the
// foot on the unbounded line: (12,3) gives the foot (12,0) and yet sqrt(13), the distance to
// (10,0). The parameter t is not clamped either, here 1.2.
TEST(GeometryUtils, PointAgainstSegment) {
  struct Case {
    float px, py;
    int foot_status;
    float foot_dist, foot_x, foot_y;
    int near_status;
    float near_dist, near_x, near_y, t;
  } cases[] = {
      {12, 3, 1, std::sqrt(13.0f), 12, 0, 1, std::sqrt(13.0f), 10, 0, 1.2f},
      {5, 4, 0, 4, 5, 0, 0, 4, 5, 0, 0.5f},
      {-3, -4, -1, 5, -3, 0, -1, 5, 0, 0, -0.3f},
      {0, 2, -1, 2, 0, 0, -1, 2, 0, 0, 0},   // t = 0 counts as before P1
      {10, 2, 1, 2, 10, 0, 1, 2, 10, 0, 1},  // t = 1 counts as past P2
  };
  for (const Case& c : cases) {
    float x = c.px, y = c.py;
    int st = 9;
    EXPECT_FLOAT_EQ(foot_on_line(0, 0, 10, 0, x, y, st), c.foot_dist) << c.px << "," << c.py;
    EXPECT_EQ(st, c.foot_status);
    EXPECT_FLOAT_EQ(x, c.foot_x);
    EXPECT_FLOAT_EQ(y, c.foot_y);
    // The previous call replaced x and y with its result, so the point is loaded again.
    x = c.px, y = c.py;
    EXPECT_FLOAT_EQ(nearest_on_segment(0, 0, 10, 0, x, y, st), c.near_dist);
    EXPECT_EQ(st, c.near_status);
    EXPECT_FLOAT_EQ(x, c.near_x);
    EXPECT_FLOAT_EQ(y, c.near_y);
    x = c.px, y = c.py;
    float t = 99;
    EXPECT_FLOAT_EQ(nearest_on_segment_t(0, 0, 10, 0, x, y, st, t), c.near_dist);
    EXPECT_EQ(st, c.near_status);
    EXPECT_FLOAT_EQ(t, c.t);
  }
}

// Squared lengths swamp small distances in single precision: 12000 squared is 144000000, where
// neighbouring floats are 16 apart, so the 4 from a distance of 2 would vanish in a difference of
// squares.
TEST(GeometryUtils, ShortDistancesToLongSegmentsKeepTheirDigits) {
  const struct {
    float x1, y1, x2, y2, px, py, distance;
  } cases[] = {
      {0, 0, 24000, 0, 12000, 2, 2},
      {0, 0, 1000, 0, 700, 0.1f, 0.1f},
      {0, 0, 24000, 18000, 11999.7f, 9000.4f, 0.5f},
      {-5000, 300, 5000, 300.5f, 20, 299.25f, 1.001f},
  };
  for (const auto& c : cases) {
    for (int form = 0; form < 3; ++form) {
      float x = c.px, y = c.py, t;
      int st;
      const float d = form == 0   ? foot_on_line(c.x1, c.y1, c.x2, c.y2, x, y, st)
                      : form == 1 ? nearest_on_segment(c.x1, c.y1, c.x2, c.y2, x, y, st)
                                  : nearest_on_segment_t(c.x1, c.y1, c.x2, c.y2, x, y, st, t);
      EXPECT_EQ(st, 0);
      EXPECT_NEAR(d, c.distance, 0.005f) << c.x2 << " form " << form;
    }
  }
}

// With no direction to project on, the result is the start point: from (4,5) to (1,1) is 5, with
// status -1 and t 0, as for a point before the start.
TEST(GeometryUtils, ZeroLengthSegmentGivesItsStartPoint) {
  for (int form = 0; form < 3; ++form) {
    float x = 4, y = 5, t = 99;
    int st = 9;
    float d = form == 0   ? foot_on_line(1, 1, 1, 1, x, y, st)
              : form == 1 ? nearest_on_segment(1, 1, 1, 1, x, y, st)
                          : nearest_on_segment_t(1, 1, 1, 1, x, y, st, t);
    EXPECT_FLOAT_EQ(d, 5) << form;
    EXPECT_EQ(st, -1);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 1);
    if (form == 2) {
      EXPECT_EQ(t, 0);
    }
  }
}

TEST(GeometryUtils, Lines) {
  float a, b, c;
  line_through(0, 0, 0, 4, a, b, c);
  EXPECT_FLOAT_EQ(a, 1);
  EXPECT_FLOAT_EQ(b, 0);
  EXPECT_FLOAT_EQ(c, 0);
  // The first two points give the line, here y = x, and the third is measured: 4 / sqrt(2) =
  // sqrt(8).
  EXPECT_FLOAT_EQ(dist_to_line(0, 0, 4, 4, 4, 0), std::sqrt(8.0f));
  float x0, y0, x1, y1;
  segment_box(3, -1, -2, 5, x0, y0, x1, y1);
  EXPECT_EQ(x0, -2);
  EXPECT_EQ(y0, -1);
  EXPECT_EQ(x1, 3);
  EXPECT_EQ(y1, 5);
  float x = 0, y = 0;
  // x - y = 0 and x + y - 2 = 0 meet at (1,1); the parallel pair below returns 0.
  EXPECT_EQ(intersect_lines(1, -1, 0, 1, 1, -2, x, y), 1);
  EXPECT_FLOAT_EQ(x, 1);
  EXPECT_FLOAT_EQ(y, 1);
  EXPECT_EQ(intersect_lines(1, 1, 0, 2, 2, -2, x, y), 0);
}

TEST(GeometryUtils, OffsetLineTakesTheSideBetweenTheTestPoints) {
  struct Case {
    float a, b, c, dist, x1, y1, x2, y2;
    float c_out;
  } cases[] = {
      {0, 1, 0, 2, 0, 1, 0, 3, -2},   // y = 2 separates the points
      {0, 1, 0, 2, 0, 5, 0, 6, 2},    // both above y = 2: y = -2
      {1, 0, -1, 2, 2, 0, 4, 0, -3},  // x = 3 between x = 2 and x = 4
      {1, 0, -1, 2, 5, 0, 6, 0, 1},   // both beyond x = 3: x = -1
  };
  for (const Case& k : cases) {
    float a, b, c;
    // The normal (a,b) has length 1, so an offset only shifts c by the distance: from c = -1 and
    // distance 2 the choices are -3 and 1. The second is also the answer when neither line
    // separates the points.
    offset_line(k.a, k.b, k.c, k.dist, k.x1, k.y1, k.x2, k.y2, a, b, c);
    EXPECT_EQ(a, k.a);
    EXPECT_EQ(b, k.b);
    EXPECT_FLOAT_EQ(c, k.c_out) << k.x1 << "," << k.y1;
  }
}

TEST(GeometryUtils, LineThroughCoincidentPointsStopsWithStatusOne) {
  auto r = testkit::run_in_child([] {
    float a, b, c;
    line_through(0, 0, 0, 0, a, b, c);
  });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, " Erreur : Pb!!! : Equation de droite de points confondus?");
  // The text comes out unchanged, with %d still in it, so a message is not taken as a format.
  auto e = testkit::run_in_child([] { error_exit("%d text"); });
  EXPECT_EQ(e.status, 1);
  EXPECT_EQ(e.out, " Erreur : %d text");
}

}  // namespace
