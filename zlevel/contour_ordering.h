#pragma once
// Contour ordering: the contours of a level put into chains, each running from an outer
// contour inwards through the contours one stepover inside each other, boundary contours
// (status -1 or -2) kept next to the contour that continues them; the point-to-contour
// distances shared with the linking and the writers; and the snapping of entry curves onto
// boundary contours. Distances are in XY, curves flattened within 0.01.
#include <vector>

#include "zlevel/contour_model.h"

namespace zlevel {

// Smallest distance from (x, y) to the segments of the flattened curve (99999.0 when it has
// none); (x, y) become the nearest point; flag := 0.
float dist_point_curve(const Courbe& curve, float& x, float& y, int& flag);

// Smallest dist_point_curve over the curves whose first and last points differ; 9999.0 when
// no curve counts.
float dist_point_contour(const Contour& contour, float x, float y);

// Per curve the distance to its chord, or to the flattened curve when the foot falls
// strictly inside the chord and the curve has more than 2 points; the smallest (9999.0 when
// there is no curve).
float dist_point_contour_chords(const Contour& contour, float x, float y);

// Index of the curve (among those whose ends differ) holding the point nearest to (x, y),
// with that point; -1 when none. nearest_on_segments looks at curves of at most 2 points only.
int nearest_on_contour(const Contour& contour, float x, float y, float& nx, float& ny);
int nearest_on_segments(const Contour& contour, float x, float y, float& nx, float& ny);

// Box of the last points of the contour's curves (from +99999 / -99999).
void curve_end_box(const Contour& contour, float& xmin, float& ymin, float& xmax, float& ymax);

// 1 when xmin < x < xmax and ymin < y < ymax.
int point_in_box(float x, float y, float xmin, float ymin, float xmax, float ymax);

// Puts the level's contour indices in chain order into order (replacing its content; its
// size is the count). Marks the last contour of every chain with the tolerance kChainEnd
// (sys/markers.h). Every contour of the level appears; a level without contours gives an
// empty order.
void order_contours(Niveau& level, std::vector<int>& order, float stepover);

// Replaces the level's contours by copies of its contours order[0], order[1], ... (Z,
// geometry type and plunge point are kept).
void rebuild_level(Niveau& level, const std::vector<int>& order);

void plunge_point_of(const Niveau& level, float& x, float& y);

// Appends a copy of every boundary contour of level to scratch.
void collect_boundary_contours(const Niveau& level, Niveau& scratch);
// For each boundary contour i, appends a copy of contour i + 1 (the first after the last)
// and goes on after it.
void collect_following_contours(const Niveau& level, Niveau& scratch);

// For each contour whose first curve is an entry curve (attribute 1 or 2), tries the
// references in order with snap_entry_start on a copy of that curve; the first that accepts
// it gives the curve its new ends and attribute 0. Returns 1 when a start was moved.
int snap_entry_starts(Niveau& level, const Niveau& references, float stepover);

// Accepts the curve (1) when its first point lies closer than 3/4 of the stepover to the
// reference contour, moving that point onto the reference when it is farther than 0.01;
// else 0 and the curve unchanged.
int snap_entry_start(Courbe& curve, const Contour& reference, float stepover);

}  // namespace zlevel
