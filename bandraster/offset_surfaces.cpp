#include "bandraster/offset_surfaces.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "bandraster/entity_geometry.h"
#include "platform/console.h"
#include "platform/unit_io.h"

namespace bandraster {
namespace {

// Evaluations of one walk of kvngen51: beyond them a surface that never comes within reach
// (a jump at the start point, a range of 0) ends the walk instead of holding it up.
constexpr int kWalkLimit = 1000;

CurvePoint at(const OffsetSurface& s, float u, float v) {
  CurvePoint p{};
  s.point(s.surface, u, v, p);
  return p;
}

float distance(const CurvePoint& a, const CurvePoint& b) {
  return std::sqrt((b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1]) + (b[2] - a[2]) * (b[2] - a[2]));
}

float step_of(float lo, float hi, int steps) { return (hi - lo) / static_cast<float>(std::max(steps, 1)); }

// Steps out from the parameter t0 (where the surface is p0) by a tenth of the range: the first
// point that lies 0.01 to 0.1 from p0, the step halved and the walk begun again while it lies
// farther; the walk goes on while twice t0 exceeds the next parameter.
CurvePoint step_out(const std::function<CurvePoint(float)>& surface, float t0, float range, const CurvePoint& p0) {
  float dt = range / 10.0f;
  float t = t0 + dt;
  CurvePoint p = surface(t);
  for (int n = 0; n < kWalkLimit; ++n) {
    const float gap = distance(p, p0);
    if (gap > 0.1f) {
      dt /= 2.0f;
      if (t0 + dt == t0) break;
      t = t0 + dt;
    } else if (gap >= 0.01f) {
      break;
    } else {
      const float next = t + dt;
      if (!(2.0f * t0 > next) || next == t) break;
      t = next;
    }
    p = surface(t);
  }
  return p;
}

CurvePoint unit_from(const CurvePoint& p, const CurvePoint& q) {
  const float l = distance(p, q);
  return {p[0] + (q[0] - p[0]) / l, p[1] + (q[1] - p[1]) / l, p[2] + (q[2] - p[2]) / l};
}

}  // namespace

CurvePoint offset_point(const OffsetSurface& s, float u, float v) {
  const CurvePoint p = at(s, u, v);
  const float d = s.distance;
  if (std::fabs(d) < 0.01f) return p;
  const float du = step_of(s.umin, s.umax, s.nu), dv = step_of(s.vmin, s.vmax, s.nv);
  float su = 1.0f, sv = 1.0f;
  float uu = u + du, vv = v + dv;
  if (uu > s.umax) uu = u - du, su = -1.0f;
  if (vv > s.vmax) vv = v - dv, sv = -1.0f;
  const OrientedNormal n = normal_of_points(p, at(s, uu, v), at(s, u, vv));
  CurvePoint dir = n.n;
  float along = su * static_cast<float>(n.orientation) * sv * d;
  if (n.orientation == 0) {
    dir = kvngen51(s);
    along = d;
  }
  return {p[0] + along * dir[0], p[1] + along * dir[1], p[2] + along * dir[2]};
}

CurvePoint kvngen51(const OffsetSurface& s) {
  const CurvePoint p0 = at(s, s.ua, s.va);
  const CurvePoint pu = step_out([&](float u) { return at(s, u, s.va); }, s.ua, s.umax - s.umin, p0);
  const CurvePoint pv = step_out([&](float v) { return at(s, s.ua, v); }, s.va, s.vmax - s.vmin, p0);
  // The found points lie at most 0.1 away, where the cross product of the edges could never
  // reach the 0.02 that the normal asks for; their directions are taken instead.
  OrientedNormal n = normal_of_points(p0, pu, pv);
  if (n.orientation == 0 && distance(p0, pu) >= 0.01f && distance(p0, pv) >= 0.01f && distance(pu, pv) >= 0.01f)
    n = normal_of_points(p0, unit_from(p0, pu), unit_from(p0, pv));
  if (n.orientation == 0) {
    platform::con_list("Software error offset surface kvngen51");
    platform::write_fmt(platform::kErrorUnit, "(a)", {" Software error  offset surface kvngen51 "});
    platform::write_list(platform::kErrorUnit, {p0[0], p0[1], p0[2], pu[0], pu[1], pu[2], pv[0], pv[1], pv[2], n.n[0],
                                                n.n[1], n.n[2], n.orientation});
    return {0.0f, 0.0f, 0.0f};
  }
  const float k = static_cast<float>(n.orientation);
  return {k * n.n[0], k * n.n[1], k * n.n[2]};
}

}  // namespace bandraster
