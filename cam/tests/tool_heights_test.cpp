#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cam/polyline_base.h"
#include "cam/tests/part_zone.h"
#include "cam/tool_heights.h"
#include "tests/support/cam_fixtures.h"
#include "tests/support/child_process.h"
#include "tests/support/part_model_fixtures.h"
#include "tests/support/tool_height_oracle.h"

namespace {

using camtest::PartZone;
using testkit::BaseFacet;
using testkit::Point3f;
using testkit::PolylineBase;
using Facets = std::vector<BaseFacet>;

constexpr float kTolerance = 0.06f;  // the base's tool-height tolerance after loading

Facets square(float half, float z) {
  return {testkit::polygon_facet({{-half, -half, z}, {half, -half, z}, {half, half, z}, {-half, half, z}})};
}

// z = 0.5 x + 0.2 y + 1 over [-15, 15] squared.
Facets tilted() {
  const auto z = [](float x, float y) { return 0.5f * x + 0.2f * y + 1.0f; };
  return {testkit::polygon_facet({{-15, -15, z(-15, -15)}, {15, -15, z(15, -15)}, {15, 15, z(15, 15)},
                                  {-15, 15, z(-15, 15)}})};
}

// A pyramid of height 6 over [-10, 10] squared.
Facets peaked() {
  const Point3f apex{0, 0, 6};
  const Point3f c[4] = {{-10, -10, 0}, {10, -10, 0}, {10, 10, 0}, {-10, 10, 0}};
  Facets f;
  for (int i = 0; i < 4; ++i) f.push_back(testkit::polygon_facet({c[i], c[(i + 1) % 4], apex}));
  return f;
}

Facets reversed(Facets facets) {
  for (auto& f : facets) std::reverse(f.points.begin(), f.points.end());
  return facets;
}

// splitmix64: the same meshes and points on every platform.
struct Random {
  std::uint64_t state;
  float uniform(float lo, float hi) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return lo + (hi - lo) * static_cast<float>(z >> 40) / 16777216.0f;
  }
};

// Two triangles per cell of a height field of n x n cells, each cell split along a random
// diagonal.
Facets height_field(int n, float cell, Random& random, float (*height)(int, int, Random&)) {
  std::vector<float> z;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) z.push_back(height(i, j, random));
  const auto p = [&](int i, int j) {
    return Point3f{i * cell, j * cell, z[static_cast<size_t>(j * (n + 1) + i)]};
  };
  Facets f;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const Point3f a = p(i, j), b = p(i + 1, j), c = p(i + 1, j + 1), d = p(i, j + 1);
      if (random.uniform(0, 1) < 0.5f) {
        f.push_back(testkit::polygon_facet({a, b, c}));
        f.push_back(testkit::polygon_facet({a, c, d}));
      } else {
        f.push_back(testkit::polygon_facet({a, b, d}));
        f.push_back(testkit::polygon_facet({b, c, d}));
      }
    }
  return f;
}

// Rough: cells of 2 with heights anywhere within 1.5 of 0.
Facets rough_mesh(Random& random) {
  return height_field(12, 2.0f, random, [](int, int, Random& r) { return r.uniform(-1.5f, 1.5f); });
}

// Steep: cells of 1.5 on terraces 7 apart, with walls of slope up to 10 between them.
Facets steep_mesh(Random& random) {
  return height_field(14, 1.5f, random, [](int i, int j, Random& r) {
    return 7.0f * static_cast<float>((i / 3 + j / 4) % 3) + r.uniform(-1.0f, 1.0f);
  });
}

// Spiky: triangles of any orientation, steep ones and overhangs among them.
Facets spiky_mesh(Random& random) {
  Facets f;
  for (int k = 0; k < 70; ++k) {
    const Point3f c{random.uniform(0, 22), random.uniform(0, 22), random.uniform(-4, 4)};
    std::vector<Point3f> t;
    for (int v = 0; v < 3; ++v)
      t.push_back({c.x + random.uniform(-3, 3), c.y + random.uniform(-3, 3), c.z + random.uniform(-5, 5)});
    f.push_back(testkit::polygon_facet(t));
  }
  return f;
}

