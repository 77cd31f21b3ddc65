#include "zlevel/link_moves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cam/polyline_base.h"
#include "cam/tool_heights.h"
#include "tests/support/cam_fixtures.h"
#include "tests/support/part_model_fixtures.h"
#include "tests/support/zone_sandbox.h"
#include "zlevel/stock_grid.h"
#include "zlevel/tests/writer_harness.h"

namespace {

using namespace writers;
using zlevel::LinkInputs;
using zlevel::PathEnd;

TEST(LeadArcs, EachKindRunsFromItsStartToItsEndAlongItsTangents) {
  struct Case {
    zlevel::LeadArc kind;
    int code;
    // start, start tangent, end, end tangent for d = 2 at (10, 10, 0), u = (0.6, 0.8)
    float s[3], t0[3], e[3], t1[3];
  } cases[] = {
      {zlevel::kLeadIn, kApproach, {8.8f, 8.4f, 2}, {0, 0, -1}, {10, 10, 0}, {0.6f, 0.8f, 0}},
      {zlevel::kLeadOut, kCut, {10, 10, 0}, {0.6f, 0.8f, 0}, {11.2f, 11.6f, 2}, {0, 0, 1}},
      {zlevel::kRiseIntoLink, kLink, {10, 10, -2}, {0, 0, 1}, {11.2f, 11.6f, 0}, {0.6f, 0.8f, 0}},
      {zlevel::kDescentOutOfLink, kLink, {8.8f, 8.4f, 0}, {0.6f, 0.8f, 0}, {10, 10, -2}, {0, 0, -1}},
  };
  Harness h;
  for (const Case& c : cases) {
    const auto moves = h.run([&](PathWriter& out) {
      zlevel::write_lead_arc(out, 10, 10, 0, 2, 0.6f, 0.8f, c.kind, 0.01f);
      // An arc of no size has no inner point.
      zlevel::write_lead_arc(out, 10, 10, 0, 0, 0.6f, 0.8f, c.kind, 0.01f);
      zlevel::write_lead_arc(out, 10, 10, 0, -1, 0.6f, 0.8f, c.kind, 0.01f);
    });
    ASSERT_GE(moves.size(), 3u) << c.kind;
    auto along = [](const ToolpathMove& from, const float* to_or_dir, bool is_point, const float* dir) {
      float v[3] = {is_point ? to_or_dir[0] - from.x : from.x - to_or_dir[0],
                    is_point ? to_or_dir[1] - from.y : from.y - to_or_dir[1],
                    is_point ? to_or_dir[2] - from.z : from.z - to_or_dir[2]};
      const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
      return (v[0] * dir[0] + v[1] * dir[1] + v[2] * dir[2]) / l;
    };
    // Leaving the start along t0 and reaching the end along t1, within the vertical plane of u.
    EXPECT_GT(along(moves.front(), c.s, false, c.t0), 0.99f) << c.kind;
    EXPECT_GT(along(moves.back(), c.e, true, c.t1), 0.99f) << c.kind;
    for (const ToolpathMove& m : moves) {
      EXPECT_EQ(m.code, c.code) << c.kind;
      EXPECT_NEAR((m.x - 10) * 0.8f - (m.y - 10) * 0.6f, 0.0f, 0.002f) << c.kind;
      EXPECT_GT(std::fabs(m.z - c.s[2]), 0.0f);
      EXPECT_GT(std::fabs(m.z - c.e[2]), 0.0f);
      EXPECT_LT(std::fabs(m.z - (c.s[2] + c.e[2]) / 2), 1.0f) << c.kind;
    }
  }
}

TEST(LeadArcs, AFineArcKeepsEveryPoint) {
  // Far more points than a table of 200 would hold, all of them on the arc, in order.
  Harness h;
  h.stock.box = {0, 300, 0, 300};
  const auto moves = h.run([](PathWriter& out) { zlevel::write_lead_arc(out, 150, 150, 0, 100, 1, 0, zlevel::kLeadIn, 0.0001f); });
  EXPECT_GT(moves.size(), 200u);
  for (size_t i = 1; i < moves.size(); ++i) {
    EXPECT_GT(moves[i].x, moves[i - 1].x - 0.0015f) << i;
    EXPECT_LT(moves[i].z, moves[i - 1].z + 0.0015f) << i;
  }
}

TEST(LeadArcs, ShortenSegment) {
  struct Case {
    float x1, y1, x2, y2, inset, min_length;
    int result;
    float a1, b1, a2, b2;
  } cases[] = {
      {0, 0, 10, 0, 1, 2, 1, 1, 0, 9, 0},
      {0, 0, 0, -8, 1, 2.9f, 1, 0, -1, 0, -7},
      {0, 0, 10, 0, 3, 2, 0, 0, 0, 0, 0},  // 2 x 2 is not below 10 - 6
      {5, 5, 5, 5, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    float a1 = 0, b1 = 0, a2 = 0, b2 = 0;
    EXPECT_EQ(zlevel::shorten_segment(c.x1, c.y1, c.x2, c.y2, a1, b1, a2, b2, c.inset, c.min_length), c.result);
    EXPECT_FLOAT_EQ(a1, c.a1);
    EXPECT_FLOAT_EQ(b1, c.b1);
    EXPECT_FLOAT_EQ(a2, c.a2);
    EXPECT_FLOAT_EQ(b2, c.b2);
  }
}

class Links : public ::testing::Test {
 protected:
  Harness h;
  LinkInputs in = link_inputs();

  // A link from the end of a cut at end to (x0, y0) leaving towards (x1, y1), at z.
  std::vector<ToolpathMove> link(PathEnd end, float x0, float y0, float x1, float y1, float z, int first_move = 0) {
    return h.run([&](PathWriter& out) {
      int fm = first_move;
      PathEnd e = end;
      zlevel::write_link(out, in, fm, e, x0, y0, x1, y1, z);
      EXPECT_EQ(fm, 0);
    });
  }
  static size_t index_of(const std::vector<ToolpathMove>& m, float x, float y, float z, int code, size_t from = 0) {
    for (size_t i = from; i < m.size(); ++i)
      if (near(m[i].x, x) && near(m[i].y, y) && near(m[i].z, z) && m[i].code == code) return i;
    return m.size();
  }
};

TEST_F(Links, TheFirstContourOfTheRunDescendsFromTheSafetyHeight) {
  const auto m = link({}, 10, 5, 15, 5, 0, 1);
  ASSERT_GE(m.size(), 6u);
  EXPECT_EQ(m[0].code, kBreak);
  EXPECT_EQ(m[0].x, 99999.0f);
  // The lead-in start 0.75 before the start: safety, approach, then the arc at feed.
  EXPECT_EQ(index_of(m, 9.25f, 5, 5, kLink), 1u);
  EXPECT_EQ(index_of(m, 9.25f, 5, 1, kLink), 2u);
  EXPECT_EQ(index_of(m, 9.25f, 5, 0.75f, kApproach), 3u);
  EXPECT_EQ(index_of(m, 10, 5, 0, kApproach), m.size() - 1);
  for (size_t i = 4; i + 1 < m.size(); ++i) {
    EXPECT_EQ(m[i].code, kApproach);
    EXPECT_GT(m[i].x, 9.25f);
    EXPECT_LT(m[i].x, 10.0f);
  }
}

TEST_F(Links, NearStartsAreJoinedByACutOrNothing) {
  // Closer than the diameter: the end of the cut and the next start as two cutting moves.
  auto m = link({10, 5, 0, 1, 0}, 12, 5.5f, 14, 5.5f, 0);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_TRUE(near(m[0].x, 10) && near(m[0].y, 5) && m[0].code == kCut);
  EXPECT_TRUE(near(m[1].x, 12) && near(m[1].y, 5.5f) && m[1].code == kCut);
  // On the start within 0.01: nothing.
  EXPECT_TRUE(link({10, 5, 0, 1, 0}, 10.005f, 5.009f, 14, 5, 0).empty());
  // Farther than the diameter, but too short to hold a link once both ends are pulled in by
  // three grid steps: a cut as well, over stock that stands high.
  m = link({10, 5, 0, 1, 0}, 15, 5, 17, 5, 0);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[1].code, kCut);
}

TEST_F(Links, AFarStartIsReachedOverTheStock) {
  // Stock at 5 everywhere: the link crosses at 5 + corner + Z step, its arcs of size 1.
  const auto m = link({5, 5, 0, 1, 0}, 30, 5, 30, 10, 0);
  const float h = 5 + 0.5f + 1;
  const size_t up = index_of(m, 5.75f, 5, 0.75f, kLink);
  ASSERT_LT(up, m.size());
  for (size_t i = 0; i < up; ++i) EXPECT_EQ(m[i].code, kCut) << i;  // the lead-out arc
  EXPECT_EQ(index_of(m, 5.75f, 5, h, kLink), up + 1);
  const float d = std::hypot(30 - 5.75f, 4.25f - 5);
  const float ux = (30 - 5.75f) / d, uy = (4.25f - 5) / d;
  const size_t top = index_of(m, 5.75f + ux, 5 + uy, h + 1, kLink, up);
  const size_t over = index_of(m, 30 - ux, 4.25f - uy, h + 1, kLink, up);
  ASSERT_LT(top, m.size());
  EXPECT_EQ(over, top + 1);
  // Down over the stock at feed, onto the lead-in start.
  EXPECT_EQ(index_of(m, 30, 4.25f, h, kLink, over), index_of(m, 30, 4.25f, 0.75f, kApproach, over) - 1);
  EXPECT_EQ(index_of(m, 30, 5, 0, kApproach), m.size() - 1);
  for (const ToolpathMove& p : m) EXPECT_LE(p.z, h + 1 + 0.0001f);
}

TEST_F(Links, LinkArcsShrinkToTheFreeDistanceAndNeverTurnBack) {
  // Arcs of 20 asked for: (25 - 2 x 0.75) / 2 = 11.75 is what the link between the leads holds.
  in.arc_size = 20;
  auto m = link({5, 5, 0, 1, 0}, 30, 5, 30, 10, 0);
  float highest = -1e9f;
  for (const ToolpathMove& p : m) highest = std::fmax(highest, p.z);
  EXPECT_NEAR(highest, 6.5f + 11.75f, 0.002f);

  // Leads of 3 on a link of 5: no room for the arcs at all; they are left out instead of
  // running backwards below the link height.
  in.lead_length = 3;
  in.grid_step = 0.1f;
  m = link({0, 10, 0, -1, 0}, 5, 10, 6, 10, 0);
  const size_t b = index_of(m, -3, 10, 6.5f, kLink);
  ASSERT_LT(b, m.size());
  EXPECT_EQ(index_of(m, -3, 10, 6.5f, kLink, b + 1), b + 1);  // the rise of size 0 ends where it starts
  for (const ToolpathMove& p : m) {
    if (p.code != kLink) continue;
    EXPECT_GE(p.x, -3.0015f);
    EXPECT_LE(p.z, 6.5015f);
  }
}

TEST_F(Links, ALaterLevelRetractsOverStockOrDropsWhereItIsCut) {
  in.first_level = 0;
  in.previous_extension = 0.75f;
  in.level_end_x = 0.75f, in.level_end_y = 10;
  const PathEnd end{0, 10, 1, 1, 0};
  // Uncut stock at 5: out by the lead-out arc, across at its height, a break, then down at
  // feed through the stock.
  auto m = link(end, 30, 10, 30, 12, 0, 1);
  const size_t at = index_of(m, 0.75f, 10, 6.5f, kLink);
  ASSERT_LT(at, m.size());
  EXPECT_EQ(m[at + 1].code, kBreak);
  EXPECT_EQ(index_of(m, 30, 9.25f, 6.5f, kLink), at + 2);
  EXPECT_EQ(index_of(m, 30, 9.25f, 0.75f, kApproach), at + 3);
  EXPECT_EQ(index_of(m, 30, 9.25f, 0.75f, kApproach, at + 4), at + 4);
  EXPECT_EQ(index_of(m, 30, 10, 0, kApproach), m.size() - 1);

  // Stock already within half a Z step of the cut: a break and a drop onto the start, from the
  // height of the previous level. The stock along the way is left as it stands.
  h.stock.top = -0.1f;
  m = h.run([&](PathWriter& out) {
    int fm = 1;
    PathEnd e = end;
    zlevel::write_link(out, in, fm, e, 30, 10, 30, 12, 0);
    EXPECT_NEAR(zlevel::max_height_under_tool(24.1f, 10, 0), -0.1f, 1e-6f);
    EXPECT_LT(zlevel::max_height_under_tool(30, 10, 0), -0.4f);
  });
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0].code, kBreak);
  EXPECT_TRUE(near(m[1].x, 30) && near(m[1].z, 1) && m[1].code == kCut);
  EXPECT_TRUE(near(m[2].x, 30) && near(m[2].z, 0) && m[2].code == kCut);

  // A previous end off the grid finds no stock on the way: the link is made as over stock a
  // cut above the level, never at the height that stands for none.
  h.stock.top = 5;
  in.level_end_x = -500;
  m = link(end, 30, 10, 30, 12, 0, 1);
  ASSERT_FALSE(m.empty());
  for (const ToolpathMove& p : m) EXPECT_GT(p.z, -10.0f);
}

