#pragma once
// Offset surfaces: a surface point moved by the offset distance along the surface normal,
// the normal found from neighbouring surface points.
#include "bandraster/entity_eval.h"
#include "bandraster/surface_eval.h"

namespace bandraster {

// The point of the surface of index surface at (u, v).
using SurfacePointRoutine = void (*)(int surface, float u, float v, CurvePoint& point);

// The offset parameters of a surface.
struct OffsetSurface {
  int surface = 0;
  SurfacePointRoutine point = store_surface_point;
  float distance = 0.0f;
  float umin = 0.0f, umax = 1.0f, vmin = 0.0f, vmax = 1.0f;
  int nu = 10, nv = 10;        // steps over the ranges (fewer than 1 count as 1)
  float ua = 0.0f, va = 0.0f;  // where kvngen51 looks for a normal
};

// The surface point at (u, v) moved by the distance along the normal of the surface's
// parameterisation (the direction of dP/du x dP/dv). The normal comes from the points one
// step on in u and in v (a step back at the end of a range); where these give none, from
// kvngen51. A distance below 0.01 in size leaves the point where it is.
CurvePoint offset_point(const OffsetSurface& s, float u, float v);

// The unit normal at (ua, va) from two points found by stepping out from it in u and in v
// until one lies 0.01 to 0.1 away (a tenth of the range first, halved while the point lies
// farther). None: "Software error offset surface kvngen51" on the console, the points and
// the normal on unit 0, and a zero normal.
CurvePoint kvngen51(const OffsetSurface& s);

}  // namespace bandraster
