#pragma once
// The offset of closed plane contours by a distance d into the region they bound (outer
// contours counter-clockwise shrink, islands clockwise grow). Each contour's sides are moved,
// corners that turn away from the offset side get arcs, the self-crossings of the moved
// outline are found and the parts that come closer than d to the contour are cut away; the
// offsets of different contours are then merged at their crossings. A result that cannot be
// closed is tried again with a slightly larger distance; passing a limit stops the program
// with a message (the text on its own line, exit status 0).
//
// Point lists are parallel arrays x, y. In inputs a point whose x is kContourEnd or more ends
// a contour; outputs close each contour with the point (kNoResult, kNoResult).
#include <span>
#include <vector>

#include "bandraster/geometry_primitives.h"

namespace maths {

// Offsets every contour of the input (points after the last separator are ignored) by d and
// returns the merged result in xo, yo. Returns the number of output points: 0 when an outer
// contour vanishes. Consecutive equal points are taken once; a contour whose ends are less
// than 0.2 apart is closed. Stops: "nb > 20000 in cur11s" (a contour of 20000 points),
// "no closing contour !!" (ends 0.2 or more apart), "m > 20000" (20000 offset points or 500
// offset contours gathered), "no closing contour !!!" (the merge fails again after the retry
// with d + 0.05), and those of offset_contour.
int cur11s(float d, std::span<const float> x, std::span<const float> y, std::vector<float>& xo,
           std::vector<float>& yo);

// The offset of one closed contour of the given orientation (1 counter-clockwise, -1
// clockwise) by d to its left, as pieces each closed by a separator; nothing when d <= 0.
// When the pieces cannot be chained into closed outlines the offset is made again with d +
// 0.05, then with the contour simplified and the distance raised by 0.2 while it stays within
// 1 of d; x and y then hold the simplified contour. Stops: "mb > 20000" (a moved outline of
// more than 19950 points), "n > 500" (500 pieces), "no closing contour !" (still open 1
// above d). Returns the number of output points.
int offset_contour(int orientation, float d, std::vector<float>& x, std::vector<float>& y,
                   std::vector<float>& xo, std::vector<float>& yo);

// Joins the offsets of several contours (contour j from point ends[j - 1], 0 for the first,
// to point ends[j] - 1) at their crossings, keeping the parts that bound the offset region,
// and chains the parts into closed outlines. Returns 0, or 1 when a chain cannot be closed
// (no part begins within 0.1 of where it ends).
int merge_offsets(std::span<const float> x, std::span<const float> y, std::span<const int> ends,
                  std::vector<float>& xo, std::vector<float>& yo);

// The first point of the contour, in contour order, closer to p than d - 1.2 tol: the foot of
// p on a segment, or the segment's first point when p has no foot on it, taken only when p
// lies in the segment's box widened by d and within d - 1.2 tol of it in x and in y. Returns
// 1 with that point in f, or 0 with f = (10000000, 10000000).
int near_contour(float tol, std::span<const float> x, std::span<const float> y, Point2 p,
                 float d, Point2& f);

// 1 when the band of half-width dd - 0.02 around ab meets the contour (a contour segment
// crosses one of its long sides, or a contour point lies inside it); segments shorter than
// min(0.1 dd, 1) are always clear. angle receives the smallest angle between ab and the
// contour's segments (100 when none was measured).
int segment_clear(float dd, std::span<const float> x, std::span<const float> y, Point2 a,
                  Point2 b, float& angle);

// 1 when point i (from 0) of the polyline lies within 0.05 of its foot on one of the w
// segments before it that do not end at it, reaching back into the last segments for points
// near the start; never for the first or last point or polylines of 4 points or fewer.
int small_loop(std::span<const float> x, std::span<const float> y, int w, int i);

}  // namespace maths
