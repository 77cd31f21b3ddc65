#include "tests/support/tool_height_oracle.h"

#include <algorithm>
#include <cmath>

namespace testkit {

namespace {

struct Contact {
  double cx, cy, corner, flat, reach;
  double best = kOracleNothing;

  void add(double px, double py, double pz) {
    const double d = std::hypot(px - cx, py - cy);
    if (d > reach) return;
    const double h = d <= flat ? corner : std::sqrt(std::max(corner * corner - (d - flat) * (d - flat), 0.0));
    best = std::max(best, pz + h);
  }
};

// Even-odd test of (x, y) against the facet's outline projected on XY.
bool inside_xy(const std::vector<Point3f>& p, double x, double y) {
  bool in = false;
  for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
    const double xi = p[i].x, yi = p[i].y, xj = p[j].x, yj = p[j].y;
    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
  }
  return in;
}

void sample_facet(const BaseFacet& f, Contact& c, const OracleSampling& s) {
  const auto& p = f.points;
  // A facet wholly out of the tool's reach in X or Y has nothing to add.
  double bx0 = 1e30, bx1 = -1e30, by0 = 1e30, by1 = -1e30;
  for (const auto& v : p) {
    if (v.x >= 90000.0f) return;  // breaks are not sampled: the oracle takes whole polygons
    bx0 = std::min<double>(bx0, v.x), bx1 = std::max<double>(bx1, v.x);
    by0 = std::min<double>(by0, v.y), by1 = std::max<double>(by1, v.y);
  }
  if (bx0 > c.cx + c.reach || bx1 < c.cx - c.reach || by0 > c.cy + c.reach || by1 < c.cy - c.reach) return;
  for (size_t k = 0; k + 1 < p.size(); ++k) {
    const Point3f a = p[k], b = p[k + 1];
    const double len = std::sqrt(double(b.x - a.x) * (b.x - a.x) + double(b.y - a.y) * (b.y - a.y) +
                                 double(b.z - a.z) * (b.z - a.z));
    const int n = std::max(1, static_cast<int>(std::ceil(len / s.edge)));
    for (int j = 0; j <= n; ++j) {
      const double t = double(j) / n;
      c.add(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z));
    }
  }
  // The interior, through the plane's height over XY; a facet standing on edge has none that
  // its top edge does not beat.
  const double nx = f.normal.x, ny = f.normal.y, nz = f.normal.z;
  if (std::fabs(nz) < 1e-6) return;
  const Point3f q = p.front();
  const auto z_at = [&](double x, double y) { return q.z - (nx * (x - q.x) + ny * (y - q.y)) / nz; };
  const double x0 = std::max(bx0, c.cx - c.reach), x1 = std::min(bx1, c.cx + c.reach);
  const double y0 = std::max(by0, c.cy - c.reach), y1 = std::min(by1, c.cy + c.reach);
  for (double x = x0; x <= x1; x += s.interior)
    for (double y = y0; y <= y1; y += s.interior)
      if (inside_xy(p, x, y)) c.add(x, y, z_at(x, y));
  if (c.flat > 0) {
    for (int k = 0; k < s.circle; ++k) {
      const double a = 2 * M_PI * k / s.circle;
      const double x = c.cx + c.flat * std::cos(a), y = c.cy + c.flat * std::sin(a);
      if (inside_xy(p, x, y)) c.add(x, y, z_at(x, y));
    }
  }
}

}  // namespace

float oracle_height(const std::vector<BaseFacet>& facets, float x, float y, float corner, float flat,
                    const OracleSampling& sampling) {
  Contact c{x, y, corner, flat, std::max(0.0, double(corner)) + flat};
  for (const auto& f : facets) sample_facet(f, c, sampling);
  return static_cast<float>(c.best);
}

}  // namespace testkit
