#include "drillcycle/point_in_contour.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

using drillcycle::Contour;
using drillcycle::LimitContours;

// A contour through the corners, closed by repeating the first one.
Contour closed(std::vector<std::pair<float, float>> corners) {
  Contour c;
  corners.push_back(corners.front());
  for (auto [x, y] : corners) {
    c.x.push_back(x);
    c.y.push_back(y);
  }
  return c;
}

Contour reversed(Contour c) {
  std::reverse(c.x.begin(), c.x.end());
  std::reverse(c.y.begin(), c.y.end());
  return c;
}

const Contour kSquare = closed({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
// An L: the square without its upper right quarter.
const Contour kEll = closed({{0, 0}, {10, 0}, {10, 5}, {5, 5}, {5, 10}, {0, 10}});

TEST(PolarAngle, MeasuredAgainstTheRightAndNeverZero) {
  struct Case {
    float qx, qy;
    double expected;
  } cases[] = {
      {1, 0, 6.28318530718},  // straight right: 2 pi, not 0
      {0, 1, std::numbers::pi / 2},
      {-1, 0, 6.28318530718 - std::numbers::pi},  // qy is not above: the lower branch
      {0, -1, 6.28318530718 - std::numbers::pi / 2},
      {3, 3, std::numbers::pi / 4},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(drillcycle::polar_angle(0, 0, 5.0, c.qx, c.qy), c.expected, 1e-6) << c.qx << " " << c.qy;
}

TEST(PointInPolygon, WindingInBothOrientations) {
  struct Case {
    const char* what;
    float x, y;
    int inside;
  } cases[] = {
      {"centre", 5, 5, 1},
      {"near a corner inside", 0.01f, 9.99f, 1},
      {"left of the square", -1, 5, 0},
      {"right of the square, level with a vertex row", 11, 10, 0},
      {"above", 5, 11, 0},
      {"on a vertex", 10, 10, 1},
      {"on the first point", 0, 0, 1},
      // On an edge but not on a vertex the edge is seen under pi and the rest decides: the
      // right edge's crossing correction is not taken (both ends are not right of the point).
      {"on the middle of the right edge", 10, 5, 0},
      {"on the middle of the left edge", 0, 5, 1},
  };
  for (const Contour& c : {kSquare, reversed(kSquare)}) {
    for (const Case& k : cases)
      EXPECT_EQ(drillcycle::point_in_polygon(k.x, k.y, c.x.data(), c.y.data(), c.count() - 1), k.inside)
          << k.what << (c.x[1] == 10 ? " (counter-clockwise)" : " (clockwise)");
  }
}

TEST(PointInPolygon, ConcaveContour) {
  struct Case {
    float x, y;
    int inside;
  } cases[] = {{2, 2, 1}, {7, 2, 1}, {2, 7, 1}, {7, 7, 0}, {7, 5.5f, 0}, {5.5f, 7, 0}, {12, 2, 0}};
  for (const Contour& c : {kEll, reversed(kEll)})
    for (const Case& k : cases)
      EXPECT_EQ(drillcycle::point_in_polygon(k.x, k.y, c.x.data(), c.y.data(), c.count() - 1), k.inside)
          << k.x << " " << k.y;
}

TEST(PointInContours, FirstContourThatAnswersEndsTheSearch) {
  const Contour outer = closed({{-20, -20}, {20, -20}, {20, 20}, {-20, 20}});
  const Contour inner = closed({{-2, -2}, {2, -2}, {2, 2}, {-2, 2}});
  const Contour far = closed({{100, 100}, {110, 100}, {110, 110}});
  struct Case {
    const char* what;
    LimitContours contours;
    float x, y;
    int inside;
  } cases[] = {
      {"no contour", {}, 0, 0, 0},
      {"inside the inner of two nested", {outer, inner}, 0, 0, 1},
      {"inner first, point only in the outer", {inner, outer}, 10, 10, 1},
      {"in the second of two apart", {inner, far}, 105, 102, 1},
      {"in none", {inner, far}, 50, 50, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(drillcycle::point_in_contours(c.x, c.y, c.contours), c.inside) << c.what;
}

TEST(PointInContours, AnOpenContourGivesAPartialSum) {
  // Seen from the centre, two sides of the square span pi, above the threshold of 2 rad; one
  // side spans only pi / 2.
  Contour two;
  two.x = {0, 10, 10};
  two.y = {0, 0, 10};
  Contour one;
  one.x = {0, 10};
  one.y = {0, 0};
  EXPECT_EQ(drillcycle::point_in_contours(5, 5, {two}), 1);
  EXPECT_EQ(drillcycle::point_in_contours(5, 5, {one}), 0);
}

TEST(PointInContours, ContoursOfAnySize) {
  // A circle of 5000 points (the table of the original held 1000 per contour).
  Contour circle;
  for (int i = 0; i <= 5000; ++i) {
    const double a = 2 * std::numbers::pi * (i % 5000) / 5000;
    circle.x.push_back(static_cast<float>(50 * std::cos(a)));
    circle.y.push_back(static_cast<float>(50 * std::sin(a)));
  }
  EXPECT_EQ(drillcycle::point_in_contours(49, 0.5f, {circle}), 1);
  EXPECT_EQ(drillcycle::point_in_contours(51, 0.5f, {circle}), 0);
  // 150 contours: the last one holds the point.
  LimitContours many(149, closed({{0, 0}, {1, 0}, {1, 1}}));
  many.push_back(closed({{200, 200}, {210, 200}, {210, 210}, {200, 210}}));
  EXPECT_EQ(drillcycle::point_in_contours(205, 205, many), 1);
}

}  // namespace
