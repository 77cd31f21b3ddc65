/*
 * Finds where evenly spaced raster lines run within r of a boundary and sends the interval ends to
 * a unit or a list. band_raster runs sweep once per axis. A sweep builds the segment list, sorts
 * it by start coordinate, and for each line cuts the capsules in range, reduces each to one
 * interval and merges these with interval_union. An odd number of ends cannot be paired, so such a
 * line is tried again, moved or with a wider radius. The sort has to come first, because the range
 * of segments tested relies on ascending keys.
 */
#include "bandraster/band_raster.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <deque>
#include <utility>

#include "platform/unit_io.h"
#include "sys/run_marker.h"
#include "sys/text_helpers.h"

namespace bandraster {
namespace {

constexpr const char* kModuleLine = "@(#)offset\t1.2 7/10/98  VERSION ";
constexpr float kMinCut = 0.05f;     // a capsule cut shorter than this adds nothing
constexpr float kMerge = 0.001f;     // union ends closer than this are one
constexpr float kShiftLimit = 0.1f;  // how far a line may move to find an even union
constexpr float kWider = 0.01f;      // the radius of the last retry: r + kWider
constexpr int kProgressLines = 10000;

bool is_point(float x) { return x < sys::kUndefinedThreshold; }

// 1.4427 is about 1 / ln 2, so this is log2(n) rounded down: 10 keys give 3 passes, with gaps 5, 2
// and 1. The pass at gap 1 is the one that leaves the keys sorted.
int passes_for(std::size_t n) {
  return static_cast<int>(std::log(static_cast<float>(n)) * 1.4427f + 0.00001f);
}

template <class Swap>
void shell_sort_with(std::span<float> keys, Swap swap_at) {
  const std::size_t n = keys.size();
  if (n < 2) return;
  std::size_t gap = n;
  for (int pass = passes_for(n); pass > 0; --pass) {
    gap /= 2;
    if (gap == 0) break;
    const auto g = static_cast<std::ptrdiff_t>(gap);
    for (std::ptrdiff_t i = 0; i + g < static_cast<std::ptrdiff_t>(n); ++i) {
      // The >= also swaps equal keys, so their order is not kept; j drops by g on each swap, which
      // still ends the loop.
      for (std::ptrdiff_t j = i; j >= 0 && keys[static_cast<std::size_t>(j)] >= keys[static_cast<std::size_t>(j + g)]; j -= g)
        swap_at(static_cast<std::size_t>(j), static_cast<std::size_t>(j + g));
    }
  }
}

// The number of lines from start to end (truncated; none when it is not positive).
int line_count(float start, float end, float step) {
  if (!(step > 0.0f)) return 0;
  // Start 0, end 1 and step 0.3 give 1.3 / 0.3 = 4.33, so 4 lines: 0, 0.3, 0.6 and 0.9.
  const float q = (end - start + step) / step;
  if (!(q > 0.0f)) return 0;
  // A float beyond the range of int must not be converted, hence the cap.
  return q < static_cast<float>(INT_MAX / 2) ? static_cast<int>(q) : INT_MAX / 2;
}

// Interval ends of one pass, written to a unit or kept in a list.
class PassOutput {
 public:
  PassOutput(int axis, int unit, std::vector<BandPoint>& list) : axis_(axis), unit_(unit), list_(list) {}
  void interval(float v, float a, float b) {
    const BandPoint p = axis_ == 1 ? BandPoint{v, a} : BandPoint{a, v};
    const BandPoint q = axis_ == 1 ? BandPoint{v, b} : BandPoint{b, v};
    if (unit_ == 0) {
      list_.push_back(p);
      list_.push_back(q);
      return;
    }
    separator();
    platform::write_unf(unit_, {p.x, p.y, 0.0f});
    platform::write_unf(unit_, {q.x, q.y, 0.0f});
    separator();
  }

