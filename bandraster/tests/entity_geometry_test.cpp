/*
 * Tests the geometric helpers for transforms, normals, circles through three points, lines and
 * knot spans. References are worked out in double precision with the Xyz helpers, while the
 * results are single precision, so the random cases are compared within tolerances. Fixed tables
 * probe the limits, where a routine must answer with a marker, a zero normal or -1 instead of a
 * usable result. Calls that stop or print go through stop_of and in_child, which hand back the
 * text.
 */
#include "bandraster/entity_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bandraster/tests/surface_fixtures.h"

namespace {

using bandraster::CurvePoint;
using bandraster::OrientedNormal;
using bandraster::Transform3x4;
using bandraster::Vector3d;
using namespace surftest;

class EntityGeometry : public bandtest::BandTest {};

CurvePoint f3(const Xyz& p) { return {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])}; }

CurvePoint transformed(const Transform3x4& m, const CurvePoint& p) { return bandraster::apply_transform(m.data(), p); }

TEST_F(EntityGeometry, RotationsAboutAnAxisAgreeWithRodrigues) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> coord(-10, 10);
  struct Case {
    std::string what;
    Xyz axis;
  } cases[] = {
      {"x", {1, 0, 0}},
      {"y", {0, 1, 0}},
      {"z", {0, 0, 1}},
      {"-z", {0, 0, -1}},
      {"-z within 1e-8", unit({1e-9, 0, -1})},  // needs no alignment, but turns the other way
      {"nearly z", unit({2e-4, 0, 1})},         // just aligned
      {"nearly -z", unit({2e-4, 0, -1})},
      {"slanted", unit({1, -2, 2})},
      {"-x", {-1, 0, 0}},
      {"random", unit({coord(rng), coord(rng), coord(rng)})},
  };
  for (const Case& c : cases) {
    const Xyz point = {coord(rng), coord(rng), coord(rng)};
    for (double angle : {0.3, -1.2, 3.0, 2 * kPi}) {
      SCOPED_TRACE(c.what + " " + std::to_string(angle));
      const Transform3x4 m = bandraster::crtmax(point, c.axis, angle);
      for (int i = 0; i < 4; ++i) {
        const Xyz q = {coord(rng), coord(rng), coord(rng)};
        // The reference moves the axis to the origin, turns there and moves back, so the
        // translation part of the matrix is checked too.
        const Xyz want = add(point, rotated(sub(q, point), c.axis, angle));
        const CurvePoint got = transformed(m, f3(q));
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], 2e-5);
      }
      // The point on the axis stays.
      const CurvePoint fixed = transformed(m, f3(point));
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(fixed[k], point[k], 1e-5);
    }
  }
}

