#pragma once
// Building blocks of the contour geometry routines: distances, orientation tests, areas,
// intersections of segments, lines and circles, projections, segment offsets and subdivisions.
// Everything is single precision and keeps no state. Point lists are parallel arrays of x, y
// (and z); kNoResult in an output means there is no result.
#include <span>
#include <vector>

#include "sys/markers.h"

namespace maths {

struct Point2 {
  float x = 0, y = 0;
};

struct Point3 {
  float x = 0, y = 0, z = 0;
};

inline Point3 lift(Point2 p) { return {p.x, p.y, 0.0f}; }

// The no-result value of the outputs, and the closing separator of output point lists.
constexpr float kNoResult = sys::kSeparator;
// Inputs mark the end of a contour with a point whose x is at least this.
constexpr float kContourEnd = 99990.0f;

// int() of a real, saturated at the int range (NaN gives 0), for counts computed from reals.
int truncate_to_int(float v);

float distance_3d(Point3 p, Point3 q);
// Distance from p to the line ab; kNoResult when a and b coincide.
float distance_point_line(Point3 p, Point3 a, Point3 b);
// Distance between the lines p1p2 and q1q2; kNoResult when they are parallel.
float distance_lines(Point3 p1, Point3 p2, Point3 q1, Point3 q2);

// Sign of (p1 - p3) x (p2 - p3): 1, -1, or 0 when exactly zero.
int orientation_points(Point2 p1, Point2 p2, Point2 p3);
// Sign of (p2 - p1) x (p4 - p3), 0 when its magnitude is below 0.0001.
int orientation_vectors(Point2 p1, Point2 p2, Point2 p3, Point2 p4);
// Signed area, positive when p1, p2, p3 turn counter-clockwise.
float triangle_area(Point2 p1, Point2 p2, Point2 p3);

// |det| of the matrix of the three rows.
float determinant_3x3(Point3 row1, Point3 row2, Point3 row3);
// The three dot products row . v.
Point3 matrix_vector(Point3 v, Point3 row1, Point3 row2, Point3 row3);
// (p2 - p1) x (q2 - q1).
Point3 cross_product(Point3 p1, Point3 p2, Point3 q1, Point3 q2);
// The acute angle in radians between the directions p1->p2 and q1->q2; kNoResult when either
// has length 0.
float angle_between(Point3 p1, Point3 p2, Point3 q1, Point3 q2);
// Chord of a circle of radius r with sagitta h; 0 when r <= 0.
float sagitta_chord(float r, float h);

// Side of p against the edge ab for crossing counts: 1 when p lies below the edge's line
// within its x range, -1 above, 0 otherwise and for a vertical edge.
int edge_side(Point2 a, Point2 b, Point2 p);
// (k p2 + p1) / (k + 1); kNoResult in every coordinate when |k + 1| <= 0.00001.
Point3 ratio_point(Point3 p1, Point3 p2, float k);
// The point at distance d beyond a (mode 1) or beyond b (other modes) on the line ab; a or b
// itself when d < 0.00001; kNoResult when ab is shorter than 0.00001.
Point3 extend_segment(Point3 a, Point3 b, float d, int mode);
// Points along p1p2 about step apart, both ends included (at most 1001 points); the two ends
// alone when step < 0.000001, the segment is shorter than 0.0001 or fewer than 3 steps fit.
void split_segment(Point3 p1, Point3 p2, float step, std::vector<float>& x, std::vector<float>& y,
                   std::vector<float>& z);
// 1 with the foot f of p on the segment ab, or 0 (f untouched) when the foot falls outside or
// the segment is degenerate.
int project_on_segment(Point3 p, Point3 a, Point3 b, Point3& f);

// 1 with the crossing point of the plane segments a1a2 and b1b2, a shared end standing for
// the crossing; 0 with (0, 0) when they do not cross or are parallel.
int segment_intersection(Point2 a1, Point2 a2, Point2 b1, Point2 b2, Point2& p);
// The crossings of the circle (o, r) with the line x = k (axis 1: w1, w2 are y values) or
// y = k (other axes: x values), the larger first.
void circle_line(int axis, float r, Point2 o, float k, float& w1, float& w2);
// Centre of the circle of radius |r| through p1 and p2, on the left of p1->p2 when r > 0; the
// midpoint when the points are more than 2 |r| apart.
Point2 circle_through_two_points(Point2 p1, Point2 p2, float r);
// The crossings p and q of two circles; kNoResult in all four values when the circles are
// apart, one lies inside the other, or their centres coincide.
void circle_circle(Point2 c1, float r1, Point2 c2, float r2, Point2& p, Point2& q);
// The segment ab moved sideways by |d|: to the left of a->b when side > 0, to the right when
// side < 0. kNoResult in all four values when ab is shorter than 0.00001.
void offset_segment(int side, Point2 a, Point2 b, float d, Point2& a2, Point2& b2);

}  // namespace maths
