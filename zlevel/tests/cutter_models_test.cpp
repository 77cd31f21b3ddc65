#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>

#include "tests/support/child_process.h"
#include "zlevel/cutter_models.h"
#include "zlevel/stock_grid.h"
#include "zlevel/vectors.h"

namespace {

using namespace zlevel;

enum Shape { kFlat, kBall, kBull };

std::unique_ptr<CutterMesh> make(Shape s, float corner, float radius) {
  switch (s) {
    case kFlat:
      return make_flat_cutter(radius, 20, 0.1f);
    case kBall:
      return make_ball_cutter(radius, 20, 0.1f);
    default:
      return make_bull_cutter(corner, radius, 20, 0.1f);
  }
}

TEST(CutterMesh, CountsForTheThreeShapes) {
  struct Case {
    Shape shape;
    float corner, radius;
    int pts, facets, edges, first_swept;
    float bottom;
  } cases[] = {
      {kFlat, 0, 5, 34, 64, 96, 48, 0},
      {kFlat, 0, 0.5f, 12, 20, 30, 15, 0},
      {kFlat, 0, 1, 16, 28, 42, 21, 0},
      {kFlat, 0, 50, 102, 200, 300, 150, 0},
      {kFlat, 0, 0.07f, 8, 12, 18, 9, 0},   // two sectors by the chord rule: raised to three
      {kFlat, 0, 0.04f, 8, 12, 18, 9, 0},   // tolerance above the diameter
      {kBall, 0, 5, 82, 160, 240, 48, -4.6194f},
      {kBall, 0, 0.5f, 26, 48, 72, 24, -0.35355f},
      {kBall, 0, 20, 290, 576, 864, 96, -19.6157f},
      {kBall, 0, 50, 730, 1456, 2184, 156, -49.6354f},
      {kBull, 1, 5, 98, 192, 288, 48, -1},
      {kBull, 0.5f, 1, 34, 64, 96, 24, -0.5f},
      {kBull, 5, 20, 254, 504, 756, 84, -5},
      {kBull, 2, 50, 782, 1560, 2340, 156, -2},
  };
  for (const Case& c : cases) {
    auto m = make(c.shape, c.corner, c.radius);
    ASSERT_TRUE(m) << c.shape << " " << c.radius;
    EXPECT_EQ(m->nPts, c.pts) << c.shape << " " << c.radius;
    EXPECT_EQ(static_cast<int>(m->pts.size()), c.pts);
    EXPECT_EQ(m->nFacets, c.facets);
    EXPECT_EQ(static_cast<int>(m->facets.size()), c.facets);
    EXPECT_EQ(m->nEdges, c.edges);
    EXPECT_EQ(static_cast<int>(m->edges.size()), c.edges);
    EXPECT_EQ(m->firstSwept, c.first_swept);
    EXPECT_NEAR(m->pts.back().z, c.bottom, 1e-4f);
    EXPECT_EQ(m->pts.front().z, 20.0f);
    // Every edge joins two facets that both hold its two vertices.
    for (const Edge& e : m->edges) {
      ASSERT_LT(e.a, e.b);
      ASSERT_GE(e.f0, 0);
      ASSERT_GT(e.f1, e.f0);
      for (int f : {e.f0, e.f1}) {
        const int* v = m->facets[f].v;
        int hits = (v[0] == e.a || v[1] == e.a || v[2] == e.a) + (v[0] == e.b || v[1] == e.b || v[2] == e.b);
        EXPECT_EQ(hits, 2);
      }
    }
  }
}

TEST(CutterMesh, GeometryOfTheFacets) {
  for (Shape s : {kFlat, kBall, kBull}) {
    auto m = make(s, 1, 5);
    ASSERT_TRUE(m);
    int sectors = m->firstSwept / 3;
    double volume = 0;
    for (int k = 0; k < m->nFacets; ++k) {
      const Facet& f = m->facets[k];
      Point3 a = m->pts[f.v[0]], b = m->pts[f.v[1]], c = m->pts[f.v[2]];
      // Prepared vertices are in scan order.
      if (f.kind != 0) {
        EXPECT_FALSE(scan_before(b, a));
        EXPECT_FALSE(scan_before(c, b));
      }
      // The normal points out of the solid (a point inside it is on the wrong side) and is
      // the facet's own.
      Point3 inward = Point3(0, 0, 10) - (a + b + c) / 3.0f;
      EXPECT_LT(dot(f.normal, inward), 0) << s << " facet " << k;
      EXPECT_LT(length(cross(f.normal, cross(b - a, c - a))), 1e-4f * length(cross(b - a, c - a)) + 1e-6f);
      EXPECT_NEAR(length(f.normal), 1, 1e-5f);
      volume += std::fabs(half_triple_product(Point3(0, 0, 10), a, b, c)) / 3;
      if (k < sectors) {
        EXPECT_EQ(f.normal.z, 1.0f);
      }
      if (k >= sectors && k < 3 * sectors) {
        EXPECT_EQ(f.normal.z, 0.0f);
        EXPECT_EQ(f.kind, 0);  // the shank is never rasterised
      }
      if (k >= m->nFacets - sectors) {
        EXPECT_EQ(f.normal.z, -1.0f);
      }
      if (k >= m->firstSwept) {
        EXPECT_LT(f.normal.z, 0.0f);
      }
    }
    // Closed, convex and about the solid's volume (height 20 above the reference point).
    double expect = s == kFlat   ? M_PI * 25 * 20
                    : s == kBall ? M_PI * 25 * 20 + 2.0 / 3 * M_PI * 125
                                 : M_PI * 25 * 20 + M_PI * 16 * 1 + M_PI * M_PI * 4 * 1 / 2 + 4.0 / 3 * M_PI / 2;
    EXPECT_NEAR(volume / expect, 0.975, 0.025) << s;  // inscribed, so a little smaller
  }
}

TEST(CutterMesh, EdgesInOrderOfFirstAppearance) {
  // Brute force: every vertex pair of a facet side is one edge, whose facets are the first and
  // the second facet holding both of its vertices; edges come in order of their first facet.
  for (Shape sh : {kFlat, kBall, kBull}) {
    auto m = make(sh, 1, 5);
    ASSERT_TRUE(m);
    auto holds = [](const Facet& f, int v) { return f.v[0] == v || f.v[1] == v || f.v[2] == v; };
    std::set<std::pair<int, int>> sides;
    for (const Facet& f : m->facets)
      for (int i = 0; i < 3; ++i)
        sides.emplace(std::min(f.v[i], f.v[(i + 1) % 3]), std::max(f.v[i], f.v[(i + 1) % 3]));
    ASSERT_EQ(sides.size(), m->edges.size());
    for (size_t k = 0; k < m->edges.size(); ++k) {
      const Edge& e = m->edges[k];
      EXPECT_EQ(sides.count({e.a, e.b}), 1u);
      std::vector<int> owners;
      for (int f = 0; f < m->nFacets; ++f)
        if (holds(m->facets[f], e.a) && holds(m->facets[f], e.b)) owners.push_back(f);
      ASSERT_EQ(owners.size(), 2u);
      EXPECT_EQ(e.f0, owners[0]);
      EXPECT_EQ(e.f1, owners[1]);
      if (k > 0) {
        EXPECT_LE(m->edges[k - 1].f0, e.f0);
      }
    }
  }
}

TEST(CutterMesh, RefusedOutsideTheConstructionDomain) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (float bad : {0.0f, -1.0f, nan, inf}) {
    EXPECT_FALSE(make_flat_cutter(bad, 10, 0.1f)) << bad;
    EXPECT_FALSE(make_ball_cutter(bad, 10, 0.1f)) << bad;
    EXPECT_FALSE(make_bull_cutter(1, bad, 10, 0.1f)) << bad;
    EXPECT_FALSE(make_bull_cutter(bad, 5, 10, 0.1f)) << bad;
    EXPECT_FALSE(make_flat_cutter(5, 10, bad)) << bad;
  }
  EXPECT_FALSE(make_bull_cutter(5, 5, 10, 0.1f));  // corner not below the radius
  EXPECT_FALSE(make_bull_cutter(6, 5, 10, 0.1f));
  EXPECT_TRUE(make_bull_cutter(4.99f, 5, 10, 0.1f));
  // So many facets that the model is refused like an allocation failure.
  EXPECT_FALSE(make_ball_cutter(1e6f, 10, 0.1f));
  EXPECT_TRUE(make_flat_cutter(1e4f, 10, 0.1f));
}

