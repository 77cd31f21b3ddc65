#pragma once
// An independent judge of plane contour results, in double precision: contours split at
// separators, the distance of a point or a segment from a set of contours, and the even-odd
// inside test.
#include <algorithm>
#include <cmath>
#include <vector>

namespace oracle {

struct P {
  double x, y;
};
using Contour = std::vector<P>;

// The contours of a point list; a point with x of 99990 or more ends one.
inline std::vector<Contour> split(const std::vector<float>& x, const std::vector<float>& y) {
  std::vector<Contour> out(1);
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (x[i] >= 99990.0f) {
      if (!out.back().empty()) out.emplace_back();
      continue;
    }
    out.back().push_back({x[i], y[i]});
  }
  if (out.back().empty()) out.pop_back();
  return out;
}

inline double segment_distance(P p, P a, P b) {
  const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
  double t = l2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / l2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// The least distance between the segments ab and cd: 0 when they cross, else the least
// distance of an end from the other segment.
inline double segments_distance(P a, P b, P c, P d) {
  const auto side = [](P o, P p, P q) { return (p.x - o.x) * (q.y - o.y) - (p.y - o.y) * (q.x - o.x); };
  const double s1 = side(a, b, c), s2 = side(a, b, d), s3 = side(c, d, a), s4 = side(c, d, b);
  if (((s1 < 0 && s2 > 0) || (s1 > 0 && s2 < 0)) && ((s3 < 0 && s4 > 0) || (s3 > 0 && s4 < 0))) return 0;
  return std::min({segment_distance(a, c, d), segment_distance(b, c, d), segment_distance(c, a, b),
                   segment_distance(d, a, b)});
}

// The least distance of the segment ab from a set of contours.
inline double distance(P a, P b, const std::vector<Contour>& cs) {
  double best = 1e300;
  for (const Contour& c : cs)
    for (std::size_t i = 0; i + 1 < c.size(); ++i) best = std::min(best, segments_distance(a, b, c[i], c[i + 1]));
  return best;
}

inline double distance(P p, const std::vector<Contour>& cs) {
  double best = 1e300;
  for (const Contour& c : cs)
    for (std::size_t i = 0; i + 1 < c.size(); ++i) best = std::min(best, segment_distance(p, c[i], c[i + 1]));
  return best;
}

// Even-odd over every contour (each taken as closed).
inline bool inside(P p, const std::vector<Contour>& cs) {
  bool in = false;
  for (const Contour& c : cs) {
    for (std::size_t i = 0, n = c.size(); i < n; ++i) {
      const P a = c[i], b = c[(i + 1) % n];
      if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y)) in = !in;
    }
  }
  return in;
}

}  // namespace oracle
