#pragma once
// Links: how the tool gets from the end of the previous cut to the start of the next contour.
// At the start of the run it descends from the safety height; at the start of a later level
// or between contours it either cuts straight on through the material or leaves the cut by a
// lead-out arc, rises to a height that clears the remaining stock and the part, crosses over
// and enters the next contour by a lead-in arc. Every move that lowers the stock is swept
// through the stock grid, so that later links see it.
#include "zlevel/path_writer.h"

namespace zlevel {

// What a link needs besides the two ends.
struct LinkInputs {
  float tool_radius = 0.0f;        // R
  float corner_radius = 0.0f;      // Rc
  float approach_height = 0.0f;    // parameter 20: height above the cut where a descent slows to feed
  float safety_distance = 0.0f;    // parameter 18
  float lead_length = 0.0f;        // L: size of the lead-in and lead-out arcs
  float arc_size = 0.0f;           // parameter 105: size of the arcs into and out of a link
  float diameter = 0.0f;           // D = 2 R: links no longer than it are cut straight
  float level_end_x = 0.0f;        // where the previous level's path ended (its last X and Y)
  float level_end_y = 0.0f;
  int first_level = 1;             // 1 on the first level of the run
  float tolerance = 0.01f;         // flattening of the arcs
  float z_step = 0.0f;
  float top_offset = 0.0f;         // parameter 10: the allowance of the part height queries
  float grid_step = 1.0f;
  float previous_extension = 0.0f; // the final lead extension of the previous level
};

// Kinds of lead and link arcs.
enum LeadArc { kLeadIn = 1, kLeadOut = 2, kRiseIntoLink = 3, kDescentOutOfLink = 4 };

// Writes the inner points of one arc of size d at (x, y, z) with the XY direction (ux, uy):
//   lead-in   from (x, y, z) - d (ux, uy, -1) going down, to (x, y, z) along u; code -1002
//   lead-out  from (x, y, z) along u, to (x, y, z) + d (ux, uy, 1) going up; code -1003
//   rise      from (x, y, z - d) going up, to (x, y, z) + d (ux, uy, 0) along u; code -1001
//   descent   from (x, y, z) - d (ux, uy, 0) along u, to (x, y, z - d) going down; code -1001
// The arc is the cubic between its ends with handles d / 2, flattened within tol; its ends are
// the caller's to write. An arc of size 0 or less has no inner point.
void write_lead_arc(PathWriter& out, float x, float y, float z, float d, float ux, float uy, LeadArc kind,
                    float tol);

// The segment P1 P2 with both ends pulled in by inset: 1 with the new ends, or 0 (outputs
// untouched) unless twice min_length is below its length less twice the inset.
int shorten_segment(float x1, float y1, float x2, float y2, float& a1, float& b1, float& a2, float& b2,
                    float inset, float min_length);

// The moves from the end of the path to the contour start (x0, y0) at height z, (x1, y1)
// being the second control point of its first curve (they give the start direction). end.z
// becomes z when no stock estimate is made; first_move is cleared when set.
void write_link(PathWriter& out, const LinkInputs& in, int& first_move, PathEnd& end, float x0, float y0,
                float x1, float y1, float z);

}  // namespace zlevel
