#pragma once
// A bin index over the XY boxes of a run of kernel elements, so that a drop looks only at the
// elements that can meet its segment instead of testing every box.
//
// An element meets a segment when, in the segment's frame, its box's extent holds the
// segment's across coordinate and meets its along range. That rotated extent lies within the
// square of half side h sqrt(2) about the box's centre (h the box's half diagonal), so an
// element whose square misses the segment's XY box cannot meet it. The index hands out every
// element whose square's bins the query touches, in increasing number; the caller's exact test
// decides.
#include <cstdint>
#include <functional>
#include <vector>

#include "drillcycle/kernel_tables.h"

namespace drillcycle {

class ElementIndex {
 public:
  // Indexes elements first to last, their boxes given by box(n).
  void build(int first, int last, const std::function<Box4(int)>& box);
  // The elements whose squares may meet the XY box of a query (xmin, xmax, ymin, ymax), in
  // increasing number.
  void candidates(const Box4& query, std::vector<int>& out) const;

 private:
  double x0_ = 0, y0_ = 0, bin_ = 1;
  int columns_ = 0, rows_ = 0;
  std::vector<int> start_;    // per bin: its first entry in members_ (one more at the end)
  std::vector<int> members_;  // element numbers, bin by bin
  std::vector<int> always_;   // elements too large (or too odd) for the bins
  mutable std::vector<std::uint32_t> seen_;  // per element: the query that last took it
  mutable std::uint32_t query_ = 0;
  int first_ = 0;
};

}  // namespace drillcycle
