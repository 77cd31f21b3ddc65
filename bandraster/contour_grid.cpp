/*
 * Answers proximity, inside and band questions about a contour without testing all of its
 * segments. The constructor sorts segments and points into a uniform grid of cells; a query
 * collects candidates from the cells it touches, adds the segments that are kept off the grid, and
 * runs the exact test on those alone. A query calls next_query before it collects, because the
 * stamps that suppress repeated candidates belong to one query number. The queries change the
 * shared stamps, and near and inside also share a scratch list, so two of them must not run on one
 * object at the same time.
 */
#include "bandraster/contour_grid.h"

#include <algorithm>
#include <cmath>

#include "bandraster/contour_tests.h"

namespace maths {
namespace {

// Bounds the grid to 2048 x 2048 = 4194304 cells, so a cell number fits in 32 bits.
constexpr int kMaxCells = 2048;  // per axis
// Coordinates beyond this stay off the grid (their segments are always candidates).
constexpr float kGridReach = 1000000.0f;
// Cells are marked a little beyond the pieces of a segment, against rounding.
constexpr float kMarkMargin = 0.001f;
// Segments come within this of each other when segment_intersection finds a crossing of them
// (its 0.002 widening of both ranges), with room to spare.
constexpr float kCrossingReach = 0.06f;

bool regular(float x, float y) {
  return x <= kContourEnd && std::fabs(x) < kGridReach && std::fabs(y) < kGridReach;
}

float plane_distance(Point2 a, Point2 b) { return distance_3d(lift(a), lift(b)); }

// Turns (cell, item) pairs into one packed array: the items of cell c stand at start[c] up to
// start[c + 1], in ascending order. Pairs (0, 5), (2, 3), (2, 7) over 3 cells give start 0, 1, 1,
// 3 and items 5, 3, 7. The caller's pairs are sorted and stripped of repeats on the way.
void compress(std::vector<std::pair<std::uint32_t, std::uint32_t>>& pairs, std::size_t cells,
              std::vector<std::uint32_t>& start, std::vector<std::uint32_t>& items) {
  std::sort(pairs.begin(), pairs.end());
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
  start.assign(cells + 1, 0);
  for (const auto& [cell, item] : pairs) ++start[cell + 1];
  for (std::size_t c = 0; c < cells; ++c) start[c + 1] += start[c];
  items.resize(pairs.size());
  for (std::size_t k = 0; k < pairs.size(); ++k) items[k] = pairs[k].second;
}

}  // namespace

SegmentBox segment_box(Point2 a, Point2 b) {
  return {std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y)};
}

Band make_band(float dd, Point2 a, Point2 b) {
  Band band;
  // A short side gives no band: the limit is 0.5 for dd 5, and 1 for dd of 10 or more.
  if (plane_distance(a, b) < std::min(0.1f * dd, 1.0f)) return band;
  band.empty = false;
  const float h = dd - 0.02f;
  offset_segment(1, a, b, h, band.a1, band.b1);
  // Run from b to a, the same side number gives the other side of the band, which is why b2 comes
  // out before a2.
  offset_segment(1, b, a, h, band.b2, band.a2);
  // The first corner is repeated to close the outline for point_in_contour.
  const Point2 q[5] = {band.a1, band.b1, band.b2, band.a2, band.a1};
  band.box = {q[0].x, q[0].x, q[0].y, q[0].y};
  for (int k = 0; k < 5; ++k) {
    band.qx[k] = q[k].x;
    band.qy[k] = q[k].y;
    band.box.xmin = std::min(band.box.xmin, q[k].x);
    band.box.xmax = std::max(band.box.xmax, q[k].x);
    band.box.ymin = std::min(band.box.ymin, q[k].y);
    band.box.ymax = std::max(band.box.ymax, q[k].y);
  }
  return band;
}

// Tests just the two long sides. A contour that enters through a short end is left to the point
// test in band_meets.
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

