#pragma once
// The stock height grid: a regular grid of nodes in X and Y over the part's box plus a
// margin, each node holding the Z of the stock's top. Moves lower it by sweeping a faceted
// cutter through it; the link planner asks it for the highest stock under the tool.
// One process-wide instance.
#include <cstdint>
#include <memory>
#include <string_view>

#include "sys/markers.h"
#include "zlevel/contour_model.h"

namespace zlevel {

struct CutterMesh;

struct StockGrid {
  float xmin = 0.0f, xmax = 0.0f, ymin = 0.0f, ymax = 0.0f;  // part box, without margin
  float ox = 0.0f, oy = 0.0f;                               // node (0, 0)
  float step = 0.0f;
  int width = 0, height = 0;                                // nodes in X and in Y
  std::unique_ptr<float[]> heights;                         // node (i, j) at i + j * width
};

// Largest node count a grid may have; more is refused like an allocation failure.
constexpr std::int64_t kMaxGridNodes = std::int64_t{1} << 28;

// Height answered by the queries when no node qualifies.
using sys::kNoHeight;

// Scan order of triangle vertices shared with the cutter preparation: by increasing y, and by
// increasing x when the y differ by at most 0.0001. True when b must move ahead of a.
bool scan_before(const Point3& b, const Point3& a);

// Rasterisation kind of a triangle whose vertices are in scan order: 0 nothing, 1 flat
// bottom, 2 flat top, 3 middle vertex right of the long edge (nz > 0), 4 left of it.
int triangle_kind(float y0, float y1, float y2, float nz);

// The grid, for reading.
const StockGrid& stock_grid();

// Creates the grid over the box widened by margin + step, every node at z0. Returns 0, or -1
// when the heights cannot be allocated, the grid would exceed kMaxGridNodes, the step is not
// a positive finite number, or the box is inverted, not finite or leaves no node (the grid
// is then left as it was).
int create_grid(float step, float xmin, float xmax, float ymin, float ymax, float margin, float z0);

// Sets the nodes of the part box (nearest nodes of its corners) to z.
void fill_grid_box(float z);

void get_grid_box(float& xmin, float& xmax, float& ymin, float& ymax);
void set_grid_step(float step);
float get_grid_step();

// Frees the heights.
void free_grid();

// No grid, no box and no step, as in a new process (for the tests).
void reset_stock_grid();

// Sweeps the cutter of a table slot through count points in order; nothing for no points or
// an empty slot.
void sweep_path(int count, const float* xs, const float* ys, const float* zs, int cutter);
// Sweeps the cutter of a slot along one segment.
void sweep_segment(float x1, float y1, float z1, float x2, float y2, float z2, int cutter);
// Stamps every lower facet of the cutter of a slot at the position.
void stamp_cutter(float x, float y, float z, int cutter);

// The same on a model outside the table.
void sweep_mesh_path(CutterMesh& mesh, int count, const float* xs, const float* ys, const float* zs);
void sweep_mesh_segment(CutterMesh& mesh, const Point3& p1, const Point3& p2);
void stamp_mesh(CutterMesh& mesh, const Point3& p);

// The highest node within r + step of (x, y), or along the segment; kNoHeight when none.
float max_height_under_tool(float x, float y, float r);
float max_height_along(float x1, float y1, float x2, float y2, float r);

// Raise or lower the node nearest to (x, y) to z; points off the grid are ignored.
void raise_cell(float x, float y, float z);
void lower_cell(float x, float y, float z);
// raise_cell at both ends and at points every half step or so between them.
void raise_along(float x1, float y1, float z1, float x2, float y2, float z2);

// Binary file of the grid (little-endian header of 7 reals and 2 integers, then the
// heights). Both return 0, or -1 when the file cannot be opened or written, or (load) when
// its header or length is not that of a grid or the heights cannot be allocated; a failed
// load leaves the grid as it was.
int save_grid(std::string_view path);
int load_grid(std::string_view path);

// Text meshes of the whole grid and of a window of it.
void dump_grid_mesh(std::string_view path);
void dump_grid_window_mesh(std::string_view path, float xa, float xb, float ya, float yb);

// The grid as tool-path polylines: rows when directions is 2 or 3, then columns when it is 1
// or 3, every point with code.
void write_grid_paths(std::string_view path, int directions, int code);
void write_grid_window_paths(std::string_view path, float xa, float xb, float ya, float yb,
                             int directions, int code);

}  // namespace zlevel
