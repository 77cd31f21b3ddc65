/*
 * Computes the height profile of a tool sliding along a segment by cutting the elements near it
 * with the segment's vertical plane. projseg sets up the plane, refreshes the element indexes and
 * starts the drop lists; the three cutting steps then add intervals and contacts, and profile and
 * profend make the points from them, which go back to XY at the end. projpt and kernel_point_drop
 * are entries on top of projseg. Scratch arrays and indexes sit in one shared drop_state, so two
 * drops must not run at the same time.
 */
#include "drillcycle/segment_drop.h"

#include <algorithm>
#include <cmath>

#include "drillcycle/element_index.h"
#include "drillcycle/height_profile.h"
#include "drillcycle/kernel_lists.h"
#include "platform/unit_io.h"
#include "sys/markers.h"

namespace drillcycle {
namespace {

constexpr float kNudge = 0.001f;
// Coordinates from about this value up mark a node that is no point: a missing grid node or a
// break in a run of points.
constexpr float kInvalid = sys::kUndefinedThreshold;
// Must not be below kInvalid: pair_crossings counts on dropped crossings sorting behind the valid
// ones.
constexpr float kDropped = sys::kSeparator;
constexpr std::int16_t kStripTag = 4;

struct SegmentDropState {
  // Scratch arrays of one drop, kept to spare their allocation.
  std::vector<float> u, v, z, ax, ay, az;
  std::vector<char> valid;
  std::vector<float> cu, cv, cz;
  std::vector<ProfilePoint> profile;
  std::vector<DropPoint> point_result;
  struct Crossing {
    float v, z;
  };
  std::vector<Crossing> crossings;
  // The indexes of the grid patches, the point-list pieces and the strips, and the table
  // generation they were built for.
  ElementIndex grids, pieces, strips;
  // The all-ones start value stands for "not built yet", so that the first drop builds the
  // indexes.
  std::uint64_t indexed = ~std::uint64_t{0};
  std::vector<int> candidates;
};
SegmentDropState drop_state;

// Rebuilds only when the element tables have changed generation since the last build. Grids and
// point-list pieces share one numbering, grids below first_point_piece() and pieces from it on, so
// both indexes hand out numbers that patch() takes directly; strips are numbered apart.
void index_elements() {
  SegmentDropState& s = drop_state;
  if (s.indexed == kernel_elements_generation()) return;
  const auto patch_box = [](int n) { return patch(n).box; };
  s.grids.build(1, first_point_piece() - 1, patch_box);
  s.pieces.build(first_point_piece(), patch_count(), patch_box);
  s.strips.build(1, strip_count(), [](int n) { return strip(n).box; });
  s.indexed = kernel_elements_generation();
}

// Moves an end lying on or close to the plane to its plus side, so that a node on the plane
// belongs to one side only. For U = 10, both 9.9995 and 10 become 10.001, while 9.998 stays.
float nudged(float u, float big_u) { return std::fabs(u - big_u) <= kNudge ? big_u + kNudge : u; }

// Strict on both sides: an end equal to U would count for neither, which is why callers pass
// nudged values.
bool straddles(float a, float b, float big_u) { return (a < big_u && b > big_u) || (a > big_u && b < big_u); }

void debug_line(std::string_view text, int a) { platform::write_list(platform::kConsoleUnit, {text, a}); }

struct DropPlane {
  SegmentFrame frame;
  float u = 0, v1 = 0, v2 = 0;
  // Takes a box in the segment frame, not in XY. The inverted box that boxtoseg returns for an
  // empty one fails the first comparison and so meets nothing.
  bool meets(const Box4& b) const { return b[0] <= u && u <= b[1] && b[2] <= v2 && b[3] >= v1; }
  Box4 xy_box = {};  // of the segment itself
};

// Brings the nodes of each nearby grid into the segment frame and lets patchcut add the intervals.
// The index is asked with the segment's XY box, which is wide for a slanted segment; the test in
// the frame then discards patches beside the plane.
void cut_grid_patches(const DropPlane& plane) {
  SegmentDropState& s = drop_state;
  s.grids.candidates(plane.xy_box, s.candidates);
  for (int n : s.candidates) {
    const PatchElement e = patch(n);
    if (!plane.meets(boxtoseg(plane.frame, e.box))) continue;
    // Multiplied in 64 bits, so that two large counts cannot overflow before the limit is tested;
    // the limit also keeps the count within int for cpoint_get_n.
    const long long nodes = static_cast<long long>(e.count1) * e.count2;
    if (e.count1 < 1 || e.count2 < 1 || nodes > 100000000LL) continue;
    const auto count = static_cast<std::size_t>(nodes);
    s.ax.resize(count);
    s.ay.resize(count);
    s.az.resize(count);
    ChainNode next = kNoChainNode;
    cpoint_get_n(e.first, s.ax.data(), s.ay.data(), s.az.data(), static_cast<int>(count), next);
    s.u.resize(count);
    s.v.resize(count);
    s.z.resize(count);
    s.valid.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
      // The u and v of an invalid node are not set and may hold values of an earlier patch, so
      // valid has to be tested before they are used, as patchcut does.
      s.valid[i] = s.ax[i] < kInvalid;
      if (s.valid[i]) tosegframe(plane.frame, s.ax[i], s.ay[i], s.u[i], s.v[i]);
      s.z[i] = s.az[i];
    }
    patchcut(plane.u, s.u, s.v, s.z, s.valid, e.count1, e.count2, static_cast<std::int16_t>(e.kind));
  }
}

// Contacts and tubes of one point-list piece.
struct PieceCut {
  const DropPlane& plane;
  const KernelTool& tool;
  // big_r, the flat plus c, bounds how far from the plane a point can matter; margin is 0.2 more
  // and widens the windows along u and v.
  float r = 0, c = 0, big_r = 0, margin = 0;
  float step = 0, long_edge = 0;
  std::int16_t tag = 0;

