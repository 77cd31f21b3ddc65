/*
 * Checks how a stream of tagged records turns into levels with their residual sets, and how the
 * reader reports the way a stream ended. Each case writes records into memory, and load puts them
 * in a scratch file and calls read_level until it stops returning 1. Levels are compared as the
 * compact text of describe, so statuses, types, tolerances and points are all checked at once. The
 * warning text built from the end state is tested separately.
 */
#include "zlevel/level_loading.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/level_stream_fixtures.h"
#include "zlevel/level_stream.h"
#include "zlevel/tests/level_builders.h"

namespace {

using namespace zlevel;
using levels::describe;
using testkit::LevelStreamWriter;

// Every call of read_level on the stream: the level and residual set of each call returning
// 1, then how the stream ended.
struct Loaded {
  std::vector<std::string> levels, residuals;
  // Set by each call of read_level, so after the loop it holds the outcome of the last one.
  LevelEnd end = LevelEnd::kLevel;
  bool closed = false;
};

// The stream is opened through open_stream, which deals with the byte order word before read_level
// meets the first record.
Loaded load(const levels::ScratchDir& dir, const std::string& bytes) {
  dir.write("ugv.bin", bytes);
  std::FILE* f = open_stream(dir.path("ugv.bin").string(), "r+b");
  Loaded out;
  Niveau level, residual;
  while (read_level(f, level, residual, &out.end) == 1) {
    out.levels.push_back(describe(level));
    out.residuals.push_back(describe(residual));
    // The same two objects serve every call, so they are emptied to keep one level's contours out
    // of the next description.
    level.clear();
    residual.clear();
  }
  // The reader takes the handle by reference and nulls it when the stream is over; load therefore
  // does not close it.
  out.closed = f == nullptr;
  return out;
}

TEST(LevelLoading, SmallStreams) {
  levels::ScratchDir dir;
  struct Case {
    const char* what;
    std::function<void(LevelStreamWriter&)> records;
    std::vector<std::string> levels, residuals;
    LevelEnd end;
  } cases[] = {
      {"one contour; the 'f' after 'm' adds no empty curve",
       [](LevelStreamWriter& w) {
         w.level(5, 1).plunge(1, 2).contour(4).point(0, 0).point(1, 0).curve_end().tolerance(0.05f).level_end();
       },
       {"z5 g1 b(1,2) | s1 t4 f0.05/0.05: (0,0)(1,0)"},
       {"z5 g1 b(1,2)"},
       LevelEnd::kEndOfStream},
      {"defaults: the first contour of a call has status 1, later ones are reset",
       [](LevelStreamWriter& w) {
         // The second contour gives no status or tolerance and shows s0 f0/0, while the first
         // shows s1 f0.1/0.1. The defaults return with the next call, as the second level shows.
         w.contour().curve({{0, 0}, {1, 1}}).contour(2).curve({{2, 2}, {3, 3}}).level_end();
         w.contour().curve({{4, 4}, {5, 5}}).level_end();
       },
       {"z0 g1 b(0,0) | s1 t0 f0.1/0.1: (0,0)(1,1) | s0 t2 f0/0: (2,2)(3,3)",
        "z0 g1 b(0,0) | s1 t0 f0.1/0.1: (4,4)(5,5)"},
       {"z0 g1 b(0,0)", "z0 g1 b(0,0)"},
       LevelEnd::kEndOfStream},
      {"statuses, tolerances and the residual set",
       [](LevelStreamWriter& w) {
         // No curve end follows these points: the tolerance record closes the open curve as well
         // as setting 0.02.
         w.level(-3, 3).contour(1).status(-2).point(0, 0).point(0, 1).tolerance(0.02f);
         // A residual contour goes to the second set, with its own status and tolerance; the
         // contour after it goes to the level again and does not inherit the 0.5.
         w.residual(0).status(1).curve({{9, 9}, {9, 8}}).tolerance(0.5f);
         w.contour(5).status(-1).curve({{1, 1}, {2, 2}, {3, 1}}).level_end();
       },
       {"z-3 g3 b(0,0) | s-2 t1 f0.02/0.02: (0,0)(0,1) | s-1 t5 f0/0: (1,1)(2,2)(3,1)"},
       {"z-3 g3 b(0,0) | s1 t0 f0.5/0.5: (9,9)(9,8)"},
       LevelEnd::kEndOfStream},
      {"points after the last 'm' start the next contour's first curve; at 'e' they are dropped",
       [](LevelStreamWriter& w) {
         // The stray (7,7) becomes the first point of the next contour's curve, giving (7,7)(8,8).
         // The stray (6,6) meets the end of the level and must not turn up in the next one.
         w.contour().curve({{0, 0}, {1, 0}}).point(7, 7).contour().curve({{8, 8}}).point(6, 6).level_end();
         w.contour().curve({{1, 2}, {3, 4}}).level_end();
       },
       {"z0 g1 b(0,0) | s1 t0 f0.1/0.1: (0,0)(1,0) | s0 t0 f0/0: (7,7)(8,8)",
        "z0 g1 b(0,0) | s1 t0 f0.1/0.1: (1,2)(3,4)"},
       {"z0 g1 b(0,0)", "z0 g1 b(0,0)"},
       LevelEnd::kEndOfStream},
      {"a level without its end is not handed over",
       [](LevelStreamWriter& w) {
         w.level(4).contour().curve({{0, 0}, {1, 0}}).level_end();
         // The first contour of this level is complete, yet nothing of the level is delivered,
         // since its end record is absent.
         w.level(3).contour().curve({{0, 0}, {1, 0}}).contour().curve({{2, 0}, {1, 0}});
       },
       {"z4 g1 b(0,0) | s1 t0 f0.1/0.1: (0,0)(1,0)"},
       {"z4 g1 b(0,0)"},
       LevelEnd::kLevelWithoutEnd},
      {"a short record ends the stream",
       [](LevelStreamWriter& w) {
         // A point needs two values of four bytes, but just two bytes follow the tag.
         w.contour().curve({{0, 0}, {1, 0}}).level_end().contour().raw(std::string("p\0\0", 3));
       },
       {"z0 g1 b(0,0) | s1 t0 f0.1/0.1: (0,0)(1,0)"},
       {"z0 g1 b(0,0)"},
       LevelEnd::kShortRecord},
      {"an unknown tag ends the stream even between levels",
       [](LevelStreamWriter& w) {
         // Reading does not look for the next good record: the complete level after the X is not
         // delivered.
         w.contour().curve({{0, 0}, {1, 0}}).level_end().raw("X");
         w.contour().curve({{0, 0}, {1, 0}}).level_end();
       },
       {"z0 g1 b(0,0) | s1 t0 f0.1/0.1: (0,0)(1,0)"},
       {"z0 g1 b(0,0)"},
       LevelEnd::kUnknownTag},
      {"a stream of only the word", [](LevelStreamWriter&) {}, {}, {}, LevelEnd::kEndOfStream},
  };
  for (const Case& c : cases) {
    // The same records are written in both byte orders and must load alike.
    for (bool big : {false, true}) {
      LevelStreamWriter w(big);
      c.records(w);
      const Loaded got = load(dir, w.bytes());
      EXPECT_EQ(got.levels, c.levels) << c.what;
      EXPECT_EQ(got.residuals, c.residuals) << c.what;
      EXPECT_EQ(got.end, c.end) << c.what;
      EXPECT_TRUE(got.closed) << c.what;
    }
  }
}

// The number is that of the level being read when the stream ended. A delivered level and an
// orderly end give an empty text, so there is nothing to print.
TEST(LevelLoading, WarningForAStreamThatEndsInsideALevel) {
  EXPECT_EQ(level_end_warning(LevelEnd::kLevel, 3), "");
  EXPECT_EQ(level_end_warning(LevelEnd::kEndOfStream, 3), "");
  EXPECT_EQ(level_end_warning(LevelEnd::kShortRecord, 3),
            " *** Warning : the level stream ends inside level 3 (short record); the tool path holds the levels "
            "before it. \n");
  EXPECT_NE(level_end_warning(LevelEnd::kUnknownTag, 1).find("level 1 (unknown record)"), std::string::npos);
  EXPECT_NE(level_end_warning(LevelEnd::kLevelWithoutEnd, 2).find("level 2 (no end of level)"), std::string::npos);
}

}  // namespace
