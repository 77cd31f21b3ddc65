#include "drillcycle/base_drop.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "cam/polyline_base.h"
#include "drillcycle/base_window.h"
#include "drillcycle/kernel_setup.h"
#include "platform/unit_io.h"
#include "sys/markers.h"
#include "zlevel/toolpath_file.h"

namespace drillcycle {
namespace {

constexpr float kUndefined = sys::kUndefinedThreshold;
constexpr float kNothing = sys::kNoHeight;
constexpr float kLeastSphere = 1.0f;  // edge spheres are never smaller
constexpr float kLeastReach = 2.0f;   // the reach that sets the sampling step
constexpr float kRimGap = 0.002f;
constexpr float kShortSegment = 0.01f;
constexpr float kPointSpan = 0.02f;
constexpr float kPointCap = 100000.0f;
// The samples of one edge: enough for edges of 40 m at the finest step, and a bound on the
// work that an edge of a damaged base can ask for.
constexpr std::int64_t kMaxEdgeSteps = std::int64_t{1} << 16;
constexpr std::int64_t kMaxPositions = std::int64_t{1} << 24;

struct Window {
  float x0, x1, y0, y1;
  bool meets(float bx0, float bx1, float by0, float by1) const {
    return bx1 >= x0 && bx0 <= x1 && by1 >= y0 && by0 <= y1;
  }
};

// A facet of the copy and its box in the computation frame.
struct FacetRef {
  int row;
  int position;
  float x0, x1, y0, y1;
};

// The facets of the copy in a uniform grid of their boxes, so that a drop reads only the
// facets near its segment however large the window; built at the first drop after a new copy.
struct FacetIndex {
  bool built = false;
  std::vector<FacetRef> facets;
  std::vector<BaseWindowRow> rows;  // rows of the copy, from index 1
  float longest = 0.0f;             // the greatest row length
  float x0 = 0.0f, y0 = 0.0f, cell = 1.0f;
  int nx = 0, ny = 0;
  std::vector<int> cell_start;  // facets of cell c: items[cell_start[c] .. cell_start[c + 1])
  std::vector<int> items;
  std::vector<int> unbounded;  // facets whose box reaches to an infinity
  std::vector<std::uint32_t> facet_seen;
  std::vector<std::uint32_t> row_seen;
  std::uint32_t drop = 0;  // stamp of the current drop
};

// An edge sample: y and z, then with R > 0 its sphere radius and squared distance from the
// section plane, with R = 0 the radius of the circle its sphere cuts in that plane.
struct Sample {
  float y, z, a, b;
};

// What a row brings to the current drop.
struct RowTerms {
  bool takes_part = false;
  float f = 0.0f;       // the row length, 0 when the corner and it stay below 1.0
  float sphere = 0.0f;  // edge sphere radius
  float step = 0.0f;    // sampling step along the edges
  Window sampling{};
};

// What a drop gathers besides its edge samples, which are taken as they come.
struct Section {
  std::vector<cam::Interval> intervals;
  std::vector<float> points;
  std::vector<RowTerms> rows;
};

struct BaseDropState {
  float rho = 0.0f;
  float flat = 0.0f;
  FacetIndex index;
  Section section;
};
BaseDropState base_drop_state;

std::int64_t bounded_count(float ratio, std::int64_t most) {
  if (!(ratio >= 0.0f)) return 0;
  if (ratio >= static_cast<float>(most)) return most;
  return static_cast<std::int64_t>(ratio);
}

// The cell of a coordinate along one axis of the grid, clamped to the grid.
int cell_of(float v, float origin, float cell, int cells) {
  const double t = std::floor((static_cast<double>(v) - origin) / cell);
  if (!(t >= 0.0)) return 0;
  return t >= cells - 1 ? cells - 1 : static_cast<int>(t);
}

void build_index() {
  FacetIndex& ix = base_drop_state.index;
  ix = FacetIndex{};
  ix.built = true;
  const int rows = window_row_count();
  ix.rows.assign(static_cast<std::size_t>(rows) + 1, BaseWindowRow{});
  std::vector<float> points;
  std::array<float, 3> normal{};
  std::vector<int> bounded;
  double extent = 0.0;
  float bx0 = std::numeric_limits<float>::max(), bx1 = -bx0, by0 = bx0, by1 = -bx0;
  for (int i = 1; i <= rows; ++i) {
    BaseWindowRow& row = ix.rows[static_cast<std::size_t>(i)];
    lirwin(i, row);
    ix.longest = std::max(ix.longest, row.length);
    int position = row.start;
    while (position < row.end) {
      const int at = position;
      int count = 0;
      lirfcm(points, count, position, normal);
      FacetRef ref{i,
                   at,
                   std::numeric_limits<float>::max(),
                   -std::numeric_limits<float>::max(),
                   std::numeric_limits<float>::max(),
                   -std::numeric_limits<float>::max()};
      for (int k = 0; k < count; ++k) {
        const float* p = &points[static_cast<std::size_t>(3 * k)];
        if (p[0] > kUndefined) continue;
        ref.x0 = std::min(ref.x0, p[0]);
        ref.x1 = std::max(ref.x1, p[0]);
        ref.y0 = std::min(ref.y0, p[1]);
        ref.y1 = std::max(ref.y1, p[1]);
      }
      if (!(ref.x0 <= ref.x1 && ref.y0 <= ref.y1)) continue;  // no point that is a number
      const int id = static_cast<int>(ix.facets.size());
      ix.facets.push_back(ref);
      // Facets reaching to an infinity are tried at every drop.
      if (!std::isfinite(ref.x0) || !std::isfinite(ref.x1) || !std::isfinite(ref.y0) ||
          !std::isfinite(ref.y1)) {
        ix.unbounded.push_back(id);
        continue;
      }
      bounded.push_back(id);
      extent += std::max(ref.x1 - ref.x0, ref.y1 - ref.y0);
      bx0 = std::min(bx0, ref.x0);
      bx1 = std::max(bx1, ref.x1);
      by0 = std::min(by0, ref.y0);
      by1 = std::max(by1, ref.y1);
    }
  }
  ix.row_seen.assign(ix.rows.size(), 0);
  ix.facet_seen.assign(ix.facets.size(), 0);
  const std::size_t n = bounded.size();
  if (n == 0) return;

  // Cells about the size of a facet, as many as the facets at most; coarser when the facets
  // would fall into too many cells.
  const double width = static_cast<double>(bx1) - bx0, height = static_cast<double>(by1) - by0;
  double cell = std::max({extent / static_cast<double>(n), std::sqrt(width * height / static_cast<double>(n)),
                          1e-3, std::max(width, height) / 4096.0});
  const auto cells_along = [&](double length) { return std::floor(length / cell) + 1.0; };
  for (;;) {
    std::int64_t total = 0;
    for (int id : bounded) {
      const FacetRef& f = ix.facets[static_cast<std::size_t>(id)];
      total += static_cast<std::int64_t>(cells_along(static_cast<double>(f.x1) - bx0) -
                                         cells_along(static_cast<double>(f.x0) - bx0) + 1) *
               static_cast<std::int64_t>(cells_along(static_cast<double>(f.y1) - by0) -
                                         cells_along(static_cast<double>(f.y0) - by0) + 1);
    }
    if (cells_along(width) * cells_along(height) <= 4.0 * static_cast<double>(n) + 64.0 &&
        total <= 16 * static_cast<std::int64_t>(n) + (std::int64_t{1} << 20))
      break;
    cell *= 2.0;
  }
  ix.x0 = bx0;
  ix.y0 = by0;
  ix.cell = static_cast<float>(cell);
  ix.nx = static_cast<int>(cells_along(width));
  ix.ny = static_cast<int>(cells_along(height));
  const auto column = [&](float x) { return cell_of(x, ix.x0, ix.cell, ix.nx); };
  const auto line = [&](float y) { return cell_of(y, ix.y0, ix.cell, ix.ny); };
  ix.cell_start.assign(static_cast<std::size_t>(ix.nx) * static_cast<std::size_t>(ix.ny) + 1, 0);
  const auto each_cell = [&](const FacetRef& f, auto&& fn) {
    for (int j = line(f.y0); j <= line(f.y1); ++j)
      for (int i = column(f.x0); i <= column(f.x1); ++i)
        fn(static_cast<std::size_t>(j) * static_cast<std::size_t>(ix.nx) + static_cast<std::size_t>(i));
  };
  for (int id : bounded)
    each_cell(ix.facets[static_cast<std::size_t>(id)], [&](std::size_t c) { ++ix.cell_start[c + 1]; });
  for (std::size_t c = 1; c < ix.cell_start.size(); ++c) ix.cell_start[c] += ix.cell_start[c - 1];
  ix.items.assign(static_cast<std::size_t>(ix.cell_start.back()), 0);
  std::vector<int> fill(ix.cell_start.begin(), ix.cell_start.end() - 1);
  for (int id : bounded)
    each_cell(ix.facets[static_cast<std::size_t>(id)],
              [&](std::size_t c) { ix.items[static_cast<std::size_t>(fill[c]++)] = id; });
}

// The box (xmin, xmax, ymin, ymax) of the comp-frame rectangle turned into the segment frame.
std::array<float, 4> turned_box(float x0, float x1, float y0, float y1, const cam::Matrix3& m) {
  std::array<float, 4> out{std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                           std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()};
  for (const auto& [x, y] : {std::pair{x0, y0}, std::pair{x1, y0}, std::pair{x1, y1}, std::pair{x0, y1}}) {
    std::array<float, 3> p;
    cam::mulmat(x, y, 0.0f, p, m);
    out = {std::min(out[0], p[0]), std::max(out[1], p[0]), std::min(out[2], p[1]), std::max(out[3], p[1])};
  }
  return out;
}

RowTerms row_terms(const BaseWindowRow& row, const cam::Matrix3& m, const Window& section, float rp) {
  RowTerms t;
  const float r = base_drop_state.flat;
  t.f = rp + row.length < 1.0f ? 0.0f : row.length;
  const std::array<float, 4> b = turned_box(row.box[0], row.box[1], row.box[2], row.box[3], m);
  t.takes_part = section.meets(b[0] - t.f, b[1] + t.f, b[2] - t.f, b[3] + t.f);
  t.sphere = std::max(rp + t.f, kLeastSphere);
  const float reach = std::max(r + rp + t.f, kLeastReach);
  t.step = 0.5f * std::sqrt(reach * reach - (reach - 0.5f) * (reach - 0.5f));
  t.sampling = {section.x0 - t.f, section.x1 + t.f, section.y0 - t.f, section.y1 + t.f};
  return t;
}

// Samples the edges of a facet (in the segment frame) that reach the sampling window in x,
// each sample given to take; returns whether any edge did.
template <class Take>
bool sample_edges(const std::vector<float>& p, int count, float u, const RowTerms& t, Take& take) {
  const Window& w = t.sampling;
  const bool torus = base_drop_state.flat > 0.0f;
  bool met = false;
  for (int k = 0; k + 1 < count; ++k) {
    const float* a = &p[static_cast<std::size_t>(3 * k)];
    const float* b = a + 3;
    if (a[0] > kUndefined || b[0] > kUndefined) continue;
    if ((a[0] < w.x0 && b[0] < w.x0) || (a[0] > w.x1 && b[0] > w.x1)) continue;
    met = true;
    const float ex = b[0] - a[0], ey = b[1] - a[1], ez = b[2] - a[2];
    const float length = std::fabs(ex) + std::fabs(ey) + std::fabs(ez);
    const std::int64_t steps = bounded_count(length / t.step, kMaxEdgeSteps - 1) + 1;
    // Only the fractions whose points can lie in the window are tried; each point is then
    // tested as it is.
    double t0 = 0.0, t1 = 1.0;
    if (!cam::edge_window_fractions(a, ex, ey, w.x0, w.x1, w.y0, w.y1, t0, t1)) continue;
    const std::int64_t j0 = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor(t0 * steps)));
    const std::int64_t j1 = std::min<std::int64_t>(steps, static_cast<std::int64_t>(std::ceil(t1 * steps)));
    const float fk = static_cast<float>(steps);
    for (std::int64_t j = j0; j <= j1; ++j) {
      const float f = static_cast<float>(j) / fk;
      const float x = a[0] + f * ex, y = a[1] + f * ey, z = a[2] + f * ez;
      if (x < w.x0 || x > w.x1 || y < w.y0 || y > w.y1) continue;
      const float dx = x - u;
      if (torus)
        take(Sample{y, z, t.sphere, dx * dx});
      else
        take(Sample{y, z, std::sqrt(std::fabs(t.sphere * t.sphere - dx * dx)), 0.0f});
    }
  }
  return met;
}