TEST(CutterTable, ElevenSlotsThenRefusal) {
  auto r = testkit::run_in_child([] {
    EXPECT_EQ(create_cutter(0, 0, 10, 0.1f), -1);     // both radii 0
    EXPECT_EQ(create_cutter(5, 5, 10, 0.1f), -1);     // corner not below the radius
    EXPECT_EQ(create_cutter(-1, 5, 10, 0.1f), -1);
    EXPECT_EQ(cutter_count(), 0);
    for (int k = 0; k < kCutterSlots; ++k) {
      float corner = k % 3 == 0 ? 0.0f : 1.0f, radius = k % 3 == 1 ? 0.0f : 3.0f;
      EXPECT_EQ(create_cutter(corner, radius, 10, 0.1f), k);
    }
    EXPECT_EQ(create_cutter(0, 3, 10, 0.1f), -1);
    EXPECT_EQ(cutter_count(), kCutterSlots);
    ASSERT_NE(cutter_at(10), nullptr);
    EXPECT_EQ(cutter_at(1)->nFacets, 8 * 2 * 3);  // the ball of radius 1
    delete_cutter(3);
    EXPECT_EQ(cutter_at(3), nullptr);
    delete_cutter(3);  // a second delete does nothing
    delete_cutter(-1);
    delete_cutter(11);
    EXPECT_EQ(cutter_at(11), nullptr);
    EXPECT_EQ(cutter_count(), kCutterSlots);
    write_cutter_facets("deleted.txt", 3, 0, 0, 0);
    EXPECT_FALSE(std::filesystem::exists("deleted.txt"));
    // Slots are not reused.
    EXPECT_EQ(create_cutter(0, 3, 10, 0.1f), -1);
    std::fflush(stdout);
    if (::testing::Test::HasFailure()) std::_Exit(3);
  });
  EXPECT_EQ(r.status, 0) << r.out << r.err;
}

