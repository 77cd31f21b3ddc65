#pragma once
// Small levels built in the test process: curves from points, closed polygons and squares as
// contours of straight curves, a scratch directory that is the current directory while a
// test runs (the linking writes niv1.res there), and a compact description of a level.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/child_process.h"
#include "zlevel/contour_model.h"

namespace levels {

using zlevel::Contour;
using zlevel::Courbe;
using zlevel::Niveau;
using zlevel::Point2;

inline Courbe curve(std::initializer_list<std::pair<float, float>> points, int attribute = 0) {
  Courbe c;
  for (auto [x, y] : points) c.append(Point2{x, y});
  c.set_attribute(attribute);
  return c;
}

// A closed polygon, one straight curve per side.
inline Contour polygon(const std::vector<std::pair<float, float>>& corners, int status = 1, float tolerance = 0.1f) {
  Contour c;
  c.set_status(status);
  c.set_tolerance(tolerance);
  c.set_toler(tolerance);
  for (size_t i = 0; i < corners.size(); ++i) {
    auto [x0, y0] = corners[i];
    auto [x1, y1] = corners[(i + 1) % corners.size()];
    c.append(curve({{x0, y0}, {x1, y1}}));
  }
  return c;
}

// An axis-aligned square of half side h around (cx, cy), counter-clockwise from its lower
// left corner.
inline Contour square(float cx, float cy, float h, int status = 1, float tolerance = 0.1f) {
  return polygon({{cx - h, cy - h}, {cx + h, cy - h}, {cx + h, cy + h}, {cx - h, cy + h}}, status, tolerance);
}

inline Niveau level_of(std::initializer_list<Contour> contours, int geometry_type = 1, float z = 0.0f) {
  Niveau n;
  n.set_geometry_type(geometry_type);
  n.set_z(z);
  for (const Contour& c : contours) n.append(c);
  return n;
}

inline std::string number(float v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

// "(x,y)(x,y)" for a curve, with "a<n>" in front when the attribute is not 0.
inline std::string describe(const Courbe& c) {
  std::string s = c.attribute() != 0 ? "a" + std::to_string(c.attribute()) : "";
  for (int i = 0; i < c.count(); ++i) s += "(" + number(c.get(i)->x) + "," + number(c.get(i)->y) + ")";
  return s;
}

// "s<status> t<type> f<tolerance>/<toler_>: curve curve ..."
inline std::string describe(const Contour& c) {
  std::string s = "s" + std::to_string(c.status()) + " t" + std::to_string(c.type()) + " f" + number(c.tolerance()) +
                  "/" + number(c.toler()) + ":";
  for (int i = 0; i < c.count(); ++i) s += " " + describe(*c.get(i));
  return s;
}

// "z<Z> g<type> b(<x>,<y>)" then " | contour" for each contour.
inline std::string describe(const Niveau& n) {
  float px, py;
  n.plunge_point(px, py);
  std::string s = "z" + number(n.z()) + " g" + std::to_string(n.geometry_type()) + " b(" + number(px) + "," +
                  number(py) + ")";
  for (int i = 0; i < n.count(); ++i) s += " | " + describe(*n.get(i));
  return s;
}

// A scratch directory made the current directory for the object's life.
class ScratchDir {
 public:
  ScratchDir() : dir_(testkit::make_temp_dir("kvn_levels")), previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir_);
  }
  ~ScratchDir() {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(dir_);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  std::filesystem::path path(const std::string& name) const { return dir_ / name; }
  bool exists(const std::string& name) const { return std::filesystem::exists(path(name)); }
  std::string read(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(path(name), std::ios::binary | std::ios::trunc);
    out << bytes;
  }

 private:
  std::filesystem::path dir_;
  std::filesystem::path previous_;
};

}  // namespace levels
