/*
 * Approximates the largest circle inside a region by trying points on rings about the middle of
 * its box and keeping the one farthest from the edges. The plain form first thins a long outline
 * to limit the work and closes it, while the island form uses its contours as given. Both end in
 * the same search, so the answer is only as fine as the rings.
 */
#include "bandraster/inscribed_circle.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "bandraster/contour_tests.h"
#include "platform/console.h"
#include "sys/markers.h"

namespace maths {
namespace {

// Index ranges [first, last) of the contours of a region.
struct Range {
  std::size_t first, last;
};

bool inside_region(Point2 p, std::span<const float> x, std::span<const float> y,
                   const std::vector<Range>& contours) {
  int below = 0, above = 0;
  for (const Range& c : contours) {
    for (std::size_t j = c.first; j + 1 < c.last; ++j) {
      const int s = crossing_side({x[j], y[j]}, {x[j + 1], y[j + 1]}, p);
      below += s == 1;
      above += s == -1;
    }
  }
  // The parity is taken over all contours together. A point in an island has one edge of the
  // island and one of the outline below it, 2 in all, and is rejected.
  return below % 2 == 1 && above % 2 == 1;
}

float distance_to_region(Point2 p, std::span<const float> x, std::span<const float> y,
                         const std::vector<Range>& contours) {
  float best = 1000000.0f;
  const Point3 p3 = lift(p);
  for (const Range& c : contours) {
    for (std::size_t j = c.first; j + 1 < c.last; ++j) {
      const Point3 a{x[j], y[j], 0.0f}, b{x[j + 1], y[j + 1], 0.0f};
      Point3 f;
      const bool foot = x[j] < sys::kUndefinedThreshold && x[j + 1] < sys::kUndefinedThreshold &&
                        project_on_segment(p3, a, b, f) == 1;
      // When the foot is off the edge only its start a is measured, since b is the start of the
      // next edge. This relies on closed contours, where the last point repeats the first.
      best = std::min(best, distance_3d(p3, foot ? f : a));
    }
  }
  return best;
}

Circle search(const InsideBox& box, std::span<const float> x, std::span<const float> y,
              const std::vector<Range>& contours) {
  Circle best{{0.0f, 0.0f}, kNoCircle};
  const float w = box.xmax - box.xmin, h = box.ymax - box.ymin;
  const Point2 m{(box.xmin + box.xmax) / 2.0f, (box.ymin + box.ymax) / 2.0f};
  const float r0 = 0.005f * std::max(w, h);
  const float reach = std::sqrt((w / 2.0f) * (w / 2.0f) + (h / 2.0f) * (h / 2.0f));
  // A box of 40 by 30 has reach 25, so the rings lie 1.25 apart from 0.2 to 23.95. If the box
  // shrinks to a point, dr is 0 and only the limit of 1000 ends the loop.
  const float dr = reach / 20.0f;
  for (int s = 1; s <= 1000; ++s) {
    const float q = static_cast<float>(s - 1) * dr + r0;
    if (!(q <= reach)) break;
    for (int deg = 0; deg <= 360; deg += 5) {
      const float a = static_cast<float>(deg) * 3.14159f / 180.0f;
      const Point2 p{m.x + q * std::cos(a), m.y + q * std::sin(a)};
      if (p.x < box.xmin || p.x > box.xmax || p.y < box.ymin || p.y > box.ymax) continue;
      if (!inside_region(p, x, y, contours)) continue;
      const float d = distance_to_region(p, x, y, contours);
      best.r = std::max(best.r, d);
      // This also holds on a tie, so the last of several equally distant points becomes the
      // centre.
      if (best.r == d) best.centre = p;
    }
  }
  return best;
}

}  // namespace

Circle inscribed_circle(std::span<const float> x, std::span<const float> y) {
  const std::size_t n = std::min(x.size(), y.size());
  if (n < 3) return {{0.0f, 0.0f}, kNoCircle};
  if (n > 5000) platform::stop_with_text("nn > 5000");
  x = x.first(n);
  y = y.first(n);
  const InsideBox box = inside_box(x, y);
  // The division is between integers: 2500 points give 0.02 + 2 * 0.02 = 0.06.
  const float start = n > 999 ? 0.02f + static_cast<float>(n / 1000) * 0.02f : 0.02f;
  const std::vector<float> z(n, 0.0f);
  std::vector<float> wx, wy, wz;
  float change = 0.0f;
  simplify_polyline(start, x, y, z, wx, wy, wz, &change);
  if (wx.size() > 498) {
    // The tolerance grows by 0.02 until at most 498 points are left. Every step that stays
    // below the next tolerance where the points could change gives these points again, so
    // those steps are only counted. Where the steps stop growing first, every later one would
    // give these points for ever: the search then takes the contour as simplified at the start.
    std::vector<float> first_x = wx, first_y = wy;
    float tol = start;
    bool stalled = false;
    while (wx.size() > 498 && !stalled) {
      do {
        const float next = tol + 0.02f;
        // Once tol reaches 524288, neighbouring floats are 0.0625 apart and adding 0.02 changes
        // nothing.
        stalled = next == tol;
        tol = next;
      } while (!stalled && tol < change);
      if (!stalled) simplify_polyline(tol, x, y, z, wx, wy, wz, &change);
    }
    if (stalled) {
      wx.swap(first_x);
      wy.swap(first_y);
    }
  }
  // The search takes edges only between neighbouring points, so without the repeated first point
  // the closing edge would be missing.
  if (wx.front() != wx.back() || wy.front() != wy.back()) {
    wx.push_back(wx.front());
    wy.push_back(wy.front());
  }
  return search(box, wx, wy, {{0, wx.size()}});
}

Circle inscribed_circle_islands(std::span<const float> x, std::span<const float> y,
                                std::span<const int> ends) {
  const std::size_t n = std::min(x.size(), y.size());
  x = x.first(n);
  y = y.first(n);
  std::vector<Range> contours;
  std::size_t first = 0;
  for (int e : ends) {
    // Each end is the index just past its contour: ends 5 and 9 give [0,5) and [5,9). Negative or
    // falling ends yield an empty range and large ones stop at n.
    const std::size_t last = std::clamp<std::size_t>(static_cast<std::size_t>(std::max(e, 0)), first, n);
    contours.push_back({first, last});
    first = last;
  }
  return search(inside_box(x, y), x, y, contours);
}

}  // namespace maths
