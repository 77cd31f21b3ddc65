#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bandraster/contour_offset.h"
#include "bandraster/contour_tests.h"
#include "bandraster/tests/contour_oracle.h"
#include "tests/support/child_process.h"

namespace {

using namespace maths;

// Input contours and their point list with separators.
struct Input {
  std::vector<float> x, y;
  void contour(const std::vector<Point2>& pts) {
    for (const Point2 p : pts) {
      x.push_back(p.x);
      y.push_back(p.y);
    }
    x.push_back(99999);
    y.push_back(99999);
  }
};

std::vector<Point2> rect(float x0, float y0, float x1, float y1, bool ccw = true) {
  std::vector<Point2> p = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
  if (!ccw) std::reverse(p.begin(), p.end());
  return p;
}

std::vector<Point2> polygon(std::vector<Point2> p, bool ccw = true) {
  p.push_back(p.front());
  if (!ccw) std::reverse(p.begin(), p.end());
  return p;
}

std::vector<Point2> circle(float cx, float cy, float r, int n, bool ccw = true) {
  std::vector<Point2> p;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * M_PI * i / n;
    p.push_back({static_cast<float>(cx + r * std::cos(a)), static_cast<float>(cy + r * std::sin(a))});
  }
  return polygon(p, ccw);
}

std::vector<Point2> star(float r_out, float r_in, int spikes) {
  std::vector<Point2> p;
  for (int i = 0; i < 2 * spikes; ++i) {
    const double a = M_PI * i / spikes;
    const double r = i % 2 ? r_in : r_out;
    p.push_back({static_cast<float>(r * std::cos(a)), static_cast<float>(r * std::sin(a))});
  }
  return polygon(p);
}

// Judges an offset by d against its input, independently of how it was made: every output
// point lies at d from the input, no point of an output side comes closer than d by more than
// the corner arcs' chord tolerance (on other shapes an arc point skipped as a small loop can
// let a side cut a little deeper), every output contour is closed, and a grid of sample points
// agrees: a point of the region farther than d from its contours lies inside the offset, a
// point outside the region or nearer than d lies outside it. The region is inside the
// contours by the even-odd rule, or outside them for islands alone (and so is the offset).
std::size_t judge(const Input& in, float d, const std::vector<float>& xo, const std::vector<float>& yo,
                  bool islands_only = false) {
  using oracle::P;
  const auto input = oracle::split(in.x, in.y);
  const auto output = oracle::split(xo, yo);
  EXPECT_FALSE(xo.empty());
  if (!xo.empty()) {
    EXPECT_EQ(xo.back(), kNoResult) << "the last contour is closed by a separator";
  }
  for (const oracle::Contour& c : output) {
    EXPECT_GE(c.size(), 4u);
    EXPECT_NEAR(c.front().x, c.back().x, 0.01);
    EXPECT_NEAR(c.front().y, c.back().y, 0.01);
    for (std::size_t i = 0; i < c.size(); ++i) {
      const double at = oracle::distance(c[i], input);
      EXPECT_NEAR(at, d, 0.015) << "point " << c[i].x << ", " << c[i].y;
      if (i + 1 < c.size()) {
        EXPECT_GE(oracle::distance(c[i], c[i + 1], input), d - 0.011)
            << "side from " << c[i].x << ", " << c[i].y << " to " << c[i + 1].x << ", " << c[i + 1].y;
      }
    }
  }
  double xmin = 1e9, xmax = -1e9, ymin = 1e9, ymax = -1e9;
  for (const oracle::Contour& c : input)
    for (const P p : c) {
      xmin = std::min(xmin, p.x), xmax = std::max(xmax, p.x);
      ymin = std::min(ymin, p.y), ymax = std::max(ymax, p.y);
    }
  const double step = std::max(xmax - xmin, ymax - ymin) / 120;
  int wrong = 0;
  for (double sx = xmin - 2 * d; sx <= xmax + 2 * d; sx += step) {
    for (double sy = ymin - 2 * d; sy <= ymax + 2 * d; sy += step) {
      const P p{sx + 0.001234, sy + 0.000567};
      const double at = oracle::distance(p, input);
      if (std::fabs(at - d) < 0.05) continue;
      const bool want = oracle::inside(p, input) != islands_only && at > d;
      if ((oracle::inside(p, output) != islands_only) != want && ++wrong <= 5)
        ADD_FAILURE() << "sample " << p.x << ", " << p.y << " should be " << (want ? "in" : "out");
    }
  }
  EXPECT_EQ(wrong, 0);
  return output.size();
}