TEST_F(Links, TheRapidDescentOntoTheLeadInStartEndsAboveTheStock) {
  // Stock at 5 (cut down to -1 round the lead-in start (30, 4.25) where asked): a link between
  // contours, and onto the first contour of a later level; both cross at 6.5.
  struct Case {
    const char* what;
    bool later_level;
    float approach;  // parameter 20
    bool cut_at_start;
    std::vector<float> rapids;  // the heights of the rapid descent over the lead-in start
  } cases[] = {
      {"between contours", false, 1, false, {6.5f}},
      {"onto a later level", true, 1, false, {6.5f}},
      {"slowing down an approach height above the stock", false, 0.2f, false, {6.5f, 5.7f}},
      {"over stock cut below the lead-in start", false, 1, true, {6.5f, 0.75f}},
  };
  for (const Case& c : cases) {
    in.approach_height = c.approach;
    in.first_level = c.later_level ? 0 : 1;
    in.previous_extension = 0.75f;
    in.level_end_x = 5.75f, in.level_end_y = 5;
    const auto m = h.run([&](PathWriter& out) {
      if (c.cut_at_start)
        for (float x = 27; x <= 33; ++x)
          for (float y = 1; y <= 7; ++y) zlevel::lower_cell(x, y, -1);
      int fm = c.later_level ? 1 : 0;
      PathEnd e{5, 5, 0, 1, 0};
      zlevel::write_link(out, in, fm, e, 30, 5, 30, 10, 0);
    });
    std::vector<float> rapids;
    size_t last_rapid = 0;
    for (size_t i = 0; i < m.size(); ++i)
      if (near(m[i].x, 30) && near(m[i].y, 4.25f) && m[i].code == kLink) rapids.push_back(m[i].z), last_rapid = i;
    EXPECT_EQ(rapids, c.rapids) << c.what;
    // The rest of the way down to a lead length above the cut is made at feed.
    ASSERT_LT(last_rapid + 1, m.size()) << c.what;
    if (rapids.back() > 0.75f) {
      const ToolpathMove& next = m[last_rapid + 1];
      EXPECT_TRUE(near(next.x, 30) && near(next.y, 4.25f) && near(next.z, 0.75f) && next.code == kApproach)
          << c.what << ": " << next.x << "," << next.y << "," << next.z << " " << next.code;
    }
  }
}

