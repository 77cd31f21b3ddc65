#include "bandraster/contour_index.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>

#include "bandraster/contour_tests.h"

namespace maths {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr SegmentBox kNoBox{kInf, -kInf, kInf, -kInf};

float plane_distance(Point2 a, Point2 b) { return distance_3d(lift(a), lift(b)); }

SegmentBox unite(const SegmentBox& a, const SegmentBox& b) {
  return {std::min(a.xmin, b.xmin), std::max(a.xmax, b.xmax), std::min(a.ymin, b.ymin),
          std::max(a.ymax, b.ymax)};
}

// A distance from p that every point of the box keeps, lowered by the rounding that a single
// precision distance to a point of the box can show.
double distance_below(Point2 p, const SegmentBox& b) {
  const double dx = std::max({static_cast<double>(b.xmin) - p.x, 0.0, static_cast<double>(p.x) - b.xmax});
  const double dy = std::max({static_cast<double>(b.ymin) - p.y, 0.0, static_cast<double>(p.y) - b.ymax});
  const double scale = std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(b.xmin), std::fabs(b.xmax),
                                 std::fabs(b.ymin), std::fabs(b.ymax)});
  return std::sqrt(dx * dx + dy * dy) - 2e-6 * (1.0 + scale);
}

}  // namespace

SegmentBox segment_box(Point2 a, Point2 b) {
  // A coordinate that is no number leaves the crossing tests without a box to go by.
  if (std::isnan(a.x) || std::isnan(a.y) || std::isnan(b.x) || std::isnan(b.y)) return {-kInf, kInf, -kInf, kInf};
  return {std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y)};
}

float SegmentBox::crossing_margin() const {
  const float scale = std::max({std::fabs(xmin), std::fabs(xmax), std::fabs(ymin), std::fabs(ymax), 1.0f});
  return 0.000001f * scale;
}

Band make_band(float dd, Point2 a, Point2 b) {
  Band band;
  if (plane_distance(a, b) < std::min(0.1f * dd, 1.0f)) return band;
  band.empty = false;
  const float h = dd - 0.02f;
  offset_segment(1, a, b, h, band.a1, band.b1);
  offset_segment(1, b, a, h, band.b2, band.a2);
  const Point2 q[5] = {band.a1, band.b1, band.b2, band.a2, band.a1};
  band.box = {q[0].x, q[0].x, q[0].y, q[0].y};
  for (int k = 0; k < 5; ++k) {
    band.qx[k] = q[k].x;
    band.qy[k] = q[k].y;
    band.box = unite(band.box, {q[k].x, q[k].x, q[k].y, q[k].y});
  }
  return band;
}

bool band_crossed(const Band& band, Point2 c, Point2 d) {
  if (band.empty || !segment_box(c, d).near(band.box)) return false;
  Point2 cross;
  return segment_intersection(c, d, band.a1, band.b1, cross) == 1 ||
         segment_intersection(c, d, band.b2, band.a2, cross) == 1;
}

bool band_holds(const Band& band, Point2 p) {
  // The inside test moves a point by at most 0.005 in x before it compares it with the box.
  if (band.empty || p.x <= band.box.xmin - 0.01f || p.x > band.box.xmax || p.y < band.box.ymin ||
      p.y > band.box.ymax)
    return false;
  return point_in_contour(0, p, band.qx, band.qy) == 1;
}

bool near_on_segment(Point2 a, Point2 b, Point2 p, float d, float reach, Point2& q) {
  if (p.x < std::min(a.x, b.x) - d || p.x > std::max(a.x, b.x) + d || p.y < std::min(a.y, b.y) - d ||
      p.y > std::max(a.y, b.y) + d)
    return false;
  Point3 foot;
  q = project_on_segment(lift(p), lift(a), lift(b), foot) == 1 ? Point2{foot.x, foot.y} : a;
  return std::fabs(p.x - q.x) <= reach && std::fabs(p.y - q.y) <= reach && plane_distance(p, q) < reach;
}

ContourIndex::ContourIndex(std::span<const float> x, std::span<const float> y)
    : x_(x), y_(y), n_(std::min(x.size(), y.size())) {
  segments_ = n_ > 0 ? n_ - 1 : 0;
  while (leaves_ < segments_) leaves_ *= 2;
  boxes_.assign(2 * leaves_, kNoBox);
  for (std::size_t j = 0; j < segments_; ++j) {
    const Point2 a{x_[j], y_[j]}, b{x_[j + 1], y_[j + 1]};
    boxes_[leaves_ + j] = segment_box(a, b);
  }
  for (std::size_t k = leaves_ - 1; k >= 1; --k) boxes_[k] = unite(boxes_[2 * k], boxes_[2 * k + 1]);

  box_ = inside_box(x_, y_);
}

void ContourIndex::sort_points() const {
  for (std::size_t i = 0; i < n_; ++i)
    if (x_[i] <= kContourEnd) by_x_.push_back({x_[i], static_cast<std::uint32_t>(i)});
  std::sort(by_x_.begin(), by_x_.end());
  if (by_x_.empty()) by_x_.push_back({kInf, 0});  // sorted, and nothing that moves a point
}