struct Tool {
  const char* name;
  float corner, flat;
};
constexpr Tool kTools[] = {{"flat", 0.0f, 4.0f}, {"ball", 3.0f, 0.0f}, {"bull-nose", 1.5f, 3.0f}};

struct Surface {
  const char* name;
  Facets (*make)();
};
const Surface kSurfaces[] = {{"flat", [] { return square(20, 2); }}, {"tilted", tilted}, {"peaked", peaked}};

class ToolHeights : public PartZone {
 protected:
  // One row per facet list, entities 10 on, and the tool of the queries.
  void load(const std::vector<Facets>& rows, float corner, float flat, float offset = 0.0f, int numtool = 0) {
    cam::reset_part_model();  // the catalogue of an earlier load may hold fewer entities
    PolylineBase b;
    for (size_t i = 0; i < rows.size(); ++i) b.add_row(10 + static_cast<int>(i), rows[i], offset);
    b.write(box);
    testkit::catalogue_of(static_cast<int>(rows.size())).write(box);
    ASSERT_EQ(load_base(), 0);
    cam::iniout(corner, flat, numtool);
  }
  float at(float x, float y, float allowance = 0.0f) {
    float z = 1234.0f;
    int flag = -1;
    cam::zoutpt(x, y, allowance, z, flag);
    EXPECT_EQ(flag, 0);
    return z;
  }
  std::vector<cam::ToolPoint> along(float x1, float y1, float x2, float y2, float step = 1.0f,
                                    float allowance = 0.0f) {
    std::vector<cam::ToolPoint> p;
    int count = -1;
    cam::zoutsg(x1, y1, x2, y2, allowance, step, p, count);
    EXPECT_EQ(count, static_cast<int>(p.size()));
    return p;
  }
};

// The height found is never below the exact drop of the tool, and never above the exact drop
// of the tool that meets vertices and edges as the sampled spheres (tolerance added to the
// corner radius, at least 0.2; the ball's circles stand up to 0.002 higher). Where no edge lies
// in the band just outside the tool, which only those spheres reach, it is also within the
// largest lift such a sphere gives over the tool: sqrt(r''^2 - r'^2), at the tool's rim.
void expect_within_exact(const Facets& f, float x, float y, float z, float corner, float flat,
                         const std::string& what) {
  constexpr double kPrecision = 1e-4, kCircleLift = 0.002;
  const float sphere = std::max(corner + kTolerance, 0.2f);
  const testkit::Drop exact = testkit::exact_drop(f, x, y, {corner, flat});
  const testkit::Drop spheres = testkit::exact_drop(f, x, y, {corner, flat, sphere});
  EXPECT_GE(z, exact.z - kPrecision) << what << " exact " << exact.z << " contact " << static_cast<int>(exact.contact);
  EXPECT_LE(z, spheres.z + kCircleLift + kPrecision) << what << " with the edge spheres " << spheres.z;
  if (!testkit::edge_in_band(f, x, y, flat + corner, flat + sphere)) {
    const double lift = std::sqrt(double(sphere) * sphere - double(corner) * corner) + kCircleLift;
    EXPECT_LE(z, exact.z + lift + kPrecision) << what << " exact " << exact.z;
  }
}

TEST_F(ToolHeights, PointsAgainstTheExactDrop) {
  const float xs[] = {-23.0f, -16.5f, -9.3f, -2.0f, 0.0f, 3.7f, 10.4f, 17.2f};
  for (const Surface& s : kSurfaces) {
    const Facets f = s.make();
    for (const Tool& t : kTools) {
      load({f}, t.corner, t.flat);
      for (float x : xs)
        for (float y : xs) {
          const std::string what = std::string(s.name) + " " + t.name + " at " + std::to_string(x) + ", " +
                                   std::to_string(y);
          expect_within_exact(f, x, y, at(x, y), t.corner, t.flat, what);
        }
    }
  }
}