// One facet of the copy into the section (segment frame m, section window of the segment):
// its edge samples and, when an edge reached the sampling window, the intervals of the facet
// offset for the tool.
template <class Take>
void take_facet(const FacetRef& f, const cam::Matrix3& m, const Window& section, float u, float rp,
                Take& take) {
  BaseDropState& st = base_drop_state;
  FacetIndex& ix = st.index;
  Section& s = st.section;
  const std::size_t row = static_cast<std::size_t>(f.row);
  RowTerms& t = s.rows[row];
  if (ix.row_seen[row] != ix.drop) {
    ix.row_seen[row] = ix.drop;
    t = row_terms(ix.rows[row], m, section, rp);
  }
  if (!t.takes_part) return;
  // A facet whose box misses the sampling window brings nothing while the offset moves it by
  // no more than the window's margin; when the corner with the allowance plus the row length is
  // below 0, it may move further.
  const std::array<float, 4> b = turned_box(f.x0, f.x1, f.y0, f.y1, m);
  if (t.f + rp >= 0.0f && std::isfinite(b[0] + b[1] + b[2] + b[3]) &&
      !t.sampling.meets(b[0], b[1], b[2], b[3]))
    return;

  std::array<float, 3> normal{};
  int position = f.position, count = 0;
  lirfcm(s.points, count, position, normal);
  for (int q = 0; q < count; ++q) {
    float* p = &s.points[static_cast<std::size_t>(3 * q)];
    if (p[0] > kUndefined) continue;
    std::array<float, 3> turned;
    cam::mulmat(p[0], p[1], 0.0f, turned, m);
    p[0] = turned[0];
    p[1] = turned[1];
  }
  std::array<float, 3> n;
  cam::mulmat(normal[0], normal[1], 0.0f, n, m);
  n[2] = normal[2];
  if (!sample_edges(s.points, count, u, t, take)) return;
  cam::offpol(s.points, count, n, t.f + rp, st.flat);
  // The cut moves no vertex off the facet's plane (which would set the tool below it).
  cam::intpol_exact(s.points, count, u, s.intervals);
}

