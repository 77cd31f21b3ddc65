#pragma once
// Writers for the inputs of the drilling program's projection kernel, made without the
// program's own code: face lists of baseusis.bas (blocks of points with their normals: grids
// and polylines) and point lists of baseusib.bas, with the entity records and boxes that lead
// to them, and the sampled surfaces the drop tests use (planes, sphere caps).
#include <functional>
#include <vector>

#include "tests/support/part_model_fixtures.h"

namespace testkit {

// A surface point and its unit normal.
struct SurfaceNode {
  Point3f p;
  Point3f n;
};

// The records of one face list: block code records followed by their records, the list ended
// by a block code of 99998 unless left open.
class FaceBlocks {
 public:
  // Code 1: a record (columns, rows, 0), then row by row a point and a normal record per node.
  FaceBlocks& grid(int columns, int rows, const std::vector<SurfaceNode>& nodes);
  // Any other code: per polyline a count record (n, 0, 0) and n point and normal records; a
  // count of 0 ends the block.
  FaceBlocks& polylines(const std::vector<std::vector<SurfaceNode>>& lines, float code = 2.0f);
  // Records appended as they stand (broken blocks).
  FaceBlocks& raw(const std::vector<Point3f>& records);
  // The list ends without its 99998 (at the end of the file).
  FaceBlocks& open_end();
  std::vector<Point3f> records() const;
  // The surface points of the grids and polylines.
  const std::vector<Point3f>& points() const { return points_; }

 private:
  std::vector<Point3f> records_;
  std::vector<Point3f> points_;
  bool open_ = false;
};

// The nodes of a surface z = height(x, y) sampled on a grid of columns x rows from (x0, y0)
// with the step, row by row (x along a row), each with the upward unit normal of the
// gradient (dz/dx, dz/dy).
using HeightFunction = std::function<double(double x, double y)>;
using GradientFunction = std::function<void(double x, double y, double& gx, double& gy)>;
std::vector<SurfaceNode> surface_grid(float x0, float y0, float step, int columns, int rows, const HeightFunction& height,
                                      const GradientFunction& gradient);

// The plane z = a x + b y + c on such a grid.
std::vector<SurfaceNode> plane_grid(float x0, float y0, float step, int columns, int rows, double a, double b,
                                    double c);

// The upper half of the sphere of centre (cx, cy, cz) and radius r on such a grid (nodes
// outside the sphere's disc are left out of the grid's rectangle by the caller's choice of it).
std::vector<SurfaceNode> sphere_grid(float x0, float y0, float step, int columns, int rows, double cx, double cy,
                                     double cz, double r);

// Adds an entity of type 1 in use with the face list (fields 10 and 12) and the box of its
// points in basedim.bas; allowance is field 7, code field 6. Returns the entity.
int add_face_entity(PartModel& part, const FaceBlocks& faces, float allowance = 0.0f, int code = 0);

// The same with a point list of baseusib.bas (field 9).
int add_point_list_entity(PartModel& part, const std::vector<Point3f>& points, float allowance = 0.0f, int code = 0);

}  // namespace testkit
