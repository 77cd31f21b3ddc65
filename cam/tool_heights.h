#pragma once
// Tool heights over the polyline base: how high a milling tool stands when it rests on the
// part, at one XY point or sampled along an XY segment. The tool is a torus, a tube of radius
// rho (the corner radius) around a flat disc of radius R (R = 0: a ball); every height is that
// of the circle of corner centres (the tip plus rho) in the computation frame, -99999.0 when
// nothing lies under the tool. A query's allowance a makes the corner radius rho + a.
//
// A query gathers, on the vertical section through the tool axis, the intervals where the
// facets offset for the tool cross it and spheres sampled along the facet edges, and takes the
// highest contact of the tool with either. The edge spheres are a little larger than the
// tool's corner (by the base's tolerance, and of a radius of at least 0.2), so that the samples
// cover every edge within reach: near edges a height may stand a little high, never below the
// part.
#include <array>
#include <vector>

#include "sys/markers.h"

namespace cam {

using sys::kNoHeight;
constexpr int kMaxEdgeSamples = 150000;

struct ToolPoint {
  float x, y, z;
};

// The fractions t0 to t1 (within 0 to 1) of the edge from a (x, y, z) along e whose points
// can lie in the window x0 to x1, y0 to y1, taken wider than exact by the rounding of a + t e,
// so that no point the float arithmetic puts inside is passed over. false when there are none.
bool edge_window_fractions(const float* a, float ex, float ey, float x0, float x1, float y0, float y1, double& t0,
                           double& t1);

// Moves the facet (count points x, y, z; breaks, x above 90000, stay) so that it carries the
// corner-centre circle of a tool of flat radius r resting on it: by o along the normal turned
// upward and by r horizontally along the normal's direction.
void offpol(std::vector<float>& points, int count, const std::array<float, 3>& normal, float o, float r);

// Keeps the corner radius rho and the flat radius R for the process and loads the tool's view
// frame into frame slot 3 (lirmul). Called once, after chgbas, before any query.
void iniout(float corner_radius, float radius, int numtool);

// z := the tool height at (x, y), -99999.0 when nothing lies under the tool. flag := 0, or 1
// when the edge samples overflowed their table ("ncermax" on the console); z is then
// -99999.0 as well.
void zoutpt(float x, float y, float allowance, float& z, int& flag);

// The heights sampled along the segment: every `step` (0 becomes 1.0 and is written back; a
// negative step counts by its size), in chunks of 100; points := (x, y, z) in order, count :=
// their number. A segment shorter than 0.01 gives its two end points at the height of the
// first. count := 0 and no points when the edge samples overflowed.
void zoutsg(float x1, float y1, float x2, float y2, float allowance, float& step,
            std::vector<ToolPoint>& points, int& count);

// zoutsg, then every z below -90000 becomes floor; highest := the greatest z (floor when no
// point came back).
void zoutmx(float x1, float y1, float x2, float y2, float& highest, float floor, float allowance,
            float& step, std::vector<ToolPoint>& points);

// The base dumps: "outil900.res" of the current directory opened on numbered unit `unit`
// (status unknown) with its header (2.0 and three zeros); a facet offset for a tool (offset
// along the normal, flat radius radius) written with the code on every point line, its breaks
// and its end as separators of 99999 with the code 9999.
void open_base_dump(int unit);
void write_dump_facet(int unit, std::vector<float>& points, int count, const std::array<float, 3>& normal,
                      float offset, float radius, int code);

// Writes the base, each facet offset for a tool (row offset + offset, flat radius radius), as
// the toolpath file "outil900.res" of the current directory on numbered unit `unit`, which is
// left open; each row in use is listed on the console.
void ecr900(int unit, float offset, float radius);

// Profile lifting over a floor z0 (relev1) or between the end points (relev2); flag := 1 when
// the profile was lifted, 0 when it was left (or, after a failed check, partly raised). With
// swap 1 the lifted points get x and y exchanged.
void relev1(float z0, std::vector<ToolPoint>& points, int count, int& flag, int swap);
void relev2(float z0, std::vector<ToolPoint>& points, int count, int& flag, int swap);

// Test seam: the tool and the matrix of a new process.
void reset_tool_heights();

}  // namespace cam
