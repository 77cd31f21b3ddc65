#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/cam_fixtures.h"
#include "tests/support/drill_fixtures.h"
#include "tests/support/drillcycle_sample.h"
#include "tests/support/sample_jobs.h"
#include "tests/support/zone_sandbox.h"

// The sample job that scripts/run-sample runs, as the driving application runs it: its files
// laid in a work zone and its $TMP, the program started with no arguments.
namespace {

using testkit::Point3f;
using testkit::ToolpathMove;

constexpr int C = -1003;

TEST(SampleJob, TheShippedFilesAreTheGeneratorsOwn) {
  const auto files = testkit::drillcycle_sample_files();
  EXPECT_TRUE(files.contains("zone/base.dim") && files.contains("zone/base.res"));
  const auto differing = testkit::files_differing_from(testkit::shipped_sample_job("drillcycle"), files);
  for (const auto& name : differing) ADD_FAILURE() << name << " differs from what make_drillcycle_sample writes";
}

// One hole's cycle read back from the tool path: where it drills, the rapid that ends over
// the material (the top) and the deepest cutting feed (the bottom).
struct Cycle {
  float x, y, top, bottom;
};

// The moves at one XY that hold cutting feeds, in the order drilled.
std::vector<Cycle> cycles(const std::vector<ToolpathMove>& m) {
  std::vector<Cycle> out;
  for (size_t i = 0; i < m.size();) {
    size_t end = i;
    while (end < m.size() && m[end].x == m[i].x && m[end].y == m[i].y) ++end;
    const auto first_cut = std::find_if(m.begin() + static_cast<long>(i), m.begin() + static_cast<long>(end),
                                        [](const ToolpathMove& p) { return p.code == C; });
    if (first_cut != m.begin() + static_cast<long>(end) && first_cut != m.begin() + static_cast<long>(i)) {
      Cycle c{m[i].x, m[i].y, (first_cut - 1)->z, first_cut->z};
      for (size_t k = i; k < end; ++k)
        if (m[k].code == C) c.bottom = std::min(c.bottom, m[k].z);
      out.push_back(c);
    }
    i = end;
  }
  return out;
}

// The block's top steps from 0 (y below 20) to 5; the tool rests on it with the approach of 1
// as the drop's allowance, so every cycle starts 1 above the top found on the base, and drills
// 6 below the hole's height in the drill point file. The second case writes the holes lower
// than the part, as the tops must still come from the base.
TEST(SampleJob, DrillsEveryHoleFromThePartsTopOnTheBase) {
  struct Case {
    const char* what;
    float low_hole, high_hole;  // heights of the holes in the drill point file
  } cases[] = {
      {"the sample as shipped", 0, 5},
      {"the holes written below the part's top", -2, -2},
  };
  constexpr float kApproach = 1, kDepth = 6, kDropTolerance = 2e-3f;
  for (const Case& c : cases) {
    testkit::ZoneSandbox box;
    testkit::write_minimal_environment(box);
    box.set_env("KVNUNITS", "mm");
    for (const auto& [name, bytes] : testkit::drillcycle_sample_files()) box.write(box.root() / name, bytes);
    const std::vector<Point3f> holes = {{10, 10, c.low_hole},  {30, 10, c.low_hole},  {50, 10, c.low_hole},
                                        {50, 30, c.high_hole}, {30, 30, c.high_hole}, {10, 30, c.high_hole}};
    box.write(box.zone() / "outil1.per", testkit::drill_point_file(holes));

    const auto r = box.run("drillcycle");
    EXPECT_TRUE(r.exited() && r.status == 0) << c.what << "\n" << r.out << r.err;
    EXPECT_FALSE(box.exists(box.tmp() / "erreur.tmp")) << c.what;
    EXPECT_FALSE(box.exists(box.tmp() / "kvnerror.prg")) << c.what;
    EXPECT_EQ(r.out.find("erreur dans inibase"), std::string::npos) << c.what << "\n" << r.out;
    EXPECT_EQ(r.out.find("Pause"), std::string::npos) << c.what << "\n" << r.out;

    const auto path = testkit::parse_toolpath(box.read(box.zone() / "outil1.res"));
    ASSERT_TRUE(path.ok) << c.what;
    EXPECT_EQ(path.header, 4.0f) << c.what;
    const auto drilled = cycles(path.moves);
    ASSERT_EQ(drilled.size(), holes.size()) << c.what << "\n" << box.read(box.zone() / "outil1.res");
    // Nearest hole first, from the first one of the file: along the front row, then back.
    for (size_t i = 0; i < holes.size(); ++i) {
      const float part_top = holes[i].y < 20 ? 0 : 5;
      EXPECT_EQ(drilled[i].x, holes[i].x) << c.what << " " << i;
      EXPECT_EQ(drilled[i].y, holes[i].y) << c.what << " " << i;
      EXPECT_NEAR(drilled[i].top, part_top + kApproach, kDropTolerance) << c.what << " " << i;
      EXPECT_FLOAT_EQ(drilled[i].bottom, holes[i].z - kDepth) << c.what << " " << i;
    }
    // The run starts and ends at the safe Z: the part's top 5 and the clearance 5.
    EXPECT_EQ(path.moves.front().z, 10.0f) << c.what;
    EXPECT_EQ(path.moves.back().z, 10.0f) << c.what;
  }
}

}  // namespace
