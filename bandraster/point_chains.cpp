/*
 * Thins polylines and joins loose chains, both in place on three parallel coordinate arrays. The
 * thinning collects the indices of the points to keep and then compacts the arrays. The linking
 * cuts the list into chains at its separators, strings them together in a separate list and copies
 * that back. Only the size of x is read, so y and z must be as long as x.
 */
#include "bandraster/point_chains.h"

#include <cmath>
#include <cstddef>

#include "bandraster/entity_eval.h"
#include "sys/markers.h"

namespace bandraster {
namespace {

// Holds references, so it shows whatever the caller's vectors hold at that moment, overwritten
// points included.
struct PointList {
  std::vector<float>& x;
  std::vector<float>& y;
  std::vector<float>& z;
  CurvePoint at(std::size_t i) const { return {x[i], y[i], z[i]}; }
  bool separator(std::size_t i) const { return x[i] > sys::kUndefinedThreshold; }
};

// The cosine of the turn at point i of the list (1 where an edge is shorter than 0.01).
float turn_cosine(const PointList& p, std::size_t i) {
  const CurvePoint a = p.at(i - 1), b = p.at(i), c = p.at(i + 1);
  const float ux = b[0] - a[0], uy = b[1] - a[1], uz = b[2] - a[2];
  const float vx = c[0] - b[0], vy = c[1] - b[1], vz = c[2] - b[2];
  const float lu = std::sqrt(ux * ux + uy * uy + uz * uz), lv = std::sqrt(vx * vx + vy * vy + vz * vz);
  // Keeps the division away from zero lengths and stops a doubled point from counting as a corner.
  if (lu < 0.01f || lv < 0.01f) return 1.0f;
  return (ux * vx + uy * vy + uz * vz) / (lu * lv);
}

float manhattan(const CurvePoint& a, const CurvePoint& b) {
  return std::fabs(a[0] - b[0]) + std::fabs(a[1] - b[1]) + std::fabs(a[2] - b[2]);
}

struct Chain {
  std::size_t first, last;  // indices of its first and last point
  bool taken = false;
};

}  // namespace

void thin_polyline_angle(std::vector<float>& x, std::vector<float>& y, std::vector<float>& z, float tolerance) {
  const PointList p{x, y, z};
  const std::size_t n = x.size();
  if (n < 3) return;
  std::vector<std::size_t> kept = {0};
  std::size_t anchor = 0;
  for (std::size_t s = 1; s < n; ++s) {
    // Only a point after the anchor can be kept: the anchor is already.
    if (s - 1 == anchor) continue;
    // A cut keeps point s - 1, the last one the running span could reach. With a separator at 3, s
    // = 3 keeps 2, s = 4 keeps 3 and s = 5 keeps 4, so both neighbours of the separator survive.
    bool cut = s - anchor > 20 || p.separator(anchor) || p.separator(s) || turn_cosine(p, s - 1) < 0.9f;
    for (std::size_t q = anchor + 1; !cut && q < s; ++q)
      cut = p.separator(q) || point_segment_distance(p.at(q), p.at(anchor), p.at(s)) > tolerance;
    if (cut) {
      anchor = s - 1;
      kept.push_back(anchor);
    }
  }
  // The loop keeps nothing beyond n - 2, so the end point is added here.
  if (kept.back() != n - 1) kept.push_back(n - 1);
  // The indices rise from 0, so kept[i] >= i and no point is read after being overwritten.
  for (std::size_t i = 0; i < kept.size(); ++i) x[i] = x[kept[i]], y[i] = y[kept[i]], z[i] = z[kept[i]];
  x.resize(kept.size()), y.resize(kept.size()), z.resize(kept.size());
}

void link_chains(std::vector<float>& x, std::vector<float>& y, std::vector<float>& z, float tolerance) {
  const PointList p{x, y, z};
  std::vector<Chain> chains;
  // Leading, trailing and repeated separators give no empty chain.
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (p.separator(i)) continue;
    if (i == 0 || p.separator(i - 1))
      chains.push_back({i, i});
    else
      chains.back().last = i;
  }
  // Built apart from the input because p goes on reading the old arrays until the last group is
  // done.
  std::vector<CurvePoint> out;
  for (Chain& start : chains) {
    if (start.taken) continue;
    start.taken = true;
    const std::size_t group = out.size();
    for (std::size_t i = start.first; i <= start.last; ++i) out.push_back(p.at(i));
    bool appended = false;
    for (;;) {
      Chain* best = nullptr;
      bool reversed = false;
      // The strict comparison leaves a gap equal to tolerance unlinked and gives ties to the
      // earlier chain.
      float nearest = tolerance;
      for (Chain& c : chains) {
        if (c.taken) continue;
        const float to_first = manhattan(out.back(), p.at(c.first)), to_last = manhattan(out.back(), p.at(c.last));
        const float d = std::fmin(to_first, to_last);
        if (d < nearest) nearest = d, best = &c, reversed = to_last < to_first;
      }
      if (best == nullptr) break;
      best->taken = true;
      appended = true;
      // For a chain at 4 to 7, reversed adds 6, 5, 4 and forward adds 5, 6, 7; a chain of one
      // point adds nothing but is still used up.
      if (reversed)
        for (std::size_t i = best->last; i-- > best->first;) out.push_back(p.at(i));
      else
        for (std::size_t i = best->first + 1; i <= best->last; ++i) out.push_back(p.at(i));
    }
    if (appended && manhattan(out.back(), out[group]) <= tolerance) out[group] = out.back();
    out.push_back({sys::kSeparator, sys::kSeparator, sys::kSeparator});
  }
  // The list can grow: a single chain without a closing separator gains one entry.
  x.resize(out.size()), y.resize(out.size()), z.resize(out.size());
  for (std::size_t i = 0; i < out.size(); ++i) x[i] = out[i][0], y[i] = out[i][1], z[i] = out[i][2];
}

}  // namespace bandraster
