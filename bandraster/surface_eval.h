#pragma once
// Evaluation of the two surface types of the entity store at (u, v): the ruled surface
// (type 13) between two curves and the surface of revolution (type 11) of a profile curve
// about an axis (block layouts in entity_reader.h). A surface's curves are blocks of the
// store or, stored as minus their type, the reader's current curve, which the next curve read
// replaces: such a curve is only good until then, and the two curves of a ruled surface held
// outside the store are one and the same.
#include "bandraster/entity_eval.h"

namespace bandraster {

// The point of the surface block at address at (u, v).
// Ruled: the first curve at t1 = a3 + (a4 - a3) u and the second at t2 = a5 + (a6 - a5) u
// (ai: word a + i), joined by (1 - v) P1 + v P2.
// Revolution: the profile at u taken into the axis frame, turned by v radians about the axis
// (right-handed) and taken back. The profile point is evaluated again only when new_u is set
// and the rotation only when new_v is set; both are after a reset and when the surface is
// another than the one evaluated last.
// Other types: fatal "type % unknown" (evsurf); a bad address as in btbtyp.
CurvePoint evsurf(int address, float u, float v, bool new_u, bool new_v);

// The current surface record: the block of the surface worked on and the type it must have.
struct SurfaceRecord {
  int address = 0;
  int type = 0;
};
SurfaceRecord& current_surface();

// evsurf for the current surface, after checking that its block has the record's type
// (chktpb: fatal "Bloc type % <> %").
CurvePoint evsurf_current(float u, float v, bool new_u, bool new_v);

// A surface point routine for the offset code: the store surface whose block address is
// surface, evaluated afresh at (u, v).
void store_surface_point(int surface, float u, float v, CurvePoint& point);

// Back to the evaluation of a new process (tests): the cache refreshed, the record cleared.
void reset_surface_eval();

}  // namespace bandraster
