#include "zlevel/ramped_contours.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "sys/markers.h"
#include "zlevel/level_writing.h"
#include "zlevel/tests/level_builders.h"
#include "zlevel/tests/writer_harness.h"

namespace {

using namespace writers;
using levels::curve;
using zlevel::Contour;
using zlevel::PathEnd;

// A square of side 2 h around (cx, cy), counter-clockwise from its lower left corner, each
// side cut into n straight curves.
Contour fine_square(float cx, float cy, float h, int n, int status = -2) {
  Contour c;
  c.set_status(status);
  const float corners[5][2] = {{cx - h, cy - h}, {cx + h, cy - h}, {cx + h, cy + h}, {cx - h, cy + h}, {cx - h, cy - h}};
  for (int s = 0; s < 4; ++s)
    for (int i = 0; i < n; ++i) {
      const float a = static_cast<float>(i) / n, b = static_cast<float>(i + 1) / n;
      const float* p = corners[s];
      const float* q = corners[s + 1];
      c.append(curve({{p[0] + a * (q[0] - p[0]), p[1] + a * (q[1] - p[1])},
                      {p[0] + b * (q[0] - p[0]), p[1] + b * (q[1] - p[1])}}));
    }
  return c;
}

const float kSlope2 = zlevel::ramp_slope(2);

// The cutting moves from the first one on.
std::vector<ToolpathMove> cuts(const std::vector<ToolpathMove>& m) {
  std::vector<ToolpathMove> out;
  for (const ToolpathMove& p : m)
    if (p.code == kCut) out.push_back(p);
  return out;
}

float longest_step(const std::vector<ToolpathMove>& c) {
  float most = 0;
  for (size_t i = 1; i < c.size(); ++i) most = std::fmax(most, std::hypot(c[i].x - c[i - 1].x, c[i].y - c[i - 1].y));
  return most;
}

// Whether (x, y) lies on the outline of the square of half side h around (20, 10).
bool on_square(const ToolpathMove& p, float h) {
  const float dx = std::fabs(std::fabs(p.x - 20) - h), dy = std::fabs(std::fabs(p.y - 10) - h);
  return (dx < 0.002f && std::fabs(p.y - 10) <= h + 0.002f) || (dy < 0.002f && std::fabs(p.x - 20) <= h + 0.002f);
}

TEST(RampLoop, DescendsAlongTheContourAndCutsTheRampAgainAtTheLevel) {
  Harness h;
  // Length 100 in pieces of 1; Z step 2 at 2 degrees: the level is reached after 57.3.
  const Contour c = fine_square(20, 10, 12.5f, 25, -1);
  const auto m = h.run([&](PathWriter& out) {
    int fm = 1;
    PathEnd end;
    zlevel::write_ramp_loop(out, c, 0, link_inputs(), fm, end, kSlope2, 2);
    // The stock follows the cut again at the level: along the ramped sides, and not across
    // the square from its start to where the ramp ended.
    EXPECT_NEAR(zlevel::max_height_under_tool(32.5f, 10, 0), -0.5f, 0.11f);
    EXPECT_NEAR(zlevel::max_height_under_tool(20, 10, 0), 5.0f, 1e-6f);
  });
  const auto k = cuts(m);
  ASSERT_EQ(k.size(), 100u + 59u);
  for (int s = 0; s <= 57; ++s) EXPECT_NEAR(k[s].z, 2 - s * kSlope2, 0.0015f) << s;
  for (size_t s = 58; s < k.size(); ++s) EXPECT_EQ(k[s].z, 0.0f) << s;
  // The first 58 units once more at the level, to the end of the piece on which the ramp
  // reached it.
  for (int s = 0; s <= 58; ++s) EXPECT_TRUE(near(k[100 + s].x, k[s].x) && near(k[100 + s].y, k[s].y)) << s;
  EXPECT_LE(longest_step(k), 1.0001f);
}

TEST(RampLoop, EverySideIsCutAtTheLevel) {
  // Squares of one straight curve a side: the ramp reaches the level inside a side, or does
  // not reach it in one round at all. Under the middle of every side the stock comes down to
  // the tool's lowest point at the level (0 less the corner 0.5).
  struct Case {
    const char* what;
    float cx, cy, h;
  } cases[] = {
      {"the level reached inside the second side", 30, 30, 20},
      {"a round too short to reach the level", 20, 10, 3},
  };
  Harness h;
  h.stock.box = {0, 60, 0, 60};
  for (const Case& c : cases) {
    const Contour k = fine_square(c.cx, c.cy, c.h, 1, -1);
    h.run([&](PathWriter& out) {
      int fm = 1;
      PathEnd end;
      zlevel::write_ramp_loop(out, k, 0, link_inputs(), fm, end, kSlope2, 2);
      const float middles[4][2] = {{c.cx, c.cy - c.h}, {c.cx + c.h, c.cy}, {c.cx, c.cy + c.h}, {c.cx - c.h, c.cy}};
      for (const auto& p : middles)
        EXPECT_NEAR(zlevel::max_height_under_tool(p[0], p[1], 0), -0.5f, 0.11f) << c.what << " at " << p[0] << ","
                                                                                 << p[1];
    });
  }
}

TEST(RampedDepths, FullRoundsAtEachSubStepEachEnteredOnTheRamp) {
  Harness h;
  const Contour c = fine_square(20, 10, 12.5f, 25);
  const auto m = h.run([&](PathWriter& out) {
    int fm = 1;
    PathEnd end;
    zlevel::write_ramped_depths(out, c, 0, 2, 0.5f, link_inputs(), fm, end, kSlope2);
    EXPECT_EQ(fm, 0);
  });
  const auto k = cuts(m);
  ASSERT_FALSE(k.empty());
  // The path never jumps: every move is along the contour.
  EXPECT_LE(longest_step(k), 1.0001f);
  for (const ToolpathMove& p : k) EXPECT_TRUE(on_square(p, 12.5f)) << p.x << "," << p.y;
  // Heights only go down, and every depth holds a full round.
  for (size_t i = 1; i < k.size(); ++i) EXPECT_LE(k[i].z, k[i - 1].z + 1e-6f) << i;
  for (float v : {1.5f, 1.0f, 0.5f, 0.0f}) {
    const auto n = std::count_if(k.begin(), k.end(), [&](const ToolpathMove& p) { return p.z == v; });
    EXPECT_GE(n, 100) << v;
  }
  // Each round at a depth above the level ends on the crossing point of the ramp, which lies
  // between two points of the contour, and the ride down the ramp goes on from there.
  for (float v : {1.5f, 1.0f, 0.5f}) {
    size_t last = 0;
    for (size_t i = 0; i < k.size(); ++i)
      if (k[i].z == v) last = i;
    const ToolpathMove& x = k[last];
    const float along = std::fabs(x.x - 20) > 12.49f ? x.y : x.x;
    EXPECT_GT(std::fabs(along - std::round(along)), 0.01f) << v;
    EXPECT_LT(k[last + 1].z, v);
  }
}

// Where a point lies along the outline of the square of half side h around (20, 10), from its
// lower left corner counter-clockwise.
float along_square(const ToolpathMove& p, float h) {
  const float x = p.x - (20 - h), y = p.y - (10 - h), side = 2 * h;
  if (std::fabs(y) < 0.002f) return x;
  if (std::fabs(x - side) < 0.002f) return side + y;
  if (std::fabs(y - side) < 0.002f) return 3 * side - x;
  return 4 * side - y;
}

TEST(RampedDepths, EveryMoveGoesOnAlongTheContour) {
  // Rounds at a depth end on the crossing point without passing it first, whether the
  // crossing lies on a long curve or between close points.
  Harness h;
  for (int pieces : {1, 25}) {
    const Contour c = fine_square(20, 10, 5, pieces);
    const auto k = cuts(h.run([&](PathWriter& out) {
      int fm = 1;
      PathEnd end;
      zlevel::write_ramped_depths(out, c, 0, 2, 1, link_inputs(), fm, end, 0.08f);
    }));
    ASSERT_GT(k.size(), 8u) << pieces;
    for (size_t i = 1; i < k.size(); ++i) {
      const float step = std::fmod(along_square(k[i], 5) - along_square(k[i - 1], 5) + 40, 40);
      EXPECT_LT(step, 20) << pieces << " pieces: back from " << k[i - 1].x << "," << k[i - 1].y << " to " << k[i].x
                          << "," << k[i].y << " at " << k[i].z;
    }
  }
}

TEST(RampedDepths, ASlopeOfZeroOrLessPlunges) {
  Harness h;
  const Contour c = fine_square(20, 10, 5, 5);
  for (float slope : {0.0f, -0.5f, std::numeric_limits<float>::quiet_NaN()}) {
    const auto ramped = h.run([&](PathWriter& out) {
      int fm = 1;
      PathEnd end;
      zlevel::write_ramped_depths(out, c, 0, 2, 0.5f, link_inputs(), fm, end, slope);
    });
    const auto plunged = h.run([&](PathWriter& out) {
      int fm = 1;
      PathEnd end;
      zlevel::write_depths_closed(out, c, 0, 2, 0.5f, link_inputs(), fm, end);
    });
    EXPECT_EQ(pass_heights(ramped), (std::vector<float>{1.5f, 1, 0.5f, 0})) << slope;
    EXPECT_EQ(testkit::toolpath_lines(ramped), testkit::toolpath_lines(plunged)) << slope;
    const auto loop = h.run([&](PathWriter& out) {
      int fm = 1;
      PathEnd end;
      zlevel::write_ramp_loop(out, c, 0, link_inputs(), fm, end, slope, 2);
    });
    EXPECT_EQ(pass_heights(loop), std::vector<float>{0}) << slope;
  }
}

TEST(RampedDepths, TheRampGoesOnceRoundAtMost) {
  Harness h;
  struct Case {
    const char* what;
    float h;       // half side
    int pieces;    // per side
    float slope;
  } cases[] = {
      {"a slope that hardly rises", 12.5f, 25, 1e-6f},
      {"a contour 14 times shorter than the ramp", 0.5f, 4, kSlope2},
      // 15000 points in 60 units, more than 10000 of them on the ramp.
      {"a ramp of many points", 7.5f, 3750, kSlope2},
  };
  for (const Case& c : cases) {
    const Contour k = fine_square(20, 10, c.h, c.pieces);
    const auto m = h.run([&](PathWriter& out) {
      int fm = 1;
      PathEnd end;
      zlevel::write_ramped_depths(out, k, 0, 2, 0, link_inputs(), fm, end, c.slope);
    });
    const auto moves = cuts(m);
    ASSERT_FALSE(moves.empty()) << c.what;
    float top = 0;
    for (const ToolpathMove& p : moves) top = std::fmax(top, p.z);
    EXPECT_LE(top, std::fmin(2.0f, 8 * c.h * c.slope) + 0.0015f) << c.what;
    EXPECT_EQ(moves.back().z, 0.0f) << c.what;
    EXPECT_LE(longest_step(moves), 2 * c.h / c.pieces + 0.0015f) << c.what;
  }
}

// The first contour of a level: its approach curve, the loop, and the way on to the next.
Contour entry_contour(bool way_on = true) {
  Contour c = fine_square(20, 10, 5, 5, 1);
  c.push_front(curve({{10, 2}, {12, 3}, {14, 4}, {15, 5}}, 1));
  if (way_on) c.append(curve({{15, 5}, {17, 7}}));
  return c;
}

TEST(RampEntry, TheApproachIsLeftOutAndTheWayOnCutAtTheLevel) {
  Harness h;
  const Contour c = entry_contour();
  const auto m = h.run([&](PathWriter& out) {
    int fm = 1;
    PathEnd end;
    zlevel::write_ramp_entry(out, c, 0, 2, 0.5f, link_inputs(), fm, end, kSlope2);
  });
  const auto k = cuts(m);
  ASSERT_FALSE(k.empty());
  for (const ToolpathMove& p : k) EXPECT_TRUE(on_square(p, 5) || (p.x >= 15 && p.z == 0)) << p.x << "," << p.y;
  EXPECT_TRUE(near(k.back().x, 17) && near(k.back().y, 7) && k.back().z == 0);
  EXPECT_NEAR(k.front().z, 40 * kSlope2, 0.002f);  // the top of a ramp once round the loop
  EXPECT_LE(longest_step(k), 2.83f);
}

// The first contour as the linking leaves it when it joins the next offset: the loop stops
// 2 before its start and the join runs on from there into the next contour.
Contour joined_entry_contour() {
  const Contour square = fine_square(20, 10, 5, 5, 1);
  Contour c;
  c.set_status(1);
  c.append(curve({{10, 2}, {12, 3}, {14, 4}, {15, 5}}, 1));
  for (int k = 0; k + 1 < square.count(); ++k) c.append(*square.get(k));
  c.append(curve({{15, 7}, {16, 7}, {17, 6.5f}, {17, 6}}));
  return c;
}

TEST(RampEntry, TheRampRunsBackAlongTheLoopOrTheWayToTheNextContour) {
  // The ramp starts where the walk back from the end of curves 1 .. L stops: once round a
  // closed loop, or at the start of curves that end near it. Never a plunge, and the approach
  // curve is never cut.
  Harness h;
  const float join = 1.0f + std::hypot(1.0f, 0.5f) + 0.5f;  // the join's control polygon, longer than the join
  struct Case {
    const char* what;
    Contour contour;
    bool pair;
    float sub_step;
    float length_min, length_max;  // of the path walked back
  } cases[] = {
      {"the end of a chain and a way on: both ridden", entry_contour(), false, 0, 40 + 2.8f, 40 + 2.9f},
      {"the pair form finds the loop's end", entry_contour(), true, 0, 40, 40},
      {"the end of a chain without a way on", entry_contour(false), false, 0, 40, 40},
      {"a loop left before its start by the join", joined_entry_contour(), false, 0, 38 + 2.2f, 38 + join},
      {"the same in sub-steps", joined_entry_contour(), false, 0.5f, 38 + 2.2f, 38 + join},
  };
  for (Case& c : cases) {
    if (std::string(c.what).find("end of a chain") != std::string::npos) c.contour.set_tolerance(sys::kChainEnd);
    const auto k = cuts(h.run([&](PathWriter& out) {
      int fm = 1;
      PathEnd end;
      if (c.pair)
        zlevel::write_ramp_entry_pair(out, c.contour, 0, 2, c.sub_step, link_inputs(), fm, end, kSlope2);
      else
        zlevel::write_ramp_entry(out, c.contour, 0, 2, c.sub_step, link_inputs(), fm, end, kSlope2);
    }));
    ASSERT_FALSE(k.empty()) << c.what;
    EXPECT_TRUE(near(k.front().x, 15) && near(k.front().y, 5)) << c.what << ": " << k.front().x << "," << k.front().y;
    EXPECT_GE(k.front().z, c.length_min * kSlope2 - 0.002f) << c.what;
    EXPECT_LE(k.front().z, c.length_max * kSlope2 + 0.002f) << c.what;
    for (size_t i = 1; i < k.size(); ++i) EXPECT_LE(k[i].z, k[i - 1].z + 1e-6f) << c.what << " " << i;
    for (const ToolpathMove& p : k) EXPECT_GE(p.x, 14.999f) << c.what;  // nothing of the approach
    EXPECT_EQ(k.back().z, 0.0f) << c.what;
    const zlevel::Courbe& last = *c.contour.get(c.contour.count() - 1);
    const zlevel::Point2& end = *last.get(last.count() - 1);
    EXPECT_TRUE(near(k.back().x, end.x) && near(k.back().y, end.y)) << c.what;  // on to the next contour
  }
}

}  // namespace
