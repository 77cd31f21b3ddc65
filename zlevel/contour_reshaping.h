#pragma once
// Reshaping of one contour for the linking: re-starting a closed contour at a point, ending it
// at a point, the nearest-point searches that find those points, and the short transition
// curves (entries, joins, closing arcs) put at its front or end. Every operation keeps the
// contour's status, type and tolerances. Distances are in XY.
#include "zlevel/contour_model.h"

namespace zlevel {

// A point of a contour: the index of the curve holding it and its coordinates.
struct ContourPoint {
  int curve = -1;  // -1: none
  float x = 0.0f, y = 0.0f;
  bool found() const { return curve >= 0; }
};

// The flattened length (within 0.01) from the curve's start to the foot of (x, y), divided by
// the whole flattened length (0 for a curve of no length).
float curve_fraction(const Courbe& curve, float x, float y);

// Rebuilds the closed contour to start at (x, y) on curve k (k equal to the count is 0; other
// indices by the wrap rule): the curves are rotated when the point's fraction is within 0.005
// of either end of curve k, else curve k is split there and its two parts become the first and
// the last curve, both ending exactly on (x, y).
void restart_at(Contour& contour, float x, float y, int k);

// restart_at at the middle (t = 0.5) of the curve whose chord is longest.
void restart_at_longest(Contour& contour);

// Ends the contour at (x, y) on curve k: the curves after k are left out and curve k ends
// exactly on (x, y) (split at the point's fraction, or dropped when the point is its start).
void trim_end_at(Contour& contour, float x, float y, int k);

// Nearest point over the chords (first to last point of each curve) whose foot falls inside
// the chord. nearest_by_chords stops at the first chord closer than tol.
ContourPoint nearest_inside_chords(const Contour& contour, float x, float y);
ContourPoint nearest_by_chords(const Contour& contour, float x, float y, float tol);

// Nearest point by chords, or by the flattened curve (within 0.1) for curves of 3 points or
// more whose chord holds the foot; a chord whose foot falls outside it counts by its end when
// the foot is within 0.2 of that end. distance, when given, receives the distance.
ContourPoint nearest_point(const Contour& contour, float x, float y, float* distance = nullptr);

// Transition curves. Directions are unit XY vectors between two control points of a curve.
// B gets in front the cubic from the first point of A (leaving along A's start direction) to
// its own first point (arriving along its start direction), handles of size.
void add_join_start(const Contour& a, Contour& b, float size);
// The same from the end of A's last curve (control points 2 and 3 by the wrap rule, or 0 and
// 1 for a one-point curve).
void add_join_end(const Contour& a, Contour& b, float size);
// The cubic from the last control point of A's last curve (point 3, or 1 below 3 points) with
// both handles along B's start direction, size / 2 long.
void add_join_half(const Contour& a, Contour& b, float size);
// An entry curve in front of the contour, turning into its start from the left. Mode 0: a
// quarter-turn cubic of size 1.2 x size, attribute 1. Other modes: a straight entry of length
// size from the left, or of 1.2 x the tool radius when nothing of the part lies under the tool
// two radii to the left; attribute 2.
void add_entry_segment(Contour& contour, float size, int mode);
// A cubic appended at the end of the closed contour: it leaves the start along the start
// direction and turns a quarter turn to the left, size / 2 ahead and aside.
void add_closing_arc(Contour& contour, float size);

// The point at the arc length distance (within 0.01 flattening) before the end of the
// contour, or after (x, y) on curve k walking forward (wrapping to the first curve of a closed
// contour), with the unit forward tangent there. found() is false when the contour is not
// longer than distance (walking back) or has no length.
struct ContourPlace {
  ContourPoint at;
  float tx = 0.0f, ty = 0.0f;
};
ContourPlace place_before_end(const Contour& contour, float distance);
ContourPlace place_ahead(const Contour& contour, int k, float x, float y, float distance);

}  // namespace zlevel
