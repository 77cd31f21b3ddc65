#pragma once
// In-process tests of the band modules: a work zone whose environment is applied to this
// process, every process-wide state of the modules forgotten before and after, and a stop
// hook that turns the modules' stops into exceptions so that a test can look at them.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "bandraster/curve_sampler.h"
#include "bandraster/entity_eval.h"
#include "bandraster/entity_reader.h"
#include "bandraster/entity_stops.h"
#include "bandraster/entity_store.h"
#include "bandraster/surface_eval.h"
#include "platform/unit_io.h"
#include "tests/support/cam_fixtures.h"
#include "tests/support/child_process.h"
#include "tests/support/module_state.h"
#include "tests/support/zone_sandbox.h"

namespace bandtest {

struct Stopped : std::runtime_error {
  using std::runtime_error::runtime_error;
};

inline void throwing_stop(const std::string& what) { throw Stopped(what); }

// Runs fn in a child process with the system's own stops.
template <class Fn>
testkit::ChildResult in_child(Fn fn, const std::string& input = "") {
  return testkit::run_in_child(
      [&] {
        bandraster::set_entity_stop_hook(nullptr);
        fn();
      },
      input);
}

class BandTest : public ::testing::Test {
 protected:
  testkit::ZoneSandbox box;
  void SetUp() override {
    testkit::write_minimal_environment(box);
    box.apply_env_here();
    forget();
    bandraster::set_entity_stop_hook(throwing_stop);
  }
  void TearDown() override { forget(); }
  static void forget() {
    testkit::reset_all_modules();
    bandraster::set_entity_stop_hook(nullptr);
  }
  // A file of the zone's temporary directory holding text; returns its name.
  std::string tmp_file(const std::string& name, const std::string& text) const {
    box.write(box.tmp() / name, text);
    return (box.tmp() / name).string();
  }
  // What stops fn, or "" when it returns. The units that the stop left open are closed, as
  // the end of the program would.
  template <class Fn>
  static std::string stop_of(Fn fn) {
    try {
      fn();
    } catch (const Stopped& s) {
      platform::close_all_units();
      return s.what();
    }
    return "";
  }
};

}  // namespace bandtest