// Gathers the section of the segment x = u, ya to yb (segment frame m; (x1, y1) to (x2, y2) in
// the computation frame) for the corner radius rp: the edge samples, given to take_sample one
// by one, and the intervals of the offset facets.
template <class Take>
void gather(const cam::Matrix3& m, float x1, float y1, float x2, float y2, float u, float ya, float yb,
            float rp, Take& take_sample) {
  BaseDropState& st = base_drop_state;
  FacetIndex& ix = st.index;
  Section& s = st.section;
  s.intervals.clear();
  if (!ix.built) build_index();
  if (ix.facets.empty()) return;
  const float r = st.flat;
  const Window section{u - r - rp, u + r + rp, ya - r - rp, yb + r + rp};

  // Every facet that can bring a sample or an interval has its box within the sampling window,
  // or (offset by f + rp along its normal and by r across) within this reach of the segment in
  // the computation frame.
  const float reach = (std::fabs(r) + std::fabs(rp) + std::max(ix.longest, 0.0f)) * 1.4143f +
                      1e-5f * (1.0f + std::max({std::fabs(x1), std::fabs(x2), std::fabs(y1), std::fabs(y2)}));
  const Window query{std::min(x1, x2) - reach, std::max(x1, x2) + reach, std::min(y1, y2) - reach,
                     std::max(y1, y2) + reach};
  if (++ix.drop == 0) {
    std::fill(ix.facet_seen.begin(), ix.facet_seen.end(), 0);
    std::fill(ix.row_seen.begin(), ix.row_seen.end(), 0);
    ix.drop = 1;
  }
  s.rows.resize(ix.rows.size());
  const auto take = [&](std::size_t id) {
    if (ix.facet_seen[id] == ix.drop) return;
    ix.facet_seen[id] = ix.drop;
    const FacetRef& f = ix.facets[id];
    if (!query.meets(f.x0, f.x1, f.y0, f.y1)) return;
    take_facet(f, m, section, u, rp, take_sample);
  };
  for (int id : ix.unbounded)
    take_facet(ix.facets[static_cast<std::size_t>(id)], m, section, u, rp, take_sample);
  if (ix.nx == 0) return;
  const int i0 = cell_of(query.x0, ix.x0, ix.cell, ix.nx), i1 = cell_of(query.x1, ix.x0, ix.cell, ix.nx);
  const int j0 = cell_of(query.y0, ix.y0, ix.cell, ix.ny), j1 = cell_of(query.y1, ix.y0, ix.cell, ix.ny);
  for (int j = j0; j <= j1; ++j)
    for (int i = i0; i <= i1; ++i) {
      const std::size_t c =
          static_cast<std::size_t>(j) * static_cast<std::size_t>(ix.nx) + static_cast<std::size_t>(i);
      for (int k = ix.cell_start[c]; k < ix.cell_start[c + 1]; ++k)
        take(static_cast<std::size_t>(ix.items[static_cast<std::size_t>(k)]));
    }
}