TEST_F(ToolHeights, SegmentsAgainstTheExactDrop) {
  struct Segment {
    float x1, y1, x2, y2;
  } segments[] = {{-25, -18, 24, 21}, {-11.5f, 16, 13, -3}, {0.5f, -25, 0.5f, 25}};
  for (const Surface& s : kSurfaces) {
    const Facets f = s.make();
    for (const Tool& t : kTools) {
      load({f}, t.corner, t.flat);
      for (const Segment& g : segments) {
        const auto points = along(g.x1, g.y1, g.x2, g.y2, 1.7f);
        ASSERT_GT(points.size(), 15u);
        EXPECT_NEAR(points.front().x, g.x1, 1e-3);
        EXPECT_NEAR(points.back().y, g.y2, 1e-3);
        for (const auto& p : points)
          expect_within_exact(f, p.x, p.y, p.z, t.corner, t.flat,
                               std::string(s.name) + " " + t.name + " along at " + std::to_string(p.x) + ", " +
                                   std::to_string(p.y));
      }
    }
  }
}

TEST_F(ToolHeights, NeverBelowTheExactDropOnGeneratedMeshes) {
  struct Mesh {
    const char* name;
    Facets (*make)(Random&);
  } meshes[] = {{"rough", rough_mesh}, {"steep", steep_mesh}, {"spiky", spiky_mesh}};
  Random random{2024};
  int contacts[std::size(kTools)][4] = {};
  for (const Mesh& m : meshes) {
    const Facets f = m.make(random);
    for (size_t ti = 0; ti < std::size(kTools); ++ti) {
      const Tool& t = kTools[ti];
      load({f}, t.corner, t.flat);
      for (int k = 0; k < 150; ++k) {
        const float x = random.uniform(-2, 24), y = random.uniform(-2, 24);
        const std::string what = std::string(m.name) + " " + t.name + " at " + std::to_string(x) + ", " +
                                 std::to_string(y);
        expect_within_exact(f, x, y, at(x, y), t.corner, t.flat, what);
        ++contacts[ti][static_cast<int>(testkit::exact_drop(f, x, y, {t.corner, t.flat}).contact)];
      }
      for (int k = 0; k < 3; ++k) {
        const float x1 = random.uniform(-2, 24), y1 = random.uniform(-2, 24);
        const float x2 = random.uniform(-2, 24), y2 = random.uniform(-2, 24);
        for (const auto& p : along(x1, y1, x2, y2, 0.9f))
          expect_within_exact(f, p.x, p.y, p.z, t.corner, t.flat,
                              std::string(m.name) + " " + t.name + " along at " + std::to_string(p.x) + ", " +
                                  std::to_string(p.y));
      }
    }
  }
  // Each tool met every kind of contact.
  for (size_t ti = 0; ti < std::size(kTools); ++ti)
    for (testkit::Contact c : {testkit::Contact::vertex, testkit::Contact::edge, testkit::Contact::facet})
      EXPECT_GT(contacts[ti][static_cast<int>(c)], 0) << kTools[ti].name << " contact " << static_cast<int>(c);
}

TEST_F(ToolHeights, SteepEdgeAcrossTheBorderOfTheSamplingWindow) {
  // A wall whose steep edge leaves the tool's reach (and the sampling window) just before one
  // of its samples: the true contact lies on the chord that crosses the border, almost a
  // chord above the last sample inside. Only the sample beyond the border covers it.
  for (const Tool& t : kTools) {
    const float border = t.flat + t.corner, height = 10.0f, run = 0.04f;
    const float sphere = std::max(t.corner + kTolerance, 0.2f);
    const float step = 2.0f * std::sqrt(sphere * sphere - t.corner * t.corner);
    const int chords = static_cast<int>(std::sqrt(run * run + height * height) / step) + 1;
    const float crossing = (std::floor(0.5f * chords) + 0.9f) / chords;  // of the edge
    const Point3f a{border - run * crossing, 0, 0}, b{border + run * (1 - crossing), 0, height};
    const Facets f = {testkit::polygon_facet({a, b, {border + 3, 0, 0}})};
    load({f}, t.corner, t.flat);
    expect_within_exact(f, 0, 0, at(0, 0), t.corner, t.flat, std::string(t.name) + " at a point");
    const auto points = along(0, 0, 0, 5);
    ASSERT_FALSE(points.empty());
    expect_within_exact(f, 0, 0, points.front().z, t.corner, t.flat, std::string(t.name) + " along");
    EXPECT_EQ(testkit::exact_drop(f, 0, 0, {t.corner, t.flat}).contact, testkit::Contact::edge) << t.name;
  }
}

