/*
 * Writes tool limits text into a sandbox zone, reads it back as contours and compares their
 * points. Segments are chained by their end points until one returns to the contour's first point,
 * after which the next segment starts a new contour. Other tests cover long and numerous contours
 * and a path with no file.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drillcycle/drill_job.h"
#include "tests/support/drill_fixtures.h"
#include "tests/support/zone_sandbox.h"

// The text files of a drilling job: the tool limits file and the drill point file.
namespace {

using testkit::Point3f;

struct Xy {
  float x, y;
  bool operator==(const Xy&) const = default;
};

std::vector<std::vector<Xy>> points_of(const drillcycle::LimitContours& contours) {
  std::vector<std::vector<Xy>> out;
  for (const auto& c : contours) {
    out.emplace_back();
    // A contour without points still yields an empty list, so it would show up in the comparison.
    for (int i = 0; i < c.count(); ++i) out.back().push_back({c.x[static_cast<size_t>(i)], c.y[static_cast<size_t>(i)]});
  }
  return out;
}

class JobFiles : public ::testing::Test {
 protected:
  testkit::ZoneSandbox box;
  // Each call writes the same input.txt, so a returned path has to be read before the next call.
  std::string file(const std::string& bytes) {
    box.write(box.zone() / "input.txt", bytes);
    return (box.zone() / "input.txt").string();
  }
};

TEST_F(JobFiles, LimitContoursCloseOnTheirFirstPoint) {
  using testkit::ToolLimitsFile;
  const std::vector<Point3f> square = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
  // In the case of blanks, the header 1 0 0 0 LINE spans two lines; then come the start 0 0 0 and
  // the end 3 0 0, which give the points (0, 0) and (3, 0).
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::vector<Xy>> expected;
  } cases[] = {
      {"a closed square", ToolLimitsFile().polygon(square).bytes(),
       {{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}}},
      {"two contours, the second starts after the first closed",
       ToolLimitsFile().polygon(square).polygon({{20, 0, 5}, {30, 0, 5}, {25, 5, 5}}).bytes(),
       {{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, {{20, 0}, {30, 0}, {25, 5}, {20, 0}}}},
      {"the start points after the first segment are not used",
       ToolLimitsFile().segment({0, 0, 0}, {4, 0, 0}).segment({99, 99, 0}, {4, 4, 0}).segment({7, 7, 0}, {0, 0, 0}).bytes(),
       {{{0, 0}, {4, 0}, {4, 4}, {0, 0}}}},
      {"an end of file in the middle leaves the contour open",
       ToolLimitsFile().segment({0, 0, 0}, {4, 0, 0}).segment({4, 0, 0}, {4, 4, 0}).bytes(),
       {{{0, 0}, {4, 0}, {4, 4}}}},
      {"a segment without its end point is not read",
       ToolLimitsFile().segment({0, 0, 0}, {4, 0, 0}).raw("1 0 0 0 LINE\r\n4 0 0\r\n4 4\r\n").bytes(),
       {{{0, 0}, {4, 0}}}},
      {"a header without its word ends the file", "1 0 0 0\r\n", {}},
      {"line ends count as blanks", "1 0\n0 0 LINE 0\n0 0 3 0 0\n", {{{0, 0}, {3, 0}}}},
      {"an empty file", "", {}},
  };
  for (const Case& c : cases) {
    bool opened = false;
    EXPECT_EQ(points_of(drillcycle::read_limit_contours(file(c.bytes), opened)), c.expected) << c.what;
    EXPECT_TRUE(opened);
  }
}

TEST_F(JobFiles, LimitContoursOfAnySize) {
  testkit::ToolLimitsFile f;
  std::vector<Point3f> many;
  // x grows with each point, so none returns to (0, 0) and closes the contour early.
  for (int i = 0; i < 1500; ++i) many.push_back({static_cast<float>(i), static_cast<float>(i % 2), 0});
  f.polygon(many);
  for (int k = 0; k < 120; ++k) f.polygon({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
  bool opened = false;
  const auto contours = drillcycle::read_limit_contours(file(f.bytes()), opened);
  ASSERT_EQ(contours.size(), 121u);
  // The closing segment repeats the first point: 1500 + 1.
  EXPECT_EQ(contours[0].count(), 1501);
}

TEST_F(JobFiles, AMissingLimitsFileIsNotOpened) {
  // Starts as true so that the check proves the reader cleared it.
  bool opened = true;
  EXPECT_TRUE(drillcycle::read_limit_contours((box.zone() / "none.lim").string(), opened).empty());
  EXPECT_FALSE(opened);
}

}  // namespace
