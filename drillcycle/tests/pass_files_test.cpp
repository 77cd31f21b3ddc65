/*
 * Checks how moves recorded in a pass file are replayed at lower levels or at another hole. A
 * replay test writes a small pass with pass(), replays it into the tool path from out(), then
 * closes and reads that path with written() and compares it with moves shifted by lowered(). The
 * last tests cover moves added after a read, files that cannot be made and a run that stops early.
 */
#include "drillcycle/pass_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drillcycle/tests/drill_test_support.h"
#include "platform/exit_handlers.h"
#include "tests/support/child_process.h"

// The files of the generators and the replay of a recorded pass, on small pass files written by
// hand.
namespace {

using testkit::ToolpathMove;

constexpr int R = -1001, F = -1002, C = -1003;
// The first field is the 2 that pass() gives to write_res_header. A replay copies moves alone, so
// the tool paths expected from it have no header.
const std::string kHeader = "     2.000         0         0     0\r\n";

class PassFiles : public drilltest::DrillTest {
 protected:
  // A pass file holding the header and the moves, open for the replay.
  drillcycle::MoveFile pass(const std::vector<ToolpathMove>& moves) {
    drillcycle::MoveFile f = drillcycle::open_pass_file((box.zone() / "outil1.tmp").string());
    drillcycle::write_res_header(f, 2);
    for (const auto& m : moves) drillcycle::write_res_move(f, m.x, m.y, m.z, m.code);
    return f;
  }
  drillcycle::MoveFile out() { return drillcycle::open_toolpath((box.zone() / "outil1.res").string()); }
  std::string written(drillcycle::MoveFile& f) {
    // Closing comes first because the moves reach outil1.res only then; until that point a
    // previous file keeps its place.
    drillcycle::close_toolpath(f);
    return box.read(box.zone() / "outil1.res");
  }
  // A positive by moves down: kLevel at 8 with by = 0.5 lies at 7.5.
  static std::vector<ToolpathMove> lowered(std::vector<ToolpathMove> m, float by, float dx = 0, float dy = 0) {
    for (auto& move : m) {
      move.x += dx;
      move.y += dy;
      move.z -= by;
    }
    return m;
  }
};

// The first hole of a bore: entry, first peck, a level at 8 and the return to the centre.
const std::vector<ToolpathMove> kEntry = {{0, 0, 15, R}, {0, 0, 11, R}, {0, 0, 10, F}};
const std::vector<ToolpathMove> kLevel = {{0, 0, 8, C}, {1.5f, 0, 8, C}, {0, 1.5f, 8, C}};
// Starts where kLevel ends, rises by 1 and comes back down at the centre, so that the next level
// begins there.
const std::vector<ToolpathMove> kReturn = {{0, 1.5f, 9, F}, {0, 0, 9, F}, {0, 0, 8, F}};

std::vector<ToolpathMove> join(std::initializer_list<std::vector<ToolpathMove>> parts) {
  std::vector<ToolpathMove> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The top is 10 and the step 2, so the recorded level at 8 is the first one and the replay adds
// those below it. Depth 5 with 2 levels gives kLevel at 6, the return, then kLevel at the bottom,
// 10 - 5 = 5. A depth of whole steps adds no extra level: 6 gives 6 and 4. No return follows the
// final level.
TEST_F(PassFiles, BoringReplayPerDepth) {
  struct Case {
    const char* what;
    float depth;
    int levels;
    std::vector<ToolpathMove> expected;
  } cases[] = {
      {"L = 1: only the final level, at top - D", 3, 1, lowered(kLevel, 1)},
      {"L = 2 exactly: only the final level, at top - 2p", 4, 2, lowered(kLevel, 2)},
      {"L = 2 and a remainder: top - 2p, then the bottom", 5, 2,
       join({lowered(kLevel, 2), lowered(kReturn, 2), lowered(kLevel, 3)})},
      {"L = 3 exactly", 6, 3, join({lowered(kLevel, 2), lowered(kReturn, 2), lowered(kLevel, 4)})},
      {"L = 4 and a remainder", 9, 4,
       join({lowered(kLevel, 2), lowered(kReturn, 2), lowered(kLevel, 4), lowered(kReturn, 4), lowered(kLevel, 6),
             lowered(kReturn, 6), lowered(kLevel, 7)})},
  };
  for (const Case& c : cases) {
    auto p = pass(join({kEntry, kLevel, kReturn}));
    auto o = out();
    drillcycle::replay_levels(o, p, 2, c.depth, c.levels);
    EXPECT_EQ(written(o), testkit::toolpath_lines(c.expected)) << c.what;
    drillcycle::delete_pass_file(p);
  }
}

TEST_F(PassFiles, BoringReplayPerHole) {
  auto p = pass(join({kEntry, kLevel, kReturn}));
  auto o = out();
  const drillcycle::HoleTable holes = {{0, 0, 10, 0}, {5, 5, 10, 0}, {10, -20, 11.5f, 0}};
  // Hole 2 is 1.5 higher than hole 0, where the pass was cut, so the first level is lowered by 2 -
  // 1.5 = 0.5 and the bottom by 3 - 1.5 = 1.5.
  drillcycle::replay_levels_at(o, p, holes, 2, 2, 5, 2);
  // Moved by (10, -20, 1.5).
  EXPECT_EQ(written(o), testkit::toolpath_lines(join({lowered(kLevel, 0.5f, 10, -20), lowered(kReturn, 0.5f, 10, -20),
                                                     lowered(kLevel, 1.5f, 10, -20)})));
  EXPECT_EQ(drillcycle::hole_offset(holes, 1).dx, 5);
  EXPECT_EQ(drillcycle::hole_offset(holes, 0).dz, 0);
}

TEST_F(PassFiles, RampReplay) {
  // Level 1: entry, helix, pass; the rise; level 2: entry, helix, pass.
  const std::vector<ToolpathMove> first = {{1, 0, 15, R}, {1, 0, 13, R}, {1, 0, 12, F}, {1, 0, 8, F},
                                           {1, 0, 8, C},  {0, 1, 8, C},  {0, 0, 8, C}};
  // The rise belongs to this part, so each copy starts above the centre where the level before it
  // ended.
  const std::vector<ToolpathMove> second = {{0, 0, 9, R}, {1, 0, 9, R}, {1, 0, 8, F}, {1, 0, 6, F},
                                            {1, 0, 6, C}, {0, 1, 6, C}, {0, 0, 6, C}};
  struct Case {
    int levels;
    std::vector<ToolpathMove> expected;
  } cases[] = {
      {2, {}},
      {3, lowered(second, 2)},
      {5, join({lowered(second, 2), lowered(second, 4), lowered(second, 6)})},
  };
  for (const Case& c : cases) {
    auto p = pass(join({first, second}));
    auto o = out();
    // The pass already holds two levels, so 2 leaves nothing to copy and 5 gives three copies. The
    // 99 leaves no trace in the heights expected, which go down by the step alone.
    drillcycle::replay_ramp_levels(o, p, 2, 99, c.levels);
    EXPECT_EQ(written(o), testkit::toolpath_lines(c.expected)) << c.levels;
    drillcycle::delete_pass_file(p);
  }
  auto p = pass(join({first, second}));
  auto o = out();
  // Hole 1 is 1 lower than hole 0, so the single copy goes down by 2 + 1 = 3.
  drillcycle::replay_ramp_levels_at(o, p, {{0, 0, 10, 0}, {3, 4, 9, 0}}, 1, 2, 99, 3);
  EXPECT_EQ(written(o), testkit::toolpath_lines(lowered(second, 3, 3, 4)));
}

TEST_F(PassFiles, PassesShorterThanTheSkippedPartRecordNothing) {
  struct Case {
    const char* what;
    std::vector<ToolpathMove> moves;
    bool ramp;
  } cases[] = {
      {"no move", {}, false},
      {"the entry only", kEntry, false},
      {"a first ramp level only", {{1, 0, 15, R}, {1, 0, 12, F}, {1, 0, 8, C}, {0, 0, 8, C}}, true},
  };
  for (const Case& c : cases) {
    auto p = pass(c.moves);
    // A pass that ends within the skipped part must give an empty list, and the replay must then
    // write nothing although 4 levels are asked for.
    EXPECT_TRUE((c.ramp ? drillcycle::record_ramp_pass(p) : drillcycle::record_boring_pass(p)).empty()) << c.what;
    auto o = out();
    if (c.ramp)
      drillcycle::replay_ramp_levels(o, p, 2, 9, 4);
    else
      drillcycle::replay_levels(o, p, 2, 9, 4);
    EXPECT_EQ(written(o), "") << c.what;
    drillcycle::delete_pass_file(p);
  }
}

TEST_F(PassFiles, MovesWrittenAfterAReplayFollowWhatWasRead) {
  auto p = pass(join({kEntry, kLevel}));
  EXPECT_EQ(drillcycle::record_boring_pass(p).size(), 3u);
  drillcycle::write_res_move(p, 7, 7, 7, R);
  // Recording starts again from the top of the file, so the added move makes 4: seven moves less
  // the three of the entry.
  EXPECT_EQ(drillcycle::record_boring_pass(p).size(), 4u);
  // The stream is still open, so its buffer must be flushed before the file is read by name.
  std::fflush(p.stream);
  EXPECT_EQ(box.read(box.zone() / "outil1.tmp"),
            kHeader + testkit::toolpath_lines(join({kEntry, kLevel, {{7, 7, 7, R}}})));
  drillcycle::delete_pass_file(p);
  EXPECT_FALSE(box.exists(box.zone() / "outil1.tmp"));
}

TEST_F(PassFiles, AFileThatCannotBeMadeEndsTheRun) {
  const std::string name = (box.zone() / "missing" / "outil1.res").string();
  for (bool toolpath : {true, false}) {
    // A failed open ends the process, so each opener runs in a child whose status and output can
    // be checked.
    auto r = testkit::run_in_child([&] {
      if (toolpath)
        drillcycle::open_toolpath(name);
      else
        drillcycle::open_pass_file(name);
    });
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "*** Cannot open file " + name + " in mode w+.\n");
  }
}

TEST_F(PassFiles, AnUnfinishedToolPathLeavesThePreviousOne) {
  box.write(box.zone() / "outil1.res", "previous");
  auto r = testkit::run_in_child([&] {
    auto o = out();
    drillcycle::write_res_header(o, 2);
    platform::exit_program(0);  // a stop before the tool path is closed
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(box.read(box.zone() / "outil1.res"), "previous");
  int files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(box.zone())) ++files;
  EXPECT_EQ(files, 1);  // no scratch file left
}

}  // namespace