TEST_F(ToolHeights, NearlyLevelFacetUnderAWideTool) {
  // Far from any edge the facet alone holds the tool, at its uphill rim: however small the
  // tilt, the corner circle is moved towards it.
  for (float slope : {0.0003f, 0.0008f, 0.002f}) {
    const auto z = [&](float x, float y) { return slope * (x + 0.5f * y) + 1.0f; };
    const Facets f = {testkit::polygon_facet(
        {{-60, -60, z(-60, -60)}, {60, -60, z(60, -60)}, {60, 60, z(60, 60)}, {-60, 60, z(-60, 60)}})};
    for (const Tool& t : {Tool{"flat", 0.0f, 10.0f}, Tool{"bull-nose", 2.0f, 20.0f}}) {
      load({f}, t.corner, t.flat);
      for (float x : {-15.0f, 0.0f, 12.5f}) {
        const double exact = testkit::exact_drop(f, x, 0.5f * x, {t.corner, t.flat}).z;
        EXPECT_NEAR(at(x, 0.5f * x), exact, 1e-4) << "slope " << slope << " " << t.name << " at " << x;
        for (const auto& p : along(x, -10, x, 10, 2.5f))
          EXPECT_NEAR(p.z, testkit::exact_drop(f, p.x, p.y, {t.corner, t.flat}).z, 1e-4)
              << "slope " << slope << " " << t.name << " along at " << p.x << ", " << p.y;
      }
    }
  }
}

TEST_F(ToolHeights, OffsetVertexNextToTheSection) {
  // A steep facet (z = 10 x) whose corner at y = -10, once offset for the tool, lies within
  // 0.001 of the section: the facet alone holds the tool along the section, at its plane.
  const Facets f = {testkit::polygon_facet({{0, -10, 0}, {10, 10, 100}, {-10, 10, -100}})};
  for (const Tool& t : {Tool{"ball", 1.0f, 0.0f}, Tool{"bull-nose", 1.0f, 2.0f}}) {
    load({f}, t.corner, t.flat);
    const Point3f n = f[0].normal;
    const float corner_x = t.corner * n.x + (t.flat > 0 ? t.flat * n.x / std::hypot(n.x, n.y) : 0.0f);
    for (float d : {-0.0009f, -0.0004f, 0.0f, 0.0005f, 0.0009f}) {
      const float u = corner_x + d;
      for (float y : {-5.0f, 0.0f, 5.0f}) {
        const testkit::Drop exact = testkit::exact_drop(f, u, y, {t.corner, t.flat});
        ASSERT_EQ(exact.contact, testkit::Contact::facet);
        EXPECT_NEAR(at(u, y), exact.z, 1e-4) << t.name << " " << d << " at " << y;
      }
      for (const auto& p : along(u, -6, u, 6, 2.0f))
        EXPECT_NEAR(p.z, testkit::exact_drop(f, p.x, p.y, {t.corner, t.flat}).z, 1e-4)
            << t.name << " " << d << " along at " << p.y;
    }
  }
}

TEST_F(ToolHeights, ALargeBaseGivesTheSameHeights) {
  // A rough patch alone, then stored past a million and a half values of facets far off: the
  // heights over it are the same, and come from memory even when base.res goes.
  Random random{7};
  const Facets patch = rough_mesh(random);
  Facets filler;
  for (int i = 0; i < 93750; ++i) {  // 16 values each
    const float x = 1000.0f + static_cast<float>(i % 300), y = static_cast<float>(i / 300);
    filler.push_back(testkit::polygon_facet({{x, y, 0}, {x + 1, y, 0}, {x, y + 1, 1}}));
  }
  const auto heights = [&] {
    std::vector<float> z;
    for (int k = 0; k < 40; ++k) z.push_back(at(random.uniform(0, 24), random.uniform(0, 24)));
    for (const auto& p : along(-1, 3, 25, 20, 0.7f)) z.push_back(p.z);
    return z;
  };
  const Random start = random;
  load({patch}, 1.5f, 3.0f);
  const std::vector<float> alone = heights();
  size_t before_patch = 0;
  for (const BaseFacet& f : filler) before_patch += 4 + 3 * f.points.size();
  ASSERT_EQ(before_patch, 1500000u);
  load({filler, patch}, 1.5f, 3.0f);
  random = start;
  EXPECT_EQ(heights(), alone);
  std::filesystem::resize_file(box.zone() / "base.res", 0);
  random = start;
  EXPECT_EQ(heights(), alone);
}

