#pragma once
// A uniform grid over the segments and points of one contour, so that the contour offset asks
// only the segments near a point instead of all of them. Each query gives exactly what the
// plain routine over the whole contour gives (near_contour, point_in_contour, segment_clear
// without its angle): the grid only chooses the candidates, the plain tests decide, in the
// plain order where the order matters.
#include <cstdint>
#include <span>
#include <vector>

#include "bandraster/geometry_primitives.h"

namespace maths {

// The box of a segment or of a set of points.
struct SegmentBox {
  float xmin, xmax, ymin, ymax;
  bool meets(const SegmentBox& o) const {
    return xmin <= o.xmax && o.xmin <= xmax && ymin <= o.ymax && o.ymin <= ymax;
  }
  // Overlap within a margin wide enough that segment_intersection's own box test (0.0000001)
  // can only reject more, whatever the rounding at the coordinates of the suite.
  bool near(const SegmentBox& o) const {
    constexpr float m = 0.05f;
    return xmin <= o.xmax + m && o.xmin <= xmax + m && ymin <= o.ymax + m && o.ymin <= ymax + m;
  }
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
// Whether the contour segment cd (both ends with x up to kContourEnd) crosses a long side.
bool band_crossed(const Band& band, Point2 c, Point2 d);
// Whether the contour point p lies inside the band.
bool band_holds(const Band& band, Point2 p);

// The test of near_contour for one segment ab: true with the point q (the foot of p, or a
// without one) when p lies in the box of ab widened by d and within reach of q.
bool near_on_segment(Point2 a, Point2 b, Point2 p, float d, float reach, Point2& q);

class ContourGrid {
 public:
  // The contour (x, y) must outlive the grid; cells of about cell on a side.
  ContourGrid(std::span<const float> x, std::span<const float> y, float cell);

  // As near_contour(tol, contour, p, d, f).
  int near(float tol, Point2 p, float d, Point2& f);
  // As point_in_contour(mode, p, contour).
  int inside(int mode, Point2 p);
  // As segment_clear(dd, contour, a, b) == 1.
  bool band_meets(float dd, Point2 a, Point2 b);

  // The segments (j, j + 1) that may come within 0.05 of the segment ab, each once, in no
  // particular order.
  void segments_near(Point2 a, Point2 b, std::vector<std::uint32_t>& out);

  std::size_t size() const { return n_; }

 private:
  struct Cells {
    std::vector<std::uint32_t> start, items;  // compressed rows: items of cell c from start[c]
  };
  int column(float x) const;
  int row(float y) const;
  void mark_segment(std::size_t j, float margin, std::vector<std::pair<std::uint32_t, std::uint32_t>>& pairs) const;
  void collect_rect(float xa, float xb, float ya, float yb, std::vector<std::uint32_t>& out);
  void collect_along(Point2 a, Point2 b, float margin, std::vector<std::uint32_t>& out);
  bool add_once(std::uint32_t s, std::vector<std::uint32_t>& out);
  void next_query();

  std::span<const float> x_, y_;
  std::size_t n_ = 0;
  float x0_ = 0, y0_ = 0, cw_ = 1, ch_ = 1;
  int nx_ = 1, ny_ = 1;
  Cells segments_, points_;
  std::vector<std::uint32_t> always_;  // segments off the grid (separators, huge coordinates)
  std::vector<std::uint32_t> offgrid_points_;
  std::vector<std::uint32_t> stamp_;
  std::uint32_t query_ = 0;
  float xmin_ = 0, xmax_ = 0, ymin_ = 0, ymax_ = 0;  // the inside test's box
  std::vector<std::pair<float, std::uint32_t>> by_x_;  // points by x, for the vertex shifts
  std::vector<std::uint32_t> scratch_;
};

}  // namespace maths