// The contact of one edge sample with the tool at y; z only rises.
void zsph(const Sample& e, float y, float& z) {
  const float r = base_drop_state.flat;
  const float q = std::fabs(e.y - y);
  if (r > 0.0f) {
    if (!(e.z + e.a > z)) return;
    const float g = e.a + r - kRimGap;
    if (q > g) return;
    const float d = std::sqrt(q * q + e.b);
    if (!(d < g)) return;
    z = std::max(z, d <= r ? e.z + e.a : e.z + std::sqrt(e.a * e.a - (d - r) * (d - r)));
  } else if (e.a > q && e.z + e.a > z) {
    z = std::max(z, e.z + std::sqrt(e.a * e.a - q * q + 0.000004f));
  }
}

float interval_value(const cam::Interval& v, float y) {
  if (v.y2 - v.y1 < 0.001f) return std::max(v.z1, v.z2);
  return v.z1 + (y - v.y1) * (v.z2 - v.z1) / (v.y2 - v.y1);
}

// The highest contact of an edge sample with the tool along ya to yb: right over it when it
// lies strictly between them, else at both ends.
void segment_contact(const Sample& e, float ya, float yb, float& z) {
  if (e.y > ya && e.y < yb) {
    if (base_drop_state.flat > 0.0f)
      zsph(e, e.y, z);
    else if (e.a > 0.0f && e.z + e.a > z)
      z = e.z + e.a;
  } else {
    zsph(e, ya, z);
    zsph(e, yb, z);
  }
}