// q may be changed even when the result is false, so a caller should read it only after a hit.
// Without a foot on the segment, the start a is measured instead.
bool near_on_segment(Point2 a, Point2 b, Point2 p, float d, float reach, Point2& q) {
  if (p.x < std::min(a.x, b.x) - d || p.x > std::max(a.x, b.x) + d || p.y < std::min(a.y, b.y) - d ||
      p.y > std::max(a.y, b.y) + d)
    return false;
  Point3 foot;
  q = project_on_segment(lift(p), lift(a), lift(b), foot) == 1 ? Point2{foot.x, foot.y} : a;
  return std::fabs(p.x - q.x) <= reach && std::fabs(p.y - q.y) <= reach && plane_distance(p, q) < reach;
}

ContourGrid::ContourGrid(std::span<const float> x, std::span<const float> y, float cell)
    : x_(x), y_(y), n_(std::min(x.size(), y.size())) {
  stamp_.assign(n_, 0);
  // These limits take in off-grid points as well, unlike gx0 to gy1, which span the grid only.
  xmin_ = ymin_ = 100000.0f;
  xmax_ = ymax_ = -100000.0f;
  float gx0 = 0, gx1 = 0, gy0 = 0, gy1 = 0;
  bool any = false;
  for (std::size_t i = 0; i < n_; ++i) {
    if (x_[i] > kContourEnd) continue;
    xmin_ = std::min(xmin_, x_[i]);
    xmax_ = std::max(xmax_, x_[i]);
    ymin_ = std::min(ymin_, y_[i]);
    ymax_ = std::max(ymax_, y_[i]);
    by_x_.push_back({x_[i], static_cast<std::uint32_t>(i)});
    if (!regular(x_[i], y_[i])) {
      offgrid_points_.push_back(static_cast<std::uint32_t>(i));
      continue;
    }
    if (!any) gx0 = gx1 = x_[i], gy0 = gy1 = y_[i];
    any = true;
    gx0 = std::min(gx0, x_[i]), gx1 = std::max(gx1, x_[i]);
    gy0 = std::min(gy0, y_[i]), gy1 = std::max(gy1, y_[i]);
  }
  std::sort(by_x_.begin(), by_x_.end());
  if (!(cell > 0.0f)) cell = 1.0f;
  const auto cells_for = [&](float extent) {
    // Extent 10 and cell 3 give 4 cells, each 2.5 wide. Cells come out no wider than asked unless
    // the cap of 2048 applies.
    return std::clamp(static_cast<int>(std::ceil(extent / cell)), 1, kMaxCells);
  };
  x0_ = gx0;
  y0_ = gy0;
  nx_ = cells_for(gx1 - gx0);
  ny_ = cells_for(gy1 - gy0);
  // A flat extent gets width 1, since column and row divide by it.
  cw_ = gx1 > gx0 ? (gx1 - gx0) / static_cast<float>(nx_) : 1.0f;
  ch_ = gy1 > gy0 ? (gy1 - gy0) / static_cast<float>(ny_) : 1.0f;
  const std::size_t cells = static_cast<std::size_t>(nx_) * static_cast<std::size_t>(ny_);

  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
  for (std::size_t j = 0; j + 1 < n_; ++j) {
    // A segment with a separator or a far point at either end goes to always_, so a query that
    // takes this list has to cope with separators itself.
    if (regular(x_[j], y_[j]) && regular(x_[j + 1], y_[j + 1]))
      mark_segment(j, kMarkMargin, pairs);
    else
      always_.push_back(static_cast<std::uint32_t>(j));
  }
  compress(pairs, cells, segments_.start, segments_.items);
  pairs.clear();
  for (std::size_t i = 0; i < n_; ++i)
    if (regular(x_[i], y_[i]))
      pairs.push_back({static_cast<std::uint32_t>(row(y_[i]) * nx_ + column(x_[i])), static_cast<std::uint32_t>(i)});
  compress(pairs, cells, points_.start, points_.items);
}