TEST_F(ToolHeights, ToolOverTheMiddleOfALargeFacet) {
  // No edge lies within reach of the tool: only the facet's interior holds it up.
  load({square(50, 0)}, 0.0f, 5.0f);
  EXPECT_FLOAT_EQ(at(0, 0), 0.0f);
  EXPECT_FLOAT_EQ(at(44.7f, 0), 0.0f);  // the edge 5.3 away: no sample within 5.198
  EXPECT_FLOAT_EQ(at(46.0f, 0), 0.2f);  // the edge 4 away: a sphere of the minimum radius
  for (const auto& p : along(-30, -20, 30, 25)) EXPECT_FLOAT_EQ(p.z, 0.0f) << p.x << ", " << p.y;
  cam::iniout(3.0f, 0.0f, 0);
  EXPECT_FLOAT_EQ(at(0, 0), 3.0f);  // a ball of radius 3
  EXPECT_FLOAT_EQ(at(0, 0, 0.5f), 3.5f);
}

TEST_F(ToolHeights, EdgeOnTheBorderOfTheSamplingWindow) {
  // An edge running almost along Y on the far border of the window (x = 103 for a ball of 3
  // at x = 100), one float step either side of it: the samples whose x rounds onto the border
  // lie in the window and hold the tool up.
  const float below = std::nextafter(103.0f, 0.0f), above = std::nextafter(103.0f, 200.0f);
  const Point3f a{below, -20, 0}, b{above, 20, 0};
  load({{testkit::polygon_facet({a, b, {120, 20, 0}, {120, -20, 0}})}}, 3.0f, 0.0f);
  // The edge's samples: fractions j / k of the edge, spaced by the chord of sagitta 0.06 on
  // spheres of 3.06, those inside the window and one beyond it at each end.
  const float r2 = kTolerance + 3.0f, step = 2.0f * std::sqrt(r2 * r2 - 9.0f);
  const float ex = b.x - a.x, ey = b.y - a.y;
  const int k = static_cast<int>(std::sqrt(ex * ex + ey * ey) / step) + 1;
  const auto sample = [&](int j, float& x, float& y) {
    const float t = static_cast<float>(j) / static_cast<float>(k);
    x = a.x + t * ex;
    y = a.y + t * ey;
  };
  int first = k + 1, last = -1;  // the samples inside the window, to which one beyond each end is added
  for (int j = 0; j <= k; ++j) {
    float x, y;
    sample(j, x, y);
    if (x < 97.0f || x > 103.0f || y < 2.0f || y > 8.0f) continue;
    first = std::min(first, j);
    last = j;
  }
  ASSERT_GE(last, first);
  float expected = cam::kNoHeight;
  for (int j = std::max(first - 1, 0); j <= std::min(last + 1, k); ++j) {
    float x, y;
    sample(j, x, y);
    const float c = std::sqrt(std::max(r2 * r2 - (x - 100.0f) * (x - 100.0f), 0.0f)), q = std::fabs(y - 5.0f);
    if (c > q) expected = std::max(expected, std::sqrt(c * c - q * q + 0.000004f));
  }
  ASSERT_GT(expected, 0.0f);
  EXPECT_NEAR(at(100.0f, 5.0f), expected, 1e-5);
}

TEST_F(ToolHeights, RowOffsetLiftsTheFacets) {
  // With a unit scale of 2 the computation frame is twice the file's units: the facet stands
  // at 2 and the row offset of 0.25 is 0.5.
  testkit::write_zone_units(box, 2.0f);
  box.write(box.zone() / "outil7.mul", frame_file(0, 0, 0, false));
  apply();
  load({square(30, 1)}, 1.0f, 2.0f, 0.25f, 7);
  EXPECT_FLOAT_EQ(at(0, 0), 3.5f);
}

