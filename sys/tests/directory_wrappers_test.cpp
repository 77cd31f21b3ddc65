/*
 * Checks the listing calls that work through integer handles, and fexist2, all of which expand the
 * names given to them and report through a status argument. A listing ends either when dirnxt runs
 * past its last entry or through dirfre; both set the caller's handle to 0, and later calls with
 * it answer kNotOpen.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/os_bridge.h"
#include "sys/directories.h"
#include "sys/environment.h"
#include "sys/status_codes.h"
#include "sys/text_helpers.h"
#include "tests/support/zone_sandbox.h"

namespace {

class DirectoryWrappers : public ::testing::Test {
 protected:
  testkit::ZoneSandbox box;
  void SetUp() override {
    // The empty ENV entry is needed, since loading the environment without one ends the process.
    box.write("home/config/environ.cfg", "[var]\n[path]\nENV =\n");
    box.write("zone/outil1.res", "");
    box.write("zone/outil22.res", "");
    box.write("zone/zone.inf", "");
    box.apply_env_here();
    // The reset comes last, so that the next lookup loads the file and variables just put in
    // place.
    sys::reset_environment_state();
  }
  void TearDown() override { sys::reset_environment_state(); }
  std::string zone() const { return platform::system_path(box.zone().string()); }
};

TEST_F(DirectoryWrappers, WalkAListing) {
  // The starting values differ from the expected results, so a call that left an argument
  // untouched would be noticed.
  int handle = -5, status = 1, count = -1;
  sys::dirlst(handle, "$KVNZONE//*.RES", status);
  ASSERT_EQ(status, 0);
  ASSERT_GT(handle, 0);
  sys::dircnt(handle, count, status);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(status, 0);

  char name[128];
  sys::dirnxt(handle, name, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(std::string(sys::trimmed(std::string_view(name, sizeof name))), zone() + "\\outil1.res");
  // The entry that does not fit is used up all the same: the call after it already finds the end
  // of the two-entry listing.
  char small[8];
  sys::dirnxt(handle, small, status);  // too long for the caller's text: a blank name
  EXPECT_EQ(status, sys::kTooLong);
  EXPECT_EQ(std::string(small, sizeof small), std::string(8, ' '));
  // After the last entry the listing is freed.
  sys::dirnxt(handle, name, status);
  EXPECT_EQ(status, sys::kNotOpen);
  EXPECT_EQ(handle, 0);
  EXPECT_EQ(std::string(name, 4), "    ");
  sys::dircnt(handle, count, status);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(status, sys::kNotOpen);
  sys::dirnxt(handle, name, status);
  EXPECT_EQ(status, sys::kNotOpen);
  sys::dirfre(handle, status);
  EXPECT_EQ(status, sys::kNotOpen);
}

TEST_F(DirectoryWrappers, FreeAndErrors) {
  int a = 0, b = 0, status = 0, count = 0;
  sys::dirlst(a, zone() + "\\*", status);
  // A pattern without matches still yields a listing with its own handle, a count of 0 and status
  // 0.
  sys::dirlst(b, zone() + "\\nothing*", status);
  EXPECT_NE(a, b);
  sys::dircnt(b, count, status);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(status, 0);
  sys::dirfre(a, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(a, 0);
  sys::dirfre(b, status);
  sys::dircnt(12345, count, status);
  EXPECT_EQ(status, sys::kNotOpen);

  // Starts nonzero to show that a failed dirlst sets the handle to 0.
  int h = 7;
  sys::dirlst(h, "${UNCLOSED", status);
  EXPECT_EQ(status, sys::kBadFormat);
  EXPECT_EQ(h, 0);
  sys::dirlst(h, std::string(130, 'x'), status);
  EXPECT_EQ(status, sys::kTooLong);
}

TEST_F(DirectoryWrappers, Fexist2) {
  // Trailing blanks are ignored, a wildcard succeeds when a file matches, and an undefined name
  // has a status apart from a missing file. Exactly 128 characters are already too many.
  struct Case {
    std::string name;
    int status;
  } cases[] = {
      {"$KVNZONE/ZONE.INF   ", 0},
      {"$KVNZONE/*.res", 0},
      {"$KVNZONE/*.per", sys::kFileMissing},
      {"$NOPE/zone.inf", sys::kUndefinedName},
      {"${KVNZONE", sys::kBadFormat},
      {std::string(128, 'x'), sys::kTooLong},
  };
  for (const Case& c : cases) {
    int status = 1;
    sys::fexist2(c.name, status);
    EXPECT_EQ(status, c.status) << c.name;
  }
}

}  // namespace
