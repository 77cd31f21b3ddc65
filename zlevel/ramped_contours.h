#pragma once
// Ramps into closed contours that the tool cannot plunge into: the tool descends along the
// contour itself at the ramp slope. A single ramp loop for closed boundary contours of status
// -1 on levels of geometry type 3; ramped passes at several depths for those of status -2;
// and the same ramped passes as the entry into the first contour of a level when no plunge
// point is given (the contour's first curve is then its approach, which they leave out).
// Every cutting move is swept through the stock grid. A slope of 0 or less (or one that is not
// a number) enters by a plunge instead, and a ramp goes once round the contour at most.
#include "zlevel/contour_model.h"
#include "zlevel/link_moves.h"
#include "zlevel/path_writer.h"

namespace zlevel {

// One pass at z entered from start_height: the tool descends along the contour until it
// reaches z and cuts again, at z, the part of the contour it ramped down.
void write_ramp_loop(PathWriter& out, const Contour& contour, float z, const LinkInputs& in, int& first_move,
                     PathEnd& end, float slope, float start_height);

// Full rounds a sub-step apart from z + z_step down to z (one round at z for a sub-step of 0),
// each depth reached by riding down a ramp that ends on the contour's start.
void write_ramped_depths(PathWriter& out, const Contour& contour, float z, float z_step, float sub_step,
                         const LinkInputs& in, int& first_move, PathEnd& end, float slope);

// The same on curves 1 .. L of the first contour of a level, L ending the loop that starts
// with curve 1 (the curve before the first later curve that starts where curve 1 starts); the
// rounds at z go on to the last curve. Curves 1 .. L that end within the tool's diameter of
// their start (the way on into the next offset among them) are ridden back to their start;
// farther apart, the contour is entered by a plunge. The single form takes L as the last curve
// for a contour that ends a chain of the ordering; the pair form (levels of two contours)
// always looks.
void write_ramp_entry(PathWriter& out, const Contour& contour, float z, float z_step, float sub_step,
                      const LinkInputs& in, int& first_move, PathEnd& end, float slope);
void write_ramp_entry_pair(PathWriter& out, const Contour& contour, float z, float z_step, float sub_step,
                           const LinkInputs& in, int& first_move, PathEnd& end, float slope);

}  // namespace zlevel