TEST_F(ToolHeights, NothingUnderTheTool) {
  load({square(5, 0)}, 1.0f, 2.0f);
  EXPECT_EQ(at(30, 30), cam::kNoHeight);
  for (const auto& p : along(30, 30, 40, 40)) EXPECT_EQ(p.z, cam::kNoHeight);
  cam::reset_polyline_base();  // no base at all
  EXPECT_EQ(at(0, 0), cam::kNoHeight);
}

TEST_F(ToolHeights, TranslatingThePartShiftsTheHeights) {
  const float dx = 13.25f, dy = -7.5f, dz = 4.0f;
  for (const Tool& t : kTools) {
    std::vector<float> before;
    load({peaked(), tilted()}, t.corner, t.flat);
    for (float x = -14.0f; x <= 14.0f; x += 3.5f) before.push_back(at(x, 0.3f * x + 1.0f));
    load({testkit::translated(peaked(), dx, dy, dz), testkit::translated(tilted(), dx, dy, dz)}, t.corner, t.flat);
    size_t i = 0;
    for (float x = -14.0f; x <= 14.0f; x += 3.5f, ++i)
      EXPECT_NEAR(at(x + dx, 0.3f * x + 1.0f + dy), before[i] + dz, 2e-3) << t.name << " x " << x;
  }
}

TEST_F(ToolHeights, ReversedFacetsChangeNothing) {
  for (const Tool& t : kTools) {
    load({peaked()}, t.corner, t.flat);
    const auto forward = along(-14, -9, 12, 13, 0.8f);
    load({reversed(peaked())}, t.corner, t.flat);
    const auto backward = along(-14, -9, 12, 13, 0.8f);
    ASSERT_EQ(forward.size(), backward.size());
    for (size_t i = 0; i < forward.size(); ++i) EXPECT_NEAR(forward[i].z, backward[i].z, 1e-3) << t.name << " " << i;
  }
}

TEST_F(ToolHeights, BreaksSeparatePolygonsOfOneFacet) {
  // Two squares stored as one facet, a break between them, stand as the two facets would.
  const Facets apart = {testkit::polygon_facet({{-10, -10, 0}, {10, -10, 0}, {10, -4, 0}, {-10, -4, 0}}),
                        testkit::polygon_facet({{-10, 4, 0}, {10, 4, 0}, {10, 10, 0}, {-10, 10, 0}})};
  BaseFacet joined = apart[0];
  joined.points.push_back({99999.0f, 99999.0f, 99999.0f});
  joined.points.insert(joined.points.end(), apart[1].points.begin(), apart[1].points.end());
  std::vector<float> expected;
  load({apart}, 1.0f, 1.5f);
  for (float y = -12.0f; y <= 12.0f; y += 0.75f) expected.push_back(at(1.3f, y));
  const auto along_apart = along(-3, -12, 4, 12, 0.5f);
  load({{joined}}, 1.0f, 1.5f);
  size_t i = 0;
  for (float y = -12.0f; y <= 12.0f; y += 0.75f, ++i) EXPECT_NEAR(at(1.3f, y), expected[i], 1e-4) << y;
  const auto along_joined = along(-3, -12, 4, 12, 0.5f);
  ASSERT_EQ(along_joined.size(), along_apart.size());
  for (size_t k = 0; k < along_joined.size(); ++k) EXPECT_NEAR(along_joined[k].z, along_apart[k].z, 1e-4) << k;
  EXPECT_FLOAT_EQ(at(0, 0), cam::kNoHeight);  // the gap between them is wider than the tool
}

TEST_F(ToolHeights, LargerAllowanceNeverLowers) {
  for (const Surface& s : kSurfaces) {
    for (const Tool& t : kTools) {
      load({s.make()}, t.corner, t.flat);
      for (float x = -19.0f; x <= 19.0f; x += 2.7f) {
        float previous = cam::kNoHeight;
        for (float a : {0.0f, 0.25f, 0.5f, 1.0f, 2.0f}) {
          const float z = at(x, 0.6f * x - 1.0f, a);
          EXPECT_GE(z, previous - 1e-4f) << s.name << " " << t.name << " x " << x << " allowance " << a;
          previous = z;
        }
      }
    }
  }
}

