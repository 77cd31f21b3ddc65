#pragma once
// Geometry of the contour model's curves: their control points as Point3, their flattening,
// their lengths and the ends and directions of curves and contours. Every curve is a Bezier
// control polygon; a curve of more than 4 points is taken as cubic pieces of 4 points sharing
// their ends (points 0-3, 3-6, ...), the split the level loading makes.
#include <vector>

#include "zlevel/contour_model.h"

namespace zlevel {

// Most control points of one Bezier curve.
constexpr int kMaxCurvePoints = 4;

// The curve's points at height z, all of them.
std::vector<Point3> control_points(const Courbe& curve, float z = 0.0f);

// The curve flattened within tol at height z (replacing the content of points): the first
// control point, then the flattened points in curve order. No point for an empty curve or a
// non-finite control point.
void flatten_curve(const Courbe& curve, float tol, std::vector<Point3>& points, float z = 0.0f);

// Length of a polyline in XY.
float polyline_length(const std::vector<Point3>& points);

// The point of the polyline nearest to (x, y) in XY, which (x, y) become, and its distance;
// segment := the index of the point that ends the segment holding it (the first of equally
// near segments). 99999.0, with (x, y) and segment unchanged, when there is no segment.
float nearest_on_polyline(const std::vector<Point3>& points, float& x, float& y, size_t* segment = nullptr);

// First point of the first curve, last point of the last curve: false (outputs 0.0) when the
// contour has no curve or the curve no point.
bool first_point(const Contour& contour, float& x, float& y);
bool last_point(const Contour& contour, float& x, float& y);

// Unit XY direction from control point i to control point j of a curve (positions by the wrap
// rule); (0, 0) for coincident points or an empty curve.
void curve_direction(const Courbe& curve, int i, int j, float& dx, float& dy);

// Unit XY vector of (dx, dy), left as it is when its length is 0 (a plane vector normalised).
void unit2(float& dx, float& dy);

}  // namespace zlevel