// The highest contact of the gathered intervals along ya to yb.
void interval_contacts(float ya, float yb, float& z) {
  for (const cam::Interval& v : base_drop_state.section.intervals) {
    if (v.y2 < ya || v.y1 > yb) continue;
    if (v.y2 <= yb && v.y2 >= ya) z = std::max(z, v.z2);
    if (v.y1 >= ya && v.y1 <= yb) z = std::max(z, v.z1);
    if (ya >= v.y1 && ya <= v.y2) z = std::max(z, interval_value(v, ya));
    if (yb >= v.y1 && yb <= v.y2) z = std::max(z, interval_value(v, yb));
  }
}

// The segment of a drop in its frame: x = u from ya to yb.
struct SegmentFrame {
  cam::Matrix3 m;
  float x1, y1, x2, y2;
  float u, ya, yb;
};

SegmentFrame segment_frame(float x1, float y1, float x2, float y2) {
  const float dx = x2 - x1, dy = y2 - y1;
  if (std::sqrt(dx * dx + dy * dy) < kShortSegment) x2 = x1 + 1.0f;
  SegmentFrame s{};
  s.x1 = x1;
  s.y1 = y1;
  s.x2 = x2;
  s.y2 = y2;
  cam::matdir(x1, y1, x2, y2, s.m);
  std::array<float, 3> a, b;
  cam::mulmat(x1, y1, 0.0f, a, s.m);
  cam::mulmat(x2, y2, 0.0f, b, s.m);
  s.u = a[0];
  s.ya = a[1];
  s.yb = b[1];
  return s;
}

}  // namespace

