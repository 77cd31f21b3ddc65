#pragma once
// The small geometric routines of the entity module: vectors, normals of three points, the
// circle through three points with spacing checks, interpolation along a segment, and the
// 3x4 transforms (entity_eval.h layout: the 3x3 part by columns, the translation last) of a
// rotation about an axis, their product and their print.
#include <array>
#include <string_view>

#include "bandraster/entity_eval.h"

namespace bandraster {

using Transform3x4 = std::array<float, 12>;
using Vector3d = std::array<double, 3>;

// A unit normal and its orientation: 1 as found, -1 when it was turned to a non-negative Z,
// 0 when there is none (n is then zero).
struct OrientedNormal {
  CurvePoint n{};
  int orientation = 0;
};

CurvePoint cross(const CurvePoint& a, const CurvePoint& b);

// The unit vector u from p to q and the constant c = -(u . p) of the plane through p normal
// to it. Returns false (u zero, c 0) when p and q coincide.
bool unit_vector_plane(const CurvePoint& p, const CurvePoint& q, CurvePoint& u, float& c);

// The distance of q to the line through a with the unit direction d.
float distance_to_line(const CurvePoint& q, const CurvePoint& a, const CurvePoint& d);

// The normal of three points P, Q, R as the offset surfaces take it: Q - P, R - P and Q - R
// each at least 0.01 long, N = (Q - P) x (R - P) at least 0.02 long, then made unit and turned
// to a non-negative Z.
OrientedNormal normal_of_points(const CurvePoint& p, const CurvePoint& q, const CurvePoint& r);

// The unit normal of a triangle, (p2 - p1) x (p3 - p1) turned to a non-negative Z: none when
// an edge is shorter than 0.02 or the points are collinear, nor, when upward is set, when its
// Z is below 0.0001.
OrientedNormal triangle_normal(const CurvePoint& p1, const CurvePoint& p2, const CurvePoint& p3, bool upward = false);

// The radius of the circle through three points in the plane of their second and third
// coordinates: 9999900 when |p0 p1| (in space) is below 0.02, or when p0 p1 or p1 p2 in that
// plane is shorter than 0.4 times it; 9999999 when the construction degenerates (the second
// coordinates of p0 and p1 closer than 0.01, or the points nearly in line).
float circle_radius_spaced(const CurvePoint& p0, const CurvePoint& p1, const CurvePoint& p2);
constexpr float kRadiusTooClose = 9999900.0f;
constexpr float kRadiusDegenerate = 9999999.0f;

// The second coordinate at the first coordinate x along the segment (x1, y1) (x2, y2); y1 when
// the segment is upright (x1 = x2).
float interpolate_along(float x, float x1, float y1, float x2, float y2);

// The transform of the rotation by angle (radians, right-handed) about the axis through point
// with the unit direction axis. The axis must be of length 1 within 1.0e-8 (fatal "vector
// non-unitaire", crtmax); it comes in double precision, where such a test means something.
// An angle of exactly 0 prints "CRTMAX - n=" and the squared length of the axis's X and Y part.
Transform3x4 crtmax(const Vector3d& point, const Vector3d& axis, double angle);

// The product a b: the transform that applies b, then a.
Transform3x4 transform_product(const Transform3x4& a, const Transform3x4& b);

// Prints title and ":" on one line, then the transform's four triples (the three columns of its
// 3x3 part and the translation) with "(3f10.6)".
void print_transform(std::string_view title, const Transform3x4& m);

}  // namespace bandraster
