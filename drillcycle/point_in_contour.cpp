/*
 * Finds whether a point is inside closed polygons by adding up the angles under which their edges
 * are seen from it. point_in_contours tries the contours in order and stops at the first hit. For
 * each, point_in_polygon walks the edges, takes the direction of every end point from polar_angle
 * and sums the differences.
 */
#include "drillcycle/point_in_contour.h"

#include <algorithm>
#include <cmath>

namespace drillcycle {
namespace {

constexpr double kTwoPi = 6.28318530718;
constexpr double kPi = 3.14159265359;
constexpr double kReference = 5.0;
constexpr float kInsideThreshold = 2.0f;

}  // namespace

double dist2d(double x1, double y1, double x2, double y2) {
  const double dx = x2 - x1;
  const double dy = y2 - y1;
  return std::sqrt(dx * dx + dy * dy);
}

double polar_angle(float px, float py, double reference, float qx, float qy) {
  const double bx = px + reference;
  const double by = py;
  const double d1 = dist2d(qx, qy, bx, by);
  const double d2 = dist2d(qx, qy, px, py);
  const double d3 = dist2d(bx, by, px, py);
  // Law of cosines at P. Rounding can push the quotient just past 1, where acos gives NaN, hence
  // the clamp. Q must differ from P, or d2 is 0; point_in_polygon returns on a vertex before it
  // asks.
  const double w = std::clamp((d2 * d2 + d3 * d3 - d1 * d1) / (2.0 * d2 * d3), -1.0, 1.0);
  const double phi = std::acos(w);
  return qy > py ? phi : kTwoPi - phi;
}

int point_in_polygon(float x, float y, const float* px, const float* py, int m) {
  if (x == px[0] && y == py[0]) return 1;
  double a = polar_angle(x, y, kReference, px[0], py[0]);
  float sum = 0.0f;
  for (int j = 0; j < m; ++j) {
    const float x0 = px[j], y0 = py[j];
    const float x1 = px[j + 1], y1 = py[j + 1];
    if (x == x1 && y == y1) return 1;
    const double b = polar_angle(x, y, kReference, x1, y1);
    const bool upward = y0 < y && y < y1;
    const bool downward = y1 < y && y < y0;
    if ((x0 <= x && x1 <= x) || (!upward && !downward)) {
      sum = static_cast<float>(sum + (b - a));
    } else if (upward) {
      // The edge crosses the ray toward +X, where the angle jumps from 2 pi back to 0.
      const double t = kTwoPi - a + b;
      // With a = 6.18 and b = 0.10, t is about 0.20, the true turn, where b - a would give -6.08.
      // An edge passing on the left, a = 3.3 and b = 3.0, gives t = 5.98, above pi, so the plain
      // difference -0.3 is right.
      sum = static_cast<float>(t <= kPi ? sum + t : sum + (b - a));
    } else {
      const double t = kTwoPi - b + a;
      sum = static_cast<float>(t <= kPi ? sum - t : sum + (b - a));
    }
    a = b;
  }
  return std::fabs(sum) > kInsideThreshold ? 1 : 0;
}

int point_in_contours(float x, float y, const LimitContours& contours) {
  int inside = 0;
  for (const Contour& c : contours) {
    if (c.x.empty()) continue;
    inside = point_in_polygon(x, y, c.x.data(), c.y.data(), c.count() - 1);
    if (inside == 1) break;
  }
  return inside;
}

}  // namespace drillcycle
