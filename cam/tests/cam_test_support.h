#pragma once
// A work zone for in-process tests of the CAM library: the sandbox's environment applied to
// this process and every process-wide cache of the library forgotten before and after.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "cam/tool_parameters.h"
#include "cam/units.h"
#include "platform/unit_io.h"
#include "sys/environment.h"
#include "sys/record_files.h"
#include "tests/support/cam_fixtures.h"
#include "tests/support/zone_sandbox.h"

namespace camtest {

class ZoneTest : public ::testing::Test {
 protected:
  testkit::ZoneSandbox box;
  void SetUp() override {
    testkit::write_minimal_environment(box);
    apply();
  }
  void TearDown() override { forget(); }
  // Applies the sandbox's environment (after set_env) and forgets the caches.
  void apply() {
    box.apply_env_here();
    forget();
  }
  static void forget() {
    sys::reset_environment_state();
    sys::fb_close_all();
    platform::close_all_units();
    cam::reset_units_cache();
    cam::reset_parameter_labels();
  }
};

inline std::string trimmed(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return std::string(s);
}

}  // namespace camtest
