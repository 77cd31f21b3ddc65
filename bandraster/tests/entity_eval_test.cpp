/*
 * Holds the curve evaluators to references that do not share their method: de Casteljau in double
 * precision for Bezier sums, the recursive basis for NURBS, and values worked out by hand for the
 * rest. curve_of builds the NURBS curves, and the random control points come from fixed seeds, so
 * a failure repeats. The last test builds blocks in the entity store whose types do not fit and
 * compares the text of the stop.
 */
#include "bandraster/entity_eval.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "bandraster/entity_store.h"
#include "bandraster/tests/band_test_support.h"

namespace {

using bandraster::NurbsCurve;
using bandraster::CurvePoint;
using bandtest::BandTest;

class EntityEval : public BandTest {};

// De Casteljau in double precision: an oracle for the Bernstein sums.
std::array<double, 3> de_casteljau(std::vector<std::array<double, 3>> p, double t) {
  // Each level blends neighbours in place, which works because p[i + 1] is read before it is
  // overwritten; p is a copy for that reason. A single point skips the loop and is returned as it
  // is.
  for (std::size_t level = p.size(); level > 1; --level)
    for (std::size_t i = 0; i + 1 < level; ++i)
      for (int k = 0; k < 3; ++k) p[i][k] = (1 - t) * p[i][k] + t * p[i + 1][k];
  return p[0];
}

// The textbook recursion of the B-spline basis (0/0 taken as 0, spans half open).
double basis(const std::vector<float>& k, int i, int p, double t) {
  // At the last knot no half-open span holds t, so the whole sum is 0 there; callers must stay
  // below it.
  if (p == 0) return k[i] <= t && t < k[i + 1] ? 1.0 : 0.0;
  double v = 0;
  if (k[i + p] > k[i]) v += (t - k[i]) / (k[i + p] - k[i]) * basis(k, i, p - 1, t);
  if (k[i + p + 1] > k[i + 1]) v += (k[i + p + 1] - t) / (k[i + p + 1] - k[i + 1]) * basis(k, i + 1, p - 1, t);
  return v;
}

TEST_F(EntityEval, BernsteinSumsAgreeWithDeCasteljau) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> coord(-50, 50);
  for (int n = 1; n <= 30; ++n) {
    std::vector<double> x, y, z;
    std::vector<std::array<double, 3>> p;
    for (int i = 0; i < n; ++i) {
      p.push_back({coord(rng), coord(rng), coord(rng)});
      x.push_back(p.back()[0]), y.push_back(p.back()[1]), z.push_back(p.back()[2]);
    }
    for (float t : {0.0f, 0.125f, 0.5f, 0.7f, 1.0f}) {
      const CurvePoint got = bandraster::bezier_point(x, y, z, t);
      const auto want = de_casteljau(p, t);
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], 1e-4) << n << " " << t << " " << k;
    }
  }
  // Two points: the straight segment.
  const CurvePoint mid = bandraster::bezier_point({0, 10}, {2, 2}, {-4, 4}, 0.25f);
  EXPECT_EQ(mid, (CurvePoint{2.5f, 2.0f, -2.0f}));
}

TEST_F(EntityEval, PowerBasis) {
  const std::vector<double> x = {1.25, 2, 3}, y = {-7, 0, 1}, z = {0.1, 0, 0};
  EXPECT_EQ(bandraster::power_point(x, y, z, 0.0f), (CurvePoint{1.25f, -7.0f, 0.1f}));
  EXPECT_EQ(bandraster::power_point(x, y, z, 0.0005f)[0], static_cast<float>(1.25 + 2 * 0.0005 + 3 * 0.0005 * 0.0005));
  // Coefficients run from the constant term up: 1.25 + 2 * 2 + 3 * 4 = 17.25 and -7 + 0 * 2 + 1 *
  // 4 = -3.
  EXPECT_EQ(bandraster::power_point(x, y, z, 2.0f), (CurvePoint{17.25f, -3.0f, 0.1f}));
}

NurbsCurve curve_of(int degree, std::vector<float> knots, const std::vector<CurvePoint>& points,
                    const std::vector<float>& weights = {}) {
  NurbsCurve c;
  c.degree = degree;
  c.knots = std::move(knots);
  for (std::size_t i = 0; i < points.size(); ++i) {
    c.x.push_back(points[i][0]), c.y.push_back(points[i][1]), c.z.push_back(points[i][2]);
    // Without weights each point gets 1 and the curve is marked as not rational; given weights
    // must be as many as the points.
    c.w.push_back(weights.empty() ? 1.0f : weights[i]);
  }
  c.rational = weights.empty() ? 0 : 1;
  return c;
}

