/*
 * Walks a segment from v1 to v2 and records heights at positions chosen by how the profile bends.
 * At each position profile refreshes the working lists, takes the highest of the intervals and
 * contacts, applies the floor, and halves the step until a midpoint agrees with its ends. profsimp
 * thins the points, during the walk if they become many, and profend thins the finished list in
 * two passes. The lists are shared kernel state, so profint and profcon depend on the refresh made
 * before them.
 */
#include "drillcycle/height_profile.h"

#include <algorithm>
#include <cmath>

#include "drillcycle/kernel_lists.h"
#include "drillcycle/tool_sampling.h"
#include "platform/unit_io.h"
#include "sys/markers.h"

namespace drillcycle {
namespace {

constexpr float kMaxStep = 0.5f;
// Compared with squared offsets, so it allows a deviation of 0.005.
constexpr float kDeviation = 0.000025f;
constexpr float kWindowLength = 40.0f;
constexpr float kUndefined = sys::kSeparator;
constexpr float kNothing = -999999.0f;
constexpr int kSimplifyAt = 19900;
constexpr int kLongestRun = 100;

void append(std::vector<ProfilePoint>& points, const ProfilePoint& p) {
  if (static_cast<int>(points.size()) >= kProfilePointLimit)
    kernel_limit_stop(KernelLimit::profile_points, static_cast<int>(points.size()) + 1);
  points.push_back(p);
}

// The height rules: the floor, the highest height, and no height outside the segment.
float height_rule(float z, float v, const ProfileInput& in, float& zmax) {
  if (z < -sys::kUndefinedThreshold) {
    if (in.floor_switch == 0) return kUndefined;
    z = in.floor_height;
  }
  z = std::max(z, in.floor_height);
  // The highest height is taken before the segment test, so a position outside the segment still
  // counts towards zmax although its own height is returned as undefined.
  zmax = std::max(zmax, z);
  if (v < in.v1 - 0.01f || v > in.v2) return kUndefined;
  return z;
}

// The working lists at v: windows rebuilt once v passes them, then the active lists.
struct ListState {
  bool built = false;
  float interval_end = 0, contact_end = 0, active_end = 0;
  int interval_window = 0, contact_window = 0;
  void refresh(float v, float step, const ProfileInput& in) {
    // The active lists are drawn from the windows, so a rebuilt window forces them to be made
    // again even when v has not passed active_end.
    bool active = !built;
    if (!built || v > interval_end) {
      intwin(v, kWindowLength, interval_end, interval_window);
      active = true;
    }
    if (!built || v > contact_end) {
      conwin(in.reach, v, kWindowLength, contact_end, contact_window);
      active = true;
    }
    if (active || v > active_end) {
      float end = 0;
      intact(v, step, interval_window, end);
      conact(in.reach, v, step, contact_window, active_end);
    }
    built = true;
  }
};

float height_at(float v, const ProfileInput& in, std::int16_t& tag) {
  float z = kNothing;
  tag = 0;
  // Intervals go first because profcon stops its scan by the height already found.
  profint(v, z, tag);
  profcon(v, in.flat, z, tag);
  return z;
}

bool above(const ProfilePoint& p) { return p.z > sys::kUndefinedThreshold || p.v > sys::kUndefinedThreshold; }

float squared_offset(const ProfilePoint& a, const ProfilePoint& b, const ProfilePoint& p) {
  const float dv = b.v - a.v, dz = b.z - a.z;
  const float len2 = dv * dv + dz * dz;
  if (len2 <= 0.0f) return (p.v - a.v) * (p.v - a.v) + (p.z - a.z) * (p.z - a.z);
  // The cross product over the chord length is the distance from the line. With a at (0, 0), b at
  // (4, 3) and p at (0, 5) it is 20, and 400 / 25 gives 16, a distance of 4.
  const float cross = dv * (p.z - a.z) - dz * (p.v - a.v);
  return cross * cross / len2;
}

}  // namespace

void profint(float v, float& height, std::int16_t& tag) {
  for (int n : active_intervals()) {
    const SectionInterval& i = interval(n);
    // The margin of 0.001 lets a v that rounding puts just outside an interval still find it.
    // Within the margin an interval counts only beyond its higher end.
    if (i.vb < v - 0.001f || i.va > v + 0.001f) continue;
    float z;
    if (i.va <= v && v <= i.vb) {
      // Too short an interval takes its higher end rather than dividing by almost nothing. From
      // (2, 1) to (6, 3), v = 3 gives 1.5.
      z = i.vb - i.va < 0.001f ? std::max(i.za, i.zb) : i.za + (v - i.va) * (i.zb - i.za) / (i.vb - i.va);
    } else if (v < i.va) {
      if (!(i.za >= i.zb)) continue;
      z = i.za;
    } else {
      if (!(i.zb > i.za)) continue;
      z = i.zb;
    }
    if (z > height) {
      height = z;
      tag = i.tag;
    }
  }
}

void profcon(float v, float rf, float& height, std::int16_t& tag) {
  const std::vector<float>& table = height_table();
  const float k = height_density();
  for (const Contact& c : active_contact_values()) {
    // Stopping here relies on the contacts coming in falling order of z + w.
    if (c.z + c.w < height) break;
    const float dv = v - c.v;
    float z;
    if (c.tag == 0) {
      if (rf == 0.0f && !(std::fabs(dv) <= c.w)) continue;
      const double index = static_cast<double>((dv * dv + c.d2) * k);
      // Written as negations so that a NaN index is refused too, before the cast. The table is
      // indexed by squared distance times density, which saves a root.
      if (table.empty() || !(index >= 0.0) || !(index < kHeightTableSize)) continue;
      z = c.z + table[static_cast<std::size_t>(index)];
    } else if (rf == 0.0f) {
      if (!(std::fabs(dv) <= c.w)) continue;
      // The small term keeps the root's argument from going negative by rounding at the edge,
      // where it adds 0.002.
      z = c.z + std::sqrt(c.w * c.w - dv * dv + 0.000004f);
    } else {
      const float reach = rf + c.w - 0.002f;
      if (!(std::fabs(dv) <= reach)) continue;
      const float d = std::sqrt(dv * dv + c.d2);
      if (!(d < reach)) continue;
      // Up to rf the full w counts, and beyond it the height falls along a circle of radius w.
      // With rf 2, w 1.5 and d 2.9 the root gives 1.2, so 1.185 is added to z. The reach test
      // keeps the root's argument positive.
      z = c.z + (d <= rf ? c.w : std::sqrt(c.w * c.w - (d - rf) * (d - rf))) - 0.015f;
    }
    if (z > height) {
      height = z;
      tag = c.tag;
    }
  }
}

float profcos(const ProfilePoint& p1, const ProfilePoint& p2, const ProfilePoint& p3) {
  const float av = p2.v - p1.v, az = p2.z - p1.z;
  const float bv = p3.v - p2.v, bz = p3.z - p2.z;
  const float lengths = std::sqrt(av * av + az * az) * std::sqrt(bv * bv + bz * bz);
  // Stretches too short to have a direction count as straight on, so they do not force a
  // refinement.
  if (!(lengths >= 0.0001f)) return 1.0f;
  return (av * bv + az * bz) / lengths;
}

float profdist(const ProfilePoint& p0, const ProfilePoint& pc, const ProfilePoint& p1) {
  const float dv = p1.v - p0.v, dz = p1.z - p0.z;
  // On an almost level chord the offset is measured in height alone, otherwise square to the
  // chord; both results are squared.
  if (std::fabs(dz) < 0.001f) {
    const float line = dv != 0.0f ? p0.z + (pc.v - p0.v) * dz / dv : p0.z;
    return (pc.z - line) * (pc.z - line);
  }
  return squared_offset(p0, p1, pc);
}

void profile(const ProfileInput& in, std::vector<ProfilePoint>& points, float& zmax) {
  points.clear();
  intorder();
  if (in.debug) platform::write_list(platform::kConsoleUnit, {" ki nkk", interval_count(), contact_count(), in.u});

  ListState lists;
  float step = kMaxStep;
  float v = in.v1;
  // State 0 records the first point, state 1 takes the far end of a step and goes back to its
  // midpoint, and state 2 judges that midpoint between p0 and p1.
  int state = 0;
  ProfilePoint p0, p1, pc, far;
  bool remembered = false;
  const float v2 = in.v2;
  // The next position from a point: the step on, clamped to V2; false at V2. Far from the
  // origin a step may be below the reals' spacing: the walk then goes on at V2.
  auto next_from = [&](float from) {
    if (from >= v2 - 0.01f) return false;
    v = std::min(from + step, v2);
    if (!(v > from)) v = v2;
    return true;
  };

  while (v <= v2 + 1.0f) {
    lists.refresh(v, step, in);
    std::int16_t tag = 0;
    const float z = height_rule(height_at(v, in, tag), v, in, zmax);
    const ProfilePoint here{v, z, tag};
    if (state == 0) {
      append(points, here);
      p0 = here;
      if (!next_from(v)) break;
      state = 1;
    } else if (state == 1) {
      p1 = here;
      state = 2;
      v = (p0.v + p1.v) / 2.0f;
    } else {
      pc = here;
      const float e1 = std::fabs(p0.z - pc.z), e2 = std::fabs(p1.z - pc.z);
      const float path = std::fabs(p1.v - pc.v) + std::fabs(pc.v - p0.v) + e1 + e2;
      const float dev = profdist(p0, pc, p1);
      const std::size_t n = points.size();
      const float cos0 = n < 3 || path < 0.1f ? 0.991f : profcos(points[n - 2], p0, pc);
      const float cosc = profcos(p0, pc, p1);
      const float larger = std::max(e1, e2);
      float ratio = larger < 0.01f ? 1.0f : std::min(e1, e2) / larger;
      // A ratio of 0 forces a halving, so a step of 0.5 whose two height changes add up to more
      // than 0.5 is split however straight it is.
      if (path > 1.0f) ratio = 0.0f;
      const float span = std::fabs(p0.v - p1.v);
      // A half that the reals cannot tell from its ends is not refined (it would never end).
      const float half = (p0.v + pc.v) / 2.0f;
      const bool divisible = half != p0.v && half != pc.v;
      if ((dev > kDeviation || cos0 < 0.99f || cosc < 0.99f || ratio < 0.8f) && span > 0.01f && divisible) {
        // Only the latest far end is remembered. When 0 to 0.5 is halved twice, far is 0.25: once
        // 0 to 0.125 is accepted, 0.125 to 0.25 is judged, and the walk then steps on from 0.25.
        far = p1;
        remembered = true;
        p1 = pc;
        v = half;
      } else {
        append(points, pc);
        append(points, p1);
        if (remembered) {
          p0 = p1;
          p1 = far;
          remembered = false;
          v = (p0.v + p1.v) / 2.0f;
        } else {
          // The step recovers gradually after a fine stretch: an accepted span of 0.1 makes the
          // next one 0.21.
          step = std::min(2.0f * span + 0.01f, kMaxStep);
          p0 = p1;
          if (!next_from(p1.v)) break;
          state = 1;
        }
      }
    }
    // Thinning keeps the last point, so p0 still ends the list and the walk can go on.
    if (static_cast<int>(points.size()) > kSimplifyAt) profsimp(points, 0.001f, 2.0f);
  }
  if (in.debug) platform::write_list(platform::kConsoleUnit, {" sortie : ", static_cast<int>(points.size())});
}

void profsimp(std::vector<ProfilePoint>& points, float tolerance, float span) {
  const std::size_t n = points.size();
  if (n < 3) return;
  const float loose = tolerance * tolerance;
  // A run longer than span must be exactly straight, unless span is at least 2.1.
  const float long_run = span >= 2.1f ? 0.000001f : 0.0f;
  std::vector<ProfilePoint> kept;
  kept.push_back(points[0]);
  std::size_t a = 0;
  while (a + 1 < n) {
    std::size_t b = a + 1;
    float length = std::fabs(points[b].v - points[a].v) + std::fabs(points[b].z - points[a].z);
    while (b + 1 < n) {
      const std::size_t c = b + 1;
      if (above(points[a]) || above(points[b]) || above(points[c])) break;
      if (c - a + 1 > static_cast<std::size_t>(kLongestRun)) break;
      const float turn_in = std::atan2(points[b].z - points[b - 1].z, points[b].v - points[b - 1].v);
      const float turn_out = std::atan2(points[c].z - points[b].z, points[c].v - points[b].v);
      if (!(std::fabs(turn_out - turn_in) <= 0.15f)) break;
      const float run_length = length + std::fabs(points[c].v - points[b].v) + std::fabs(points[c].z - points[b].z);
      const float limit = run_length > span ? long_run : loose;
      float limit4 = limit, limit_other = limit;
      if (c - a + 1 > 20) {
        limit4 = std::min(limit, 0.000001f);
        limit_other = std::min(limit, 0.000016f);
      }
      float sum4 = 0.0f, sum_other = 0.0f;
      // Each longer chord measures all its inner points again, so kLongestRun bounds the work as
      // well as the run. Points tagged 4 are summed apart because long runs hold them to a tighter
      // limit.
      for (std::size_t k = a + 1; k < c; ++k) {
        const float d = squared_offset(points[a], points[c], points[k]);
        (points[k].tag == 4 ? sum4 : sum_other) += d;
      }
      if (!(sum4 <= limit4) || !(sum_other <= limit_other)) break;
      length = run_length;
      b = c;
    }
    // b is at least a + 1, so the loop advances, and both ends of the profile are kept.
    kept.push_back(points[b]);
    a = b;
  }
  points = std::move(kept);
}

void profend(std::vector<ProfilePoint>& points, float step, float span_limit) {
  if (static_cast<int>(points.size()) > kProfilePointLimit)
    kernel_limit_stop(KernelLimit::profile_points, static_cast<int>(points.size()));
  profsimp(points, 0.001f, 2.0f);
  // The two forms meet at 0.004: a step of 0.002 gives a tolerance of 0.002, and a step of 0.01
  // gives 0.007.
  profsimp(points, step < 0.004f ? step : step / 2.0f + 0.002f, span_limit);
}

}  // namespace drillcycle
