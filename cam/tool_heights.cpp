#include "cam/tool_heights.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "cam/polyline_base.h"
#include "platform/console.h"
#include "platform/unit_io.h"
#include "sys/markers.h"

namespace cam {
namespace {

constexpr float kChunk = 100.0f;
constexpr std::int64_t kMaxEdgeSteps = std::int64_t{1} << 24;  // fractions stay exact in float
constexpr std::int64_t kMaxChunkSamples = std::int64_t{1} << 26;
constexpr std::int64_t kMaxChunks = std::int64_t{1} << 24;

// An edge sample: y and z, then with R > 0 its sphere radius and squared distance from the
// section plane, with R = 0 the radius of the circle its sphere cuts in that plane.
struct Sample {
  float y, z, a, b;
};

struct Window {
  float x0, x1, y0, y1;
};

// The section data of one query, and the facet being worked on.
struct Section {
  std::vector<Interval> intervals;
  std::vector<Sample> samples;
  std::vector<float> points;
};

// The tool and the matrix of the process, and the section tables, kept between queries so that
// they grow once.
struct ToolHeightState {
  float rho = 0.0f;
  float radius = 0.0f;
  Matrix3 m{kNoMatrix, 0, 0, 0, 0, 0, 0, 0, 0};
  Section section;
};
ToolHeightState tool_height_state;

const Matrix3 kIdentityMark{kNoMatrix, 0, 0, 0, 0, 0, 0, 0, 0};

// int(ratio) as the single-precision code takes it, kept within 0 to most (NaN counts 0), so
// that a degenerate step gives a bounded count.
std::int64_t step_count(float ratio, std::int64_t most) {
  if (!(ratio >= 0.0f)) return 0;
  if (ratio >= static_cast<float>(most)) return most;
  return static_cast<std::int64_t>(ratio);
}

// The box of a row's box corners through trfpt1: four corners, all eight when m or the frame
// tilts Z.
std::array<float, 6> boxtrf(const std::array<float, 6>& b, const Matrix3& m) {
  std::array<float, 6> out{};
  bool first = true;
  const auto boxmnx = [&](float x, float y, float z) {
    if (first) {
      out = {x, x, y, y, z, z};
      first = false;
      return;
    }
    out = {std::min(out[0], x), std::max(out[1], x), std::min(out[2], y),
           std::max(out[3], y), std::min(out[4], z), std::max(out[5], z)};
  };
  bool tilted = false;
  const auto corner = [&](float x, float y, float z) {
    float xo, yo, zo;
    trfpt1(x, y, z, xo, yo, zo, m);
    if (std::fabs(zo - z) > 0.001f) tilted = true;
    boxmnx(xo, yo, zo);
  };
  corner(b[0], b[2], b[5]);
  corner(b[1], b[2], b[4]);
  corner(b[1], b[3], b[5]);
  corner(b[0], b[3], b[4]);
  if (tilted) {
    corner(b[0], b[2], b[4]);
    corner(b[1], b[2], b[5]);
    corner(b[1], b[3], b[4]);
    corner(b[0], b[3], b[5]);
  }
  return out;
}

// Samples the facet's edges within the window, and one chord beyond it, as spheres of radius
// tolerance + f + r' (at least 0.2), spaced by the chord whose sagitta is the tolerance.
// Returns false when the sample table overflows.
bool smpseg(const std::vector<float>& p, int count, const Window& w, float u, float f, float rp,
            std::vector<Sample>& samples) {
  float r2 = base_tolerance() + f + rp;
  if (r2 < 0.2f) r2 = 0.2f;
  const float d = f + rp;
  const float q = r2 * r2 - d * d;
  // A large negative allowance leaves no chord of that kind: space the samples by the
  // sphere's diameter instead of taking the root of a negative number.
  const float step = q > 0.0f ? 2.0f * std::sqrt(q) : 2.0f * r2;
  for (int k = 0; k + 1 < count; ++k) {
    const float* a = &p[static_cast<size_t>(3 * k)];
    const float* b = a + 3;
    if (a[0] > sys::kUndefinedThreshold || b[0] > sys::kUndefinedThreshold) continue;
    if ((a[0] < w.x0 && b[0] < w.x0) || (a[0] > w.x1 && b[0] > w.x1)) continue;
    const float ex = b[0] - a[0], ey = b[1] - a[1], ez = b[2] - a[2];
    const float length = std::sqrt(ex * ex + ey * ey + ez * ez);
    const std::int64_t kk = step_count(length / step, kMaxEdgeSteps - 1) + 1;
    // The stretch of the edge within the window.
    double t0 = 0.0, t1 = 1.0;
    if (!edge_window_fractions(a, ex, ey, w.x0, w.x1, w.y0, w.y1, t0, t1)) continue;
    // Each sample stands for the chords on either side of it, so the samples one chord
    // beyond the window are kept too: a contact on a chord that crosses the window's border
    // is covered only by both its ends.
    const std::int64_t j0 = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor(t0 * kk)));
    const std::int64_t j1 = std::min<std::int64_t>(kk, static_cast<std::int64_t>(std::ceil(t1 * kk)));
    const float fk = static_cast<float>(kk);
    for (std::int64_t j = j0; j <= j1; ++j) {
      if (samples.size() >= static_cast<size_t>(kMaxEdgeSamples)) {
        platform::con_list("ncermax");
        return false;
      }
      const float t = static_cast<float>(j) / fk;
      const float x = a[0] + t * ex, y = a[1] + t * ey, z = a[2] + t * ez;
      const float dx = x - u;
      if (tool_height_state.radius > 0.0f)
        samples.push_back({y, z, r2, dx * dx});
      else
        samples.push_back({y, z, std::sqrt(std::max(r2 * r2 - dx * dx, 0.0f)), 0.0f});
    }
  }
  return true;
}

