#pragma once
// A work zone for in-process tests of the CAM library: the sandbox's environment applied to
// this process and the state of every module forgotten before and after.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "cam/tool_parameters.h"
#include "cam/units.h"
#include "platform/unit_io.h"
#include "sys/environment.h"
#include "sys/record_files.h"
#include "tests/support/cam_fixtures.h"
#include "tests/support/module_state.h"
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
  // Applies the sandbox's environment (after set_env) and forgets the state of the modules.
  void apply() {
    box.apply_env_here();
    forget();
  }
  static void forget() { testkit::reset_all_modules(); }
};

inline std::string trimmed(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return std::string(s);
}

}  // namespace camtest
