/*
 * Checks the geometry helpers for arcs, capsules and segment distance against values that can be
 * worked out by hand. Tables of cases feed each helper, and many checks print the name of the
 * failing case. The helpers write into vectors, and some tests pass vectors still filled by an
 * earlier call, so leftover points would show up as a wrong size.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bandraster/contour_arcs.h"

namespace {

using namespace maths;

constexpr float kPi = 3.14159265f;

// The sign of to - from is the sense of the arc: 0.1 to pi/2 is positive and counter-clockwise,
// the way back is negative.
struct Arc {
  const char* what;
  Point2 a, b;
  float from, to;  // angles of a and b, unwrapped in the sense of the arc
};

TEST(ContourArcs, ArcPoints) {
  const Point2 c{2, 1};
  const float r = 3;
  const auto on = [&](float angle) { return Point2{c.x + r * std::cos(angle), c.y + r * std::sin(angle)}; };
  const Arc arcs[] = {
      {"quarter counter-clockwise", on(0.1f), on(kPi / 2), 0.1f, kPi / 2},
      {"quarter clockwise", on(kPi / 2), on(0.1f), kPi / 2, 0.1f},
      {"through angle 0", on(-0.5f), on(0.6f), -0.5f, 0.6f},
      {"through angle 0 clockwise", on(0.6f), on(-0.5f), 0.6f, -0.5f},
  };
  for (const Arc& arc : arcs) {
    float tol = 0.01f;
    std::vector<float> x, y;
    arc_points(tol, c, r, arc.a, arc.b, x, y);
    ASSERT_GT(x.size(), 4u) << arc.what;
    EXPECT_EQ(x.front(), arc.a.x) << arc.what;
    EXPECT_EQ(y.back(), arc.b.y) << arc.what;
    // The inner points run from a to b on the circle, each step within the chord tolerance.
    const float step = 2 * std::acos(1 - tol / r);
    float last = arc.from;
    for (std::size_t i = 1; i < x.size(); ++i) {
      // atan2 jumps by a full turn at the negative x axis, so the angle is shifted until it lies
      // within pi of the previous one and the difference is a true step.
      float angle = std::atan2(y[i] - c.y, x[i] - c.x);
      while (angle - last > kPi) angle -= 2 * kPi;
      while (last - angle > kPi) angle += 2 * kPi;
      EXPECT_NEAR(std::hypot(x[i] - c.x, y[i] - c.y), r, 1e-4f) << arc.what;
      // A chord over the angle s leaves the circle by r (1 - cos(s / 2)); with tol 0.01 and r 3
      // this allows a step of about 0.163.
      EXPECT_LE(std::fabs(angle - last), step + 1e-4f) << arc.what << " point " << i;
      EXPECT_GT((angle - last) * (arc.to - arc.from), -1e-6f) << arc.what << " turns back at " << i;
      last = angle;
    }
  }

  // tol is also an output: 5 exceeds the radius 3, so 3 is written back. That would allow a step
  // of pi, wider than this quarter, yet an inner point is still required.
  float tol = 5;
  std::vector<float> x, y;
  arc_points(tol, c, r, on(0), on(kPi / 2), x, y);
  EXPECT_EQ(tol, r) << "the tolerance is lowered to the radius";
  EXPECT_GE(x.size(), 3u);

  // Inputs that give only the two end points: with a = b there is no arc to divide, and between
  // opposite ends neither half circle is the shorter.
  struct Only {
    const char* what;
    Point2 a, b;
    float r;
  } only[] = {
      {"a = b", on(1), on(1), r},
      {"opposite ends", {c.x + r, c.y}, {c.x - r, c.y}, r},
      {"radius 0", on(0), on(1), 0},
  };
  for (const Only& o : only) {
    // Set again for each case because the call may lower it.
    tol = 0.01f;
    arc_points(tol, c, o.r, o.a, o.b, x, y);
    ASSERT_EQ(x.size(), 2u) << o.what;
    EXPECT_EQ(x[0], o.a.x);
    EXPECT_EQ(x[1], o.b.x);
  }
}

// The circle touches the direction p1 to p2 at p1 and passes through p3, so its radius is |p3 -
// p1|² over twice p3's distance from the tangent: 10 / (2 * 1) = 5 in the first case. The third
// case would give 1 but expects 1.5.
TEST(ContourArcs, TangentArc) {
  struct Case {
    const char* what;
    Point3 p1, p2, p3;
    Point3 centre;
    float d;
  } cases[] = {
      {"in the plane", {0, 0, 0}, {1, 0, 0}, {3, 1, 0}, {0, 5, 0}, 5},
      {"in space", {1, 1, 1}, {1, 1, 2}, {1, 2, 4}, {1, 6, 1}, 5},
      {"radius raised to the reach plus 0.5", {0, 0, 0}, {2, 0, 0}, {1, 1, 0}, {0, 1.5f, 0}, 1.5f},
  };
  for (const Case& c : cases) {
    std::vector<float> x, y, z;
    float d = 0;
    ASSERT_EQ(tangent_arc(c.p1, c.p2, c.p3, x, y, z, d), 0) << c.what;
    EXPECT_NEAR(d, c.d, 1e-5f) << c.what;
    ASSERT_EQ(x.size(), 11u);
    for (std::size_t i = 0; i < 11; ++i)
      EXPECT_NEAR(std::hypot(x[i] - c.centre.x, y[i] - c.centre.y, z[i] - c.centre.z), c.d, 1e-4f) << c.what;
    EXPECT_NEAR(x.back(), c.p1.x, 1e-5f);
    EXPECT_NEAR(y.back(), c.p1.y, 1e-5f);
    EXPECT_NEAR(z.back(), c.p1.z, 1e-5f);
  }
  std::vector<float> x, y, z;
  float d = 0;
  // The start is checked on the first case only: on the raised circle p3 is 1.118 from the centre,
  // not 1.5, so the arc cannot start there.
  tangent_arc({0, 0, 0}, {1, 0, 0}, {3, 1, 0}, x, y, z, d);
  EXPECT_NEAR(x.front(), 3, 1e-5f) << "the first point is p3";
  EXPECT_NEAR(y.front(), 1, 1e-5f);
  EXPECT_EQ(tangent_arc({0, 0, 0}, {1, 0, 0}, {4, 0, 0}, x, y, z, d), 1) << "p3 on the tangent";
  // One element of 0, not an empty vector: a failed call replaces the 11 points left in x.
  EXPECT_EQ(x, std::vector<float>{0});
  EXPECT_EQ(tangent_arc({1, 1, 1}, {1, 1, 1}, {4, 0, 0}, x, y, z, d), 1) << "no direction";
}

// The order of the crossings counts. In the lengthwise case the rectangle's ends x = 10 and x = 0
// come first, then both crossings of each end circle, at the centre ± sqrt(1 - 0.25), including
// those inside the capsule.
TEST(ContourArcs, CapsuleLine) {
  struct Case {
    const char* what;
    Point2 a, b;
    std::vector<Point2> want;
  } cases[] = {
      {"across the middle", {5, -5}, {5, 5}, {{5, 1}, {5, -1}}},
      {"across an end circle", {10.5f, -5}, {10.5f, 5}, {{10.5f, 0.8660254f}, {10.5f, -0.8660254f}}},
      {"along, inside the capsule",
       {-5, 0.5f},
       {15, 0.5f},
       {{10, 0.5f}, {0, 0.5f}, {0.8660254f, 0.5f}, {-0.8660254f, 0.5f}, {10.8660254f, 0.5f}, {9.1339746f, 0.5f}}},
      {"diagonal", {0, 0}, {5, 5}, {}},
  };
  for (const Case& c : cases) {
    std::vector<float> x, y;
    capsule_line(1, c.a, c.b, {0, 0}, {10, 0}, x, y);
    ASSERT_EQ(x.size(), c.want.size()) << c.what;
    for (std::size_t i = 0; i < x.size(); ++i) {
      EXPECT_NEAR(x[i], c.want[i].x, 1e-5f) << c.what << " " << i;
      EXPECT_NEAR(y[i], c.want[i].y, 1e-5f) << c.what << " " << i;
    }
  }
}

TEST(ContourArcs, SegmentsNear) {
  struct Case {
    const char* what;
    Point2 a, b, c, d;
    float tol;
    int want;
  } cases[] = {
      {"parallel 0.05 apart", {0, 0}, {10, 0}, {2, 0.05f}, {8, 0.05f}, 0.1f, 1},
      {"parallel 0.05 apart, tight tolerance", {0, 0}, {10, 0}, {2, 0.05f}, {8, 0.05f}, 0.01f, 0},
      {"crossing", {0, 0}, {10, 10}, {0, 10}, {10, 0}, 0.001f, 1},
      {"end to end", {0, 0}, {1, 0}, {1.05f, 0}, {2, 0}, 0.1f, 1},
      {"end to end, tight tolerance", {0, 0}, {1, 0}, {1.05f, 0}, {2, 0}, 0.01f, 0},
      {"far apart", {0, 0}, {1, 0}, {5, 5}, {6, 5}, 0.5f, 0},
      {"one end near the other's middle", {5, 0.2f}, {5, 3}, {0, 0}, {10, 0}, 0.3f, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(segments_near(c.a, c.b, c.c, c.d, c.tol), c.want) << c.what;
    // Nearness must not depend on the order: in the last case the near end belongs to the first
    // segment, and after the swap to the second.
    EXPECT_EQ(segments_near(c.c, c.d, c.a, c.b, c.tol), c.want) << c.what << ", swapped";
  }
}

}  // namespace