// Whether the offset facet reaches the section x = u within lo to hi; only then can it
// cross it.
bool reaches_section(const std::vector<float>& p, int count, float u, float lo, float hi) {
  float x0 = std::numeric_limits<float>::max(), x1 = -x0, y0 = x0, y1 = -x0;
  for (int k = 0; k < count; ++k) {
    const float* q = &p[static_cast<size_t>(3 * k)];
    if (q[0] > sys::kUndefinedThreshold) continue;
    x0 = std::min(x0, q[0]);
    x1 = std::max(x1, q[0]);
    y0 = std::min(y0, q[1]);
    y1 = std::max(y1, q[1]);
  }
  return x0 - 0.002f <= u && u <= x1 + 0.002f && y1 >= lo && y0 <= hi;
}

// Gathers the section x = u from lo to hi for the effective corner radius rp: the intervals of
// the offset facets and the edge samples. Returns false when the samples overflowed.
bool colsec(float u, float lo, float hi, float rp, const Matrix3& m, Section& s) {
  s.intervals.clear();
  s.samples.clear();
  const float r = tool_height_state.radius;
  std::array<float, 3> normal{}, n{};
  BaseRow row;
  for (int i = 2; i <= base_last_row(); ++i) {
    lirind(i, row);
    if (row.start == 0) continue;
    const std::array<float, 6> b = boxtrf(row.box, m);
    const float f = row.length;
    if (b[1] + f < u - rp - r || b[0] - f > u + r + rp || b[3] + f < lo || b[2] - f > hi) continue;
    const Window w{u - rp - r - f, u + r + rp + f, lo - f, hi + f};
    int index = row.start;
    while (index < row.end) {
      int count = 0;
      lirpol(s.points, count, index, normal);
      for (int k = 0; k < count; ++k) {
        float* q = &s.points[static_cast<size_t>(3 * k)];
        if (q[0] <= sys::kUndefinedThreshold) trfpt1(q[0], q[1], q[2], q[0], q[1], q[2], m);
      }
      trfvc1(normal, n, m);
      if (!smpseg(s.points, count, w, u, f, rp, s.samples)) return false;
      // Every facet that reaches the section is cut, whether or not an edge sample of it was
      // stored: a tool over the middle of a large facet rests on its interior. The cut moves
      // no vertex: one moved onto x = u + 0.001 along x alone leaves the facet's plane and
      // puts the tool below it by up to 0.002 times the slope.
      offpol(s.points, count, n, f + rp, r);
      if (reaches_section(s.points, count, u, lo, hi)) intpol_exact(s.points, count, u, s.intervals);
    }
  }
  return true;
}

