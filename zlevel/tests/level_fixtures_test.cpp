// The fixture kit's files for a Z-level run, read back by the run's own readers.
#include <gtest/gtest.h>

#include <string>

#include "platform/os_bridge.h"
#include "sys/environment.h"
#include "sys/tool_names.h"
#include "tests/support/drill_fixtures.h"
#include "tests/support/level_stream_fixtures.h"
#include "zlevel/operation_setup.h"

namespace {

// Writes the box, level and drill point files with the kit, then reads them with the set-up's
// readers, so that the kit and the run must agree on both file names and contents.
TEST(LevelFixtures, FilesReadByTheSetUp) {
  testkit::ZoneSandbox box;
  testkit::write_box_file(box, -5.5f, 120.25f, 3, -40);
  testkit::write_level_file(testkit::tool_file(box, 30012, ".niv"), 10, 8, 2.5f);
  box.write(testkit::tool_file(box, 7, ".per"), testkit::drill_point_file({{1.5f, -2, 3}, {4, 5, 6}}));
  auto r = testkit::run_in_child([&] {
    // The environment is changed inside the child, which leaves the test process alone. The state
    // is reset after it, before any path is asked for.
    box.apply_env_here();
    sys::reset_environment_state();
    // The kit names the files as the system does.
    EXPECT_EQ(platform::host_path(sys::tool_file_path(30012, ".niv")),
              testkit::tool_file(box, 30012, ".niv").string());
    EXPECT_EQ(platform::host_path(sys::tool_file_path(7, ".per")), testkit::tool_file(box, 7, ".per").string());
    EXPECT_EQ(platform::host_path(sys::tool_file_path(0, ".par")), testkit::tool_file(box, 0, ".par").string());
    zlevel::BoxFileRanges ranges;
    EXPECT_EQ(zlevel::read_box_file((box.tmp() / "ugv.dim").string(), ranges), 0);
    // The ranges come back as written, not sorted: y1 is 3 and y2 is -40.
    EXPECT_EQ(std::vector<float>({ranges.x1, ranges.x2, ranges.y1, ranges.y2}),
              std::vector<float>({-5.5f, 120.25f, 3, -40}));
    float z_step = 0;
    EXPECT_EQ(zlevel::read_level_file(sys::tool_file_path(30012, ".niv"), z_step), 0);
    EXPECT_EQ(z_step, 2.5f);
    std::vector<zlevel::FramePoint> points;
    EXPECT_EQ(zlevel::read_drill_points(sys::tool_file_path(7, ".per"), points), 0);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(std::vector<float>({points[0].x, points[0].y, points[0].z}), std::vector<float>({1.5f, -2, 3}));
    // Failed expectations are recorded in the child, where the parent cannot see them; exit status
    // 3 carries them over to the check below.
    if (::testing::Test::HasFailure()) std::_Exit(3);
  });
  EXPECT_EQ(r.status, 0) << r.out << r.err;
}

}  // namespace
