#pragma once
// In-process tests of the drilling generators: a work zone whose environment is applied to this
// process, with every process-wide state of the program and its libraries forgotten before and
// after, and tool drops that the test chooses and records.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cam/part_boxes.h"
#include "cam/units.h"
#include "drillcycle/drill_job.h"
#include "drillcycle/pass_files.h"
#include "drillcycle/tool_drop.h"
#include "platform/unit_io.h"
#include "sys/environment.h"
#include "sys/frames.h"
#include "sys/record_files.h"
#include "tests/support/cam_fixtures.h"
#include "tests/support/drill_fixtures.h"
#include "tests/support/zone_sandbox.h"

namespace drilltest {

// A drop asked of the fake drops: kind 'k' kernel point, 'p' base point, 's' base segment.
struct DropCall {
  char kind;
  float x1, y1, x2, y2, cap, allowance;
};

// Drops answered by the test's functions; every call is recorded.
struct FakeDrops {
  int set_ups = 0;
  std::vector<DropCall> calls;
  std::function<float(float, float)> at_point = [](float, float) { return -99999.0f; };
  std::function<float(float, float, float)> on_base_at = [](float, float, float) { return -99999.0f; };
  std::function<float(float, float, float, float)> on_base_along = [](float, float, float, float) {
    return -99999.0f;
  };
};
inline FakeDrops fake_drops;

inline void install_fake_drops() {
  fake_drops = FakeDrops{};
  drillcycle::set_tool_drops(
      {[] { ++fake_drops.set_ups; },
       [](float x, float y) {
         fake_drops.calls.push_back({'k', x, y, x, y, 0, 0});
         return fake_drops.at_point(x, y);
       },
       [](float x, float y, float a) {
         fake_drops.calls.push_back({'p', x, y, x, y, 0, a});
         return fake_drops.on_base_at(x, y, a);
       },
       [](float x1, float y1, float x2, float y2, float cap, float a) {
         fake_drops.calls.push_back({'s', x1, y1, x2, y2, cap, a});
         return fake_drops.on_base_along(x1, y1, x2, y2);
       }});
}

class DrillTest : public ::testing::Test {
 protected:
  testkit::ZoneSandbox box;
  void SetUp() override {
    testkit::write_minimal_environment(box);
    box.set_env("KVNUNITS", "mm");
    box.apply_env_here();
    forget();
    install_fake_drops();
  }
  void TearDown() override { forget(); }
  static void forget() {
    drillcycle::reset_move_files();
    drillcycle::reset_tool_drops();
    sys::reset_environment_state();
    sys::fb_close_all();
    platform::close_all_units();
    sys::reset_frames();
    cam::reset_units_cache();
    cam::reset_running_box();
  }
  // The zone's part check switch CN (absent: nothing written).
  void set_part_check(int value) { testkit::KeyedStoreFile().put_int("CN", value).write(box.zone() / "zone.inf"); }
  // The tool path of tool 1.
  std::string toolpath() const { return box.read(box.zone() / "outil1.res"); }
  testkit::Toolpath moves() const { return testkit::parse_toolpath(toolpath()); }

  // A job of tool 1 with a tool of radius 2, an approach of 1 and a clearance of 5.
  static drillcycle::DrillJob job() {
    drillcycle::DrillJob j;
    j.numtool = 1;
    j.radius = 2.0f;
    j.approach = 1.0f;
    j.clearance = 5.0f;
    j.top_z = 10.0f;
    j.safe_z = 15.0f;
    j.peck_step = 2.0f;
    j.peck_retract = 0.5f;
    j.depth = 6.0f;
    j.cycle_type = drillcycle::kPlainDrilling;
    j.rotation_sense = 1;
    j.chord_tolerance = 0.01f;
    j.radial_step = 1.0f;
    j.hole_radius = 6.0f;
    return j;
  }
};

}  // namespace drilltest