  // Adds one point as a contact if it is near enough to the plane and to the segment's span. The
  // negated comparisons also refuse a NaN distance.
  void offer(float u, float v, float z) const {
    const float d = u - plane.u;
    if (!(std::fabs(d) < big_r - 0.005f)) return;
    if (!(std::fabs(d) <= margin) || v < plane.v1 - margin || v > plane.v2 + margin) return;
    Contact k;
    k.v = v;
    k.z = z;
    k.d2 = d * d;
    // Without a flat, this is the half width of the circle that the plane cuts from a sphere of
    // radius big_r around the point: big_r = 3 and d = 1.8 give sqrt(9 - 3.24) = 2.4. The first
    // test keeps the root's argument positive.
    k.w = tool.flat == 0.0f ? std::sqrt(big_r * big_r - d * d) : c;
    k.tag = tag;
    add_contact(k);
  }

  // Covers the inside of the edge between two points that the caller has already offered: a short
  // edge by sample points, a long one by a tube cut with the plane.
  void edge(const float p[3], const float q[3]) const {
    const Box4 window = {plane.u - margin, plane.u + margin, plane.v1 - margin, plane.v2 + margin};
    if (!winhit(p[0], p[1], q[0], q[1], window)) return;
    const float du = q[0] - p[0], dv = q[1] - p[1], dz = q[2] - p[2];
    const float length = std::sqrt(du * du + dv * dv + dz * dz);
    if (length <= long_edge) {
      // Pieces come out no longer than step: length 2.5 with step 1 gives 3 pieces, so inner
      // points at 1/3 and 2/3. The loop leaves out both ends.
      const int n = clamped_trunc(static_cast<double>(length) / step + 1.0, 1, 100000000);
      for (int k = 1; k < n; ++k) {
        const float t = static_cast<float>(k) / static_cast<float>(n);
        offer(p[0] + t * du, p[1] + t * dv, p[2] + t * dz);
      }
      return;
    }
    SegmentDropState& s = drop_state;
    Box4 box{};
    // A nearly vertical edge has no tube; its two ends, offered as contacts, stand for it.
    if (!tube(p, q, r + 0.015f, tool.flat_drop, s.cu, s.cv, s.cz, box)) return;
    if (!plane.meets(box)) return;
    // The tube is a grid of two runs, one for each end of the edge, so patchcut can cut it like a
    // patch with every node valid.
    const int per_run = static_cast<int>(s.cu.size() / 2);
    s.valid.assign(s.cu.size(), 1);
    patchcut(plane.u, s.cu, s.cv, s.cz, s.valid, per_run, 2, 0);
  }
};

// Offers each point and joins it to the one before by an edge. reach is raised to the largest
// big_r of the pieces met, and projseg needs it for the profile; met only feeds the debug trace.
void cut_point_pieces(const DropPlane& plane, float& reach, int& met) {
  const KernelTool& tool = kernel_tool();
  SegmentDropState& s = drop_state;
  s.pieces.candidates(plane.xy_box, s.candidates);
  for (int n : s.candidates) {
    const PatchElement e = patch(n);
    if (!plane.meets(boxtoseg(plane.frame, e.box))) continue;
    ++met;
    const ToolSampling t = tool_sampling(e.radius, tool.flat, 0.0f);
    PieceCut cut{plane, tool};
    cut.r = e.radius;
    cut.c = t.contact;
    cut.big_r = tool.flat + t.contact;
    cut.margin = tool.flat + t.contact + 0.2f;
    cut.step = t.step;
    cut.long_edge = t.long_edge;
    cut.tag = static_cast<std::int16_t>(e.kind);
    reach = std::max(reach, cut.big_r);
    if (e.count1 < 1) continue;
    const auto count = static_cast<std::size_t>(e.count1);
    s.ax.resize(count);
    s.ay.resize(count);
    s.az.resize(count);
    ChainNode next = kNoChainNode;
    cpoint_get_n(e.first, s.ax.data(), s.ay.data(), s.az.data(), e.count1, next);
    bool have_last = false;
    float last[3] = {0, 0, 0};
    for (std::size_t i = 0; i < count; ++i) {
      // A break ends the run, so that no edge is drawn across the gap; a NaN fails this form of
      // the test too.
      if (!(s.ax[i] < kInvalid)) {
        have_last = false;
        continue;
      }
      float p[3];
      tosegframe(plane.frame, s.ax[i], s.ay[i], p[0], p[1]);
      p[2] = s.az[i];
      cut.offer(p[0], p[1], p[2]);
      if (have_last) cut.edge(last, p);
      std::copy(p, p + 3, last);
      have_last = true;
    }
  }
}

// Pairs the crossings of one run of strip points: sorted along v, the plane enters and leaves by
// turns, so the first goes with the second, the third with the fourth.
void pair_crossings(const DropPlane& plane) {
  std::vector<SegmentDropState::Crossing>& c = drop_state.crossings;
  if (c.size() == 2) {
    add_interval({c[0].v, c[0].z, c[1].v, c[1].z, kStripTag});
    return;
  }
  if (c.size() < 3) return;
  for (std::size_t i = 0; i < c.size(); ++i) {
    for (std::size_t j = i + 1; j < c.size(); ++j) {
      // Two crossings at the same place cancel out. At equal heights, v = 1, 3, 3.001 and 7 lose
      // the middle two and leave one interval from 1 to 7 instead of two that nearly touch.
      if (std::fabs(c[i].v - c[j].v) + std::fabs(c[i].z - c[j].z) <= 0.002f) {
        c[i].v = kDropped;
        c[j].v = kDropped;
      }
    }
  }
  std::sort(c.begin(), c.end(), [](const auto& a, const auto& b) { return a.v < b.v; });
  // The dropped ones now stand last, so left is the length of the usable front part. An odd number
  // cannot be paired, and the run then adds nothing.
  const auto left = static_cast<std::size_t>(
      std::count_if(c.begin(), c.end(), [](const auto& k) { return k.v < kInvalid; }));
  if (left % 2 != 0) return;
  for (std::size_t i = 0; i + 1 < left; i += 2) add_interval({c[i].v, c[i].z, c[i + 1].v, c[i + 1].z, kStripTag});
  (void)plane;
}

void cut_strips(const DropPlane& plane) {
  SegmentDropState& s = drop_state;
  s.strips.candidates(plane.xy_box, s.candidates);
  for (int n : s.candidates) {
    const StripElement e = strip(n);
    if (e.first == kNoChainNode || !plane.meets(boxtoseg(plane.frame, e.box))) continue;
    ChainNode node = e.first;
    // The chain of a strip is a sequence of runs: one node holding the number of points, then that
    // many point nodes. A count below 1 or the end of the chain ends the strip. The node goes in
    // by value and comes back as the next link.
    for (;;) {
      std::int32_t points = 0;
      cpoint_get1(node, points, node);
      if (points <= 0 || node == kNoChainNode) break;
      s.crossings.clear();
      bool have_last = false;
      float lu = 0, lv = 0, lz = 0;
      for (std::int32_t k = 0; k < points && node != kNoChainNode; ++k) {
        float x, y, z;
        cpoint_get3(node, x, y, z, node);
        if (!(z <= kInvalid)) {
          have_last = false;
          continue;
        }
        float u, v;
        tosegframe(plane.frame, x, y, u, v);
        float cv, cz;
        if (have_last && edgecross(plane.u, lu, lv, lz, u, v, z, cv, cz)) s.crossings.push_back({cv, cz});
        lu = u;
        lv = v;
        lz = z;
        have_last = true;
      }
      pair_crossings(plane);
      if (node == kNoChainNode) break;
    }
  }
}

}  // namespace

