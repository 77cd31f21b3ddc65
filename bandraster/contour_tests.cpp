/*
 * Tests one plane contour for containment and turning sense, and thins polylines to fewer points.
 * Containment counts the sides crossed by a vertical line through the point, above and below it;
 * the turning sense comes from that same test, applied to points set just beside sampled sides.
 * Thinning runs angle passes over the whole input first, then a corridor pass over their result.
 * Output3 writes straight into the caller's vectors and is cleared before the input is read, so
 * inputs must not view the output vectors.
 */
#include "bandraster/contour_tests.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace maths {
namespace {

// Turning angles are acute (at most pi / 2) or degenerate (kNoResult), so a tolerance above
// this drops exactly what any larger one drops.
constexpr float kWidestTurn = 2.0f;

constexpr float kFar = 10000000.0f;

std::size_t common_size(std::span<const float> x, std::span<const float> y) {
  return std::min(x.size(), y.size());
}

struct Output3 {
  std::vector<float>& x;
  std::vector<float>& y;
  std::vector<float>& z;
  void clear() {
    x.clear();
    y.clear();
    z.clear();
  }
  void push(Point3 p) {
    x.push_back(p.x);
    y.push_back(p.y);
    z.push_back(p.z);
  }
  void pop() {
    x.pop_back();
    y.pop_back();
    z.pop_back();
  }
  Point3 at(std::size_t i) const { return {x[i], y[i], z[i]}; }
  std::size_t size() const { return x.size(); }
};

struct Input3 {
  std::span<const float> x, y, z;
  std::size_t size() const { return std::min(common_size(x, y), z.size()); }
  Point3 at(std::size_t i) const { return {x[i], y[i], z[i]}; }
};

// One run of the angle pass; false when it gave up at 9999 points (only when allowed to).
bool angle_run(float t, const Input3& in, Output3& out, bool may_give_up) {
  out.clear();
  float a = 0.0f;
  for (std::size_t i = 0; i < in.size(); ++i) {
    const std::size_t m = out.size();
    if (m > 1 && out.x[m - 2] < kContourEnd && out.x[m - 1] < kContourEnd && in.x[i] < kContourEnd) {
      const float e = angle_between(out.at(m - 2), out.at(m - 1), out.at(m - 1), in.at(i));
      // The turn is measured at the last kept point, against the point kept before it. The sum a
      // limits drift: with t = 0.005, three turns of 0.004 bring it to 0.002, 0.004 and 0.006, so
      // the fourth point stays and resets it, while a single dropped turn of 0.01 or more blocks
      // the next drop at once.
      if ((e < t || e > 4.0f) && a < 0.005f) {
        out.pop();
        a += e / 2.0f;
      } else {
        a = 0.0f;
      }
    }
    out.push(in.at(i));
    if (may_give_up && out.size() >= 9999) return false;
  }
  return true;
}

// Each retry starts again from the whole input. From 0.005 the ninth doubling gives 2.56, above
// kWidestTurn, where the run may no longer give up, so the loop ends.
void angle_pass(float tol, const Input3& in, Output3& out) {
  float t = std::max(tol, 0.0001f);
  while (!angle_run(t, in, out, t <= kWidestTurn)) t *= 2.0f;
}

// Distance of w from its foot on the chord s-e, kFar without a foot or for a separator end.
float corridor_distance(Point3 w, Point3 s, Point3 e) {
  // kFar exceeds any ordinary tolerance, so a chord touching a separator counts as leaving the
  // corridor and the separator's neighbours are kept.
  if (s.x >= kContourEnd || e.x >= kContourEnd) return kFar;
  Point3 f;
  if (project_on_segment(w, s, e, f) == 0) return kFar;
  return distance_3d(w, f);
}

}  // namespace

InsideBox inside_box(std::span<const float> x, std::span<const float> y) {
  InsideBox b;
  for (std::size_t i = 0; i < common_size(x, y); ++i) {
    if (x[i] > kContourEnd) continue;
    b.xmin = std::min(b.xmin, x[i]);
    b.xmax = std::max(b.xmax, x[i]);
    b.ymin = std::min(b.ymin, y[i]);
    b.ymax = std::max(b.ymax, y[i]);
  }
  return b;
}

int crossing_side(Point2 a, Point2 b, Point2 t) {
  const float lo = std::min(a.x, b.x), hi = std::max(a.x, b.x);
  // The strict range also leaves out vertical sides, whose lo equals hi.
  if (!(lo < t.x && t.x < hi) || hi > kContourEnd) return 0;
  return edge_side(a, b, t);
}

int point_in_contour(int mode, Point2 p, std::span<const float> x, std::span<const float> y) {
  const std::size_t n = common_size(x, y);
  if (n < 3) return 0;
  Point2 t = p;
  for (std::size_t i = 0; i < n; ++i)
    if (x[i] <= kContourEnd && std::fabs(x[i] - t.x) < 0.001f) t.x += 0.001f;
  if (mode == 0 && !inside_box(x, y).holds(t)) return 0;
  int below = 0, above = 0;
  for (std::size_t j = 0; j + 1 < n; ++j) {
    const int s = crossing_side({x[j], y[j]}, {x[j + 1], y[j + 1]}, t);
    below += s == 1;
    above += s == -1;
  }
  // On a closed contour both counts have the same parity. They differ when the outline is open or
  // a side through t gives 0, and then the point counts as outside.
  const bool inside = below % 2 == 1 && above % 2 == 1;
  return inside == (mode == 0) ? 1 : 0;
}