TEST_F(ToolHeights, HeightsAreInTheComputationFrame) {
  box.write(box.zone() / "outil7.mul", frame_file(10, 0, 2, false));
  load({peaked()}, 1.5f, 3.0f, 0.0f, 7);
  // Model point (x, y, z) is (x - 10, y, z - 2) in the computation frame of tool 7.
  for (float x : {-6.0f, 0.0f, 2.5f})
    expect_within_exact(peaked(), x, 1.0f, at(x - 10.0f, 1.0f) + 2.0f, 1.5f, 3.0f, "view frame at " + std::to_string(x));
}

TEST_F(ToolHeights, SegmentSampling) {
  load({square(200, 0)}, 1.0f, 1.0f);
  float step = 1.0f;
  std::vector<cam::ToolPoint> p;
  int count = 0;
  cam::zoutsg(0, 0, 150, 200, 0.0f, step, p, count);  // length 250: three chunks of 85 samples
  EXPECT_EQ(count, 253);
  EXPECT_NEAR(p[84].x, 50.0f, 1e-3);  // the second chunk starts where the first ended
  EXPECT_NEAR(p[84].y, 66.667f, 1e-3);
  step = 0.0f;
  cam::zoutsg(0, 0, 3, 4, 0.0f, step, p, count);
  EXPECT_EQ(step, 1.0f);
  EXPECT_EQ(count, 7);
  cam::zoutsg(2, 3, 2.005f, 3.001f, 0.0f, step, p, count);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(p[0].z, p[1].z);
  EXPECT_EQ(p[1].x, 2.005f);
  step = -0.5f;  // counted by its size
  cam::zoutsg(0, 0, 3, 4, 0.0f, step, p, count);
  EXPECT_EQ(count, 12);
  const float h = p[0].z;
  float highest = 0;
  step = 1.0f;
  cam::zoutmx(-250, 0, -150, 0, highest, -7.0f, 0.0f, step, p);  // partly off the part
  EXPECT_FLOAT_EQ(highest, h + kTolerance);  // beside the edge the tool meets its spheres
  EXPECT_EQ(p.front().z, -7.0f);
  cam::zoutmx(-350, 0, -300, 0, highest, -7.0f, 0.0f, step, p);
  EXPECT_EQ(highest, -7.0f);
}

TEST_F(ToolHeights, EdgeSampleOverflow) {
  // Fifty edges across the tool, sampled every 0.006 with a tolerance of 1e-6.
  Facets f;
  for (int i = 0; i < 50; ++i) {
    const float y = -5.0f + 0.2f * static_cast<float>(i);
    f.push_back(testkit::polygon_facet({{-30, y, 0}, {30, y, 0}, {30, y + 0.1f, 0}}));
  }
  load({f}, 5.0f, 0.0f);
  cam::fixtol(1e-6f);
  auto r = testkit::run_in_child([] {
    float z = 1234.0f;
    int flag = 0;
    cam::zoutpt(0, 0, 0.0f, z, flag);
    std::vector<cam::ToolPoint> p(3, {1, 1, 1});
    int count = -1;
    float step = 1.0f;
    cam::zoutsg(-10, 0, 10, 0, 0.0f, step, p, count);
    std::printf("[%d %.1f %d %zu]\n", flag, z, count, p.size());
  });
  EXPECT_EQ(r.out, " ncermax\n ncermax\n[1 -99999.0 0 0]\n");
  cam::fixtol(kTolerance);
  EXPECT_GT(at(0, 0), 4.9f);
}

TEST_F(ToolHeights, LargeNegativeAllowanceStaysDefined) {
  load({peaked(), square(20, -1)}, 1.0f, 0.0f);
  const float z = at(3, 2, -10.0f);
  EXPECT_TRUE(std::isfinite(z));
  for (const auto& p : along(-12, -12, 12, 12, 1.0f, -10.0f)) EXPECT_TRUE(std::isfinite(p.z));
  load({square(20, 0)}, 1.0f, 2.0f);
  EXPECT_NEAR(at(0, 0, -10.0f), -9.0f, 1e-4);  // the facet moved down by the corner radius
}

