#include "zlevel/cutter_models.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <new>
#include <unordered_map>

#include "platform/os_bridge.h"
#include "sys/reports.h"
#include "zlevel/stock_grid.h"
#include "zlevel/vectors.h"

namespace zlevel {
namespace {

struct CutterTable {
  std::array<std::unique_ptr<CutterMesh>, kCutterSlots> slots;
  int count = 0;  // slots used, never reused
};
CutterTable cutter_table;

// Meshes above this many facets are refused like an allocation failure; a real tool at the
// run's chord tolerance has a few thousand.
constexpr std::int64_t kMaxFacets = std::int64_t{1} << 22;

constexpr float kTwoPi = 6.2831853f;
constexpr float kHalfPi = 1.5707964f;

// The largest angle whose chord on a circle of radius rho stays within tol. A tolerance of
// twice the radius or more is met by any angle.
float chord_angle(float rho, float tol) {
  float c = 1.0f - tol / rho;
  if (c < -1.0f) c = -1.0f;
  return 2.0f * std::acos(c);
}

// ceil(range / angle) as a count, or -1 when it is not a usable number.
std::int64_t steps_over(float range, float angle) {
  double n = std::ceil(static_cast<double>(range / angle));
  if (!(n >= 1.0) || n > static_cast<double>(kMaxFacets)) return -1;
  return static_cast<std::int64_t>(n);
}

bool positive_finite(float v) { return std::isfinite(v) && v > 0.0f; }

struct Rings {
  std::vector<float> cs, sn;  // cos and sin of the sector angles
};

Rings sector_table(int s, float angle_step) {
  Rings t;
  t.cs.resize(static_cast<size_t>(s));
  t.sn.resize(static_cast<size_t>(s));
  for (int i = 0; i < s; ++i) {
    float a = static_cast<float>(i) * angle_step;
    t.cs[i] = std::cos(a);
    t.sn[i] = std::sin(a);
  }
  return t;
}

void add_ring(CutterMesh& m, const Rings& t, float r, float z) {
  for (size_t i = 0; i < t.cs.size(); ++i) m.pts.emplace_back(r * t.cs[i], r * t.sn[i], z);
}

// Facets of a mesh whose rings start at ring_base[k] (top ring first), with vertex 0 on top
// and the last vertex at the bottom centre; then their normals.
void add_facets(CutterMesh& m, int s, const std::vector<int>& ring_base) {
  auto ring = [s](int base, int i) { return base + (i % s); };
  auto add = [&m](int a, int b, int c) {
    Facet f;
    f.v[0] = a;
    f.v[1] = b;
    f.v[2] = c;
    m.facets.push_back(f);
  };
  int top = ring_base.front();
  int bottom = ring_base.back();
  int last = m.nPts - 1;
  for (int i = 0; i < s; ++i) add(ring(top, i), ring(top, i + 1), 0);
  for (size_t k = 0; k + 1 < ring_base.size(); ++k) {
    int up = ring_base[k], lo = ring_base[k + 1];
    for (int i = 0; i < s; ++i) {
      add(ring(up, i), ring(lo, i), ring(lo, i + 1));
      add(ring(up, i), ring(lo, i + 1), ring(up, i + 1));
    }
  }
  for (int i = 0; i < s; ++i) add(ring(bottom, i), last, ring(bottom, i + 1));

  int nf = static_cast<int>(m.facets.size());
  for (int k = 0; k < nf; ++k) {
    Facet& f = m.facets[k];
    const Point3& a = m.pts[f.v[0]];
    const Point3& b = m.pts[f.v[1]];
    const Point3& c = m.pts[f.v[2]];
    Point3 n;
    if (k < s) {
      n.set(0.0f, 0.0f, 1.0f);
    } else if (k >= nf - s) {
      n.set(0.0f, 0.0f, -1.0f);
    } else if (k < 3 * s) {
      // The shank band: the outward normal of its sector's chord on the ring below it, which
      // is the facet's own and stays so for a shank of no height (or one given upside down).
      int i = (k - s) / 2;
      Point3 mid = m.pts[ring(ring_base[1], i)] + m.pts[ring(ring_base[1], i + 1)];
      n.set(mid.x, mid.y, 0.0f);
      n.normalize();
    } else {
      // The facet's own normal: the facing test picks the silhouette edges with it, and a
      // centroid direction (off by up to a third of a sector) leaves gaps along them.
      n = cross(b - a, c - a);
      n.normalize();
    }
    f.normal = n;
  }
}

// The common end of the three constructors: counts checked, flags set, data prepared.
std::unique_ptr<CutterMesh> finish(std::unique_ptr<CutterMesh> m, int s, std::int64_t facets,
                                   std::int64_t edges) {
  if (static_cast<std::int64_t>(m->pts.size()) != m->nPts) return nullptr;
  m->nFacets = static_cast<int>(facets);
  if (static_cast<std::int64_t>(m->facets.size()) != facets) return nullptr;
  m->nEdges = static_cast<int>(edges);
  m->firstSwept = 3 * s;
  if (prepare_cutter(*m) != 0) return nullptr;
  return m;
}

// Ball and bull-nose: the sector count 4m and the profile step (pi/2)/m from the radius rho.
bool profile_steps(float rho, float tol, std::int64_t& m, float& angle_step) {
  m = steps_over(kHalfPi, chord_angle(rho, tol));
  if (m < 0) return false;
  angle_step = kHalfPi / static_cast<float>(m);
  return true;
}

}  // namespace

std::unique_ptr<CutterMesh> make_flat_cutter(float radius, float height, float tol) try {
  if (!positive_finite(radius) || !positive_finite(tol)) return nullptr;
  std::int64_t n = steps_over(kTwoPi, chord_angle(radius, tol));
  if (n < 0 || 4 * n > kMaxFacets) return nullptr;
  if (n < 3) n = 3;  // fewer sectors would not enclose the flat end
  int s = static_cast<int>(n);
  Rings t = sector_table(s, kTwoPi / static_cast<float>(s));
  auto m = std::make_unique<CutterMesh>();
  m->nPts = 2 * s + 2;
  m->pts.reserve(static_cast<size_t>(m->nPts));
  m->pts.emplace_back(0.0f, 0.0f, height);
  add_ring(*m, t, radius, height);
  add_ring(*m, t, radius, 0.0f);
  m->pts.emplace_back(0.0f, 0.0f, 0.0f);
  add_facets(*m, s, {1, 1 + s});
  return finish(std::move(m), s, 4 * n, 6 * n);
} catch (const std::bad_alloc&) {
  return nullptr;
}

std::unique_ptr<CutterMesh> make_ball_cutter(float radius, float height, float tol) try {
  if (!positive_finite(radius) || !positive_finite(tol)) return nullptr;
  std::int64_t m;
  float step;
  if (!profile_steps(radius, tol, m, step) || 8 * m * (m + 1) > kMaxFacets) return nullptr;
  int s = static_cast<int>(4 * m);
  Rings t = sector_table(s, step);
  auto mesh = std::make_unique<CutterMesh>();
  mesh->nPts = static_cast<int>(4 * m * (m + 1) + 2);
  mesh->pts.reserve(static_cast<size_t>(mesh->nPts));
  mesh->pts.emplace_back(0.0f, 0.0f, height);
  add_ring(*mesh, t, radius, height);
  std::vector<int> bases{1};
  for (int p = 0; p < m; ++p) {
    float th = static_cast<float>(p) * step;
    bases.push_back(static_cast<int>(mesh->pts.size()));
    add_ring(*mesh, t, radius * std::cos(th), -radius * std::sin(th));
  }
  // A flat bottom at the last ring's height, not the pole.
  mesh->pts.emplace_back(0.0f, 0.0f, -radius * std::sin(static_cast<float>(m - 1) * step));
  add_facets(*mesh, s, bases);
  return finish(std::move(mesh), s, 8 * m * (m + 1), 12 * m * (m + 1));
} catch (const std::bad_alloc&) {
  return nullptr;
}

std::unique_ptr<CutterMesh> make_bull_cutter(float corner, float radius, float height,
                                             float tol) try {
  if (!positive_finite(radius) || !positive_finite(corner) || !positive_finite(tol) ||
      !(corner < radius))
    return nullptr;
  float rho = radius - corner;
  std::int64_t m;
  float step;
  if (!profile_steps(rho, tol, m, step) || 8 * m * (m + 2) > kMaxFacets) return nullptr;
  int s = static_cast<int>(4 * m);
  Rings t = sector_table(s, step);
  auto mesh = std::make_unique<CutterMesh>();
  mesh->nPts = static_cast<int>(4 * m * (m + 2) + 2);
  mesh->pts.reserve(static_cast<size_t>(mesh->nPts));
  mesh->pts.emplace_back(0.0f, 0.0f, height);
  add_ring(*mesh, t, radius, height);
  std::vector<int> bases{1};
  for (int p = 0; p <= m; ++p) {
    float th = static_cast<float>(p) * step;
    bases.push_back(static_cast<int>(mesh->pts.size()));
    add_ring(*mesh, t, rho + corner * std::cos(th), -corner * std::sin(th));
  }
  mesh->pts.emplace_back(0.0f, 0.0f, -corner);
  add_facets(*mesh, s, bases);
  return finish(std::move(mesh), s, 8 * m * (m + 2), 12 * m * (m + 2));
} catch (const std::bad_alloc&) {
  return nullptr;
}

int prepare_cutter(CutterMesh& mesh) {
  // Edges in order of first appearance; the map only finds an edge seen before.
  mesh.edges.clear();
  mesh.edges.reserve(static_cast<size_t>(mesh.nEdges > 0 ? mesh.nEdges : 0));
  std::unordered_map<std::uint64_t, int> seen;
  seen.reserve(mesh.edges.capacity());
  for (int k = 0; k < static_cast<int>(mesh.facets.size()); ++k) {
    const Facet& f = mesh.facets[k];
    for (int side = 0; side < 3; ++side) {
      int a = f.v[side], b = f.v[(side + 1) % 3];
      if (a > b) std::swap(a, b);
      std::uint64_t key = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32) |
                          static_cast<std::uint32_t>(b);
      auto [it, inserted] = seen.try_emplace(key, static_cast<int>(mesh.edges.size()));
      if (inserted) {
        Edge e;
        e.a = a;
        e.b = b;
        e.f0 = k;
        mesh.edges.push_back(e);
      } else {
        Edge& e = mesh.edges[static_cast<size_t>(it->second)];
        if (e.f0 == -1)
          e.f0 = k;
        else
          e.f1 = k;
      }
    }
  }
  if (static_cast<int>(mesh.edges.size()) != mesh.nEdges) return -1;
  for (const Edge& e : mesh.edges)
    if (e.f1 < 0) return -1;  // the sweeps read both facets of every edge

