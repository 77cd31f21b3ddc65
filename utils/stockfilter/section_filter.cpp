/*
 * Decides which parts of one stock section survive, by comparing its profile with the sections
 * beside it. The functions work on one shared vector of sample points and must run in order:
 * resample fills it with all points kept, test_points clears flags by distance, clean_flags
 * removes short stretches and marks edges, and section_records turns the flags into output
 * records. The vertex flag decides which kept points are written, so the fine sampling does not
 * swell the model.
 */
#include "utils/stockfilter/section_filter.h"

#include <cmath>

namespace stockfilter {
namespace {

constexpr float kStep = 0.5f;
// Window and reach are multiples of the tool size r: for r = 2 they are 3 and 3.6, and the squared
// distance is compared with 12.96.
constexpr float kWindow = 1.5f;
constexpr float kReach = 1.8f;
constexpr float kShortestKept = 1.0f;
constexpr float kShortestEmpty = 0.2f;

float length(const SamplePoint& p, const SamplePoint& q) {
  const float da = q.a - p.a, dz = q.z - p.z;
  return std::sqrt(da * da + dz * dz);
}

float sq(float du, float da, float dz) { return du * du + da * da + dz * dz; }

// Sets every stretch of points whose flag is `flag` and whose length is below `shortest` to
// the other flag.
void flip_short_stretches(std::vector<SamplePoint>& points, bool flag, float shortest) {
  // A stretch is measured between its own points only, so a single point has length 0 and is
  // flipped. Three points 0.5 apart measure 1.0, which is not below 1.0, and stay.
  const std::size_t n = points.size();
  std::size_t i = 0;
  while (i < n) {
    if (points[i].keep != flag) {
      ++i;
      continue;
    }
    std::size_t j = i;
    float sum = 0.0f;
    while (j + 1 < n && points[j + 1].keep == flag) {
      sum += length(points[j], points[j + 1]);
      ++j;
    }
    if (sum < shortest)
      for (std::size_t k = i; k <= j; ++k) points[k].keep = !flag;
    // Point j + 1 already has the other flag, so the search can resume behind it.
    i = j + 2;  // after the point that ends the stretch
  }
}

}  // namespace

// For p = (0, 1, 2) and the segment (1, 0, 0)-(1, 4, 0) the ends give 6 and 14, t is 0.25, and the
// foot point (1, 1, 0) gives 5, the result.
float segment_distance2(float u, float a, float z, float un, float a1, float z1, float a2, float z2) {
  float best = kFarDistance;
  const float d1 = sq(u - un, a - a1, z - z1);
  const float d2 = sq(u - un, a - a2, z - z2);
  if (d1 < best) best = d1;
  if (d2 < best) best = d2;
  const float ba = a2 - a1, bz = z2 - z1;
  // Both ends lie at un, so the segment has no component across the sections.
  const float len2 = ba * ba + bz * bz;
  // Two equal points have no direction; the test avoids a division by zero and leaves the distance
  // to the ends.
  if (len2 > 0.0f) {
    const float t = ((a - a1) * ba + (z - z1) * bz) / len2;
    if (t >= 0.0f && t <= 1.0f) {
      const float qa = a1 + t * ba, qz = z1 + t * bz;
      const float d = sq(u - un, a - qa, z - qz);
      if (d < best) best = d;
    }
  }
  return best;
}

bool resample(const std::vector<StockPoint>& read, std::vector<SamplePoint>& out) {
  out.clear();
  if (read.empty()) return true;
  // Count first, so that a profile that cannot be real is refused before anything is held.
  std::vector<int> parts(read.size() - 1);
  double total = 1.0;
  for (std::size_t i = 0; i + 1 < read.size(); ++i) {
    const StockPoint p = read[i], q = read[i + 1];
    const float da = q.a - p.a, dz = q.z - p.z;
    const float d = std::sqrt(da * da + dz * dz);
    int m = 1;
    if (!(p.z >= kNoMaterial || q.z >= kNoMaterial)) {
      const float steps = d / kStep;
      // Written as a negation so that a distance that is not a number is refused too, before the
      // cast to int.
      if (!(steps < static_cast<float>(kMaxResampled))) return false;
      m = static_cast<int>(steps) + 1;
      // Each segment with material gets at least one point inside it. A length of 1.2 gives 2.4
      // steps and so 3 parts of 0.4; a length of 0.3 gives 2 parts.
      if (m < 2) m = 2;
    }
    parts[i] = m;
    total += m;
    if (total > static_cast<double>(kMaxResampled)) return false;
  }
  out.reserve(static_cast<std::size_t>(total));
  out.push_back({read[0].a, read[0].z, true, true});
  for (std::size_t i = 0; i + 1 < read.size(); ++i) {
    const StockPoint p = read[i], q = read[i + 1];
    const int m = parts[i];
    for (int j = 1; j < m; ++j) {
      const float t = static_cast<float>(j) / static_cast<float>(m);
      out.push_back({p.a + t * (q.a - p.a), p.z + t * (q.z - p.z), false, true});
    }
    out.push_back({q.a, q.z, true, true});
  }
  const std::size_t n = out.size();
  // clean_flags looks for edges only away from the ends, so the four points at each end are made
  // vertices here. The test for n <= 4 comes first to keep n - 4 from wrapping around.
  for (std::size_t k = 0; k < n; ++k)
    if (n <= 4 || k < 4 || k >= n - 4) out[k].vertex = true;
  return true;
}

// Both the profile and the neighbours must run in rising a: the cursor passes for good over
// segments behind the window, and the search stops at the first one beyond it. The first and last
// points are not tested. A neighbour without points has an empty range and finds nothing.
void test_points(float u, float r, std::vector<SamplePoint>& points, std::array<Neighbour, 2>& neighbours,
                 const PagedPoints& buffer) {
  const float window = kWindow * r;
  const float reach = kReach * r;
  const float threshold = reach * reach;
  for (std::size_t i = 1; i + 1 < points.size(); ++i) {
    const float a = points[i].a, z = points[i].z;
    float found = kFarDistance;
    for (Neighbour& nb : neighbours) {
      for (int j = nb.cursor; j + 1 <= nb.last; ++j) {
        const StockPoint p1 = buffer.get(j), p2 = buffer.get(j + 1);
        if (p2.a < a - window) {
          nb.cursor = j;
          continue;
        }
        if (p1.a > a + window) break;
        if (p1.z >= kNoMaterial || p2.z >= kNoMaterial) continue;
        const float d = segment_distance2(u, a, z, nb.u, p1.a, p1.z, p2.a, p2.z);
        if (d < threshold) {
          found = d;
          break;
        }
      }
      if (found < threshold) break;
    }
    if (found > threshold) points[i].keep = false;
  }
}

void clean_flags(std::vector<SamplePoint>& points) {
  flip_short_stretches(points, true, kShortestKept);
  flip_short_stretches(points, false, kShortestEmpty);
  const std::size_t n = points.size();
  // Edges, from the fourth point to the third from the end.
  for (std::size_t i = 3; i + 3 < n;) {
    if (!points[i - 1].keep && points[i].keep) {
      points[i].vertex = true;
    } else if (points[i - 1].keep && !points[i].keep) {
      points[i - 1].vertex = true;
      // An empty stretch that survived the refill has at least two points, so the step of two
      // passes over no edge.
      i += 2;
      continue;
    }
    ++i;
  }
}

// Kept points at a = 0 and 1, empty ones at 2 and 3 and a kept one at 4, with vertices at 0 and 4,
// give records at 0, 2, 3 and 4, where 2 and 3 carry the edge height. The flags are changed in
// place, and write_display reads them afterwards.
std::vector<StockPoint> section_records(std::vector<SamplePoint>& points) {
  std::vector<StockPoint> out;
  if (points.empty()) return out;
  if (!points.front().keep) out.push_back({points.front().a, kEmptyEdge});
  bool previous_kept = false, open = false;
  for (std::size_t k = 0; k < points.size(); ++k) {
    SamplePoint& p = points[k];
    if (p.z >= kNoMaterial) p.keep = false;
    if (p.keep) {
      if (open) {
        out.push_back({points[k - 1].a, kEmptyEdge});
        open = false;
      }
      if (p.vertex) out.push_back({p.a, p.z});
    } else if (previous_kept) {
      out.push_back({p.a, kEmptyEdge});
      open = true;
    }
    previous_kept = p.keep;
  }
  if (!points.back().keep) out.push_back({points.back().a, kEmptyEdge});
  return out;
}

}  // namespace stockfilter
