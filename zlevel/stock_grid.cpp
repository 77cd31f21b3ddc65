#include "zlevel/stock_grid.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

#include "platform/byte_order.h"
#include "platform/console.h"
#include "platform/os_bridge.h"
#include "sys/reports.h"
#include "zlevel/cutter_models.h"
#include "zlevel/toolpath_file.h"
#include "zlevel/vectors.h"

namespace zlevel {
namespace {

StockGrid grid;

bool usable() { return grid.heights != nullptr && std::isfinite(grid.step) && grid.step > 0.0f; }

// Halves away from zero. Kept in double so that no value, however large, is converted to an
// integer before it has been checked against the grid.
double round_nearest(double v) { return v >= 0.0 ? std::trunc(v + 0.5) : std::trunc(v - 0.5); }

// Clips the index range [lo, hi] to 0 .. n - 1; false when nothing is left (NaN included).
bool clip_range(double lo, double hi, int n, int& a, int& b) {
  if (!(lo <= hi) || hi < 0.0 || lo > static_cast<double>(n - 1)) return false;
  a = lo < 0.0 ? 0 : static_cast<int>(lo);
  b = hi > static_cast<double>(n - 1) ? n - 1 : static_cast<int>(hi);
  return true;
}

double nearest_column(float x) { return round_nearest((x - grid.ox) / grid.step); }
double nearest_row(float y) { return round_nearest((y - grid.oy) / grid.step); }

// The node nearest to (x, y), or nullptr off the grid.
float* nearest_node(float x, float y) {
  double i = nearest_column(x), j = nearest_row(y);
  if (!(i >= 0.0 && i < grid.width && j >= 0.0 && j < grid.height)) return nullptr;
  const size_t row = static_cast<size_t>(j) * static_cast<size_t>(grid.width);
  return &grid.heights[row + static_cast<size_t>(i)];
}

// ---------------------------------------------------------------------------------------
// Triangle stamping

struct Plane {
  float gx, gy, k;
};

// Lowers the nodes of rows ystart < y <= yend between the edge lines x = sl y + il (exclusive)
// and x = sr y + ir (inclusive) to the plane. Node coordinates and edge positions are worked
// out from the indices for every row and column rather than stepped, so two triangles that
// share an edge see the same numbers and a node on it is covered by exactly one of them.
// Rows and columns are clipped to the grid and counted by index.
void scan_trapezoid(const Plane& p, float ystart, float yend, float sl, float il, float sr, float ir) {
  double r0 = std::floor(static_cast<double>((ystart - grid.oy) / grid.step));
  if (!(r0 <= static_cast<double>(grid.height - 1))) return;
  for (int r = r0 < 0.0 ? 0 : static_cast<int>(r0); r < grid.height; ++r) {
    float y = static_cast<float>(r) * grid.step + grid.oy;
    if (!(y > ystart)) continue;
    if (!(y <= yend)) break;
    float xl = sl * y + il;
    float xr = sr * y + ir;
    float u = p.gy * y + p.k;
    double q0 = std::floor(static_cast<double>((xl - grid.ox) / grid.step));
    if (!(q0 <= static_cast<double>(grid.width - 1))) continue;
    float* row = &grid.heights[static_cast<size_t>(r) * static_cast<size_t>(grid.width)];
    for (int q = q0 < 0.0 ? 0 : static_cast<int>(q0); q < grid.width; ++q) {
      float x = static_cast<float>(q) * grid.step + grid.ox;
      if (!(x > xl)) continue;
      if (!(x <= xr)) break;
      float z = p.gx * x + u;
      if (row[q] > z) row[q] = z;
    }
  }
}

// The edges of each triangle kind, its vertices in scan order T0, T1, T2: each part of the
// triangle covers the rows from the y of one vertex to that of another, between a left and a
// right edge, each edge given by its vertices, lower end first.
struct EdgeEnds {
  int lower, upper;
};
struct TrianglePart {
  int from, to;
  EdgeEnds left, right;
};
struct KindEdges {
  int parts;
  TrianglePart part[2];
};
constexpr KindEdges kKindEdges[5] = {
    {0, {}},                                                // nothing
    {1, {{1, 2, {0, 2}, {1, 2}}}},                          // flat bottom
    {1, {{0, 1, {0, 1}, {0, 2}}}},                          // flat top
    {2, {{0, 1, {0, 2}, {0, 1}}, {1, 2, {0, 2}, {1, 2}}}},  // T1 right of the long edge T0 T2
    {2, {{0, 1, {0, 1}, {0, 2}}, {1, 2, {1, 2}, {0, 2}}}},  // T1 left of it
};

// Stamps a triangle in scan order with its kind and plane. Each edge is the line through its
// lower end with the slope dx/dy of its ends, the same numbers in every triangle holding it.
void stamp_kind(int kind, const Point3* t, const Plane& p) {
  if (kind < 1 || kind > 4) return;
  auto slope = [t](EdgeEnds e) {
    return (t[e.upper].x - t[e.lower].x) / (t[e.upper].y - t[e.lower].y);
  };
  auto icpt = [t](EdgeEnds e, float s) { return t[e.lower].x - s * t[e.lower].y; };
  const KindEdges& k = kKindEdges[kind];
  for (int i = 0; i < k.parts; ++i) {
    const TrianglePart& part = k.part[i];
    const float sl = slope(part.left), sr = slope(part.right);
    scan_trapezoid(p, t[part.from].y, t[part.to].y, sl, icpt(part.left, sl), sr,
                   icpt(part.right, sr));
  }
}

// Moves a coordinate lying within 0.001 of a grid line to 0.001 above it, so that no vertex
// sits on a node's row or column. True when it moved.
bool nudge_coordinate(float& v, float origin) {
  float line = static_cast<float>(round_nearest((v - origin) / grid.step)) * grid.step + origin;
  if (std::fabs(v - line) < 0.001f) {
    v = line + 0.001f;
    return true;
  }
  return false;
}

bool nudge_vertices(Point3* t) {
  bool moved = false;
  for (int i = 0; i < 3; ++i) {
    moved |= nudge_coordinate(t[i].x, grid.ox);
    moved |= nudge_coordinate(t[i].y, grid.oy);
  }
  return moved;
}

void sort_vertices(Point3* t) {
  for (int i = 0; i < 2; ++i)
    for (int j = i + 1; j < 3; ++j)
      if (scan_before(t[j], t[i])) std::swap(t[i], t[j]);
}

// The general path: plane and kind from the sorted vertices themselves.
void rasterise_triangle(const Point3* t) {
  Point3 n = cross(t[1] - t[0], t[2] - t[0]);
  float len = length(n);
  if (!(len >= 0.0001f)) return;
  n /= len;
  if (!(std::fabs(n.z) >= 0.001f)) return;
  Plane p;
  p.gx = -n.x / n.z;
  p.gy = -n.y / n.z;
  p.k = t[0].z - p.gx * t[0].x - p.gy * t[0].y;
  stamp_kind(triangle_kind(t[0].y, t[1].y, t[2].y, n.z), t, p);
}

// A triangle of translated points: nudged, sorted and stamped by the general path.
void stamp_triangle(const Point3& a, const Point3& b, const Point3& c) {
  Point3 t[3] = {a, b, c};
  nudge_vertices(t);
  sort_vertices(t);
  rasterise_triangle(t);
}

// A cutter facet at position p: with its prepared kind and gradient unless nudging moved a
// vertex.
void stamp_facet(const CutterMesh& m, const Facet& f, const Point3& p) {
  Point3 t[3] = {m.pts[f.v[0]] + p, m.pts[f.v[1]] + p, m.pts[f.v[2]] + p};
  if (nudge_vertices(t)) {
    sort_vertices(t);
    rasterise_triangle(t);
    return;
  }
  if (f.kind == 0) return;
  Plane pl;
  pl.gx = f.gx;
  pl.gy = f.gy;
  pl.k = t[0].z - f.gx * t[0].x - f.gy * t[0].y;
  stamp_kind(f.kind, t, pl);
}

// Extrudes the silhouette edges (lower facets of different facing on either side) from
// `from` to `to`.
void extrude_silhouette(const CutterMesh& m, const Point3& from, const Point3& to) {
  for (const Edge& e : m.edges) {
    if (e.f0 < m.firstSwept && e.f1 < m.firstSwept) continue;
    if (m.facets[e.f0].facing == m.facets[e.f1].facing) continue;
    Point3 a1 = m.pts[e.a] + from, b1 = m.pts[e.b] + from;
    Point3 a2 = m.pts[e.a] + to, b2 = m.pts[e.b] + to;
    stamp_triangle(a1, b1, b2);
    stamp_triangle(a1, b2, a2);
  }
}

// One segment of a path: facets that turn away from the motion are stamped where they turn.
// The shank's facets are never stamped, but their facing decides the silhouette along the
// rim: a descending move has the lower facets there facing the motion and the shank behind
// facing away, and that edge must be extruded too.
void face_shank(CutterMesh& m, const Point3& d) {
  for (int k = 0; k < m.firstSwept; ++k) m.facets[k].facing = dot(m.facets[k].normal, d) > 0.0f ? 1 : 0;
}

void sweep_cutter(CutterMesh& m, const Point3& from, const Point3& to) {
  Point3 d = to - from;
  face_shank(m, d);
  for (int k = m.firstSwept; k < m.nFacets; ++k) {
    Facet& f = m.facets[k];
    if (dot(f.normal, d) > 0.0f) {
      f.facing = 1;
    } else if (f.facing == 1) {
      f.facing = 0;
      stamp_facet(m, f, from);
    }
  }
  extrude_silhouette(m, from, to);
}

void stamp_front_facets(const CutterMesh& m, const Point3& p) {
  for (int k = m.firstSwept; k < m.nFacets; ++k)
    if (m.facets[k].facing == 1) stamp_facet(m, m.facets[k], p);
}

// ---------------------------------------------------------------------------------------
// Sampling along a segment

// The node box widened by one step: samples outside it round to no node.
struct Box {
  double x0, x1, y0, y1;
};

Box sample_box() {
  double s = grid.step;
  return {grid.ox - s, grid.ox + (grid.width - 1) * s + s, grid.oy - s,
          grid.oy + (grid.height - 1) * s + s};
}

// Range of (c - (bx, by)) . (wx, wy) over the corners c of the box.
void project_box(const Box& b, double bx, double by, double wx, double wy, double& lo, double& hi) {
  lo = HUGE_VAL;
  hi = -HUGE_VAL;
  for (double cx : {b.x0, b.x1})
    for (double cy : {b.y0, b.y1}) {
      double v = (cx - bx) * wx + (cy - by) * wy;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
}

// Calls f(v) for v = start, start + step, ... while v <= end, accumulated in single
// precision, but only for the values that can fall within [lo, hi]: the loop is counted, so
// neither a far position nor an accumulation that stops growing can run away.
template <class F>
void stepped(float start, float end, float step, double lo, double hi, F&& f) {
  double first = std::max(0.0, std::floor((lo - start) / step) - 1.0);
  double last = std::min(std::floor((static_cast<double>(end) - start) / step) + 1.0,
                         std::ceil((hi - start) / step) + 1.0);
  // Over the node box there are never more values than the grid has rows and columns. A
  // wider range, or indices beyond 2^53, come of magnitudes that single precision cannot step
  // through: no sample there is meaningful, and the indices would not fit an integer.
  const double most = 2.0 * (static_cast<double>(grid.width) + grid.height) + 16.0;
  if (!(first <= last) || !(last - first <= most) || !(last <= 0x1p53)) return;
  long long k = static_cast<long long>(first);
  long long kend = static_cast<long long>(last);
  float v = k == 0 ? start : start + static_cast<float>(k) * step;
  for (; k <= kend && v <= end; ++k, v += step) f(v);
}

}  // namespace

bool scan_before(const Point3& b, const Point3& a) {
  if (a.y - b.y > 0.0001f) return true;
  return std::fabs(a.y - b.y) <= 0.0001f && b.x < a.x;
}

int triangle_kind(float y0, float y1, float y2, float nz) {
  if (std::fabs(y0 - y1) > 0.0001f) {
    if (std::fabs(y1 - y2) > 0.0001f) return nz > 0.0f ? 3 : 4;
    return 2;
  }
  return std::fabs(y1 - y2) > 0.0001f ? 1 : 0;
}

const StockGrid& stock_grid() { return grid; }

int create_grid(float step, float xmin, float xmax, float ymin, float ymax, float margin, float z0) {
  if (!std::isfinite(step) || !(step > 0.0f)) return -1;
  for (float v : {xmin, xmax, ymin, ymax, margin})
    if (!std::isfinite(v)) return -1;
  if (xmax < xmin || ymax < ymin) return -1;
  float e = margin + step;
  float ox = xmin - e;
  float oy = ymin - e;
  float qx = ((e + xmax) - ox) / step;
  float qy = ((e + ymax) - oy) / step;
  const float cap = static_cast<float>(kMaxGridNodes);
  // A quotient of -1 or less leaves no node (and one far below would fit no integer).
  if (!(qx < cap) || !(qy < cap) || !(qx > -1.0f) || !(qy > -1.0f)) return -1;
  std::int64_t w = static_cast<std::int64_t>(std::trunc(qx)) + 1;
  std::int64_t h = static_cast<std::int64_t>(std::trunc(qy)) + 1;
  if (w < 1 || h < 1 || w * h > kMaxGridNodes) return -1;
  std::unique_ptr<float[]> heights(new (std::nothrow) float[static_cast<size_t>(w * h)]);
  if (!heights) return -1;
  std::fill(heights.get(), heights.get() + w * h, z0);
  grid.xmin = xmin;
  grid.xmax = xmax;
  grid.ymin = ymin;
  grid.ymax = ymax;
  grid.ox = ox;
  grid.oy = oy;
  grid.step = step;
  grid.width = static_cast<int>(w);
  grid.height = static_cast<int>(h);
  grid.heights = std::move(heights);
  return 0;
}

void fill_grid_box(float z) {
  if (!usable()) return;
  int i0, i1, j0, j1;
  if (!clip_range(nearest_column(grid.xmin), nearest_column(grid.xmax), grid.width, i0, i1)) return;
  if (!clip_range(nearest_row(grid.ymin), nearest_row(grid.ymax), grid.height, j0, j1)) return;
  for (int j = j0; j <= j1; ++j)
    for (int i = i0; i <= i1; ++i) grid.heights[static_cast<size_t>(j) * grid.width + i] = z;
}

void get_grid_box(float& xmin, float& xmax, float& ymin, float& ymax) {
  xmin = grid.xmin;
  xmax = grid.xmax;
  ymin = grid.ymin;
  ymax = grid.ymax;
}

void set_grid_step(float step) { grid.step = step; }
float get_grid_step() { return grid.step; }

void reset_stock_grid() { grid = StockGrid{}; }

void free_grid() {
  grid.heights.reset();
  grid.width = 0;
  grid.height = 0;
}

// ---------------------------------------------------------------------------------------
// Sweeps

void sweep_mesh_path(CutterMesh& m, int count, const float* xs, const float* ys, const float* zs) {
  if (count <= 0 || !usable()) return;
  for (Facet& f : m.facets) f.facing = 1;
  Point3 p(xs[0], ys[0], zs[0]);
  for (int k = 1; k < count; ++k) {
    Point3 q(xs[k], ys[k], zs[k]);
    sweep_cutter(m, p, q);
    p = q;
  }
  stamp_front_facets(m, p);
}

void sweep_mesh_segment(CutterMesh& m, const Point3& p1, const Point3& p2) {
  if (!usable()) return;
  Point3 d = p2 - p1;
  face_shank(m, d);
  for (int k = m.firstSwept; k < m.nFacets; ++k) {
    Facet& f = m.facets[k];
    if (dot(f.normal, d) <= 0.0f) {
      f.facing = 0;
      stamp_facet(m, f, p1);
    } else {
      f.facing = 1;
      stamp_facet(m, f, p2);
    }
  }
  extrude_silhouette(m, p1, p2);
}

void stamp_mesh(CutterMesh& m, const Point3& p) {
  if (!usable()) return;
  for (int k = m.firstSwept; k < m.nFacets; ++k) stamp_facet(m, m.facets[k], p);
}

void sweep_path(int count, const float* xs, const float* ys, const float* zs, int cutter) {
  if (CutterMesh* m = cutter_at(cutter)) sweep_mesh_path(*m, count, xs, ys, zs);
}

void sweep_segment(float x1, float y1, float z1, float x2, float y2, float z2, int cutter) {
  if (CutterMesh* m = cutter_at(cutter)) sweep_mesh_segment(*m, Point3(x1, y1, z1), Point3(x2, y2, z2));
}

void stamp_cutter(float x, float y, float z, int cutter) {
  if (CutterMesh* m = cutter_at(cutter)) stamp_mesh(*m, Point3(x, y, z));
}

// ---------------------------------------------------------------------------------------
// Queries

float max_height_under_tool(float x, float y, float r) {
  if (!usable()) return kNoHeight;
  float rr = r + grid.step;
  int i0, i1, j0, j1;
  if (!clip_range(nearest_column(x - rr), nearest_column(x + rr), grid.width, i0, i1))
    return kNoHeight;
  if (!clip_range(nearest_row(y - rr), nearest_row(y + rr), grid.height, j0, j1)) return kNoHeight;
  float r2 = rr * rr;
  float best = kNoHeight;
  float ny = static_cast<float>(j0) * grid.step + grid.oy;
  for (int j = j0; j <= j1; ++j, ny += grid.step) {
    const float* row = &grid.heights[static_cast<size_t>(j) * grid.width];
    float nx = static_cast<float>(i0) * grid.step + grid.ox;
    float dy = ny - y;
    for (int i = i0; i <= i1; ++i, nx += grid.step) {
      float dx = nx - x;
      if (dx * dx + dy * dy <= r2 && row[i] > best) best = row[i];
    }
  }
  return best;
}

float max_height_along(float x1, float y1, float x2, float y2, float r) {
  if (!usable()) return kNoHeight;
  for (float v : {x1, y1, x2, y2, r})
    if (!std::isfinite(v)) return kNoHeight;
  float dx = x2 - x1, dy = y2 - y1;
  float l2 = dx * dx + dy * dy;
  if (l2 <= grid.step) return max_height_under_tool((x1 + x2) / 2.0f, (y1 + y2) / 2.0f, r);
  float l = std::sqrt(l2);
  float ux = dx / l, uy = dy / l;
  float rr = r + grid.step;
  const float step = grid.step;
  float best = kNoHeight;
  auto sample = [&best](float sx, float sy) {
    if (const float* h = nearest_node(sx, sy))
      if (*h > best) best = *h;
  };
  Box box = sample_box();
  double lo, hi;

  // Caps behind the first end and beyond the second, over the same G and O as one loop.
  project_box(box, x1, y1, -ux, -uy, lo, hi);
  stepped(0.0f, rr, step, lo, hi, [&](float gg) {
    float h = std::sqrt(rr * rr - gg * gg);
    float bx = x1 - gg * ux, by = y1 - gg * uy;
    double olo, ohi;
    project_box(box, bx, by, -uy, ux, olo, ohi);
    stepped(-h, h, step, olo, ohi, [&](float o) { sample(x1 - gg * ux - o * uy, y1 - gg * uy + o * ux); });
  });
  project_box(box, x2, y2, ux, uy, lo, hi);
  stepped(0.0f, rr, step, lo, hi, [&](float gg) {
    float h = std::sqrt(rr * rr - gg * gg);
    float bx = x2 + gg * ux, by = y2 + gg * uy;
    double olo, ohi;
    project_box(box, bx, by, -uy, ux, olo, ohi);
    stepped(-h, h, step, olo, ohi, [&](float o) { sample(x2 + gg * ux - o * uy, y2 + gg * uy + o * ux); });
  });

  // The body between the ends.
  project_box(box, x1, y1, ux, uy, lo, hi);
  stepped(0.0f, l, step, lo, hi, [&](float gg) {
    float bx = x1 + gg * ux, by = y1 + gg * uy;
    double mlo, mhi;
    project_box(box, bx, by, -uy, ux, mlo, mhi);
    stepped(-rr, rr, step, mlo, mhi, [&](float m) { sample(x1 + gg * ux - m * uy, y1 + gg * uy + m * ux); });
  });
  return best;
}

// ---------------------------------------------------------------------------------------
// Single nodes

void raise_cell(float x, float y, float z) {
  if (!usable()) return;
  if (float* h = nearest_node(x, y))
    if (*h < z) *h = z;
}

void lower_cell(float x, float y, float z) {
  if (!usable()) return;
  if (float* h = nearest_node(x, y))
    if (*h > z) *h = z;
}

void raise_along(float x1, float y1, float z1, float x2, float y2, float z2) {
  raise_cell(x1, y1, z1);
  if (usable()) {
    Point3 p(x1, y1, z1);
    Point3 d = Point3(x2, y2, z2) - p;
    double n = std::trunc(static_cast<double>(length(d) / (grid.step / 2.0f)));
    if (n > 1.0 && n < 9e15) {
      Point3 delta = d / static_cast<float>(n);
      // Only the points that can land on the grid are visited: the steps k where
      // p + k delta lies in the node box, found by clipping the line against it.
      Box box = sample_box();
      double klo = 1.0, khi = n - 1.0;
      const double org[2] = {x1, y1}, dir[2] = {delta.x, delta.y};
      const double lo[2] = {box.x0, box.y0}, hi[2] = {box.x1, box.y1};
      for (int a = 0; a < 2 && klo <= khi; ++a) {
        if (dir[a] == 0.0) {
          if (org[a] < lo[a] || org[a] > hi[a]) khi = klo - 1.0;
          continue;
        }
        double t0 = (lo[a] - org[a]) / dir[a], t1 = (hi[a] - org[a]) / dir[a];
        if (t0 > t1) std::swap(t0, t1);
        klo = std::max(klo, std::floor(t0) - 1.0);
        khi = std::min(khi, std::ceil(t1) + 1.0);
      }
      if (klo <= khi) {
        auto k = static_cast<long long>(klo);
        auto kend = static_cast<long long>(khi);
        p = k == 1 ? p + delta : p + static_cast<float>(k) * delta;
        for (; k <= kend; ++k, p += delta) raise_cell(p.x, p.y, p.z);
      }
    }
  }
  raise_cell(x2, y2, z2);
}

// ---------------------------------------------------------------------------------------
// Binary file

namespace {

constexpr size_t kHeaderBytes = 36;

// The grid file is little-endian, whatever the host's order.
constexpr platform::ByteOrder kGridOrder = platform::ByteOrder::little;

constexpr size_t kChunkNodes = 16384;

}  // namespace

int save_grid(std::string_view path) {
  std::FILE* f = platform::open_stream(path, "wb");
  if (f == nullptr) return -1;
  std::uint8_t head[kHeaderBytes];
  const float reals[7] = {grid.xmin, grid.xmax, grid.ymin, grid.ymax, grid.ox, grid.oy, grid.step};
  for (int k = 0; k < 7; ++k) platform::put_value<float>(head + 4 * k, reals[k], kGridOrder);
  int w = grid.heights ? grid.width : 0, h = grid.heights ? grid.height : 0;
  platform::put_value<std::int32_t>(head + 28, w, kGridOrder);
  platform::put_value<std::int32_t>(head + 32, h, kGridOrder);
  bool ok = std::fwrite(head, 1, kHeaderBytes, f) == kHeaderBytes;
  size_t total = static_cast<size_t>(w) * static_cast<size_t>(h);
  std::vector<std::uint8_t> buf;
  for (size_t done = 0; ok && done < total;) {
    size_t n = std::min(kChunkNodes, total - done);
    buf.resize(4 * n);
    for (size_t k = 0; k < n; ++k)
      platform::put_value<float>(buf.data() + 4 * k, grid.heights[done + k], kGridOrder);
    ok = std::fwrite(buf.data(), 1, buf.size(), f) == buf.size();
    done += n;
  }
  if (std::fclose(f) != 0) ok = false;
  return ok ? 0 : -1;
}

int load_grid(std::string_view path) {
  std::FILE* f = platform::open_stream(path, "rb");
  if (f == nullptr) return -1;
  auto fail = [f] {
    std::fclose(f);
    return -1;
  };
  std::uint8_t head[kHeaderBytes];
  if (std::fread(head, 1, kHeaderBytes, f) != kHeaderBytes) return fail();
  float reals[7];
  for (int k = 0; k < 7; ++k) {
    reals[k] = platform::get_value<float>(head + 4 * k, kGridOrder);
    if (!std::isfinite(reals[k])) return fail();
  }
  std::int64_t w = platform::get_value<std::int32_t>(head + 28, kGridOrder);
  std::int64_t h = platform::get_value<std::int32_t>(head + 32, kGridOrder);
  if (!(reals[6] > 0.0f) || w < 1 || h < 1 || w * h > kMaxGridNodes) return fail();
  if (std::fseek(f, 0, SEEK_END) != 0) return fail();
  long length = std::ftell(f);
  if (length < 0 || static_cast<std::int64_t>(length) < static_cast<std::int64_t>(kHeaderBytes) + 4 * w * h)
    return fail();
  if (std::fseek(f, static_cast<long>(kHeaderBytes), SEEK_SET) != 0) return fail();
  size_t total = static_cast<size_t>(w * h);
  std::unique_ptr<float[]> heights(new (std::nothrow) float[total]);
  if (!heights) return fail();
  std::vector<std::uint8_t> buf;
  for (size_t done = 0; done < total;) {
    size_t n = std::min(kChunkNodes, total - done);
    buf.resize(4 * n);
    if (std::fread(buf.data(), 1, buf.size(), f) != buf.size()) return fail();
    for (size_t k = 0; k < n; ++k)
      heights[done + k] = platform::get_value<float>(buf.data() + 4 * k, kGridOrder);
    done += n;
  }
  std::fclose(f);
  grid.xmin = reals[0];
  grid.xmax = reals[1];
  grid.ymin = reals[2];
  grid.ymax = reals[3];
  grid.ox = reals[4];
  grid.oy = reals[5];
  grid.step = reals[6];
  grid.width = static_cast<int>(w);
  grid.height = static_cast<int>(h);
  grid.heights = std::move(heights);
  return 0;
}

// ---------------------------------------------------------------------------------------
// Text dumps

namespace {

struct Window {
  int i0 = 0, i1 = -1, j0 = 0, j1 = -1;
  int columns() const { return i1 - i0 + 1; }
  int rows() const { return j1 - j0 + 1; }
};

Window whole_grid() { return usable() ? Window{0, grid.width - 1, 0, grid.height - 1} : Window{}; }

Window window_of(float xa, float xb, float ya, float yb) {
  Window w;
  if (!usable()) return w;
  if (!clip_range(nearest_column(xa), nearest_column(xb), grid.width, w.i0, w.i1) ||
      !clip_range(nearest_row(ya), nearest_row(yb), grid.height, w.j0, w.j1))
    return Window{};
  return w;
}

float node_height(int i, int j) { return grid.heights[static_cast<size_t>(j) * grid.width + i]; }

// Opens a dump for writing, or prints the system's complaint.
std::FILE* open_dump(std::string_view path) {
  std::FILE* f = platform::open_stream(path, "wb");
  if (f == nullptr) platform::con_write("\a*** Cannot open file " + std::string(path) + "\n");
  return f;
}

void put(std::FILE* f, const std::string& text) { std::fwrite(text.data(), 1, text.size(), f); }

void write_mesh(std::string_view path, const Window& w) {
  std::FILE* f = open_dump(path);
  if (f == nullptr) return;
  put(f, "1 0 * mesh\r\n");
  put(f, sys::format_text("%d %d\r\n", w.rows() > 0 ? w.rows() : 0, w.columns() > 0 ? w.columns() : 0));
  float y = static_cast<float>(w.j0) * grid.step + grid.oy;
  for (int j = w.j0; j <= w.j1; ++j, y += grid.step) {
    float x = static_cast<float>(w.i0) * grid.step + grid.ox;
    for (int i = w.i0; i <= w.i1; ++i, x += grid.step)
      put(f, sys::format_text("%f %f %f\r\n", static_cast<double>(x), static_cast<double>(y),
                              static_cast<double>(node_height(i, j))));
  }
  std::fclose(f);
}

void write_paths(std::string_view path, const Window& w, int directions, int code) {
  std::FILE* f = open_dump(path);
  if (f == nullptr) return;
  put(f, toolpath_header(sys::kSeparator));
  if (directions == 3 || directions == 2) {
    float y = static_cast<float>(w.j0) * grid.step + grid.oy;
    for (int j = w.j0; j <= w.j1; ++j, y += grid.step) {
      float x = static_cast<float>(w.i0) * grid.step + grid.ox;
      for (int i = w.i0; i <= w.i1; ++i, x += grid.step)
        put(f, toolpath_point(x, y, node_height(i, j), code));
      put(f, toolpath_separator(kCodeEndPolyline));
    }
  }
  if (directions == 3 || directions == 1) {
    float x = static_cast<float>(w.i0) * grid.step + grid.ox;
    for (int i = w.i0; i <= w.i1; ++i, x += grid.step) {
      float y = static_cast<float>(w.j0) * grid.step + grid.oy;
      for (int j = w.j0; j <= w.j1; ++j, y += grid.step)
        put(f, toolpath_point(x, y, node_height(i, j), code));
      put(f, toolpath_separator(kCodeEndPolyline));
    }
  }
  std::fclose(f);
}

}  // namespace

void dump_grid_mesh(std::string_view path) { write_mesh(path, whole_grid()); }

void dump_grid_window_mesh(std::string_view path, float xa, float xb, float ya, float yb) {
  write_mesh(path, window_of(xa, xb, ya, yb));
}

void write_grid_paths(std::string_view path, int directions, int code) {
  write_paths(path, whole_grid(), directions, code);
}

void write_grid_window_paths(std::string_view path, float xa, float xb, float ya, float yb,
                             int directions, int code) {
  write_paths(path, window_of(xa, xb, ya, yb), directions, code);
}

}  // namespace zlevel