  for (Facet& f : mesh.facets) {
    if (std::fabs(f.normal.z) < 0.001f) {
      f.kind = 0;
      continue;
    }
    for (int i = 0; i < 2; ++i)
      for (int j = i + 1; j < 3; ++j)
        if (scan_before(mesh.pts[f.v[j]], mesh.pts[f.v[i]])) std::swap(f.v[i], f.v[j]);
    const Point3& t0 = mesh.pts[f.v[0]];
    const Point3& t1 = mesh.pts[f.v[1]];
    const Point3& t2 = mesh.pts[f.v[2]];
    Point3 n = cross(t1 - t0, t2 - t0);
    n.normalize();
    f.gx = -n.x / n.z;
    f.gy = -n.y / n.z;
    f.kind = triangle_kind(t0.y, t1.y, t2.y, n.z);
  }
  return 0;
}

int create_cutter(float corner, float radius, float height, float tol) {
  if (get_grid_step() < 0.0f || cutter_table.count >= kCutterSlots) return -1;
  std::unique_ptr<CutterMesh> m;
  if (corner == 0.0f)
    m = make_flat_cutter(radius, height, tol);
  else if (radius == 0.0f)
    m = make_ball_cutter(corner, height, tol);
  else
    m = make_bull_cutter(corner, radius, height, tol);
  if (!m) return -1;
  cutter_table.slots[static_cast<size_t>(cutter_table.count)] = std::move(m);
  return cutter_table.count++;
}

