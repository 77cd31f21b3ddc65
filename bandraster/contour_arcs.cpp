/*
 * Builds arcs as point lists and tests how segments lie to each other, each function standing on
 * its own. Plane points are lifted into space where a helper works on 3D points. The point-list
 * functions empty their output vectors before filling them, so nothing from an earlier call
 * remains.
 */
#include "bandraster/contour_arcs.h"

#include <algorithm>
#include <cmath>

namespace maths {
namespace {

constexpr float kTwoPi = 6.2831855f;

float plane_distance(Point2 a, Point2 b) { return distance_3d(lift(a), lift(b)); }

void put(std::vector<float>& x, std::vector<float>& y, Point2 p) {
  x.push_back(p.x);
  y.push_back(p.y);
}

}  // namespace

void arc_points(float& tol, Point2 c, float r, Point2 a, Point2 b, std::vector<float>& x,
                std::vector<float>& y) {
  x.clear();
  y.clear();
  // Keeps 1 - tol / r from going below 0 for a positive r, so the angular step is at most half a
  // turn.
  tol = std::min(tol, r);
  // The angle whose chord has sagitta tol: r 10 and tol 0.1 give 2 acos(0.99), about 0.283, and so
  // 23 points round the circle.
  const float step = 2.0f * std::acos(1.0f - tol / r);
  std::vector<Point2> kept;
  std::size_t nearest = 0;
  const int turn = orientation_points(a, b, c);
  if (turn != 0 && step > 0.0f) {
    const float chord = plane_distance(a, b);
    const float inc = turn == 1 ? step : -step;
    const int count = truncate_to_int((kTwoPi + step) / step);
    float best = 0.0f;
    float angle = turn == 1 ? 0.0f : kTwoPi;
    for (int k = 0; k < count && kept.size() < 999; ++k, angle += inc) {
      const Point2 p{c.x + r * std::cos(angle), c.y + r * std::sin(angle)};
      const float da = plane_distance(p, a);
      // Keeps a circle point only if it is no farther from a or b than they are from each other,
      // and closer than r to their line.
      if (chord < da || chord < plane_distance(p, b) ||
          !(r > distance_point_line(lift(p), lift(a), lift(b))))
        continue;
      if (kept.empty() || da <= best) {
        best = da;
        nearest = kept.size();
      }
      kept.push_back(p);
    }
  }
  put(x, y, a);
  // The walk starts at a fixed angle, so an arc across that angle is kept in two parts. Starting
  // at the point nearest a and wrapping round puts them in order from a to b.
  for (std::size_t i = 0; i < kept.size(); ++i) put(x, y, kept[(nearest + i) % kept.size()]);
  put(x, y, b);
}

int tangent_arc(Point3 p1, Point3 p2, Point3 p3, std::vector<float>& x, std::vector<float>& y,
                std::vector<float>& z, float& d) {
  x.assign(1, 0.0f);
  y.assign(1, 0.0f);
  z.assign(1, 0.0f);
  constexpr float kTiny = 0.0000001f;
  const float l = distance_3d(p1, p2);
  // From here each early return leaves d as the caller had it.
  if (!(l > kTiny)) return 1;
  const Point3 u{(p2.x - p1.x) / l, (p2.y - p1.y) / l, (p2.z - p1.z) / l};
  Point3 w = cross_product(p1, p2, p2, p3);
  const float wl = std::sqrt(w.x * w.x + w.y * w.y + w.z * w.z);
  if (!(wl > kTiny)) return 1;
  w = {w.x / wl, w.y / wl, w.z / wl};
  const Point3 v{w.y * u.z - w.z * u.y, w.z * u.x - w.x * u.z, w.x * u.y - w.y * u.x};
  const Point3 q{p3.x - p1.x, p3.y - p1.y, p3.z - p1.z};
  const float along = u.x * q.x + u.y * q.y + u.z * q.z;
  const float across = v.x * q.x + v.y * q.y + v.z * q.z;
  if (!(std::fabs(across) > kTiny)) return 1;
  // For along 3 and across 1 the radius is (1 + 9) / 2 = 5, and the point at t = 3 has h = 4 and s
  // = 1, which is p3.
  d = (across * across + along * along) / (2.0f * std::fabs(across));
  // Once the radius is raised here, the arc's far end no longer falls on p3: along 2 and across 2
  // give 2.5 in place of 2, and s = 1 at t = 2.
  if (d < along + 0.5f) d = along + 0.5f;
  x.clear();
  y.clear();
  z.clear();
  const float dt = along / 10.0f;
  for (int k = 0; k <= 10; ++k) {
    const float t = along - static_cast<float>(k) * dt;
    // d >= |t| in exact arithmetic; rounding must not turn the root into a NaN.
    const float h = std::sqrt(std::max(0.0f, d * d - t * t));
    const float s = across > 0.0f ? d - h : d + h;
    x.push_back(p1.x + s * v.x + t * u.x);
    y.push_back(p1.y + s * v.y + t * u.y);
    z.push_back(p1.z + s * v.z + t * u.z);
  }
  return 0;
}

void capsule_line(float r, Point2 a, Point2 b, Point2 p1, Point2 p2, std::vector<float>& x,
                  std::vector<float>& y) {
  x.clear();
  y.clear();
  if (a.x != b.x && a.y != b.y) return;
  Point2 s1a, s1b, s2a, s2b;
  offset_segment(1, p1, p2, r, s1a, s1b);
  // The same side number with the ends swapped gives the opposite long side, so the four corners
  // follow one another round the rectangle.
  offset_segment(1, p2, p1, r, s2a, s2b);
  const Point2 corners[5] = {s1a, s1b, s2a, s2b, s1a};
  for (int i = 0; i < 4; ++i) {
    Point2 p;
    if (segment_intersection(corners[i], corners[i + 1], a, b, p) == 1) put(x, y, p);
  }
  const bool vertical = a.x == b.x;
  const int axis = vertical ? 1 : 2;
  const float k = vertical ? a.x : a.y;
  for (const Point2 e : {p1, p2}) {
    const float off = std::fabs(vertical ? e.x - k : e.y - k);
    if (!(off < r - 0.001f)) continue;
    float w1, w2;
    circle_line(axis, r, e, k, w1, w2);
    put(x, y, vertical ? Point2{k, w1} : Point2{w1, k});
    put(x, y, vertical ? Point2{k, w2} : Point2{w2, k});
  }
}

int segments_near(Point2 a, Point2 b, Point2 c, Point2 d, float tol) {
  // Boxes more than tol apart on either axis settle the answer before any projection.
  if (std::min(a.x, b.x) - tol > std::max(c.x, d.x) || std::max(a.x, b.x) + tol < std::min(c.x, d.x) ||
      std::min(a.y, b.y) - tol > std::max(c.y, d.y) || std::max(a.y, b.y) + tol < std::min(c.y, d.y))
    return 0;
  struct Projection {
    Point2 p, s1, s2;
  };
  const Projection tries[4] = {{a, c, d}, {b, c, d}, {c, a, b}, {d, a, b}};
  bool any_foot = false;
  for (const Projection& t : tries) {
    Point3 f;
    if (project_on_segment(lift(t.p), lift(t.s1), lift(t.s2), f) == 0) continue;
    any_foot = true;
    // This sums the two offsets, which is stricter than the distance: offsets 0.6 and 0.6 fail a
    // tol of 1, though the gap is 0.85.
    if (std::fabs(f.x - t.p.x) + std::fabs(f.y - t.p.y) < tol) return 1;
  }
  Point2 x;
  // The crossing test runs only if at least one end had a foot on the other segment.
  if (any_foot && segment_intersection(a, b, c, d, x) == 1) return 1;
  for (const Point2 e : {a, b})
    for (const Point2 g : {c, d})
      if (plane_distance(e, g) < tol) return 1;
  return 0;
}

}  // namespace maths
