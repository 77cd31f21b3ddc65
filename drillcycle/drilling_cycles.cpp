/*
 * Writes the drilling tool path hole by hole and holds the counting and move-writing helpers that
 * the boring generators share. drill_holes first adjusts the tops, then for each hole picks its
 * successor with next_nearest_hole, writes the cycle with drill_cycle and links across. The hole
 * table doubles as the record of progress: discarded and chosen holes are overwritten with the
 * visited marker, so coordinates must be copied out before marking. run_generator selects between
 * this path and the two boring ones.
 */
#include "drillcycle/cycle_generators.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "drillcycle/tool_drop.h"
#include "sys/markers.h"
#include "sys/tool_names.h"
#include "zlevel/toolpath_file.h"

namespace drillcycle {
namespace {

constexpr double kCountLimit = 10000000.0;

// Drop heights at or beyond the threshold mean that no material was met, and callers then leave
// the drop out of the top.
bool contact(float z) { return std::fabs(z) < sys::kUndefinedThreshold; }

// The bottom is left intact on purpose: drill_holes still reads it by index after the hole has
// been marked.
void mark_visited(Hole& h) { h.x = h.y = h.top = kVisited; }

bool is_peck_type(float type) { return type == kPeckShortRetract || type == kPeckFullRetract; }

// Each level is computed from zs, not from the previous level, so rounding does not build up. From
// 10 down to 3 with step 3, n is 2: cuts at 7 and 4, each followed by the short retract, and
// drill_cycle adds the cut to 3. With the bottom at 4, the second peck lands on it and neither the
// retract nor the extra cut is written.
void peck_short_retract(MoveFile& f, const DrillJob& job, float x, float y, float zs, float zb, int n) {
  const double p = job.peck_step;
  for (int k = 1; k <= n; ++k) {
    const float zk = static_cast<float>(zs - k * p);
    write_res_move(f, x, y, zk, zlevel::kCodeCut);
    if (zb != zk) write_res_move(f, x, y, zk + job.peck_retract, zlevel::kCodeLink);
  }
}

void peck_full_retract(MoveFile& f, const DrillJob& job, float x, float y, float zs, float zb, int n) {
  const double p = job.peck_step;
  for (int k = 1; k <= n - 1; ++k) {
    const float zk = static_cast<float>(zs - k * p);
    write_res_move(f, x, y, zk, zlevel::kCodeCut);
    write_res_move(f, x, y, zs, zlevel::kCodeLink);
    if (zb != zk) write_res_move(f, x, y, zk + job.peck_retract, zlevel::kCodeLink);
  }
  // The last peck stands apart because it returns to zs only when some depth remains below it.
  // With n at 0, the step being longer than the hole, nothing is written here and drill_cycle
  // makes a single cut to the bottom.
  if (n != 0) {
    const float zn = static_cast<float>(zs - n * p);
    write_res_move(f, x, y, zn, zlevel::kCodeCut);
    if (zn != zb) {
      write_res_move(f, x, y, zs, zlevel::kCodeLink);
      write_res_move(f, x, y, zn + job.peck_retract, zlevel::kCodeLink);
    }
  }
}

}  // namespace

int cycle_count(double value) {
  // The negated test catches NaN as well as infinity, and the limit lies well inside the int
  // range, so the cast is defined.
  if (!(std::fabs(value) <= kCountLimit)) refuse("Too many moves in one cycle");
  return static_cast<int>(value);
}

// The file must be set, while the copy may be null. Both receive identical moves in the same
// order, which lets the boring generators replay the first hole from the copy.
void write_move(const MoveTarget& to, float x, float y, float z, int code) {
  write_res_move(*to.file, x, y, z, code);
  if (to.copy != nullptr) write_res_move(*to.copy, x, y, z, code);
}

void drill_cycle(MoveFile& f, const DrillJob& job, float x, float y, float zs, float zb) {
  const float type = std::trunc(job.cycle_type);
  if (type == kPlainDrilling) {
    write_res_move(f, x, y, zs, zlevel::kCodeLink);
    write_res_move(f, x, y, zb, zlevel::kCodeCut);
    return;
  }
  // Returns before the link move, so an unknown type leaves no trace of the hole's cycle.
  if (!is_peck_type(type)) return;
  const double p = job.peck_step;
  // Truncation leaves a remainder shorter than one step for the closing cut. The peck step must be
  // above 0 here; drill_holes checks that for the peck types.
  const int n = cycle_count(std::fabs(static_cast<double>(zb - zs)) / p);
  write_res_move(f, x, y, zs, zlevel::kCodeLink);
  if (type == kPeckShortRetract)
    peck_short_retract(f, job, x, y, zs, zb, n);
  else
    peck_full_retract(f, job, x, y, zs, zb, n);
  // The end test in double precision, as the last peck was not.
  if (static_cast<double>(zs) - n * p != static_cast<double>(zb)) write_res_move(f, x, y, zb, zlevel::kCodeCut);
}

int next_nearest_hole(HoleTable& holes, float x, float y, float top, const DrillJob& job, bool drops,
                      Hole& next, float& link) {
  // Index 0 is visited by now. No bound on the distance: a hole far away is still drilled.
  double best = std::numeric_limits<double>::infinity();
  int chosen = -1;
  for (std::size_t i = 1; i < holes.size(); ++i) {
    const Hole& h = holes[i];
    if (h.x == kVisited || h.y == kVisited || h.top == kVisited) continue;
    const double dx = static_cast<double>(h.x) - x;
    const double dy = static_cast<double>(h.y) - y;
    // Squared distances order the holes the same way, so no root is needed.
    const double d = dx * dx + dy * dy;
    if (d < best) {
      best = d;
      chosen = static_cast<int>(i);
    }
  }
  if (chosen < 0) return -1;
  // Copied before the marking below, which would otherwise hand the caller the marker values as
  // coordinates.
  next = holes[static_cast<std::size_t>(chosen)];
  link = std::max(next.top, top);
  if (drops) link = std::max(link, drop_on_base_along(x, y, next.x, next.y, job.safe_z, job.approach));
  mark_visited(holes[static_cast<std::size_t>(chosen)]);
  return chosen;
}

void drill_holes(DrillJob& job, HoleTable& holes) {
  // Checked before the tool path is opened. Plain drilling does not use the step and may leave it
  // at 0.
  if (is_peck_type(std::trunc(job.cycle_type)) && !(job.peck_step > 0.0f))
    refuse("Peck step must be greater than 0");
  MoveFile out = open_toolpath(sys::tool_file_path(job.numtool, ".res"));
  write_res_header(out, job.radius);

  const float a = job.approach;
  const int check = part_check_switch();
  // Counts the holes that will really be drilled; it must drop with each discarded hole, since the
  // loop below recognises the last hole by it.
  int to_drill = static_cast<int>(holes.size());
  if (check == 0) {
    set_up_drops();
    for (Hole& h : holes) {
      if (job.z_source == 1.0f) {
        if (job.z_mode == 6.0f) {
          h.top = h.top + a;
        } else {
          const float z = drop_on_base_at(h.x, h.y, a);
          // With approach 2 and top 10, a drop of 12 gives 12, and a drop of 9 gives 10 + 2 = 12.
          if (contact(z)) h.top = h.top < z ? z : h.top + a;
        }
        // A bottom above the top leaves nothing to cut, so the hole is discarded; equal heights
        // are kept.
        if (h.bottom > h.top) {
          mark_visited(h);
          --to_drill;
        }
      } else {
        const float z = drop_at_point(h.x, h.y);
        h.top = contact(z) ? z + a : h.top + a;
      }
    }
  }

  // Starting from the first hole left leaves index 0 marked, either discarded above or marked as
  // this one, which next_nearest_hole relies on when it searches from index 1.
  const auto first = std::find_if(holes.begin(), holes.end(), [](const Hole& h) { return h.top != kVisited; });
  if (first != holes.end()) {
    Hole current = *first;
    int index = static_cast<int>(first - holes.begin());
    mark_visited(*first);
    write_res_move(out, current.x, current.y, job.safe_z, zlevel::kCodeLink);
    for (int done = 1; done <= to_drill; ++done) {
      Hole next;
      float link = 0.0f;
      const int next_index =
          done < to_drill ? next_nearest_hole(holes, current.x, current.y, current.top, job, check == 0, next, link)
                          : -1;
      float top = current.top;
      float bottom;
      if (job.z_source == 2.0f) {
        // After the drops the top includes the approach, which must not count as depth. Material
        // at 10, approach 2 and depth 5 give top 12 and bottom 5.
        bottom = (check == 0 ? top - a : top) - job.depth;
        if (job.floor != kNoFloor && bottom < job.floor) bottom = job.z_offset + job.floor;
        if (job.z_mode == 6.0f && top - a < job.mode_height) {
          top = a + job.z_offset + job.mode_height;
          link = top;
        }
      } else {
        bottom = holes[static_cast<std::size_t>(index)].bottom;
      }
      drill_cycle(out, job, current.x, current.y, top, bottom);
      if (next_index < 0) {
        write_res_move(out, current.x, current.y, job.safe_z, zlevel::kCodeLink);
        break;
      }
      // Half of the clearance that remains after the approach and offset, and never negative:
      // clearance 10, approach 2 and offset 0 give 4. The tool rises by it over the current hole
      // first, then crosses at that same height.
      const float lift = std::max((job.clearance - a - job.z_offset) / 2.0f, 0.0f);
      write_res_move(out, current.x, current.y, link + lift, zlevel::kCodeLink);
      write_res_move(out, next.x, next.y, link + lift, zlevel::kCodeLink);
      current = next;
      // Has to follow current, because the bottom is looked up by index.
      index = next_index;
    }
  }
  close_toolpath(out);
}

// The job and holes are not as loaded afterwards: the boring generators may change the peck step
// and depth, and drilling overwrites the table with visited markers.
void run_generator(DrillJob& job, HoleTable& holes) {
  if (job.ramp_boring())
    ramp_bore_holes(job, holes);
  else if (job.cycle_type == kCircularBoring)
    bore_holes(job, holes);
  else
    drill_holes(job, holes);
}

}  // namespace drillcycle