// Two equal points leave the default direction +X, which avoids dividing by zero.
SegmentFrame segframe(float x1, float y1, float x2, float y2) {
  const float dx = x2 - x1, dy = y2 - y1;
  const float l = std::sqrt(dx * dx + dy * dy);
  SegmentFrame f;
  if (l > 0.0f) {
    f.dx = dx / l;
    f.dy = dy / l;
  }
  return f;
}

// u grows to the right of the direction of travel: along +X, the point (3, 5) has u = -5 and v =
// 3.
void tosegframe(const SegmentFrame& f, float x, float y, float& u, float& v) {
  u = f.dy * x - f.dx * y;
  v = f.dx * x + f.dy * y;
}

// The exact inverse of tosegframe as long as (dx, dy) has unit length; along +X, u = -5 and v = 3
// give (3, 5) again.
void fromsegframe(const SegmentFrame& f, float u, float v, float& x, float& y) {
  x = f.dy * u + f.dx * v;
  y = -f.dx * u + f.dy * v;
}

// In a slanted frame the result is larger than the turned box itself, so a test against it may let
// an element through needlessly but does not lose one.
Box4 boxtoseg(const SegmentFrame& f, const Box4& box) {
  Box4 out = {1e30f, -1e30f, 1e30f, -1e30f};
  if (!(box[0] <= box[1]) || !(box[2] <= box[3])) return out;
  for (float x : {box[0], box[1]}) {
    for (float y : {box[2], box[3]}) {
      float u, v;
      tosegframe(f, x, y, u, v);
      out[0] = std::min(out[0], u);
      out[1] = std::max(out[1], u);
      out[2] = std::min(out[2], v);
      out[3] = std::max(out[3], v);
    }
  }
  return out;
}

