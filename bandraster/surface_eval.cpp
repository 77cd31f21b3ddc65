/*
 * Computes points on ruled surfaces and surfaces of revolution from the words of their store
 * blocks. evsurf picks the formula by block type. For revolutions, the profile point and the
 * rotation of the last call stay in one process-wide state, so a walk over a grid recomputes only
 * the parameter that changed. The same state holds the current surface record, and a reset clears
 * both.
 */
#include "bandraster/surface_eval.h"

#include <cmath>

#include "bandraster/entity_stops.h"
#include "bandraster/entity_store.h"

namespace bandraster {
namespace {

// The last profile point (in the axis frame) and rotation of a surface of revolution.
struct RevolutionCache {
  bool refresh = true;
  int surface = 0;
  CurvePoint profile{};
  float cos_v = 1.0f, sin_v = 0.0f;
};

struct SurfaceState {
  RevolutionCache revolution;
  SurfaceRecord record;
} surface_state;

// A curve of a surface: a block at the surface's address plus rel, or the reader's current
// curve of type -rel.
CurvePoint curve_point(int a, int rel, float t) {
  if (rel > 0) return evcrb(a + rel, t);
  return crbxyz(-rel, t);
}

void transform_at(int word, float* m) {
  for (int i = 0; i < 12; ++i) m[i] = store_word(word + i);
}

CurvePoint ruled_point(int a, float u, float v) {
  // Maps u from 0..1 onto the curve's own range: with 2 and 6 stored, u = 0.25 gives 3.
  const float t1 = store_word(a + 3) + (store_word(a + 4) - store_word(a + 3)) * u;
  const float t2 = store_word(a + 5) + (store_word(a + 6) - store_word(a + 5)) * u;
  const CurvePoint p1 = curve_point(a, store_int(a + 7), t1);
  const CurvePoint p2 = curve_point(a, store_int(a + 8), t2);
  CurvePoint p;
  for (int k = 0; k < 3; ++k) p[k] = (1.0f - v) * p1[k] + v * p2[k];
  return p;
}

// A flag left false makes the matching parameter ignored in favour of the cached value, so the
// caller must set it whenever u or v changes. A block rewritten at the same address is not noticed
// either.
CurvePoint revolution_point(int a, float u, float v, bool new_u, bool new_v) {
  RevolutionCache& cache = surface_state.revolution;
  const bool refresh = cache.refresh || cache.surface != a;
  if (new_u || refresh) {
    float into[12];
    transform_at(a + 16, into);
    cache.profile = apply_transform(into, curve_point(a, store_int(a + 41), u));
  }
  if (new_v || refresh) {
    cache.cos_v = std::cos(v);
    cache.sin_v = std::sin(v);
  }
  // Marked only now, when both cached parts belong to surface a.
  cache.refresh = false;
  cache.surface = a;
  const CurvePoint& q = cache.profile;
  const CurvePoint turned = {cache.cos_v * q[0] - cache.sin_v * q[1], cache.sin_v * q[0] + cache.cos_v * q[1], q[2]};
  float back[12];
  transform_at(a + 28, back);
  return apply_transform(back, turned);
}

}  // namespace

CurvePoint evsurf(int address, float u, float v, bool new_u, bool new_v) {
  const int type = btbtyp(address);
  switch (type) {
    case kTypeRuled:
      return ruled_point(address, u, v);
    case kTypeRevolution:
      return revolution_point(address, u, v, new_u, new_v);
    default:
      entity_fatal("evsurf", "type % unknown", {type});
  }
}

// The caller fills in address and type through this reference before using evsurf_current; a reset
// assigns to the same object, so the reference stays valid.
SurfaceRecord& current_surface() { return surface_state.record; }

CurvePoint evsurf_current(float u, float v, bool new_u, bool new_v) {
  const SurfaceRecord& s = surface_state.record;
  chktpb(s.address, s.type);
  return evsurf(s.address, u, v, new_u, new_v);
}

void store_surface_point(int surface, float u, float v, CurvePoint& point) {
  // Both flags are set because the signature has no room for them. The call also replaces the
  // cached profile and rotation, which a later evsurf with false flags would pick up.
  point = evsurf(surface, u, v, true, true);
}

void reset_surface_eval() { surface_state = SurfaceState{}; }

}  // namespace bandraster