TEST_F(EntityGeometry, TheRotationAxisMustBeUnit) {
  EXPECT_EQ(stop_of([] { bandraster::crtmax({0, 0, 0}, {0, 0, 1.0001}, 1); }), "crtmax : vector non-unitaire");
  // This axis is about 1 + 2e-8 long, less off than the step of 1.2e-7 between floats just above
  // 1, so an axis normalised in single precision can be refused.
  EXPECT_EQ(stop_of([] { bandraster::crtmax({0, 0, 0}, {0.6, 0.8, 2e-4}, 1); }), "crtmax : vector non-unitaire");
  EXPECT_EQ(stop_of([] { bandraster::crtmax({0, 0, 0}, {0, 0, 0}, 1); }), "crtmax : vector non-unitaire");
  EXPECT_EQ(stop_of([] { bandraster::crtmax({0, 0, 0}, {0.6, 0.8, 1e-4}, 1); }), "");  // 1 + 5e-9 long
  // The child aborts on a wrong matrix, so that its exit status tells the parent. An angle of 0
  // must give the exact identity and print one line.
  auto r = bandtest::in_child([] {
    const Transform3x4 m = bandraster::crtmax({1, 2, 3}, {1, 0, 0}, 0.0);
    if (m != Transform3x4{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}) std::abort();
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, " CRTMAX - n=1.0\n");
}

TEST_F(EntityGeometry, TransformProductsApplyTheSecondFirst) {
  const Transform3x4 a = bandraster::crtmax({1, 0, 0}, {0, 0, 1}, 0.5);
  // Scaling and shearing do not commute with the turn, so a product taken in the wrong order
  // shows.
  const Transform3x4 b = {2, 0, 0, 0, 3, 1, 0, 0, 1, 5, -1, 2};  // scales and shears
  const CurvePoint p = {1, 2, 3};
  const CurvePoint ab = transformed(bandraster::transform_product(a, b), p),
                   ba = transformed(bandraster::transform_product(b, a), p);
  const CurvePoint want_ab = transformed(a, transformed(b, p)), want_ba = transformed(b, transformed(a, p));
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(ab[k], want_ab[k], 1e-5);
    EXPECT_NEAR(ba[k], want_ba[k], 1e-5);
  }
  // Two turns about one axis make the sum of their angles.
  const Xyz axis = unit({1, 1, 1});
  const Transform3x4 sum =
      bandraster::transform_product(bandraster::crtmax({1, 2, 3}, axis, 0.4), bandraster::crtmax({1, 2, 3}, axis, 0.7));
  const Transform3x4 once = bandraster::crtmax({1, 2, 3}, axis, 1.1);
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(sum[i], once[i], 1e-5) << i;
}

TEST_F(EntityGeometry, TransformPrint) {
  auto r = bandtest::in_child([] {
    // Numbers are ten columns wide with six decimals, three to a row and no blank between them:
    // 100.000000 fills its ten and touches the number before it.
    bandraster::print_transform("Rotation", {1, 0, 0, 0, 0.5f, -0.25f, 0, 1, 0, 10, -2.125f, 100});
  });
  EXPECT_EQ(r.out,
            " Rotation:\n  1.000000  0.000000  0.000000\n  0.000000  0.500000 -0.250000\n"
            "  0.000000  1.000000  0.000000\n 10.000000 -2.125000100.000000\n");
}