// A quick rejection only: a slanted segment passing outside a corner still counts as a hit, and
// the callers' later tests sort it out.
bool winhit(float x1, float y1, float x2, float y2, const Box4& r) {
  if (x1 < r[0] && x2 < r[0]) return false;
  if (x1 > r[1] && x2 > r[1]) return false;
  if (y1 < r[2] && y2 < r[2]) return false;
  if (y1 > r[3] && y2 > r[3]) return false;
  return true;
}

// Nudged ends decide the side and the fraction t, while v and z are interpolated between the
// original ends. U = 10 with ends at 8 and 12 gives t = 0.5. Strictly opposite sides keep b - a
// from being zero.
bool edgecross(float big_u, float u0, float v0, float z0, float u1, float v1, float z1, float& v, float& z) {
  if (std::fabs(u1 - u0) < 0.0001f) return false;
  const float a = nudged(u0, big_u), b = nudged(u1, big_u);
  if (!straddles(a, b, big_u)) return false;
  const float t = (big_u - a) / (b - a);
  v = v0 + t * (v1 - v0);
  z = z0 + t * (z1 - z0);
  return true;
}

void patchcut(float big_u, const std::vector<float>& u, const std::vector<float>& v, const std::vector<float>& z,
              const std::vector<char>& valid, int n1, int n2, std::int16_t tag) {
  struct Point {
    float v, z;
  };
  // Node k of a run lies at run * n1 + k; the corners below go round the cell, so that neighbours
  // in the list share an edge.
  auto at = [n1](int run, int k) { return static_cast<std::size_t>(run) * static_cast<std::size_t>(n1) + static_cast<std::size_t>(k); };
  for (int run = 0; run + 1 < n2; ++run) {
    for (int k = 0; k + 1 < n1; ++k) {
      const std::size_t corner[4] = {at(run, k), at(run, k + 1), at(run + 1, k + 1), at(run + 1, k)};
      // Room for the largest case: four edges with at most two points each.
      Point found[8];
      int count = 0;
      for (int e = 0; e < 4; ++e) {
        const std::size_t a = corner[e], b = corner[(e + 1) % 4];
        // Only the edges at an invalid corner are lost; a cell with one such corner can still give
        // an interval from its other two edges.
        if (!valid[a] || !valid[b]) continue;
        const float ua = nudged(u[a], big_u), ub = nudged(u[b], big_u);
        if (!straddles(ua, ub, big_u)) continue;
        // Reached when the nudge lifts just one of two close ends over the plane: for U = 10, the
        // end 9.9992 becomes 10.001 while 9.9988 stays. The edge runs practically along the plane,
        // so both its ends are taken.
        if (std::fabs(u[b] - u[a]) < kNudge) {
          found[count++] = {v[a], z[a]};
          found[count++] = {v[b], z[b]};
          continue;
        }
        const float t = (big_u - ua) / (ub - ua);
        found[count++] = {v[a] + t * (v[b] - v[a]), z[a] + t * (z[b] - z[a])};
      }
      if (count < 2) continue;
      Point lo = found[0], hi = found[1];
      // Three or more points are reduced to the two outermost along v; exactly two go on as found,
      // in either order of v.
      if (count > 2) {
        lo = hi = found[0];
        for (int i = 1; i < count; ++i) {
          if (found[i].v < lo.v) lo = found[i];
          if (found[i].v > hi.v) hi = found[i];
        }
      }
      add_interval({lo.v, lo.z, hi.v, hi.z, tag});
    }
  }
}

