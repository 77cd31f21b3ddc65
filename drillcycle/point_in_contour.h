#pragma once
// Whether a point lies inside closed polygons, by the winding angle: the angles under which the
// polygon's edges are seen from the point are summed, about 2 pi inside and about 0 outside.
#include <vector>

namespace drillcycle {

// One contour of the tool limits: its points in order, the last repeating the first when the
// contour is closed.
struct Contour {
  std::vector<float> x;
  std::vector<float> y;
  int count() const { return static_cast<int>(x.size()); }
};

using LimitContours = std::vector<Contour>;

// Euclidean distance.
double dist2d(double x1, double y1, double x2, double y2);

// Direction of Q seen from P, in (0, 2 pi]: measured against the point at reference distance
// to the right of P; a point straight to the right of P gives 2 pi, not 0.
double polar_angle(float px, float py, double reference, float qx, float qy);

// 1 when (x, y) lies inside the polygon of points 0 to m (m edges, point j to point j + 1) or on
// one of its vertices, else 0.
int point_in_polygon(float x, float y, const float* px, const float* py, int m);

// 1 when (x, y) lies inside at least one contour, else 0 (also when there is none).
int point_in_contours(float x, float y, const LimitContours& contours);

}  // namespace drillcycle
