/*
 * Puts the contours of a level into chains and measures distances from points to contours. The
 * ordering starts from the boundary contours, then follows each contour to one whose start lies
 * about one stepover away, until every index has been taken once; the end of each chain is marked
 * in the tolerance of its last contour. The order can then be passed to rebuild_level, which
 * copies the contours, marks included, into a new sequence. The remaining functions gather
 * boundary contours with their followers and snap entry curves onto reference contours using the
 * same distance functions.
 */
#include "zlevel/contour_ordering.h"

#include <cmath>

#include "sys/markers.h"
#include "zlevel/curve_geometry.h"
#include "zlevel/geometry_utils.h"

namespace zlevel {
namespace {

constexpr float kMeasureTolerance = 0.01f;

// Exact comparison; false for empty and one-point curves and for a single curve that closes on
// itself.
bool ends_differ(const Courbe& curve) {
  float x0, y0, x1, y1;
  return curve.ends(x0, y0, x1, y1) && (x0 != x1 || y0 != y1);
}

// Chains of one level under construction: the taken marks live here, apart from the
// contours' tolerances, so that contours of tolerance 0 can be taken too.
class ChainBuilder {
 public:
  // The contour count is fixed here and sizes the taken marks, so no contour may be added to or
  // removed from the level during run.
  ChainBuilder(Niveau& level, std::vector<int>& order, float stepover)
      : level_(level), order_(order), n_(level.count()), stepover_(stepover),
        taken_(static_cast<size_t>(n_), false) {}

  void run();

 private:
  // The range test is needed because get wraps: index n_ would otherwise read contour 0.
  bool boundary(int i) const { return i >= 0 && i < n_ && level_.get(i)->is_boundary(); }
  bool taken(int i) const { return taken_[static_cast<size_t>(i)]; }
  void take(int i) {
    taken_[static_cast<size_t>(i)] = true;
    order_.push_back(i);
  }
  int first_untaken() const {
    for (int i = 0; i < n_; ++i)
      if (!taken(i)) return i;
    return -1;
  }
  int partner(int s, int b) const;
  int next_in_chain(int cursor);