bool segaxes(const float p[3], const float q[3], float along[3], float normal[3]) {
  const float d[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
  const float l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  if (!(l > 0.0f)) return false;
  for (int i = 0; i < 3; ++i) along[i] = d[i] / l;
  const float h2 = along[0] * along[0] + along[1] * along[1];
  // The horizontal part of the unit direction must be at least 0.01, so edges within about 0.6
  // degrees of the vertical are refused.
  if (!(h2 >= 0.0001f)) return false;
  const float h = std::sqrt(h2);
  normal[0] = -along[1] / h;
  normal[1] = along[0] / h;
  normal[2] = 0.0f;
  return true;
}

// Node i of an end lies at end * n + i, the layout patchcut expects. p and q are in the segment
// frame, so x and y here are u and v, and the box can go straight to DropPlane::meets. An empty
// direction table gives false.
bool tube(const float p[3], const float q[3], float radius, float flat, std::vector<float>& u, std::vector<float>& v,
          std::vector<float>& z, Box4& box) {
  float a[3], b[3];
  if (!segaxes(p, q, a, b)) return false;
  // The third axis, a x b, points up: the directions run over the upper half of the tube.
  const float c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  const KernelTool& tool = kernel_tool();
  const std::size_t n = tool.sines.size();
  u.resize(2 * n);
  v.resize(2 * n);
  z.resize(2 * n);
  box = {1e30f, -1e30f, 1e30f, -1e30f};
  for (int end = 0; end < 2; ++end) {
    const float* o = end == 0 ? p : q;
    for (std::size_t i = 0; i < n; ++i) {
      const float sn = tool.sines[i], cs = tool.cosines[i];
      const float dir[3] = {cs * b[0] + sn * c[0], cs * b[1] + sn * c[1], cs * b[2] + sn * c[2]};
      float x = o[0] + radius * dir[0], y = o[1] + radius * dir[1];
      const float h = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1]);
      // A direction pointing almost straight up has no usable horizontal part: it gets no shift,
      // and h near 0 is not divided by.
      if (flat != 0.0f && h > 0.0025f) {
        x += flat * dir[0] / h;
        y += flat * dir[1] / h;
      }
      const std::size_t k = static_cast<std::size_t>(end) * n + i;
      u[k] = x;
      v[k] = y;
      z[k] = o[2] + radius * dir[2];
      box[0] = std::min(box[0], x);
      box[1] = std::max(box[1], x);
      box[2] = std::min(box[2], y);
      box[3] = std::max(box[3], y);
    }
  }
  box = {box[0] - 0.1f, box[1] + 0.1f, box[2] - 0.1f, box[3] + 0.1f};
  return n > 0;
}

