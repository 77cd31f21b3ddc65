/*
 * Checks the plane contour routines on small shapes whose answers are known by construction: point
 * in contour, orientation and simplification. Points travel as parallel coordinate lists, held by
 * Poly values that are built here or taken from the fixtures. Tables cover the plain cases, while
 * seeded random polylines test the tolerance that simplify_polyline reports through its last
 * argument. Long zigzags of known turn drive the angle pass to its point limits and make sure that
 * it ends.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "bandraster/contour_tests.h"
#include "bandraster/tests/contour_fixtures.h"

namespace {

using namespace maths;

using fixtures::circle;
using fixtures::Poly;

Poly square(float x0, float y0, float side) { return fixtures::rect(x0, y0, x0 + side, y0 + side); }

// A polyline that turns by turn radians at every point, alternately left and right.
Poly zigzag(int n, float turn) {
  Poly p;
  // With steps of 1 in x, a height of tan(turn / 2) tilts the segments by turn / 2, up and then
  // down, so the directions at an inner point differ by turn.
  for (int i = 0; i < n; ++i)
    p.add(static_cast<float>(i), (i % 2) * std::tan(turn / 2));
  return p;
}

std::vector<float> zeros(const Poly& p) { return std::vector<float>(p.x.size(), 0.0f); }

TEST(ContourTests, PointInContour) {
  const Poly sq = square(0, 0, 10);
  // Two vertices share x = 5 with the points asked about, where a vertical ray would meet a vertex
  // rather than a side.
  const Poly diamond{{5, 10, 5, 0, 5}, {0, 5, 10, 5, 0}};
  Poly two = square(0, 0, 10);
  two.add(99999, 99999);
  const Poly second = square(20, 0, 4);
  two.x.insert(two.x.end(), second.x.begin(), second.x.end());
  two.y.insert(two.y.end(), second.y.begin(), second.y.end());
  struct Case {
    const char* what;
    const Poly& contour;
    int mode;
    Point2 p;
    int want;
  } cases[] = {
      {"inside", sq, 0, {5, 5}, 1},
      {"inside, asking outside", sq, 1, {5, 5}, 0},
      {"outside the box", sq, 0, {15, 5}, 0},
      {"far outside, asking outside", sq, 1, {-100, 5}, 1},
      {"on the x of two vertices: moved off them", diamond, 0, {5, 5}, 1},
      {"below a vertex", diamond, 1, {5, -1}, 1},
      {"in the second contour after a separator", two, 0, {22, 2}, 1},
      {"between the contours", two, 1, {15, 2}, 1},
  };
  // Mode 0 gives 1 for a point inside and mode 1 gives 1 for a point outside, so one point swaps
  // its answer with the mode.
  for (const Case& c : cases)
    EXPECT_EQ(point_in_contour(c.mode, c.p, c.contour.x, c.contour.y), c.want) << c.what;
  const std::vector<float> two_points = {0, 10};
  EXPECT_EQ(point_in_contour(1, {50, 50}, two_points, two_points), 0) << "fewer than 3 points";
}

TEST(ContourTests, Orientation) {
  // The corner at (4, 4) turns against the others, so a sign taken from one corner alone could be
  // wrong.
  const Poly l_shape{{0, 10, 10, 4, 4, 0, 0}, {0, 0, 4, 4, 10, 10, 0}};
  struct Case {
    const char* what;
    Poly contour;
    int want;
  } cases[] = {
      {"square", square(0, 0, 10), 1},
      {"square clockwise", square(0, 0, 10).reversed(), -1},
      {"L shape", l_shape, 1},
      {"L shape clockwise", l_shape.reversed(), -1},
      {"circle of 200 points (sampled sides)", circle(0, 0, 5, 200), 1},
      {"circle clockwise", circle(0, 0, 5, 200).reversed(), -1},
      {"dense circle: every sampled side below 0.1", circle(0, 0, 1, 300), 1},
      {"dense circle clockwise", circle(0, 0, 1, 300).reversed(), -1},
      {"small clockwise square", square(0, 0, 0.05f).reversed(), -1},
  };
  // The sign must not depend on the sampling step: a circle of radius 1 with 300 points has sides
  // of about 0.021, far below the step of 0.2.
  for (const Case& c : cases) {
    EXPECT_EQ(contour_orientation(c.contour.x, c.contour.y, 0.2f), c.want) << c.what;
    EXPECT_EQ(contour_orientation(c.contour.x, c.contour.y, 0), c.want) << c.what << ", step 0";
  }
}

TEST(ContourTests, Simplification) {
  Poly line, corner;
  for (int i = 0; i <= 100; ++i) line.add(static_cast<float>(i) * 0.1f, static_cast<float>(i) * 0.05f);
  for (int i = 0; i <= 10; ++i) corner.add(static_cast<float>(i), 0);
  for (int i = 1; i <= 10; ++i) corner.add(10, static_cast<float>(i));
  // Small waves: wide turns that only the corridor pass takes out.
  Poly wave;
  // Steps of 0.1 with a height of 0.02 turn by 2 * atan(0.2), about 0.39 radians, at each inner
  // point, yet stay within a band of 0.02.
  for (int i = 0; i <= 200; ++i) wave.add(static_cast<float>(i) * 0.1f, (i % 2) * 0.02f);
  struct Case {
    const char* what;
    const Poly& in;
    float tol;
    std::vector<float> want_x;
  } cases[] = {
      {"collinear points", line, 0.2f, {0, 10}},
      {"a right angle stays", corner, 0.2f, {0, 10, 10}},
      {"waves within the corridor", wave, 0.1f, {0, 20}},
  };
  for (const Case& c : cases) {
    std::vector<float> xo, yo, zo;
    simplify_polyline(c.tol, c.in.x, c.in.y, zeros(c.in), xo, yo, zo);
    ASSERT_EQ(xo.size(), c.want_x.size()) << c.what;
    for (std::size_t i = 0; i < xo.size(); ++i) EXPECT_NEAR(xo[i], c.want_x[i], 1e-4f) << c.what;
    EXPECT_EQ(yo.back(), c.in.y.back()) << c.what;
  }
  std::vector<float> xo, yo, zo;
  simplify_polyline(0.005f, wave.x, wave.y, zeros(wave), xo, yo, zo);
  EXPECT_EQ(xo.size(), wave.x.size()) << "below 0.01 only the angle passes run";
  // The lists still hold the 201 points of the call before, so an empty result shows that old
  // output is cleared.
  simplify_polyline(0.2f, {}, {}, {}, xo, yo, zo);
  EXPECT_TRUE(xo.empty());

  std::vector<float> cx, cy;
  simplify_contour(corner.x, corner.y, cx, cy);
  EXPECT_EQ(cx, (std::vector<float>{0, 10, 10}));
}

TEST(ContourTests, SimplificationTellsWhereItsResultCanChange) {
  // Noisy polylines: every tolerance from tol up to below the one given back leaves the same
  // points, and some tolerance not far above it leaves others.
  std::mt19937 rng(29);
  std::uniform_real_distribution<float> noise(-0.3f, 0.3f), pick(0.01f, 0.6f);
  int changed = 0;
  for (int round = 0; round < 40; ++round) {
    Poly p;
    for (int i = 0; i < 60; ++i) p.add(0.2f * static_cast<float>(i), noise(rng) * (round % 3 == 0 ? 0.1f : 1.0f));
    const float tol = pick(rng);
    std::vector<float> xo, yo, zo, x2, y2, z2;
    float change = 0;
    simplify_polyline(tol, p.x, p.y, zeros(p), xo, yo, zo, &change);
    ASSERT_GT(change, tol);
    // An infinite value means that no larger tolerance changes the result, so a range of 1 above
    // tol is tried instead.
    const float top = std::isfinite(change) ? change : tol + 1;
    for (int k = 0; k < 20; ++k) {
      // nextafter keeps t strictly below the reported bound; for k = 0 it falls just under tol,
      // and the max in the next call lifts it back.
      const float t = std::nextafter(tol + (top - tol) * static_cast<float>(k) / 20, 0.0f);
      simplify_polyline(std::max(t, tol), p.x, p.y, zeros(p), x2, y2, z2);
      ASSERT_EQ(x2, xo) << round << " at " << t;
      ASSERT_EQ(y2, yo) << round << " at " << t;
    }
    simplify_polyline(std::nextafter(top, 0.0f), p.x, p.y, zeros(p), x2, y2, z2);
    EXPECT_EQ(x2, xo) << round;
    if (std::isfinite(change)) {
      simplify_polyline(change, p.x, p.y, zeros(p), x2, y2, z2);
      // The bound may lie below the true change, so a round whose points stay the same at the
      // bound is no failure; only more than 10 rounds must differ.
      changed += x2 != xo;
    }
  }
  EXPECT_GT(changed, 10);
  std::vector<float> xo, yo, zo;
  float change = 0;
  const Poly line = zigzag(10, 0.5f);
  simplify_polyline(0.005f, line.x, line.y, zeros(line), xo, yo, zo, &change);
  EXPECT_EQ(change, 0.01f) << "the corridor pass begins at 0.01";
}

TEST(ContourTests, AnglePassDoublesItsToleranceAtTheLimit) {
  // 12000 turns of 0.02: kept at 0.005 and 0.01 (9999 points reached), every other point
  // goes once the tolerance has doubled past 0.02.
  const Poly z = zigzag(12000, 0.02f);
  std::vector<float> xo, yo, zo;
  simplify_pass(0.005f, z.x, z.y, zeros(z), xo, yo, zo);
  // Dropping every other point leaves about 6000 of 12000, between the two bounds.
  EXPECT_LT(xo.size(), 9999u);
  EXPECT_GT(xo.size(), 5000u);
  EXPECT_EQ(xo.front(), 0);
  EXPECT_EQ(xo.back(), 11999);
}

TEST(ContourTests, SimplificationOfAPolylineThatCannotShrinkEnds) {
  // Turns of 1.4 go only when the tolerance has doubled past them, and then never two in a
  // row, so 21000 points never come below 9999: the pass stops doubling once a larger
  // tolerance could drop nothing more.
  const Poly wide = zigzag(21000, 1.4f);
  std::vector<float> xo, yo, zo;
  simplify_pass(0.005f, wide.x, wide.y, zeros(wide), xo, yo, zo);
  // Half of 21000 is 10500, still above the limit, so reaching this line at all is the main check.
  EXPECT_GE(xo.size(), 10000u);
  EXPECT_EQ(xo.back(), 20999);
  // Turns of 0.02 over 10500 points: every tolerance leaves every other point, more than
  // 5000, so the angle stage stops raising its tolerance at the same bound.
  const Poly narrow = zigzag(10500, 0.02f);
  simplify_polyline(0.001f, narrow.x, narrow.y, zeros(narrow), xo, yo, zo);
  EXPECT_GE(xo.size(), 5000u);
  EXPECT_LT(xo.size(), 9999u);
  EXPECT_EQ(xo.back(), 10499);
}

}  // namespace
