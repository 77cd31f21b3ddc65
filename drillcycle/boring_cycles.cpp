#include "drillcycle/cycle_generators.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "drillcycle/tool_drop.h"
#include "sys/markers.h"
#include "sys/tool_names.h"
#include "zlevel/toolpath_file.h"

namespace drillcycle {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kDegree = 0.017453292519943295;

using zlevel::kCodeApproach;
using zlevel::kCodeCut;
using zlevel::kCodeLink;

float final_radius(const DrillJob& job) { return job.hole_radius - job.radius; }

// Angular step of the final circle: its chords stay within the chord tolerance.
double circle_step(const DrillJob& job) {
  return 2.0 * std::acos(1.0 - static_cast<double>(job.chord_tolerance) / final_radius(job));
}

// The points of one level: the spiral out from the centre, then the final circle once around
// from the point where the spiral ends (n + 2 points, ending on the circle point j).
struct LevelPoints {
  std::vector<float> x, y;
  std::vector<float> circle_x, circle_y;
  int n = 0;
  int j = 0;
  double circle_step = 0.0;
};

LevelPoints level_points(float cx, float cy, const DrillJob& job) {
  LevelPoints lp;
  const int s = job.rotation_sense;
  const double rc = final_radius(job);
  const double tol = job.chord_tolerance;
  const double k = job.radial_step / kTwoPi;  // one radial step per turn
  auto angle_step = [&](double rho) { return rho > 5.0 ? 2.0 * std::acos(1.0 - tol / rho) : 0.2; };
  double theta = 0.4;
  double dtheta = 0.0;
  for (;;) {
    const double rho = k * theta;
    if (rho >= rc - tol) {
      // With no spiral point the step is the one its first point would have had.
      if (lp.x.empty()) dtheta = angle_step(rho);
      break;
    }
    lp.x.push_back(static_cast<float>(cx + rho * std::cos(s * theta)));
    lp.y.push_back(static_cast<float>(cy + rho * std::sin(s * theta)));
    cycle_count(static_cast<double>(lp.x.size()));
    dtheta = angle_step(rho);
    theta += dtheta;
  }
  // The last step once more.
  theta += dtheta;

  lp.circle_step = circle_step(job);
  circle_points(cx, cy, static_cast<float>(rc), lp.circle_step, s, lp.circle_x, lp.circle_y, lp.n);
  const double turns = theta / kTwoPi;
  lp.j = std::min(cycle_count((turns - std::floor(turns)) * kTwoPi / lp.circle_step), lp.n);
  for (int i = lp.j; i <= lp.n; ++i) {
    lp.x.push_back(lp.circle_x[static_cast<std::size_t>(i)]);
    lp.y.push_back(lp.circle_y[static_cast<std::size_t>(i)]);
  }
  for (int i = 0; i <= lp.j; ++i) {
    lp.x.push_back(lp.circle_x[static_cast<std::size_t>(i)]);
    lp.y.push_back(lp.circle_y[static_cast<std::size_t>(i)]);
  }
  return lp;
}

void approach_hole(const MoveTarget& to, float x, float y, float& z, const DrillJob& job) {
  write_move(to, x, y, job.top_z + job.clearance, kCodeLink);
  z = z + job.approach;
  write_move(to, x, y, z, kCodeLink);
}

void approach_feed(const MoveTarget& to, float x, float y, float& z, const DrillJob& job) {
  z = z - job.approach;
  write_move(to, x, y, z, kCodeApproach);
}

void first_peck(const MoveTarget& to, float x, float y, float& z, const DrillJob& job) {
  z = z - job.peck_step;
  write_move(to, x, y, z, kCodeCut);
}

void back_to_centre(const MoveTarget& to, float x, float y, float z, float cx, float cy, const DrillJob& job) {
  write_move(to, x, y, z + job.approach, kCodeApproach);
  write_move(to, cx, cy, z + job.approach, kCodeApproach);
  write_move(to, cx, cy, z, kCodeApproach);
}

// The highest contact on the circle of radius rho about (x, y), the point at angle 0 only when
// the steps make a whole turn.
void drop_on_circle(float x, float y, float rho, double step, int sense, float& best) {
  const int n = cycle_count(kTwoPi / step);
  const double c = std::cos(sense * step), s = std::sin(sense * step);
  double u = 1.0, v = 0.0;
  for (int i = 0; i < n; ++i) {
    const double ru = u * c - v * s;
    v = u * s + v * c;
    u = ru;
    const float z = drop_at_point(static_cast<float>(x + rho * u), static_cast<float>(y + rho * v));
    if (std::fabs(z) < sys::kUndefinedThreshold && z > best) best = z;
  }
}

// Bottoms and tops of the Z modes: the mode height is the least top.
void apply_z_modes(HoleTable& holes, const DrillJob& job) {
  if (!((job.z_source == 2.0f && job.z_mode == 6.0f) || job.z_mode == 7.0f)) return;
  for (Hole& h : holes) {
    if (job.z_source != 1.0f) h.bottom = h.top - job.depth;
    if (h.top < job.mode_height) h.top = job.z_offset + job.mode_height;
  }
}

// The depth is taken per hole from its top and bottom.
bool depth_per_hole(const DrillJob& job) {
  return (job.z_source == 2.0f && job.z_mode == 6.0f) || job.z_source == 1.0f || job.z_mode == 7.0f;
}

// What both boring generators need before they write anything.
void prepare_boring(DrillJob& job) {
  if (job.depth < job.peck_step && job.depth != 0.0f) job.peck_step = job.depth;
  if (!(job.peck_step > 0.0f)) refuse("Peck step must be greater than 0");
  if (!(job.radial_step > 0.0f)) refuse("Radial step must be greater than 0");
  // Rc must exceed half the chord tolerance for the final circle to have chords at all.
  if (!(final_radius(job) > job.chord_tolerance / 2.0f)) refuse("Tool too large for the hole");
}

// The run of both boring generators around their writer of one hole: the tool path with its
// header, the tops and the Z modes, then, when there are holes, the pass file for the first
// hole's moves, each hole in table order, and the pass file deleted.
template <class WriteHole>
void bore_each_hole(DrillJob& job, HoleTable& holes, WriteHole write_hole) {
  prepare_boring(job);
  MoveFile out = open_toolpath(sys::tool_file_path(job.numtool, ".res"));
  write_res_header(out, job.radius);
  if (job.z_source == 2.0f) find_tops_on_circles(holes, job);
  apply_z_modes(holes, job);
  if (holes.empty()) {
    close_toolpath(out);
    return;
  }
  MoveFile pass = open_pass_file(sys::tool_file_path(job.numtool, ".tmp"));
  write_res_header(pass, job.radius);
  for (std::size_t i = 0; i < holes.size(); ++i) write_hole(out, pass, i);
  close_toolpath(out);
  delete_pass_file(pass);
}

}  // namespace