std::size_t offset_and_judge(const Input& in, float d) {
  std::vector<float> xo, yo;
  const int m = cur11s(d, in.x, in.y, xo, yo);
  EXPECT_EQ(m, static_cast<int>(xo.size()));
  return judge(in, d, xo, yo);
}

TEST(ContourOffset, SquareShrinksToASquare) {
  Input in;
  in.contour(rect(0, 0, 10, 10));
  std::vector<float> xo, yo;
  ASSERT_EQ(cur11s(1, in.x, in.y, xo, yo), 6);
  EXPECT_EQ(xo, (std::vector<float>{1, 9, 9, 1, 1, kNoResult}));
  EXPECT_EQ(yo, (std::vector<float>{1, 1, 9, 9, 1, kNoResult}));
  judge(in, 1, xo, yo);
}

TEST(ContourOffset, IslandGrowsWithRoundCorners) {
  Input in;
  in.contour(rect(-1, -1, 1, 1, false));
  std::vector<float> xo, yo;
  cur11s(1, in.x, in.y, xo, yo);
  // The output is far longer than the input: the arcs of the corners.
  EXPECT_GT(xo.size(), 20u);
  EXPECT_EQ(judge(in, 1, xo, yo, true), 1u);
  int arc = 0;
  for (std::size_t i = 0; i + 1 < xo.size(); ++i)
    arc += xo[i] > 1.05f && xo[i] < 1.95f && yo[i] > 1.05f && yo[i] < 1.95f;
  EXPECT_GE(arc, 3) << "points of the arc about the corner (1, 1)";
}

TEST(ContourOffset, JudgedShapes) {
  struct Case {
    const char* what;
    Input in;
    float d;
    std::size_t contours;
  };
  std::vector<Case> cases;
  {
    Case c{"outer contour with an island", {}, 1, 2};
    c.in.contour(rect(-10, -10, 10, 10));
    c.in.contour(rect(-1, -1, 1, 1, false));
    cases.push_back(std::move(c));
  }
  {
    Case c{"two islands whose offsets overlap merge", {}, 1, 2};
    c.in.contour(rect(-10, -10, 10, 10));
    c.in.contour(rect(-4, -1, -0.5f, 1, false));
    c.in.contour(rect(0.5f, -1.5f, 4, 1.5f, false));
    cases.push_back(std::move(c));
  }
  {
    Case c{"island near the outer contour cuts it", {}, 1, 1};
    c.in.contour(rect(-10, -10, 10, 10));
    c.in.contour(rect(-3, 7.5f, 3, 9, false));
    cases.push_back(std::move(c));
  }
  {
    Case c{"a neck narrower than 2d pinches off", {}, 1, 2};
    c.in.contour(polygon({{0, 0}, {10, 0}, {10, 4.25f}, {14, 4.25f}, {14, 0}, {24, 0}, {24, 10},
                          {14, 10}, {14, 5.75f}, {10, 5.75f}, {10, 10}, {0, 10}}));
    cases.push_back(std::move(c));
  }
  {
    Case c{"a neck wider than 2d stays", {}, 1, 1};
    c.in.contour(polygon({{0, 0}, {10, 0}, {10, 3.5f}, {14, 3.5f}, {14, 0}, {24, 0}, {24, 10},
                          {14, 10}, {14, 6.5f}, {10, 6.5f}, {10, 10}, {0, 10}}));
    cases.push_back(std::move(c));
  }
  {
    Case c{"star: concave corners get arcs", {}, 0.5f, 1};
    c.in.contour(star(10, 5, 7));
    cases.push_back(std::move(c));
  }
  {
    Case c{"circle of 500 sides", {}, 2, 1};
    c.in.contour(circle(0, 0, 20, 500));
    cases.push_back(std::move(c));
  }
  {
    // Every sampled side of the island is shorter than 0.1: its sense comes from its area.
    Case c{"densely sampled island", {}, 0.5f, 2};
    c.in.contour(rect(-5, -5, 5, 5));
    c.in.contour(circle(0, 0, 1, 200, false));
    cases.push_back(std::move(c));
  }
  {
    Case c{"circle with round islands", {}, 0.7f, 3};
    c.in.contour(circle(0, 0, 20, 180));
    c.in.contour(circle(-8, 0, 3, 60, false));
    c.in.contour(circle(8, 2, 4, 60, false));
    cases.push_back(std::move(c));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(offset_and_judge(c.in, c.d), c.contours);
  }
}