void delete_cutter(int slot) {
  if (slot < 0 || slot >= kCutterSlots) return;
  cutter_table.slots[static_cast<size_t>(slot)].reset();
}

CutterMesh* cutter_at(int slot) {
  if (slot < 0 || slot >= kCutterSlots) return nullptr;
  return cutter_table.slots[static_cast<size_t>(slot)].get();
}

int cutter_count() { return cutter_table.count; }

void reset_cutter_models() { cutter_table = CutterTable{}; }

// ---------------------------------------------------------------------------------------
// Text dumps

int write_facet(std::FILE* file, const Point3& a, const Point3& b, const Point3& c) {
  std::string text = "3\r\n";
  for (const Point3* p : {&a, &b, &c})
    text += sys::format_text("%10.3f%10.3f%10.3f\r\n", static_cast<double>(p->x),
                             static_cast<double>(p->y), static_cast<double>(p->z));
  return std::fwrite(text.data(), 1, text.size(), file) == text.size() ? 0 : -1;
}

namespace {

const char kFacetsHeader[] = "3 0 * facets\r\n";

void write_lower_facet(std::FILE* file, const CutterMesh& mesh, const Facet& f, const Point3& p) {
  write_facet(file, mesh.pts[f.v[0]] + p, mesh.pts[f.v[1]] + p, mesh.pts[f.v[2]] + p);
}

}  // namespace

