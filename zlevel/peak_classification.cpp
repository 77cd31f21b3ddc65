#include "zlevel/peak_classification.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "zlevel/geometry_utils.h"

namespace zlevel {
namespace {

// Polyline points closer than this to the one before them in x and in y are left out.
constexpr float kPolylineStep = 0.01f;

// A segment fitted to points (u, v) with v a function of u, and the largest distance of the
// points from it.
struct Fit {
  float u0 = 0.0f, v0 = 0.0f, u1 = 0.0f, v1 = 0.0f;
  float worst = -9999.0f;
};

Fit fit_line(const std::vector<float>& u, const std::vector<float>& v) {
  const size_t n = u.size();
  float su = 0.0f, sv = 0.0f, suv = 0.0f, suu = 0.0f;
  float umin = 99999.0f, umax = -99999.0f;
  for (size_t k = 0; k < n; ++k) {
    su += u[k];
    sv += v[k];
    suv += u[k] * v[k];
    suu += u[k] * u[k];
    umin = std::min(umin, u[k]);
    umax = std::max(umax, u[k]);
  }
  const double count = static_cast<double>(n);
  const double num = static_cast<double>(su) * sv - count * suv;
  const double den = static_cast<double>(su) * su - count * suu;
  Fit f;
  // Single-precision sums can lose x that differ by a rounding step: no slope, the vertical.
  if (umax == umin || den == 0.0) {
    float vmin = 99999.0f, vmax = -99999.0f;
    for (float value : v) {
      vmin = std::min(vmin, value);
      vmax = std::max(vmax, value);
    }
    f = {umin, vmin, umin, vmax};
  } else {
    const float m = static_cast<float>(num / den);
    const float b = (sv - m * su) / static_cast<float>(n);
    f = {umin, m * umin + b, umax, m * umax + b};
  }
  for (size_t k = 0; k < n; ++k) {
    float pu = u[k], pv = v[k];
    int status;
    f.worst = std::max(f.worst, nearest_on_segment(f.u0, f.v0, f.u1, f.v1, pu, pv, status));
  }
  return f;
}

// The contour's ends in order, each after the first only when it moved by more than
// kPolylineStep; false (nothing written) when they all stay at the first.
bool add_polyline(std::vector<Point3>& out, const std::vector<float>& xs, const std::vector<float>& ys) {
  std::vector<Point3> line{Point3(xs[0], ys[0], 0.0f)};
  for (size_t k = 1; k < xs.size(); ++k)
    if (std::fabs(xs[k] - line.back().x) > kPolylineStep || std::fabs(ys[k] - line.back().y) > kPolylineStep)
      line.emplace_back(xs[k], ys[k], 0.0f);
  if (line.size() < 2) return false;
  out.insert(out.end(), line.begin(), line.end());
  out.emplace_back(kPolylineEnd, kPolylineEnd, kPolylineEnd);
  return true;
}

}  // namespace

int next_residual_contour(Niveau& residual, std::vector<float>& xs, std::vector<float>& ys) {
  xs.clear();
  ys.clear();
  for (int i = 0; i < residual.count(); ++i) {
    Contour& c = *residual.get(i);
    if (c.type() != 0) continue;
    c.set_type(2);
    for (int j = 0; j < c.count(); ++j) {
      const Courbe& curve = *c.get(j);
      if (curve.is_empty()) continue;
      const Point2& first = *curve.get(0);
      const Point2& end = *curve.get(curve.count() < 4 ? 1 : 3);
      xs.push_back(first.x);
      ys.push_back(first.y);
      xs.push_back(end.x);
      ys.push_back(end.y);
    }
    return 1;
  }
  return 0;
}

int build_peak_passes(PeakPasses& passes, Niveau& residual, float radius, float corner_radius) {
  passes = PeakPasses();
  const float w = radius - corner_radius;
  std::vector<float> xs, ys;
  while (next_residual_contour(residual, xs, ys) == 1) {
    if (xs.empty()) continue;
    if (xs.size() <= 2) {
      passes.points.emplace_back(xs[0], ys[0], 0.0f);
      continue;
    }
    const Fit by_x = fit_line(xs, ys);
    const Fit by_y = fit_line(ys, xs);
    if (by_x.worst > w && by_y.worst > w) {
      // Ends that all lie within the step of the first make one point, not an empty pass.
      if (!add_polyline(passes.polylines, xs, ys)) passes.points.emplace_back(xs[0], ys[0], 0.0f);
      continue;
    }
    Point3 a, b;
    if (by_x.worst < by_y.worst) {
      a = Point3(by_x.u0, by_x.v0, 0.0f);
      b = Point3(by_x.u1, by_x.v1, 0.0f);
    } else {
      a = Point3(by_y.v0, by_y.u0, 0.0f);
      b = Point3(by_y.v1, by_y.u1, 0.0f);
    }
    if (dist2d(a.x, a.y, b.x, b.y) <= w / 2.0f) {
      passes.points.emplace_back((a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f, 0.0f);
    } else {
      passes.segments.push_back(a);
      passes.segments.push_back(b);
    }
  }
  return 0;
}

}  // namespace zlevel