TEST(ContourOffset, InputForms) {
  Input closed;
  closed.contour(rect(0, 0, 10, 10));
  std::vector<float> want_x, want_y;
  cur11s(1, closed.x, closed.y, want_x, want_y);

  Input gap, repeated, trailing;
  gap.contour({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0.1f}});
  std::vector<float> xo, yo;
  cur11s(1, gap.x, gap.y, xo, yo);
  EXPECT_EQ(judge(gap, 1, xo, yo), 1u) << "a gap below 0.2 is closed";
  repeated.contour({{0, 0}, {10, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 10}, {0, 0}});
  trailing = closed;
  trailing.x.insert(trailing.x.end(), {50, 60, 60});
  trailing.y.insert(trailing.y.end(), {50, 50, 60});
  for (const Input* in : {&repeated, &trailing}) {
    cur11s(1, in->x, in->y, xo, yo);
    EXPECT_EQ(xo, want_x);
    EXPECT_EQ(yo, want_y);
  }

  Input narrow;
  narrow.contour(rect(0, 0, 10, 1.5f));
  EXPECT_EQ(cur11s(1, narrow.x, narrow.y, xo, yo), 0) << "an outer contour narrower than 2d vanishes";
  EXPECT_TRUE(xo.empty());
  Input with_island = narrow;
  with_island.contour(rect(20, 20, 22, 22, false));
  EXPECT_EQ(cur11s(1, with_island.x, with_island.y, xo, yo), 0);

  std::vector<float> x(closed.x.begin(), closed.x.end() - 1), y(closed.y.begin(), closed.y.end() - 1);
  EXPECT_EQ(offset_contour(1, 0, x, y, xo, yo), 0);
  EXPECT_EQ(offset_contour(1, -1, x, y, xo, yo), 0);
  EXPECT_TRUE(xo.empty());
}

TEST(ContourOffset, Stops) {
  Input open;
  open.contour({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0.3f}});
  Input many;
  std::vector<Point2> dense;
  for (int i = 0; i < 20000; ++i) dense.push_back({static_cast<float>(i) * 0.001f, 0});
  dense.push_back({10, 5});
  many.contour(polygon(dense));
  Input sides;  // 10000 sides move to 20000 outline points
  sides.contour(circle(0, 0, 50, 10000));
  Input gathered;  // 500 offset contours
  for (int i = 0; i < 500; ++i) {
    const float x0 = static_cast<float>(i % 25) * 4, y0 = static_cast<float>(i / 25) * 4;
    gathered.contour(rect(x0, y0, x0 + 2, y0 + 2));
  }
  Input twice;  // offsets that lie on each other cannot be merged, also 0.05 further in
  twice.contour(rect(0, 0, 10, 10));
  twice.contour(rect(0, 0, 10, 10));
  Input crossing;  // a contour that crosses itself has no offset that closes
  crossing.contour({{0, 0}, {10, 10}, {10, 0}, {0, 10}, {0, 0}});
  // A row of 251 squares of side 4 joined by necks narrower than 2d: each square's offset
  // comes in two pieces, and the 500th piece opens at the last square.
  std::vector<Point2> beads;
  for (int i = 0; i < 251; ++i) {
    const float x0 = 5 * static_cast<float>(i);
    beads.insert(beads.end(), {{x0, 0}, {x0 + 4, 0}});
    if (i < 250) beads.insert(beads.end(), {{x0 + 4, 1.5f}, {x0 + 5, 1.5f}});
  }
  for (int i = 250; i >= 0; --i) {
    const float x0 = 5 * static_cast<float>(i);
    if (i < 250) beads.insert(beads.end(), {{x0 + 5, 2.5f}, {x0 + 4, 2.5f}});
    beads.insert(beads.end(), {{x0 + 4, 4}, {x0, 4}});
  }
  Input pieces;
  pieces.contour(polygon(beads));
  struct Case {
    const char* what;
    const Input& in;
    const char* text;
  } cases[] = {
      {"ends 0.3 apart", open, "no closing contour !!\n"},
      {"a contour of 20000 points", many, "nb > 20000 in cur11s\n"},
      {"a moved outline beyond 19950 points", sides, "mb > 20000\n"},
      {"500 offset contours gathered", gathered, "m > 20000\n"},
      {"the same contour twice", twice, "no closing contour !!!\n"},
      {"a contour that crosses itself", crossing, "no closing contour !\n"},
      {"500 pieces of one offset", pieces, "n > 500\n"},
  };
  for (const Case& c : cases) {
    const auto r = testkit::run_in_child([&] {
      std::vector<float> xo, yo;
      cur11s(1, c.in.x, c.in.y, xo, yo);
      std::printf("returned\n");
    });
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(r.out, c.text) << c.what;
  }
}

