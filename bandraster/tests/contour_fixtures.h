#pragma once
// Plane point lists for the tests of the contour routines: parallel arrays with the helpers
// to build closed contours.
#include <cmath>
#include <vector>

namespace fixtures {

struct Poly {
  std::vector<float> x, y;
  void add(float px, float py) {
    x.push_back(px);
    y.push_back(py);
  }
  void append(const Poly& o) {
    x.insert(x.end(), o.x.begin(), o.x.end());
    y.insert(y.end(), o.y.begin(), o.y.end());
  }
  Poly reversed() const { return {{x.rbegin(), x.rend()}, {y.rbegin(), y.rend()}}; }
};

// Counter-clockwise, closed by its first point.
inline Poly rect(float x0, float y0, float x1, float y1) { return {{x0, x1, x1, x0, x0}, {y0, y0, y1, y1, y0}}; }

// n sides, counter-clockwise, closed by its first point.
inline Poly circle(float cx, float cy, float r, int n) {
  Poly p;
  for (int i = 0; i <= n; ++i) {
    const double a = 2 * M_PI * (i % n) / n;
    p.add(static_cast<float>(cx + r * std::cos(a)), static_cast<float>(cy + r * std::sin(a)));
  }
  return p;
}

}  // namespace fixtures