TEST_F(ToolHeights, BaseDump) {
  PolylineBase b;
  b.add_row(10, square(1, 0), 0.5f);
  b.add_row(11, square(1, 0));
  b.write(box);
  testkit::PartModel m = testkit::catalogue_of(2);
  m.set_field(11, 3, 3.0f);
  m.write(box);
  ASSERT_EQ(load_base(), 0);
  const std::string dir = testkit::make_temp_dir("kvn_dump");
  auto r = testkit::run_in_child([&] {
    if (::chdir(dir.c_str()) != 0) return;
    cam::ecr900(31, 1.0f, 0.0f);
  });
  EXPECT_EQ(r.out, " -1.0 1.0 -1.0 1.0 1 20 10 2\n");
  std::string expected = "     2.000         0         0     0\r\n";
  for (const char* corner : {"    -1.000    -1.000     1.500    -2\r\n", "     1.000    -1.000     1.500    -2\r\n",
                             "     1.000     1.000     1.500    -2\r\n", "    -1.000     1.000     1.500    -2\r\n",
                             "    -1.000    -1.000     1.500    -2\r\n"})
    expected += corner;
  expected += " 99999.000 99999.000 99999.000  9999\r\n";
  std::ifstream in(dir + "/outil900.res", std::ios::binary);
  const std::string dump((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(dump, expected);
  std::filesystem::remove_all(dir);
}

TEST_F(ToolHeights, ProfileLifting) {
  using P = std::vector<cam::ToolPoint>;
  struct Case {
    const char* what;
    void (*fn)(float, P&, int, int&, int);
    float floor;
    P in;
    int swap;
    P out;
    int flag;
  } cases[] = {
      {"relev1 lifts over the floor", cam::relev1, 10.0f, {{1, 2, 3}, {2, 2, 4}, {3, 2, 5}}, 1,
       {{2, 1, 5.1f}, {2, 2, 5.2f}, {2, 3, 5.1f}}, 1},
      {"relev1 floor below the profile", cam::relev1, 4.0f, {{1, 2, -99999}, {2, 2, 5}}, 0,
       {{1, 2, 4}, {2, 2, 5}}, 0},
      {"relev1 too steep", cam::relev1, 10.0f, {{0, 0, 9}, {1, 0, 1}, {2, 0, 1}}, 0,
       {{0, 0, 9}, {1, 0, 1}, {2, 0, 1}}, 0},
      {"relev2 from the lower end", cam::relev2, 0.0f, {{0, 0, 1}, {1, 0, 0.5f}, {2, 0, 2}}, 0,
       {{0, 0, 1}, {1, 0, 1.1f}, {2, 0, 2.1f}}, 1},
      {"relev2 from the lower end at the back", cam::relev2, 0.0f, {{0, 0, 2}, {1, 0, 0.5f}, {2, 0, 1}}, 0,
       {{0, 0, 2.1f}, {1, 0, 1.1f}, {2, 0, 1}}, 1},
      {"relev2 too steep", cam::relev2, 0.0f, {{0, 0, 1}, {1, 0, 4}, {2, 0, 1}}, 0,
       {{0, 0, 1}, {1, 0, 4}, {2, 0, 1}}, 0},
  };
  for (auto& c : cases) {
    int flag = -1;
    c.fn(c.floor, c.in, static_cast<int>(c.in.size()), flag, c.swap);
    EXPECT_EQ(flag, c.flag) << c.what;
    for (size_t i = 0; i < c.out.size(); ++i) {
      EXPECT_FLOAT_EQ(c.in[i].x, c.out[i].x) << c.what << " " << i;
      EXPECT_FLOAT_EQ(c.in[i].y, c.out[i].y) << c.what << " " << i;
      EXPECT_FLOAT_EQ(c.in[i].z, c.out[i].z) << c.what << " " << i;
    }
  }
}

}  // namespace