// Clamping before the conversion keeps the value within int. A coordinate off the grid falls into
// the edge cell, so a range that reaches past the grid still reads the cells at its border.
int ContourGrid::column(float x) const {
  const double c = std::floor((static_cast<double>(x) - x0_) / cw_);
  return static_cast<int>(std::clamp(c, 0.0, static_cast<double>(nx_ - 1)));
}

int ContourGrid::row(float y) const {
  const double r = std::floor((static_cast<double>(y) - y0_) / ch_);
  return static_cast<int>(std::clamp(r, 0.0, static_cast<double>(ny_ - 1)));
}

// Marks the cells of the pieces (at most half a cell long) of segment j, each piece's box
// widened by margin.
void ContourGrid::mark_segment(std::size_t j, float margin,
                               std::vector<std::pair<std::uint32_t, std::uint32_t>>& pairs) const {
  const Point2 a{x_[j], y_[j]}, b{x_[j + 1], y_[j + 1]};
  // Short pieces keep the marked cells close to the segment, where one box round a long diagonal
  // would mark a whole block. With cells of 2, (0, 0)-(10, 4) gives max(5, 2) x 2 = 10 pieces.
  const float steps = std::max(std::fabs(b.x - a.x) / cw_, std::fabs(b.y - a.y) / ch_) * 2.0f;
  const int pieces = std::max(1, static_cast<int>(std::ceil(steps)));
  for (int k = 0; k < pieces; ++k) {
    const float t0 = static_cast<float>(k) / static_cast<float>(pieces);
    const float t1 = static_cast<float>(k + 1) / static_cast<float>(pieces);
    const Point2 p{a.x + t0 * (b.x - a.x), a.y + t0 * (b.y - a.y)};
    // The last piece ends exactly at b, free of the rounding in t1.
    const Point2 q = k + 1 == pieces ? b : Point2{a.x + t1 * (b.x - a.x), a.y + t1 * (b.y - a.y)};
    const int c0 = column(std::min(p.x, q.x) - margin), c1 = column(std::max(p.x, q.x) + margin);
    const int r0 = row(std::min(p.y, q.y) - margin), r1 = row(std::max(p.y, q.y) + margin);
    for (int r = r0; r <= r1; ++r)
      for (int c = c0; c <= c1; ++c)
        pairs.push_back({static_cast<std::uint32_t>(r * nx_ + c), static_cast<std::uint32_t>(j)});
  }
}

void ContourGrid::next_query() {
  // When the counter wraps to 0, old stamps could match new query numbers, so they are wiped and
  // counting resumes at 1; 0 stays the mark of a segment not yet seen.
  if (++query_ == 0) {
    std::fill(stamp_.begin(), stamp_.end(), 0);
    query_ = 1;
  }
}

bool ContourGrid::add_once(std::uint32_t s, std::vector<std::uint32_t>& out) {
  if (stamp_[s] == query_) return false;
  stamp_[s] = query_;
  out.push_back(s);
  return true;
}

// Appends to out without starting a new query, so several rectangles can feed one candidate list
// with no repeats. Needs xa <= xb and ya <= yb.
void ContourGrid::collect_rect(float xa, float xb, float ya, float yb, std::vector<std::uint32_t>& out) {
  const int c0 = column(xa), c1 = column(xb), r0 = row(ya), r1 = row(yb);
  for (int r = r0; r <= r1; ++r) {
    for (int c = c0; c <= c1; ++c) {
      const std::size_t cell = static_cast<std::size_t>(r) * static_cast<std::size_t>(nx_) + static_cast<std::size_t>(c);
      for (std::uint32_t k = segments_.start[cell]; k < segments_.start[cell + 1]; ++k)
        add_once(segments_.items[k], out);
    }
  }
}