  Niveau& level_;
  std::vector<int>& order_;
  const int n_;
  const float stepover_;
  std::vector<bool> taken_;
};

// The continuation of leading boundary contour s among the contours b .. 2b - 1 (those that
// exist): the first from the top closer than two stepovers, else the closest.
int ChainBuilder::partner(int s, int b) const {
  float sx, sy;
  last_point(*level_.get(s), sx, sy);
  int best = -1;
  float best_d = 99999.0f;
  // With b = 2 and five contours this tries 3, then 2. When the level holds only boundary contours
  // the range is empty and -1 is returned. The result may already be taken, so the caller checks.
  for (int j = std::min(2 * b - 1, n_ - 1); j >= b; --j) {
    float px, py;
    first_point(*level_.get(j), px, py);
    const float d = dist2d(sx, sy, px, py);
    if (d < 2.0f * stepover_) return j;
    if (d < best_d) {
      best_d = d;
      best = j;
    }
  }
  return best;
}

int ChainBuilder::next_in_chain(int cursor) {
  int r = cursor + 1;
  // Goes back to the lowest contour left behind, unless a boundary contour comes next.
  if (!boundary(r)) {
    const int u = first_untaken();
    if (u != -1 && u < r) r = u;
  }
  // Boundary contours met here go straight into the order, each with the untaken ordinary contour
  // that follows it.
  while (r < n_ && boundary(r) && !taken(r)) {
    take(r);
    if (r + 1 < n_ && !boundary(r + 1) && !taken(r + 1)) {
      take(r + 1);
      r += 2;
    } else {
      r += 1;
    }
  }
  while (r < n_ && taken(r)) ++r;
  float xmin, ymin, xmax, ymax;
  const Contour& current = *level_.get(cursor);
  curve_end_box(current, xmin, ymin, xmax, ymax);
  while (r < n_) {
    if (boundary(r)) return -1;
    float px, py;
    // With a stepover of 5, a start 4.2 from the current contour is accepted (difference 0.8) and
    // one at 6.5 is not (1.5). The box test comes first and spares the distance computation.
    if (first_point(*level_.get(r), px, py) && point_in_box(px, py, xmin, ymin, xmax, ymax) &&
        std::fabs(stepover_ - dist_point_contour_chords(current, px, py)) <= 1.0f) {
      // Only marked, not pushed: run appends the returned index, and take would enter it twice.
      taken_[static_cast<size_t>(r)] = true;
      return r;
    }
    do {
      ++r;
    } while (r < n_ && taken(r));
  }
  return -1;
}

void ChainBuilder::run() {
  if (n_ == 0) return;
  // Leading boundary contours, bounded by the level (a level may hold nothing else).
  int b = 0;
  // For geometry type 3, b stays 0 and the level starts from contour 0 below.
  if (level_.geometry_type() != 3)
    while (b < n_ && boundary(b)) ++b;
  int cursor;
  if (b > 0) {
    for (int s = 0; s < b; ++s) {
      if (!taken(s)) take(s);
      const int p = partner(s, b);
      if (p != -1 && !taken(p)) take(p);
    }
    cursor = std::min(2 * b - 1, n_ - 1);
  } else {
    take(0);
    if (boundary(0) && n_ > 1) take(1);
    cursor = order_.back();
  }
  // Each pass either takes one more contour or closes a chain and opens the next at the lowest
  // untaken index, so the loop ends once all are taken.
  while (cursor != -1) {
    const int next = next_in_chain(cursor);
    if (next != -1) {
      order_.push_back(next);
      cursor = next;
      continue;
    }
    level_.get(cursor)->set_tolerance(sys::kChainEnd);
    cursor = first_untaken();
    if (cursor != -1) take(cursor);
  }
}

}  // namespace

// x and y bring in the query point and are replaced by the nearest point found.
float dist_point_curve(const Courbe& curve, float& x, float& y, int& flag) {
  flag = 0;
  if (curve.count() == 2) {
    // A straight curve is its own flattening: the one segment, measured without building it.
    const Point2& a = *curve.get(0);
    const Point2& b = *curve.get(1);
    float px = x, py = y;
    int status;
    const float d = nearest_on_segment(a.x, a.y, b.x, b.y, px, py, status);
    // Written as a negation so that a NaN distance is also rejected; x and y then keep their input
    // values.
    if (!(d < 99999.0f)) return 99999.0f;
    x = px, y = py;
    return d;
  }
  std::vector<Point3> pts;
  flatten_curve(curve, kMeasureTolerance, pts);
  return nearest_on_polyline(pts, x, y);
}

float dist_point_contour(const Contour& contour, float x, float y) {
  // Also the result when no curve can be measured, and the largest distance ever returned.
  float best = 9999.0f;
  for (int i = 0; i < contour.count(); ++i) {
    const Courbe& c = *contour.get(i);
    if (!ends_differ(c)) continue;
    float px = x, py = y;
    int flag;
    best = std::min(best, dist_point_curve(c, px, py, flag));
  }
  return best;
}

float dist_point_contour_chords(const Contour& contour, float x, float y) {
  float best = 9999.0f;
  for (int i = 0; i < contour.count(); ++i) {
    const Courbe& c = *contour.get(i);
    float x0, y0, x1, y1;
    if (!c.ends(x0, y0, x1, y1)) continue;
    float px = x, py = y;
    int status;
    float d = nearest_on_segment(x0, y0, x1, y1, px, py, status);
    // The chord stands in for the curve unless status is 0 and there are interior control points;
    // only then is the curve itself flattened and measured.
    if (status == 0 && c.count() > 2) {
      px = x;
      py = y;
      int flag;
      d = dist_point_curve(c, px, py, flag);
    }
    best = std::min(best, d);
  }
  return best;
}

namespace {

// On equal distances the lower index wins. With -1, nx and ny are left untouched.
int nearest_among(const Contour& contour, float x, float y, float& nx, float& ny, int max_points) {
  int best = -1;
  float best_d = 0.0f;
  for (int i = 0; i < contour.count(); ++i) {
    const Courbe& c = *contour.get(i);
    if (c.count() > max_points || !ends_differ(c)) continue;
    float px = x, py = y;
    int flag;
    const float d = dist_point_curve(c, px, py, flag);
    if (best == -1 || d < best_d) {
      best = i;
      best_d = d;
      nx = px;
      ny = py;
    }
  }
  return best;
}

}  // namespace

int nearest_on_contour(const Contour& contour, float x, float y, float& nx, float& ny) {
  return nearest_among(contour, x, y, nx, ny, 1 << 30);
}

int nearest_on_segments(const Contour& contour, float x, float y, float& nx, float& ny) {
  return nearest_among(contour, x, y, nx, ny, 2);
}

void curve_end_box(const Contour& contour, float& xmin, float& ymin, float& xmax, float& ymax) {
  // Only curve tails widen the box. A contour without points leaves it inverted (99999 to -99999),
  // and point_in_box then rejects every point.
  xmin = ymin = 99999.0f;
  xmax = ymax = -99999.0f;
  for (int i = 0; i < contour.count(); ++i) {
    float x0, y0, x1, y1;
    if (!contour.get(i)->ends(x0, y0, x1, y1)) continue;
    xmin = std::min(xmin, x1);
    xmax = std::max(xmax, x1);
    ymin = std::min(ymin, y1);
    ymax = std::max(ymax, y1);
  }
}

int point_in_box(float x, float y, float xmin, float ymin, float xmax, float ymax) {
  // Strict on all sides: a point on the edge is outside, and a box of zero width or height
  // contains nothing.
  return xmin < x && x < xmax && ymin < y && y < ymax ? 1 : 0;
}

void order_contours(Niveau& level, std::vector<int>& order, float stepover) {
  order.clear();
  ChainBuilder(level, order, stepover).run();
}

// Indices missing from order are dropped and repeated ones are copied again. Pointers to the
// level's former contours become invalid.
void rebuild_level(Niveau& level, const std::vector<int>& order) {
  const Niveau old = level;
  Niveau rebuilt;
  rebuilt.set_z(old.z());
  rebuilt.set_geometry_type(old.geometry_type());
  float px, py;
  old.plunge_point(px, py);
  rebuilt.set_plunge_point(px, py);
  if (!old.is_empty())
    for (int i : order) rebuilt.append(*old.get(i));
  level = std::move(rebuilt);
}

void plunge_point_of(const Niveau& level, float& x, float& y) { level.plunge_point(x, y); }

void collect_boundary_contours(const Niveau& level, Niveau& scratch) {
  for (int i = 0; i < level.count(); ++i)
    if (level.get(i)->is_boundary()) scratch.append(*level.get(i));
}

void collect_following_contours(const Niveau& level, Niveau& scratch) {
  for (int i = 0; i < level.count(); ++i) {
    if (!level.get(i)->is_boundary()) continue;
    // Under the wrap rule, a boundary contour in last place takes contour 0 as its follower.
    scratch.append(*level.get(i + 1));
    ++i;
  }
}

int snap_entry_start(Courbe& curve, const Contour& reference, float stepover) {
  float x0, y0, x1, y1;
  if (!curve.ends(x0, y0, x1, y1)) return 0;
  const float d = dist_point_contour(reference, x0, y0);
  // With a stepover of 10 the limit is 7.5: a start 6 away is moved onto the reference, one 8 away
  // stays. Starts within 0.01 count as snapped but keep their coordinates.
  if (!(d < 0.75f * stepover)) return 0;
  float nx = x0, ny = y0;
  if (d > 0.01f && nearest_on_contour(reference, x0, y0, nx, ny) == -1) {
    nx = x0;
    ny = y0;
  }
  curve.get(0)->set(nx, ny);
  return 1;
}

int snap_entry_starts(Niveau& level, const Niveau& references, float stepover) {
  int moved = 0;
  for (int i = 0; i < level.count(); ++i) {
    Contour& contour = *level.get(i);
    if (contour.is_empty()) continue;
    Courbe& first = *contour.get(0);
    if (first.attribute() != 1 && first.attribute() != 2) continue;
    // The first reference within reach wins, even if a later one is closer. Clearing the attribute
    // keeps a later call from snapping the same curve again.
    for (int r = 0; r < references.count(); ++r) {
      Courbe copy = first;
      if (snap_entry_start(copy, *references.get(r), stepover) == 0) continue;
      float x0, y0, x1, y1;
      copy.ends(x0, y0, x1, y1);
      first.set_ends(x0, y0, x1, y1);
      first.set_attribute(0);
      moved = 1;
      break;
    }
  }
  return moved;
}

}  // namespace zlevel
