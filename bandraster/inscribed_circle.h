#pragma once
// The largest circle inside a plane region, searched on a polar grid of candidate centres
// (20 rings of 73 directions) about the middle of the region's box: the candidate inside the
// region that lies farthest from its contours wins.
#include <span>

#include "bandraster/geometry_primitives.h"

namespace maths {

struct Circle {
  Point2 centre;
  float r = 0;
};

// The region of no candidate inside: centre (0, 0), radius -10000.
constexpr float kNoCircle = -10000.0f;

// The region of one contour (points with x above kContourEnd are separators). The contour is
// simplified to at most 498 points first, the tolerance growing from 0.02 (more for long
// contours); a contour that no tolerance brings down that far is searched as simplified with
// the first one. The working contour is then closed. Fewer than 3 points give no circle; more
// than 5000 stop the program with "nn > 5000".
Circle inscribed_circle(std::span<const float> x, std::span<const float> y);

// The region of several contours by the even-odd rule, used as given: contour j runs from
// point ends[j - 1] (0 for the first) to point ends[j] - 1.
Circle inscribed_circle_islands(std::span<const float> x, std::span<const float> y,
                                std::span<const int> ends);

}  // namespace maths