void circle_points(float cx, float cy, float rho, double step, int sense, std::vector<float>& x,
                   std::vector<float>& y, int& n) {
  n = cycle_count(kTwoPi / step);
  x.assign(static_cast<std::size_t>(n) + 2, 0.0f);
  y.assign(static_cast<std::size_t>(n) + 2, 0.0f);
  x[0] = cx + rho;
  y[0] = cy;
  const double c = std::cos(sense * step), s = std::sin(sense * step);
  double u = 1.0, v = 0.0;
  for (int i = 1; i <= n; ++i) {
    const double ru = u * c - v * s;
    v = u * s + v * c;
    u = ru;
    x[static_cast<std::size_t>(i)] = static_cast<float>(cx + rho * u);
    y[static_cast<std::size_t>(i)] = static_cast<float>(cy + rho * v);
  }
  x[static_cast<std::size_t>(n) + 1] = x[0];
  y[static_cast<std::size_t>(n) + 1] = y[0];
}

void spiral_level(const MoveTarget& to, float& x, float& y, float z, const DrillJob& job) {
  const LevelPoints lp = level_points(x, y, job);
  for (std::size_t i = 0; i < lp.x.size(); ++i) write_move(to, lp.x[i], lp.y[i], z, kCodeCut);
  const std::size_t after = static_cast<std::size_t>(lp.j) + 1;
  x = lp.circle_x[after];
  y = lp.circle_y[after];
}

void ramp_level(const MoveTarget& to, float x, float y, float z, float hh, int kind, const DrillJob& job) {
  const LevelPoints lp = level_points(x, y, job);
  const double chord = 2.0 * final_radius(job) * std::sin(lp.circle_step / 2.0);
  const double rise = std::tan(job.ramp_angle * kDegree) * chord;
  const float top = z + hh;
  cycle_count(static_cast<double>(hh) / rise);

  // The helix up from the circle's start point along the circle, one chord per step.
  std::vector<float> hx{lp.circle_x[static_cast<std::size_t>(lp.j)]};
  std::vector<float> hy{lp.circle_y[static_cast<std::size_t>(lp.j)]};
  std::vector<float> hz{z};
  int index = lp.j;
  double height = z;
  while (height < top) {
    index = index <= lp.n ? index + 1 : 1;  // past the copy of point 0 comes point 1
    height += rise;
    hx.push_back(lp.circle_x[static_cast<std::size_t>(index)]);
    hy.push_back(lp.circle_y[static_cast<std::size_t>(index)]);
    hz.push_back(height >= top ? top : static_cast<float>(height));
  }

  if (kind == 1) write_move(to, hx.back(), hy.back(), job.top_z + job.clearance, kCodeLink);
  write_move(to, hx.back(), hy.back(), top + job.approach, kCodeLink);
  for (std::size_t i = hx.size(); i-- > 0;) write_move(to, hx[i], hy[i], hz[i], kCodeApproach);
  for (std::size_t i = lp.x.size(); i-- > 0;) write_move(to, lp.x[i], lp.y[i], z, kCodeCut);
  write_move(to, x, y, z, kCodeCut);
}