TEST(CutterTable, NegativeGridStepRefused) {
  auto r = testkit::run_in_child([] {
    set_grid_step(-1);
    if (create_cutter(0, 3, 10, 0.1f) != -1) std::_Exit(3);
    set_grid_step(1);
    if (create_cutter(0, 3, 10, 0.1f) != 0) std::_Exit(4);
  });
  EXPECT_EQ(r.status, 0);
}

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(CutterDumps, FacetsAndSweptSides) {
  auto dir = std::filesystem::temp_directory_path() / ("kvn_cutter_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto m = make_flat_cutter(0.5f, 1, 0.1f);  // 5 sectors, 5 lower facets
  ASSERT_TRUE(m);
  write_mesh_facets((dir / "f.txt").string(), *m, Point3(10, 20, 30));
  std::string text = slurp(dir / "f.txt");
  ASSERT_EQ(text.rfind("3 0 * facets\r\n", 0), 0u);
  // 5 facets of a "3" line and three vertex lines, all at z = 30 around (10, 20).
  std::istringstream in(text.substr(14));
  std::string line;
  int lines = 0;
  while (std::getline(in, line)) {
    ASSERT_EQ(line.back(), '\r');
    if (lines % 4 == 0) {
      EXPECT_EQ(line, "3\r");
    } else {
      ASSERT_EQ(line.size(), 31u);
      float x = std::stof(line.substr(0, 10)), y = std::stof(line.substr(10, 10)), z = std::stof(line.substr(20, 10));
      EXPECT_NEAR(std::hypot(x - 10, y - 20), line == "    10.000    20.000    30.000\r" ? 0.0 : 0.5, 1e-3);
      EXPECT_EQ(z, 30.0f);
    }
    ++lines;
  }
  EXPECT_EQ(lines, 5 * 4);
  EXPECT_EQ(text.find("    10.000    20.000    30.000\r\n") != std::string::npos, true);

  // A horizontal move along X: every bottom facet faces away (written at the start), and the
  // two rim edges whose shank faces the motion (sides at 36 and 324 degrees) give two
  // triangles each.
  write_mesh_swept_facets((dir / "s.txt").string(), *m, Point3(0, 0, 0), Point3(4, 0, 0));
  std::string swept = slurp(dir / "s.txt");
  int triangles = 0;
  for (size_t p = 0; (p = swept.find("\r\n3\r\n", p)) != std::string::npos; ++p) ++triangles;
  EXPECT_EQ(triangles, 5 + 2 * 2);
  EXPECT_EQ(swept.find("     4.500     0.000     0.000\r\n") != std::string::npos, true);
  for (int k = m->firstSwept; k < m->nFacets; ++k) EXPECT_EQ(m->facets[k].facing, 0);
  // Unopenable path: nothing, no message.
  write_mesh_facets((dir / "missing" / "f.txt").string(), *m, Point3());
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
  std::filesystem::remove_all(dir);
}

}  // namespace
