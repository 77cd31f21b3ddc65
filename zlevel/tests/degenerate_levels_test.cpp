// Levels that the writers cannot take as they come, through loading, ordering and linking as
// the run chains them: each is skipped, split or placed in an orderly way.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "tests/support/level_stream_fixtures.h"
#include "zlevel/contour_linking.h"
#include "zlevel/contour_ordering.h"
#include "zlevel/level_loading.h"
#include "zlevel/level_stream.h"
#include "zlevel/operation_settings.h"
#include "zlevel/tests/level_builders.h"

namespace {

using namespace zlevel;
using testkit::LevelStreamWriter;

// Each case's records go through the run's own chain: the stream is read into a level, the
// contours are ordered, the level is rebuilt in that order, then linked. Every stage is compared
// with its own column, so a failure shows which stage went astray.
TEST(DegenerateLevels, AreHandledInAnOrderlyWay) {
  levels::ScratchDir dir;
  operation_settings().tool_radius = 3.0f;
  struct Case {
    const char* what;
    std::function<void(LevelStreamWriter&)> records;
    std::vector<int> curves;  // curve count of each loaded contour
    std::vector<int> order;
    WritingSequence sequence;
    std::string first_contour = {};  // when given: the first contour after linking
  } cases[] = {
      {"a level with no contours", [](LevelStreamWriter& w) { w.level(5).level_end(); }, {}, {}, {}},
      {"empty curves are left out, and a contour of none is not a contour",
       [](LevelStreamWriter& w) {
         // The first contour gets a curve end and a tolerance but no point, so it is dropped along
         // with its 0.2. In the second, the extra curve end after (0,0)(4,0) adds nothing, which
         // leaves two curves and the tolerance 0.3.
         w.contour().curve_end().tolerance(0.2f).contour().curve({{0, 0}, {4, 0}}).curve_end();
         w.curve({{4, 0}, {0, 0}}).tolerance(0.3f).level_end();
       },
       {2},
       {0},
       {0},
       "s1 t0 f-9999/0.3: (0,0)(4,0) (4,0)(0,0)"},
      {"curves of more than 4 points become cubic pieces",
       [](LevelStreamWriter& w) {
         // Pieces share their end points: 7 points split as 0-3 and 3-6, while 5 points give one
         // piece of four and a straight rest of two, (1,5)(0,0). Two curves thus become four.
         w.contour().curve({{0, 0}, {1, 1}, {2, 1}, {3, 0}, {4, -1}, {5, -1}, {6, 0}});
         w.curve({{6, 0}, {5, 5}, {3, 6}, {1, 5}, {0, 0}}).level_end();
       },
       {4},
       {0},
       {0},
       "s1 t0 f-9999/0.1: (0,0)(1,1)(2,1)(3,0) (3,0)(4,-1)(5,-1)(6,0) (6,0)(5,5)(3,6)(1,5) (1,5)(0,0)"},
      {"contours of tolerance 0 are ordered and linked",
       [](LevelStreamWriter& w) {
         w.square(0, 0, 10, 1, 0.0f).square(0, 0, 8, 1, 0.0f).square(0, 0, 6, 1, 0.0f).level_end();
       },
       {4, 4, 4},
       {0, 1, 2},
       {0, 1, 2}},
      {"only boundary contours, geometry type 1",
       [](LevelStreamWriter& w) {
         // Four contours take the link_contours path below, while the next case, with two, takes
         // link_few_contours; both must keep the order of the stream.
         w.square(0, 0, 10, -1).square(0, 0, 8, -2).square(30, 0, 10, -1).square(60, 0, 10, -2).level_end();
       },
       {4, 4, 4, 4},
       {0, 1, 2, 3},
       {0, 1, 2, 3}},
      {"two boundary contours, geometry type 1",
       [](LevelStreamWriter& w) { w.square(0, 0, 10, -1).square(0, 0, 8, -2).level_end(); },
       {4, 4},
       {0, 1},
       {0, 1}},
      {"only boundary contours, geometry type 3",
       [](LevelStreamWriter& w) {
         w.level(0, 3).square(0, 0, 10, -2).square(0, 0, 8, -1).square(0, 0, 6, -2).level_end();
       },
       {4, 4, 4},
       {0, 1, 2},
       {0, 1, 2}},
      {"a single boundary contour of geometry type 3 is placed once",
       [](LevelStreamWriter& w) { w.level(0, 3).square(0, 0, 10, -1).level_end(); },
       {4},
       {0},
       {0}},
  };
  for (const Case& c : cases) {
    LevelStreamWriter w;
    c.records(w);
    dir.write("ugv.bin", w.bytes());
    std::FILE* f = open_stream(dir.path("ugv.bin").string(), "r+b");
    Niveau level, residual;
    ASSERT_EQ(read_level(f, level, residual), 1) << c.what;
    std::vector<int> curves;
    for (int i = 0; i < level.count(); ++i) curves.push_back(level.get(i)->count());
    EXPECT_EQ(curves, c.curves) << c.what;
    std::vector<int> order;
    order_contours(level, order, 2.0f);
    EXPECT_EQ(order, c.order) << c.what;
    // The linking works on the level as rebuilt, so this has to come between ordering and linking.
    rebuild_level(level, order);
    WritingSequence sequence;
    // Levels of none, one or two contours have their own linking function, so the count decides
    // which one a case exercises.
    if (level.count() > 2)
      link_contours(level, sequence, 2.0f, 2.0f, -722.0f, 100.0f);
    else
      link_few_contours(level, sequence, 2.0f, 0.0f);
    EXPECT_EQ(sequence, c.sequence) << c.what;
    // An empty text skips the check, which also keeps get(0) away from the level that has no
    // contours.
    if (!c.first_contour.empty()) {
      EXPECT_EQ(levels::describe(*level.get(0)), c.first_contour) << c.what;
    }
    // Each stream holds a single level, so a second read finds the end. That read also closes the
    // stream, which is why there is no fclose here.
    Niveau next, next_residual;
    EXPECT_EQ(read_level(f, next, next_residual), 0);
  }
  // The settings are shared by the whole process; without the reset the tool radius of 3 would
  // carry over into later tests.
  reset_operation_settings();
}

}  // namespace
