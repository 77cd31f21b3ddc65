#include "bandraster/offset_surfaces.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "bandraster/tests/surface_fixtures.h"

namespace {

using bandraster::CurvePoint;
using bandraster::OffsetSurface;
using namespace surftest;

class OffsetSurfaces : public SurfaceTest {};

// Analytic surfaces by index, each with its own normal dP/du x dP/dv.
enum Analytic { kPlane = 1, kSphere, kCylinder, kPoint, kJump };
constexpr double kRadius = 50;
const Xyz kCentre = {10, -20, 5};

Xyz analytic(int surface, double u, double v) {
  switch (surface) {
    case kPlane:
      return {u, v, 0.5 * u - 0.25 * v + 2};  // normal (-0.5, 0.25, 1)
    case kSphere:                             // u the angle from the pole, v round it: the normal points outwards
      return add(kCentre, scaled(kRadius, {std::sin(u) * std::cos(v), std::sin(u) * std::sin(v), std::cos(u)}));
    case kCylinder:  // u round the Z axis, v along it: the normal points outwards
      return {20 * std::cos(u), 20 * std::sin(u), v};
    case kJump:  // a step at u = 1
      return {u + (u > 1 ? 1 : 0), v, 0};
    default:
      return {3, 4, 5};  // every parameter the same point
  }
}

Xyz analytic_normal(int surface, double u, double v) {
  switch (surface) {
    case kPlane:
      return unit({-0.5, 0.25, 1});
    case kSphere:
      return unit(sub(analytic(kSphere, u, v), kCentre));
    case kCylinder:
      return {std::cos(u), std::sin(u), 0};
    default:
      return {0, 0, 1};
  }
}

// Set when a surface is asked for a point at a parameter that is no number or infinite.
bool asked_beyond_numbers = false;

void analytic_point(int surface, float u, float v, CurvePoint& p) {
  if (!std::isfinite(u) || !std::isfinite(v)) asked_beyond_numbers = true;
  const Xyz q = analytic(surface, u, v);
  p = {static_cast<float>(q[0]), static_cast<float>(q[1]), static_cast<float>(q[2])};
}

OffsetSurface surface_of(int index, float d, float umin, float umax, float vmin, float vmax, int steps) {
  OffsetSurface s;
  s.surface = index;
  s.point = analytic_point;
  s.distance = d;
  s.umin = umin, s.umax = umax, s.vmin = vmin, s.vmax = vmax;
  s.nu = s.nv = steps;
  return s;
}

// Every offset point lies at the distance from its surface point along the surface's normal,
// on the normal's side also where the steps go back at the end of a range. Step counts of 0
// make one step over the range.
TEST_F(OffsetSurfaces, OffsetPointsLieAtTheDistanceAlongTheNormal) {
  struct Case {
    std::string what;
    OffsetSurface s;
    double angle;  // how far the found normal may lean from the true one
  } cases[] = {
      {"plane", surface_of(kPlane, 3, -10, 10, -10, 10, 20), 1e-5},
      {"plane inwards", surface_of(kPlane, -0.5f, -10, 10, -10, 10, 20), 1e-5},
      {"plane, steps over the whole ranges", surface_of(kPlane, 2, -10, 10, -10, 10, 0), 1e-5},
      {"sphere", surface_of(kSphere, 5, 0.1f, 3.0f, 0, 6.28f, 400), 0.02},
      {"sphere inwards", surface_of(kSphere, -2, 0.1f, 3.0f, 0, 6.28f, 400), 0.02},
      {"cylinder", surface_of(kCylinder, 1.5f, 0, 6.28f, -5, 5, 100), 0.04},
  };
  asked_beyond_numbers = false;
  for (const Case& c : cases) {
    for (float fu : {0.0f, 0.3f, 0.5f, 0.99f, 1.0f}) {
      for (float fv : {0.0f, 0.6f, 0.999f, 1.0f}) {
        const float u = c.s.umin + fu * (c.s.umax - c.s.umin), v = c.s.vmin + fv * (c.s.vmax - c.s.vmin);
        SCOPED_TRACE(c.what + " u=" + std::to_string(u) + " v=" + std::to_string(v));
        const Xyz p = analytic(c.s.surface, u, v);
        const Xyz moved = sub(xyz(bandraster::offset_point(c.s, u, v)), p);
        EXPECT_NEAR(norm(moved), std::fabs(c.s.distance), 4e-6 * (1 + norm(p)));
        const Xyz n = analytic_normal(c.s.surface, u, v);
        EXPECT_GT(dot(moved, n) * c.s.distance, 0.0);
        EXPECT_LT(std::acos(std::fmin(1.0, std::fabs(dot(unit(moved), n)))), c.angle);
        if (c.s.surface == kSphere) {
          EXPECT_NEAR(norm(sub(add(p, moved), kCentre)), kRadius + c.s.distance, 1e-3);
        }
      }
    }
  }
  EXPECT_FALSE(asked_beyond_numbers);
}

TEST_F(OffsetSurfaces, DistancesBelowOneHundredthLeaveThePoint) {
  for (float d : {0.005f, -0.005f, 0.0f}) {
    const OffsetSurface s = surface_of(kSphere, d, 0.1f, 3, 0, 6.28f, 200);
    CurvePoint p{};
    analytic_point(kSphere, 1, 2, p);
    EXPECT_EQ(bandraster::offset_point(s, 1, 2), p) << d;
  }
}

// Steps too short for the normal of the three points leave the normal to kvngen51, which
// looks for it at (ua, va), also where the surface jumps.
TEST_F(OffsetSurfaces, WithoutANormalOfTheStepsTheNormalSearchTakesOver) {
  struct Case {
    std::string what;
    OffsetSurface s;
    float ua, va;
  } cases[] = {
      {"plane", surface_of(kPlane, 2, -10, 10, -10, 10, 1000000), 1.2f, 2.5f},
      {"sphere", surface_of(kSphere, 2, 0.1f, 3.0f, 0, 6.28f, 100000), 1.2f, 2.5f},
      {"a step at the start", surface_of(kJump, 2, 0, 1, 0, 1, 1000000), 1, 1},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.s.ua = c.ua, c.s.va = c.va;
    const Xyz n = analytic_normal(c.s.surface, c.ua, c.va);
    const Xyz found = xyz(bandraster::kvngen51(c.s));
    EXPECT_NEAR(norm(found), 1.0, 1e-5);
    EXPECT_GT(dot(found, n), 0.999);
    const Xyz p = analytic(c.s.surface, 0.5, 0.7);
    const Xyz moved = sub(xyz(bandraster::offset_point(c.s, 0.5f, 0.7f)), p);
    EXPECT_NEAR(norm(sub(moved, scaled(2, found))), 0.0, 1e-5);
  }
}

// Where no normal is found, the point stays where it is, also where the search has nowhere
// to go (ranges of 0).
TEST_F(OffsetSurfaces, ANormalSearchThatFindsNothingReportsItAndGoesOn) {
  for (const OffsetSurface& s : {surface_of(kPoint, 2, 0, 1, 0, 1, 10), surface_of(kPlane, 2, 1, 1, 1, 1, 10)}) {
    auto r = bandtest::in_child([s] {
      OffsetSurface at_one = s;
      at_one.ua = at_one.va = 1;
      CurvePoint p{};
      s.point(s.surface, 1, 1, p);
      if (bandraster::offset_point(at_one, 1, 1) != p) std::abort();
    });
    EXPECT_EQ(r.status, 0) << s.surface;
    EXPECT_EQ(r.out, " Software error offset surface kvngen51\n") << s.surface;
    EXPECT_EQ(r.err.rfind(" Software error  offset surface kvngen51 \n", 0), 0u) << r.err;
  }
  auto r = bandtest::in_child([] { bandraster::kvngen51(surface_of(kPoint, 2, 0, 1, 0, 1, 10)); });
  EXPECT_EQ(r.err, " Software error  offset surface kvngen51 \n 3.0 4.0 5.0 3.0 4.0 5.0 3.0 4.0 5.0 0.0 0.0 0.0 0\n");
}

// A surface of the entity store: the sphere of an arc profile, whose normal dP/du x dP/dv
// points to its centre.
TEST_F(OffsetSurfaces, TheSurfacesOfTheStore) {
  const Sphere sphere;
  OffsetSurface s;
  s.surface = read_surface(sphere.file());
  s.distance = 1.5f;
  s.umin = -1.2f, s.umax = 1.2f, s.vmin = 0, s.vmax = 6.28f;
  s.nu = 100, s.nv = 300;
  for (float u : {-1.2f, 0.0f, 0.7f, 1.2f})
    for (float v : {0.0f, 1.0f, 6.28f})
      EXPECT_NEAR(norm(sub(xyz(bandraster::offset_point(s, u, v)), sphere.centre)), sphere.radius - 1.5, 1e-3)
          << u << " " << v;
}

}  // namespace