TEST(ContourOffset, ClosesAfterSimplifyingTheContour) {
  // A star-like contour whose pieces only chain into a closed outline on the third attempt:
  // the distance grows by 0.05 and then by 0.2, with the contour simplified in between.
  std::vector<float> x = {6.633935f, 13.586423f, 12.696063f, 3.401072f, 5.823234f, 3.744843f, 0.016499f,
                          -1.019584f, -3.323292f, -7.533484f, -3.881953f, -7.057148f, -15.511113f,
                          -12.532117f, -4.618185f, -11.754141f, -4.602589f, -1.957245f, -5.830597f,
                          -1.169645f, 0.119451f, 2.657679f, 2.898260f, 3.676785f, 4.216774f, 4.188981f,
                          17.083485f, 6.633935f};
  std::vector<float> y = {0.216080f, 5.843925f, 6.415013f, 3.603287f, 8.026994f, 15.617185f, 3.322069f,
                          7.840561f, 7.670756f, 10.047096f, 3.162036f, 3.906495f, 5.413991f, 0.738410f,
                          -0.681825f, -6.112461f, -3.666791f, -2.934934f, -15.047909f, -9.007829f,
                          -12.748028f, -12.735433f, -5.436056f, -4.181082f, -2.435905f, -1.686273f,
                          -2.265897f, 0.216080f};
  std::vector<float> sx, sy;
  simplify_contour(x, y, sx, sy);
  ASSERT_LT(sx.size(), x.size());
  const float d = 1.93594694f;
  std::vector<float> xo, yo;
  const int r = offset_contour(1, d, x, y, xo, yo);
  EXPECT_GT(r, 0);
  EXPECT_EQ(x, sx) << "the caller's contour is now the simplified one";
  EXPECT_EQ(y, sy);
  const auto simplified = oracle::split(sx, sy);
  const auto out = oracle::split(xo, yo);
  ASSERT_FALSE(out.empty());
  for (const oracle::Contour& c : out)
    for (const oracle::P p : c) EXPECT_NEAR(oracle::distance(p, simplified), d + 0.25, 0.015);
}

TEST(ContourOffset, MergeOfOffsets) {
  // Two squares that overlap: the union's outline, one closed chain.
  const std::vector<float> x = {0, 4, 4, 0, 0, 2, 6, 6, 2, 2};
  const std::vector<float> y = {0, 0, 4, 4, 0, 2, 2, 6, 6, 2};
  const std::vector<int> ends = {5, 10};
  std::vector<float> xo, yo;
  ASSERT_EQ(merge_offsets(x, y, ends, xo, yo), 0);
  const auto out = oracle::split(xo, yo);
  ASSERT_EQ(out.size(), 1u);
  for (const oracle::P p : out[0])
    EXPECT_FALSE(p.x > 2.001 && p.x < 3.999 && p.y > 2.001 && p.y < 3.999)
        << "inside both squares: " << p.x << ", " << p.y;
  EXPECT_TRUE(oracle::inside({1, 1}, out));
  EXPECT_TRUE(oracle::inside({5, 5}, out));
  EXPECT_TRUE(oracle::inside({3, 3}, out));
  EXPECT_FALSE(oracle::inside({5, 1}, out));
  EXPECT_FALSE(oracle::inside({1, 5}, out));

  // Pieces that no other piece continues: the chain stays open.
  const std::vector<float> ox = {0, 4, 4, 0, 10, 14, 14, 10}, oy = {0, 0, 4, 4, 0, 0, 4, 4};
  EXPECT_EQ(merge_offsets(ox, oy, std::vector<int>{4, 8}, xo, yo), 1);
}

