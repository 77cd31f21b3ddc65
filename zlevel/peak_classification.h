#pragma once
// Residual-peak classification: each contour of a level's residual set (the outline of a ridge
// that the offsets leave between two passes) reduced to the simplest pass that clears it with
// the flat of the tool: one point, a straight segment, or a polyline along the contour.
#include <vector>

#include "zlevel/contour_model.h"

namespace zlevel {

// The point that ends each polyline of the polyline list (x, y and z).
constexpr float kPolylineEnd = 9999.0f;

// The passes of one residual set, in true coordinates with z 0. The insertions consume entries
// by setting their x (for a segment, that of its second point) to 99999.
struct PeakPasses {
  std::vector<Point3> points;     // one per contour
  std::vector<Point3> segments;   // two per contour: the ends of the pass
  std::vector<Point3> polylines;  // the points of each contour, then the end point
};

// Takes the first contour of type 0 (marking it type 2) and gives, per curve, its first point
// and its end (point 3 of a cubic, else point 1). Returns 1, or 0 when no contour is left.
int next_residual_contour(Niveau& residual, std::vector<float>& xs, std::vector<float>& ys);

// Empties passes, then classifies every contour of type 0 of the residual set for a tool of
// radius and corner radius (its flat w = radius - corner radius): a contour of one curve is a
// point; otherwise the best line through its curve ends (y of x, else x of y; ties to x of y)
// when one of the two fits stays within w of every end: its midpoint when it is no longer
// than w / 2, else the segment. Other contours are polylines. Returns 0.
int build_peak_passes(PeakPasses& passes, Niveau& residual, float radius, float corner_radius);

}  // namespace zlevel
