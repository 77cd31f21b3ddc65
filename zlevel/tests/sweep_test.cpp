// Sweeps of the cutter meshes through the stock grid, checked against an independent oracle:
// for a straight move of a convex mesh, a node's new height is the lowest point of the
// cutter's underside over the move. The underside is the maximum of the lower facets' planes
// over the mesh's shadow, a convex piecewise linear function, so along the move its minimum
// lies at an end or where the node crosses a projected edge.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "zlevel/cutter_models.h"
#include "zlevel/stock_grid.h"
#include "zlevel/vectors.h"

namespace {

using namespace zlevel;

struct P2 {
  double x, y;
};

double cross2d(P2 o, P2 a, P2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

class Oracle {
 public:
  explicit Oracle(const CutterMesh& m) {
    std::vector<P2> shadow;
    for (int k = m.firstSwept; k < m.nFacets; ++k) {
      const Facet& f = m.facets[k];
      const Point3 &a = m.pts[f.v[0]], &b = m.pts[f.v[1]], &c = m.pts[f.v[2]];
      double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
      double vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
      double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
      double len = std::sqrt(nx * nx + ny * ny + nz * nz);
      for (int i = 0; i < 3; ++i) {
        const Point3& p = m.pts[f.v[i]];
        const Point3& q = m.pts[f.v[(i + 1) % 3]];
        edges_.push_back({P2{p.x, p.y}, P2{q.x, q.y}});
        shadow.push_back({p.x, p.y});
      }
      if (std::fabs(nz) < 1e-9 * len) continue;
      double ga = -nx / nz, gb = -ny / nz;
      planes_.push_back({ga, gb, a.z - ga * a.x - gb * a.y});
      if (std::fabs(nz) >= 0.001 * len) max_grad_ = std::max(max_grad_, std::hypot(ga, gb));
    }
    // Convex hull of the shadow, counter-clockwise.
    std::sort(shadow.begin(), shadow.end(), [](P2 a, P2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    std::vector<P2> h(2 * shadow.size());
    size_t k = 0;
    for (size_t i = 0; i < shadow.size(); ++i) {
      while (k >= 2 && cross2d(h[k - 2], h[k - 1], shadow[i]) <= 0) --k;
      h[k++] = shadow[i];
    }
    for (size_t i = shadow.size() - 1, t = k + 1; i > 0; --i) {
      while (k >= t && cross2d(h[k - 2], h[k - 1], shadow[i - 1]) <= 0) --k;
      h[k++] = shadow[i - 1];
    }
    h.resize(k - 1);
    hull_ = h;
  }

  double max_grad() const { return max_grad_; }

  // Whether the track q(s) = q0 - s d, 0 <= s <= 1, meets the hull moved inward by offset
  // (outward for a negative offset).
  bool track_meets(P2 q0, P2 d, double offset) const {
    double lo = 0, hi = 1;
    for (size_t i = 0; i < hull_.size(); ++i) {
      P2 a = hull_[i], b = hull_[(i + 1) % hull_.size()];
      double len = std::hypot(b.x - a.x, b.y - a.y);
      double f0 = cross2d(a, b, q0) / len - offset;
      double f1 = cross2d(a, b, {q0.x - d.x, q0.y - d.y}) / len - offset;
      if (f0 < 0 && f1 < 0) return false;
      if (f0 < 0) lo = std::max(lo, f0 / (f0 - f1));
      if (f1 < 0) hi = std::min(hi, f0 / (f0 - f1));
      if (lo > hi) return false;
    }
    return true;
  }

  bool inside(P2 q) const {
    for (size_t i = 0; i < hull_.size(); ++i)
      if (cross2d(hull_[i], hull_[(i + 1) % hull_.size()], q) < -1e-9) return false;
    return true;
  }

  double underside(P2 q) const {
    double z = -1e300;
    for (const auto& p : planes_) z = std::max(z, p[0] * q.x + p[1] * q.y + p[2]);
    return z;
  }

  // Lowest point of the underside over the node (x, y) while the tool moves from a to b;
  // +inf when the node is never under it.
  double lowest(double x, double y, const Point3& a, const Point3& b) const {
    P2 q0{x - a.x, y - a.y}, d{b.x - a.x, b.y - a.y};
    std::vector<double> ss{0.0, 1.0};
    for (const auto& e : edges_) {
      P2 ev{e[1].x - e[0].x, e[1].y - e[0].y};
      // q0 - s d = e0 + t ev
      double det = -d.x * -ev.y - -ev.x * -d.y;
      if (std::fabs(det) < 1e-12) continue;
      double rx = e[0].x - q0.x, ry = e[0].y - q0.y;
      double s = (rx * -ev.y - -ev.x * ry) / det;
      double t = (-d.x * ry - rx * -d.y) / det;
      if (s >= 0 && s <= 1 && t >= -1e-9 && t <= 1 + 1e-9) ss.push_back(s);
    }
    double best = HUGE_VAL;
    for (double s : ss) {
      P2 q{q0.x - s * d.x, q0.y - s * d.y};
      if (inside(q)) best = std::min(best, underside(q) + a.z + s * (b.z - a.z));
    }
    return best;
  }

 private:
  std::vector<std::array<double, 3>> planes_;
  std::vector<std::array<P2, 2>> edges_;
  std::vector<P2> hull_;
  double max_grad_ = 0;
};

enum Shape { kFlat, kBall, kBull };
const char* const kShapeName[] = {"flat", "ball", "bull"};

std::unique_ptr<CutterMesh> make(Shape s, float radius) {
  switch (s) {
    case kFlat:
      return make_flat_cutter(radius, 10, 0.1f);
    case kBall:
      return make_ball_cutter(radius, 10, 0.1f);
    default:
      return make_bull_cutter(radius * 0.3f, radius, 10, 0.1f);
  }
}

constexpr float kTop = 100.0f;

// A grid around the move, every node at kTop, then the cutter (its prepared data use the step).
std::unique_ptr<CutterMesh> grid_for(Shape s, float radius, float step, const Point3& a, const Point3& b) {
  float m = radius + 3 * step;
  EXPECT_EQ(create_grid(step, std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y), m, kTop), 0);
  return make(s, radius);
}

struct NodeCheck {
  int inside = 0, outside = 0, skipped = 0;
  double worst = 0;
};

// Compares the grid with the oracle for the move; nodes within delta of the swept shadow's
// boundary are skipped.
NodeCheck check_move(const Oracle& o, const Point3& a, const Point3& b, double tol, const std::string& what) {
  const StockGrid& g = stock_grid();
  const double delta = 0.005;
  NodeCheck c;
  for (int j = 0; j < g.height; ++j) {
    for (int i = 0; i < g.width; ++i) {
      double x = g.ox + i * static_cast<double>(g.step), y = g.oy + j * static_cast<double>(g.step);
      float h = g.heights[static_cast<size_t>(j) * g.width + i];
      P2 q0{x - a.x, y - a.y}, d{b.x - a.x, b.y - a.y};
      if (o.track_meets(q0, d, delta)) {
        double want = std::min<double>(kTop, o.lowest(x, y, a, b));
        double err = std::fabs(h - want);
        c.worst = std::max(c.worst, err);
        ++c.inside;
        if (err > tol) {
          ADD_FAILURE() << what << ": node (" << x << ", " << y << ") is " << h << ", the oracle says " << want;
          return c;
        }
      } else if (!o.track_meets(q0, d, -delta)) {
        ++c.outside;
        if (h != kTop) {
          ADD_FAILURE() << what << ": node (" << x << ", " << y << ") off the swept shadow changed to " << h;
          return c;
        }
      } else {
        ++c.skipped;
      }
    }
  }
  return c;
}

// Nudging moves vertices by up to 0.001, which tilts the steeper facets and the extruded
// sides of a sloped move a little; the rest is single-precision rounding.
double tolerance(const Oracle& o, const Point3& a, const Point3& b, float radius) {
  double dxy = std::hypot(b.x - a.x, b.y - a.y), dz = std::fabs(b.z - a.z);
  return 2e-4 * (1 + radius) + 0.003 * (1 + o.max_grad() + dz / std::max(dxy, 0.1));
}

struct Move {
  Point3 a, b;
  const char* name;
};

const Move kMoves[] = {
    {{0.37f, 0.61f, 0}, {7.73f, 4.71f, 0}, "horizontal"},
    {{0.37f, 0.61f, 2}, {6.57f, -3.09f, -1.5f}, "descending"},
    {{0.37f, 0.61f, -1}, {-4.73f, 2.91f, 1.2f}, "ascending"},
    {{0.37f, 0.61f, 3}, {0.77f, 0.91f, -2}, "steep"},
    {{0.37f, 0.61f, 2}, {0.37f, 0.61f, -1}, "plunge"},
    {{0, 0.37f, 0}, {5, 0.37f, 0}, "along a grid line"},
    {{0, 0, 0}, {5, 0, 0}, "from node to node"},
    {{0, 0, 1}, {4, 4, -1}, "diagonal from node to node"},
    {{2.13f, 1.07f, 0}, {2.13f, 1.07f, 0}, "no motion"},
};

TEST(SweepOracle, StraightMovesOfTheThreeShapes) {
  struct Case {
    Shape shape;
    float radius, step;
  } cases[] = {
      {kFlat, 0.5f, 0.25f}, {kFlat, 3, 1},    {kFlat, 3, 0.25f}, {kFlat, 8, 0.5f},
      {kBall, 0.5f, 0.0625f}, {kBall, 3, 1},  {kBall, 3, 0.25f}, {kBall, 8, 0.5f},
      {kBull, 1, 0.125f}, {kBull, 3, 1},      {kBull, 3, 0.25f}, {kBull, 8, 0.5f},
  };
  for (const Case& c : cases) {
    for (const Move& mv : kMoves) {
      auto m = grid_for(c.shape, c.radius, c.step, mv.a, mv.b);
      ASSERT_TRUE(m);
      Oracle o(*m);
      float xs[] = {mv.a.x, mv.b.x}, ys[] = {mv.a.y, mv.b.y}, zs[] = {mv.a.z, mv.b.z};
      sweep_mesh_path(*m, 2, xs, ys, zs);
      std::string what = std::string(kShapeName[c.shape]) + " r " + std::to_string(c.radius) + " step " +
                         std::to_string(c.step) + " " + mv.name;
      double tol = tolerance(o, mv.a, mv.b, c.radius);
      NodeCheck r = check_move(o, mv.a, mv.b, tol, what);
      EXPECT_GT(r.inside, 0) << what;
      EXPECT_GT(r.outside, 0) << what;
    }
  }
}

// Copies of the heights, to compare two sweeps of the same grid.
std::vector<float> heights() {
  const StockGrid& g = stock_grid();
  return std::vector<float>(g.heights.get(), g.heights.get() + static_cast<size_t>(g.width) * g.height);
}

void reset(float z) {
  const StockGrid& g = stock_grid();
  std::fill(g.heights.get(), g.heights.get() + static_cast<size_t>(g.width) * g.height, z);
}

TEST(SweepProperties, TwoPointPathEqualsOneSegment) {
  for (Shape s : {kFlat, kBall, kBull}) {
    for (const Move& mv : kMoves) {
      auto m = grid_for(s, 2.5f, 0.25f, mv.a, mv.b);
      float xs[] = {mv.a.x, mv.b.x}, ys[] = {mv.a.y, mv.b.y}, zs[] = {mv.a.z, mv.b.z};
      sweep_mesh_path(*m, 2, xs, ys, zs);
      auto path = heights();
      reset(kTop);
      sweep_mesh_segment(*m, mv.a, mv.b);
      EXPECT_EQ(heights(), path) << kShapeName[s] << " " << mv.name;
    }
  }
}

TEST(SweepProperties, PiecesOfAStraightMoveEqualTheWholeMove) {
  for (Shape s : {kFlat, kBall, kBull}) {
    for (const Move& mv : kMoves) {
      auto m = grid_for(s, 2.5f, 0.25f, mv.a, mv.b);
      Oracle o(*m);
      float xs[] = {mv.a.x, mv.b.x}, ys[] = {mv.a.y, mv.b.y}, zs[] = {mv.a.z, mv.b.z};
      sweep_mesh_path(*m, 2, xs, ys, zs);
      auto whole = heights();
      reset(kTop);
      std::vector<float> px, py, pz;
      for (float t : {0.0f, 0.3f, 0.35f, 0.8f, 1.0f}) {
        px.push_back(mv.a.x + t * (mv.b.x - mv.a.x));
        py.push_back(mv.a.y + t * (mv.b.y - mv.a.y));
        pz.push_back(mv.a.z + t * (mv.b.z - mv.a.z));
      }
      sweep_mesh_path(*m, 5, px.data(), py.data(), pz.data());
      auto pieces = heights();
      const StockGrid& g = stock_grid();
      double tol = tolerance(o, mv.a, mv.b, 2.5f);
      for (int j = 0; j < g.height; ++j)
        for (int i = 0; i < g.width; ++i) {
          size_t k = static_cast<size_t>(j) * g.width + i;
          P2 q0{g.ox + i * g.step - mv.a.x, g.oy + j * g.step - mv.a.y}, d{mv.b.x - mv.a.x, mv.b.y - mv.a.y};
          if (!o.track_meets(q0, d, -0.005)) {
            ASSERT_EQ(pieces[k], kTop) << kShapeName[s] << " " << mv.name;
          } else if (o.track_meets(q0, d, 0.005)) {
            ASSERT_NEAR(pieces[k], whole[k], tol) << kShapeName[s] << " " << mv.name << " node " << i << "," << j;
          }
        }
    }
  }
}

TEST(SweepProperties, PathsNeverRaiseAndStayNearTheirPoints) {
  std::mt19937 rng(12345);
  std::uniform_real_distribution<float> coord(-8, 8), height(-3, 3);
  for (Shape s : {kFlat, kBall, kBull}) {
    for (float step : {1.0f, 0.25f}) {
      const float radius = 2.0f;
      ASSERT_EQ(create_grid(step, -10, 10, -10, 10, 3, 0), 0);
      auto m = make(s, radius);
      const StockGrid& g = stock_grid();
      for (size_t k = 0; k < static_cast<size_t>(g.width) * g.height; ++k) g.heights[k] = height(rng);
      std::vector<float> xs, ys, zs;
      for (int k = 0; k < 12; ++k) {
        xs.push_back(coord(rng));
        ys.push_back(coord(rng));
        zs.push_back(height(rng));
      }
      auto before = heights();
      sweep_mesh_path(*m, static_cast<int>(xs.size()), xs.data(), ys.data(), zs.data());
      auto after = heights();
      int lowered = 0;
      for (int j = 0; j < g.height; ++j)
        for (int i = 0; i < g.width; ++i) {
          size_t k = static_cast<size_t>(j) * g.width + i;
          ASSERT_LE(after[k], before[k]);
          if (after[k] == before[k]) continue;
          ++lowered;
          // A lowered node lies within radius + step of one of the path's segments.
          float x = g.ox + i * g.step, y = g.oy + j * g.step, near = 1e9f;
          for (size_t p = 0; p + 1 < xs.size(); ++p)
            near = std::min(near, Point3(x, y, 0).dist2_to_segment(Point3(xs[p], ys[p], 0), Point3(xs[p + 1], ys[p + 1], 0)));
          ASSERT_LE(std::sqrt(std::max(near, 0.0f)), radius + step) << kShapeName[s] << " node " << i << "," << j;
        }
      EXPECT_GT(lowered, 0);
      // Sweeping the same path again changes nothing.
      sweep_mesh_path(*m, static_cast<int>(xs.size()), xs.data(), ys.data(), zs.data());
      EXPECT_EQ(heights(), after);
    }
  }
}

TEST(SweepProperties, BentPathMatchesTheOracleOfItsSegments) {
  for (Shape s : {kFlat, kBall, kBull}) {
    Point3 p[3] = {{0.37f, 0.61f, 0.5f}, {6.3f, 1.2f, 0}, {4.1f, 7.7f, -0.5f}};
    ASSERT_EQ(create_grid(0.25f, 0, 7, 0, 8, 6, kTop), 0);
    auto m = make(s, 3);
    Oracle o(*m);
    float xs[] = {p[0].x, p[1].x, p[2].x}, ys[] = {p[0].y, p[1].y, p[2].y}, zs[] = {p[0].z, p[1].z, p[2].z};
    sweep_mesh_path(*m, 3, xs, ys, zs);
    const StockGrid& g = stock_grid();
    double tol = std::max(tolerance(o, p[0], p[1], 3), tolerance(o, p[1], p[2], 3));
    for (int j = 0; j < g.height; ++j)
      for (int i = 0; i < g.width; ++i) {
        double x = g.ox + i * g.step, y = g.oy + j * g.step;
        bool near_boundary = false, covered = false;
        double want = kTop;
        for (int k = 0; k < 2; ++k) {
          P2 q0{x - p[k].x, y - p[k].y}, d{p[k + 1].x - p[k].x, p[k + 1].y - p[k].y};
          if (o.track_meets(q0, d, 0.005)) {
            covered = true;
            want = std::min(want, o.lowest(x, y, p[k], p[k + 1]));
          } else if (o.track_meets(q0, d, -0.005)) {
            near_boundary = true;
          }
        }
        float h = g.heights[static_cast<size_t>(j) * g.width + i];
        if (near_boundary) continue;
        if (!covered) {
          ASSERT_EQ(h, kTop) << kShapeName[s] << " node " << i << "," << j;
        } else {
          ASSERT_NEAR(h, want, tol) << kShapeName[s] << " node " << i << "," << j;
        }
      }
  }
}

TEST(SweepProperties, FlatEndLowersTheWholeBandToItsBottom) {
  auto m = grid_for(kFlat, 2, 0.25f, Point3(0, 0, -1), Point3(6, 0, -1));
  Oracle o(*m);
  float xs[] = {0, 6}, ys[] = {0, 0}, zs[] = {-1, -1};
  sweep_mesh_path(*m, 2, xs, ys, zs);
  const StockGrid& g = stock_grid();
  int band = 0;
  for (int j = 0; j < g.height; ++j)
    for (int i = 0; i < g.width; ++i) {
      float x = g.ox + i * g.step, y = g.oy + j * g.step;
      if (o.track_meets({x - 0.0, y - 0.0}, {6, 0}, 0.005)) {
        ASSERT_NEAR(g.heights[j * g.width + i], -1.0f, 1e-5f) << x << "," << y;
        ++band;
      }
    }
  EXPECT_GT(band, 200);
}

TEST(SweepProperties, TheShankHeightDoesNotChangeTheSweep) {
  // Only the lower facets cut: a cutter of height 0 (a stock top at the part's lowest Z), or
  // one given a negative height, lowers the grid exactly as a tall one does.
  for (Shape s : {kFlat, kBall, kBull}) {
    for (const Move& mv : kMoves) {
      float xs[] = {mv.a.x, mv.b.x}, ys[] = {mv.a.y, mv.b.y}, zs[] = {mv.a.z, mv.b.z};
      std::vector<float> tall;
      for (float h : {10.0f, 0.0f, -3.0f}) {
        grid_for(s, 2.5f, 0.25f, mv.a, mv.b);
        auto m = s == kFlat ? make_flat_cutter(2.5f, h, 0.1f)
                 : s == kBall ? make_ball_cutter(2.5f, h, 0.1f)
                              : make_bull_cutter(0.75f, 2.5f, h, 0.1f);
        ASSERT_TRUE(m);
        sweep_mesh_path(*m, 2, xs, ys, zs);
        if (h == 10.0f) {
          tall = heights();
        } else {
          EXPECT_EQ(heights(), tall) << kShapeName[s] << " " << mv.name << " height " << h;
        }
      }
    }
  }
}

TEST(SweepProperties, EmptyPathsAndSlotsDoNothing) {
  auto m = grid_for(kBall, 2, 0.5f, Point3(0, 0, 0), Point3(1, 1, 0));
  float xs[] = {0}, ys[] = {0}, zs[] = {0};
  sweep_mesh_path(*m, 0, xs, ys, zs);
  sweep_mesh_path(*m, -3, nullptr, nullptr, nullptr);
  sweep_path(2, xs, ys, zs, 7);  // no cutter in the slot
  sweep_segment(0, 0, 0, 1, 1, 0, -1);
  stamp_cutter(0, 0, 0, 12);
  for (float h : heights()) ASSERT_EQ(h, kTop);
  // One point stamps the whole underside there.
  sweep_mesh_path(*m, 1, xs, ys, zs);
  EXPECT_NEAR(max_height_under_tool(0, 0, 0.1f), -2.0f + 0.1f, 0.2f);
  auto one = heights();
  reset(kTop);
  stamp_mesh(*m, Point3(0, 0, 0));
  EXPECT_EQ(heights(), one);
}

TEST(SweepProperties, MovesPastTheGridAreClipped) {
  ASSERT_EQ(create_grid(0.5f, 0, 10, 0, 10, 0, kTop), 0);
  auto m = make(kBull, 4);
  const float far[][6] = {
      {-30, 5, 0, 40, 5, 0},       {5, -30, 0, 5, 40, -2},   {-1e6f, -1e6f, 0, 1e6f, 1e6f, 0},
      {-20, -20, 0, -20, 30, 0},   {1e30f, 0, 0, 1e30f, 1, 0}, {5, 5, 1e30f, 5, 5, -1e30f},
      {std::nanf(""), 5, 0, 5, 5, 0},
  };
  for (const auto& f : far) {
    sweep_mesh_segment(*m, Point3(f[0], f[1], f[2]), Point3(f[3], f[4], f[5]));
    float xs[] = {f[0], f[3]}, ys[] = {f[1], f[4]}, zs[] = {f[2], f[5]};
    sweep_mesh_path(*m, 2, xs, ys, zs);
    stamp_mesh(*m, Point3(f[3], f[4], f[5]));
  }
  // The first move cut the band y = 5 +- 4 right across the grid, its flat bottom at the
  // corner depth; the others only went deeper where they crossed it.
  EXPECT_NEAR(max_height_along(-5, 5, 15, 5, 1), -1.2f, 1e-4f);
  EXPECT_EQ(max_height_under_tool(9.8f, 0.2f, 0.1f), kTop);  // a corner none of them reached
}

TEST(SweepOracle, ToolOnGridNodes) {
  // Symmetric meshes placed on nodes put vertices on nodes and nodes on edges: each node under
  // the tool must still be lowered once, to the underside.
  for (Shape s : {kFlat, kBall, kBull}) {
    for (float step : {1.0f, 0.5f, 0.25f}) {
      for (Point3 p : {Point3(0, 0, 0), Point3(1, 2, -0.5f), Point3(-1.5f, 2.5f, 1)}) {
        auto m = grid_for(s, 3, step, p, p);
        Oracle o(*m);
        stamp_mesh(*m, p);
        std::string what = std::string(kShapeName[s]) + " step " + std::to_string(step) + " at " +
                           std::to_string(p.x) + "," + std::to_string(p.y);
        NodeCheck r = check_move(o, p, p, tolerance(o, p, p, 3), what);
        EXPECT_GT(r.inside, 20) << what;
      }
    }
  }
}

// A tetrahedron whose only lower facet is the triangle (a, b, c) at z = 0: stamps of it show
// which nodes a triangle covers.
std::unique_ptr<CutterMesh> triangle_tool(Point3 a, Point3 b, Point3 c) {
  auto m = std::make_unique<CutterMesh>();
  Point3 apex = (a + b + c) / 3.0f + Point3(0, 0, 1);
  m->pts = {a, b, c, apex};
  m->nPts = 4;
  int faces[4][3] = {{0, 1, 3}, {1, 2, 3}, {2, 0, 3}, {0, 2, 1}};
  for (auto& fv : faces) {
    Facet f;
    std::copy(fv, fv + 3, f.v);
    f.normal = Point3(0, 0, 1);
    m->facets.push_back(f);
  }
  m->facets[3].normal = Point3(0, 0, -1);
  m->nFacets = 4;
  m->nEdges = 6;
  m->firstSwept = 3;
  EXPECT_EQ(prepare_cutter(*m), 0);
  return m;
}

std::vector<std::pair<int, int>> covered_nodes() {
  const StockGrid& g = stock_grid();
  std::vector<std::pair<int, int>> out;
  for (int j = 0; j < g.height; ++j)
    for (int i = 0; i < g.width; ++i)
      if (g.heights[j * g.width + i] != kTop) out.emplace_back(i, j);
  return out;
}

TEST(TriangleCoverage, SharedEdgesCoverEachNodeOnce) {
  ASSERT_EQ(create_grid(1.0f, 0, 6, 0, 6, -1, kTop), 0);  // nodes at the integers 0 .. 6
  // Below the diagonal y = x (flat bottom) and above it (flat top): the nodes on the diagonal
  // belong to the second one only.
  auto below = triangle_tool({0.5f, 0.5f, 0}, {4.5f, 0.5f, 0}, {4.5f, 4.5f, 0});
  auto above = triangle_tool({0.5f, 0.5f, 0}, {0.5f, 4.5f, 0}, {4.5f, 4.5f, 0});
  EXPECT_EQ(below->facets[3].kind, 1);
  EXPECT_EQ(above->facets[3].kind, 2);
  stamp_mesh(*below, Point3(0, 0, 1));
  std::vector<std::pair<int, int>> want;
  for (int j = 1; j <= 4; ++j)
    for (int i = j + 1; i <= 4; ++i) want.emplace_back(i, j);
  std::sort(want.begin(), want.end(), [](auto a, auto b) { return a.second < b.second || (a.second == b.second && a.first < b.first); });
  EXPECT_EQ(covered_nodes(), want);
  reset(kTop);
  stamp_mesh(*above, Point3(0, 0, 2));
  std::vector<std::pair<int, int>> upper;
  for (int j = 1; j <= 4; ++j)
    for (int i = 1; i <= j; ++i) upper.emplace_back(i, j);
  EXPECT_EQ(covered_nodes(), upper);
  stamp_mesh(*below, Point3(0, 0, 1));
  EXPECT_EQ(covered_nodes().size(), want.size() + upper.size());
  // Kinds 3 and 4: the middle vertex right or left of the long edge.
  EXPECT_EQ(triangle_tool({0.5f, 0.5f, 0}, {4.5f, 2.5f, 0}, {1.5f, 4.5f, 0})->facets[3].kind, 3);
  EXPECT_EQ(triangle_tool({3.5f, 0.5f, 0}, {0.5f, 2.5f, 0}, {4.5f, 4.5f, 0})->facets[3].kind, 4);
}

TEST(TriangleCoverage, VerticesOnGridLinesAreNudged) {
  ASSERT_EQ(create_grid(1.0f, 0, 6, 0, 6, -1, kTop), 0);
  // Vertices on nodes: moved to +0.001, so row 0 and column 0 stay out and the hypotenuse
  // x + y = 4 keeps its nodes.
  auto t = triangle_tool({0, 0, 0}, {4, 0, 0}, {0, 4, 0});
  stamp_mesh(*t, Point3(0, 0, 0));
  std::vector<std::pair<int, int>> want = {{1, 1}, {2, 1}, {3, 1}, {1, 2}, {2, 2}, {1, 3}};
  EXPECT_EQ(covered_nodes(), want);
  // A right edge 0.0005 left of column 4 is moved to 0.001 right of it, so the column joins;
  // at 0.0005 right of it the same.
  for (float x : {3.9995f, 4.0005f}) {
    reset(kTop);
    auto r = triangle_tool({0.5f, 0.5f, 0}, {x, 0.5f, 0}, {x, 3.5f, 0});
    stamp_mesh(*r, Point3(0, 0, 0));
    auto got = covered_nodes();
    for (int j = 1; j <= 3; ++j) EXPECT_NE(std::find(got.begin(), got.end(), std::make_pair(4, j)), got.end()) << x << " row " << j;
  }
  // 0.002 left of the column is far enough: the column stays out.
  reset(kTop);
  auto r = triangle_tool({0.5f, 0.5f, 0}, {3.998f, 0.5f, 0}, {3.998f, 3.5f, 0});
  stamp_mesh(*r, Point3(0, 0, 0));
  for (auto [i, j] : covered_nodes()) EXPECT_LT(i, 4);
}

TEST(TriangleCoverage, TiltedPlaneHeights) {
  ASSERT_EQ(create_grid(0.5f, 0, 6, 0, 6, -0.5f, kTop), 0);
  auto t = triangle_tool({0.3f, 0.2f, 0}, {5.7f, 0.4f, 1.08f}, {2.9f, 5.8f, 2.0f});
  stamp_mesh(*t, Point3(0, 0, 0));
  // The plane through the three vertices, solved in double.
  double ax = 0.3, ay = 0.2, az = 0, bx = 5.7, by = 0.4, bz = 1.08, cx = 2.9, cy = 5.8, cz = 2.0;
  double nx = (by - ay) * (cz - az) - (bz - az) * (cy - ay);
  double ny = (bz - az) * (cx - ax) - (bx - ax) * (cz - az);
  double nz = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
  const StockGrid& g = stock_grid();
  auto covered = covered_nodes();
  EXPECT_GT(covered.size(), 40u);
  for (auto [i, j] : covered) {
    double x = g.ox + i * g.step, y = g.oy + j * g.step;
    double z = az - (nx * (x - ax) + ny * (y - ay)) / nz;
    EXPECT_NEAR(g.heights[j * g.width + i], z, 1e-5) << i << "," << j;
  }
}

}  // namespace
