/*
 * Evaluates points on surfaces of revolution and ruled surfaces and compares them with values
 * worked out in double precision. The tests build entity file text, read it into the store and
 * pass the returned block number to evsurf with the parameters u and v. For a surface of
 * revolution the evaluator keeps the last profile point and rotation between calls, so the two
 * flags and the order of calls decide what is computed anew. The last test covers the current
 * surface, which is shared state, and the messages of fatal stops.
 */
#include "bandraster/surface_eval.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bandraster/entity_store.h"
#include "bandraster/tests/surface_fixtures.h"

namespace {

using bandraster::CurvePoint;
using surftest::EntityFile;
using surftest::Xyz;
using namespace surftest;

class SurfaceEval : public SurfaceTest {};

void expect_near(const CurvePoint& got, const Xyz& want, double tolerance, const std::string& what) {
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], tolerance) << what << " coordinate " << k;
}

// The profile of a surface of revolution, a segment from s to e, turned about the axis.
TEST_F(SurfaceEval, SurfacesOfRevolutionTurnTheirProfileAboutTheAxis) {
  // w is at right angles to d (the products 2, -2 and 0 add up to 0), so the factors of w below
  // are distances from the axis: 4 along the cylinder, 2 to 6 on the cone, 1 to 9 on the disc.
  const Xyz a = {1, 2, 3}, d = unit({1, 2, 2}), w = unit({2, -1, 0});
  struct Case {
    std::string what;
    Xyz s, e;
    Xyz reference;
  } cases[] = {
      {"cylinder", add(a, scaled(4, w)), add(add(a, scaled(4, w)), scaled(20, d)), {10, -4, 7}},
      {"cone", add(a, scaled(2, w)), add(add(a, scaled(6, w)), scaled(10, d)), {-3, 8, 1}},
      {"disc", add(a, scaled(1, w)), add(a, scaled(9, w)), add(a, scaled(5, cross(d, w)))},
  };
  for (const Case& c : cases) {
    const int block = read_surface(revolution(a, d, c.reference, EntityFile().segment(0, 1, c.s, c.e)));
    for (float u : {0.0f, 0.3f, 1.0f}) {
      for (float v : {0.0f, 0.5f, 2.0f, -1.0f, 6.0f}) {
        const Xyz profile = add(c.s, scaled(u, sub(c.e, c.s)));
        // The reference point does not enter the expected value: v = 0 must give the profile
        // itself, whatever point the case names.
        const Xyz want = add(a, rotated(sub(profile, a), d, v));
        expect_near(bandraster::evsurf(block, u, v, true, true), want, 2e-5,
                    c.what + " u=" + std::to_string(u) + " v=" + std::to_string(v));
      }
    }
    if (c.what != "cylinder") continue;
    for (float v = 0; v < 6.3f; v += 0.7f)
      EXPECT_NEAR(from_axis(xyz(bandraster::evsurf(block, 0.6f, v, true, true)), a, d), 4.0, 1e-5) << v;
  }
}

TEST_F(SurfaceEval, ASphereOfAnArcProfile) {
  const Sphere sphere;
  const int block = read_surface(sphere.file());
  // u is the arc's own angle, so 1.5 stays just short of the pole at pi / 2.
  for (float u = -1.5f; u <= 1.5f; u += 0.25f) {
    for (float v = 0; v < 6.3f; v += 0.5f) {
      const Xyz p = xyz(bandraster::evsurf(block, u, v, true, true));
      EXPECT_NEAR(norm(sub(p, sphere.centre)), sphere.radius, 2e-5) << u << " " << v;
      // Its height along the axis is the arc's.
      EXPECT_NEAR(dot(sub(p, sphere.centre), sphere.axis), sphere.radius * std::sin(u), 2e-5) << u << " " << v;
    }
  }
  // At v = 0 the surface is the profile itself.
  expect_near(bandraster::evsurf(block, 0, 0, true, true), add(sphere.centre, scaled(sphere.radius, sphere.across)),
              2e-5, "u=0");
}