// Measures only point i, against the chord from the last kept point to point i + 1; points already
// passed over are not measured again. Both end points stay, and unequal lengths are cut to the
// shorter.
void thin(std::vector<float>& x, std::vector<float>& y, float tolerance) {
  const std::size_t n = std::min(x.size(), y.size());
  if (n < 3) return;
  std::vector<float> kx{x[0]}, ky{y[0]};
  std::size_t last = 0;
  for (std::size_t i = 1; i + 1 < n; ++i) {
    const float dx = x[i + 1] - x[last], dy = y[i + 1] - y[last];
    const float l2 = dx * dx + dy * dy;
    const float cross = dx * (y[i] - y[last]) - dy * (x[i] - x[last]);
    // Distance squared from the cross product: (0, 0), (1, 0.1), (2, 0) give 0.04 / 4 = 0.01, a
    // distance of 0.1. When the run returns to the last kept point there is no chord, and the
    // plain distance to that point counts.
    const float d2 = l2 > 0.0f ? cross * cross / l2 : (x[i] - x[last]) * (x[i] - x[last]) + (y[i] - y[last]) * (y[i] - y[last]);
    if (d2 > tolerance * tolerance || i - last >= 10) {
      kx.push_back(x[i]);
      ky.push_back(y[i]);
      last = i;
    }
  }
  kx.push_back(x[n - 1]);
  ky.push_back(y[n - 1]);
  x = std::move(kx);
  y = std::move(ky);
}

// in and out must be different arrays, since out[0] is written before in[0] is read for the second
// row.
void matpt(const float m[9], const float in[3], float out[3]) {
  if (m[0] == -9999.0f) {
    std::copy(in, in + 3, out);
    return;
  }
  for (int r = 0; r < 3; ++r) out[r] = m[r] * in[0] + m[3 + r] * in[1] + m[6 + r] * in[2];
}