int ContourIndex::first_near(std::size_t node, std::size_t lo, std::size_t hi, Point2 p, float d,
                             float reach, Point2& f) const {
  if (lo >= segments_) return 0;
  const SegmentBox& b = boxes_[node];
  // A hit needs p in its segment's box widened by d, and a point of the segment within reach.
  if (p.x < b.xmin - d || p.x > b.xmax + d || p.y < b.ymin - d || p.y > b.ymax + d) return 0;
  if (distance_below(p, b) >= reach) return 0;
  if (hi - lo == 1) {
    Point2 q;
    if (!near_on_segment({x_[lo], y_[lo]}, {x_[lo + 1], y_[lo + 1]}, p, d, reach, q)) return 0;
    f = q;
    return 1;
  }
  const std::size_t mid = (lo + hi) / 2;
  return first_near(2 * node, lo, mid, p, d, reach, f) == 1 || first_near(2 * node + 1, mid, hi, p, d, reach, f) == 1
             ? 1
             : 0;
}

int ContourIndex::near(float tol, Point2 p, float d, Point2& f) const {
  if (first_near(1, 0, leaves_, p, d, d - 1.2f * tol, f) == 1) return 1;
  f = {10000000.0f, 10000000.0f};
  return 0;
}

void ContourIndex::count_crossings(std::size_t node, std::size_t lo, std::size_t hi, Point2 t, int& below,
                                   int& above) const {
  if (lo >= segments_) return;
  const SegmentBox& b = boxes_[node];
  if (!(b.xmin < t.x && t.x < b.xmax)) return;
  if (hi - lo == 1) {
    const int s = crossing_side({x_[lo], y_[lo]}, {x_[lo + 1], y_[lo + 1]}, t);
    below += s == 1;
    above += s == -1;
    return;
  }
  const std::size_t mid = (lo + hi) / 2;
  count_crossings(2 * node, lo, mid, t, below, above);
  count_crossings(2 * node + 1, mid, hi, t, below, above);
}

int ContourIndex::inside(int mode, Point2 p) const {
  if (n_ < 3) return 0;
  // The point moves 0.001 to the right at each point (in point order) whose x lies within
  // 0.001 of it: the next such point is the first one after the last move among those whose
  // x is that close, found in each run of equal x (sorted by point) by a binary search.
  if (by_x_.empty()) sort_points();
  using Entry = std::pair<float, std::uint32_t>;
  Point2 t = p;
  std::uint32_t next_from = 0;  // points before this one can move it no more
  for (;;) {
    auto k = std::lower_bound(by_x_.begin(), by_x_.end(), Entry{t.x - 0.0011f, 0});
    std::uint32_t next = UINT32_MAX;
    while (k != by_x_.end() && k->first <= t.x + 0.0011f) {
      const auto run_end = std::upper_bound(k, by_x_.end(), Entry{k->first, UINT32_MAX});
      if (std::fabs(k->first - t.x) < 0.001f) {
        const auto first = std::lower_bound(k, run_end, Entry{k->first, next_from});
        if (first != run_end) next = std::min(next, first->second);
      }
      k = run_end;
    }
    if (next == UINT32_MAX) break;
    t.x += 0.001f;
    next_from = next + 1;
  }
  if (mode == 0 && !box_.holds(t)) return 0;
  int below = 0, above = 0;
  count_crossings(1, 0, leaves_, t, below, above);
  const bool in = below % 2 == 1 && above % 2 == 1;
  return in == (mode == 0) ? 1 : 0;
}

bool ContourIndex::band_crossed_in(std::size_t node, std::size_t lo, std::size_t hi, const Band& band) const {
  if (lo >= segments_ || !boxes_[node].near(band.box)) return false;
  if (hi - lo == 1)
    return !(x_[lo] > kContourEnd) && !(x_[lo + 1] > kContourEnd) &&
           band_crossed(band, {x_[lo], y_[lo]}, {x_[lo + 1], y_[lo + 1]});
  const std::size_t mid = (lo + hi) / 2;
  return band_crossed_in(2 * node, lo, mid, band) || band_crossed_in(2 * node + 1, mid, hi, band);
}

bool ContourIndex::band_holds_in(std::size_t node, std::size_t lo, std::size_t hi, const Band& band) const {
  if (lo >= segments_) return false;
  const SegmentBox& b = boxes_[node];
  if (b.xmax <= band.box.xmin - 0.01f || b.xmin > band.box.xmax || b.ymax < band.box.ymin || b.ymin > band.box.ymax)
    return false;
  if (hi - lo == 1) {
    // Each segment stands for its first point, the last one also for its end.
    for (std::size_t i = lo; i <= (lo + 1 == segments_ ? lo + 1 : lo); ++i)
      if (x_[i] <= kContourEnd && band_holds(band, {x_[i], y_[i]})) return true;
    return false;
  }
  const std::size_t mid = (lo + hi) / 2;
  return band_holds_in(2 * node, lo, mid, band) || band_holds_in(2 * node + 1, mid, hi, band);
}

bool ContourIndex::band_meets(float dd, Point2 a, Point2 b) const {
  const Band band = make_band(dd, a, b);
  if (band.empty) return false;
  if (band_crossed_in(1, 0, leaves_, band)) return true;
  if (segments_ == 0) return n_ == 1 && x_[0] <= kContourEnd && band_holds(band, {x_[0], y_[0]});
  return band_holds_in(1, 0, leaves_, band);
}

}  // namespace maths