int contour_orientation(std::span<const float> x, std::span<const float> y, float step) {
  const int n = static_cast<int>(common_size(x, y));
  if (step <= 0.0f) step = 0.2f;
  const float o = std::min(0.1f * step, 1.0f);
  const int stride = n > 50 ? std::max(n / 10, 1) : 1;
  // Rounds (n - 1) / stride up, so j + 1 stays within the list: n = 102 gives stride 10, count 11
  // and a last side from 100 to 101.
  const int count = n >= 2 ? (n + stride - 2) / stride : 0;
  int inside = 0, outside = 0;
  for (int s = 0; s < count; ++s) {
    const int j = s * stride;
    const Point2 a{x[j], y[j]}, b{x[j + 1], y[j + 1]};
    if (distance_3d(lift(a), lift(b)) < 0.1f) continue;
    Point2 a2, b2;
    offset_segment(1, a, b, o, a2, b2);
    const Point2 mid{(a2.x + b2.x) / 2.0f, (a2.y + b2.y) / 2.0f};
    if (point_in_contour(0, mid, x, y) == 1)
      ++inside;
    else
      ++outside;
  }
  // A contour of dense points may have no sampled side of 0.1 or more; its area's sign
  // tells the sense instead of a default that calls every such island an outer contour.
  if (inside + outside == 0) {
    // Twice the signed area, summed in double because the products nearly cancel for small
    // contours far from the origin. A zero area gives 1.
    double area = 0;
    for (int j = 0; j + 1 < n; ++j)
      if (x[j] <= kContourEnd && x[j + 1] <= kContourEnd)
        area += static_cast<double>(x[j]) * y[j + 1] - static_cast<double>(x[j + 1]) * y[j];
    return area < 0 ? -1 : 1;
  }
  return inside < outside ? -1 : 1;
}

void simplify_pass(float tol, std::span<const float> x, std::span<const float> y,
                   std::span<const float> z, std::vector<float>& xo, std::vector<float>& yo,
                   std::vector<float>& zo) {
  Output3 out{xo, yo, zo};
  angle_pass(tol, Input3{x, y, z}, out);
}

void simplify_polyline(float tol, std::span<const float> x, std::span<const float> y,
                       std::span<const float> z, std::vector<float>& xo, std::vector<float>& yo,
                       std::vector<float>& zo, float* change_above) {
  Output3 out{xo, yo, zo};
  out.clear();
  // Only the corridor's comparisons with tol depend on it; the least distance found beyond it
  // is where one of them would turn.
  float change = std::numeric_limits<float>::infinity();
  if (change_above != nullptr) *change_above = change;
  const Input3 in{x, y, z};
  if (in.size() == 0) return;
  std::vector<float> wx, wy, wz;
  Output3 w{wx, wy, wz};
  for (float t = 0.005f;; t += 0.005f) {
    angle_pass(t, in, w);
    if (w.size() < 5000 || t > kWidestTurn) break;
  }
  // At least 1 here, since angle_run pushes every input point and pops at most one before each
  // push.
  const std::size_t k = w.size();
  if (k > 2 && tol >= 0.01f) {
    std::size_t s = 0;
    out.push(w.at(0));
    for (std::size_t e = 1; e < k;) {
      bool left = false;
      for (std::size_t g = s + 1; g < e && !left; ++g) {
        const float away = corridor_distance(w.at(g), w.at(s), w.at(e));
        // Raising tol to just below away would leave this comparison unchanged, so the smallest
        // such distance bounds the tolerances that give the same output.
        left = away > tol;
        if (left) change = std::min(change, away);
      }
      if (left) {
        // The point before e becomes the new anchor and the same e is tried again from it. A
        // failure needs a point between s and e, so s always advances, and it stays below k - 1,
        // so the final push repeats no index.
        s = e - 1;
        out.push(w.at(s));
        e = s + 1;
      } else {
        ++e;
      }
    }
    out.push(w.at(k - 1));
    if (change_above != nullptr) *change_above = change;
  } else {
    // With two points or fewer the corridor pass runs at no tolerance, so the limit stays
    // infinite.
    if (change_above != nullptr && k > 2) *change_above = 0.01f;  // where the corridor pass begins
    xo = wx;
    yo = wy;
    zo = wz;
  }
  const Point3 last = out.at(out.size() - 1), wk = w.at(k - 1);
  if (last.x != wk.x || last.y != wk.y || last.z != wk.z) out.push(wk);
}

void simplify_contour(std::span<const float> x, std::span<const float> y, std::vector<float>& xo,
                      std::vector<float>& yo) {
  const std::vector<float> z(common_size(x, y), 0.0f);
  std::vector<float> zo;
  simplify_polyline(0.2f, x, y, z, xo, yo, zo);
}

}  // namespace maths
