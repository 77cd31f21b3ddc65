#include "tests/support/drillcycle_sample.h"

#include <vector>

#include "tests/support/cam_fixtures.h"
#include "tests/support/drill_fixtures.h"
#include "tests/support/part_model_fixtures.h"
#include "tests/support/sample_jobs.h"

namespace testkit {
namespace {

constexpr float kLength = 60, kWidth = 40, kStepY = 20, kLowTop = 0, kHighTop = 5, kBottom = -10;

// The holes as the driving application writes them: at the part's top, three on each level.
std::vector<Point3f> holes() {
  return {{10, 10, kLowTop},  {30, 10, kLowTop},  {50, 10, kLowTop},
          {50, 30, kHighTop}, {30, 30, kHighTop}, {10, 30, kHighTop}};
}

// The part's top as the polyline base holds it: the two levels and the riser between them.
std::vector<BaseFacet> faces() {
  return {
      polygon_facet({{0, 0, kLowTop}, {kLength, 0, kLowTop}, {kLength, kStepY, kLowTop}, {0, kStepY, kLowTop}}),
      polygon_facet({{0, kStepY, kLowTop}, {kLength, kStepY, kLowTop}, {kLength, kStepY, kHighTop}, {0, kStepY, kHighTop}}),
      polygon_facet({{0, kStepY, kHighTop}, {kLength, kStepY, kHighTop}, {kLength, kWidth, kHighTop}, {0, kWidth, kHighTop}}),
  };
}

// Peck drilling with a short retract (cycle 3): radius 4, clearance 5, pecks of 2 with a
// retract of 0.5, approach 1, depth 6, the tops from the polyline base (parameter 101).
std::string parameters() {
  ParameterFile p;
  p.set(2, kDrillcycleSampleTool).set(4, 4).set(17, -99999).set(18, 5).set(19, 2).set(20, 1).set(34, 1);
  p.set(38, 6).set(78, 3).set(79, 0.5f).set(101, 1);
  return p.bytes();
}

}  // namespace

std::map<std::string, std::string> drillcycle_sample_files() {
  SampleFiles files;
  add_one_entity_part(files, {0, kLength, 0, kWidth, kBottom, kHighTop}, faces());
  files["zone/zone.inf"] = KeyedStoreFile().put_int("CN", 0).bytes();
  const std::string tool = "zone/outil" + std::to_string(kDrillcycleSampleTool);
  files[tool + ".per"] = drill_point_file(holes());
  files[tool + ".mul"] = tool_view_file(0, 0, 0);
  files["tmp/outil.par"] = parameters();
  return files;
}

}  // namespace testkit
