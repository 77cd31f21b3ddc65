#include "zlevel/contour_linking.h"

#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

#include "zlevel/contour_ordering.h"
#include "zlevel/operation_settings.h"
#include "zlevel/tests/level_builders.h"
#include "zlevel/toolpath_file.h"

namespace {

using namespace zlevel;
using levels::curve;
using levels::describe;
using levels::level_of;
using levels::square;

const std::string kHeader = "    10.000         0         0     0\r\n";
const std::string kBreak = " 99999.000 99999.000 99999.000  9999\r\n";

class ContourLinking : public ::testing::Test {
 protected:
  void SetUp() override { operation_settings().tool_radius = 3.0f; }
  void TearDown() override { reset_operation_settings(); }

  // Orders and links a level as the run does.
  WritingSequence link(Niveau& level, float plunge_x = 0.0f, float plunge_y = -11.0f) {
    std::vector<int> order;
    order_contours(level, order, kStepover);
    rebuild_level(level, order);
    WritingSequence sequence = {77};
    if (level.count() > 2)
      link_contours(level, sequence, kStepover, kStepover, plunge_x, plunge_y);
    else
      link_few_contours(level, sequence, kStepover, 0.0f);
    return sequence;
  }

  // The lines of niv1.res: the header, then per join a separator and the join's points.
  std::vector<std::vector<std::string>> joins() const {
    const std::string text = dir.read(kJoinDisplayFile);
    EXPECT_EQ(text.substr(0, kHeader.size()), kHeader);
    std::vector<std::vector<std::string>> out;
    for (size_t at = kHeader.size(); at < text.size();) {
      const size_t end = text.find("\r\n", at) + 2;
      const std::string line = text.substr(at, end - at);
      if (line == kBreak)
        out.emplace_back();
      else if (!out.empty())
        out.back().push_back(line);
      at = end;
    }
    return out;
  }

