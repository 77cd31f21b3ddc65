#include "utils/stockfilter/section_filter.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/unit_io.h"
#include "tests/support/child_process.h"

namespace {

using stockfilter::Neighbour;
using stockfilter::PagedPoints;
using stockfilter::SamplePoint;
using stockfilter::StockPoint;

TEST(SectionFilter, SquaredDistanceToANeighbourSegment) {
  struct Case {
    const char* what;
    float u, a, z;
    float expect;
  };
  // The segment lies at u = 0 from (a, z) = (0, 0) to (4, 0).
  const std::vector<Case> cases = {
      {"beyond the first end", 1, -2, 0, 1 + 4},
      {"beyond the second end", 0, 5, 1, 1 + 1},
      {"over the segment: the foot point", 2, 1, 3, 4 + 9},
      {"farther than the start value", 400, 0, 0, 99999},
  };
  for (const auto& c : cases)
    EXPECT_EQ(stockfilter::segment_distance2(c.u, c.a, c.z, 0, 0, 0, 4, 0), c.expect) << c.what;
  // A segment of two equal points has no foot point.
  EXPECT_EQ(stockfilter::segment_distance2(0, 3, 4, 0, 0, 0, 0, 0), 25.0f);
}

TEST(SectionFilter, ResampleSteps) {
  std::vector<SamplePoint> out;
  // 1.5 long: 4 parts; 0.2 long: at least 2 parts; a place without material: 1 part.
  ASSERT_TRUE(stockfilter::resample({{0, 0}, {1.5f, 0}, {1.7f, 0}, {2.5f, 10000}, {3, 0}, {4.5f, 0}}, out));
  std::vector<float> a;
  std::string vertex;
  for (const auto& p : out) {
    a.push_back(p.a);
    vertex += p.vertex ? 'v' : '.';
    EXPECT_TRUE(p.keep);
  }
  EXPECT_EQ(a, (std::vector<float>{0, 0.375f, 0.75f, 1.125f, 1.5f, 1.6f, 1.7f, 2.5f, 3, 3.375f, 3.75f, 4.125f,
                                    4.5f}));
  // The read points, and the first and last four.
  EXPECT_EQ(vertex, "vvvvv.vvvvvvv");
  ASSERT_TRUE(stockfilter::resample({{0, 0}, {1, 0}}, out));
  EXPECT_EQ(out.size(), 4u);  // 1.0 long: 3 parts, all points vertices
  for (const auto& p : out) EXPECT_TRUE(p.vertex);
  // Each segment ends on the read point itself, where P + 1 (Q - P) would round away from it.
  ASSERT_TRUE(stockfilter::resample({{-2.9f, 3.3f}, {5.3f, 0.1f}}, out));
  EXPECT_EQ(out.back().a, 5.3f);
  EXPECT_EQ(out.back().z, 0.1f);
}

TEST(SectionFilter, ScratchFileFailureEndsTheRun) {
  // A store whose points all go to a scratch file: a write or a read that fails is reported
  // and ends the program, never taken for a point.
  const std::string dir = testkit::make_temp_dir("scratch"), file = dir + "/points.tmp";
  const std::vector<std::pair<const char*, std::function<void()>>> cases = {
      {"a write on a unit that is not connected", [] { PagedPoints(0, 77).append({1, 2}); }},
      {"a read of a record that was never written",
       [&] {
         platform::open_unit(77, file, {platform::OpenStatus::unknown, platform::Access::direct,
                                        platform::Form::unformatted, 8});
         PagedPoints p(0, 77);
         p.append({1, 2});
         p.get(2);
       }},
  };
  for (const auto& [what, body] : cases) {
    const auto r = testkit::run_in_child(body);
    EXPECT_EQ(r.status, 1) << what;
    EXPECT_EQ(r.err.rfind("Error on the scratch file of unit 77: ", 0), 0u) << what << ": " << r.err;
  }
  std::filesystem::remove_all(dir);
}

std::vector<SamplePoint> line(float from, float step, int n) {
  std::vector<SamplePoint> p;
  for (int i = 0; i < n; ++i) p.push_back({from + step * i, 0, false, true});
  return p;
}

std::string flags(const std::vector<SamplePoint>& points) {
  std::string s;
  for (const auto& p : points) s += p.keep ? '1' : '0';
  return s;
}

TEST(SectionFilter, SearchWindowAndReach) {
  // The neighbour at u = 0 has material from a = 0 to 2 and from 5.2 to 7; the section lies at
  // u = 0.5 with r = 1 (reach 1.8, so 3.24 squared; window 1.5). From a = 3.6 both stretches
  // are within reach (0.25 + 2.56) but neither within the window (2 < 3.6 - 1.5 and
  // 5.2 > 3.6 + 1.5): emptied. 3.4 finds the first (0.25 + 1.96), 3.75 and 4.1 the second.
  PagedPoints buffer(100, 0);
  for (StockPoint p : {StockPoint{0, 0}, {2, 0}, {2.5f, 10000}, {5.2f, 0}, {7, 0}}) buffer.append(p);
  std::array<Neighbour, 2> nb{};
  nb[0] = {0, 1, 5, 1};
  std::vector<SamplePoint> points;
  for (float a : {0.0f, 3.4f, 3.6f, 3.75f, 4.1f, 8.0f}) points.push_back({a, 0, false, true});
  stockfilter::test_points(0.5f, 1.0f, points, nb, buffer);
  EXPECT_EQ(flags(points), "110111");
  // The cursor rests on the last segment that fell below the window: points 2 to 3.
  EXPECT_EQ(nb[0].cursor, 2);
}

TEST(SectionFilter, NoNeighbourEmptiesEveryTestedPoint) {
  PagedPoints buffer(100, 0);
  std::array<Neighbour, 2> nb{};
  std::vector<SamplePoint> points = line(0, 0.25f, 5);
  stockfilter::test_points(0, 1.0f, points, nb, buffer);
  EXPECT_EQ(flags(points), "10001");
  // Unless the reach squared is above the "not found" value.
  points = line(0, 0.25f, 5);
  stockfilter::test_points(0, 200.0f, points, nb, buffer);
  EXPECT_EQ(flags(points), "11111");
}

TEST(SectionFilter, CleaningShortStretchesAndEdges) {
  struct Case {
    const char* what;
    std::string in;      // keep flags of points 0.25 apart
    std::string out;
    std::string vertex;  // vertices added by the edges
  };
  const std::vector<Case> cases = {
      {"a kept stretch shorter than 1.0 is emptied", "0000111100000", "0000000000000", "............."},
      {"one of 1.0 stays, its edges marked", "0000111110000", "0000111110000", "....v...v...."},
      {"a single empty point is refilled", "1111101111111", "1111111111111", "............."},
      {"an empty stretch of 0.25 stays", "1111100111111", "1111100111111", "....v..v....."},
      {"edges within three points of an end are not marked", "0011111111100", "0011111111100",
       "............."},
      {"a short kept stretch between empty ones", "1111110111011111", "1111110000011111",
       ".....v.....v...."},
  };
  for (const auto& c : cases) {
    std::vector<SamplePoint> points = line(0, 0.25f, static_cast<int>(c.in.size()));
    for (std::size_t i = 0; i < c.in.size(); ++i) points[i].keep = c.in[i] == '1';
    stockfilter::clean_flags(points);
    EXPECT_EQ(flags(points), c.out) << c.what;
    std::string v;
    for (const auto& p : points) v += p.vertex ? 'v' : '.';
    EXPECT_EQ(v, c.vertex) << c.what;
  }
}

}  // namespace
