#pragma once
// Queries on the curves of a contour for the residual-peak passes: the nearest point of a
// curve, the relative position of a point along it, the nearest curve of a contour, a curve
// split at a point, and the angle between two directions. Distances are in XY.
#include "zlevel/contour_model.h"

namespace zlevel {

// Curve positions this close to either end of a curve leave it whole.
constexpr float kSplitEndFraction = 0.005f;

// Smallest distance from (x, y) to the pieces of the curve flattened within 0.1, skipping
// pieces of zero length; (x, y) become the nearest point and status 0. 99999.0, with x, y and
// status unchanged, when no piece counts.
float nearest_on_curve(const Courbe& curve, float& x, float& y, int& status);
// The same over every piece, flattened within 0.1 (any) or 0.01 (fine).
float nearest_on_curve_any(const Courbe& curve, float& x, float& y, int& status);
float nearest_on_curve_fine(const Courbe& curve, float& x, float& y, int& status);

// Relative arc length (0 .. 1) of the foot of (x, y) along the curve flattened within 0.01: the
// walk passes the pieces whose line has the foot at or beyond their end and stops at the first
// other one; a foot before the curve's start counts its distance positively, a foot beyond the
// last piece is the curve's end (1). Pieces of zero length count for nothing; a curve of no
// length gives 0.
float curve_position(const Courbe& curve, float x, float y);

// Index of the curve of attribute 0 nearest to (x, y), among the curves whose ends differ and
// at a distance below 9999 (by nearest_on_curve_fine), with its nearest point; -1 (nx, ny
// unchanged) when none counts.
int nearest_curve(const Contour& contour, float x, float y, float& nx, float& ny);

// Splits curve k (the contour's count stands for 0; other indices by the wrap rule) at the
// point (x, y) of it: unless its curve_position t lies within kSplitEndFraction of either end,
// the curve keeps the part up to (x, y) and the part after it follows as a new curve of
// attribute 0, both meeting exactly on (x, y). Returns t (0 for a contour without curves).
float split_curve_at(Contour& contour, float x, float y, int& k);

// Angle in degrees between two directions regardless of their senses, with 3.14 for pi as the
// system takes it (0 .. about 90.05).
float tangent_angle(float ax, float ay, float bx, float by);

}  // namespace zlevel
