#pragma once
// The vector library of the Z-level geometry: products, lengths, distances, tests,
// projections and intersections of Point3 that share one process-wide tolerance.
#include "zlevel/contour_model.h"

namespace zlevel {

// The tolerance eps (0.001 at start) and its square, kept as a second value.
void set_epsilon(float e);
float get_epsilon();
// The tolerance of a new process again (for the tests).
void reset_vectors();

float dot(const Point3& a, const Point3& b);
Point3 cross(const Point3& a, const Point3& b);
float length(const Point3& a);
float length2(const Point3& a);
float dist(const Point3& p, const Point3& q);
float dist2(const Point3& p, const Point3& q);

// a / |a| when |a| is above eps, else a unchanged.
Point3 unit(const Point3& a);
// unit(q - p).
Point3 unit_dir(const Point3& p, const Point3& q);
// unit((P2 - P1) x (P3 - P1)).
Point3 plane_normal(const Point3& p1, const Point3& p2, const Point3& p3);

// Tests: 1 true, 0 false; every comparison with the squared tolerance is inclusive.
int parallel(const Point3& a, const Point3& b);
int same_point(const Point3& p, const Point3& q);
int collinear(const Point3& p1, const Point3& p2, const Point3& p3);
int on_plane(const Point3& p1, const Point3& p2, const Point3& p3, const Point3& p);

// Line through p0 along d against the plane through q with normal n. Returns 1 with the
// intersection in out; 2 when the line lies in the plane, 0 when it is parallel beside it;
// -1 for a normal shorter than the tolerance.
int intersect_line_plane(const Point3& p0, const Point3& d, const Point3& q, const Point3& n,
                         Point3& out);

// Circle through three points: 0 with radius, centre and unit normal, or -1 when the points
// are collinear within the tolerance (outputs untouched).
int circle_through(const Point3& p1, const Point3& p2, const Point3& p3, float& radius,
                   Point3& centre, Point3& normal);

float triangle_area(const Point3& p1, const Point3& p2, const Point3& p3);
float half_triple_product(const Point3& p1, const Point3& p2, const Point3& p3, const Point3& p4);

}  // namespace zlevel