  static constexpr float kStepover = 2.0f;
  levels::ScratchDir dir;
};

const char* const kOuter =
    "s1 t0 f0.1/0.1: a1(-3.6,-6.4)(-3.6,-8.2)(-1.8,-10)(0,-10) (0,-10)(10,-10) (10,-10)(10,10) (10,10)(-10,10) "
    "(-10,10)(-10,-10) (-10,-10)(-2,-10) (-2,-10)(-0.6,-10)(1.6,-8)(3,-8)";
const char* const kMiddle =
    "s1 t0 f0.1/0.1: (3,-8)(8,-8) (8,-8)(8,8) (8,8)(-8,8) (-8,8)(-8,-8) (-8,-8)(1,-8) (1,-8)(2.4,-8)(4.6,-6)(6,-6)";
const char* const kInner = "s1 t0 f-9999/0.1: (6,-6)(6,6) (6,6)(-6,6) (-6,6)(-6,-6) (-6,-6)(6,-6)";

TEST_F(ContourLinking, ThreeNestedOffsetsAreJoinedInwards) {
  Niveau level = level_of({square(0, 0, 10), square(0, 0, 8), square(0, 0, 6)});
  EXPECT_EQ(link(level), WritingSequence({0, 1, 2}));
  // The outer offset is entered from the plunge side (an entry of the tool radius), each
  // offset leaves the cut length before where it started by a join that reaches the cut
  // length ahead on the next one, which starts there; the innermost closes on its start.
  ASSERT_EQ(level.count(), 3);
  EXPECT_EQ(describe(*level.get(0)), kOuter);
  EXPECT_EQ(describe(*level.get(1)), kMiddle);
  EXPECT_EQ(describe(*level.get(2)), kInner);
  const auto j = joins();
  ASSERT_EQ(j.size(), 2u);
  ASSERT_GE(j[0].size(), 3u);
  EXPECT_EQ(j[0].front(), "    -2.000   -10.000     0.000 -1003\r\n");
  EXPECT_EQ(j[0].back(), "     3.000    -8.000     0.000 -1003\r\n");
  EXPECT_EQ(j[1].front(), "     1.000    -8.000     0.000 -1003\r\n");
  EXPECT_EQ(j[1].back(), "     6.000    -6.000     0.000 -1003\r\n");
}

TEST_F(ContourLinking, SeparatePocketsRestartNearWhereTheToolArrives) {
  Niveau level = level_of({square(0, 0, 10), square(50, 0, 10), square(0, 0, 8), square(50, 0, 8)});
  EXPECT_EQ(link(level), WritingSequence({0, 1, 2, 3}));
  EXPECT_EQ(describe(*level.get(1)),
            "s1 t0 f-9999/0.1: (3,-8)(8,-8) (8,-8)(8,8) (8,8)(-8,8) (-8,8)(-8,-8) (-8,-8)(3,-8)")
      << "the first pocket's inner offset closes where its join arrived";
  // The second pocket starts on the straight side nearest to that point, with an entry of
  // the stepover, and is joined into its own inner offset.
  EXPECT_EQ(describe(*level.get(2)),
            "s1 t0 f0.1/0.1: a1(42.4,-5.6)(41.2,-5.6)(40,-6.8)(40,-8) (40,-8)(40,-10) (40,-10)(60,-10) (60,-10)(60,10) "
            "(60,10)(40,10) (40,10)(40,-6) (40,-6)(40,-7.4)(42.6,-8)(44,-8)");
  EXPECT_EQ(describe(*level.get(3)),
            "s1 t0 f-9999/0.1: (44,-8)(58,-8) (58,-8)(58,8) (58,8)(42,8) (42,8)(42,-8) (42,-8)(44,-8)");
  EXPECT_EQ(joins().size(), 2u);
}

TEST_F(ContourLinking, TheDisplayFileHoldsTheJoinsOfTheLastLevelOnly) {
  Niveau first = level_of({square(0, 0, 10), square(0, 0, 8), square(0, 0, 6)});
  link(first);
  Niveau second = level_of({square(0, 0, 30), square(0, 0, 28), square(0, 0, 26)});
  link(second, 0, -31);
  const auto j = joins();
  ASSERT_EQ(j.size(), 2u);
  EXPECT_EQ(j[0].front(), "    -2.000   -30.000     0.000 -1003\r\n");
  EXPECT_EQ(j[1].back(), "     6.000   -26.000     0.000 -1003\r\n");
}

TEST_F(ContourLinking, BoundaryContoursAndTheirContinuations) {
  auto first = [](const Contour& c) { return describe(*c.get(0)); };
  auto last = [](const Contour& c) { return describe(*c.get(c.count() - 1)); };
  {
    // Geometry type 3, status -1: the continuation is re-started nearest to the boundary's
    // start, closed by an arc and entered by an entry segment of the stepover.
    Niveau level = level_of({square(0, 0, 10, -1), square(0, 0, 9), square(0, 0, 7), square(0, 0, 5)}, 3);
    EXPECT_EQ(link(level), WritingSequence({0, 1, 2, 3}));
    EXPECT_EQ(describe(*level.get(0)), describe(square(0, 0, 10, -1)));
    EXPECT_EQ(first(*level.get(1)), "a1(-11.4,-6.6)(-11.4,-7.8)(-10.2,-9)(-9,-9)");
    EXPECT_EQ(last(*level.get(1)), "(-9,-9)(-8.5,-9)(-8,-8.5)(-8,-8)");
  }
  {
    // Geometry type 3, status -2: boundary and continuation re-started where they are nearest
    // to the middle of the first chain contour's longest side, joined from the boundary's
    // start; the chain contour is entered by a join from the continuation's end.
    Niveau level = level_of({square(0, 0, 10, -2), square(0, 0, 9), square(0, 0, 7), square(0, 0, 5)}, 3);
    EXPECT_EQ(link(level), WritingSequence({0, 1, 2, 3}));
    EXPECT_EQ(first(*level.get(0)), "(0,-10)(10,-10)");
    EXPECT_EQ(first(*level.get(1)), "(0,-10)(0.5,-10)(-0.5,-9)(0,-9)");
    EXPECT_EQ(last(*level.get(1)), "(-9,-9)(0,-9)");
    EXPECT_EQ(first(*level.get(2)), "(0,-9)(-1,-9)(-1,-7)(0,-7)");
    EXPECT_EQ(last(*level.get(2)), "(-2,-7)(-0.6,-7)(1.6,-5)(3,-5)") << "then joined into the next offset";
  }
  {
    // A boundary contour after a chain: its continuation is re-started nearest to the
    // boundary's end, joined from there and closed by an arc; the contour after it is
    // entered directly.
    Niveau level = level_of({square(0, 0, 10), square(0, 0, 8), square(50, 0, 10, -1), square(50, 0, 9),
                             square(50, 0, 7)});
    EXPECT_EQ(link(level), WritingSequence({0, 1, 2, 3, 4}));
    EXPECT_EQ(describe(*level.get(2)), describe(square(50, 0, 10, -1)));
    EXPECT_EQ(first(*level.get(3)), "(40,-10)(40,-12)(39,-9)(41,-9)");
    EXPECT_EQ(last(*level.get(3)), "(41,-9)(41.5,-9)(42,-8.5)(42,-8)");
    EXPECT_EQ(first(*level.get(4)), "a1(40.6,-4.6)(40.6,-5.8)(41.8,-7)(43,-7)");
  }
  {
    // Boundary contours that start a level of geometry type 1 are placed with their
    // continuations; after a status -2 start the entries are straight (attribute 2).
    Niveau level = level_of({square(0, 0, 10, -2), square(0, 0, 9), square(0, 0, 7), square(0, 0, 5)});
    EXPECT_EQ(link(level), WritingSequence({0, 1, 2, 3}));
    EXPECT_EQ(describe(*level.get(1)), describe(square(0, 0, 9)));
    EXPECT_EQ(first(*level.get(2)), "a2(0,-3.4)(0,-7)");
  }
}

// Where consecutive curves of a contour do not meet, as "contour/curve" entries.
std::vector<std::string> gaps(const Niveau& level) {
  std::vector<std::string> out;
  for (int i = 0; i < level.count(); ++i) {
    const Contour& c = *level.get(i);
    for (int j = 0; j + 1 < c.count(); ++j) {
      const Point2& end = *c.get(j)->get(-1);
      const Point2& start = *c.get(j + 1)->get(0);
      if (std::hypot(end.x - start.x, end.y - start.y) > 1e-3f) out.push_back(std::to_string(i) + "/" + std::to_string(j));
    }
  }
  return out;
}

TEST_F(ContourLinking, EveryContourIsPlacedOnceAndStaysWhole) {
  struct Case {
    const char* what;
    Niveau level;
    float plunge_x, plunge_y;
    WritingSequence sequence;
  } cases[] = {
      {"a boundary run at the end of the level, with a pocket before it still to place",
       level_of({square(0, 0, 10), square(60, 0, 10), square(60, 0, 8), square(0, 0, 12, -2), square(0, 0, 11)}), 0,
       -11, {0, 3, 4, 1, 2}},
      {"a boundary contour met by the nearest search takes a further step of the loop",
       level_of({square(60, 0, 11), square(60, 0, 10), square(0, 0, 10), square(60, 0, 12, -1)}), 60, -50,
       {0, 1, 3, 2}},
      {"the continuation of a run is joined on where the run's join put its start",
       level_of({square(60, 0, 10), square(60, 0, 8), square(0, 0, 10),
                 levels::polygon({{0, -12}, {12, -12}, {12, 12}, {-12, 12}, {-12, -12}}, -2), square(0, 0, 11)}),
       60, -50, {0, 1, 3, 4, 2}},
      {"a boundary contour placed out of turn does not hold the loop at the contour before it",
       level_of({square(60, 0, 11), square(0, 0, 10), square(60, 0, 10), square(60, 0, 12, -1)}), 0, -50,
       {0, 2, 1, 3}},
  };
  for (Case& c : cases) {
    EXPECT_EQ(link(c.level, c.plunge_x, c.plunge_y), c.sequence) << c.what;
    EXPECT_EQ(gaps(c.level), std::vector<std::string>()) << c.what;
  }
}

TEST_F(ContourLinking, FewContours) {
  struct Case {
    const char* what;
    Niveau level;
    WritingSequence sequence;
    std::vector<std::string> contours;
    size_t joins;  // in niv1.res; -1: no file
  } cases[] = {
      {"two offsets of status 1: re-started at the middle of the longest side and joined",
       level_of({square(0, 0, 10), square(0, 0, 8)}),
       {0, 1},
       {"s1 t0 f0.1/0.1: (0,-10)(10,-10) (10,-10)(10,10) (10,10)(-10,10) (-10,10)(-10,-10) (-10,-10)(-2,-10) "
        "(-2,-10)(-0.6,-10)(1.6,-8)(3,-8)",
        "s1 t0 f-9999/0.1: (3,-8)(8,-8) (8,-8)(8,8) (8,8)(-8,8) (-8,8)(-8,-8) (-8,-8)(3,-8)"},
       1},
      {"two contours of separate chains: both written, without a join across what lies between them",
       level_of({square(0, 0, 10), square(60, 0, 10)}),
       {0, 1},
       {"s1 t0 f-9999/0.1: (0,-10)(10,-10) (10,-10)(10,10) (10,10)(-10,10) (-10,10)(-10,-10) (-10,-10)(0,-10)",
        "s1 t0 f-9999/0.1: (50,-10)(70,-10) (70,-10)(70,10) (70,10)(50,10) (50,10)(50,-10)"},
       size_t(-1)},
      {"a first contour of status 0: the second is not written",
       level_of({square(0, 0, 10, 0), square(0, 0, 8)}),
       {0},
       {"s0 t0 f0.1/0.1: (-10,-10)(10,-10) (10,-10)(10,10) (10,10)(-10,10) (-10,10)(-10,-10)",
        "s1 t0 f-9999/0.1: (-8,-8)(8,-8) (8,-8)(8,8) (8,8)(-8,8) (-8,8)(-8,-8)"},
       size_t(-1)},
      {"one contour is written once, as it is",
       level_of({square(0, 0, 10)}),
       {0},
       {"s1 t0 f-9999/0.1: (-10,-10)(10,-10) (10,-10)(10,10) (10,10)(-10,10) (-10,10)(-10,-10)"},
       size_t(-1)},
      {"geometry type 3, status -2: the continuation gets a closing arc and a join from the boundary",
       level_of({square(0, 0, 10, -2), square(0, 0, 9)}, 3),
       {0, 1},
       {"s-2 t0 f0.1/0.1: (-10,-10)(10,-10) (10,-10)(10,10) (10,10)(-10,10) (-10,10)(-10,-10)",
        "s1 t0 f-9999/0.1: (-10,-10)(-8,-10)(-11,-9)(-9,-9) (-9,-9)(9,-9) (9,-9)(9,9) (9,9)(-9,9) (-9,9)(-9,-9) "
        "(-9,-9)(-8.5,-9)(-8,-8.5)(-8,-8)"},
       size_t(-1)},
      {"geometry type 3, status -1: an entry segment instead of the join",
       level_of({square(0, 0, 10, -1), square(0, 0, 9)}, 3),
       {0, 1},
       {"s-1 t0 f0.1/0.1: (-10,-10)(10,-10) (10,-10)(10,10) (10,10)(-10,10) (-10,10)(-10,-10)",
        "s1 t0 f-9999/0.1: a1(-11.4,-6.6)(-11.4,-7.8)(-10.2,-9)(-9,-9) (-9,-9)(9,-9) (9,-9)(9,9) (9,9)(-9,9) "
        "(-9,9)(-9,-9) (-9,-9)(-8.5,-9)(-8,-8.5)(-8,-8)"},
       size_t(-1)},
  };
  for (Case& c : cases) {
    std::filesystem::remove(dir.path(kJoinDisplayFile));
    EXPECT_EQ(link(c.level), c.sequence) << c.what;
    std::vector<std::string> got;
    for (int i = 0; i < c.level.count(); ++i) got.push_back(describe(*c.level.get(i)));
    EXPECT_EQ(got, c.contours) << c.what;
    if (c.joins == size_t(-1))
      EXPECT_FALSE(dir.exists(kJoinDisplayFile)) << c.what;
    else
      EXPECT_EQ(joins().size(), c.joins) << c.what;
  }
}

TEST_F(ContourLinking, FewContoursAppendTheirJoinToTheLevelsBefore) {
  Niveau three = level_of({square(0, 0, 10), square(0, 0, 8), square(0, 0, 6)});
  link(three);
  Niveau two = level_of({square(0, 0, 30), square(0, 0, 28)});
  link(two);
  const auto j = joins();
  ASSERT_EQ(j.size(), 3u);
  EXPECT_EQ(j[2].front(), "    -2.000   -30.000     0.000 -1003\r\n");
}

}  // namespace
