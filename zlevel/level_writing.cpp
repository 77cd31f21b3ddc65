/*
 * Turns the contours of a level, taken in sequence order, into links and cutting moves.
 * write_level extends open contours where needed and picks a writer for each one; the writers emit
 * an optional link, then one or more passes. A pass closes by sweeping its moves and refreshing
 * the shared PathEnd, from which the following link or pass goes on. Earlier passes lower the
 * stock that the material test reads, so the order of the contours affects which of them are cut.
 * The lead length is adjusted along the way and leaves with the end point in the carry for the
 * next level.
 */
#include "zlevel/level_writing.h"

#include <cmath>

#include "cam/tool_heights.h"
#include "sys/markers.h"
#include "zlevel/contour_ordering.h"
#include "zlevel/curve_geometry.h"
#include "zlevel/geometry_utils.h"
#include "zlevel/ramped_contours.h"
#include "zlevel/stock_grid.h"

namespace zlevel {
namespace {

constexpr float kPi = 3.14f;               // the system's pi for the ramp angle
constexpr float kLeastTolerance = 0.01f;
constexpr float kClosedGap = 0.1f;
constexpr float kOnSide = 0.5f;
constexpr float kBoundaryLead = 0.5f;      // the lead out of a level that ends on a boundary pass
constexpr float kPassBelowLevel = 0.01f;   // a last depth this far above the level gets a pass at it
constexpr float kMaterialTolerance = 0.25f;

// Curves first .. last at depth: each curve's flattened points but its last, then the last
// point of the last curve, all as cutting moves.
void write_curves(PathWriter& out, const Contour& contour, int first, int last, float depth, float tol) {
  std::vector<Point3> points;
  for (int k = first; k <= last; ++k) {
    flatten_curve(*contour.get(k), tol, points, depth);
    // The last point is held back because the next curve starts on it: curves A-B-C and C-D give
    // A, B, C, D without a doubled C. Writing i + 1 < size keeps an empty list from wrapping the
    // unsigned count.
    for (size_t i = 0; i + 1 < points.size(); ++i) out.cut(points[i].x, points[i].y, depth);
  }
  if (!points.empty()) out.cut(points.back().x, points.back().y, depth);
}

// The same from the end of curve last back to the start of curve first.
void write_curves_back(PathWriter& out, const Contour& contour, int first, int last, float depth, float tol) {
  std::vector<Point3> points;
  for (int k = last; k >= first; --k) {
    flatten_curve(*contour.get(k), tol, points, depth);
    // Mirror of the forward form: each curve leaves out its first point, so C-D and then A-B-C
    // give D, C, B, and the line after the loop adds A.
    for (size_t i = points.size(); i > 1; --i) out.cut(points[i - 1].x, points[i - 1].y, depth);
  }
  if (!points.empty()) out.cut(points.front().x, points.front().y, depth);
}

// Each pass ends here; without the refresh, the next link would start from where an earlier pass
// stopped.
void finish_pass(PathWriter& out, PathEnd& end) {
  out.sweep_batch();
  end = out.end();
}

// The pass step of the multi-depth writers: the sub-step, or the whole slice.
float depth_step(float z_step, float sub_step) { return sub_step == 0.0f ? z_step : sub_step; }

// The first depth: a step below the top of the slice, never below the level.
float first_depth(float z, float z_step, float step) {
  // With z 10 and a slice of 4, a step of 1 starts at 13; a step of 6 would start at 8 and is
  // raised to 10.
  const float depth = z + z_step - step;
  return depth < z ? z : depth;
}

// The next depth, or none when the step no longer lowers it.
bool lower(float& depth, float step) {
  const float next = depth - step;
  // A step too small for float precision leaves the depth unchanged: 1000 minus 0.00001 is still
  // 1000. Stopping here keeps the loop of write_depths from running forever; the negated test
  // stops on NaN as well.
  if (!(next < depth)) return false;
  depth = next;
  return true;
}

// Distance along the side from a to b of the point's foot, when the foot lies strictly inside.
bool on_side(float ax, float ay, float bx, float by, float x, float y) {
  float px = x, py = y;
  int status = 0;
  const float d = foot_on_line(ax, ay, bx, by, px, py, status);
  return status == 0 && d < kOnSide;
}

// One side of the box as a segment from a to b, with its outward unit normal.
struct Side {
  float ax, ay, bx, by, nx, ny;
};

void box_sides(const PartBox& b, Side (&sides)[4]) {
  // The order matters for ties: of two equally near sides the earlier one wins, so a point as near
  // to the left side as to the top gets the normal (-1, 0).
  sides[0] = {b.xmin, b.ymin, b.xmin, b.ymax, -1.0f, 0.0f};
  sides[1] = {b.xmin, b.ymax, b.xmax, b.ymax, 0.0f, 1.0f};
  sides[2] = {b.xmax, b.ymax, b.xmax, b.ymin, 1.0f, 0.0f};
  sides[3] = {b.xmax, b.ymin, b.xmin, b.ymin, 0.0f, -1.0f};
}

Courbe segment_curve(float x1, float y1, float x2, float y2) {
  Courbe c;
  Point2 p;
  p.set(x1, y1);
  c.append(p);
  p.set(x2, y2);
  c.append(p);
  return c;
}

// The lead limit of a boundary pass: half its distance from the given point, when that is
// below half a stepover.
void limit_lead(const Contour& contour, float x, float y, float stepover, float& lead) {
  const float d = dist_point_contour(contour, x, y);
  // With a stepover of 10, a distance of 3 sets the lead to 1.5, while a distance of 6 leaves it
  // as it is.
  if (d < stepover / 2.0f) lead = d / 2.0f;
}

// The passes of the multi-depth writers. The zig-zag form turns back at each pass; its loop
// stops above the level, so that its pass at the level comes last with the next turn.
void write_depths(PathWriter& out, const Contour& contour, float z, float z_step, float sub_step,
                  const LinkInputs& in, int& first_move, PathEnd& end, bool zigzag) {
  const float step = depth_step(z_step, sub_step);
  // A slice without height, a negative step or a NaN cannot be stepped through, so the contour
  // gets one pass at the level.
  if (!(step > 0.0f)) {
    write_contour_pass(out, contour, z, in, first_move, end);
    return;
  }
  float depth = first_depth(z, z_step, step);
  // Only this first pass has a link. The later ones go on from where the path stands: a closed
  // contour ends near its start, and an open one is run backwards.
  write_contour_pass(out, contour, depth, in, first_move, end);
  int reverse = zigzag ? 1 : 0;
  if (!lower(depth, step)) return;
  // For z 10, slice 3 and step 1, the closed form cuts 12, 11 and 10 in the loop. The zig-zag form
  // cuts 12 forward and 11 backward, stops at 10, and leaves the forward pass at 10 to the line
  // after the loop.
  while (zigzag ? z < depth : z <= depth) {
    write_pass_directed(out, contour, depth, reverse, end, in.tolerance);
    if (zigzag) reverse = 1 - reverse;
    if (!lower(depth, step)) return;
  }
  // depth + step is the depth before the last lowering. With z 10, slice 2.5 and step 1 the closed
  // form cuts 11.5 and 10.5, then finds 0.5 left and adds the pass at 10; when z was already cut,
  // the difference is about 0 and nothing is added.
  if (std::fabs(depth + step - z) > kPassBelowLevel) write_pass_directed(out, contour, z, reverse, end, in.tolerance);
}

}  // namespace

// The result is the height change per unit of travel; 45 degrees gives about 0.9992, not 1,
// because of the short pi.
float ramp_slope(float angle) { return std::tan(angle * kPi / 180.0f); }

float chord_tolerance(const Contour& contour) {
  const float t = contour.toler();
  return t < kLeastTolerance ? kLeastTolerance : t;
}

bool is_closed(const Contour& contour) {
  float x0, y0, x1, y1;
  if (!first_point(contour, x0, y0) || !last_point(contour, x1, y1)) return false;
  // The gaps are tested per axis, so 0.08 in X with 0.09 in Y counts as closed although the points
  // are 0.12 apart. A contour without end points is open.
  return std::fabs(x0 - x1) <= kClosedGap && std::fabs(y0 - y1) <= kClosedGap;
}

LinkInputs link_inputs(const LevelInputs& in, const LevelCarry& carry, float lead_length, float tolerance) {
  LinkInputs l;
  l.tool_radius = in.tool_radius;
  l.corner_radius = in.corner_radius;
  l.approach_height = in.approach_height;
  l.safety_distance = in.safety_distance;
  l.lead_length = lead_length;
  l.arc_size = in.arc_size;
  l.diameter = 2.0f * in.tool_radius;
  // The carry still holds the previous level's leaving point here, since write_level updates it
  // only after its last contour.
  l.level_end_x = carry.last_x;
  l.level_end_y = carry.last_y;
  l.first_level = in.first_level;
  l.tolerance = tolerance;
  l.z_step = in.z_step;
  l.top_offset = in.top_offset;
  l.grid_step = in.grid_step;
  l.previous_extension = carry.lead_extension;
  return l;
}

void write_contour_pass(PathWriter& out, const Contour& contour, float z, const LinkInputs& in, int& first_move,
                        PathEnd& end) {
  if (contour.is_empty()) return;
  const std::vector<Point3> start = control_points(*contour.get(0), z);
  if (!start.empty()) {
    // The line from the first to the second control point is the tangent of a Bezier curve at its
    // start. A curve of one point passes that point twice.
    const Point3& second = start.size() > 1 ? start[1] : start[0];
    // Comes before the cutting moves because it needs end as the previous pass left it.
    write_link(out, in, first_move, end, start[0].x, start[0].y, second.x, second.y, z);
  }
  write_curves(out, contour, 0, contour.count() - 1, z, in.tolerance);
  finish_pass(out, end);
}

void write_pass(PathWriter& out, const Contour& contour, float depth, PathEnd& end, float tol) {
  write_pass_directed(out, contour, depth, 0, end, tol);
}

void write_pass_directed(PathWriter& out, const Contour& contour, float depth, int reverse, PathEnd& end,
                         float tol) {
  if (contour.is_empty()) return;
  if (reverse == 0)
    write_curves(out, contour, 0, contour.count() - 1, depth, tol);
  else
    write_curves_back(out, contour, 0, contour.count() - 1, depth, tol);
  finish_pass(out, end);
}

void write_depths_closed(PathWriter& out, const Contour& contour, float z, float z_step, float sub_step,
                         const LinkInputs& in, int& first_move, PathEnd& end) {
  write_depths(out, contour, z, z_step, sub_step, in, first_move, end, false);
}

void write_depths_zigzag(PathWriter& out, const Contour& contour, float z, float z_step, float sub_step,
                         const LinkInputs& in, int& first_move, PathEnd& end) {
  write_depths(out, contour, z, z_step, sub_step, in, first_move, end, true);
}

int box_side_normal(const PartBox& box, float x, float y, float& nx, float& ny) {
  Side sides[4];
  box_sides(box, sides);
  for (const Side& s : sides) {
    if (on_side(s.ax, s.ay, s.bx, s.by, x, y)) {
      nx = s.nx, ny = s.ny;
      return 1;
    }
  }
  // nx and ny are untouched in this case, so callers must test the result before using them.
  return 0;
}

int nearest_box_side(const PartBox& box, float x, float y, float& nx, float& ny) {
  Side sides[4];
  box_sides(box, sides);
  float best = 0.0f;
  for (int i = 0; i < 4; ++i) {
    float px = x, py = y;
    int status = 0;
    const float d = nearest_on_segment(sides[i].ax, sides[i].ay, sides[i].bx, sides[i].by, px, py, status);
    // The first side is taken unconditionally, so there is a result at whatever distance the point
    // lies, unlike in box_side_normal.
    if (i == 0 || d < best) {
      best = d;
      nx = sides[i].nx, ny = sides[i].ny;
    }
  }
  return 1;
}

void extend_on_box_sides(Contour& contour, float r, int ends, const PartBox& box) {
  float x, y, nx, ny;
  // The new curve runs toward the contour, keeping the cutting direction: with r 5, a start at (0,
  // 20) on a left side at x 0 gets a curve from (-5, 20) to (0, 20), and the cut begins outside
  // the box.
  if (first_point(contour, x, y) && box_side_normal(box, x, y, nx, ny) == 1)
    contour.push_front(segment_curve(x + r * nx, y + r * ny, x, y));
  if (ends == 2 && last_point(contour, x, y) && box_side_normal(box, x, y, nx, ny) == 1)
    contour.append(segment_curve(x, y, x + r * nx, y + r * ny));
}

void extend_from_nearest_side(Contour& contour, float r, const PartBox& box) {
  float x, y, nx = 0.0f, ny = 0.0f;
  if (!first_point(contour, x, y)) return;
  nearest_box_side(box, x, y, nx, ny);
  const float qx = x + r * nx, qy = y + r * ny;
  float z = 0.0f;
  int flag = 0;
  cam::zoutpt(qx, qy, 0.0f, z, flag);
  // A height below the negative threshold stands for no part at the outer end. Otherwise the
  // contour keeps its own start.
  if (z < -sys::kUndefinedThreshold) contour.push_front(segment_curve(qx, qy, x, y));
}

int contour_has_material(const Contour& contour, float r, float rc, float z, float z_step) {
  if (contour.is_boundary()) return 1;
  const float bottom = z - rc;
  // A slice of 1 gives a tolerance of 0.2; a slice of 2 would give 0.4 and is held to 0.25.
  float tol = z_step / 5.0f;
  if (tol > kMaterialTolerance) tol = kMaterialTolerance;
  for (int k = 0; k < contour.count(); ++k) {
    const Courbe& c = *contour.get(k);
    if (c.is_empty()) continue;
    float x, y;
    c.get(0)->get(x, y);
    // A two-point curve is sampled at its middle, longer ones and single points at their first
    // point.
    if (c.count() == 2) {
      x = (x + c.get(1)->x) / 2.0f;
      y = (y + c.get(1)->y) / 2.0f;
    }
    const float h = max_height_under_tool(x, y, r);
    // With z 10, rc 2 and a slice of 1 the bottom is 8: stock at 8.5 counts as material, stock at
    // 8.1 does not. One such sample is enough for the whole contour.
    if (std::fabs(bottom - h) > tol && bottom < h) return 1;
  }
  return 0;
}

void write_level(PathWriter& out, Niveau& level, const std::vector<int>& sequence, const LevelInputs& in,
                 LevelCarry& carry) {
  const float slope = ramp_slope(in.ramp_angle);
  const float z = level.z();
  const int geometry = level.geometry_type();
  const int n = static_cast<int>(sequence.size());
  // Starts at 1 for each level and is passed by reference through the writers, so the contours of
  // a level share it.
  int first_move = 1;
  // Set by boundary passes that are open or of geometry 3, and cleared only by a closed one of
  // another geometry; contours of other status leave it standing.
  int boundary_mark = 0;
  // Lives across the whole loop: a value set by limit_lead for one contour also holds for the
  // later ones.
  float lead = in.lead_length;
  PathEnd& end = carry.end;
  for (int i = 0; i < n; ++i) {
    Contour* k = level.get(sequence[static_cast<size_t>(i)]);
    if (k == nullptr || k->is_empty()) continue;
    const float tol = chord_tolerance(*k);
    // With a radius above the stepover, neighbouring passes overlap and may already have cleared
    // this contour. The stock is read as the earlier contours left it; a skipped contour adds no
    // move and leaves end alone.
    if (in.tool_radius > in.stepover &&
        contour_has_material(*k, in.tool_radius, in.corner_radius, z, in.z_step) == 0)
      continue;
    // Taken before any extension, because the added curves move the end points and an extended
    // contour would no longer show its own shape.
    const bool closed = is_closed(*k);
    const int status = k->status();
    // The start of the next contour of the sequence limits the lead out of a boundary pass.
    auto limit_by_next = [&] {
      if (i + 1 >= n) return;
      float x, y;
      if (first_point(*level.get(sequence[static_cast<size_t>(i + 1)]), x, y)) limit_lead(*k, x, y, in.stepover, lead);
    };
    if (status == -2) {
      // Geometry 3 contours are not extended on the box: closed ones ramp down through the depths,
      // open ones zig-zag.
      if (geometry == 3) {
        limit_by_next();
        const LinkInputs link = link_inputs(in, carry, lead, tol);
        if (closed)
          write_ramped_depths(out, *k, z, in.z_step, in.sub_step, link, first_move, end, slope);
        else
          write_depths_zigzag(out, *k, z, in.z_step, in.sub_step, link, first_move, end);
        boundary_mark = 1;
      } else if (!closed) {
        // Done before limit_by_next, so that the distance to the next start is measured from the
        // contour as it will be cut.
        extend_on_box_sides(*k, in.tool_radius, 2, in.box);
        limit_by_next();
        write_depths_zigzag(out, *k, z, in.z_step, in.sub_step, link_inputs(in, carry, lead, tol), first_move, end);
        boundary_mark = 1;
      } else {
        write_depths_closed(out, *k, z, in.z_step, in.sub_step, link_inputs(in, carry, lead, tol), first_move, end);
        boundary_mark = 0;
      }
      continue;
    }
    // These get a single pass without extension; the ramp of a closed one starts from the top of
    // the slice, z + z_step.
    if (status == -1 && geometry == 3) {
      const LinkInputs link = link_inputs(in, carry, lead, tol);
      if (closed)
        write_ramp_loop(out, *k, z, link, first_move, end, slope, z + in.z_step);
      else
        write_contour_pass(out, *k, z, link, first_move, end);
      continue;
    }
    // Status 0 may be extended at both ends, but only where an end lies on a box side; an open
    // contour of status -1 is extended at its start alone, from whichever side is nearest.
    if (status == 0)
      extend_on_box_sides(*k, in.tool_radius, 2, in.box);
    else if (status == -1 && !closed)
      extend_from_nearest_side(*k, in.tool_radius, in.box);
    // i is the position in the sequence, so the ramp entry belongs to sequence[0] alone, and only
    // if none of the branches above has dealt with it.
    if (i == 0 && in.plunge_point_present == 0) {
      const LinkInputs link = link_inputs(in, carry, lead, tol);
      if (level.count() == 2)
        write_ramp_entry_pair(out, *k, z, in.z_step, in.sub_step, link, first_move, end, slope);
      else
        write_ramp_entry(out, *k, z, in.z_step, in.sub_step, link, first_move, end, slope);
      continue;
    }
    if (boundary_mark == 1 && i > 0) {
      float x, y;
      // The counterpart of limit_by_next: the distance runs from the preceding contour to this
      // start, which already includes any extension made above.
      if (first_point(*k, x, y)) limit_lead(*level.get(sequence[static_cast<size_t>(i - 1)]), x, y, in.stepover, lead);
    }
    write_contour_pass(out, *k, z, link_inputs(in, carry, lead, tol), first_move, end);
  }
  if (boundary_mark == 1) lead = kBoundaryLead;
  // An end at (20, 30) with direction (1, 0) and a lead of 5 gives (25, 30), which link_inputs
  // hands to the links of the next level.
  carry.last_x = end.x + lead * end.dx;
  carry.last_y = end.y + lead * end.dy;
  carry.lead_extension = lead;
}

}  // namespace zlevel
