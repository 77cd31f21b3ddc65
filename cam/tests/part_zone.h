#pragma once
// A work zone for the part model tests: the CAM library's zone fixture (every module's state
// forgotten before and after each test, as in a new process) in millimetres.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "cam/part_boxes.h"
#include "cam/part_model.h"
#include "cam/polyline_base.h"
#include "cam/tests/cam_test_support.h"
#include "cam/tool_heights.h"
#include "sys/frames.h"
#include "tests/support/part_model_fixtures.h"

namespace camtest {

class PartZone : public ZoneTest {
 protected:
  void SetUp() override {
    box.set_env("KVNUNITS", "mm");
    ZoneTest::SetUp();
  }
  // chgbas on record units 3 and 4, as zlevel takes them.
  int load_base() {
    int status = -100;
    cam::chgbas(3, 4, status);
    return status;
  }
  // A frame file in the 4x4 form for a shift by (dx, dy, dz) and a turn of a quarter about Z
  // when turned: slot coordinates -> model frame, then its inverse.
  static std::string frame_file(float dx, float dy, float dz, bool turned) {
    // Rows of the turn (slot -> model) and of its transpose; the inverse's shift is -R^T t.
    const float r[3][3] = {{turned ? 0.0f : 1.0f, turned ? -1.0f : 0.0f, 0.0f},
                           {turned ? 1.0f : 0.0f, turned ? 0.0f : 1.0f, 0.0f},
                           {0.0f, 0.0f, 1.0f}};
    const float t[3] = {dx, dy, dz};
    std::string out = "1\n";
    char line[128];
    for (int k = 0; k < 3; ++k) {
      std::snprintf(line, sizeof line, "%g %g %g %g\n", r[k][0], r[k][1], r[k][2], t[k]);
      out += line;
    }
    out += "0 0 0 1\n";
    for (int k = 0; k < 3; ++k) {
      const float back = -(r[0][k] * t[0] + r[1][k] * t[1] + r[2][k] * t[2]);
      std::snprintf(line, sizeof line, "%g %g %g %g\n", r[0][k], r[1][k], r[2][k], back);
      out += line;
    }
    out += "0 0 0 1\n";
    return out;
  }
  // Defines the computation frame from such a frame file written into the zone.
  void define_calcul(float dx, float dy, float dz, bool turned) {
    box.write(box.zone() / "view.mul", frame_file(dx, dy, dz, turned));
    ASSERT_EQ(sys::rep_define(3, (box.zone() / "view.mul").string()), 0);
  }
};

using Box = std::array<float, 6>;

}  // namespace camtest
