/*
 * Checks how a program ends, what it prints, and how names with '\' reach files on the host. Cases
 * that end the process or print run in a child through run_in_child, and the parent compares the
 * exit status and the captured output. The path and clock cases call the platform functions
 * directly, the path ones on a folder tree built in a ZoneSandbox. Handlers are registered inside
 * the child, so they do not carry over from one test to the next.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/console.h"
#include "platform/exit_handlers.h"
#include "platform/os_bridge.h"
#include "tests/support/child_process.h"
#include "tests/support/zone_sandbox.h"

namespace {

using testkit::run_in_child;

void say_a() { std::fputs("A\n", stdout); }
void say_b() { std::fputs("B\n", stdout); }
void say_c_and_exit() {
  std::fputs("C\n", stdout);
  platform::exit_program(7);  // ends the process at once: handlers registered before stay unrun
}

// The rows leave the child in different ways, yet the handlers run last registered first: B, then
// A. B appears once although it was registered twice.
TEST(ExitHandlers, RunInReverseOrderOnEveryOrderlyExit) {
  struct Case {
    const char* what;
    std::function<void()> end;
    int status;
    const char* out;
  };
  // A parent sees only the low eight bits of an exit status, so -1 arrives as 255.
  const Case cases[] = {
      {"return", [] {}, 0, "body\nB\nA\n"},
      {"exit_program", [] { platform::exit_program(3); }, 3, "body\nB\nA\n"},
      {"plain stop", [] { platform::plain_stop(); }, 0, "body\nStop - Program terminated.\nB\nA\n"},
      {"stop with text", [] { platform::stop_with_text("done"); }, 0, "body\ndone\nB\nA\n"},
      {"exit -1", [] { platform::exit_program(-1); }, 255, "body\nB\nA\n"},
  };
  for (const Case& c : cases) {
    auto r = run_in_child([&] {
      platform::register_exit_handler(say_a);
      platform::register_exit_handler(say_b);
      platform::register_exit_handler(say_b);  // a second registration is ignored
      platform::con_line("body");
      c.end();
    });
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.out, c.out) << c.what;
  }
}

// say_c_and_exit was registered last and so runs first: it prints C and leaves with 7. That status
// replaces the 0 of the outer call, and say_a never runs.
TEST(ExitHandlers, ExitFromInsideAHandlerEndsAtOnce) {
  auto r = run_in_child([] {
    platform::register_exit_handler(say_a);
    platform::register_exit_handler(say_c_and_exit);
    platform::exit_program(0);
  });
  EXPECT_EQ(r.status, 7);
  EXPECT_EQ(r.out, "C\n");
}

// A static built after the first handler was registered, as a library's state is when the
// library is first used late in a run; its handler must still find it alive at exit.
bool g_witness_destroyed = false;
struct Witness {
  ~Witness() { g_witness_destroyed = true; }
};
Witness& late_witness() {
  static Witness w;
  return w;
}
void report_witness() { std::fputs(g_witness_destroyed ? "gone\n" : "alive\n", stdout); }

// At exit the C++ runtime undoes statics and atexit entries in reverse order. A single hook set up
// at the first registration would run after ~Witness and print "gone"; "alive" shows that a
// handler runs ahead of the destructors of statics built before it was registered.
TEST(ExitHandlers, RunBeforeTheStaticsOfLaterHandlersAreDestroyed) {
  auto r = run_in_child([] {
    platform::register_exit_handler(say_a);
    late_witness();
    platform::register_exit_handler(report_witness);
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "alive\nA\n");
}

// con_list puts one blank before its text and ends the line; con_write ends nothing, so con_line
// with an empty text completes "two".
TEST(Console, ListLinesAndOrderWithStandardError) {
  auto r = run_in_child([] {
    platform::con_list("one");
    platform::con_error("err\n");
    platform::con_write("two");
    platform::con_line("");
  });
  EXPECT_EQ(r.out, " one\ntwo\n");
  EXPECT_EQ(r.err, "err\n");
}

TEST(Console, PauseReadsOneLineAndNeverRunsIt) {
  testkit::ZoneSandbox box;
  std::string marker = (box.root() / "ran").string();
  // With the first input the pause takes the touch line and leaves "next" for fgets; with the
  // empty one it meets the end of input and returns, and fgets yields nothing. The absent marker
  // shows that the line was not run as a command.
  for (std::string input : {std::string("touch ") + marker + "\nnext\n", std::string("")}) {
    auto r = run_in_child(
        [] {
          platform::pause_program();
          char line[64] = {};
          if (std::fgets(line, sizeof line, stdin) != nullptr) platform::con_write(line);
        },
        input);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string("Pause - Please enter a blank line (to continue) or a DOS command.\n") +
                         (input.empty() ? "" : "next\n"));
    EXPECT_FALSE(std::filesystem::exists(marker));
  }
}

TEST(OsBridge, BackslashesAndCaseBlindResolution) {
  testkit::ZoneSandbox box;
  box.write("zone/Sub/ZONE.INF", "x");
  std::string sys_root = platform::system_path(box.root().string());
  // Exact and case-blind names reach the same file.
  EXPECT_EQ(platform::host_path(sys_root + "\\zone\\Sub\\ZONE.INF"), (box.root() / "zone/Sub/ZONE.INF").string());
  EXPECT_EQ(platform::host_path(sys_root + "\\ZONE\\sub\\zone.inf"), (box.root() / "zone/Sub/ZONE.INF").string());
  EXPECT_TRUE(platform::path_exists(sys_root + "\\zone\\sub\\Zone.Inf"));
  std::FILE* f = platform::open_stream(sys_root + "\\ZONE\\SUB\\zone.inf", "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(std::fgetc(f), 'x');
  std::fclose(f);
  // A new file keeps its spelling; its folders are resolved.
  EXPECT_EQ(platform::host_path(sys_root + "\\ZONE\\sub\\New.Txt"), (box.root() / "zone/Sub/New.Txt").string());
  // Two names that differ only in case: none is chosen.
  box.write("zone/Sub/a.txt", "1");
  // a.Txt matches both files when case is ignored and neither one exactly, so the asked spelling
  // comes back unchanged.
  box.write("zone/Sub/A.TXT", "2");
  EXPECT_EQ(platform::host_path(sys_root + "\\zone\\Sub\\a.Txt"), (box.root() / "zone/Sub/a.Txt").string());
}

TEST(OsBridge, ExclusiveCreationTimesAndListing) {
  testkit::ZoneSandbox box;
  std::string name = platform::system_path((box.zone() / "x.lck").string());
  EXPECT_EQ(platform::create_exclusive(name), 0);
  EXPECT_EQ(platform::create_exclusive(name), -1);
  EXPECT_TRUE(platform::modification_time(name).has_value());
  EXPECT_EQ(platform::file_size(name), 0);
  EXPECT_EQ(platform::touch_file(name), 0);
  bool ok = false;
  auto names = platform::list_directory(platform::system_path(box.zone().string()), &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(std::count(names.begin(), names.end(), "x.lck"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), "."), 1);
  EXPECT_EQ(platform::remove_file(name), 0);
  EXPECT_FALSE(platform::path_exists(name));
  // The name is gone by now, so the listing must turn ok, still true from the listing above, to
  // false.
  platform::list_directory(name, &ok);
  EXPECT_FALSE(ok);
}

TEST(OsBridge, SameFileThroughLinksAndSpellings) {
  testkit::ZoneSandbox box;
  box.write(box.zone() / "Base.dim", "x");
  box.write(box.tmp() / "base.dim", "x");
  std::filesystem::create_directory_symlink(box.zone(), box.root() / "link");
  const auto sys = [](const std::filesystem::path& p) { return platform::system_path(p.string()); };
  const std::string file = sys(box.zone() / "Base.dim");
  EXPECT_TRUE(platform::same_file(file, file));
  EXPECT_TRUE(platform::same_file(file, sys(box.zone() / "base.DIM")));
  EXPECT_TRUE(platform::same_file(file, sys(box.root() / "link" / "Base.dim")));
  EXPECT_FALSE(platform::same_file(file, sys(box.tmp() / "base.dim")));
  EXPECT_FALSE(platform::same_file(file, sys(box.zone() / "missing")));
}

TEST(OsBridge, FixedClockSeam) {
  ::setenv("KVN_FIXED_CLOCK", "2000-03-07 14:05:09", 1);
  std::tm t{};
  EXPECT_TRUE(platform::local_time(&t));
  // tm counts years from 1900 and months from 0, so 2000-03 gives 100 and 2.
  EXPECT_EQ(t.tm_year, 100);
  EXPECT_EQ(t.tm_mon, 2);
  EXPECT_EQ(t.tm_mday, 7);
  EXPECT_EQ(t.tm_sec, 9);
  ::setenv("KVN_FIXED_CLOCK", "broken", 1);
  // A value that cannot be parsed is a failure, not a reason to fall back on the real clock.
  EXPECT_FALSE(platform::local_time(&t));
  ::unsetenv("KVN_FIXED_CLOCK");
  EXPECT_TRUE(platform::local_time(&t));
}

}  // namespace
