/*
 * Reshapes a contour by building a new one beside it, or by adding one transition curve at its
 * front or end. Restarting and trimming share one path: the point is turned into a fraction of its
 * curve, a fraction close to an end works on whole curves, and another one splits the Bezier curve
 * there. The searches supply the curve index and point that those operations take. The transition
 * builders read start or end directions from control points, and the two walks measure arc length
 * on flattened curves. Entry segments other than mode 0 also depend on the current operation
 * settings and on the height query for the part.
 */
#include "zlevel/contour_reshaping.h"

#include <cmath>
#include <initializer_list>
#include <vector>

#include "cam/tool_heights.h"
#include "sys/markers.h"
#include "zlevel/bezier.h"
#include "zlevel/curve_geometry.h"
#include "zlevel/geometry_utils.h"
#include "zlevel/operation_settings.h"

namespace zlevel {
namespace {

constexpr float kMeasureTolerance = 0.01f;
constexpr float kEndFraction = 0.005f;

// A contour with the scalar fields of model and no curve.
Contour empty_like(const Contour& model) {
  Contour c;
  c.set_status(model.status());
  c.set_type(model.type());
  c.set_tolerance(model.tolerance());
  c.set_toler(model.toler());
  return c;
}

// Both overloads drop z, so heights used in the vector arithmetic never reach the contour.
Courbe curve_of(std::initializer_list<Point3> points, int attribute) {
  Courbe c;
  for (const Point3& p : points) c.append(Point2{p.x, p.y});
  c.set_attribute(attribute);
  return c;
}

Courbe curve_of(const Point3* points, int n, int attribute) {
  Courbe c;
  for (int i = 0; i < n; ++i) c.append(Point2{points[i].x, points[i].y});
  c.set_attribute(attribute);
  return c;
}

// The two parts of curve k split at t, both meeting exactly on (x, y); false when the curve
// has more points than one Bezier curve holds.
bool split_curve(const Courbe& curve, float t, float x, float y, Courbe& first, Courbe& second) {
  const std::vector<Point3> ctrl = control_points(curve);
  const int n = static_cast<int>(ctrl.size());
  if (n < 1 || n > kMaxCurvePoints) return false;
  Point3 left[kMaxCurvePoints], right[kMaxCurvePoints];
  if (split_bezier(n - 1, ctrl.data(), t, left, right) != 0) return false;
  // The computed split point is overwritten on both sides, so the two parts share identical
  // coordinates and leave no rounding gap at the joint.
  left[n - 1] = Point3(x, y, 0.0f);
  right[0] = Point3(x, y, 0.0f);
  first = curve_of(left, n, curve.attribute());
  second = curve_of(right, n, curve.attribute());
  return true;
}

// Rebuilds the contour to start at (x, y), at fraction t of curve k.
void restart_with(Contour& contour, int k, float t, float x, float y) {
  // Curves are copied from contour while out is built, so contour is replaced only at the end.
  // With 4 curves and k = 1, a start near t = 0 gives the order 1, 2, 3, 0; one near t = 1 gives
  // 2, 3, 0, 1; a split gives second part of 1, then 2, 3, 0, then first part of 1, five curves in
  // all. take copies nothing when its range is empty, as for k = 0 or k = n - 1.
  const int n = contour.count();
  Contour out = empty_like(contour);
  auto take = [&](int from, int to) {
    for (int i = from; i <= to; ++i) out.append(*contour.get(i));
  };
  Courbe first, second;
  if (within(t, 0.0f, kEndFraction)) {
    take(k, n - 1);
    take(0, k - 1);
  } else if (within(1.0f - t, 0.0f, kEndFraction) || !split_curve(*contour.get(k), t, x, y, first, second)) {
    take(k + 1, n - 1);
    take(0, k);
  } else {
    out.append(second);
    take(k + 1, n - 1);
    take(0, k - 1);
    out.append(first);
  }
  contour = std::move(out);
}

float chord_length(const Courbe& c) {
  float x0, y0, x1, y1;
  return c.ends(x0, y0, x1, y1) ? dist2d(x0, y0, x1, y1) : 0.0f;
}

// The first two control points of the contour's first curve; false when it has no point.
bool start_pair(const Contour& contour, Point3& p0, Point3& p1) {
  if (contour.is_empty() || contour.get(0)->is_empty()) return false;
  const Courbe& c = *contour.get(0);
  p0 = Point3(c.get(0)->x, c.get(0)->y, 0.0f);
  p1 = Point3(c.get(1)->x, c.get(1)->y, 0.0f);
  return true;
}

// z is cleared first so that it cannot count in the XY length; a zero vector stays zero, which
// collapses the handles built from it.
Point3 unit_xy(Point3 v) {
  v.z = 0.0f;
  unit2(v.x, v.y);
  return v;
}

// A quarter turn counterclockwise: direction (1, 0) gives (0, 1).
Point3 left_normal(const Point3& d) { return Point3(-d.y, d.x, 0.0f); }

// The control point at position i (wrap rule) of the contour's last curve.
Point3 last_curve_point(const Contour& contour, int i) {
  const Courbe& c = *contour.get(contour.count() - 1);
  return Point3(c.get(i)->x, c.get(i)->y, 0.0f);
}

// The 0.1 limit applies to each axis separately, so ends 0.08 apart in both x and y still count as
// closed.
bool closed(const Contour& contour) {
  float x0, y0, x1, y1;
  if (!first_point(contour, x0, y0) || !last_point(contour, x1, y1)) return false;
  return std::fabs(x0 - x1) <= 0.1f && std::fabs(y0 - y1) <= 0.1f;
}

}  // namespace

float curve_fraction(const Courbe& curve, float x, float y) {
  std::vector<Point3> pts;
  flatten_curve(curve, kMeasureTolerance, pts);
  const float total = polyline_length(pts);
  size_t segment = 0;
  // segment is at least 1 once a nearest segment was found, so this return also protects the
  // segment - 1 index below. The search has moved the local x and y onto the foot.
  if (total <= 0.0f || nearest_on_polyline(pts, x, y, &segment) >= 99999.0f) return 0.0f;
  // Starts with the part of the foot's own segment, then adds the whole segments before it. For
  // segments of length 3 and 1 with the foot halfway along the second, 0.5 + 3 = 3.5, divided by 4
  // gives 0.875.
  float along = dist2d(pts[segment - 1].x, pts[segment - 1].y, x, y);
  for (size_t i = 1; i < segment; ++i) along += dist2d(pts[i - 1].x, pts[i - 1].y, pts[i].x, pts[i].y);
  return along / total;
}

void restart_at(Contour& contour, float x, float y, int k) {
  const int n = contour.count();
  if (n == 0) return;
  if (k == n) k = 0;
  k = Contour::wrap_index(k, n);
  restart_with(contour, k, curve_fraction(*contour.get(k), x, y), x, y);
}

void restart_at_longest(Contour& contour) {
  const int n = contour.count();
  if (n == 0) return;
  int k = 0;
  float longest = chord_length(*contour.get(0));
  for (int i = 1; i < n; ++i) {
    const float l = chord_length(*contour.get(i));
    // The strict comparison keeps the first of equally long chords.
    if (l > longest) {
      longest = l;
      k = i;
    }
  }
  const std::vector<Point3> ctrl = control_points(*contour.get(k));
  const int m = static_cast<int>(ctrl.size());
  Point3 left[kMaxCurvePoints], right[kMaxCurvePoints];
  // This split serves only to find the curve point at t = 0.5, which is right[0]; restart_with
  // splits again at the same t. The contour stays as it was when the curve cannot be split.
  if (m < 1 || m > kMaxCurvePoints || split_bezier(m - 1, ctrl.data(), 0.5f, left, right) != 0) return;
  restart_with(contour, k, 0.5f, right[0].x, right[0].y);
}

void trim_end_at(Contour& contour, float x, float y, int k) {
  const int n = contour.count();
  if (n == 0) return;
  k = Contour::wrap_index(k, n);
  const float t = curve_fraction(*contour.get(k), x, y);
  Contour out = empty_like(contour);
  for (int i = 0; i < k; ++i) out.append(*contour.get(i));
  Courbe first, second;
  // Needs k > 0 because the previous curve takes over the end point. With k = 0 there is no
  // previous curve, so the branches below keep a piece of curve 0 and the result is not left
  // without curves.
  if (within(t, 0.0f, kEndFraction) && k > 0) {
    Courbe& last = *out.get(k - 1);
    float x0, y0, x1, y1;
    last.ends(x0, y0, x1, y1);
    last.set_ends(x0, y0, x, y);
  } else if (!within(1.0f - t, 0.0f, kEndFraction) && split_curve(*contour.get(k), t, x, y, first, second)) {
    out.append(first);
  } else {
    // Reached near t = 1 or when the split fails: the whole curve is kept and only its last point
    // moves to (x, y).
    Courbe whole = *contour.get(k);
    float x0, y0, x1, y1;
    whole.ends(x0, y0, x1, y1);
    whole.set_ends(x0, y0, x, y);
    out.append(whole);
  }
  contour = std::move(out);
}

namespace {

ContourPoint chord_search(const Contour& contour, float x, float y, float tol, bool early) {
  ContourPoint best;
  float best_d = 0.0f;
  for (int i = 0; i < contour.count(); ++i) {
    float x0, y0, x1, y1;
    if (!contour.get(i)->ends(x0, y0, x1, y1)) continue;
    float px = x, py = y;
    int status;
    const float d = nearest_on_segment(x0, y0, x1, y1, px, py, status);
    // Only a foot inside the chord counts, so a point lying past the ends of every chord finds
    // nothing.
    if (status != 0) continue;
    if (!best.found() || d < best_d) {
      best = {i, px, py};
      best_d = d;
    }
    // Each earlier candidate was farther than tol, or the loop would have stopped there, so best
    // already holds this chord.
    if (early && d <= tol) break;
  }
  return best;
}

}  // namespace

ContourPoint nearest_inside_chords(const Contour& contour, float x, float y) {
  return chord_search(contour, x, y, 0.0f, false);
}

ContourPoint nearest_by_chords(const Contour& contour, float x, float y, float tol) {
  return chord_search(contour, x, y, tol, true);
}

ContourPoint nearest_point(const Contour& contour, float x, float y, float* distance) {
  ContourPoint best;
  float best_d = 0.0f;
  std::vector<Point3> pts;
  for (int i = 0; i < contour.count(); ++i) {
    const Courbe& c = *contour.get(i);
    float x0, y0, x1, y1;
    if (!c.ends(x0, y0, x1, y1)) continue;
    float px = x, py = y;
    int status;
    // The foot is taken on the endless line through the chord; a negative status means before its
    // start, a positive one past its end.
    float d = foot_on_line(x0, y0, x1, y1, px, py, status);
    if (status == 0 && c.count() >= 3) {
      flatten_curve(c, 0.1f, pts);
      if (pts.size() < 2) continue;
      px = x;
      py = y;
      d = nearest_on_polyline(pts, px, py);
    } else if (status != 0) {
      // Lets a point opposite a corner between two chords still find that corner. For the chord
      // (0, 0) to (10, 0), the point (10.1, 3) has its foot 0.1 past the end and is measured to
      // (10, 0); the point (10.5, 3) skips this chord.
      const float ex = status < 0 ? x0 : x1, ey = status < 0 ? y0 : y1;
      if (dist2d(px, py, ex, ey) > 0.2f) continue;
      px = ex;
      py = ey;
      d = dist2d(x, y, ex, ey);
    }
    if (!best.found() || d < best_d) {
      best = {i, px, py};
      best_d = d;
    }
  }
  if (distance != nullptr) *distance = best.found() ? best_d : 99999.0f;
  return best;
}

void add_join_start(const Contour& a, Contour& b, float size) {
  Point3 a0, a1, b0, b1;
  if (!start_pair(a, a0, a1) || !start_pair(b, b0, b1)) return;
  const Point3 ua = unit_xy(a1 - a0), ub = unit_xy(b1 - b0);
  // The second handle lies behind b0, so the curve arrives along B's direction. With size 2, a0
  // (0, 0), ua (1, 0), b0 (10, 5) and ub (0, 1), the points are (0, 0), (2, 0), (10, 3), (10, 5).
  b.push_front(curve_of({a0, a0 + size * ua, b0 - size * ub, b0}, 0));
}

void add_join_end(const Contour& a, Contour& b, float size) {
  Point3 b0, b1;
  if (a.is_empty() || a.get(a.count() - 1)->is_empty() || !start_pair(b, b0, b1)) return;
  const bool several = a.get(a.count() - 1)->count() > 1;
  const Point3 p = last_curve_point(a, several ? 2 : 0);
  const Point3 q = last_curve_point(a, several ? 3 : 1);
  const Point3 ub = unit_xy(b1 - b0);
  b.push_front(curve_of({q, q + size * unit_xy(q - p), b0 - size * ub, b0}, 0));
}

void add_join_half(const Contour& a, Contour& b, float size) {
  Point3 b0, b1;
  if (a.is_empty() || a.get(a.count() - 1)->is_empty() || !start_pair(b, b0, b1)) return;
  const Point3 q = last_curve_point(a, a.get(a.count() - 1)->count() < 3 ? 1 : 3);
  const Point3 ub = unit_xy(b1 - b0);
  const float h = size / 2.0f;
  // Both handles point against B's direction, so the join backs away from q and comes round into
  // b0. With size 4, q (0, 0), b0 (3, 0) and ub (0, 1), it is the U shape (0, 0), (0, -2), (3,
  // -2), (3, 0).
  b.push_front(curve_of({q, q - h * ub, b0 - h * ub, b0}, 0));
}

void add_entry_segment(Contour& contour, float size, int mode) {
  Point3 p0, p1;
  if (!start_pair(contour, p0, p1)) return;
  const Point3 d = unit_xy(p1 - p0), n = left_normal(d);
  if (mode == 0) {
    // f is 0.6 x size. With size 10, p0 at the origin and d = (1, 0), the points are (-12, 12),
    // (-12, 6), (-6, 0), (0, 0): down from the left, then forward into the start.
    const float f = (size + 0.2f * size) / 2.0f;
    const Point3 s = p0 - (2.0f * f) * d + (2.0f * f) * n;
    contour.push_front(curve_of({s, s - f * n, p0 - f * d, p0}, 1));
    return;
  }
  const float r = operation_settings().tool_radius;
  const Point3 probe = p0 + (2.0f * r) * n;
  float z = sys::kNoHeight;
  int overflow = 0;
  cam::zoutpt(probe.x, probe.y, 0.0f, z, overflow);
  // The part counts as present only when the query reports no overflow and leaves a height that is
  // not below the undefined limit; z starts as kNoHeight for the case where nothing is found.
  const bool part_there = overflow == 0 && !(z < -sys::kUndefinedThreshold);
  const Point3 start = part_there ? p0 + size * n : p0 + (1.2f * r) * n;
  contour.push_front(curve_of({start, p0}, 2));
}

void add_closing_arc(Contour& contour, float size) {
  Point3 a, b;
  if (!start_pair(contour, a, b)) return;
  const Point3 d = unit_xy(b - a), n = left_normal(d);
  const float f = size / 2.0f;
  const Point3 e = a + f * d + f * n;
  // Appending relies on the contour being closed, since the arc begins at its first point. With
  // size 4, a at the origin and d = (1, 0), the points are (0, 0), (1, 0), (2, 1), (2, 2).
  contour.append(curve_of({a, a + (f / 2.0f) * d, e - (f / 2.0f) * n, e}, 0));
}

ContourPlace place_before_end(const Contour& contour, float distance) {
  std::vector<Point3> pts;
  float walked = 0.0f;
  for (int i = contour.count() - 1; i >= 0; --i) {
    flatten_curve(*contour.get(i), kMeasureTolerance, pts);
    // j runs from the last point down to 1, and an empty or one-point polyline is skipped without
    // the unsigned index wrapping.
    for (size_t j = pts.size(); j-- > 1;) {
      const Point3 a = pts[j - 1], b = pts[j];
      const float len = dist2d(a.x, a.y, b.x, b.y);
      // The strict comparison means a distance equal to the whole length finds no place. Here f is
      // a share of the segment: with a last segment of 2, one of 3 before it and distance 4, f =
      // (4 - 2) / 3, a point 2 before that segment's end.
      if (len > 0.0f && walked + len > distance) {
        const float f = (distance - walked) / len;
        ContourPlace place;
        place.at = {i, b.x - f * (b.x - a.x), b.y - f * (b.y - a.y)};
        place.tx = (b.x - a.x) / len;
        place.ty = (b.y - a.y) / len;
        return place;
      }
      walked += len;
    }
  }
  return {};
}

ContourPlace place_ahead(const Contour& contour, int k, float x, float y, float distance) {
  const int n = contour.count();
  if (n == 0) return {};
  k = Contour::wrap_index(k, n);
  std::vector<Point3> pts;
  flatten_curve(*contour.get(k), kMeasureTolerance, pts);
  // Where (x, y) falls on curve k: the segment ending at pts[next] and the foot.
  size_t next = 1;
  // Moves x and y onto the curve, so the walk starts from the foot and the gap between the given
  // point and the curve is not counted.
  nearest_on_polyline(pts, x, y, &next);
  Point3 from(x, y, 0.0f);
  const bool wraps = closed(contour);
  ContourPlace last;
  float walked = 0.0f;
  int i = k;
  // At most one round: the rest of curve k, the other curves, and curve k again.
  for (int step = 0; step <= n; ++step) {
    for (size_t j = next; j < pts.size(); ++j) {
      const Point3 b = pts[j];
      const float len = dist2d(from.x, from.y, b.x, b.y);
      if (len > 0.0f) {
        const float tx = (b.x - from.x) / len, ty = (b.y - from.y) / len;
        if (walked + len >= distance) {
          // f is a length here, not a share, because tx and ty form a unit vector.
          const float f = distance - walked;
          ContourPlace place;
          place.at = {i, from.x + f * tx, from.y + f * ty};
          place.tx = tx;
          place.ty = ty;
          return place;
        }
        walked += len;
        // Remembers the end of each segment passed, so a distance longer than the walk returns the
        // last point reached with its tangent. On an open contour with 7 left and distance 10,
        // that is the contour's end.
        last.at = {i, b.x, b.y};
        last.tx = tx;
        last.ty = ty;
      }
      from = b;
    }
    if (++i == n) {
      if (!wraps) break;
      i = 0;
    }
    flatten_curve(*contour.get(i), kMeasureTolerance, pts);
    // Starts at point 1 because from still holds the end of the previous curve, which is taken as
    // this curve's first point; consecutive curves must therefore meet.
    next = 1;
  }
  return last;
}

}  // namespace zlevel
