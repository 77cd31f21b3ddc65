/*
 * Builds small levels of residual contours, has them classified into point, segment and polyline
 * passes, and compares the resulting lists as text or by size. One helper chains points into a
 * contour of straight curves, another prints a pass list, so an expected result reads as a row of
 * coordinates. Classification changes the level it is given: a contour of type 0 leaves with type
 * 2 and is not picked up again. The tests therefore build a fresh level for each scenario, and
 * call twice on one level only to show that nothing is left.
 */
#include "zlevel/peak_classification.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "zlevel/tests/level_builders.h"

namespace {

using namespace zlevel;
using levels::curve;

// "(x,y)" per point at three decimals, "|" for the polyline end point.
std::string points(const std::vector<Point3>& list) {
  std::string s;
  for (const Point3& p : list) {
    // The end marker needs all three coordinates, so a real point that shares one value with it
    // still prints as a point.
    if (p.x == kPolylineEnd && p.y == kPolylineEnd && p.z == kPolylineEnd) {
      s += "|";
      continue;
    }
    // Rounded first, so that a rounding error below zero prints as 0.
    auto fixed = [](float v) { return std::round(static_cast<double>(v) * 1000.0) / 1000.0 + 0.0; };
    char b[64];
    std::snprintf(b, sizeof b, "(%.3f,%.3f)", fixed(p.x), fixed(p.y));
    s += b;
    // The text leaves z out, so it is checked here; a mismatch fails the calling test but the
    // string is still built.
    EXPECT_EQ(p.z, 0.0f);
  }
  return s;
}

// A residual contour of straight curves through the points in order.
Contour through(const std::vector<std::pair<float, float>>& pts, int type = 0) {
  Contour c;
  c.set_type(type);
  // n points give n - 1 curves, each starting where the last one ended; fewer than two points give
  // an empty contour.
  for (size_t i = 1; i < pts.size(); ++i) c.append(curve({pts[i - 1], pts[i]}));
  return c;
}

// The flat follows from radius minus corner: 3 and 1 give 2, so the segment of length 1 is exactly
// half of it and collapses to (0.5, 0), while the one of length 2.236 stays a segment. With 6 and
// 1 half the flat is 2.5, and that same length becomes its middle (0.5, 1).
TEST(PeakClassification, OneContourBecomesAPointASegmentOrAPolyline) {
  struct Case {
    const char* what;
    Contour contour;
    float radius, corner;
    std::string points, segments, polylines;
  } cases[] = {
      {"one curve is its first point, whatever the flat", levels::polygon({{3, 4}}), 1, 1, "(3.000,4.000)", "", ""},
      {"one cubic: its first point", [] {
         Contour c;
         c.append(curve({{3, 4}, {9, 9}, {12, 0}, {20, 1}}));
         return c;
       }(), 8, 0.5f, "(3.000,4.000)", "", ""},
      {"ends on y = 2x, longer than half the flat: the segment from the lower x",
       through({{1, 2}, {0.8f, 1.6f}, {0.6f, 1.2f}, {0.4f, 0.8f}, {0.2f, 0.4f}, {0, 0}}), 3, 1, "",
       "(0.000,0.000)(1.000,2.000)", ""},
      {"the same within half the flat: its middle", through({{1, 2}, {0.8f, 1.6f}, {0.6f, 1.2f}, {0.4f, 0.8f}, {0, 0}}),
       6, 1, "(0.500,1.000)", "", ""},
      {"a segment of exactly half the flat: its middle", through({{0, 0}, {0.5f, 0}, {1, 0}}), 3, 1, "(0.500,0.000)",
       "", ""},
      {"ends of one x: the vertical segment, in true coordinates", through({{3, 4}, {3, 1}, {3, 0}}), 2, 1, "",
       "(3.000,0.000)(3.000,4.000)", ""},
      {"fits equally far: the fit of x as a function of y", [] {
         Contour c;
         // The four ends are the corners of a square of side 2. The fits y = 1 and x = 1 both miss
         // them by 1, so only the tie rule decides. The two curves don't join.
         c.append(curve({{0, 0}, {2, 0}}));
         c.append(curve({{0, 2}, {2, 2}}));
         return c;
       }(), 2.5f, 0.5f, "", "(1.000,0.000)(1.000,2.000)", ""},
      {"a ball end: a bend is a polyline in true coordinates, repeated ends left out",
       through({{0, 0}, {4, 0}, {2, 3}, {0, 0}}), 1, 1, "", "", "(0.000,0.000)(4.000,0.000)(2.000,3.000)(0.000,0.000)|"},
      {"ends that move less than 0.01 in x and in y are left out of the polyline",
       through({{0, 0}, {4, 0}, {4.005f, 0.008f}, {2, 3}}), 1, 1, "", "", "(0.000,0.000)(4.000,0.000)(2.000,3.000)|"},
      {"a bend within the flat of the tool: the best line", through({{0, 0}, {4, 0.5f}, {8, 0}}), 2, 1, "",
       "(0.000,0.250)(8.000,0.250)", ""},
      {"a polyline of one place is a point, not an empty pass", through({{0, 0}, {0.006f, 0}, {0.003f, 0.005f}}), 1, 1,
       "(0.000,0.000)", "", ""},
      // In single precision the sums see one x where the ends differ by one step: no slope.
      {"x that the sums cannot tell apart: the vertical segment, not a slope of 0 / 0",
       through({{1, 0}, {1, 5}, {std::nextafter(1.0f, 2.0f), 10}}), 2, 1, "", "(1.000,0.000)(1.000,10.000)", ""},
  };
  for (Case& c : cases) {
    // A new level per case, since classifying marks its contour as taken.
    Niveau residual;
    residual.append(c.contour);
    PeakPasses passes;
    passes.points.emplace_back(7, 7, 7);  // emptied first
    EXPECT_EQ(build_peak_passes(passes, residual, c.radius, c.corner), 0);
    EXPECT_EQ(points(passes.points), c.points) << c.what;
    EXPECT_EQ(points(passes.segments), c.segments) << c.what;
    EXPECT_EQ(points(passes.polylines), c.polylines) << c.what;
  }
}

TEST(PeakClassification, EveryContourOfType0OnceInOrder) {
  Niveau residual;
  residual.append(through({{0, 0}, {4, 0}, {2, 3}}));
  residual.append(through({{10, 0}, {10, 5}}, 1));  // not a residual contour to classify
  // Straight and 5 long, yet a single curve, so it yields its first point; the next contour has
  // two curves and yields a segment.
  residual.append(through({{20, 0}, {20, 5}}));
  residual.append(through({{30, 0}, {30, 1}, {30, 5}}));
  residual.append(through({{40, 0}, {43, 1}, {40, 2}}));
  PeakPasses passes;
  build_peak_passes(passes, residual, 0.5f, 0.5f);
  EXPECT_EQ(points(passes.points), "(20.000,0.000)");
  EXPECT_EQ(points(passes.segments), "(30.000,0.000)(30.000,5.000)");
  EXPECT_EQ(points(passes.polylines), "(0.000,0.000)(4.000,0.000)(2.000,3.000)|(40.000,0.000)(43.000,1.000)(40.000,2.000)|");
  EXPECT_EQ(residual.get(1)->type(), 1);
  // The contour of type 1 keeps its type, the four that were classified now have type 2.
  for (int i : {0, 2, 3, 4}) EXPECT_EQ(residual.get(i)->type(), 2) << i;
  // Taken contours are not taken again.
  build_peak_passes(passes, residual, 0.5f, 0.5f);
  // The lists still held the first run's passes, so this also shows that a run with nothing to
  // classify empties them.
  EXPECT_TRUE(passes.points.empty() && passes.segments.empty() && passes.polylines.empty());
}

TEST(PeakClassification, NextResidualContourGivesTheEndsOfEveryCurve) {
  Niveau residual;
  Contour c;
  c.append(curve({{0, 0}, {1, 1}, {2, 0}}));
  c.append(curve({{2, 0}, {3, 1}, {4, 1}, {5, 0}}));
  c.append(curve({{5, 0}}));
  // Type 3 is passed over, so the lists must come from the second contour.
  residual.append(through({{9, 9}, {9, 8}}, 3));
  residual.append(c);
  std::vector<float> xs, ys;
  ASSERT_EQ(next_residual_contour(residual, xs, ys), 1);
  // A quadratic gives its point 1, a cubic its end, one point itself twice.
  EXPECT_EQ(xs, (std::vector<float>{0, 1, 2, 5, 5, 5}));
  EXPECT_EQ(ys, (std::vector<float>{0, 1, 0, 0, 0, 0}));
  // The contour was taken by the first call, so nothing is found and the old values are cleared.
  EXPECT_EQ(next_residual_contour(residual, xs, ys), 0);
  EXPECT_TRUE(xs.empty());
}

TEST(PeakClassification, ListsGrowBeyondAThousandPoints) {
  // 1200 points, 600 segments and polylines of 1200 points: the lists of the system held 1000.
  Niveau residual;
  for (int i = 0; i < 1200; ++i) residual.append(levels::polygon({{static_cast<float>(i), 0}}));
  // Two curves each, because a contour of one curve would count as a point.
  for (int i = 0; i < 600; ++i) residual.append(through({{static_cast<float>(i), 10}, {static_cast<float>(i), 12}, {i + 0.0f, 15}}));
  std::vector<std::pair<float, float>> zigzag;
  // y alternates between 20 and 23, far more than the flat of 0.5, so no single line can replace
  // the polyline.
  for (int i = 0; i < 1200; ++i) zigzag.emplace_back(static_cast<float>(i), 20.0f + 3 * (i % 2));
  residual.append(through(zigzag));
  PeakPasses passes;
  build_peak_passes(passes, residual, 1, 0.5f);
  EXPECT_EQ(passes.points.size(), 1200u);
  // Two ends for each of the 600 segments.
  EXPECT_EQ(passes.segments.size(), 1200u);
  // The 1200 points plus one end marker, which puts the last real point at index 1199.
  EXPECT_EQ(passes.polylines.size(), 1201u);
  EXPECT_EQ(passes.polylines[1199].x, 1199.0f);
}

}  // namespace
