/*
 * Answers where a point lies on a curve or contour, and splits a curve at such a point. The coarse
 * searches share one loop over flattened pieces, while the fine one goes through dist_point_curve
 * and also serves the search over a contour's curves. That search yields the index and point that
 * split_curve_at takes, which then finds the fraction with curve_position and changes the contour
 * in place.
 */
#include "zlevel/curve_queries.h"

#include <cmath>
#include <vector>

#include "zlevel/bezier.h"
#include "zlevel/contour_ordering.h"
#include "zlevel/curve_geometry.h"
#include "zlevel/geometry_utils.h"

namespace zlevel {
namespace {

constexpr float kCoarseTolerance = 0.1f;
constexpr float kFineTolerance = 0.01f;
constexpr float kNoDistance = 99999.0f;
constexpr float kCurveSearchLimit = 9999.0f;

float nearest_on_pieces(const Courbe& curve, float tol, bool skip_zero_length, float& x, float& y, int& status) {
  std::vector<Point3> pts;
  flatten_curve(curve, tol, pts);
  // Keeps the query point, since x and y are overwritten at each improvement while later pieces
  // must still be measured from the original.
  const float qx = x, qy = y;
  float best = kNoDistance;
  for (size_t i = 1; i < pts.size(); ++i) {
    const Point3& a = pts[i - 1];
    const Point3& b = pts[i];
    if (skip_zero_length && a.x == b.x && a.y == b.y) continue;
    float px = qx, py = qy;
    int s;
    const float d = nearest_on_segment(a.x, a.y, b.x, b.y, px, py, s);
    if (d < best) {
      best = d;
      x = px;
      y = py;
      status = 0;
    }
  }
  return best;
}

// Compares exactly, so a curve closed on itself is left out however long it is.
bool ends_differ(const Courbe& curve) {
  float x0, y0, x1, y1;
  return curve.ends(x0, y0, x1, y1) && (x0 != x1 || y0 != y1);
}

}  // namespace

float nearest_on_curve(const Courbe& curve, float& x, float& y, int& status) {
  return nearest_on_pieces(curve, kCoarseTolerance, true, x, y, status);
}

float nearest_on_curve_any(const Courbe& curve, float& x, float& y, int& status) {
  return nearest_on_pieces(curve, kCoarseTolerance, false, x, y, status);
}

float nearest_on_curve_fine(const Courbe& curve, float& x, float& y, int& status) {
  float px = x, py = y;
  int flag;
  // Works on copies and a local flag because dist_point_curve sets its flag even when the curve
  // has no segment; the caller's values then stay unchanged.
  const float d = dist_point_curve(curve, px, py, flag);
  if (d < kNoDistance) {
    x = px;
    y = py;
    status = 0;
  }
  return d;
}

float curve_position(const Courbe& curve, float x, float y) {
  std::vector<Point3> pts;
  flatten_curve(curve, kFineTolerance, pts);
  std::vector<float> lengths;
  for (size_t i = 1; i < pts.size(); ++i) lengths.push_back(dist2d(pts[i - 1].x, pts[i - 1].y, pts[i].x, pts[i].y));
  float s = 0.0f;
  bool any_length = false;
  for (size_t i = 0; i < lengths.size(); ++i) {
    // A piece of no length has no line to drop the point on.
    if (lengths[i] == 0.0f) continue;
    any_length = true;
    const Point3& a = pts[i];
    const Point3& b = pts[i + 1];
    float fx = x, fy = y;
    int status;
    foot_on_line(a.x, a.y, b.x, b.y, fx, fy, status);
    if (status == 1) {
      s += lengths[i];
      continue;
    }
    s += dist2d(a.x, a.y, fx, fy);
    // The total is rebuilt through the foot instead of summing the piece lengths, so it is never
    // less than s and the ratio stays within 1. For pieces (0, 0)-(3, 0)-(3, 5) and the point (4,
    // 2), the first piece is passed with s = 3, the second has its foot at (3, 2), s becomes 5,
    // the total 8 and the result 0.625.
    float total = s + dist2d(fx, fy, b.x, b.y);
    for (size_t j = i + 1; j < lengths.size(); ++j) total += lengths[j];
    return total > 0.0f ? s / total : 0.0f;
  }
  // Reached when the foot lies at or beyond the end of each piece that has length, or when no
  // piece has any.
  return any_length ? 1.0f : 0.0f;
}

int nearest_curve(const Contour& contour, float x, float y, float& nx, float& ny) {
  int best = -1;
  float best_d = kCurveSearchLimit;
  for (int i = 0; i < contour.count(); ++i) {
    const Courbe& c = *contour.get(i);
    if (!ends_differ(c)) continue;
    float px = x, py = y;
    int status;
    const float d = nearest_on_curve_fine(c, px, py, status);
    // Curves of the entries and of earlier passes are measured but never chosen.
    if (c.attribute() == 0 && d < best_d) {
      best_d = d;
      best = i;
      nx = px;
      ny = py;
    }
  }
  return best;
}

float split_curve_at(Contour& contour, float x, float y, int& k) {
  const int n = contour.count();
  if (n == 0) return 0.0f;
  if (k == n) k = 0;
  // k is a reference, so the caller gets back the wrapped index of the curve that was examined.
  k = Contour::wrap_index(k, n);
  Courbe& curve = *contour.get(k);
  const float t = curve_position(curve, x, y);
  if (within(1.0f - t, 0.0f, kSplitEndFraction) || within(t, 0.0f, kSplitEndFraction)) return t;
  const std::vector<Point3> ctrl = control_points(curve);
  const int m = static_cast<int>(ctrl.size());
  Point3 left[kMaxCurvePoints], right[kMaxCurvePoints];
  // Returns t with the curve whole, so a t away from both ends does not by itself show that a
  // split took place.
  if (m < 1 || m > kMaxCurvePoints || split_bezier(m - 1, ctrl.data(), t, left, right) != 0) return t;
  left[m - 1] = Point3(x, y, 0.0f);
  right[0] = Point3(x, y, 0.0f);
  Courbe second;
  for (int i = 0; i < m; ++i) {
    // Overwriting the points in place keeps the curve's attribute and its point count, which a
    // Bezier split leaves the same for both parts.
    curve.get(i)->set(left[i].x, left[i].y);
    second.append(Point2{right[i].x, right[i].y});
  }
  contour.insert_at(second, k);
  return t;
}

float tangent_angle(float ax, float ay, float bx, float by) {
  float az = 0.0f, bz = 0.0f;
  normalize3(ax, ay, az);
  normalize3(bx, by, bz);
  // fabs makes opposite senses equal, and the cap at 1 keeps rounding from pushing acos out of its
  // domain. Directions (1, 0) and (-1, 1) give c = 0.7071 and about 45.02 degrees; a zero vector
  // gives c = 0, the same result as perpendicular directions.
  const float c = min_of(1.0f, std::fabs(dot3(ax, ay, az, bx, by, bz)));
  return std::acos(c) * 180.0f / 3.14f;
}

}  // namespace zlevel