TEST_F(SurfaceEval, RuledSurfacesRunFromTheFirstCurveToTheSecond) {
  // A segment over part of its range, and a Bezier curve held outside the store.
  const int plane = read_surface(ruled({0.2, 0.8}, EntityFile().segment(0, 1, {0, 0, 0}, {10, 0, 0}), {0, 1},
                                       EntityFile().bezier({{0, 5, 1}, {10, 5, 1}})));
  // Two segment blocks make a twisted surface, the second run backwards.
  const int twisted = read_surface(ruled({0, 1}, EntityFile().segment(0, 1, {0, 0, 0}, {10, 0, 0}), {1, 0},
                                         EntityFile().segment(0, 1, {0, 5, 0}, {10, 5, 10})));
  // u runs over each curve's own range and v blends the two points linearly. On the plane u = 0.5
  // gives t = 0.2 + 0.5 x 0.6 = 0.5, so x = 5. On the twisted surface u = 0.25 gives t = 0.25 on
  // the first curve and 0.75 on the reversed second, so the point halfway is (5, 2.5, 3.75).
  struct Case {
    int block;
    float u, v;
    Xyz want;
  } cases[] = {
      {plane, 0, 0, {2, 0, 0}},  // the first curve at t = 0.2
      {plane, 1, 0, {8, 0, 0}},
      {plane, 0.5f, 0, {5, 0, 0}},
      {plane, 0, 1, {0, 5, 1}},  // the second curve
      {plane, 1, 1, {10, 5, 1}},
      {plane, 0.5f, 0.4f, {0.6 * 5 + 0.4 * 5, 2, 0.4}},
      {twisted, 0, 1, {10, 5, 10}},
      {twisted, 1, 1, {0, 5, 0}},
      {twisted, 0.25f, 0.5f, {0.5 * 2.5 + 0.5 * 7.5, 2.5, 0.5 * 7.5}},
  };
  // Both flags are false although u and v change from row to row, so a ruled surface has to be
  // evaluated in full whatever they say.
  for (const Case& c : cases)
    expect_near(bandraster::evsurf(c.block, c.u, c.v, false, false), c.want, 1e-5,
                "block " + std::to_string(c.block) + " u=" + std::to_string(c.u) + " v=" + std::to_string(c.v));
}

TEST_F(SurfaceEval, TheRevolutionEvaluatesOnlyWhatTheFlagsSayIsNew) {
  const Xyz a = {0, 0, 0}, d = {0, 0, 1};
  const std::vector<int> blocks =
      read_surfaces(revolution(a, d, {1, 0, 0}, EntityFile().segment(0, 1, {2, 0, 0}, {2, 0, 10})).text() +
                    revolution(a, d, {1, 0, 0}, EntityFile().segment(0, 1, {5, 0, 0}, {5, 0, 10})).text());
  const int narrow = blocks.at(0), wide = blocks.at(1);
  auto ring = [](double r, double z, double v) { return Xyz{r * std::cos(v), r * std::sin(v), z}; };
  // The rows form one sequence and depend on what earlier rows left behind, so they cannot be
  // reordered. In the second row the height stays 10 x 0.5 = 5 although u is now 0.2. The return
  // to narrow at the end takes both parameters again, so only the last surface is remembered.
  struct Step {
    int block;
    float u, v;
    bool new_u, new_v;
    Xyz want;
  } steps[] = {
      {narrow, 0.5f, 1, false, false, ring(2, 5, 1)},  // the first evaluation takes both
      {narrow, 0.2f, 1, false, true, ring(2, 5, 1)},   // the profile point of u = 0.5 again
      {narrow, 0.2f, 2, false, true, ring(2, 5, 2)},
      {narrow, 0.2f, 3, true, false, ring(2, 2, 2)},  // the rotation of v = 2 again
      {narrow, 0.7f, 3, true, true, ring(2, 7, 3)},
      {wide, 0.1f, 0, false, false, ring(5, 1, 0)},  // another surface takes both
      {wide, 0.9f, 1, false, false, ring(5, 1, 0)},
      {narrow, 0.3f, 0.5f, false, false, ring(2, 3, 0.5)},
  };
  for (const Step& s : steps)
    expect_near(bandraster::evsurf(s.block, s.u, s.v, s.new_u, s.new_v), s.want, 1e-5,
                "u=" + std::to_string(s.u) + " v=" + std::to_string(s.v));
}

TEST_F(SurfaceEval, TheCurrentSurfaceIsCheckedAndBadBlocksAreFatal) {
  const int block = read_surface(Sphere().file());
  bandraster::current_surface() = {block, bandraster::kTypeRevolution};
  const CurvePoint p = bandraster::evsurf_current(0.5f, 1, true, true);
  EXPECT_EQ(p, bandraster::evsurf(block, 0.5f, 1, true, true));
  CurvePoint q{};
  bandraster::store_surface_point(block, 0.5f, 1, q);
  EXPECT_EQ(q, p);

  // The block is still a surface of revolution, type 11, so the type recorded beside it no longer
  // agrees and the call stops.
  bandraster::current_surface().type = bandraster::kTypeRuled;
  EXPECT_EQ(stop_of([] { bandraster::evsurf_current(0, 0, true, true); }), "chktpb : Bloc type 11 <> 13");
  const int segment = bandraster::alltyp(bandraster::kTypeSegment);
  EXPECT_EQ(stop_of([&] { bandraster::evsurf(segment, 0, 0, true, true); }), "evsurf : type 27 unknown");
  // Address 0 is also what read_surface returns when nothing was read, so evaluating after a
  // failed read ends in this stop.
  EXPECT_EQ(stop_of([] { bandraster::evsurf(0, 0, 0, true, true); }), "btbtyp : Invalid address: 0");
}

}  // namespace
