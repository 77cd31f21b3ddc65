/*
 * Computes basic measurements and constructions of plane and space geometry in single precision,
 * on top of a few small vector helpers. Several functions test for degenerate input before they
 * divide and answer with kNoResult or 0. Sides and turns are read from the sign of a cross
 * product, positive for a left turn. The tolerances are absolute lengths, areas or ratios, so they
 * do not scale with the size of the drawing.
 */
#include "bandraster/geometry_primitives.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace maths {
namespace {

Point3 sub(Point3 a, Point3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float dot(Point3 a, Point3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Point3 cross(Point3 a, Point3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float length(Point3 a) { return std::sqrt(dot(a, a)); }

// Near magnitude 1 and above, neighbouring floats are already about 0.00000012 apart, so for
// larger coordinates this tolerance amounts to exact equality.
constexpr float kCoincide = 0.0000001f;

bool same_point(Point2 a, Point2 b) {
  return std::fabs(a.x - b.x) <= kCoincide && std::fabs(a.y - b.y) <= kCoincide;
}

// The crossing of the lines a1a2 and b1b2 in coordinates shifted by the origin (ox, oy);
// false when they are parallel.
bool line_crossing(Point2 a1, Point2 a2, Point2 b1, Point2 b2, float ox, float oy, Point2& p) {
  const float a1x = a1.x - ox, a1y = a1.y - oy, a2x = a2.x - ox, a2y = a2.y - oy;
  const float b1x = b1.x - ox, b1y = b1.y - oy, b2x = b2.x - ox, b2y = b2.y - oy;
  // Each line is written as k x + l y = m, and the two equations are solved by determinants. den
  // is the cross product of the two directions, so it is zero for parallel lines.
  const float ka = a2y - a1y, la = a1x - a2x, ma = ka * a1x + la * a1y;
  const float kb = b2y - b1y, lb = b1x - b2x, mb = kb * b1x + lb * b1y;
  const float den = ka * lb - kb * la;
  if (std::fabs(den) <= kCoincide) return false;
  p.x = (lb * ma - la * mb) / den + ox;
  p.y = (ka * mb - kb * ma) / den + oy;
  return true;
}

// The integer part of whichever of lo and hi has the larger magnitude.
float local_origin(float lo, float hi) { return std::trunc(std::fabs(lo) > std::fabs(hi) ? lo : hi); }

bool in_range(float v, float a, float b, float widen) {
  return v >= std::min(a, b) - widen && v <= std::max(a, b) + widen;
}

}  // namespace

int truncate_to_int(float v) {
  if (std::isnan(v)) return 0;
  // INT_MAX rounds up to 2147483648 as a float, so >= catches each value whose cast would
  // overflow.
  if (v >= static_cast<float>(INT_MAX)) return INT_MAX;
  if (v <= static_cast<float>(INT_MIN)) return INT_MIN;
  return static_cast<int>(v);
}

float distance_3d(Point3 p, Point3 q) { return length(sub(q, p)); }

float distance_point_line(Point3 p, Point3 a, Point3 b) {
  const float l = length(sub(b, a));
  if (l == 0.0f) return kNoResult;
  // The cross product is the area of the parallelogram on ab and ap; divided by the base ab it
  // leaves the height.
  return length(cross(sub(p, a), sub(b, a))) / l;
}

float distance_lines(Point3 p1, Point3 p2, Point3 q1, Point3 q2) {
  const Point3 n = cross(sub(p2, p1), sub(q2, q1));
  const float l = length(n);
  if (l == 0.0f) return kNoResult;
  // The vector between any point of one line and any point of the other has the same projection on
  // the common normal n, and that projection is the distance.
  return std::fabs(dot(sub(q1, p1), n)) / l;
}

int orientation_points(Point2 p1, Point2 p2, Point2 p3) {
  const float c = (p1.x - p3.x) * (p2.y - p3.y) - (p1.y - p3.y) * (p2.x - p3.x);
  return c > 0.0f ? 1 : (c < 0.0f ? -1 : 0);
}

int orientation_vectors(Point2 p1, Point2 p2, Point2 p3, Point2 p4) {
  const float c = (p2.x - p1.x) * (p4.y - p3.y) - (p2.y - p1.y) * (p4.x - p3.x);
  if (std::fabs(c) < 0.0001f) return 0;
  return c > 0.0f ? 1 : -1;
}

float triangle_area(Point2 p1, Point2 p2, Point2 p3) {
  return ((p3.y - p1.y) * (p2.x - p1.x) - (p2.y - p1.y) * (p3.x - p1.x)) / 2.0f;
}

float determinant_3x3(Point3 row1, Point3 row2, Point3 row3) {
  return std::fabs(dot(row1, cross(row2, row3)));
}

Point3 matrix_vector(Point3 v, Point3 row1, Point3 row2, Point3 row3) {
  return {dot(row1, v), dot(row2, v), dot(row3, v)};
}

Point3 cross_product(Point3 p1, Point3 p2, Point3 q1, Point3 q2) {
  return cross(sub(p2, p1), sub(q2, q1));
}

float angle_between(Point3 p1, Point3 p2, Point3 q1, Point3 q2) {
  const Point3 u = sub(p2, p1), v = sub(q2, q1);
  const float lu = length(u), lv = length(v);
  if (lu == 0.0f || lv == 0.0f) return kNoResult;
  // The absolute value folds opposite directions together, so the angle stays within 0 to pi/2.
  // Rounding can lift the quotient just above 1, where acos would give NaN, hence the limit.
  return std::acos(std::min(std::fabs(dot(u, v)) / (lu * lv), 1.0f));
}

float sagitta_chord(float r, float h) {
  if (r <= 0.0f) return 0.0f;
  // c is the cosine of half the angle the chord spans, so h must lie between 0 and 2r. With r = 5
  // and h = 2, c is 0.6, the sine 0.8 and the chord 8.
  const float c = 1.0f - h / r;
  return 2.0f * r * std::sqrt(1.0f - c * c);
}

int edge_side(Point2 a, Point2 b, Point2 p) {
  // Vertical edges leave first because the next line divides by b.x - a.x.
  if (a.x == b.x) return 0;
  const float yl = a.y + (b.y - a.y) * (p.x - a.x) / (b.x - a.x);
  if (p.x < std::min(a.x, b.x) || p.x > std::max(a.x, b.x)) return 0;
  if (p.y < yl) return 1;
  if (p.y > yl) return -1;
  return 0;
}

Point3 ratio_point(Point3 p1, Point3 p2, float k) {
  if (std::fabs(k + 1.0f) <= 0.00001f) return {kNoResult, kNoResult, kNoResult};
  const float s = k + 1.0f;
  // k is the ratio of the distances from p1 and to p2: k = 1 gives the midpoint, and k = 3 between
  // 0 and 4 gives 12 / 4 = 3.
  return {(k * p2.x + p1.x) / s, (k * p2.y + p1.y) / s, (k * p2.z + p1.z) / s};
}

Point3 extend_segment(Point3 a, Point3 b, float d, int mode) {
  const float l = distance_3d(a, b);
  if (l < 0.00001f) return {kNoResult, kNoResult, kNoResult};
  const Point3 from = mode == 1 ? a : b;
  if (d < 0.00001f) return from;
  // With a at 0, b at 4 and d = 2 on one axis, mode 1 gives -2 and the other modes give 6.
  const Point3 away = mode == 1 ? sub(a, b) : sub(b, a);
  const float f = d / l;
  return {from.x + f * away.x, from.y + f * away.y, from.z + f * away.z};
}

void split_segment(Point3 p1, Point3 p2, float step, std::vector<float>& x, std::vector<float>& y,
                   std::vector<float>& z) {
  x.clear();
  y.clear();
  z.clear();
  const auto put = [&](Point3 p) {
    x.push_back(p.x);
    y.push_back(p.y);
    z.push_back(p.z);
  };
  const float l = distance_3d(p1, p2);
  // At most 1000 steps, so the count is taken from the real only up to there.
  const int e = step >= 0.000001f && l >= 0.0001f ? truncate_to_int(std::min(l / step, 2000.0f)) : 0;
  if (e > 2) {
    // The segment is cut into q equal parts, so the real spacing is l / q and not step. Length 10
    // with step 3 gives q = 3 and points at 0, 3.33, 6.67 and 10, while step 4 fits only twice and
    // leaves the two ends.
    const int q = std::min(e, 1000);
    const Point3 d = sub(p2, p1);
    for (int i = 1; i <= q; ++i) {
      const float f = static_cast<float>(i - 1) / static_cast<float>(q);
      put({p1.x + f * d.x, p1.y + f * d.y, p1.z + f * d.z});
    }
  } else {
    put(p1);
  }
  // The loop stops one part short, so the last point is p2 itself, free of rounding.
  put(p2);
}

int project_on_segment(Point3 p, Point3 a, Point3 b, Point3& f) {
  const Point3 ab = sub(b, a);
  const float l2 = dot(ab, ab);
  // The limit applies to the squared length, so segments up to about 0.0003 long count as
  // degenerate. The negated form also turns away NaN.
  if (!(l2 > 0.0000001f)) return 0;
  const float t = dot(sub(p, a), ab) / l2;
  if (t < 0.0f || t > 1.0f) return 0;
  f = {a.x + t * ab.x, a.y + t * ab.y, a.z + t * ab.z};
  return 1;
}

int segment_intersection(Point2 a1, Point2 a2, Point2 b1, Point2 b2, Point2& p) {
  p = {0.0f, 0.0f};
  // After this a is the segment that starts further right, so except for ties the result does not
  // depend on the order in which the segments were passed.
  if (std::min(b1.x, b2.x) > std::min(a1.x, a2.x)) {
    std::swap(a1, b1);
    std::swap(a2, b2);
  }
  if (std::min(a1.x, a2.x) > std::max(b1.x, b2.x) + kCoincide ||
      std::max(a1.x, a2.x) < std::min(b1.x, b2.x) - kCoincide ||
      std::min(a1.y, a2.y) > std::max(b1.y, b2.y) + kCoincide ||
      std::max(a1.y, a2.y) < std::min(b1.y, b2.y) - kCoincide)
    return 0;
  // Shared ends are looked for before the lines are crossed, because collinear segments that meet
  // end to end would otherwise be dropped as parallel: (0,0)-(1,0) and (1,0)-(2,0) give (1,0).
  if (same_point(a1, b1) || same_point(a1, b2)) {
    p = a1;
    return 1;
  }
  if (same_point(a2, b1) || same_point(a2, b2)) {
    p = a2;
    return 1;
  }
  // Shifting to a local origin keeps the digits that the crossing needs.
  const float ox = local_origin(std::min({a1.x, a2.x, b1.x, b2.x}), std::max({a1.x, a2.x, b1.x, b2.x}));
  const float oy = local_origin(std::min({a1.y, a2.y, b1.y, b2.y}), std::max({a1.y, a2.y, b1.y, b2.y}));
  Point2 x;
  if (!line_crossing(a1, a2, b1, b2, ox, oy, x)) return 0;
  // A horizontal or vertical segment has no extent on one axis, so rounding in the crossing would
  // reject it without this margin. It also accepts a crossing that lies up to 0.002 beyond an end.
  constexpr float kWiden = 0.002f;
  if (!in_range(x.x, a1.x, a2.x, kWiden) || !in_range(x.x, b1.x, b2.x, kWiden) ||
      !in_range(x.y, a1.y, a2.y, kWiden) || !in_range(x.y, b1.y, b2.y, kWiden))
    return 0;
  p = x;
  return 1;
}

void circle_line(int axis, float r, Point2 o, float k, float& w1, float& w2) {
  const float off = axis == 1 ? o.x - k : o.y - k;
  // h is half the chord cut from the line. The line has to reach the circle: a distance off
  // greater than |r| gives NaN in both outputs. With r = 5, centre (0,0) and k = 3 the results are
  // 4 and -4.
  const float h = std::sqrt(r * r - off * off);
  const float c = axis == 1 ? o.y : o.x;
  w1 = c + h;
  w2 = c - h;
}

Point2 circle_through_two_points(Point2 p1, Point2 p2, float r) {
  const float dx = p2.x - p1.x, dy = p2.y - p1.y;
  // s is the distance from the midpoint to the centre, measured in half chords and signed like r.
  // For (0,0), (6,0) and r = 5 it is 1.333, which puts the centre at (3,4). The max with 0 gives
  // the midpoint when the points are too far apart.
  const float s = std::copysign(std::sqrt(std::max(0.0f, 4.0f * r * r / (dx * dx + dy * dy) - 1.0f)),
                                r);
  return {(p1.x + p2.x) / 2.0f + s * (-dy / 2.0f), (p1.y + p2.y) / 2.0f + s * (dx / 2.0f)};
}

void circle_circle(Point2 c1, float r1, Point2 c2, float r2, Point2& p, Point2& q) {
  const float d = distance_3d(lift(c1), lift(c2));
  const float a1 = std::fabs(r1), a2 = std::fabs(r2);
  // Concentric circles have no crossing to give (and d divides below).
  if (d - (a1 + a2) >= 0.00001f || std::fabs(a1 - a2) - d > 0.00001f || d == 0.0f) {
    p = q = {kNoResult, kNoResult};
    return;
  }
  // qv is the cosine of the angle at c1 between the line of centres and a crossing; a runs along
  // that line and b across it. Radii 5 and 5 with centres (0,0) and (6,0) give qv = 0.6, p =
  // (3,-4) and q = (3,4). A negative r1 swaps p and q.
  const float qv = (r1 * r1 + d * d - r2 * r2) / (2.0f * d * a1);
  // Near tangency rounding can take qv past 1; the absolute value keeps the root real.
  const float s = -std::copysign(std::sqrt(std::fabs(1.0f - qv * qv)), r1);
  const float ux = (c2.x - c1.x) / d, uy = (c2.y - c1.y) / d;
  const float a = qv * a1, b = a1 * s;
  p = {c1.x + (a * ux - b * uy), c1.y + (b * ux + a * uy)};
  q = {c1.x + (b * uy + a * ux), c1.y + (a * uy - b * ux)};
}

void offset_segment(int side, Point2 a, Point2 b, float d, Point2& a2, Point2& b2) {
  const float dx = b.x - a.x, dy = b.y - a.y;
  const float l = std::sqrt(dx * dx + dy * dy);
  if (l < 0.00001f) {
    a2 = b2 = {kNoResult, kNoResult};
    return;
  }
  float mx = d * dy / l, my = d * -dx / l;
  a2 = {a.x + mx, a.y + my};
  // The first offset is a trial, and the area's sign tells which side it fell on. For (0,0)-(10,0)
  // and d = 2 the trial is (0,-2) with area -10, so side 1 flips it to (0,2). The sign of d
  // therefore has no effect unless side is 0.
  if (static_cast<float>(side) * triangle_area(a2, a, b) < 0.0f) {
    mx = d * -dy / l;
    my = d * dx / l;
    a2 = {a.x + mx, a.y + my};
  }
  b2 = {b.x + mx, b.y + my};
}

}  // namespace maths
