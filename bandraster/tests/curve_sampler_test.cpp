#include "bandraster/curve_sampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "bandraster/entity_reader.h"
#include "bandraster/entity_store.h"
#include "bandraster/tests/band_test_support.h"
#include "sys/numbered_units.h"
#include "tests/support/entity_files.h"

namespace {

using bandraster::CurvePoint;
using bandtest::BandTest;
using testkit::EntityFile;

constexpr double kPi = 3.14159265358979323846;
constexpr float kSep = bandraster::kCurveSeparator;
const CurvePoint kSeparator = {kSep, kSep, kSep};

class CurveSampler : public BandTest {
 protected:
  std::vector<CurvePoint> sample(const EntityFile& f, float scale = 1.0f, int capacity = 10000, int want_status = 0) {
    const std::string name = tmp_file("c0", f.text());
    std::vector<CurvePoint> points;
    EXPECT_EQ(bandraster::trtcrv(scale, name, capacity, points, 0.01f), want_status);
    return points;
  }
  static std::vector<CurvePoint> xy(std::initializer_list<std::array<float, 2>> p) {
    std::vector<CurvePoint> out;
    for (const auto& q : p) out.push_back(q[0] == kSep ? kSeparator : CurvePoint{q[0], q[1], 0.0f});
    return out;
  }
};

// The largest distance of the chords between consecutive points of a chain from a circle.
float largest_sagitta(const std::vector<CurvePoint>& p, float cx, float cy, float r) {
  float worst = 0;
  for (std::size_t i = 0; i + 1 < p.size(); ++i) {
    if (p[i + 1][2] > 90000 || p[i][2] > 90000) continue;
    const float mx = (p[i][0] + p[i + 1][0]) / 2 - cx, my = (p[i][1] + p[i + 1][1]) / 2 - cy;
    worst = std::max(worst, r - std::hypot(mx, my));
  }
  return worst;
}

TEST_F(CurveSampler, PolylinesKeepTheirCornersAndChainsJoin) {
  const EntityFile two = EntityFile()
                             .polyline3d({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}})
                             .polyline3d({{10, 10.0005, 0}, {0, 10, 0}})  // starts within 0.001
                             .polyline3d({{0, 10, 0}, {0, 0.5, 0}});
  // Ten points or fewer: no final join.
  EXPECT_EQ(sample(two), xy({{0, 0}, {10, 0}, {10, 10}, {kSep}, {10, 10.0005f}, {0, 10}, {kSep}, {0, 10}, {0, 0.5f},
                             {kSep}}));
  // Eleven: the chains become one, each joint taken from the later chain.
  const EntityFile three = EntityFile(two).polyline2d({{5, 5}, {6, 6}});
  EXPECT_EQ(sample(three), xy({{0, 0}, {10, 0}, {10, 10.0005f}, {0, 10}, {0, 0.5f}, {kSep}, {5, 5}, {6, 6}, {kSep}}));
}

TEST_F(CurveSampler, StraightAndShortCurves) {
  // A straight Bezier gets int(L / 20) + 2 points, evenly spaced, and a separator.
  const std::vector<CurvePoint> line = sample(EntityFile().bezier({{0, 0, 0}, {50, 0, 0}, {100, 0, 0}}));
  ASSERT_EQ(line.size(), 8u);
  for (int k = 0; k < 7; ++k) EXPECT_NEAR(line[static_cast<std::size_t>(k)][0], 100.0f * k / 6, 1e-4) << k;
  EXPECT_EQ(line[7], kSeparator);
  // A Bezier shorter than 0.003 adds nothing; the first span of a polyline is always kept,
  // later short spans are left out.
  EXPECT_EQ(sample(EntityFile().bezier({{0, 0, 0}, {0.002, 0, 0}})), std::vector<CurvePoint>{});
  EXPECT_EQ(sample(EntityFile().polyline2d({{0, 0}, {0.002, 0}, {0.002, 0.001}, {5, 0.001}})),
            xy({{0, 0}, {0.002f, 0}, {0.002f, 0.001f}, {5, 0.001f}, {kSep}}));
}

