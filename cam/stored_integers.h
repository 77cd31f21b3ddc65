#pragma once
// Integers that the part model's files store as single-precision reals, read back without
// undefined conversions: a value outside the int range (or NaN, or an infinity) comes back as
// the nearest end of the range (NaN as 0), so a damaged file gives a bad count, never a crash.
#include <climits>
#include <cmath>

namespace cam {

// The real rounded to the nearest integer, halves away from zero.
inline int nearest_int(float v) {
  if (std::isnan(v)) return 0;
  const double r = std::round(static_cast<double>(v));
  if (r >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (r <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(r);
}

// The real truncated toward zero.
inline int truncated_int(double v) {
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(v);
}

}  // namespace cam