void inidrp(float corner_radius, float flat_radius) {
  BaseDropState& st = base_drop_state;
  st.rho = corner_radius;
  st.flat = flat_radius;
  st.index = FacetIndex{};  // the copy is about to change
}

void dropbs(float x1, float y1, float x2, float y2, float& z, float cap, float allowance) {
  const float rp = base_drop_state.rho + allowance;
  const SegmentFrame s = segment_frame(x1, y1, x2, y2);
  float highest = kNothing;
  const auto take = [&](const Sample& e) { segment_contact(e, s.ya, s.yb, highest); };
  gather(s.m, s.x1, s.y1, s.x2, s.y2, s.u, s.ya, s.yb, rp, take);
  interval_contacts(s.ya, s.yb, highest);
  z = std::min(highest, cap);
}

void dropbp(float x, float y, float allowance, float& z) {
  dropbs(x, y, x, y + kPointSpan, z, kPointCap, allowance);
  const float floor = allowance + kernel_floor_height();
  const int floor_switch = kernel_floor_switch();
  if (z < -kUndefined && floor_switch > 0) z = floor;
  if (floor > z && floor_switch < 2) z = floor;
}

void dropsm(float x1, float y1, float x2, float y2, float& highest, float cap, float allowance, float step,
            std::vector<cam::ToolPoint>& points, int& count) {
  const float rp = base_drop_state.rho + allowance;
  const SegmentFrame s = segment_frame(x1, y1, x2, y2);
  const std::int64_t n = (step > 0.0f ? bounded_count((s.yb - s.ya) / step, kMaxPositions - 2) : 0) + 2;
  std::vector<float> ys(static_cast<std::size_t>(n)), zs(static_cast<std::size_t>(n), kNothing);
  for (std::int64_t i = 0; i < n; ++i)
    ys[static_cast<std::size_t>(i)] =
        i == n - 1 ? s.yb : s.ya + static_cast<float>(i) * (s.yb - s.ya) / static_cast<float>(n - 1);
  const auto take = [&](const Sample& e) {
    for (std::size_t i = 0; i < ys.size(); ++i) zsph(e, ys[i], zs[i]);
  };
  gather(s.m, s.x1, s.y1, s.x2, s.y2, s.u, s.ya, s.yb, rp, take);
  points.clear();
  highest = kNothing;
  for (std::size_t i = 0; i < ys.size(); ++i) {
    cam::zmxint(base_drop_state.section.intervals, ys[i], zs[i]);
    highest = std::max(highest, zs[i]);
    std::array<float, 3> p;
    cam::multrn(s.u, ys[i], zs[i], p, s.m);
    points.push_back({p[0], p[1], p[2]});
  }
  highest = std::min(highest, cap);
  count = static_cast<int>(points.size());
}

void ecrwb(int unit, float offset, float radius) {
  cam::open_base_dump(unit);
  std::vector<float> points;
  std::array<float, 3> normal{};
  BaseWindowRow row;
  for (int i = 1; i <= window_row_count(); ++i) {
    lirwin(i, row);
    platform::write_list(platform::kConsoleUnit,
                         {row.box[0], row.box[1], row.box[2], row.box[3], row.start, row.end});
    int position = row.start;
    while (position < row.end) {
      int count = 0;
      lirfcm(points, count, position, normal);
      cam::write_dump_facet(unit, points, count, normal, row.length + offset, radius, zlevel::kCodeCut);
    }
  }
}

void reset_base_drop() { base_drop_state = BaseDropState{}; }

}  // namespace drillcycle
