/*
 * Turns the contour model's curves into Point3 control points and polylines, and measures those
 * polylines. Flattening goes through the control points and hands at most 4 of them at a time to
 * the Bezier code. Length and nearest-point searches then work on the resulting points alone, and
 * the end and direction helpers read the model directly.
 */
#include "zlevel/curve_geometry.h"

#include <algorithm>
#include <cmath>

#include "zlevel/bezier.h"
#include "zlevel/geometry_utils.h"

namespace zlevel {

std::vector<Point3> control_points(const Courbe& curve, float z) {
  std::vector<Point3> points;
  points.reserve(static_cast<size_t>(curve.count()));
  for (int i = 0; i < curve.count(); ++i) points.emplace_back(curve.get(i)->x, curve.get(i)->y, z);
  return points;
}

void flatten_curve(const Courbe& curve, float tol, std::vector<Point3>& points, float z) {
  points.clear();
  const std::vector<Point3> ctrl = control_points(curve, z);
  const int n = static_cast<int>(ctrl.size());
  if (n <= kMaxCurvePoints) {
    flatten_bezier(n - 1, ctrl.data(), points, tol);
    return;
  }
  std::vector<Point3> piece;
  // Steps by 3 because neighbouring pieces share a point: 7 points give pieces 0-3 and 3-6, and 6
  // points give 0-3 and 3-5. Stopping before n - 1 avoids a piece of one point.
  for (int start = 0; start < n - 1; start += kMaxCurvePoints - 1) {
    const int count = std::min(kMaxCurvePoints, n - start);
    if (flatten_bezier(count - 1, ctrl.data() + start, piece, tol) != 0) {
      // One failed piece empties the whole result, so callers never get a partly flattened curve.
      points.clear();
      return;
    }
    // Drops the first point of later pieces, which would otherwise repeat the shared point as a
    // zero-length segment.
    points.insert(points.end(), piece.begin() + (points.empty() ? 0 : 1), piece.end());
  }
}

float polyline_length(const std::vector<Point3>& points) {
  float total = 0.0f;
  for (size_t i = 1; i < points.size(); ++i)
    total += dist2d(points[i - 1].x, points[i - 1].y, points[i].x, points[i].y);
  return total;
}

float nearest_on_polyline(const std::vector<Point3>& points, float& x, float& y, size_t* segment) {
  float best = 99999.0f;
  float bx = x, by = y;
  for (size_t i = 1; i < points.size(); ++i) {
    // Each segment is measured from the original query point; x and y change only after the loop.
    float px = x, py = y;
    int status;
    const float d = nearest_on_segment(points[i - 1].x, points[i - 1].y, points[i].x, points[i].y, px, py, status);
    if (d < best) {
      best = d;
      bx = px;
      by = py;
      if (segment != nullptr) *segment = i;
    }
  }
  x = bx;
  y = by;
  return best;
}

bool first_point(const Contour& contour, float& x, float& y) {
  x = y = 0.0f;
  if (contour.is_empty() || contour.get(0)->is_empty()) return false;
  contour.get(0)->get(0)->get(x, y);
  return true;
}

bool last_point(const Contour& contour, float& x, float& y) {
  x = y = 0.0f;
  if (contour.is_empty()) return false;
  const Courbe& last = *contour.get(contour.count() - 1);
  if (last.is_empty()) return false;
  last.get(last.count() - 1)->get(x, y);
  return true;
}

void unit2(float& dx, float& dy) {
  float dz = 0.0f;
  normalize3(dx, dy, dz);
}

void curve_direction(const Courbe& curve, int i, int j, float& dx, float& dy) {
  dx = dy = 0.0f;
  // Must come before the two get calls, whose results are dereferenced unchecked.
  if (curve.is_empty()) return;
  const Point2& a = *curve.get(i);
  const Point2& b = *curve.get(j);
  dx = b.x - a.x;
  dy = b.y - a.y;
  unit2(dx, dy);
}

}  // namespace zlevel