// The tool height at position y of the section over the intervals and the first `selected`
// samples.
float zsect(float y, const Section& s, size_t selected) {
  float z = kNoHeight;
  zmxint(s.intervals, y, z);
  const float r = tool_height_state.radius;
  if (r > 0.0f) {
    for (size_t i = 0; i < selected; ++i) {
      const Sample& e = s.samples[i];
      if (!(e.z + e.a > z)) continue;
      const float q = std::fabs(e.y - y);
      const float reach = e.a + r - 0.002f;
      if (q > reach) continue;
      const float dist = std::sqrt(q * q + e.b);
      if (!(dist < reach)) continue;
      const float c = dist <= r ? e.z + e.a : e.z + std::sqrt(e.a * e.a - (dist - r) * (dist - r));
      z = std::max(z, c);
    }
  } else {
    for (size_t i = 0; i < selected; ++i) {
      const Sample& e = s.samples[i];
      const float q = std::fabs(e.y - y);
      if (e.a > q && e.z + e.a > z) z = std::max(z, e.z + std::sqrt(e.a * e.a - q * q + 0.000004f));
    }
  }
  return z;
}

// Moves to the front the samples that can reach lo to hi and returns their number; those
// wholly before lo are dropped for good (positions only grow), those after hi stay behind.
size_t selsph(float lo, float hi, std::vector<Sample>& samples) {
  const float r = tool_height_state.radius;
  size_t front = 0, i = 0, end = samples.size();
  while (i < end) {
    const Sample& e = samples[i];
    const float reach = r > 0.0f ? r + e.a : e.a;
    if (e.y + reach < lo) {
      samples[i] = samples[end - 1];
      --end;
      continue;
    }
    if (e.y - reach <= hi) std::swap(samples[front++], samples[i]);
    ++i;
  }
  samples.resize(end);
  return front;
}

void write_point(int unit, float x, float y, float z, int code) {
  platform::write_fmt(unit, "(3F10.3,I6)", {x, y, z, code});
}

void write_separator(int unit) {
  write_point(unit, sys::kSeparator, sys::kSeparator, sys::kSeparator, sys::kEndPolylineCode);
}

}  // namespace

bool edge_window_fractions(const float* a, float ex, float ey, float x0, float x1, float y0, float y1, double& t0,
                           double& t1) {
  t0 = 0.0;
  t1 = 1.0;
  const auto clip = [&](float lo, float hi, float from, float delta) {
    if (delta == 0.0f) {
      if (from < lo || from > hi) t0 = 2.0;
      return;
    }
    const double slack = 4.0 * std::numeric_limits<float>::epsilon() *
                         (std::fabs(static_cast<double>(from)) + std::fabs(static_cast<double>(delta)));
    double ta = (static_cast<double>(lo) - slack - from) / delta,
           tb = (static_cast<double>(hi) + slack - from) / delta;
    if (ta > tb) std::swap(ta, tb);
    t0 = std::max(t0, ta);
    t1 = std::min(t1, tb);
  };
  clip(x0, x1, a[0], ex);
  clip(y0, y1, a[1], ey);
  return t0 <= t1;
}