void ContourGrid::collect_along(Point2 a, Point2 b, float margin, std::vector<std::uint32_t>& out) {
  const float steps = std::max(std::fabs(b.x - a.x) / cw_, std::fabs(b.y - a.y) / ch_) * 2.0f;
  // A side longer than the grid is taken whole.
  const int pieces = std::clamp(static_cast<int>(std::ceil(std::min(steps, 8.0f * kMaxCells))), 1, 8 * kMaxCells);
  for (int k = 0; k < pieces; ++k) {
    const float t0 = static_cast<float>(k) / static_cast<float>(pieces);
    const float t1 = static_cast<float>(k + 1) / static_cast<float>(pieces);
    const Point2 p{a.x + t0 * (b.x - a.x), a.y + t0 * (b.y - a.y)};
    const Point2 q = k + 1 == pieces ? b : Point2{a.x + t1 * (b.x - a.x), a.y + t1 * (b.y - a.y)};
    collect_rect(std::min(p.x, q.x) - margin, std::max(p.x, q.x) + margin, std::min(p.y, q.y) - margin,
                 std::max(p.y, q.y) + margin, out);
  }
}

// The result is in cell order, not contour order, and can include segments that end at a
// separator.
void ContourGrid::segments_near(Point2 a, Point2 b, std::vector<std::uint32_t>& out) {
  out.clear();
  next_query();
  collect_along(a, b, kCrossingReach, out);
  for (const std::uint32_t s : always_) add_once(s, out);
}

int ContourGrid::near(float tol, Point2 p, float d, Point2& f) {
  // For d 0.5 and tol 0.01 a hit must lie closer than 0.488, while the search box still uses the
  // full d.
  const float reach = d - 1.2f * tol;
  std::vector<std::uint32_t>& cand = scratch_;
  cand.clear();
  next_query();
  // A hit lies on its segment within d of p.
  if (std::isfinite(p.x) && std::isfinite(p.y) && std::fabs(p.x) < kGridReach && std::fabs(p.y) < kGridReach &&
      d < kGridReach) {
    collect_rect(p.x - d - kMarkMargin, p.x + d + kMarkMargin, p.y - d - kMarkMargin, p.y + d + kMarkMargin, cand);
    for (const std::uint32_t s : always_) add_once(s, cand);
  } else {
    // For a point too far out or not finite the cells are no help, so each segment is tested.
    for (std::uint32_t s = 0; s + 1 < n_; ++s) cand.push_back(s);
  }
  // The first hit is returned, not the nearest. Sorting restores contour order, so the hit is the
  // one with the lowest segment index.
  std::sort(cand.begin(), cand.end());
  for (const std::uint32_t j : cand) {
    Point2 q;
    if (near_on_segment({x_[j], y_[j]}, {x_[j + 1], y_[j + 1]}, p, d, reach, q)) {
      f = q;
      return 1;
    }
  }
  f = {10000000.0f, 10000000.0f};
  return 0;
}

