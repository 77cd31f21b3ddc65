/*
 * Checks the arithmetic, tests, projections and intersections of Point3 against values worked out
 * by hand. The tests share the library's process-wide tolerance, and the expected results close to
 * a limit hold for its start value of 0.001. The last test raises that tolerance and must put it
 * back, or tests run after it in the same process would see other limits. Coordinates are compared
 * through one helper, while integer results are compared exactly because they tell which branch
 * was taken.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "zlevel/vectors.h"

namespace {

using zlevel::Point3;

// A tol of 0 asks for exact equality, which is how a test shows that a vector came back unscaled.
void expect_point(const Point3& p, float x, float y, float z, float tol = 1e-6f) {
  EXPECT_NEAR(p.x, x, tol);
  EXPECT_NEAR(p.y, y, tol);
  EXPECT_NEAR(p.z, z, tol);
}

TEST(Vectors, ArithmeticAndProducts) {
  Point3 a(1, 2, 3), b(4, -5, 6);
  expect_point(a + b, 5, -3, 9);
  expect_point(a - b, -3, 7, -3);
  expect_point(2.0f * a, 2, 4, 6);
  expect_point(b / 2.0f, 2, -2.5f, 3);
  EXPECT_FLOAT_EQ(zlevel::dot(a, b), 4 - 10 + 18);
  expect_point(zlevel::cross(a, b), 2 * 6 - (-5) * 3, 3 * 4 - 6 * 1, 1 * (-5) - 2 * 4);
  expect_point(zlevel::cross(Point3(1, 0, 0), Point3(0, 1, 0)), 0, 0, 1);
  EXPECT_FLOAT_EQ(zlevel::length2(a), 14);
  EXPECT_FLOAT_EQ(zlevel::dist(Point3(1, 1, 1), Point3(4, 5, 1)), 5);
  Point3 c = a;
  // Adding b and taking a away again leaves b, so halving gives the same point as b / 2 above.
  c += b;
  c -= a;
  c /= 2.0f;
  expect_point(c, 2, -2.5f, 3);
  c.set_all(7);
  expect_point(c, 7, 7, 7);
}

TEST(Vectors, NormalizeKeepsVectorsShorterThanTheTolerance) {
  Point3 tiny(0.0005f, 0, 0);
  // The return value is the length before scaling, also when the vector is too short to be scaled.
  EXPECT_FLOAT_EQ(tiny.normalize(), 0.0005f);
  expect_point(tiny, 0.0005f, 0, 0, 0);
  Point3 p(3, 4, 0);
  EXPECT_FLOAT_EQ(p.normalize(), 5);
  expect_point(p, 0.6f, 0.8f, 0);
  expect_point(zlevel::unit(Point3(0, 0.0009f, 0)), 0, 0.0009f, 0, 0);
  expect_point(zlevel::unit_dir(Point3(1, 1, 1), Point3(1, 1, 3)), 0, 0, 1);
  // (0,2,0) x (2,0,0) is (0,0,-4): points that run clockwise seen from +Z give a normal pointing
  // down.
  expect_point(zlevel::plane_normal(Point3(0, 0, 0), Point3(0, 2, 0), Point3(2, 0, 0)), 0, 0, -1);
}

TEST(Vectors, TestsAgainstTheTolerance) {
  Point3 o(0, 0, 0), e(10, 0, 0);
  // The margin past an end is eps on the parameter t, not a length. On this segment of length 10
  // it reaches 0.01: x = 10.005 gives t = 1.0005 and is on the segment, x = 10.02 gives t = 1.002
  // and is not.
  struct Case {
    Point3 p;
    int on_segment;
    float dist2;
  } cases[] = {
      {{5, 0, 0}, 1, 0},        {{10.005f, 0, 0}, 1, 0.005f * 0.005f},
      {{10.02f, 0, 0}, 0, 0.02f * 0.02f}, {{5, 2, 0}, 0, 4},
      {{13, 4, 0}, 0, 25},      {{-3, 4, 0}, 0, 25},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.p.on_segment(o, e), c.on_segment) << c.p.x << "," << c.p.y;
    // Inside the margin the function returns the distance to the line, about 0 for x = 10.005; the
    // tolerance of 1e-4 covers that as well as the 0.000025 in the table.
    EXPECT_NEAR(c.p.dist2_to_segment(o, e), c.dist2, 1e-4f) << c.p.x << "," << c.p.y;
  }
  // Within the eps margin past P2 the distance is still the one to the line (exact values:
  // the distance to P2 would be 0.25 + 2^-20).
  EXPECT_EQ(Point3(1.0009765625f, 0.5f, 0).dist2_to_segment(o, Point3(1, 0, 0)), 0.25f);
  // 1 + 2^-9 lies past the limit of 1.001, so the distance is the one to P2, 0.25 plus the square
  // of 2^-9. Powers of two keep the float arithmetic exact, which EXPECT_EQ needs.
  EXPECT_EQ(Point3(1.001953125f, 0.5f, 0).dist2_to_segment(o, Point3(1, 0, 0)), 0.25f + 0x1p-18f);
  // A degenerate segment is a point.
  EXPECT_EQ(Point3(0.0005f, 0, 0).on_segment(o, o), 1);
  EXPECT_EQ(Point3(0.002f, 0, 0).on_segment(o, o), 0);

  // Opposite directions count as parallel too, since only the cross product is looked at.
  EXPECT_EQ(zlevel::parallel(Point3(1, 1, 0), Point3(-2, -2, 0)), 1);
  EXPECT_EQ(zlevel::parallel(Point3(1, 0, 0), Point3(0, 1, 0)), 0);
  EXPECT_EQ(zlevel::same_point(Point3(1, 1, 1), Point3(1.0009f, 1, 1)), 1);
  EXPECT_EQ(zlevel::same_point(Point3(1, 1, 1), Point3(1.0011f, 1, 1)), 0);
  // The squared lengths are near 400, where neighbouring floats are about 0.00003 apart: the
  // square of 0.0005 is lost there, the square of 0.01 is not.
  EXPECT_EQ(zlevel::collinear(o, e, Point3(20, 0.0005f, 0)), 1);
  EXPECT_EQ(zlevel::collinear(o, e, Point3(20, 0.01f, 0)), 0);
  EXPECT_EQ(zlevel::collinear(o, o, Point3(3, 7, 1)), 1);

  Point3 p1(0, 0, 0), p2(1, 0, 0), p3(0, 1, 0);
  EXPECT_FLOAT_EQ(Point3(3, 4, 5).dist2_to_plane(p1, p2, p3), 25);
  // Three points on the X axis span no plane, which is reported as -1 in place of a squared
  // distance.
  EXPECT_FLOAT_EQ(Point3(3, 4, 5).dist2_to_plane(p1, p2, Point3(2, 0, 0)), -1);
  EXPECT_EQ(Point3(3, 4, 0.0005f).on_plane(p1, p2, p3), 1);
  EXPECT_EQ(zlevel::on_plane(p1, p2, Point3(2, 0, 0), Point3(3, 4, 5)), 1);  // no plane
  EXPECT_FLOAT_EQ(Point3(3, 4, 0).dist2_to_line(p1, p2), 16);
  EXPECT_FLOAT_EQ(Point3(3, 4, 0).dist2_to_line(p1, p1), -1);
  // The -1 of a degenerate line is below the squared tolerance, so every point counts as on it.
  EXPECT_EQ(Point3(3, 4, 0).on_line(p1, p1), 1);
  EXPECT_EQ(Point3(-30, 0.0005f, 0).on_line(p1, p2), 1);
}

TEST(Vectors, Projections) {
  // The nines are a marker: they show whether a call that fails has left out alone.
  Point3 p1(0, 0, 0), p2(10, 0, 0), out(9, 9, 9);
  EXPECT_EQ(Point3(3, 4, 0).project_on_segment(p1, p1, out), 1);
  expect_point(out, 0, 0, 0);
  EXPECT_EQ(Point3(-1, 4, 0).project_on_segment(p1, p2, out), 1);
  expect_point(out, 0, 0, 0);
  EXPECT_EQ(Point3(12, 4, 0).project_on_segment(p1, p2, out), 2);
  expect_point(out, 10, 0, 0);
  EXPECT_EQ(Point3(10.005f, 4, 0).project_on_segment(p1, p2, out), 0);  // not clamped
  expect_point(out, 10.005f, 0, 0, 1e-5f);
  out.set(9, 9, 9);
  EXPECT_EQ(Point3(3, 4, 0).project_on_line(p1, p1, out), -1);
  expect_point(out, 9, 9, 9);
  EXPECT_EQ(Point3(-3, 4, 0).project_on_line(p1, p2, out), 0);
  expect_point(out, -3, 0, 0);
  EXPECT_EQ(Point3(1, 2, 3).project_on_plane(p1, p2, Point3(0, 5, 0), out), 0);
  expect_point(out, 1, 2, 0);
  out.set(9, 9, 9);
  EXPECT_EQ(Point3(1, 2, 3).project_on_plane(p1, p2, Point3(20, 0, 0), out), -1);
  expect_point(out, 9, 9, 9);
}

TEST(Vectors, LinePlaneIntersection) {
  Point3 q(0, 0, 1), n(0, 0, 2), out;
  // The start is 4 above the plane and d drops 3 per unit, so the hit is at 4/3 of d; neither d
  // nor n has to be of unit length.
  EXPECT_EQ(zlevel::intersect_line_plane(Point3(1, 1, 5), Point3(0, 0, -3), q, n, out), 1);
  expect_point(out, 1, 1, 1);
  EXPECT_EQ(zlevel::intersect_line_plane(Point3(1, 1, 1), Point3(1, 0, 0), q, n, out), 2);
  EXPECT_EQ(zlevel::intersect_line_plane(Point3(1, 1, 2), Point3(1, 0, 0), q, n, out), 0);
  EXPECT_EQ(zlevel::intersect_line_plane(Point3(1, 1, 2), Point3(1, 0, 0), q, Point3(0, 0, 0.0005f), out), -1);
}

TEST(Vectors, CircleThroughThreePoints) {
  float r = 0;
  Point3 c, n;
  // The right angle is at the first point, so the centre is the middle of the opposite side,
  // (1,1,0).
  ASSERT_EQ(zlevel::circle_through(Point3(0, 0, 0), Point3(2, 0, 0), Point3(0, 2, 0), r, c, n), 0);
  EXPECT_FLOAT_EQ(r, std::sqrt(2.0f));
  expect_point(c, 1, 1, 0);
  expect_point(n, 0, 0, 1);
  r = -5;
  EXPECT_EQ(zlevel::circle_through(Point3(0, 0, 0), Point3(1, 1, 1), Point3(3, 3, 3), r, c, n), -1);
  EXPECT_EQ(r, -5);
  // Nearly collinear points whose determinant rounds below zero are collinear, not NaN.
  const float t1 = 0.037f, t2 = 95 * 0.037f;
  EXPECT_EQ(zlevel::circle_through(Point3(0, 0, 0), Point3(t1, t1 * 1.3f, t1 * 0.7f),
                                   Point3(t2, t2 * 1.3f, t2 * 0.7f), r, c, n), -1);
}

TEST(Vectors, AreasAndEpsilon) {
  EXPECT_FLOAT_EQ(zlevel::triangle_area(Point3(0, 0, 0), Point3(4, 0, 0), Point3(0, 3, 0)), 6);
  // The triple product is 4 and half of it is returned, not the sixth that would be the volume of
  // the tetrahedron.
  EXPECT_FLOAT_EQ(zlevel::half_triple_product(Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0),
                                              Point3(0, 0, 4)), 2);
  EXPECT_FLOAT_EQ(zlevel::get_epsilon(), 0.001f);
  zlevel::set_epsilon(0.1f);
  // 0.09 is below the new limit only if the squared tolerance was changed along with eps.
  EXPECT_EQ(zlevel::same_point(Point3(0, 0, 0), Point3(0.09f, 0, 0)), 1);
  Point3 p(0.05f, 0, 0);
  EXPECT_FLOAT_EQ(p.normalize(), 0.05f);
  EXPECT_FLOAT_EQ(p.x, 0.05f);
  zlevel::set_epsilon(0.001f);
  EXPECT_EQ(zlevel::same_point(Point3(0, 0, 0), Point3(0.09f, 0, 0)), 0);
}

}  // namespace