void offpol(std::vector<float>& p, int count, const std::array<float, 3>& normal, float o, float r) {
  std::array<float, 3> n = normal;
  if (n[2] < 0.0f) n = {-n[0], -n[1], -n[2]};
  float hx = 0.0f, hy = 0.0f;
  if (r > 0.0f) {
    // However small the tilt, the flat bottom rests at its uphill rim: leaving the horizontal
    // shift out below some tilt would set the tool up to R times the slope into the facet.
    const float h = std::sqrt(n[0] * n[0] + n[1] * n[1]);
    if (h > 0.0f) {
      hx = n[0] / h;
      hy = n[1] / h;
    }
  }
  for (int k = 0; k < count; ++k) {
    float* q = &p[static_cast<size_t>(3 * k)];
    if (q[0] > sys::kUndefinedThreshold) continue;
    q[0] += o * n[0] + r * hx;
    q[1] += o * n[1] + r * hy;
    q[2] += o * n[2];
  }
}

void iniout(float corner_radius, float radius, int numtool) {
  tool_height_state.rho = corner_radius;
  tool_height_state.radius = radius;
  lirmul(numtool, tool_height_state.m);
}

void zoutpt(float x, float y, float allowance, float& z, int& flag) {
  ToolHeightState& st = tool_height_state;
  const float rp = st.rho + allowance;
  flag = 0;
  if (!colsec(x, y - rp - st.radius, y + st.radius + rp, rp, kIdentityMark, st.section)) {
    flag = 1;
    z = kNoHeight;
    return;
  }
  z = zsect(y, st.section, st.section.samples.size());
}

void zoutsg(float x1, float y1, float x2, float y2, float allowance, float& step,
            std::vector<ToolPoint>& points, int& count) {
  ToolHeightState& st = tool_height_state;
  const float rp = st.rho + allowance;
  if (step == 0.0f || std::isnan(step)) step = 1.0f;
  const float s = std::fabs(step);
  points.clear();
  count = 0;
  const float dx = x2 - x1, dy = y2 - y1;
  if (std::sqrt(dx * dx + dy * dy) < 0.01f) {
    float z = kNoHeight;
    int flag = 0;
    zoutpt(x1, y1, allowance, z, flag);
    if (flag != 0) return;
    points = {{x1, y1, z}, {x2, y2, z}};
    count = 2;
    return;
  }
  Matrix3 m;
  matdir(x1, y1, x2, y2, m);
  std::array<float, 3> a, b;
  mulmat(x1, y1, 0.0f, a, m);
  mulmat(x2, y2, 0.0f, b, m);
  const float u = a[0], ya = a[1], yb = b[1];
  const std::int64_t chunks = step_count((yb - ya) / kChunk, kMaxChunks - 1) + 1;
  const float fc = static_cast<float>(chunks);
  for (std::int64_t c = 0; c < chunks; ++c) {
    const float l = ya + static_cast<float>(c) * (yb - ya) / fc;
    const float h = c == chunks - 1 ? yb : ya + static_cast<float>(c + 1) * (yb - ya) / fc;
    if (!colsec(u, l - rp - st.radius, h + st.radius + rp, rp, m, st.section)) {
      points.clear();
      return;
    }
    const std::int64_t n = step_count((h - l) / s, kMaxChunkSamples - 2) + 2;
    const float last = static_cast<float>(n - 1);
    const bool last_chunk = c == chunks - 1;
    float selected_to = 0.0f;
    size_t selected = 0;
    for (std::int64_t i = 0; i < n; ++i) {
      if (i == n - 1 && !last_chunk) break;  // the next chunk starts there
      const float y = l + static_cast<float>(i) * (h - l) / last;
      if (i == 0 || y > selected_to) {
        selected_to = y + 10.0f * s;
        selected = selsph(y, selected_to, st.section.samples);
      }
      const float z = zsect(y, st.section, selected);
      std::array<float, 3> p;
      multrn(u, y, z, p, m);
      points.push_back({p[0], p[1], p[2]});
    }
  }
  count = static_cast<int>(points.size());
}

void zoutmx(float x1, float y1, float x2, float y2, float& highest, float floor, float allowance,
            float& step, std::vector<ToolPoint>& points) {
  int count = 0;
  zoutsg(x1, y1, x2, y2, allowance, step, points, count);
  highest = floor;
  bool any = false;
  for (ToolPoint& p : points) {
    if (p.z < -sys::kUndefinedThreshold) p.z = floor;
    highest = any ? std::max(highest, p.z) : p.z;
    any = true;
  }
}