void find_tops_on_circles(HoleTable& holes, const DrillJob& job) {
  if (part_check_switch() != 0) return;
  set_up_drops();
  const float rc = final_radius(job);
  for (Hole& h : holes) {
    float best = job.z_source == 1.0f ? h.top : sys::kNoHeight;
    float rho = job.radial_step;
    int alpha = 29;
    for (int circles = 1; rho + job.radius < job.hole_radius; ++circles) {
      cycle_count(circles);
      alpha = std::max(alpha, 5);
      drop_on_circle(h.x, h.y, rho, alpha * kDegree, job.rotation_sense, best);
      alpha -= 1;
      rho = rho + job.radial_step;
    }
    drop_on_circle(h.x, h.y, rc, circle_step(job), job.rotation_sense, best);
    if (std::fabs(best) < sys::kUndefinedThreshold) h.top = best;
  }
}

void bore_holes(DrillJob& job, HoleTable& holes) {
  bore_each_hole(job, holes, [&](MoveFile& out, MoveFile& pass, std::size_t i) {
    const Hole& h = holes[i];
    const MoveTarget to{&out, i == 0 ? &pass : nullptr};
    float x = h.x, y = h.y, z = h.top;
    approach_hole(to, x, y, z, job);
    approach_feed(to, x, y, z, job);
    first_peck(to, x, y, z, job);
    spiral_level(to, x, y, z, job);
    if (depth_per_hole(job)) job.depth = job.peck_step + z - h.bottom;
    const int levels = cycle_count(job.depth / job.peck_step);
    if (job.peck_step < job.depth) {
      back_to_centre(to, x, y, z, h.x, h.y, job);
      if (i == 0)
        replay_levels(out, pass, job.peck_step, job.depth, levels);
      else
        replay_levels_at(out, pass, holes, static_cast<int>(i), job.peck_step, job.depth, levels);
    }
    write_res_move(out, x, y, job.top_z + job.clearance, kCodeLink);
  });
}

void ramp_bore_holes(DrillJob& job, HoleTable& holes) {
  bore_each_hole(job, holes, [&](MoveFile& out, MoveFile& pass, std::size_t i) {
    const float p = job.peck_step;
    const Hole& h = holes[i];
    const bool first = i == 0;
    const MoveTarget to{&out, first ? &pass : nullptr};
    const MoveTarget path_only{&out, nullptr};
    const float t = h.top, b = h.bottom;
    if (job.hole_radius / 2.0f > job.radius) {
      float z = t - p;
      ramp_level(to, h.x, h.y, z, 2.0f * p, 1, job);
      if (depth_per_hole(job)) job.depth = p + z - b;
      const int levels = cycle_count(job.depth / p);
      if (p < job.depth) {
        const float lift = z + job.approach;
        z = z - p;
        if (levels != 1) {
          write_move(to, h.x, h.y, lift, kCodeLink);
          ramp_level(to, h.x, h.y, z, p, 2, job);
          if (first)
            replay_ramp_levels(out, pass, p, job.depth, levels);
          else
            replay_ramp_levels_at(out, pass, holes, static_cast<int>(i), p, job.depth, levels);
        } else if (first) {
          // Not cut here, but a later hole with more levels replays its levels from these.
          const MoveTarget pass_only{&pass, nullptr};
          write_move(pass_only, h.x, h.y, lift, kCodeLink);
          ramp_level(pass_only, h.x, h.y, z, p, 2, job);
        }
        if (job.depth / p - static_cast<float>(levels) != 0.0f) {
          write_move(path_only, h.x, h.y, z - static_cast<float>(levels - 2) * p + job.approach, kCodeLink);
          z = 2.0f * p + z - job.depth;
          ramp_level(path_only, h.x, h.y, z, job.depth - static_cast<float>(levels) * p, 3, job);
        }
      }
    } else {
      // On the final circle the tool covers the centre: one helix down to the bottom.
      if (depth_per_hole(job)) job.depth = t - b;
      const float z = t - job.depth;
      ramp_level(path_only, h.x, h.y, z, job.approach + job.depth, 1, job);
    }
    write_res_move(out, h.x, h.y, job.top_z + job.clearance, kCodeLink);
  });
}

}  // namespace drillcycle