void projseg(float x1, float y1, float x2, float y2, float step, float span_limit, float& zmax,
             std::vector<DropPoint>& result, int& count) {
  const KernelTool& tool = kernel_tool();
  const float given_x2 = x2, given_y2 = y2;
  const bool shortened = std::hypot(x2 - x1, y2 - y1) < 0.01f;
  if (shortened) {
    // The frame needs a direction, so a segment this short is given one along X; plane and box
    // below are taken from the changed end.
    x2 = x1 + 1.0f;
  }
  DropPlane plane;
  plane.frame = segframe(x1, y1, x2, y2);
  float u2 = 0;
  tosegframe(plane.frame, x1, y1, plane.u, plane.v1);
  tosegframe(plane.frame, x2, y2, u2, plane.v2);
  plane.xy_box = {std::min(x1, x2), std::max(x1, x2), std::min(y1, y2), std::max(y1, y2)};
  // The indexes must be current before the cutting steps ask them, and the lists started before
  // the first interval or contact is added.
  index_elements();
  start_drop_lists(plane.u);

  if (tool.debug) {
    platform::write_list(platform::kConsoleUnit, {"debut inter surface", patch_count(), kPatchesInMemory + 1});
  }
  cut_grid_patches(plane);
  if (tool.debug) debug_line("debut inter c", patch_count() - first_point_piece() + 1);
  float reach = 0.0f;
  int met = 0;
  cut_point_pieces(plane, reach, met);
  if (tool.debug) {
    debug_line("debut des ce", met);
    platform::write_list(platform::kConsoleUnit, {"-"});
  }
  cut_strips(plane);

  ProfileInput in;
  in.v1 = plane.v1;
  in.v2 = plane.v2;
  in.u = plane.u;
  in.floor_height = tool.floor_height;
  in.floor_switch = tool.floor_switch;
  in.flat = tool.flat;
  // Final only after cut_point_pieces has seen its pieces; it stays 0 when none was met.
  in.reach = reach;
  in.debug = tool.debug;
  std::vector<ProfilePoint>& points = drop_state.profile;
  profile(in, points, zmax);
  profend(points, step, span_limit);

  result.resize(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    fromsegframe(plane.frame, plane.u, points[i].v, result[i].x, result[i].y);
    result[i].z = points[i].z;
  }
  count = static_cast<int>(result.size());
  // The profile ran to the replaced end, so only its first height applies. An empty profile stays
  // empty; otherwise resize also supplies the second place if there was one point.
  if (shortened && count > 0) {
    result.resize(2);
    result[1] = {given_x2, given_y2, result[0].z};
    count = 2;
  }
}

void projpt(float x1, float y1, float x2, float y2, float span_limit, std::vector<DropPoint>& result, int& count) {
  const bool short_segment = std::hypot(x2 - x1, y2 - y1) < 0.01f;
  // The moved end makes the segment about 1.4 long, so projseg does not apply its own rule for
  // short ones.
  if (short_segment) {
    x2 += 1.0f;
    y2 += 1.0f;
  }
  float zmax = sys::kNoHeight;
  projseg(x1, y1, x2, y2, 0.01f, span_limit, zmax, result, count);
  // result can still hold the other points of the diagonal; callers have to go by count, not by
  // its size.
  if (short_segment) count = 1;
}

float kernel_point_drop(float x, float y) {
  std::vector<DropPoint>& result = drop_state.point_result;
  int count = 0;
  projpt(x, y, x, y, 1.0f, result, count);
  return count > 0 ? result[0].z : sys::kSeparator;
}

// The fresh state also forgets the indexed generation, so the next drop rebuilds the indexes.
void reset_segment_drop() { drop_state = SegmentDropState{}; }

}  // namespace drillcycle