void open_base_dump(int unit) {
  platform::OpenSpec spec;
  spec.status = platform::OpenStatus::unknown;
  platform::open_unit(unit, "outil900.res", spec);
  platform::write_fmt(unit, "(f10.3,2i10,i6)", {2.0f, 0, 0, 0});
}

void write_dump_facet(int unit, std::vector<float>& points, int count, const std::array<float, 3>& normal,
                      float offset, float radius, int code) {
  offpol(points, count, normal, offset, radius);
  for (int k = 0; k < count; ++k) {
    const float* q = &points[static_cast<size_t>(3 * k)];
    if (q[0] > sys::kUndefinedThreshold)
      write_separator(unit);
    else
      write_point(unit, q[0], q[1], q[2], code);
  }
  write_separator(unit);
}

void ecr900(int unit, float offset, float radius) {
  open_base_dump(unit);
  std::vector<float> points;
  std::array<float, 3> normal{};
  BaseRow row;
  for (int i = 2; i <= base_last_row(); ++i) {
    lirind(i, row);
    if (row.start == 0) continue;
    platform::write_list(platform::kConsoleUnit, {row.box[0], row.box[1], row.box[2], row.box[3], row.start,
                                                 row.end, row.entity, i});
    int index = row.start;
    while (index < row.end) {
      int count = 0;
      lirpol(points, count, index, normal);
      write_dump_facet(unit, points, count, normal, row.length + offset, radius, -2);
    }
  }
}

namespace {

// Step 3 of the lifting: neighbours within 2.0 of each other, none above the higher end by
// more than 5.0.
bool smooth_enough(const std::vector<ToolPoint>& p, size_t n) {
  const float top = std::max(p[0].z, p[n - 1].z);
  for (size_t i = 0; i < n; ++i) {
    if (i + 1 < n && std::fabs(p[i].z - p[i + 1].z) > 2.0f) return false;
    if (p[i].z > top + 5.0f) return false;
  }
  return true;
}

void swap_xy(std::vector<ToolPoint>& p, size_t n, int swap) {
  if (swap != 1) return;
  for (size_t i = 0; i < n; ++i) std::swap(p[i].x, p[i].y);
}

}  // namespace

void relev1(float z0, std::vector<ToolPoint>& points, int count, int& flag, int swap) {
  flag = 0;
  const size_t n = std::min(points.size(), static_cast<size_t>(std::max(count, 0)));
  if (n == 0) return;
  // The top of the profile is taken over the heights that were found, not over the floor.
  float top = -sys::kUndefinedThreshold;
  for (size_t i = 0; i < n; ++i) {
    if (points[i].z < -sys::kUndefinedThreshold)
      points[i].z = z0;
    else
      top = std::max(top, points[i].z);
  }
  if (z0 <= top) return;
  const float last = points[n - 1].z;
  for (size_t i = 0; i < n; ++i) points[i].z = std::max(points[i].z, last);
  if (!smooth_enough(points, n)) return;
  for (size_t i = 0; i < n; ++i) points[i].z += (i == 0 || i == n - 1) ? 0.1f : 0.2f;
  swap_xy(points, n, swap);
  flag = 1;
}

void relev2(float, std::vector<ToolPoint>& points, int count, int& flag, int swap) {
  flag = 0;
  const size_t n = std::min(points.size(), static_cast<size_t>(std::max(count, 0)));
  if (n == 0 || !smooth_enough(points, n)) return;
  if (points[0].z <= points[n - 1].z) {
    for (size_t i = 1; i < n; ++i) points[i].z = std::max(points[i].z, points[0].z) + 0.1f;
  } else {
    for (size_t i = n - 1; i-- > 0;) points[i].z = std::max(points[i].z, points[n - 1].z) + 0.1f;
  }
  swap_xy(points, n, swap);
  flag = 1;
}

void reset_tool_heights() { tool_height_state = ToolHeightState{}; }

}  // namespace cam
