#include "tests/support/tool_height_oracle.h"

#include <algorithm>
#include <cmath>

namespace testkit {

namespace {

struct P3 {
  double x, y, z;
};

bool is_break(const Point3f& p) { return p.x >= 90000.0f; }

P3 to_p3(const Point3f& p) { return {p.x, p.y, p.z}; }

// The segments of a facet: consecutive points of which neither is a break.
template <typename F>
void for_each_edge(const BaseFacet& f, F&& fn) {
  for (size_t k = 0; k + 1 < f.points.size(); ++k)
    if (!is_break(f.points[k]) && !is_break(f.points[k + 1])) fn(to_p3(f.points[k]), to_p3(f.points[k + 1]));
}

struct Axis {
  double x, y;
  double corner, flat;

  double reach() const { return corner + flat; }
  // The height of the corner-centre circle above a point at horizontal distance d; below 0
  // when the point is out of reach.
  double profile(double d) const {
    if (d <= flat) return corner;
    const double u = d - flat;
    if (u > corner) return -1.0;
    return std::sqrt(std::max(corner * corner - u * u, 0.0));
  }
  double distance(double px, double py) const { return std::hypot(px - x, py - y); }
};

void raise(Drop& d, double z, Contact c) {
  if (z > d.z) d = {z, c};
}

void drop_on_vertex(const P3& p, const Axis& a, Drop& best) {
  const double h = a.profile(a.distance(p.x, p.y));
  if (h >= 0) raise(best, p.z + h, Contact::vertex);
}

// The highest position along an edge. Over the stretch of the edge in reach, z plus the
// profile is the sum of a linear function and a concave non-increasing function of a convex
// one (the distance), hence concave: a golden-section search converges on its maximum.
void drop_on_edge(const P3& a, const P3& b, const Axis& ax, Drop& best) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double wx = a.x - ax.x, wy = a.y - ax.y;
  const double qa = dx * dx + dy * dy, qb = wx * dx + wy * dy, qc = wx * wx + wy * wy - ax.reach() * ax.reach();
  if (qa < 1e-24) return;  // a vertical edge: its vertices hold the tool
  const double disc = qb * qb - qa * qc;
  if (disc < 0) return;
  const double root = std::sqrt(disc);
  double lo = std::max(0.0, (-qb - root) / qa), hi = std::min(1.0, (-qb + root) / qa);
  if (lo > hi) return;
  const auto f = [&](double t) {
    const double h = ax.profile(ax.distance(a.x + t * dx, a.y + t * dy));
    return h < 0 ? kDropNothing : a.z + t * (b.z - a.z) + h;
  };
  const double g = (std::sqrt(5.0) - 1) / 2;
  double t1 = hi - g * (hi - lo), t2 = lo + g * (hi - lo);
  double f1 = f(t1), f2 = f(t2);
  for (int i = 0; i < 200 && hi - lo > 1e-15; ++i) {
    if (f1 < f2) {
      lo = t1;
      t1 = t2;
      f1 = f2;
      t2 = lo + g * (hi - lo);
      f2 = f(t2);
    } else {
      hi = t2;
      t2 = t1;
      f2 = f1;
      t1 = hi - g * (hi - lo);
      f1 = f(t1);
    }
  }
  // A maximum at an end of the edge is the vertex's contact, which is counted there.
  const double t = (lo + hi) / 2;
  if (t > 1e-9 && t < 1 - 1e-9) raise(best, std::max({f1, f2, f(t)}), Contact::edge);
}

// Even-odd test of (x, y) against the facet's segments projected on XY.
bool inside_xy(const BaseFacet& f, double x, double y) {
  bool in = false;
  for_each_edge(f, [&](const P3& a, const P3& b) {
    if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) in = !in;
  });
  return in;
}

void drop_on_facet(const BaseFacet& f, const Axis& ax, Drop& best) {
  // The plane from the points themselves (Newell's method), turned upward.
  double nx = 0, ny = 0, nz = 0;
  bool any = false;
  P3 q{};
  for_each_edge(f, [&](const P3& a, const P3& b) {
    if (!any) q = a;
    any = true;
    nx += (a.y - b.y) * (a.z + b.z);
    ny += (a.z - b.z) * (a.x + b.x);
    nz += (a.x - b.x) * (a.y + b.y);
  });
  const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
  if (!any || len == 0) return;
  const double up = nz < 0 ? -len : len;
  nx /= up, ny /= up, nz /= up;
  if (nz < 1e-9) return;  // a wall: its top edge holds the tool
  const double hl = std::hypot(nx, ny);
  const double hx = hl > 0 ? nx / hl : 0, hy = hl > 0 ? ny / hl : 0;
  const double px = ax.x - ax.flat * hx - ax.corner * nx, py = ax.y - ax.flat * hy - ax.corner * ny;
  if (!inside_xy(f, px, py)) return;
  const double pz = q.z - (nx * (px - q.x) + ny * (py - q.y)) / nz;
  raise(best, pz + ax.corner * nz, Contact::facet);
}

}  // namespace

Drop exact_drop(const std::vector<BaseFacet>& facets, double x, double y, const DropTool& tool) {
  const Axis body{x, y, tool.corner, tool.flat};
  const Axis spheres{x, y, tool.edge_corner >= 0 ? tool.edge_corner : tool.corner, tool.flat};
  const double reach = std::max(body.reach(), spheres.reach());
  Drop best;
  for (const BaseFacet& f : facets) {
    // Facets wholly out of reach in X or Y add nothing.
    double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
    for (const Point3f& p : f.points) {
      if (is_break(p)) continue;
      x0 = std::min<double>(x0, p.x), x1 = std::max<double>(x1, p.x);
      y0 = std::min<double>(y0, p.y), y1 = std::max<double>(y1, p.y);
    }
    if (x0 > x + reach || x1 < x - reach || y0 > y + reach || y1 < y - reach) continue;
    for (const Point3f& p : f.points)
      if (!is_break(p)) drop_on_vertex(to_p3(p), spheres, best);
    for_each_edge(f, [&](const P3& a, const P3& b) { drop_on_edge(a, b, spheres, best); });
    drop_on_facet(f, body, best);
  }
  return best;
}

bool edge_in_band(const std::vector<BaseFacet>& facets, double x, double y, double inner, double outer) {
  bool found = false;
  for (const BaseFacet& f : facets) {
    for_each_edge(f, [&](const P3& a, const P3& b) {
      const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
      const double t = len2 > 0 ? std::clamp(((x - a.x) * dx + (y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
      const double nearest = std::hypot(a.x + t * dx - x, a.y + t * dy - y);
      const double farthest = std::max(std::hypot(a.x - x, a.y - y), std::hypot(b.x - x, b.y - y));
      if (nearest <= outer && farthest > inner) found = true;
    });
    if (found) return true;
  }
  return false;
}

}  // namespace testkit
