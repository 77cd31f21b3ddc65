#pragma once
// In-place sorts over index ranges (from 1) of fixed-field arrays: records of three or two
// reals on one coordinate, and real keys carrying a parallel integer array. The order of
// equal keys is the one this quicksort gives (it is not stable), and callers' results depend
// on it, so no library sort may stand in for it.
#include <span>

namespace cam {

// Sorts records lo to hi (3 reals each) ascending on coordinate k (1 to 3), moving whole
// records. A range with lo >= hi, or one outside the array, is left unchanged.
void tri3r(std::span<float> records, int lo, int hi, int k);

// The same for records of 2 reals, k 1 or 2.
void tri2r(std::span<float> records, int lo, int hi, int k);

// Sorts keys lo to hi ascending, moving the integer at the same index with each key.
void triri(std::span<float> keys, std::span<int> values, int lo, int hi);

}  // namespace cam