TEST(ContourOffset, NearContourAndClearSegments) {
  const std::vector<float> x = {0, 10, 10, 0, 0}, y = {0, 0, 10, 10, 0};
  struct Near {
    const char* what;
    Point2 p;
    float d;
    int flag;
    Point2 f;
  } nears[] = {
      {"foot on the first side", {5, 0.5f}, 1, 1, {5, 0}},
      {"just beyond the reach of d - 1.2 tol", {5, 0.989f}, 1, 0, {1e7f, 1e7f}},
      {"far inside", {5, 5}, 1, 0, {1e7f, 1e7f}},
      {"the first side in order wins", {0.5f, 0.5f}, 1, 1, {0.5f, 0}},
      {"no foot: a segment's first point", {-0.3f, -0.3f}, 1, 1, {0, 0}},
  };
  for (const Near& c : nears) {
    Point2 f;
    EXPECT_EQ(near_contour(0.01f, x, y, c.p, c.d, f), c.flag) << c.what;
    EXPECT_NEAR(f.x, c.f.x, 1e-5f) << c.what;
    EXPECT_NEAR(f.y, c.f.y, 1e-5f) << c.what;
  }

  struct Clear {
    const char* what;
    Point2 a, b;
    float dd;
    int flag;
  } clears[] = {
      {"parallel, 2 from the side", {1, 2}, {9, 2}, 1, 0},
      {"band crosses two sides", {-1, 2}, {11, 2}, 1, 1},
      {"a side within the band but crossing neither long side", {1, 2}, {9, 2}, 2.5f, 0},
      {"crosses the contour", {5, 5}, {15, 5}, 1, 1},
      {"a corner inside the band", {8, 12}, {12, 8}, 1, 1},
      {"too short to test", {5, 0}, {5, 0.05f}, 1, 0},
  };
  for (const Clear& c : clears) {
    float angle = -1;
    EXPECT_EQ(segment_clear(c.dd, x, y, c.a, c.b, angle), c.flag) << c.what;
  }
  float angle = -1;
  segment_clear(1, x, y, {2, 2}, {8, 3}, angle);
  EXPECT_NEAR(angle, std::atan(1.0f / 6), 1e-5f) << "the smallest angle to a side";
  segment_clear(1, x, y, {5, 5}, {5, 5.01f}, angle);
  EXPECT_EQ(angle, 100);
  // A link whose band crosses the first side is flagged there, and its angle still comes
  // from every side: the second one runs nearly along the link.
  const std::vector<float> bx = {5, 5, -3, 5}, by = {-5, 5, 1.5f, -5};
  ASSERT_EQ(segment_clear(1, bx, by, {0, 0}, {8, 1}, angle), 1);
  EXPECT_NEAR(angle, std::atan(3.5f / 8) - std::atan(1.0f / 8), 1e-5f);
}

TEST(ContourOffset, SmallLoops) {
  // A polyline with a back-and-forth spike at point 5: it lies on the segment before it.
  const std::vector<float> x = {0, 1, 2, 3, 4, 2.5f, 5, 6, 7};
  const std::vector<float> y = {0, 0, 0, 0, 0, 0.03f, 0, 0, 0};
  EXPECT_EQ(small_loop(x, y, 3, 5), 1);
  EXPECT_EQ(small_loop(x, y, 3, 4), 0);
  EXPECT_EQ(small_loop(x, y, 3, 0), 0) << "never the first point";
  EXPECT_EQ(small_loop(x, y, 3, 8), 0) << "never the last point";
  EXPECT_EQ(small_loop({x.data(), 4}, {y.data(), 4}, 3, 2), 0) << "never 4 points or fewer";
  // Near the start the test reaches into the last segments.
  const std::vector<float> cx = {0, 5, 10, 10, 0, 0, 0}, cy = {0.02f, 0, 0, 10, 10, 5, 0};
  EXPECT_EQ(small_loop(cx, cy, 3, 1), 0);
  const std::vector<float> wx = {5, 0.02f, 10, 10, 0, 0, 5}, wy = {0, 3, 0, 10, 10, 0, 0};
  EXPECT_EQ(small_loop(wx, wy, 3, 1), 1);
}

}  // namespace