TEST_F(CurveSampler, FileTypesOneAndTwo) {
  // Type 1 is a Bezier curve sampled as type 6: a quarter-like curve with many points and one
  // separator, not a polyline of its control points.
  const std::vector<testkit::Xyz> control = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}};
  const std::vector<CurvePoint> six = sample(EntityFile().bezier(control, 6));
  ASSERT_GT(six.size(), 10u);
  EXPECT_EQ(sample(EntityFile().bezier(control, 1)), six);
  EXPECT_EQ(six[six.size() - 2], (CurvePoint{10, 10, 0}));
  // Type 1 of several rows is a 2-D polyline of x y pairs, sampled span by span (its corners
  // and one separator at its end).
  EntityFile rows;
  rows.header(3, 2, 1).line({0, 0}).line({4, 0}).line({4, 3});
  EXPECT_EQ(sample(rows), xy({{0, 0}, {4, 0}, {4, 3}, {kSep}}));
  EXPECT_EQ(sample(EntityFile().polyline2d({{0, 0}, {4, 0}, {4, 3}})), xy({{0, 0}, {4, 0}, {4, 3}, {kSep}}));
}

TEST_F(CurveSampler, ScaleRecords) {
  // Sides that stay shorter than 20 when scaled, so that they keep two points each.
  const EntityFile square = testkit::closed_polyline({{0, 0}, {2, 0}, {2, 1.5}, {0, 1.5}});
  struct Case {
    float caller_scale;
    double record;
    float factor;
  } cases[] = {{1.0f, 0, 1.0f}, {2.0f, 0, 1.0f}, {1.0f, 2.0, 2.0f}, {2.0f, 3.0, 3.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    EntityFile f;
    if (c.record != 0) f.scale(c.record);
    const std::vector<CurvePoint> got = sample(EntityFile(f).append(square), c.caller_scale);
    const float s = c.factor;
    EXPECT_EQ(got, xy({{0, 0}, {2 * s, 0}, {2 * s, 1.5f * s}, {0, 1.5f * s}, {0, 0}, {kSep}}));
  }
}

TEST_F(CurveSampler, ArcsAreSampledWithinTheChordTolerance) {
  const std::vector<CurvePoint> circle = sample(EntityFile().arc(0, 2 * kPi, 10, {3, 4, 1}));
  ASSERT_GT(circle.size(), 50u);
  EXPECT_EQ(circle.back(), kSeparator);
  const std::vector<CurvePoint> chain(circle.begin(), circle.end() - 1);
  for (const CurvePoint& p : chain) {
    EXPECT_NEAR(std::hypot(p[0] - 3, p[1] - 4), 10.0f, 1e-4);
    EXPECT_EQ(p[2], 1.0f);
  }
  EXPECT_LE(largest_sagitta(chain, 3, 4, 10), 0.0101f);
  EXPECT_NEAR(chain.front()[0], chain.back()[0], 1e-4);
  // The arc's blocks were freed after sampling.
  EXPECT_EQ(bandraster::store_blocks().size(), 2u);

  // A large radius samples with a quarter of the tolerance between triples, but at most 500
  // points.
  const std::vector<CurvePoint> big = sample(EntityFile().arc(0, kPi, 2000, {0, 0, 0}));
  EXPECT_EQ(big.size(), 501u);
}

TEST_F(CurveSampler, NurbsArePieceBySpanAndPowerCurvesOverTheirRange) {
  // A circle of radius 5 as a rational quadratic of four spans.
  const double w = std::sqrt(0.5);
  testkit::NurbsEntity n;
  n.points = {{5, 0, 0, 1}, {5, 5, 0, w}, {0, 5, 0, 1}, {-5, 5, 0, w}, {-5, 0, 0, 1},
              {-5, -5, 0, w}, {0, -5, 0, 1}, {5, -5, 0, w}, {5, 0, 0, 1}};
  n.degree = 2;
  n.rational = 1;
  n.knots = {0, 0, 0, 0.25, 0.25, 0.5, 0.5, 0.75, 0.75, 1, 1, 1};
  const std::vector<CurvePoint> circle = sample(EntityFile().nurbs(n));
  ASSERT_GT(circle.size(), 20u);
  const std::vector<CurvePoint> chain(circle.begin(), circle.end() - 1);
  for (const CurvePoint& p : chain) EXPECT_NEAR(std::hypot(p[0], p[1]), 5.0f, 1e-4);
  // The rational parametrisation spaces the points a little unevenly.
  EXPECT_LE(largest_sagitta(chain, 0, 0, 5), 0.0125f);
  EXPECT_EQ(circle.back(), kSeparator);  // one chain: no separator between the spans
  EXPECT_NEAR(chain.back()[0], 5.0f, 1e-4);
  EXPECT_NEAR(chain.back()[1], 0.0f, 1e-4);

  // (t, t^2) from -1 to 1.
  const std::vector<CurvePoint> parabola = sample(EntityFile().power_range(-1, 1, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
  ASSERT_GT(parabola.size(), 3u);
  EXPECT_EQ(parabola.front(), (CurvePoint{-1, 1, 0}));
  EXPECT_NEAR(parabola[parabola.size() - 2][0], 1.0f, 1e-6);
  for (const CurvePoint& p : std::vector<CurvePoint>(parabola.begin(), parabola.end() - 1)) EXPECT_NEAR(p[1], p[0] * p[0], 1e-5);
}

TEST_F(CurveSampler, TheNurbsOptionFileLeavesKnotsUnclamped) {
  box.write(box.home() / "cfg" / "nurbsopt.dat", "");
  box.set_env("CFGPATH", (box.home() / "cfg").string());
  box.apply_env_here();
  testkit::NurbsEntity n;
  n.points = {{0, 0, 0, 1}, {1, 1, 0, 1}, {2, 0, 0, 1}, {3, 1, 0, 1}};
  n.degree = 3;
  n.t0 = 3;
  n.t1 = 4;
  n.knots = {0, 1, 2, 3, 4, 5, 6, 7};
  sample(EntityFile().nurbs(n));
  EXPECT_EQ(bandraster::current_curve().nurbs.knots, (std::vector<float>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(CurveSampler, AFullListKeepsOnlyThePointsItHolds) {
  std::vector<testkit::Xyz> zigzag;
  for (int i = 0; i < 40; ++i) zigzag.push_back({1.0 * i, (i % 2) * 3.0, 0});
  const std::vector<CurvePoint> got = sample(EntityFile().polyline3d(zigzag), 1.0f, 30, bandraster::kCurvesListFull);
  // Up to capacity - 10 points without a squeeze; the squeeze frees nothing, so the list is
  // full with the 20 points it holds, each of them a corner of the polyline.
  ASSERT_EQ(got.size(), 20u);
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], (CurvePoint{1.0f * i, (i % 2) * 3.0f, 0})) << i;
}

TEST_F(CurveSampler, EntitiesBeyondTheOldTablesAreSampledWhole) {
  // More than 21 control points: a Bezier of 25 along a line keeps them all.
  std::vector<testkit::Xyz> control;
  for (int i = 0; i < 25; ++i) control.push_back({4.0 * i, 0, 0});
  std::vector<CurvePoint> line = sample(EntityFile().bezier(control));
  EXPECT_EQ(bandraster::current_curve().x.size(), 25u);
  EXPECT_NEAR(line[line.size() - 2][0], 96.0f, 1e-3);

  // More than 20000 NURBS control points: a polyline of degree 1 with 20001 of them.
  testkit::NurbsEntity n;
  for (int i = 0; i <= 20000; ++i) n.points.push_back({0.5 * i, (i % 2) * 0.5, 0, 1});
  n.degree = 1;
  n.t1 = 20000;
  for (int i = 0; i <= 20002; ++i) n.knots.push_back(std::clamp(i - 1, 0, 20000));
  std::vector<CurvePoint> zigzag = sample(EntityFile().nurbs(n), 1.0f, 100000);
  // Every corner at least (single-precision parameters up to 20000 bend some spans a little).
  ASSERT_GE(zigzag.size(), 20002u);
  // The last point is taken just below the last knot.
  EXPECT_NEAR(zigzag[zigzag.size() - 2][0], 10000.0f, 1e-2);
  EXPECT_NEAR(zigzag[zigzag.size() - 2][1], 0.0f, 1e-2);
  for (const CurvePoint& p : std::vector<CurvePoint>(zigzag.begin(), zigzag.end() - 1)) EXPECT_TRUE(p[1] >= -1e-3f && p[1] <= 0.501f);

  // More than 30000 samples in one entity: 70 spans of 500 points each.
  testkit::NurbsEntity far;
  for (int i = 0; i <= 70; ++i) far.points.push_back({10000.0 * i, (i % 2) * 10000.0, 0, 1});
  far.degree = 1;
  far.t1 = 70;
  for (int i = 0; i <= 72; ++i) far.knots.push_back(std::clamp(i - 1, 0, 70));
  const std::vector<CurvePoint> many = sample(EntityFile().nurbs(far), 1.0f, 100000);
  EXPECT_EQ(many.size(), 70u * 499 + 2);
  EXPECT_NEAR(many[many.size() - 2][0], 700000.0f, 0.1);
  EXPECT_NEAR(many[many.size() - 2][1], 0.0f, 0.1);
}

TEST_F(CurveSampler, AFileThatCannotBeOpenedGivesNoPoint) {
  std::vector<CurvePoint> points = {{1, 2, 3}};
  EXPECT_EQ(bandraster::trtcrv(1.0f, (box.tmp() / "none").string(), 100, points, 0.01f), bandraster::kCurvesNotOpened);
  EXPECT_TRUE(points.empty());
  // A name that exists but is no file.
  std::filesystem::create_directories(box.tmp() / "c0");
  const std::string dir = (box.tmp() / "c0").string();
  EXPECT_TRUE(sys::fexist(dir));
  points = {{1, 2, 3}};
  EXPECT_EQ(bandraster::trtcrv(1.0f, dir, 100, points, 0.01f), bandraster::kCurvesNotOpened);
  EXPECT_TRUE(points.empty());
}

TEST_F(CurveSampler, EntitiesThatAreNoCurvesOfTheSamplerStopIt) {
  EXPECT_EQ(stop_of([&] { sample(EntityFile().segment(0, 1, {0, 0, 0}, {1, 0, 0})); }),
            "calpoc : type de courbe 27 inconnu");
  EXPECT_EQ(stop_of([&] { sample(EntityFile().composite({EntityFile().segment(0, 1, {0, 0, 0}, {1, 0, 0})})); }),
            "calpoc : type de courbe 15 inconnu");
  // Finite values whose scaled points are not.
  EXPECT_EQ(stop_of([&] { sample(EntityFile().scale(1e30).bezier({{1e10, 0, 0}, {2e10, 0, 0}})); }),
            "calpoc : Invalid point on a curve of type 6");
}

TEST_F(CurveSampler, SqueezeJoinsOnlyAcrossSeparators) {
  struct Case {
    std::vector<CurvePoint> in, out;
  } cases[] = {
      {xy({{0, 0}, {1, 0}, {kSep}, {1, 0.0009f}, {2, 0}}), xy({{0, 0}, {1, 0.0009f}, {2, 0}})},
      {xy({{0, 0}, {1, 0}, {kSep}, {1, 0.002f}, {2, 0}}), xy({{0, 0}, {1, 0}, {kSep}, {1, 0.002f}, {2, 0}})},
      {xy({{0, 0}, {1, 0}, {1, 0}, {2, 0}}), xy({{0, 0}, {1, 0}, {1, 0}, {2, 0}})},  // no separator
      {xy({{0, 0}, {kSep}}), xy({{0, 0}, {kSep}})},  // the last point is always kept
      {xy({{3, 3}}), xy({{3, 3}})},
  };
  for (Case c : cases) {
    bandraster::squeeze_duplicates(c.in);
    EXPECT_EQ(c.in, c.out);
  }
}

}  // namespace