 private:
  void separator() { platform::write_unf(unit_, {kPassSeparator, kPassSeparator, kPassSeparator}); }
  int axis_;
  int unit_;
  std::vector<BandPoint>& list_;
};

struct Box {
  float xmin, xmax, ymin, ymax;
};

// v is the coordinate written out, t the one where the cuts are taken; they differ only on a
// retry. rp, first and window_min carry over from line to line.
void sweep(int axis, int n, const float* x, const float* y, const Box& box, float r, float step, int window_size,
           PassOutput& out) {
  SegmentList seg;
  build_segment_list(n, x, y, axis, seg);
  std::vector<float>& key = axis == 1 ? seg.xs : seg.ys;
  if (axis == 1)
    shell_sort_carry(seg.xs, seg.ys, seg.xe, seg.ye);
  else
    shell_sort_carry(seg.ys, seg.xs, seg.xe, seg.ye);

  const float lo = axis == 1 ? box.xmin : box.ymin, hi = axis == 1 ? box.xmax : box.ymax;
  // capsule_line_cuts takes only the direction and the fixed coordinate from these ends and does
  // not clip to them. The margin of 2r keeps the two ends apart even when the box is flat.
  const float across_lo = (axis == 1 ? box.ymin : box.xmin) - 2.0f * r;
  const float across_hi = (axis == 1 ? box.ymax : box.xmax) + 2.0f * r;
  const float start = lo - r + 0.02f, end = hi + r - 0.02f;
  const int lines = line_count(start, end, step);

  float rp = r;
  int counter = 0, first = 0, window_min = 0;
  std::deque<int> window;
  std::vector<BandPoint> cuts;
  std::vector<float> hits, ends;
  float v = start;
  for (int line = 0; line < lines; ++line, v = v + step) {
    if (++counter > kProgressLines) {
      platform::write_list(platform::kConsoleUnit, {" Calculation in progress ..."});
      counter = 0;
    }
    float t = v;
    const float reach = v + rp;
    // Each segment starts at its smaller coordinate, so those starting beyond reach lie wholly
    // past the line. u is the first of them, or the last segment when there is none.
    int u = static_cast<int>(std::upper_bound(key.begin(), key.end(), reach) - key.begin());
    if (u == seg.size()) u = seg.size() - 1;
    bool widened = false;
    for (;;) {
      first = std::max(first, window_min);
      hits.clear();
      bool cut_seen = false;
      for (int k = first; k <= u; ++k) {
        const std::size_t s = static_cast<std::size_t>(k);
        if (axis == 1)
          capsule_line_cuts(rp, t, across_lo, t, across_hi, seg.xs[s], seg.ys[s], seg.xe[s], seg.ye[s], cuts);
        else
          capsule_line_cuts(rp, across_lo, t, across_hi, t, seg.xs[s], seg.ys[s], seg.xe[s], seg.ye[s], cuts);
        if (cuts.empty()) continue;
        if (!cut_seen) {
          cut_seen = true;
          // The window holds the first cut segment of the latest scans. Once it has overflowed,
          // its smallest index becomes the lower limit for later scans, so segments left behind
          // are no longer tested; until then scans start at 0.
          window.push_back(k);
          if (static_cast<int>(window.size()) > window_size) {
            window.pop_front();
            window_min = *std::min_element(window.begin(), window.end());
          }
        }
        // A capsule is convex, so a line meets it in a single interval, and the extremes of the
        // cuts are its ends. Cuts in between are ignored.
        float a = axis == 1 ? cuts[0].y : cuts[0].x, b = a;
        for (const BandPoint& c : cuts) {
          const float w = axis == 1 ? c.y : c.x;
          a = std::min(a, w);
          b = std::max(b, w);
        }
        if (b - a > kMinCut) {
          hits.push_back(a);
          hits.push_back(b);
        }
      }
      if (hits.empty()) break;
      interval_union(hits, ends);
      // Ends pair up in sorted order. They are written at v even if t was moved, and this success
      // resets a radius left widened by an earlier line.
      if (ends.size() % 2 == 0) {
        rp = r;
        for (std::size_t i = 0; i < ends.size(); i += 2) out.interval(v, ends[i], ends[i + 1]);
        break;
      }
      // With step 0.04 the tries go to v + 0.02, v + 0.04 and on to about v + 0.1. With step 1 the
      // first shift, 0.5, is already too far.
      const float shifted = t + step / 2.0f;
      // A shift too small to move a line this far out counts as an exhausted one.
      const bool exhausted = shifted == t || shifted - v > kShiftLimit;
      t = shifted;
      if (!exhausted) continue;
      // A line that began with the wider radius gets no second widening. The flag is needed too:
      // for a large r, r + 0.01 can round back to r, and the loop would not end.
      if (std::fabs(rp - r) >= 0.00001f || widened) break;  // given up; r' stays
      rp = r + kWider;
      widened = true;
      t = v;
    }
  }
}

}  // namespace

void write_pass_header(int unit, float value) { platform::write_unf(unit, {value, 0, 0}); }

void band_raster(int n, const float* x, const float* y, float xmin, float xmax, float ymin, float ymax, float r,
                 float step, int unitX, int unitY, std::vector<BandPoint>& listX, std::vector<BandPoint>& listY) {
  sys::set_fixed(sys::kvnsccs(), kModuleLine);
  const float ratio = step > 0.0f ? r / step : 0.0f;
  // For r 5 and step 0.9 the ratio 5.55 is cut to 5, giving a window of 10 scans.
  const int window_size = (ratio >= 0.0f && ratio < 1.0e8f ? static_cast<int>(ratio) : 100000000) + 5;
  listX.clear();
  listY.clear();
  const Box box = {xmin, xmax, ymin, ymax};
  PassOutput outX(1, unitX, listX), outY(2, unitY, listY);
  sweep(1, n, x, y, box, r, step, window_size, outX);
  sweep(2, n, x, y, box, r, step, window_size, outY);
}

// The cuts come unordered and may repeat or lie inside the capsule, so a caller should use only
// their extremes.
void capsule_line_cuts(float r, float x1, float y1, float x2, float y2, float xs, float ys, float xe, float ye,
                       std::vector<BandPoint>& cuts) {
  cuts.clear();
  const bool vertical = std::fabs(x1 - x2) < 0.00001f;
  const bool horizontal = std::fabs(y1 - y2) < 0.00001f;
  if (!vertical && !horizontal) return;

  const float dx = xe - xs, dy = ye - ys;
  const float len = std::sqrt(dx * dx + dy * dy);
  BandPoint p[5];
  // A segment without length has no direction to offset; its corners go far away and the end discs
  // alone give the cuts.
  if (len < 0.00001f) {
    for (BandPoint& q : p) q = {99999.0f, 99999.0f};
  } else {
    p[0] = {xs - r * dy / len, ys + r * dx / len};
    p[1] = {xe - r * dy / len, ye + r * dx / len};
    const float rx = -dx, ry = -dy;
    p[2] = {xe - r * ry / len, ye + r * rx / len};
    p[3] = {xs - r * ry / len, ys + r * rx / len};
    p[4] = p[0];
  }
  for (int i = 0; i < 4; ++i) {
    const BandPoint& a = p[i];
    const BandPoint& b = p[i + 1];
    if (vertical) {
      const float t = x1;
      if (std::min(a.x, b.x) <= t && t <= std::max(a.x, b.x)) {
        // A side parallel to the line would divide by nearly zero, so its first corner stands for
        // it; the adjoining side supplies the other corner.
        const float cy = std::fabs(b.x - a.x) < 0.00001f ? a.y : a.y + (t - a.x) * (b.y - a.y) / (b.x - a.x);
        cuts.push_back({t, cy});
      }
    } else {
      const float t = y1;
      if (std::min(a.y, b.y) <= t && t <= std::max(a.y, b.y)) {
        const float cx = std::fabs(b.y - a.y) < 0.00001f ? a.x : a.x + (t - a.y) * (b.x - a.x) / (b.y - a.y);
        cuts.push_back({cx, t});
      }
    }
  }
  const float lx = x2 - x1, ly = y2 - y1;
  const bool short_line = std::sqrt(lx * lx + ly * ly) < 1.0e-7f;
  for (const BandPoint e : {BandPoint{xs, ys}, BandPoint{xe, ye}}) {
    const float d = short_line ? 99999.0f : vertical ? std::fabs(e.x - x1) : std::fabs(e.y - y1);
    // Leaving out discs that are barely grazed also keeps the root's argument positive. For r 5
    // and d 3, half is 4.
    if (!(r - 0.001f > d)) continue;
    const float half = std::sqrt(r * r - d * d);
    if (vertical) {
      cuts.push_back({x1, e.y - half});
      cuts.push_back({x1, e.y + half});
    } else {
      cuts.push_back({e.x - half, y1});
      cuts.push_back({e.x + half, y1});
    }
  }
}

void build_segment_list(int n, const float* x, const float* y, int axis, SegmentList& s) {
  s = SegmentList{};
  for (int i = 0; i + 1 < n; ++i) {
    if (!is_point(x[i]) || !is_point(x[i + 1])) continue;
    const float ci = axis == 1 ? x[i] : y[i], cj = axis == 1 ? x[i + 1] : y[i + 1];
    const int a = ci < cj ? i : i + 1, b = ci < cj ? i + 1 : i;
    s.xs.push_back(x[a]);
    s.ys.push_back(y[a]);
    s.xe.push_back(x[b]);
    s.ye.push_back(y[b]);
  }
}

// For (0, 4), (3, 7) and (10, 12), 3 lies inside the first pair and 4 inside the second, so the
// ends are 0, 7, 10 and 12.
void interval_union(const std::vector<float>& pairs, std::vector<float>& ends) {
  const std::size_t m = pairs.size() / 2;
  // A value is dropped when it lies strictly inside another pair: among the pairs that begin
  // below it, the one reaching farthest (other than its own) must end above it.
  std::vector<std::size_t> order(m);
  for (std::size_t i = 0; i < m; ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return pairs[2 * a] < pairs[2 * b]; });
  std::vector<float> los(m);
  struct Reach {
    // hi1 is the farthest end so far and who1 its pair; hi2 is the farthest among the others,
    // needed so that a pair is not measured against itself.
    float hi1, hi2;
    std::size_t who1;
  };
  std::vector<Reach> best(m);
  Reach run = {-INFINITY, -INFINITY, m};
  for (std::size_t k = 0; k < m; ++k) {
    const std::size_t p = order[k];
    los[k] = pairs[2 * p];
    const float hi = pairs[2 * p + 1];
    if (hi > run.hi1) {
      run.hi2 = run.hi1;
      run.hi1 = hi;
      run.who1 = p;
    } else if (hi > run.hi2) {
      run.hi2 = hi;
    }
    best[k] = run;
  }
  std::vector<float> kept;
  for (std::size_t p = 0; p < m; ++p) {
    for (int side = 0; side < 2; ++side) {
      const float v = pairs[2 * p + static_cast<std::size_t>(side)];
      // Counts the pairs that begin strictly below v, so best[below - 1] covers just those.
      const std::size_t below = static_cast<std::size_t>(std::lower_bound(los.begin(), los.end(), v) - los.begin());
      bool inside = false;
      if (below > 0) {
        const Reach& b = best[below - 1];
        inside = (b.who1 != p ? b.hi1 : b.hi2) > v;
      }
      if (!inside) kept.push_back(v);
    }
  }
  // Pairs (0, 1) and (1.0005, 2) keep all four values, but 1 and 1.0005 then merge: three ends,
  // the odd case that sweep retries.
  shell_sort(kept);
  ends.clear();
  for (std::size_t i = 0; i < kept.size(); ++i)
    if (i + 1 == kept.size() || !(kept[i + 1] - kept[i] < kMerge)) ends.push_back(kept[i]);
}

void shell_sort(std::span<float> values) {
  shell_sort_with(values, [&](std::size_t i, std::size_t j) { std::swap(values[i], values[j]); });
}

// a, b and c must be at least as long as keys, since they are indexed with the same positions.
void shell_sort_carry(std::span<float> keys, std::span<float> a, std::span<float> b, std::span<float> c) {
  shell_sort_with(keys, [&](std::size_t i, std::size_t j) {
    std::swap(keys[i], keys[j]);
    std::swap(a[i], a[j]);
    std::swap(b[i], b[j]);
    std::swap(c[i], c[j]);
  });
}

}  // namespace bandraster
