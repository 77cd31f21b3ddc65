#pragma once
// Ascending in-place sorts of real lists for the contour geometry routines: straight insertion
// (stable), a Shell sort with halving gaps, and points ordered by their distance from a point.
// The callers' results depend on the order these give to equal keys, so no library sort may
// stand in for them.
#include <span>

#include "bandraster/geometry_primitives.h"

namespace maths {

// Straight insertion: equal keys keep their order.
void sort_insertion(std::span<float> v);
// The same, moving k[i] with v[i] (k must be as long as v).
void sort_insertion_keyed(std::span<float> v, std::span<int> k);

// Shell sort: int(ln(n) x 1.4427 + 0.00001) passes with the gap starting at n / 2 and halved
// after each one; a pass swaps v[j] and v[j + gap] while v[j] >= v[j + gap], stepping back
// by gap. Lists of fewer than 2 values are left alone and no pass runs with a gap of 0.
void sort_shell(std::span<float> v);
// The same, swapping k with v.
void sort_shell_keyed(std::span<float> v, std::span<int> k);

// Orders the points (x[i], y[i]) by their plane distance from p, by straight insertion.
void sort_by_distance(Point2 p, std::span<float> x, std::span<float> y);

}  // namespace maths