void write_mesh_facets(std::string_view path, const CutterMesh& mesh, const Point3& p) {
  std::FILE* file = platform::open_stream(path, "wb");
  if (file == nullptr) return;
  std::fputs(kFacetsHeader, file);
  for (int k = mesh.firstSwept; k < mesh.nFacets; ++k) write_lower_facet(file, mesh, mesh.facets[k], p);
  std::fclose(file);
}

void write_mesh_swept_facets(std::string_view path, CutterMesh& mesh, const Point3& p1,
                             const Point3& p2) {
  std::FILE* file = platform::open_stream(path, "wb");
  if (file == nullptr) return;
  std::fputs(kFacetsHeader, file);
  Point3 d = p2 - p1;
  // Facing as the sweeps see it: the shank's facets too, for the silhouette along the rim.
  for (Facet& f : mesh.facets) f.facing = dot(f.normal, d) > 0.0f ? 1 : 0;
  for (int k = mesh.firstSwept; k < mesh.nFacets; ++k) {
    const Facet& f = mesh.facets[k];
    write_lower_facet(file, mesh, f, f.facing == 1 ? p2 : p1);
  }
  for (const Edge& e : mesh.edges) {
    if (e.f0 < mesh.firstSwept && e.f1 < mesh.firstSwept) continue;
    if (mesh.facets[e.f0].facing == mesh.facets[e.f1].facing) continue;
    const Point3& a = mesh.pts[e.a];
    const Point3& b = mesh.pts[e.b];
    write_facet(file, a + p1, b + p1, b + p2);
    write_facet(file, a + p1, b + p2, a + p2);
  }
  std::fclose(file);
}

void write_cutter_facets(std::string_view path, int slot, float x, float y, float z) {
  if (const CutterMesh* m = cutter_at(slot)) write_mesh_facets(path, *m, Point3(x, y, z));
}

void write_swept_facets(std::string_view path, int slot, float x1, float y1, float z1, float x2,
                        float y2, float z2) {
  if (CutterMesh* m = cutter_at(slot))
    write_mesh_swept_facets(path, *m, Point3(x1, y1, z1), Point3(x2, y2, z2));
}

}  // namespace zlevel
