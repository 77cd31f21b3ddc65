#pragma once
// The band raster: covers the band of radius r around a plane boundary (chains of points,
// split by points whose X is 90000 or more) with raster lines, first lines of constant X
// swept from left to right, then lines of constant Y swept from bottom to top. On each line
// the intervals within r of the boundary (the union of the capsules of radius r around the
// boundary's segments) are found and their two end points written to a pass file.
//
// Pass file: an unformatted sequential file (segmented layout) of 12-byte records: a header
// (the radius, an integer flag 0, an integer 0), then per interval a separator (99999.0 three
// times), its start point, its end point (z = 0) and another separator. Lines of constant X
// give (v, a, 0) and (v, b, 0) for the line X = v and the interval a < b in Y; lines of
// constant Y give (a, v, 0) and (b, v, 0).
#include <span>
#include <vector>

#include "sys/markers.h"

namespace bandraster {

constexpr float kPassSeparator = sys::kSeparator;

struct BandPoint {
  float x = 0.0f;
  float y = 0.0f;
};

// Writes the header record of a pass file: (value, 0, 0).
void write_pass_header(int unit, float value);

// Covers the band: n points X, Y; the box of the non-separator points; the band radius r and
// the raster step. unitX and unitY are the units of the two pass files, opened by the caller
// with their header written; a unit of 0 puts the intervals of that pass into listX or listY
// instead (two end points per interval; the list is emptied first). Lines whose union of
// intervals stays odd after the retries (the line moved by step / 2 up to 0.1, then the
// radius r + 0.01) are skipped. Sets the program-name block to this module's line.
void band_raster(int n, const float* x, const float* y, float xmin, float xmax, float ymin, float ymax, float r,
                 float step, int unitX, int unitY, std::vector<BandPoint>& listX, std::vector<BandPoint>& listY);

// The points where the axis-parallel line (x1, y1)-(x2, y2) meets the boundary of the capsule
// of radius r around the segment (xs, ys)-(xe, ye): cuts of the rectangle's sides, then two
// points on each end disc that the line crosses more than 0.001 inside. None for a line that
// is neither vertical nor horizontal.
void capsule_line_cuts(float r, float x1, float y1, float x2, float y2, float xs, float ys, float xe, float ye,
                       std::vector<BandPoint>& cuts);

// The segments between consecutive points that are both not separators, each oriented so
// that its start has the smaller coordinate along the axis (1: X, 2: Y; for equal coordinates
// the later point is the start), not yet sorted.
struct SegmentList {
  std::vector<float> xs, ys, xe, ye;
  int size() const { return static_cast<int>(xs.size()); }
};
void build_segment_list(int n, const float* x, const float* y, int axis, SegmentList& segments);

// The union of hit pairs (lo, hi) given one after the other: the values that lie strictly
// inside no other pair, sorted, and of each run of values closer than 0.001 the last one.
void interval_union(const std::vector<float>& pairs, std::vector<float>& ends);

// Shell sorts, ascending, in place: int(ln(n) x 1.4427 + 0.00001) passes with the gap halved
// from n before each pass (never below 1); equal keys are swapped. The second one carries
// three companion arrays along with the keys.
void shell_sort(std::span<float> values);
void shell_sort_carry(std::span<float> keys, std::span<float> a, std::span<float> b, std::span<float> c);

}  // namespace bandraster