int ContourGrid::inside(int mode, Point2 p) {
  if (n_ < 3) return 0;
  // The points whose x may move the test point: they all lie within 0.001 of its first x or
  // of one of its moves, at most one move per point.
  std::size_t lo = static_cast<std::size_t>(
      std::lower_bound(by_x_.begin(), by_x_.end(), std::pair<float, std::uint32_t>{p.x - 0.002f, 0}) - by_x_.begin());
  std::size_t hi = lo;
  for (;;) {
    // Each point found may push the test point another 0.001, which can bring further points into
    // reach, so the limit grows with the count until no more are found.
    const float limit = p.x + 0.002f + 0.0011f * static_cast<float>(hi - lo);
    std::size_t next = hi;
    while (next < by_x_.size() && by_x_[next].first <= limit) ++next;
    if (next == hi) break;
    hi = next;
  }
  std::vector<std::uint32_t>& moving = scratch_;
  moving.clear();
  for (std::size_t k = lo; k < hi; ++k) moving.push_back(by_x_[k].second);
  // The moves depend on order. From x = 5, points at 5.0 then 5.0015 move it to 5.002; in the
  // reverse order it stops at 5.001. Contour order therefore has to be restored.
  std::sort(moving.begin(), moving.end());
  Point2 t = p;
  for (const std::uint32_t i : moving)
    if (std::fabs(x_[i] - t.x) < 0.001f) t.x += 0.001f;
  // Only mode 0 can stop here, as outside the box means 0 there; other modes go on to the count
  // and return the opposite answer.
  if (mode == 0 && !(t.x > xmin_ && t.x < xmax_ && t.y > ymin_ && t.y < ymax_)) return 0;

  // Every segment that straddles x = t.x passes through the column of cells at t.x.
  std::vector<std::uint32_t> cand;
  next_query();
  const float grid_x1 = x0_ + cw_ * static_cast<float>(nx_);
  // Beyond the grid no marked segment can straddle t.x, so only those in always_ remain.
  if (t.x >= x0_ - kMarkMargin && t.x <= grid_x1 + kMarkMargin) {
    const int c = column(t.x);
    for (int r = 0; r < ny_; ++r) {
      const std::size_t cell = static_cast<std::size_t>(r) * static_cast<std::size_t>(nx_) + static_cast<std::size_t>(c);
      for (std::uint32_t k = segments_.start[cell]; k < segments_.start[cell + 1]; ++k)
        add_once(segments_.items[k], cand);
    }
  }
  for (const std::uint32_t s : always_) add_once(s, cand);
  int below = 0, above = 0;
  for (const std::uint32_t j : cand) {
    const float lo_x = std::min(x_[j], x_[j + 1]), hi_x = std::max(x_[j], x_[j + 1]);
    // The strict comparison leaves out vertical segments and those that only touch t.x, and the
    // second test drops links to a separator.
    if (!(lo_x < t.x && t.x < hi_x) || hi_x > kContourEnd) continue;
    const int s = edge_side({x_[j], y_[j]}, {x_[j + 1], y_[j + 1]}, t);
    if (s == 1) ++below;
    if (s == -1) ++above;
  }
  // Both counts must be odd. In a square from 0 to 10, the point (5, 5) has one edge on each side
  // and is inside.
  const bool in = below % 2 == 1 && above % 2 == 1;
  return in == (mode == 0) ? 1 : 0;
}

bool ContourGrid::band_meets(float dd, Point2 a, Point2 b) {
  const Band band = make_band(dd, a, b);
  if (band.empty) return false;
  std::vector<std::uint32_t> cand;
  next_query();
  collect_along(band.a1, band.b1, kCrossingReach, cand);
  // Both long sides belong to one query, so a segment near both is tested once.
  collect_along(band.b2, band.a2, kCrossingReach, cand);
  for (const std::uint32_t s : always_) add_once(s, cand);
  for (const std::uint32_t j : cand) {
    if (x_[j] > kContourEnd || x_[j + 1] > kContourEnd) continue;
    if (band_crossed(band, {x_[j], y_[j]}, {x_[j + 1], y_[j + 1]})) return true;
  }
  // The extra 0.01 matches the margin in band_holds; without it a point just left of the box could
  // sit in a cell that is not visited.
  const int c0 = column(band.box.xmin - 0.01f), c1 = column(band.box.xmax);
  const int r0 = row(band.box.ymin), r1 = row(band.box.ymax);
  for (int r = r0; r <= r1; ++r) {
    for (int c = c0; c <= c1; ++c) {
      const std::size_t cell = static_cast<std::size_t>(r) * static_cast<std::size_t>(nx_) + static_cast<std::size_t>(c);
      for (std::uint32_t k = points_.start[cell]; k < points_.start[cell + 1]; ++k) {
        const std::uint32_t i = points_.items[k];
        if (band_holds(band, {x_[i], y_[i]})) return true;
      }
    }
  }
  // Points off the grid are in no cell, so they are tested one by one.
  for (const std::uint32_t i : offgrid_points_)
    if (band_holds(band, {x_[i], y_[i]})) return true;
  return false;
}

}  // namespace maths
