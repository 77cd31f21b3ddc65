/*
 * Checks flattening, splitting, conversion and fitting of Bezier curves against a separate
 * evaluation of the same curves. The flatten and split tests pass their control points in and
 * compare the returned points or halves with bezier_at, and chord_deviation measures how far a
 * flattened chord strays from the curve. The fit tests work in two steps: fit_bezier fills a
 * segment table shared by the whole process, and segment_count, segment_order, get_segment and
 * flatten_segment then read it. Each fit replaces the table, so a result has to be read before the
 * next fit. The fit tolerances are shared in the same way and outlive the test that sets them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "zlevel/bezier.h"
#include "zlevel/vectors.h"

namespace {

using zlevel::Point3;

// The curve point at t by the Bernstein form, in double: independent of the subdivision.
Point3 bezier_at(int degree, const Point3* c, double t) {
  double bx = 0, by = 0, bz = 0;
  for (int i = 0; i <= degree; ++i) {
    // The binomial coefficient is built up factor by factor and stays a whole number after each
    // step: for degree 3 and i = 2 it goes 1, 3, 3.
    double binom = 1;
    for (int k = 0; k < i; ++k) binom = binom * (degree - k) / (k + 1);
    // At t = 0 and t = 1 one factor is pow(0, 0), which is 1, so the end control points come out
    // with full weight instead of NaN.
    double w = binom * std::pow(t, i) * std::pow(1 - t, degree - i);
    bx += w * c[i].x;
    by += w * c[i].y;
    bz += w * c[i].z;
  }
  return Point3(static_cast<float>(bx), static_cast<float>(by), static_cast<float>(bz));
}

// Largest distance of the curve between t0 and t1 from the chord of its end points.
double chord_deviation(int degree, const Point3* c, double t0, double t1) {
  Point3 a = bezier_at(degree, c, t0), b = bezier_at(degree, c, t1);
  double worst = 0;
  // Only the 31 inner points are sampled, since the two ends lie on the chord by construction. The
  // result is therefore a lower bound of the true deviation.
  for (int k = 1; k < 32; ++k) {
    Point3 p = bezier_at(degree, c, t0 + (t1 - t0) * k / 32);
    worst = std::max(worst, static_cast<double>(std::sqrt(p.dist2_to_segment(a, b))));
  }
  return worst;
}

// Fills c with four control points from (r, 0) to (0, r), the inner two placed along the tangents
// at the ends. For r = 10 the handle is 5.523 and the point at t = 1/2 has x = y = (10 + 3 * 10 +
// 3 * 5.523) / 8 = 7.071125.
void quarter_circle(float r, Point3* c) {
  float k = 0.5523f * r;
  c[0] = {r, 0, 0};
  c[1] = {r, k, 0};
  c[2] = {k, r, 0};
  c[3] = {0, r, 0};
}

TEST(Flatten, QuarterCircleAtEachTolerance) {
  Point3 c[4];
  quarter_circle(10, c);
  // By symmetry every sub-curve of one level is split alike, so the points sit at k / 2^m.
  struct Case {
    // The counts are 2^m + 1 for m = 2, 3 and 5 levels of halving.
    float tol;
    size_t count;
  } cases[] = {{1.0f, 5}, {0.1f, 9}, {0.01f, 33}};
  for (const Case& k : cases) {
    std::vector<Point3> pts;
    ASSERT_EQ(zlevel::flatten_bezier(3, c, pts, k.tol), 0);
    ASSERT_EQ(pts.size(), k.count) << k.tol;
    // A double, so that i / n below is a real parameter: with 5 points it runs 0, 0.25, 0.5, 0.75,
    // 1. An integer n would give 0 for every point but the last.
    double n = static_cast<double>(k.count - 1);
    for (size_t i = 0; i < pts.size(); ++i) {
      Point3 exact = bezier_at(3, c, i / n);
      EXPECT_NEAR(pts[i].x, exact.x, 2e-5) << k.tol << " point " << i;
      EXPECT_NEAR(pts[i].y, exact.y, 2e-5) << k.tol << " point " << i;
      EXPECT_EQ(pts[i].z, 0.0f);
    }
    for (size_t i = 0; i + 1 < pts.size(); ++i)
      EXPECT_LE(chord_deviation(3, c, i / n, (i + 1) / n), k.tol) << k.tol << " chord " << i;
  }
  std::vector<Point3> pts;
  zlevel::flatten_bezier(3, c, pts, 0.1f);
  EXPECT_EQ(pts.front().x, 10.0f);
  EXPECT_EQ(pts.back().y, 10.0f);
  // With 9 points the parameters are i / 8, so index 4 is the middle one.
  EXPECT_FLOAT_EQ(pts[4].x, 7.07112503f);  // the midpoint, t = 1/2
  EXPECT_FLOAT_EQ(pts[4].y, 7.07112503f);
}

TEST(Flatten, LargeArcGetsAllItsPoints) {
  // 257 points: more than the 200-point buffers the writers used to pass.
  Point3 c[4];
  quarter_circle(500, c);
  std::vector<Point3> pts;
  ASSERT_EQ(zlevel::flatten_bezier(3, c, pts, 0.01f), 0);
  ASSERT_EQ(pts.size(), 257u);
  // 257 points make 256 chords, eight levels of halving, so chord i spans i / 256 to (i + 1) /
  // 256.
  for (size_t i = 0; i + 1 < pts.size(); ++i)
    EXPECT_LE(chord_deviation(3, c, i / 256.0, (i + 1) / 256.0), 0.01) << i;
  EXPECT_EQ(pts.back().x, 0.0f);
  EXPECT_EQ(pts.back().y, 500.0f);
}

TEST(Flatten, AdaptiveSubdivisionFollowsCurvature) {
  // A curve bent near its start needs more points there than near its end.
  Point3 c[3] = {{0, 0, 0}, {0, 10, 0}, {40, 10, 0}};
  std::vector<Point3> pts;
  ASSERT_EQ(zlevel::flatten_bezier(2, c, pts, 0.05f), 0);
  ASSERT_GT(pts.size(), 3u);
  // Recover each point's parameter from the curve and check the chords against the tolerance.
  std::vector<double> ts;
  for (const Point3& p : pts) {
    double best = 0, err = 1e9;
    for (int k = 0; k <= 1 << 12; ++k) {
      // Halving yields parameters that are fractions of a power of two, so down to twelve levels
      // they coincide with one of these samples.
      double t = k / 4096.0;
      double e = zlevel::dist(bezier_at(2, c, t), p);
      if (e < err) err = e, best = t;
    }
    // Near the end the curve moves about 80 units per unit of t, so neighbouring samples lie some
    // 0.02 apart. An error below 0.001 thus needs a point that is on the curve and practically at
    // a sampled parameter.
    EXPECT_LT(err, 1e-3);
    ts.push_back(best);
  }
  for (size_t i = 0; i + 1 < ts.size(); ++i) {
    // Strictly increasing parameters show that the points come in curve order and that none is
    // repeated.
    EXPECT_LT(ts[i], ts[i + 1]);
    // The extra 1e-4 covers float rounding of the points.
    EXPECT_LE(chord_deviation(2, c, ts[i], ts[i + 1]), 0.05 + 1e-4);
  }
}

TEST(Flatten, DegenerateAndRefusedCurves) {
  Point3 line[4] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {5, 5, 5}};
  // Starts with three points so that the size of 2 after the call proves the output is replaced,
  // not appended to.
  std::vector<Point3> pts(3);
  EXPECT_EQ(zlevel::flatten_bezier(3, line, pts, 0.001f), 0);
  ASSERT_EQ(pts.size(), 2u);
  EXPECT_EQ(pts[1].x, 5.0f);
  // The accepted degrees run from -1 to 3 and a degree has one control point more than its number:
  // degree 0 gives a single point and degree -1 an empty curve, while -2 and 4 are refused.
  EXPECT_EQ(zlevel::flatten_bezier(1, line, pts, 0.1f), 0);
  EXPECT_EQ(pts.size(), 2u);
  EXPECT_EQ(zlevel::flatten_bezier(0, line, pts, 0.1f), 0);
  EXPECT_EQ(pts.size(), 1u);
  EXPECT_EQ(zlevel::flatten_bezier(-1, line, pts, 0.1f), 0);
  EXPECT_EQ(pts.size(), 0u);
  // A closed curve (ends coincide) counts as flat.
  Point3 loop[4] = {{0, 0, 0}, {5, 5, 0}, {-5, 5, 0}, {0, 0, 0}};
  EXPECT_EQ(zlevel::flatten_bezier(3, loop, pts, 0.01f), 0);
  EXPECT_EQ(pts.size(), 2u);

  Point3 five[5] = {{0, 0, 0}, {1, 2, 0}, {2, 0, 0}, {3, 2, 0}, {4, 0, 0}};
  EXPECT_EQ(zlevel::flatten_bezier(4, five, pts, 0.01f), -1);
  // The loop above left two points here, so a refused call also clears the output.
  EXPECT_TRUE(pts.empty());
  EXPECT_EQ(zlevel::flatten_bezier(-2, five, pts, 0.01f), -1);

  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // One bad coordinate in an inner control point is enough for a refusal, although both end points
  // are finite.
  for (float bad : {nan, inf, -inf}) {
    Point3 c[4] = {{0, 0, 0}, {1, bad, 0}, {2, 1, 0}, {3, 0, 0}};
    EXPECT_EQ(zlevel::flatten_bezier(3, c, pts, 0.01f), -1);
    EXPECT_TRUE(pts.empty());
  }
}

TEST(Flatten, ToleranceThatIsNeverMetStopsAtTheDepthBound) {
  Point3 c[4];
  quarter_circle(10, c);
  std::vector<Point3> pts;
  // Tolerance 0: sub-curves turn flat only when rounding makes them straight; the depth
  // bound caps the rest at 2^16 sub-curves.
  ASSERT_EQ(zlevel::flatten_bezier(3, c, pts, 0.0f), 0);
  // 4097 is 2^12 + 1, so some part of the curve must have been halved more than twelve times.
  EXPECT_GT(pts.size(), 4097u);
  EXPECT_LE(pts.size(), 65537u);
  EXPECT_EQ(pts.back().y, 10.0f);
  // The arc runs from x = 10 down to 0. Neighbours may be equal because at this depth rounding can
  // give them the same float. ASSERT stops at the first failure instead of reporting thousands.
  for (size_t i = 0; i + 1 < pts.size(); ++i) ASSERT_LE(pts[i + 1].x, pts[i].x);
  // A tolerance that compares with nothing takes the curve as flat.
  ASSERT_EQ(zlevel::flatten_bezier(3, c, pts, std::numeric_limits<float>::quiet_NaN()), 0);
  EXPECT_EQ(pts.size(), 2u);
}

TEST(Split, AtEndsAndMiddle) {
  Point3 c[4] = {{0, 0, 0}, {1, 3, 0}, {4, 3, 1}, {6, 0, 2}};
  Point3 l[4], r[4];
  // At t = 0 the left part shrinks to the start point and the right part is the whole curve, both
  // without rounding.
  ASSERT_EQ(zlevel::split_bezier(3, c, 0.0f, l, r), 0);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(zlevel::dist(l[i], c[0]), 0.0f);
    EXPECT_EQ(zlevel::dist(r[i], c[i]), 0.0f);
  }
  for (float t : {0.25f, 0.5f, 0.8f}) {
    ASSERT_EQ(zlevel::split_bezier(3, c, t, l, r), 0);
    for (double s : {0.0, 0.3, 0.7, 1.0}) {
      // Parameter s of the left part is s * t on the whole curve, and s of the right part is t + s
      // * (1 - t). For t = 0.25 and s = 0.3 these are 0.075 and 0.475.
      EXPECT_LT(zlevel::dist(bezier_at(3, l, s), bezier_at(3, c, s * t)), 1e-5f) << t;
      EXPECT_LT(zlevel::dist(bezier_at(3, r, s), bezier_at(3, c, t + s * (1 - t))), 1e-5f) << t;
    }
  }
  // Degree 1: the split point is the interpolated point.
  ASSERT_EQ(zlevel::split_bezier(1, c, 0.25f, l, r), 0);
  EXPECT_FLOAT_EQ(l[1].x, 0.25f);
  EXPECT_FLOAT_EQ(l[1].y, 0.75f);
  EXPECT_EQ(zlevel::dist(r[0], l[1]), 0.0f);
  EXPECT_EQ(zlevel::split_bezier(4, c, 0.5f, l, r), -1);
}

// The inner control points extend the neighbouring differences, which are not normalised: (0, 0) +
// 2 * (1, 0) = (2, 0) and (10, 5) - 0.5 * (0, 2) = (10, 4). The end difference has length 2, so a
// unit tangent would give 4.5 and fail.
TEST(Bezier, CubicFromTangents) {
  Point3 a[4] = {{-1, 0, 0}, {0, 0, 0}, {10, 5, 0}, {10, 7, 0}};
  Point3 out[4];
  zlevel::cubic_from_tangents(a, out, 2.0f, 0.5f);
  Point3 expect[4] = {{0, 0, 0}, {2, 0, 0}, {10, 4, 0}, {10, 5, 0}};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(zlevel::dist(out[i], expect[i]), 0.0f) << i;
}

TEST(Bezier, PowerBasisToControlPoints) {
  Point3 p(1, 2, 3), d(3, -6, 9);
  // With only a constant and a linear term the control points must be evenly spaced from p to p +
  // d: (1, 2, 3), (2, 0, 6), (3, -2, 9), (4, -4, 12).
  Point3 coeff[4] = {p, d, {0, 0, 0}, {0, 0, 0}};
  Point3 b[4];
  zlevel::power_to_bezier(3, coeff, b);
  Point3 expect[4] = {p, p + d / 3.0f, p + 2.0f * d / 3.0f, p + d};
  for (int i = 0; i < 4; ++i) EXPECT_LT(zlevel::dist(b[i], expect[i]), 1e-6f) << i;
  // A full cubic: the control polygon traces the same polynomial.
  Point3 q[4] = {{1, 0, 2}, {-2, 4, 1}, {3, -1, 0.5f}, {0.5f, 2, -1}};
  zlevel::power_to_bezier(3, q, b);
  for (double u : {0.0, 0.2, 0.5, 0.9, 1.0}) {
    Point3 v = q[0] + float(u) * q[1] + float(u * u) * q[2] + float(u * u * u) * q[3];
    EXPECT_LT(zlevel::dist(bezier_at(3, b, u), v), 1e-5f) << u;
  }
  Point3 quad[3] = {{0, 0, 0}, {2, 0, 0}, {0, 1, 0}};  // 2u, u^2
  zlevel::power_to_bezier(2, quad, b);
  // For a quadratic the middle point is the constant plus half the linear coefficient, here (1,
  // 0), and the last is the sum of all three, (2, 1).
  EXPECT_LT(zlevel::dist(b[1], Point3(1, 0, 0)), 1e-6f);
  EXPECT_LT(zlevel::dist(b[2], Point3(2, 1, 0)), 1e-6f);
}

TEST(Fit, ShortPolylinesGiveChords) {
  Point3 p[3] = {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}};
  EXPECT_EQ(zlevel::fit_bezier(3, p), 1);
  ASSERT_EQ(zlevel::segment_count(), 2);
  // The order counts control points: 2 is a chord, 4 a cubic.
  EXPECT_EQ(zlevel::segment_order(0), 2);
  EXPECT_EQ(zlevel::segment_order(1), 2);
  int n = 0;
  Point3 c[4];
  ASSERT_EQ(zlevel::get_segment(1, n, c), 0);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(zlevel::dist(c[0], p[1]), 0.0f);
  EXPECT_EQ(zlevel::dist(c[1], p[2]), 0.0f);
  EXPECT_EQ(zlevel::get_segment(2, n, c), -1);
  EXPECT_EQ(zlevel::segment_order(-1), -1);
  // A single point is accepted but yields no segment, and the two chords of the fit before are
  // gone, so index 0 is refused below.
  EXPECT_EQ(zlevel::fit_bezier(1, p), 1);
  EXPECT_EQ(zlevel::segment_count(), 0);
  std::vector<Point3> pts;
  EXPECT_EQ(zlevel::flatten_segment(0, pts, 0.1f), -1);
}

TEST(Fit, CollinearPointsGiveOneCubicThroughTheThirds) {
  Point3 p[5];
  for (int i = 0; i < 5; ++i) p[i] = Point3(3.0f * i, 1.5f * i, 0);
  EXPECT_EQ(zlevel::fit_bezier(5, p), 1);
  ASSERT_EQ(zlevel::segment_count(), 1);
  int n = 0;
  Point3 c[4];
  ASSERT_EQ(zlevel::get_segment(0, n, c), 0);
  ASSERT_EQ(n, 4);
  // A cubic that runs along a line at constant speed has its inner control points at the thirds of
  // the chord, here from (0, 0) to (12, 6). The data points themselves lie at quarters.
  Point3 expect[4] = {p[0], {4, 2, 0}, {8, 4, 0}, p[4]};
  for (int i = 0; i < 4; ++i) EXPECT_LT(zlevel::dist(c[i], expect[i]), 1e-4f) << i;
  std::vector<Point3> pts;
  ASSERT_EQ(zlevel::flatten_segment(0, pts, 0.01f), 0);
  EXPECT_EQ(pts.size(), 2u);
}

TEST(Fit, CurvedPolylineStaysWithinTheTolerance) {
  std::vector<Point3> p;
  for (int i = 0; i <= 200; ++i) {
    double a = i * 3.14159265 / 200;
    p.emplace_back(float(20 * std::cos(a)), float(20 * std::sin(a)), 0.0f);
  }
  zlevel::fit_bezier(static_cast<int>(p.size()), p.data());
  int count = zlevel::segment_count();
  ASSERT_GT(count, 1);
  // Chords between neighbouring points alone would make 200 segments, so this bound shows that
  // longer spans were fitted.
  ASSERT_LT(count, 100);
  std::vector<Point3> flat;
  for (int i = 0; i < count; ++i) {
    std::vector<Point3> part;
    ASSERT_EQ(zlevel::flatten_segment(i, part, 0.001f), 0);
    if (i > 0) {
      int n;
      Point3 prev[4], cur[4];
      zlevel::get_segment(i - 1, n, prev);
      zlevel::get_segment(i, n, cur);
      // The last control point sits at index order - 1, which is 1 for a chord and 3 for a cubic.
      // The joint is compared exactly, without a tolerance.
      EXPECT_EQ(zlevel::dist(cur[0], prev[zlevel::segment_order(i - 1) - 1]), 0.0f);  // joined
    }
    flat.insert(flat.end(), part.begin(), part.end());
  }
  // Every data point lies near the fitted curve.
  for (const Point3& q : p) {
    float best = 1e9f;
    for (size_t k = 0; k + 1 < flat.size(); ++k) best = std::min(best, q.dist2_to_segment(flat[k], flat[k + 1]));
    // The bound leaves room for a fit tolerance of 0.01, the 0.001 used for flattening, and
    // rounding. The clamp to 0 keeps a slightly negative squared distance out of the root.
    EXPECT_LT(std::sqrt(std::max(best, 0.0f)), 0.012f);
  }
}

TEST(Fit, RepeatedPointsGiveFiniteSegments) {
  // Repeated points leave too few distinct parameters for a cubic: such a span must fail its
  // checks (not pass them with NaN coefficients) and the fit fall back to shorter spans.
  const std::vector<std::vector<Point3>> cases = {
      {{0, 0, 0}, {0, 0, 0}, {5, 1, 0}, {5, 1, 0}, {9, 3, 0}, {9, 3, 0}},
      {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}},
      {{0, 0, 0}, {2, 0, 0}, {2, 0, 0}, {2, 0, 0}, {4, 1, 0}, {6, 3, 0}, {6, 3, 0}},
  };
  for (const auto& p : cases) {
    zlevel::fit_bezier(static_cast<int>(p.size()), p.data());
    // Even five identical points must give at least one segment, otherwise flat would be empty
    // when front and back are read.
    ASSERT_GT(zlevel::segment_count(), 0);
    std::vector<Point3> flat;
    for (int i = 0; i < zlevel::segment_count(); ++i) {
      int n = 0;
      Point3 c[4];
      ASSERT_EQ(zlevel::get_segment(i, n, c), 0);
      for (int k = 0; k < n; ++k)
        ASSERT_TRUE(std::isfinite(c[k].x) && std::isfinite(c[k].y) && std::isfinite(c[k].z))
            << p.size() << " points, segment " << i << " point " << k;
      std::vector<Point3> part;
      ASSERT_EQ(zlevel::flatten_segment(i, part, 0.001f), 0);
      flat.insert(flat.end(), part.begin(), part.end());
    }
    EXPECT_EQ(zlevel::dist(flat.front(), p.front()), 0.0f);
    EXPECT_LT(zlevel::dist(flat.back(), p.back()), 1e-4f);
  }
}

TEST(Fit, TablesGrowPastTheOldLimits) {
  // A zigzag that no span of three points fits: one chord per point pair, 2499 segments.
  std::vector<Point3> zig;
  // The heights alternate between 0 and 1, so each inner point lies a full unit off the line
  // between its neighbours.
  for (int i = 0; i < 2500; ++i) zig.emplace_back(float(i), float(i % 2), 0.0f);
  zlevel::fit_bezier(2500, zig.data());
  EXPECT_EQ(zlevel::segment_count(), 2499);
  EXPECT_EQ(zlevel::segment_order(2498), 2);
  // 12000 collinear points fit as one cubic.
  std::vector<Point3> line;
  for (int i = 0; i < 12000; ++i) line.emplace_back(float(i) * 0.01f, 0.0f, float(i) * 0.005f);
  zlevel::fit_bezier(12000, line.data());
  ASSERT_EQ(zlevel::segment_count(), 1);
  int n;
  Point3 c[4];
  zlevel::get_segment(0, n, c);
  EXPECT_EQ(n, 4);
  EXPECT_LT(zlevel::dist(c[3], line.back()), 1e-3f);
}

TEST(Fit, ToleranceSetters) {
  std::vector<Point3> p;
  for (int i = 0; i <= 40; ++i) {
    double a = i * 3.14159265 / 40;
    p.emplace_back(float(20 * std::cos(a)), float(20 * std::sin(a)), 0.0f);
  }
  zlevel::fit_bezier(41, p.data());
  int tight = zlevel::segment_count();
  zlevel::set_fit_tolerance(1.0f);
  zlevel::set_midpoint_tolerance(1.0f);
  zlevel::fit_bezier(41, p.data());
  int loose = zlevel::segment_count();
  // The tolerances persist after the test, so they are put back before the first check. The last
  // fit confirms that 0.01 gives the same segment count as the values in force at the start.
  zlevel::set_fit_tolerance(0.01f);
  zlevel::set_midpoint_tolerance(0.01f);
  EXPECT_LT(loose, tight);
  zlevel::fit_bezier(41, p.data());
  EXPECT_EQ(zlevel::segment_count(), tight);
}

}  // namespace
