#pragma once
// Surfaces of the entity store for the surface tests: entity files of surfaces of revolution
// and ruled surfaces, read into blocks, and double-precision vector helpers for the oracles.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "bandraster/entity_reader.h"
#include "bandraster/tests/band_test_support.h"
#include "platform/unit_io.h"
#include "tests/support/entity_files.h"

namespace surftest {

using testkit::EntityFile;
using testkit::Xyz;

constexpr double kPi = 3.14159265358979323846;

inline Xyz add(const Xyz& a, const Xyz& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline Xyz sub(const Xyz& a, const Xyz& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline Xyz scaled(double k, const Xyz& a) { return {k * a[0], k * a[1], k * a[2]}; }
inline double dot(const Xyz& a, const Xyz& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline Xyz cross(const Xyz& a, const Xyz& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline double norm(const Xyz& a) { return std::sqrt(dot(a, a)); }
inline Xyz unit(const Xyz& a) { return scaled(1.0 / norm(a), a); }
inline Xyz xyz(const std::array<float, 3>& p) { return {p[0], p[1], p[2]}; }

// w turned by angle about the unit direction d (Rodrigues).
inline Xyz rotated(const Xyz& w, const Xyz& d, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  return add(add(scaled(c, w), scaled(s, cross(d, w))), scaled(dot(d, w) * (1 - c), d));
}

// The distance of p from the line through a with the unit direction d.
inline double from_axis(const Xyz& p, const Xyz& a, const Xyz& d) { return norm(cross(sub(p, a), d)); }

// A surface of revolution of profile about the axis through a with direction d, b the
// reference point off the axis.
inline EntityFile revolution(const Xyz& a, const Xyz& d, const Xyz& b, const EntityFile& profile) {
  EntityFile f;
  f.header(1, 1, 11).line({0.0, 0.0}).line({a[0], a[1], a[2]}).line({d[0], d[1], d[2]}).line({b[0], b[1], b[2]});
  return f.append(profile);
}

// A ruled surface between first over [r1[0], r1[1]] and second over [r2[0], r2[1]].
inline EntityFile ruled(const std::array<double, 2>& r1, const EntityFile& first, const std::array<double, 2>& r2,
                        const EntityFile& second) {
  EntityFile f;
  f.header(2, 1, 13).raw("0 0").line({r1[0], r1[1]}).append(first).line({r2[0], r2[1]}).append(second);
  return f;
}

// An arc of radius r about centre in the plane of the unit vectors w (t = 0) and d (t = pi / 2).
inline EntityFile arc_in_plane(double t0, double t1, double r, const Xyz& centre, const Xyz& w, const Xyz& d) {
  const Xyz n = cross(w, d);
  return EntityFile().arc(t0, t1, r, {0, 0, 0}, {Xyz{w[0], d[0], n[0]}, Xyz{w[1], d[1], n[1]}, Xyz{w[2], d[2], n[2]}},
                          centre);
}

// The sphere of radius 20 about a point of a slanted axis: u from -pi/2 to pi/2 runs up the
// profile arc, v turns it about the axis.
struct Sphere {
  Xyz axis_point{1, 2, 3};
  Xyz axis = unit({1, 2, 2});
  Xyz across = unit({2, -1, 0});  // at right angles to the axis
  Xyz centre = add(axis_point, scaled(3, axis));
  double radius = 20;
  EntityFile file() const {
    return revolution(axis_point, axis, {10, -4, 7}, arc_in_plane(-kPi / 2, kPi / 2, radius, centre, across, axis));
  }
};

class SurfaceTest : public bandtest::BandTest {
 protected:
  // Reads the surfaces of text in order and returns their blocks.
  std::vector<int> read_surfaces(const std::string& text) {
    const std::string name = tmp_file("surfaces.txt", text);
    constexpr int unit = bandraster::kEntityUnit;
    platform::close_unit(unit);
    EXPECT_EQ(platform::open_unit(unit, name, {platform::OpenStatus::old_file}), 0);
    std::vector<int> blocks;
    for (;;) {
      int count = 0, rows = 0, type = 0, end = 0;
      float value = 0;
      bandraster::litete(unit, count, rows, type, value, end);
      if (end != 0) break;
      blocks.push_back(bandraster::lisrfa(unit, type, value));
    }
    platform::close_unit(unit);
    return blocks;
  }
  int read_surface(const EntityFile& f) {
    const std::vector<int> blocks = read_surfaces(f.text());
    EXPECT_EQ(blocks.size(), 1u);
    return blocks.empty() ? 0 : blocks[0];
  }
};

}  // namespace surftest
