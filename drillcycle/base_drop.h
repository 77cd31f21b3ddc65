#pragma once
// Tool drops onto the windowed copy of the polyline base (base_window.h): how high the tool
// stands over it at a hole and along the straight link between two holes. The tool is a torus
// of corner radius rho + a (a the allowance of the drop) around a flat disc of radius R; every
// height is that of its circle of corner centres in the computation frame, -99999.0 when
// nothing lies under the tool.
//
// A drop works in the vertical plane of the segment: it offsets the facets of the rows near it
// for the tool and cuts them with the plane, and it samples spheres along the facet edges,
// taking the highest contact of the tool with either along the segment. Edge spheres have the
// corner radius plus the row's length, at least 1.0, so near edges a small tool may stand up to
// the lift of such a sphere above the part; between samples, the spheres of a tool whose corner
// reaches 1.0 may let it sit a little low on an edge.
#include <vector>

#include "cam/tool_heights.h"

namespace drillcycle {

// Keeps the corner and flat radii of the tool for the drops (the copy's lengths are already in
// working units).
void inidrp(float corner_radius, float flat_radius);

// z := the highest tool height along the segment (x1, y1) to (x2, y2) with the allowance, at
// most cap; -99999.0 when nothing lies under the tool. A segment shorter than 0.01 becomes the
// one from its first point to (x1 + 1.0, y2).
void dropbs(float x1, float y1, float x2, float y2, float& z, float cap, float allowance);

// z := the tool height at a hole (the highest along 0.02 in +Y from it) with the floor rule of
// the kernel's set-up (kernel_setup.h: its floor height and switch): nothing under the tool and
// the switch on give allowance + floor height; a height below allowance + floor height is
// raised to it while the switch is below 2.
void dropbp(float x, float y, float allowance, float& z);

// The heights along the segment of dropbs at int(length / step) + 2 positions equally spaced
// from its start to its end (-99999.0 where nothing lies under the tool): points := (x, y, z)
// in the computation frame, count := their number, highest := the greatest, at most cap. A
// step that is not positive gives the two end points.
void dropsm(float x1, float y1, float x2, float y2, float& highest, float cap, float allowance, float step,
            std::vector<cam::ToolPoint>& points, int& count);

// Writes the windowed base, each facet offset for a tool (row length + offset, flat radius
// radius), as the toolpath file "outil900.res" of the current directory on numbered unit
// `unit`, which is left open; each row is listed on the console.
void ecrwb(int unit, float offset, float radius);

// The profile lifting of the tool heights (cam::relev1).
inline void relev3(float z0, std::vector<cam::ToolPoint>& points, int count, int& flag, int swap) {
  cam::relev1(z0, points, count, flag, swap);
}

// The tool, the floor and the facet index of a new process (tests).
void reset_base_drop();

}  // namespace drillcycle
