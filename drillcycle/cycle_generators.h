#pragma once
// The cycle generators: the hole table of a loaded job turned into the moves of the tool path
// outil<N>.res. drill_holes writes the drilling cycles (types 2, 3 and 4) in nearest-neighbour
// order; bore_holes (circular boring, type 1) and ramp_bore_holes (ramp angle between 0 and 90
// degrees) write a spiral and a final circle per level, hole by hole in table order, and repeat
// the first hole's pass at the deeper levels and at the other holes (pass_files.h). Each first
// raises the hole tops to the material with the tool drops (tool_drop.h).
//
// Angles are in radians from +X toward +Y, multiplied by the rotation sense s where a point is
// placed. Rc = hole radius - tool radius is the circle of the tool centre on the hole wall.
#include <vector>

#include "drillcycle/drill_job.h"
#include "drillcycle/pass_files.h"

namespace drillcycle {

void drill_holes(DrillJob& job, HoleTable& holes);
void bore_holes(DrillJob& job, HoleTable& holes);
void ramp_bore_holes(DrillJob& job, HoleTable& holes);

// The generator of the job: ramp boring whatever the cycle type when the ramp angle lies
// strictly between 0 and 90 degrees, else circular boring for type 1, else drilling.
void run_generator(DrillJob& job, HoleTable& holes);

// A count of moves, levels or points: value truncated toward zero. Beyond 10 million, or not a
// number (a step of zero), the run stops with an error report instead of writing without end.
int cycle_count(double value);

// Where a move goes: one file, or also a second one (the pass file for the first hole).
struct MoveTarget {
  MoveFile* file = nullptr;
  MoveFile* copy = nullptr;
};
void write_move(const MoveTarget& to, float x, float y, float z, int code);

// The drilling cycle of the job's type (truncated) at (x, y) from zs down to zb: 2 plain, 3 peck
// with short retract, 4 peck with full retract; any other type writes nothing.
void drill_cycle(MoveFile& file, const DrillJob& job, float x, float y, float zs, float zb);

// The next hole for the current one (x, y, top): the nearest unvisited hole (the lowest index
// on a tie), marked visited; link is the height of the link to it, the higher of both tops and,
// with drops, of the base drop along the link (capped at the safe Z). Returns its index, -1 when
// none is left.
int next_nearest_hole(HoleTable& holes, float x, float y, float top, const DrillJob& job, bool drops,
                      Hole& next, float& link);

// Points of the circle of radius rho about (cx, cy) with the angular step: n = 2 pi / step
// truncated; point 0 at angle 0, point i at i s step, point n + 1 a copy of point 0.
void circle_points(float cx, float cy, float rho, double step, int sense, std::vector<float>& x,
                   std::vector<float>& y, int& n);

// One level of circular boring at z about (x, y): the spiral out to Rc - chord tolerance, then
// the final circle once around from the point where the spiral ends. (x, y) becomes the circle
// point after the last one written.
void spiral_level(const MoveTarget& to, float& x, float& y, float z, const DrillJob& job);

// One level of ramp boring at z about (x, y): the entry (kind 1 from the safe Z, else a rapid
// to the helix top only), the helix of height hh down to the final circle, the final circle
// and the spiral inward against the rotation sense, and a cutting feed to the centre.
void ramp_level(const MoveTarget& to, float x, float y, float z, float hh, int kind, const DrillJob& job);

// Raises the tops to the highest drop on circles about each hole (part check switch 0 only).
void find_tops_on_circles(HoleTable& holes, const DrillJob& job);

}  // namespace drillcycle
