/*
 * Checks the queries that find the nearest place on a curve or contour, turn a place into a
 * fraction of the curve's length, and split a curve there. Curves are measured on flattened
 * pieces, so most results are compared within a tolerance. Many cases are degenerate, such as a
 * single point, a line of no length or a loop whose ends meet, because the queries differ in what
 * they return for them. Coordinates, status and curve index are passed by reference and may be
 * changed by a call.
 */
#include "zlevel/curve_queries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "zlevel/tests/level_builders.h"

namespace {

using namespace zlevel;
using levels::curve;
using levels::describe;

TEST(CurveQueries, NearestOnCurve) {
  struct Case {
    const char* what;
    Courbe c;
    float qx, qy;
    float distance, x, y;  // for nearest_on_curve
    float any;             // distance by nearest_on_curve_any
  } cases[] = {
      {"a line", curve({{0, 0}, {10, 0}}), 4, 3, 3, 4, 0, 3},
      {"the nearest of the pieces of a quadratic, from the query point each", curve({{0, 0}, {5, 10}, {10, 0}}), 5, 8,
       3, 5, 5, 3},
      // A curve of one place has only pieces of no length: none counts, unless all count.
      {"a line of no length", curve({{2, 2}, {2, 2}}), 5, 6, 99999, 5, 6, 5},
      {"one point has no piece", curve({{2, 2}}), 5, 6, 99999, 5, 6, 99999},
  };
  for (const Case& c : cases) {
    // The foot overwrites x and y, so they are set back to the query before each further call.
    float x = c.qx, y = c.qy;
    int status = 7;
    // Within the flattening's 0.1.
    EXPECT_NEAR(nearest_on_curve(c.c, x, y, status), c.distance, 0.1f) << c.what;
    EXPECT_NEAR(x, c.x, 0.1f) << c.what;
    EXPECT_NEAR(y, c.y, 0.1f) << c.what;
    // When no piece counts, the distance is 99999 and the status is left alone, so the 7 remains.
    EXPECT_EQ(status, c.distance < 99999 ? 0 : 7) << c.what;
    x = c.qx, y = c.qy;
    // The expected result differs from the first query's only for the line of no length: its place
    // (2,2) is 3 and 4 away from (5,6), hence 5.
    EXPECT_NEAR(nearest_on_curve_any(c.c, x, y, status), c.any, 0.1f) << c.what;
    x = c.qx, y = c.qy;
    EXPECT_NEAR(nearest_on_curve_fine(c.c, x, y, status), c.any, 0.01f) << c.what;
  }
}

TEST(CurveQueries, CurvePosition) {
  struct Case {
    const char* what;
    Courbe c;
    float x, y, t;
  } cases[] = {
      {"beside a line", curve({{0, 0}, {10, 0}}), 2.5f, 3, 0.25f},
      {"a foot before the start counts its distance", curve({{0, 0}, {10, 0}}), -4, 1, 4.0f / 18.0f},
      {"a foot beyond the last piece is the end", curve({{0, 0}, {10, 0}}), 12, 1, 1},
      {"the apex of a symmetric quadratic is half way", curve({{0, 0}, {5, 10}, {10, 0}}), 5, 5, 0.5f},
      {"a loop whose ends meet flattens to no length", curve({{0, 0}, {10, 5}, {10, -5}, {0, 0}}), 3, 0, 0},
      {"one point", curve({{1, 1}}), 3, 0, 0},
  };
  for (const Case& c : cases) {
    // For the foot at -4, the distance back to the start is 4 and to the end 14, so the result is
    // 4/18. Curves of no length must give 0 rather than the NaN of 0/0.
    const float t = curve_position(c.c, c.x, c.y);
    EXPECT_FALSE(std::isnan(t)) << c.what;
    EXPECT_NEAR(t, c.t, 1e-4f) << c.what;
  }
}

TEST(CurveQueries, NearestCurveChoosesOrdinaryCurvesOnly) {
  Contour c;
  c.append(curve({{0, 0}, {10, 0}}));
  c.append(curve({{0, 1}, {10, 1}}, 3));           // nearer, but a pass
  c.append(curve({{0, 2}, {5, 9}, {0, 2}}));       // nearer still, but its ends meet
  c.append(curve({{0, 5}, {10, 5}}));
  float nx = -1, ny = -1;
  // (4,2) is 2 from curve 0 and 3 from curve 3, so curve 0 wins once the pass and the loop are
  // skipped.
  EXPECT_EQ(nearest_curve(c, 4, 2, nx, ny), 0);
  EXPECT_FLOAT_EQ(nx, 4);
  EXPECT_FLOAT_EQ(ny, 0);
  EXPECT_EQ(nearest_curve(c, 4, 4, nx, ny), 3);
  EXPECT_FLOAT_EQ(ny, 5);

  Contour passes_only;
  passes_only.append(curve({{0, 1}, {10, 1}}, 3));
  passes_only.append(curve({{0, 2}, {5, 9}, {0, 2}}));
  // Seeded with -1 to show that the outputs stay untouched when no curve is found.
  nx = ny = -1;
  EXPECT_EQ(nearest_curve(passes_only, 4, 2, nx, ny), -1);
  EXPECT_EQ(nx, -1);
  EXPECT_EQ(ny, -1);
  // Beyond 9999 nothing counts.
  EXPECT_EQ(nearest_curve(c, 20000, 0, nx, ny), -1);
}

TEST(CurveQueries, SplitCurveAt) {
  struct Case {
    const char* what;
    float x, y;
    int k, k_after;
    float t;
    std::string expected;
  } cases[] = {
      {"inside: the second part follows, of attribute 0", 5, 0, 0, 0, 0.5f,
       "s1 t0 f0.1/0.1: a1(0,0)(5,0) (5,0)(10,0) (10,0)(10,4)"},
      {"at 0.004 of the curve: whole", 0.04f, 0, 0, 0, 0.004f, "s1 t0 f0.1/0.1: a1(0,0)(10,0) (10,0)(10,4)"},
      {"at 0.996 of the curve: whole", 9.96f, 0, 0, 0, 0.996f, "s1 t0 f0.1/0.1: a1(0,0)(10,0) (10,0)(10,4)"},
      {"the count stands for curve 0", 2, 0, 2, 0, 0.2f, "s1 t0 f0.1/0.1: a1(0,0)(2,0) (2,0)(10,0) (10,0)(10,4)"},
      {"the parts meet exactly on the point given", 10, 1, 1, 1, 0.25f,
       "s1 t0 f0.1/0.1: a1(0,0)(10,0) (10,0)(10,1) (10,1)(10,4)"},
  };
  for (const Case& c : cases) {
    Contour contour;
    contour.append(curve({{0, 0}, {10, 0}}, 1));
    contour.append(curve({{10, 0}, {10, 4}}));
    int k = c.k;
    // The fraction is returned even when the curve stays whole: 0.04 along a length of 10 gives
    // 0.004 and no split. For curve 1, (10,1) is 1 along a length of 4, hence 0.25. An index of 2,
    // the count, comes back in k as 0.
    EXPECT_NEAR(split_curve_at(contour, c.x, c.y, k), c.t, 1e-5f) << c.what;
    EXPECT_EQ(k, c.k_after) << c.what;
    EXPECT_EQ(describe(contour), c.expected) << c.what;
  }

  // A cubic split keeps its degree on both sides, and a loop of no length is left whole.
  Contour cubic;
  cubic.append(curve({{-10, 0}, {-10, 10}, {10, 10}, {10, 0}}));
  int k = 0;
  EXPECT_NEAR(split_curve_at(cubic, 0, 7.5f, k), 0.5f, 1e-3f);
  EXPECT_EQ(describe(cubic), "s1 t0 f0.1/0.1: (-10,0)(-10,5)(-5,7.5)(0,7.5) (0,7.5)(5,7.5)(10,5)(10,0)");
  Contour loop;
  loop.append(curve({{0, 0}, {10, 5}, {10, -5}, {0, 0}}));
  EXPECT_EQ(split_curve_at(loop, 3, 0, k), 0.0f);
  EXPECT_EQ(loop.count(), 1);
}

TEST(CurveQueries, TangentAngle) {
  const float pi = 3.14159265f;
  // The expected values carry a factor pi/3.14, so 90 becomes about 90.046, which the tolerance of
  // 0.001 tells from a plain 90.
  EXPECT_NEAR(tangent_angle(1, 0, 0, 1), 90.0f * pi / 3.14f, 1e-3f);
  EXPECT_NEAR(tangent_angle(1, 0, -3, 0), 0.0f, 1e-3f);
  // Direction along a line does not matter: 135 degrees folds to 45, just as the opposite vectors
  // above give 0.
  EXPECT_NEAR(tangent_angle(2, 2, -1, 0), 45.0f * pi / 3.14f, 1e-3f);
}

}  // namespace
