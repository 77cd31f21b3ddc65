#pragma once
// A tree of boxes over the segments of one polyline, in their order, so that the contour
// offset visits only the segments that can matter to a test instead of all of them. Each
// query answers exactly as the plain routine over the whole polyline does (near_contour,
// point_in_contour, segment_clear without its angle): the boxes only skip segments that the
// plain tests would reject, and segments are visited in the plain order wherever it counts.
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "bandraster/contour_tests.h"
#include "bandraster/geometry_primitives.h"

namespace maths {

// The box of a segment or of a set of them.
struct SegmentBox {
  float xmin, xmax, ymin, ymax;
  bool meets(const SegmentBox& o) const {
    return xmin <= o.xmax && o.xmin <= xmax && ymin <= o.ymax && o.ymin <= ymax;
  }
  // Overlap within a margin wide enough that segment_intersection's own box test (0.0000001)
  // can only reject more, whatever the rounding at the coordinates of the suite.
  bool near(const SegmentBox& o) const { return within(o, 0.05f); }
  bool within(const SegmentBox& o, float m) const {
    return xmin <= o.xmax + m && o.xmin <= xmax + m && ymin <= o.ymax + m && o.ymin <= ymax + m;
  }
  // The least margin at which a box test of segment_intersection (0.0000001, in single
  // precision) can still pass against this box: a few units of the last place beyond it.
  float crossing_margin() const;
};
SegmentBox segment_box(Point2 a, Point2 b);

// The band of half-width dd - 0.02 around a segment ab, as segment_clear tests it: the
// quadrilateral of ab moved to its left and ba moved to its left. A segment shorter than
// min(0.1 dd, 1) has no band (empty).
struct Band {
  bool empty = true;
  Point2 a1, b1, b2, a2;
  float qx[5], qy[5];
  SegmentBox box;
};
Band make_band(float dd, Point2 a, Point2 b);
// Whether the contour segment cd crosses one of the band's long sides.
bool band_crossed(const Band& band, Point2 c, Point2 d);
// Whether the contour point p lies inside the band.
bool band_holds(const Band& band, Point2 p);

// The test of near_contour for one segment ab: true with the point q (the foot of p, or a
// without one) when p lies in the box of ab widened by d and within reach of q.
bool near_on_segment(Point2 a, Point2 b, Point2 p, float d, float reach, Point2& q);

class ContourIndex {
 public:
  // The polyline (x, y) must outlive the index.
  ContourIndex(std::span<const float> x, std::span<const float> y);

  // As near_contour(tol, polyline, p, d, f).
  int near(float tol, Point2 p, float d, Point2& f) const;
  // As point_in_contour(mode, p, polyline).
  int inside(int mode, Point2 p) const;
  // As segment_clear(dd, polyline, a, b) == 1.
  bool band_meets(float dd, Point2 a, Point2 b) const;

  // Calls visit(j) for each segment j (from point j to point j + 1) whose box is near box:
  // in ascending order, or descending and only down to first.
  template <class Visit>
  void each_near(const SegmentBox& box, Visit&& visit) const {
    walk_near(1, 0, leaves_, box, box.crossing_margin(), visit);
  }
  template <class Visit>
  void each_near_down_to(const SegmentBox& box, std::size_t first, Visit&& visit) const {
    walk_near_down(1, 0, leaves_, box, box.crossing_margin(), first, visit);
  }

  std::size_t points() const { return n_; }

 private:
  template <class Visit>
  void walk_near(std::size_t node, std::size_t lo, std::size_t hi, const SegmentBox& box, float m,
                 Visit& visit) const {
    if (lo >= segments_ || !boxes_[node].within(box, m)) return;
    if (hi - lo == 1) {
      visit(lo);
      return;
    }
    const std::size_t mid = (lo + hi) / 2;
    walk_near(2 * node, lo, mid, box, m, visit);
    walk_near(2 * node + 1, mid, hi, box, m, visit);
  }
  template <class Visit>
  void walk_near_down(std::size_t node, std::size_t lo, std::size_t hi, const SegmentBox& box, float m,
                      std::size_t first, Visit& visit) const {
    if (lo >= segments_ || hi <= first || !boxes_[node].within(box, m)) return;
    if (hi - lo == 1) {
      visit(lo);
      return;
    }
    const std::size_t mid = (lo + hi) / 2;
    walk_near_down(2 * node + 1, mid, hi, box, m, first, visit);
    walk_near_down(2 * node, lo, mid, box, m, first, visit);
  }
  int first_near(std::size_t node, std::size_t lo, std::size_t hi, Point2 p, float d, float reach,
                 Point2& f) const;
  void count_crossings(std::size_t node, std::size_t lo, std::size_t hi, Point2 t, int& below,
                       int& above) const;
  bool band_crossed_in(std::size_t node, std::size_t lo, std::size_t hi, const Band& band) const;
  bool band_holds_in(std::size_t node, std::size_t lo, std::size_t hi, const Band& band) const;
  void sort_points() const;

  std::span<const float> x_, y_;
  std::size_t n_ = 0, segments_ = 0, leaves_ = 1;
  std::vector<SegmentBox> boxes_;                       // node 1 the root, 2k and 2k + 1 its halves
  InsideBox box_;
  // Points by x and number, for the inside test's moves; sorted on the first inside test.
  mutable std::vector<std::pair<float, std::uint32_t>> by_x_;
};

}  // namespace maths
