#pragma once
// Bezier curves of degree 1 to 3: flattening into points within a chord tolerance,
// subdivision, the cubic between two points with given tangents, and a piecewise cubic fit
// of a polyline into a process-wide table of segments.
#include <vector>

#include "zlevel/contour_model.h"

namespace zlevel {

// Flattens the control polygon ctrl[0 .. degree] into points (replacing their content): the
// first control point, then the end point of every sub-curve that is flat within tol, in
// curve order. A degree of -1 (no point) gives no point, 0 gives the one point, 1 both ends.
// Returns 0, or -1 (no points) for a degree above 3 or below -1 or a non-finite control
// point. The subdivision stops at a fixed depth, so no tolerance makes it run away.
int flatten_bezier(int degree, const Point3* ctrl, std::vector<Point3>& points, float tol);

// de Casteljau subdivision at t into two polygons of the same degree: left from ctrl[0] to
// the curve point at t, right from there to ctrl[degree]. Returns 0, or -1 (outputs
// untouched) for a degree outside 0 .. 3.
int split_bezier(int degree, const Point3* ctrl, float t, Point3* left, Point3* right);

// The cubic from a[1] to a[2] leaving a[1] along a[0] -> a[1] and reaching a[2] along
// a[2] -> a[3], with handle lengths f1 |a1 - a0| and f2 |a3 - a2|; out holds 4 points.
void cubic_from_tangents(const Point3* a, Point3* out, float f1, float f2);

// The n + 1 Bezier control points of p(u) = coeff[0] + coeff[1] u + ... + coeff[n] u^n on
// 0 <= u <= 1.
void power_to_bezier(int n, const Point3* coeff, Point3* ctrl);

// One segment of the fit table: n control points (2 to 4).
struct BezierSegment {
  int n = 0;
  Point3 ctrl[4];
};

// Squared tolerances of the span fit (0.01 at start): for the data points, and for the
// points between them and the three-point case.
void set_fit_tolerance(float t);
void set_midpoint_tolerance(float t);

// Refills the segment table from the polyline points[0 .. count - 1]; returns 1.
int fit_bezier(int count, const Point3* points);

int segment_count();
// The control point count n of segment i, or -1 when there is no such segment.
int segment_order(int i);
// n and the control points of segment i: 0, or -1 (outputs untouched) for no such segment.
int get_segment(int i, int& n, Point3* ctrl);
// flatten_bezier of segment i; -1 (no points) for no such segment.
int flatten_segment(int i, std::vector<Point3>& points, float tol);

// The tolerances of a new process and no segments (for the tests).
void reset_bezier();

}  // namespace zlevel