TEST_F(Links, AShortLinkOfTheFirstLevelClearsAWallOfThePart) {
  // A wall of the part at z 3 between the end of one cut and the next start: on the first level
  // the link leaves the cut and crosses above the wall, however short its segment between the
  // leads (6 here, too short for a stock estimate once pulled in by three grid steps).
  testkit::ZoneSandbox box;
  testkit::write_minimal_environment(box);
  box.set_env("KVNUNITS", "mm");
  testkit::PolylineBase base;
  base.add_row(10, {testkit::polygon_facet({{12.5f, 0, 3}, {14, 0, 3}, {14, 20, 3}, {12.5f, 20, 3}})});
  base.write(box);
  testkit::catalogue_of(1).write(box);
  const auto m = h.run([&](PathWriter& out) {
    box.apply_env_here();
    int status = -100;
    cam::chgbas(3, 4, status);
    ASSERT_EQ(status, 0);
    cam::iniout(h.tool.corner, h.tool.radius - h.tool.corner, 0);
    int fm = 0;
    PathEnd e{9.5f, 10, 0, 1, 0};
    zlevel::write_link(out, in, fm, e, 17, 10, 20, 10, 0);
  });
  // Every move that brings the tool over the wall (the tool's radius round it) stays above it.
  int over_wall = 0;
  for (size_t i = 1; i < m.size(); ++i) {
    const ToolpathMove &a = m[i - 1], &b = m[i];
    if (a.x > 90000 || b.x > 90000 || std::fmax(a.x, b.x) <= 10.5f || std::fmin(a.x, b.x) >= 16) continue;
    ++over_wall;
    EXPECT_GE(std::fmin(a.z, b.z), 3.5f) << "from " << a.x << " to " << b.x << " code " << b.code;
  }
  EXPECT_GT(over_wall, 0);
}

}  // namespace
