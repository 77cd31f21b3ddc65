#pragma once
// Where the projection kernel's set-up hands over to the windowed copy of the polyline base:
// in its modes 2 and 3 it asks for the copy of the base rows that meet the window (computation
// frame), for a tool of the given corner and flat radii.

namespace drillcycle {

void window_base(float corner, float flat, float xmin, float xmax, float ymin, float ymax);

}  // namespace drillcycle
