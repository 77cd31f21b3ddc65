#include "zlevel/peak_insertion.h"

#include <cmath>
#include <initializer_list>
#include <utility>

#include "sys/markers.h"
#include "zlevel/curve_geometry.h"
#include "zlevel/curve_queries.h"
#include "zlevel/geometry_utils.h"
#include "zlevel/peak_classification.h"

namespace zlevel {
namespace {

constexpr int kPassAttribute = 3;

Point3 xy(const Point2& p) { return Point3(p.x, p.y, 0.0f); }
Point3 unit_xy(Point3 v) {
  v.z = 0.0f;
  unit2(v.x, v.y);
  return v;
}
Point3 left_normal(const Point3& u) { return Point3(-u.y, u.x, 0.0f); }
float distance(const Point3& a, const Point3& b) { return dist2d(a.x, a.y, b.x, b.y); }

Courbe curve_through(std::initializer_list<Point3> points, int attribute) {
  Courbe c;
  for (const Point3& p : points) c.append(Point2{p.x, p.y});
  c.set_attribute(attribute);
  return c;
}

Point3 curve_end(const Courbe& c) { return xy(*c.get(c.count() - 1)); }

// Inserts the curve after curve j; j = -1 puts it in front.
void insert_after(Contour& contour, int j, const Courbe& curve) {
  if (j < 0)
    contour.push_front(curve);
  else
    contour.insert_at(curve, j);
}

// The out-and-back excursion from pb to the target: out on the right of the way there, back on
// its left, with handles of h.
void insert_bump(Contour& contour, int j, const Point3& pb, const Point3& target, const Point3& n, float h) {
  insert_after(contour, j, curve_through({pb, pb - h * n, target - h * n, target}, kPassAttribute));
  insert_after(contour, j + 1, curve_through({target, target + h * n, pb + h * n, pb}, kPassAttribute));
}

// The point lies on the left of the curve's chord, running from its first to its last point.
bool on_left(const Courbe& c, const Point3& p) {
  float x0, y0, x1, y1;
  c.ends(x0, y0, x1, y1);
  const Point3 u = unit_xy(Point3(x0 - x1, y0 - y1, 0.0f));
  const Point3 v = unit_xy(Point3(p.x - x1, p.y - y1, 0.0f));
  return cross2(u.x, u.y, v.x, v.y) < 0.0f;
}

bool consumed(const Point3& p) { return p.x >= sys::kSeparator; }
void consume(Point3& p) { p.x = sys::kSeparator; }

// A contour of the run's defaults with the one curve from a to b.
Contour pass_contour(const Point3& a, const Point3& b) {
  Contour c;
  c.append(curve_through({a, b}, 0));
  return c;
}

void append_contour(Niveau& level, WritingSequence& sequence, const Contour& contour) {
  level.append(contour);
  sequence.push_back(level.count() - 1);
}

// The status rule of the walk: while the position is below the last one and the contour at
// position k + offset is a boundary contour, the position moves two down (over the boundary
// contour and the contour paired with it); the offset is -1 after the first test. False when
// no contour would be left below the pair.
bool pass_over_boundaries(const Niveau& level, const WritingSequence& sequence, int& k, int offset) {
  const int last = static_cast<int>(sequence.size()) - 1;
  int probe = k + offset;
  while (k < last && probe >= 0 && level.get(sequence[static_cast<size_t>(probe)])->is_boundary()) {
    if (k < 2) return false;
    k -= 2;
    probe = k - 1;
  }
  return true;
}

// The bump of point q into the contour; false (nothing done) when the contour has no curve to
// take it.
bool insert_point_bump(Contour& contour, const Point3& q, float stepover, float w) {
  float nx, ny;
  int j = nearest_curve(contour, q.x, q.y, nx, ny);
  if (j < 0) return false;
  const Point3 n0(nx, ny, 0.0f);
  if (split_curve_at(contour, nx, ny, j) < kSplitEndFraction) --j;
  const Point3 pb = j < 0 ? xy(*contour.get(0)->get(0)) : curve_end(*contour.get(j));
  const Point3 u = unit_xy(q - n0);
  const Point3 target = q - (2.0f * w / 3.0f) * u;
  const float l = distance(target, n0);
  // A target this far is not reached from the contour; the point is cleared by nothing.
  if (l < 2.0f * stepover) insert_bump(contour, j, pb, target, left_normal(u), l / 2.0f);
  return true;
}

// The bump towards the far end of segment (q1, q2); false (nothing done) when the contour has
// no curve to take it.
bool insert_segment_bump(Contour& contour, Point3 q1, Point3 q2, float stepover, float w) {
  float x1, y1, x2, y2;
  const int j1 = nearest_curve(contour, q1.x, q1.y, x1, y1);
  const int j2 = nearest_curve(contour, q2.x, q2.y, x2, y2);
  if (j1 < 0 && j2 < 0) return false;
  int j;
  Point3 n0;
  if (j2 >= 0 && (j1 < 0 || dist2d(x2, y2, q2.x, q2.y) < dist2d(x1, y1, q1.x, q1.y))) {
    j = j2;
    n0 = Point3(x2, y2, 0.0f);
  } else {
    j = j1;
    n0 = Point3(x1, y1, 0.0f);
  }
  if (distance(n0, q2) < distance(n0, q1)) {
    std::swap(q1, q2);
    float nx, ny;
    j = nearest_curve(contour, q1.x, q1.y, nx, ny);
    if (j < 0) return false;
    n0 = Point3(nx, ny, 0.0f);
  }
  split_curve_at(contour, n0.x, n0.y, j);
  const Point3 pb = curve_end(*contour.get(j));
  const Point3 u = unit_xy(q2 - n0);
  const Point3 target = q2 - (w / 2.0f) * u;
  insert_bump(contour, j, pb, target, left_normal(u), stepover / 5.0f);
  return true;
}

// The contour runs on through copies of its curves 1, 2, ... (curve 0 is the entry of the
// linking) up to the first whose end lies within S of the segment, then into the segment from
// its nearer end. Past the contour's own curves, indices fall on the copies, which repeat
// the loop from curve 1.
void run_on_into(Contour& contour, const Point3& q1, const Point3& q2, float stepover) {
  const int n = contour.count();
  auto end_of = [&](int i) { return curve_end(*contour.get(i)); };
  int l = 1;
  while (l < n && distance(end_of(l), q1) > stepover && distance(end_of(l), q2) > stepover) {
    contour.append(*contour.get(l));
    ++l;
  }
  contour.append(*contour.get(l));
  const Point3 e = end_of(l);
  const bool first_nearer = distance(q1, e) < distance(q2, e);
  extend_contour(contour, l + 1, first_nearer ? q1 : q2, first_nearer ? q2 : q1, stepover);
}

}  // namespace

std::vector<int> find_near_points(const Contour& contour, float stepover, const std::vector<Point3>& points) {
  std::vector<int> found;
  for (size_t i = 0; i < points.size(); ++i) {
    const Point3& q = points[i];
    if (q.x > sys::kUndefinedThreshold) continue;
    for (int j = 0; j + 1 < contour.count(); ++j) {
      const Courbe& c = *contour.get(j);
      if (c.attribute() != 0 || c.is_empty()) continue;
      float px = q.x, py = q.y;
      int status;
      if (nearest_on_curve(c, px, py, status) < stepover && on_left(c, q)) {
        found.push_back(static_cast<int>(i));
        break;
      }
    }
  }
  return found;
}

namespace {

// The pairs near the chords of the contour's curves (the last excepted). left: only curves of
// attribute 0 with a slanted chord, the foot anywhere, and the nearer pair point on the left.
std::vector<int> near_pairs(const Contour& contour, float stepover, const std::vector<Point3>& segments, bool left) {
  std::vector<int> found;
  for (size_t i = 0; i + 1 < segments.size(); i += 2) {
    const Point3& p = segments[i];
    const Point3& q = segments[i + 1];
    if (p.x > sys::kUndefinedThreshold) continue;
    for (int j = 0; j + 1 < contour.count(); ++j) {
      const Courbe& c = *contour.get(j);
      float x0, y0, x1, y1;
      if (!c.ends(x0, y0, x1, y1) || (x0 == x1 && y0 == y1)) continue;
      if (left && (c.attribute() != 0 || x0 == x1 || y0 == y1)) continue;
      float px = p.x, py = p.y, qx = q.x, qy = q.y;
      int sp, sq;
      const float dp = foot_on_line(x0, y0, x1, y1, px, py, sp);
      const float dq = foot_on_line(x0, y0, x1, y1, qx, qy, sq);
      const bool near = left ? (dp < stepover || dq < stepover)
                             : ((dp < stepover && sp == 0) || (dq < stepover && sq == 0));
      if (!near || (left && !on_left(c, dq < dp ? q : p))) continue;
      found.push_back(static_cast<int>(i));
      break;
    }
  }
  return found;
}

}  // namespace

std::vector<int> find_near_pairs(const Contour& contour, float stepover, const std::vector<Point3>& segments) {
  return near_pairs(contour, stepover, segments, false);
}

std::vector<int> find_near_pairs_left(const Contour& contour, float stepover, const std::vector<Point3>& segments) {
  return near_pairs(contour, stepover, segments, true);
}

void extend_contour(Contour& contour, int lead, const Point3& near, const Point3& far, float stepover) {
  const Courbe* lead_curve = contour.get(lead);
  if (lead_curve == nullptr || lead_curve->is_empty()) return;
  const Courbe& c = *lead_curve;
  const Point3 p0 = xy(*c.get(0));
  const Point3 second = c.count() <= 2 ? p0 + stepover * unit_xy(xy(*c.get(1)) - p0) : xy(*c.get(1));
  const Point3 third = near - stepover * unit_xy(far - near);
  const Courbe into = curve_through({p0, second, third, near}, 0);
  contour.append(into);
  contour.append(curve_through({near, far}, 0));
}

void insert_peak_passes(Niveau& level, WritingSequence& sequence, float stepover, std::vector<Point3>& points,
                        float flat_radius, [[maybe_unused]] float window_length) {
  for (int k = static_cast<int>(sequence.size()) - 1; k >= 1; --k) {
    if (!pass_over_boundaries(level, sequence, k, -1)) break;
    const std::vector<int> found = find_near_points(*level.get(sequence[static_cast<size_t>(k)]), stepover, points);
    // The rule once more, from the searched contour itself: its passes may go to a contour
    // further down.
    if (!pass_over_boundaries(level, sequence, k, 0)) break;
    Contour& target = *level.get(sequence[static_cast<size_t>(k)]);
    for (int i : found) {
      Point3& q = points[static_cast<size_t>(i)];
      if (consumed(q)) continue;
      const Point3 peak = q;
      if (insert_point_bump(target, peak, stepover, flat_radius)) consume(q);
    }
  }
  for (Point3& q : points) {
    if (consumed(q)) continue;
    append_contour(level, sequence,
                   pass_contour(Point3(q.x - flat_radius, q.y - flat_radius, 0.0f), Point3(q.x, q.y, 0.0f)));
  }
}

void insert_segment_passes(Niveau& level, WritingSequence& sequence, float stepover, std::vector<Point3>& segments,
                           float flat_radius) {
  for (int k = static_cast<int>(sequence.size()) - 1; k >= 1; --k) {
    if (!pass_over_boundaries(level, sequence, k, -1)) break;
    Contour& contour = *level.get(sequence[static_cast<size_t>(k)]);
    if (std::fabs(contour.tolerance()) == kRunOnTolerance) {
      const std::vector<int> found = find_near_pairs(contour, stepover, segments);
      if (found.empty()) continue;
      const size_t i = static_cast<size_t>(found.front());
      const Point3 q1 = segments[i], q2 = segments[i + 1];
      consume(segments[i + 1]);
      if (q1.x < sys::kUndefinedThreshold && q2.x < sys::kUndefinedThreshold) run_on_into(contour, q1, q2, stepover);
      continue;
    }
    for (int f : find_near_pairs_left(contour, stepover, segments)) {
      const size_t i = static_cast<size_t>(f);
      const Point3 q1 = segments[i], q2 = segments[i + 1];
      if (q1.x >= sys::kListEnd || q2.x >= sys::kListEnd) continue;
      if (insert_segment_bump(contour, q1, q2, stepover, flat_radius)) consume(segments[i + 1]);
    }
  }
  Point3 e;
  if (!level.is_empty()) last_point(*level.get(level.count() - 1), e.x, e.y);
  for (size_t i = 0; i + 1 < segments.size(); i += 2) {
    const Point3 p = segments[i], q = segments[i + 1];
    if (consumed(q)) continue;
    // Each pass starts from its end nearer to where the path stands.
    const bool from_p = distance(p, e) <= distance(q, e);
    const Point3& a = from_p ? p : q;
    const Point3& b = from_p ? q : p;
    append_contour(level, sequence, pass_contour(a - flat_radius * unit_xy(b - a), b));
    e = b;
  }
}

void insert_polyline_passes(Niveau& level, WritingSequence& sequence, [[maybe_unused]] float stepover,
                            const std::vector<Point3>& polylines, float flat_radius) {
  Contour pass;
  size_t i = 0;
  while (i + 1 < polylines.size()) {
    const Point3& p = polylines[i];
    const Point3& q = polylines[i + 1];
    if (q.x != kPolylineEnd) {
      const Point3 start = pass.is_empty() ? p - flat_radius * unit_xy(q - p) : p;
      pass.append(curve_through({start, q}, 0));
      ++i;
      continue;
    }
    if (pass.is_empty()) pass = pass_contour(Point3(p.x - flat_radius, p.y - flat_radius, 0.0f), p);
    append_contour(level, sequence, pass);
    pass = Contour();
    i += 2;
  }
}

}  // namespace zlevel
