#pragma once
// In-process tests of the projection kernel: a work zone with its parameter file and part
// model, applied to this process, the kernel set up from it and its drops asked directly; every
// process-wide state is forgotten before and after.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "drillcycle/kernel_setup.h"
#include "drillcycle/segment_drop.h"
#include "tests/support/cam_fixtures.h"
#include "tests/support/kernel_fixtures.h"
#include "tests/support/module_state.h"
#include "tests/support/zone_sandbox.h"

namespace kerneltest {

class KernelTest : public ::testing::Test {
 protected:
  testkit::ZoneSandbox box;
  testkit::ParameterFile params;
  testkit::PartModel part;

  void SetUp() override {
    testkit::write_minimal_environment(box);
    box.set_env("KVNUNITS", "mm");
    box.set_env("CFGPATH", (box.home() / "config").string());
    box.apply_env_here();
    forget();
    // Tool 1: a ball of radius 2; a window of +-1000 and no floor.
    params.set(2, 1).set(3, 2).set(4, 2).set(13, -1000).set(14, 1000).set(15, -1000).set(16, 1000).set(17, -99999);
  }
  void TearDown() override { forget(); }
  static void forget() { testkit::reset_all_modules(); }
  // The tool: corner radius p3 and radius p4 (a flat part of p4 - p3 when p4 is not 0).
  void tool(float p3, float p4) { params.set(3, p3).set(4, p4); }
  // Writes the parameters and the part model and sets the kernel up.
  void set_up(int mode = 1) {
    params.write(box.tmp() / "outil.par");
    part.write(box);
    drillcycle::projini(mode);
  }
  static float drop(float x, float y) { return drillcycle::kernel_point_drop(x, y); }
};

// Runs statement in a child process whose standard output goes to out (death tests).
#define KERNEL_STOPS(statement, out)                    \
  do {                                                  \
    std::fflush(stdout);                                \
    if (std::freopen((out).c_str(), "w", stdout) == nullptr) std::abort(); \
    statement;                                          \
  } while (0)

}  // namespace kerneltest
