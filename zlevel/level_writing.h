#pragma once
// Level writing: the moves of one level into the tool path. The contours are written in the
// order of the writing sequence, each by the writer its status, the level's geometry type
// and its shape (closed or open) call for: one pass with its link, passes at several depths
// (in one direction, or zig-zag for open contours), or a ramp (ramped_contours.h). Open
// contours that end on the part box are extended beyond it. Every cutting move lowers the
// stock grid.
#include <vector>

#include "zlevel/contour_model.h"
#include "zlevel/link_moves.h"
#include "zlevel/path_writer.h"

namespace zlevel {

// The part box in XY (widened by the box file of the level stream).
struct PartBox {
  float xmin = 0.0f, xmax = 0.0f, ymin = 0.0f, ymax = 0.0f;
};

// What the writers of a level take from the run.
struct LevelInputs {
  float stepover = 0.0f;
  float tool_radius = 0.0f;
  float corner_radius = 0.0f;
  float approach_height = 0.0f;  // parameter 20
  float safety_distance = 0.0f;  // parameter 18
  float lead_length = 0.0f;      // for the whole level; the writer may shorten it
  float arc_size = 0.0f;         // parameter 105
  float z_step = 0.0f;
  float sub_step = 0.0f;         // 0: one pass per level
  float ramp_angle = 0.0f;       // degrees
  float top_offset = 0.0f;       // parameter 10
  float grid_step = 1.0f;
  int first_level = 1;
  int plunge_point_present = 0;  // a plunge point file was given: no ramp into the first contour
  PartBox box;
};

// What one level hands the next: the end of the path, and the point the tool leaves it by
// (lead_extension along the last direction).
struct LevelCarry {
  PathEnd end;
  float last_x = 0.0f, last_y = 0.0f;
  float lead_extension = 0.0f;
};

// Writes the contours level.get(sequence[0]), ... (which it may extend) and updates carry.
void write_level(PathWriter& out, Niveau& level, const std::vector<int>& sequence, const LevelInputs& in,
                 LevelCarry& carry);

// The slope of a ramp angle in degrees, with 3.14 for pi as the system takes it.
float ramp_slope(float angle);

// The chord tolerance of a contour's writers: its toler_, at least 0.01.
float chord_tolerance(const Contour& contour);

// Closed: the first point of the first curve and the last point of the last curve are within
// 0.1 of each other in X and in Y.
bool is_closed(const Contour& contour);

// The link inputs of a contour of the level (lead length and tolerance as given).
LinkInputs link_inputs(const LevelInputs& in, const LevelCarry& carry, float lead_length, float tolerance);

// One pass of the contour at height z, its link first (in.tolerance flattens the curves).
void write_contour_pass(PathWriter& out, const Contour& contour, float z, const LinkInputs& in, int& first_move,
                        PathEnd& end);
// One pass at depth from where the path stands, without a link; reverse not 0 runs it from the
// contour's end to its start.
void write_pass(PathWriter& out, const Contour& contour, float depth, PathEnd& end, float tol);
void write_pass_directed(PathWriter& out, const Contour& contour, float depth, int reverse, PathEnd& end,
                         float tol);

// Passes from a sub-step below the top of the level's slice (z + z_step) down to z, each a
// sub-step lower (one pass at z for a sub-step of 0); the first never below z. The closed form
// runs every pass the same way, the zig-zag form turns back at each pass.
void write_depths_closed(PathWriter& out, const Contour& contour, float z, float z_step, float sub_step,
                         const LinkInputs& in, int& first_move, PathEnd& end);
void write_depths_zigzag(PathWriter& out, const Contour& contour, float z, float z_step, float sub_step,
                         const LinkInputs& in, int& first_move, PathEnd& end);

// The outward normal of the first side of the box (left, top, right, bottom) whose segment
// holds the foot of the point strictly inside, at a distance below 0.5: 1, or 0 for none.
int box_side_normal(const PartBox& box, float x, float y, float& nx, float& ny);
// The outward normal of the side nearest to the point (the first of equally near sides); 1.
int nearest_box_side(const PartBox& box, float x, float y, float& nx, float& ny);

// An open contour that starts (ends) on a side of the box gets a first (last) straight curve
// of length r out along the side's normal; ends 1 extends the start only.
void extend_on_box_sides(Contour& contour, float r, int ends, const PartBox& box);
// A first straight curve of length r from outside the nearest side onto the start, when
// nothing of the part lies under the tool there.
void extend_from_nearest_side(Contour& contour, float r, const PartBox& box);

// 1 when the stock under the tool at the start of some curve of the contour stands above the
// tool's lowest point at z (by more than z_step / 5, at most 0.25), or for boundary contours;
// else 0.
int contour_has_material(const Contour& contour, float r, float rc, float z, float z_step);

}  // namespace zlevel
