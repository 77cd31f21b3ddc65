#pragma once
// A shortest path through a cloud of at most 300 points in space, from the first point to the
// last, over links no longer than a limit that grows in rounds from dmin towards dmax.
#include <span>
#include <vector>

namespace maths {

// Dijkstra from point 1 with links of their length up to each round's limit (dmin, then up
// by max(|dmax - dmin| / 4, 0.2)); the first round that reaches point n gives the path.
// path holds n entries: the point numbers (from 1) of the path right-aligned, path[n - 1] = n,
// with zeros before them; all zeros and a length of 0 when no round reaches point n. More
// than 300 points stop the program with " n > 300". Returns the path's length.
float shortest_path(float dmin, float dmax, std::span<const float> x, std::span<const float> y,
                    std::span<const float> z, std::vector<int>& path);

// Writes the console line that moves a terminal's cursor up two lines.
void cursor_up();

}  // namespace maths
