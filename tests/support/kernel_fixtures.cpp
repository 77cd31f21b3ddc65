/*
 * Builds face lists, point lists and sampled surfaces, and stores them in a part model as entities
 * with bounding boxes. The grid functions make nodes row by row, the order in which
 * FaceBlocks::grid() takes them. FaceBlocks keeps two lists: the records for the file, where
 * points and normals alternate behind block headers, and the bare surface points.
 * add_face_entity() stores the first and takes the box from the second, so codes, counts and
 * normals can't stretch the box.
 */
#include "tests/support/kernel_fixtures.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace testkit {
namespace {

constexpr float kListEnd = 99998.0f;

Box6 box_of(const std::vector<Point3f>& points) {
  // The box starts inside out, so the first point sets both ends of each range. It stays that way
  // when no point counts.
  Box6 b = {1e30f, -1e30f, 1e30f, -1e30f, 1e30f, -1e30f};
  for (const Point3f& p : points) {
    // Leaves out end marks such as 99998, which would blow up the box. Only x and z are tested.
    if (p.x >= 90000.0f || p.z >= 90000.0f) continue;
    b[0] = std::min(b[0], p.x);
    b[1] = std::max(b[1], p.x);
    b[2] = std::min(b[2], p.y);
    b[3] = std::max(b[3], p.y);
    b[4] = std::min(b[4], p.z);
    b[5] = std::max(b[5], p.z);
  }
  return b;
}

}  // namespace

FaceBlocks& FaceBlocks::grid(int columns, int rows, const std::vector<SurfaceNode>& nodes) {
  // The check comes before the first append, so a refused grid leaves the lists as they were.
  if (nodes.size() != static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows))
    throw std::invalid_argument("grid: columns x rows nodes expected");
  records_.push_back({1.0f, 0.0f, 0.0f});
  // A grid of 3 x 2 nodes takes 14 records: the code, this size record and 6 pairs of point and
  // normal.
  records_.push_back({static_cast<float>(columns), static_cast<float>(rows), 0.0f});
  for (const SurfaceNode& s : nodes) {
    records_.push_back(s.p);
    records_.push_back(s.n);
    points_.push_back(s.p);
  }
  return *this;
}

FaceBlocks& FaceBlocks::polylines(const std::vector<std::vector<SurfaceNode>>& lines, float code) {
  records_.push_back({code, 0.0f, 0.0f});
  for (const auto& line : lines) {
    // A line without nodes would write a count of 0 here and so end the block before the lines
    // that follow it.
    records_.push_back({static_cast<float>(line.size()), 0.0f, 0.0f});
    for (const SurfaceNode& s : line) {
      records_.push_back(s.p);
      records_.push_back(s.n);
      points_.push_back(s.p);
    }
  }
  records_.push_back({0.0f, 0.0f, 0.0f});
  return *this;
}

FaceBlocks& FaceBlocks::raw(const std::vector<Point3f>& records) {
  // These records don't reach points_, so they have no part in the entity's box.
  records_.insert(records_.end(), records.begin(), records.end());
  return *this;
}

FaceBlocks& FaceBlocks::open_end() {
  open_ = true;
  return *this;
}

std::vector<Point3f> FaceBlocks::records() const {
  std::vector<Point3f> r = records_;
  // The end mark goes into the copy only, so more blocks can be added after a call.
  if (!open_) r.push_back({kListEnd, 0.0f, 0.0f});
  return r;
}

std::vector<SurfaceNode> surface_grid(float x0, float y0, float step, int columns, int rows, const HeightFunction& height,
                                      const GradientFunction& gradient) {
  std::vector<SurfaceNode> nodes;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      // Each coordinate comes from its index in double precision, so rounding errors don't add up
      // along a row.
      const double x = static_cast<double>(x0) + c * static_cast<double>(step);
      const double y = static_cast<double>(y0) + r * static_cast<double>(step);
      double gx = 0, gy = 0;
      gradient(x, y, gx, gy);
      // The normal is (-gx, -gy, 1) divided by its length: a gradient of (0.75, 0) gives l = 1.25
      // and the normal (-0.6, 0, 0.8).
      const double l = std::sqrt(gx * gx + gy * gy + 1.0);
      nodes.push_back({{static_cast<float>(x), static_cast<float>(y), static_cast<float>(height(x, y))},
                       {static_cast<float>(-gx / l), static_cast<float>(-gy / l), static_cast<float>(1.0 / l)}});
    }
  }
  return nodes;
}

std::vector<SurfaceNode> plane_grid(float x0, float y0, float step, int columns, int rows, double a, double b,
                                    double c) {
  return surface_grid(
      x0, y0, step, columns, rows, [=](double x, double y) { return a * x + b * y + c; },
      [=](double, double, double& gx, double& gy) {
        gx = a;
        gy = b;
      });
}

std::vector<SurfaceNode> sphere_grid(float x0, float y0, float step, int columns, int rows, double cx, double cy,
                                     double cz, double r) {
  std::vector<SurfaceNode> nodes;
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < columns; ++col) {
      const double x = static_cast<double>(x0) + col * static_cast<double>(step);
      const double y = static_cast<double>(y0) + row * static_cast<double>(step);
      const double h2 = r * r - (x - cx) * (x - cx) - (y - cy) * (y - cy);
      // Outside the disc h2 is negative; the clamp avoids a NaN and puts the node at height cz,
      // but its normal is then longer than 1. Inside, r = 5 and an x offset of 3 give h = 4 and
      // the normal (0.6, 0, 0.8).
      const double h = std::sqrt(std::max(h2, 0.0));
      nodes.push_back({{static_cast<float>(x), static_cast<float>(y), static_cast<float>(cz + h)},
                       {static_cast<float>((x - cx) / r), static_cast<float>((y - cy) / r), static_cast<float>(h / r)}});
    }
  }
  return nodes;
}

int add_face_entity(PartModel& part, const FaceBlocks& faces, float allowance, int code) {
  const int e = part.add_entity(1, 1, 0, code, allowance);
  part.add_points(e, PartModel::kUsis, faces.records());
  part.set_box(e, box_of(faces.points()));
  return e;
}

int add_point_list_entity(PartModel& part, const std::vector<Point3f>& points, float allowance, int code) {
  const int e = part.add_entity(1, 1, 0, code, allowance);
  // The list is stored as given, so a caller who wants an end mark must include it.
  part.add_points(e, PartModel::kUsib, points);
  part.set_box(e, box_of(points));
  return e;
}

}  // namespace testkit