TEST_F(EntityGeometry, NormalsOfThreePoints) {
  // The two routines reject small triangles differently: edges of 100 and 0.015 make a cross
  // product of 1.5, enough for normal_of_points, but triangle_normal still gives 0. The upright
  // triangle has a normal with third coordinate 0, so only the upward form turns it down.
  struct Case {
    std::string what;
    CurvePoint p, q, r;
    int offset_orientation;    // normal_of_points
    int triangle_orientation;  // triangle_normal
    int upward_orientation;    // triangle_normal, upward
  } cases[] = {
      {"counter-clockwise", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1, 1, 1},
      {"clockwise", {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, -1, -1, -1},
      {"upright", {0, 0, 0}, {1, 0, 0}, {0, 0, 1}, 1, 1, 0},
      {"edges of 0.015", {0, 0, 0}, {0.015f, 0, 0}, {0, 0.015f, 0}, 0, 0, 0},  // no 0.02 of cross product
      {"long thin", {0, 0, 0}, {100, 0, 0}, {0, 0.015f, 0}, 1, 0, 0},
      {"a short edge", {0, 0, 0}, {0.009f, 0, 0}, {0, 10, 0}, 0, 0, 0},
      {"two points close", {0, 0, 0}, {10, 0, 0}, {10, 0.009f, 0}, 0, 0, 0},
      {"collinear", {0, 0, 0}, {1, 1, 1}, {2, 2, 2}, 0, 0, 0},
      {"wide", {0, 0, 0}, {0.5f, 0, 0}, {0, 0.5f, 0}, 1, 1, 1},
  };
  auto check = [](const OrientedNormal& n, int orientation, const CurvePoint& p, const CurvePoint& q,
                  const CurvePoint& r) {
    EXPECT_EQ(n.orientation, orientation);
    // An orientation of 0 means no normal, given as the zero vector; returning here also keeps
    // unit from the zero cross product of collinear points.
    if (orientation == 0) {
      EXPECT_EQ(n.n, (CurvePoint{0, 0, 0}));
      return;
    }
    // Normals are turned to a third coordinate of 0 or more, and the orientation keeps the sign
    // lost by that: the clockwise triangle has the cross product (0, 0, -1), which gives the
    // normal (0, 0, 1) and the orientation -1.
    const Xyz e1 = sub(xyz(q), xyz(p)), e2 = sub(xyz(r), xyz(p)), want = scaled(orientation, unit(cross(e1, e2)));
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(n.n[k], want[k], 1e-6);
    EXPECT_GE(n.n[2], 0.0f);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    check(bandraster::normal_of_points(c.p, c.q, c.r), c.offset_orientation, c.p, c.q, c.r);
    check(bandraster::triangle_normal(c.p, c.q, c.r), c.triangle_orientation, c.p, c.q, c.r);
    check(bandraster::triangle_normal(c.p, c.q, c.r, true), c.upward_orientation, c.p, c.q, c.r);
  }
}

TEST_F(EntityGeometry, CircleThroughThreeSpacedPoints) {
  // Circles in the plane of the second and third coordinates; the first coordinate adds only
  // to the spacing in space.
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> angle(0, 2 * kPi), radius(0.5, 500), coord(-100, 100);
  int fitted = 0, spaced_out = 0;
  for (int i = 0; i < 300; ++i) {
    const double r = radius(rng), cy = coord(rng), cz = coord(rng), a0 = angle(rng);
    const double a1 = a0 + 0.3 + angle(rng) / 4, a2 = a1 + 0.1 + angle(rng) / 4;
    auto on = [&](double a, double x) {
      return CurvePoint{static_cast<float>(x), static_cast<float>(cy + r * std::cos(a)),
                        static_cast<float>(cz + r * std::sin(a))};
    };
    const CurvePoint p0 = on(a0, 0.1), p1 = on(a1, 0.2), p2 = on(a2, 0.0);
    // The first distance is taken in space and the second in the plane of the last two
    // coordinates, as in the rule under test: the second must reach 0.4 of the first.
    const double d = norm(sub(xyz(p1), xyz(p0))), second = std::hypot(p2[1] - p1[1], p2[2] - p1[2]);
    // Cases near a limit are skipped, since rounding to float could tip them either way.
    if (std::fabs(p1[1] - p0[1]) < 1 || std::fabs(second - 0.4 * d) < 1e-3 * d) continue;  // clear of the limits
    const float got = bandraster::circle_radius_spaced(p0, p1, p2);
    if (second < 0.4 * d) {
      ++spaced_out;
      EXPECT_EQ(got, bandraster::kRadiusTooClose) << i;
    } else {
      ++fitted;
      EXPECT_NEAR(got, r, 1e-3 * r + 1e-3) << i;
    }
  }
  // The skip above could leave a branch with few cases; these counts make sure that both ran.
  EXPECT_GT(fitted, 100);
  EXPECT_GT(spaced_out, 20);

  // In the fourth case the first pair is 1.414 apart, so the limit is 0.566; the second pair is 5
  // apart in space but only 0.2 in the plane, hence too close.
  struct Case {
    std::string what;
    CurvePoint p0, p1, p2;
    float radius;
  } cases[] = {
      {"half circle", {0, 5, 0}, {0, 0, 5}, {0, -5, 0}, 5},
      {"points closer than 0.02", {0, 0, 0}, {0, 0.01f, 0.01f}, {0, 1, 0}, bandraster::kRadiusTooClose},
      {"apart in the first coordinate only", {0, 0, 0}, {1, 0.3f, 0}, {1, 5, 5}, bandraster::kRadiusTooClose},
      {"the second pair close in the plane", {0, 0, 0}, {0, 1, 1}, {5, 1.2f, 1}, bandraster::kRadiusTooClose},
      {"level second coordinates", {0, 0, 0}, {0, 0.005f, 2}, {0, 3, 0}, bandraster::kRadiusDegenerate},
      {"in line", {0, 0, 0}, {0, 1, 1}, {0, 2, 2}, bandraster::kRadiusDegenerate},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(bandraster::circle_radius_spaced(c.p0, c.p1, c.p2), c.radius, 1e-5 * c.radius) << c.what;
}

TEST_F(EntityGeometry, VectorsLinesAndInterpolation) {
  CurvePoint u{};
  float c = 0;
  // The difference (0, 3, 4) has length 5, which gives (0, 0.6, 0.8); c is minus the dot product
  // of u and the first point, -3.6, so the line's equation is 0 there.
  EXPECT_TRUE(bandraster::unit_vector_plane({1, 2, 3}, {1, 5, 7}, u, c));
  EXPECT_EQ(u, (CurvePoint{0, 0.6f, 0.8f}));
  EXPECT_FLOAT_EQ(c, -(0.6f * 2 + 0.8f * 3));
  // u and c still hold the last results, so the zeros below show that a failed call resets them.
  EXPECT_FALSE(bandraster::unit_vector_plane({1, 2, 3}, {1, 2, 3}, u, c));
  EXPECT_EQ(u, (CurvePoint{0, 0, 0}));
  EXPECT_EQ(c, 0.0f);

  EXPECT_EQ(bandraster::cross({1, 0, 0}, {0, 1, 0}), (CurvePoint{0, 0, 1}));
  EXPECT_FLOAT_EQ(bandraster::distance_to_line({3, 4, 12}, {0, 0, 0}, {0, 0, 1}), 5);
  EXPECT_FLOAT_EQ(bandraster::distance_to_line({1, 1, 1}, {0, 0, 0}, {0.6f, 0.8f, 0}), std::sqrt(1 + 0.2f * 0.2f));

  struct Case {
    float x, x1, y1, x2, y2, y;
  } cases[] = {
      {5, 0, 1, 10, 3, 2},
      {-5, 0, 1, 10, 3, 0},  // beyond the segment, on its line
      {2, 4, 10, 0, 2, 6},   // given backwards
      {7, 3, 8, 3, 100, 8},  // upright: its first end
  };
  for (const Case& k : cases) EXPECT_FLOAT_EQ(bandraster::interpolate_along(k.x, k.x1, k.y1, k.x2, k.y2), k.y) << k.x;
}

TEST_F(EntityGeometry, KnotSpans) {
  bandraster::NurbsCurve c;
  c.degree = 2;
  // Six points of degree 2 need 6 + 2 + 1 = 9 knots. The repeated 2 makes the span at index 4
  // empty, so t = 2 falls in span 5.
  c.knots = {0, 0, 0, 1, 2, 2, 3, 3, 3};
  c.x = c.y = c.z = c.w = std::vector<float>(6, 1.0f);
  struct Case {
    float t;
    int span;
    float start, end;
  } cases[] = {
      {0, 2, 0, 1},  {0.5f, 2, 0, 1}, {1, 3, 1, 2}, {2, 5, 2, 3}, {3, 5, 2, 3},  // the last knot: just below it
      {-4, 2, 0, 1},                                                             // raised to the first knot
      {9, 5, 2, 3},
  };
  for (const Case& k : cases) {
    float start = -1, end = -1;
    EXPECT_EQ(bandraster::knot_span(c, k.t, start, end), k.span) << k.t;
    EXPECT_EQ(start, k.start) << k.t;
    EXPECT_EQ(end, k.end) << k.t;
  }
  float start = -1, end = -1;
  // With 8 knots the count no longer fits 6 points of degree 2; the answer is -1, and start is set
  // to 0 all the same.
  c.knots.pop_back();
  EXPECT_EQ(bandraster::knot_span(c, 1, start, end), -1);
  EXPECT_EQ(start, 0.0f);
}

}  // namespace
