/*
 * Checks wildcard matching, directory listings, existence tests and the making of directories. The
 * two matcher tests are plain tables; the others work on real files in a sandbox, passing
 * backslash names to the calls and checking the disk through std::filesystem. The switch to the
 * older matcher outlives a test, so the fixture turns it off again in TearDown.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/os_bridge.h"
#include "sys/directories.h"
#include "sys/settings.h"
#include "tests/support/child_process.h"
#include "tests/support/zone_sandbox.h"

namespace {

namespace fs = std::filesystem;

TEST(WildMatch, Patterns) {
  // With exact 1 upper and lower case differ, with 0 they do not. "a*b" on "axbyb" needs the star
  // to grow past the first b, and the long pattern of stars has no b to find, so a matcher that
  // tried each split would take very long to say no.
  struct Case {
    const char *p, *n;
    int exact, expect;
  } cases[] = {
      {"*.RES", "outil12.res", 0, 1}, {"*.RES", "outil12.res", 1, 0}, {"a*b", "axbyb", 1, 1},
      {"a*b", "axbyc", 1, 0},         {"?", "", 0, 0},                {"", "", 0, 1},
      {"*", "", 0, 1},                {"a?c", "ABC", 0, 1},           {"*a*a*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", 0, 0},
      {"zone.inf", "ZONE.INF", 0, 1}, {"**x", "x", 1, 1},             {"x*", "x", 1, 1},
  };
  for (auto& c : cases) EXPECT_EQ(sys::wild_match(c.p, c.n, c.exact), c.expect) << c.p << " ~ " << c.n;
  // A null pattern or a null name counts as a match.
  EXPECT_EQ(sys::wild_match(nullptr, "x", 0), 1);
  EXPECT_EQ(sys::wild_match("x", nullptr, 0), 1);
}

TEST(WildMatch, OlderMatcher) {
  // Here "#" takes a run of one or more digits, so "outil#.res" matches outil12.res but not
  // outil.res, and "##" stands for a literal "#". Case is ignored.
  struct Case {
    const char *p, *n;
    int expect;
  } cases[] = {
      {"*.res", "outil12.RES", 1}, {"outil#.res", "outil12.res", 1}, {"outil#.res", "outil.res", 0},
      {"a##b", "a#b", 1},          {"a##b", "a1b", 0},               {"a*b", "axbyb", 0},  // no backtracking
      {"a*b", "axb", 1},           {"a?c", "abc", 1},                {"*", "anything", 1},
      {"*#x", "ab12x", 1},         {"abc", "ab", 0},
  };
  for (auto& c : cases) EXPECT_EQ(sys::old_wild_match(c.p, c.n), c.expect) << c.p << " ~ " << c.n;
}

class DirectoryTest : public ::testing::Test {
 protected:
  testkit::ZoneSandbox box;
  // Initialised from box, which therefore has to be declared first.
  std::string zone = platform::system_path(box.zone().string());
  void TearDown() override { sys::set_old_wildcard(false); }
};

TEST_F(DirectoryTest, ListingsAndExistence) {
  box.write("zone/zone.inf", "");
  box.write("zone/Outil12.RES", "");
  box.write("zone/outil3.res", "");
  box.write("zone/b.lck", "");
  auto l = sys::dir_list(zone + "\\*.res");
  ASSERT_EQ(sys::dir_count(l.get()), 2);
  EXPECT_STREQ(sys::dir_next(l.get()), (zone + "\\Outil12.RES").c_str());
  EXPECT_STREQ(sys::dir_next(l.get()), (zone + "\\outil3.res").c_str());
  EXPECT_EQ(sys::dir_next(l.get()), nullptr);
  EXPECT_EQ(sys::dir_free(l), 0);
  // Freeing the same listing again must be answered with -1.
  EXPECT_EQ(sys::dir_free(l), -1);
  EXPECT_EQ(sys::dir_count(nullptr), -1);

  EXPECT_EQ(sys::file_exists(zone + "\\ZONE.INF"), 1);
  EXPECT_EQ(sys::file_exists(zone + "\\*.lck"), 1);
  EXPECT_EQ(sys::file_exists(zone + "\\*.per"), 0);
  EXPECT_EQ(sys::file_exists(zone + "\\nothing\\*"), 0);
  EXPECT_EQ(sys::file_exists("  \t" + zone + "\\zone.inf"), 1);  // leading blanks and controls ignored
  EXPECT_EQ(sys::file_exists(""), 0);
  // "." and ".." make any directory match '*'.
  fs::create_directories(box.zone() / "empty");
  EXPECT_EQ(sys::file_exists(zone + "\\empty\\*"), 1);
  // The older matcher's digits.
  sys::set_old_wildcard(true);
  EXPECT_EQ(sys::file_exists(zone + "\\outil#.res"), 1);
  // "#" needs at least one digit, and zone.inf has none.
  EXPECT_EQ(sys::file_exists(zone + "\\zone#.inf"), 0);
}

TEST_F(DirectoryTest, BareNamesInTheCurrentDirectory) {
  box.write("zone/B.txt", "");
  box.write("zone/a.txt", "");
  std::string old = fs::current_path();
  fs::current_path(box.zone());
  auto l = sys::dir_list("*.TXT");
  std::string buffer;
  // The result is the last part of the path, while buffer receives the whole of it.
  std::string last = sys::current_dir_name(buffer);
  // The working directory belongs to the whole process, so it is put back before the first ASSERT,
  // which could leave the test early.
  fs::current_path(old);
  ASSERT_EQ(sys::dir_count(l.get()), 2);
  // B.txt was written first and has the smaller byte value, so this order shows sorting without
  // regard to case.
  EXPECT_STREQ(sys::dir_next(l.get()), "a.txt");
  EXPECT_STREQ(sys::dir_next(l.get()), "B.txt");
  EXPECT_EQ(last, "zone");
  EXPECT_EQ(buffer.substr(buffer.size() - 5), "\\zone");
}

TEST_F(DirectoryTest, NormaliseAndTestDirectories) {
  // A run of separators of either kind becomes one backslash, and the one at the end is kept.
  EXPECT_EQ(sys::norm_separators("a//b\\/c/"), "a\\b\\c\\");
  EXPECT_EQ(sys::is_directory(box.zone().string() + "//"), 1);
  EXPECT_EQ(sys::is_directory(zone + "\\nope"), 0);
  EXPECT_EQ(sys::is_directory(std::string(400, 'a')), 0);  // any length
}

TEST_F(DirectoryTest, MakeDirectories) {
  std::string target = zone + "\\a\\b";
  EXPECT_EQ(sys::make_directories(target), 0);
  EXPECT_TRUE(fs::is_directory(box.zone() / "a" / "b"));
  // Repeating the call on an existing path succeeds, unlike make_directory below.
  EXPECT_EQ(sys::make_directories(target), 0);
  EXPECT_EQ(sys::make_directory(target), -1);  // exists already
  EXPECT_EQ(sys::make_directory(zone + "\\c"), 0);
  // A file in the way: nothing can be created below it.
  box.write("zone/file", "");
  EXPECT_EQ(sys::make_directories(zone + "\\file\\x"), -1);
}

TEST_F(DirectoryTest, ReadOnlyParentIsAFailure) {
  box.read_only_dir("ro");
  // Root ignores directory permissions: the child gives them up first.
  auto r = testkit::run_in_child([&] {
    testkit::give_up_root();
    std::printf("%d %d", sys::make_directory(zone + "\\ro\\x"), sys::make_directories(zone + "\\ro\\y\\z"));
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "-1 -1");
  EXPECT_FALSE(fs::exists(box.zone() / "ro" / "x"));
  ::chmod((box.zone() / "ro").c_str(), 0755);
}

}  // namespace
