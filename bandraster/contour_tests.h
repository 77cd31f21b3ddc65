#pragma once
// Tests on one plane contour given as parallel arrays x, y (closed when its last point repeats
// its first): a point inside or outside, the turning sense, and the reduction of a polyline
// to fewer points by turning-angle passes and a corridor pass. Points whose x is kContourEnd
// or more are separators.
#include <span>
#include <vector>

#include "bandraster/geometry_primitives.h"

namespace maths {

// Mode 0 asks whether p lies inside the contour, any other mode whether it lies outside;
// returns 1 for yes, 0 for no (always 0 for fewer than 3 points). A point on the x of a
// vertex is moved 0.001 to the right first, so a vertical ray never passes through one.
int point_in_contour(int mode, Point2 p, std::span<const float> x, std::span<const float> y);

// The parts of point_in_contour that its faster forms share. The box of the points with x up
// to kContourEnd, which mode 0 asks to hold the point strictly inside.
struct InsideBox {
  float xmin = 100000.0f, xmax = -100000.0f, ymin = 100000.0f, ymax = -100000.0f;
  bool holds(Point2 t) const { return t.x > xmin && t.x < xmax && t.y > ymin && t.y < ymax; }
};
InsideBox inside_box(std::span<const float> x, std::span<const float> y);
// What the segment ab adds to the crossing count of t: the edge_side of t when the segment's
// x range holds t.x strictly and ends at kContourEnd or below, else 0.
int crossing_side(Point2 a, Point2 b, Point2 t);

// 1 when the closed contour turns counter-clockwise, -1 when clockwise, judged by points set
// a little to the left of sampled sides of 0.1 or more (step <= 0 stands for 0.2); by the
// sign of the contour's area when no sampled side is that long.
int contour_orientation(std::span<const float> x, std::span<const float> y, float step);

// One turning-angle pass: a point goes when the turn there is below tol (at least 0.0001) or
// degenerate, never two in a row. An output that reaches 9999 points is made again with tol
// doubled, until a further doubling could drop nothing more.
void simplify_pass(float tol, std::span<const float> x, std::span<const float> y,
                   std::span<const float> z, std::vector<float>& xo, std::vector<float>& yo,
                   std::vector<float>& zo);

// The full reduction: angle passes with a growing tolerance until fewer than 5000 points are
// left (or a larger tolerance could drop nothing more), then, when tol >= 0.01, the corridor
// pass that keeps a point only where the polyline leaves the band of half-width tol around
// the chord. The last input point always ends the output. When asked, change_above receives
// the least tolerance above tol that could give another output (infinity when none does):
// every tolerance from tol up to below it gives this one.
void simplify_polyline(float tol, std::span<const float> x, std::span<const float> y,
                       std::span<const float> z, std::vector<float>& xo, std::vector<float>& yo,
                       std::vector<float>& zo, float* change_above = nullptr);

// simplify_polyline with tol 0.2 in the plane.
void simplify_contour(std::span<const float> x, std::span<const float> y, std::vector<float>& xo,
                      std::vector<float>& yo);

}  // namespace maths
