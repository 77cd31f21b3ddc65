#pragma once
// Circular arcs as points, the arc tangent to a direction in space, and proximity tests of
// segments: the crossings of an axis-parallel segment with the capsule around another one, and
// whether two segments come within a tolerance of each other.
#include <vector>

#include "bandraster/geometry_primitives.h"

namespace maths {

// The arc of centre c and radius r from a to b, turning the way a->b turns about c, as a, the
// points of the circle within the chord tolerance tol that lie over the chord ab (at most
// 999), and b. tol is first lowered to r (the caller's value changes). Centres in line with a
// and b, and a tolerance or radius that gives no angular step, give a and b alone.
void arc_points(float& tol, Point2 c, float r, Point2 a, Point2 b, std::vector<float>& x,
                std::vector<float>& y);

// 11 points of the circle that touches the direction p1->p2 at p1 and passes through p3
// (radius raised to the distance along p1->p2 plus 0.5 when smaller), from the p3 end back to
// p1; d is the radius. Returns 1 (and the one point (0, 0, 0)) when p1, p2 and p3 do not set a
// plane with p3 off the tangent, else 0.
int tangent_arc(Point3 p1, Point3 p2, Point3 p3, std::vector<float>& x, std::vector<float>& y,
                std::vector<float>& z, float& d);

// The crossings of the axis-parallel segment ab with the boundary of the capsule of radius r
// around p1p2: the sides of its rectangle, then the end circles' crossings with the line of
// ab. Nothing for a segment ab that is not axis-parallel.
void capsule_line(float r, Point2 a, Point2 b, Point2 p1, Point2 p2, std::vector<float>& x,
                  std::vector<float>& y);

// 1 when the segments ab and cd come within tol of each other, else 0.
int segments_near(Point2 a, Point2 b, Point2 c, Point2 d, float tol);

}  // namespace maths