TEST_F(EntityEval, NurbsAgreesWithTheTextbookBasis) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> coord(-20, 20);
  struct Case {
    int degree;
    std::vector<float> knots;
  } cases[] = {
      {3, {0, 0, 0, 0, 1, 1, 1, 1}},
      {2, {0, 0, 0, 0.3f, 0.3f, 0.8f, 1, 1, 1}},
      {3, {0, 0, 0, 0, 0.25f, 0.5f, 0.75f, 1, 1, 1, 1}},
      {1, {0, 0, 1, 2, 3, 3}},
      {3, {-3, -2, -1, 0, 1, 2, 3, 4}},  // unclamped
  };
  for (const Case& c : cases) {
    // A curve has knots - degree - 1 control points: 9 knots of degree 2 give 6.
    const int n = static_cast<int>(c.knots.size()) - c.degree - 1;
    std::vector<CurvePoint> p;
    for (int i = 0; i < n; ++i) p.push_back({coord(rng), coord(rng), coord(rng)});
    const NurbsCurve curve = curve_of(c.degree, c.knots, p);
    // The curve is defined from knot degree to knot n; for the unclamped knots -3 to 4 with n = 4
    // that is only 0 to 1.
    const float lo = c.knots[static_cast<std::size_t>(c.degree)], hi = c.knots[static_cast<std::size_t>(n)];
    for (int s = 0; s < 20; ++s) {
      // s ends at 19, so t stays below hi, where the half-open reference basis can sum to 0.
      const float t = lo + (hi - lo) * static_cast<float>(s) / 20.0f;
      const CurvePoint got = bandraster::nurbs_point(curve, t);
      for (int k = 0; k < 3; ++k) {
        double want = 0;
        for (int i = 0; i < n; ++i) want += basis(c.knots, i, c.degree, t) * p[static_cast<std::size_t>(i)][k];
        EXPECT_NEAR(got[k], want, 2e-4) << c.degree << " t=" << t << " k=" << k;
      }
    }
  }
}

TEST_F(EntityEval, ClampedNurbsEndsAtItsLastPointAndRationalOnesDrawCircles) {
  const std::vector<CurvePoint> p = {{0, 0, 0}, {1, 2, 0}, {3, 2, 1}, {4, 0, 2}};
  const NurbsCurve cubic = curve_of(3, {0, 0, 0, 0, 1, 1, 1, 1}, p);
  const CurvePoint end = bandraster::nurbs_point(cubic, 1.0f);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(end[k], p[3][k], 1e-5);
  const CurvePoint start = bandraster::nurbs_point(cubic, -5.0f);  // raised to the first knot
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(start[k], p[0][k], 1e-6);

  // With a middle weight of cos 45 degrees the quadratic draws an exact quarter circle: at t = 0.5
  // both coordinates are 3.0178 / 0.8536 = 3.5355, and their hypot is 5.
  const float w = std::sqrt(0.5f);
  const NurbsCurve quarter = curve_of(2, {0, 0, 0, 1, 1, 1}, {{5, 0, 0}, {5, 5, 0}, {0, 5, 0}}, {1, w, 1});
  for (float t = 0; t <= 1.0f; t += 0.05f) {
    const CurvePoint q = bandraster::nurbs_point(quarter, t);
    EXPECT_NEAR(std::hypot(q[0], q[1]), 5.0, 2e-5) << t;
  }
}

TEST_F(EntityEval, CircleRadiusThroughThreePoints) {
  struct Case {
    CurvePoint a, b, c;
    float radius;
  } cases[] = {
      {{5, 0, 0}, {0, 5, 0}, {-5, 0, 0}, 5.0f},
      {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, 1.0f},
      {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, 999999.0f},          // collinear
      {{0, 0, 0}, {0.001f, 0.001f, 0}, {0.003f, 0, 0}, 999999.0f},  // outer points within 0.004
      {{0, 0, 0}, {5, 0.00005f, 0}, {10, 0, 0}, 999999.0f},  // middle within 0.0001 of the chord
  };
  // 999999 marks three points without a usable circle. The tolerance grows with the radius: 0.0005
  // at 5, about 100 at 999999.
  for (const Case& c : cases) EXPECT_NEAR(bandraster::circle_radius3(c.a, c.b, c.c), c.radius, 1e-4 * c.radius);
}

TEST_F(EntityEval, DistanceToASegment) {
  struct Case {
    CurvePoint q, a, b;
    float distance;
  } cases[] = {
      {{5, 3, 0}, {0, 0, 0}, {10, 0, 0}, 3.0f},
      {{0, 0, 4}, {0, 0, 0}, {10, 0, 0}, 4.0f},    // the foot at the start
      {{-0.5f, 1, 0}, {0, 0, 0}, {10, 0, 0}, 1000.0f},  // foot before the start
      {{11, 0, 0}, {0, 0, 0}, {10, 0, 0}, 1000.0f},     // foot past the end
      {{3, 4, 0}, {0, 0, 0}, {0.005f, 0, 0}, 5.0f},     // a segment of 0.005: distance to its start
  };
  // A foot outside the segment gives 1000, not the distance to the nearer end: (11, 0, 0) is only
  // 1 from the end.
  for (const Case& c : cases) EXPECT_FLOAT_EQ(bandraster::point_segment_distance(c.q, c.a, c.b), c.distance);
}

TEST_F(EntityEval, UnknownTypesAreFatal) {
  EXPECT_EQ(stop_of([] { bandraster::crbxyz(3, 0.5f); }), "srfeval crbxyz : unknown type 3");
  const int a = bandraster::store_alloc(3);
  // Word 1 of a block holds its type. 40 is the type expected of an arc's transform, as the last
  // check shows, so it is a block type but no curve.
  bandraster::set_store_word(a + 1, 40);
  EXPECT_EQ(stop_of([&] { bandraster::evcrb(a, 0.5f); }), "evcrb : Unknown curve type : 40");
  // An arc whose transform address leads to a block of another type.
  const int arc = bandraster::alltyp(bandraster::kTypeArc);
  const int segment = bandraster::alltyp(bandraster::kTypeSegment);
  // The transform address is kept relative to the arc's own, as a float, so the difference is
  // stored; here it leads to the segment block, of type 27.
  bandraster::set_store_word(arc + 8, static_cast<float>(segment - arc));
  EXPECT_EQ(stop_of([&] { bandraster::evcrb(arc, 0.5f); }), "chktpb : Bloc type 27 <> 40");
}

}  // namespace
