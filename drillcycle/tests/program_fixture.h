#pragma once
// The drilling program as the driving application runs it: a work zone and its $TMP in
// millimetres on a fixed clock, the zone's part check switch, the drill points, the parameter
// file, and the tool path read back.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/cam_fixtures.h"
#include "tests/support/drill_fixtures.h"
#include "tests/support/zone_sandbox.h"

namespace drilltest {

class DrillProgram : public ::testing::Test {
 public:
  testkit::ZoneSandbox box;
  testkit::ParameterFile params;

  void SetUp() override {
    testkit::write_minimal_environment(box);
    box.set_env("KVNUNITS", "mm");
    box.set_env("KVN_FIXED_CLOCK", "2000-03-07 14:05:09");
  }
  // zone.inf with the part check switch (no drops when not 0) and the unit scale.
  void zone_info(std::optional<int> check, std::optional<float> scale = {}) {
    testkit::KeyedStoreFile f;
    if (check) f.put_int("CN", *check);
    if (scale) f.put_real("EC", *scale);
    f.write(box.zone() / "zone.inf");
  }
  void holes(const std::vector<testkit::Point3f>& h) {
    box.write(box.zone() / "outil1.per", testkit::drill_point_file(h));
  }
  // Writes the parameter file and starts the program (in the zone, or in cwd when given).
  testkit::ChildResult run_program(const std::filesystem::path& cwd = {}) {
    params.write(box.tmp() / "outil.par");
    return box.run("drillcycle", cwd);
  }
  std::string toolpath() const { return box.read(box.zone() / "outil1.res"); }
  std::vector<testkit::ToolpathMove> moves() const { return testkit::parse_toolpath(toolpath()).moves; }
};

}  // namespace drilltest
