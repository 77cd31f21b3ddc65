/*
 * Checks the text and the life cycle of toolpath files, comparing whole lines byte for byte, CR LF
 * included. The formatting functions are tested on their own first, then ToolpathFile writes the
 * same lines into scratch directories that are read back. A created file reaches its target at
 * close or destruction, while discard or a program exit leaves the old target in place. Append
 * instead adds to what the file already holds.
 */
#include "zlevel/toolpath_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/exit_handlers.h"
#include "sys/status_codes.h"
#include "tests/support/child_process.h"
#include "zlevel/tests/level_builders.h"

namespace {

using namespace zlevel;

// A line is three right-aligned columns of 10 with three decimals, then a code in 6: 12.5 becomes
// four spaces and "12.500". The header puts plain integer zeros in the last three columns.
TEST(ToolpathFile, LinesInFixedColumns) {
  EXPECT_EQ(toolpath_header(5.0f), "     5.000         0         0     0\r\n");
  EXPECT_EQ(toolpath_point(12.5f, -3.25f, 40.0f, kCodeCut), "    12.500    -3.250    40.000 -1003\r\n");
  EXPECT_EQ(toolpath_separator(kCodeBreak), " 99999.000 99999.000 99999.000 -1004\r\n");
  EXPECT_EQ(toolpath_separator(kCodeEndPolyline), " 99999.000 99999.000 99999.000  9999\r\n");
  // A value wider than its columns widens the line.
  EXPECT_EQ(toolpath_point(-1234567.0f, 0.0004f, 0.0f, kCodeBasePoint),
            "-1234567.000     0.000     0.000    -2\r\n");
}

TEST(ToolpathFile, CreateReplacesTheFileOnlyAtClose) {
  levels::ScratchDir dir;
  dir.write("outil.res", "old\r\n");
  {
    ToolpathFile f;
    ASSERT_EQ(f.create(dir.path("outil.res").string()), 0);
    f.header(3.0f);
    f.point(1, 2, 3, kCodeLink);
    f.separator(kCodeBreak);
    EXPECT_EQ(dir.read("outil.res"), "old\r\n") << "the target is left alone while it is written";
    EXPECT_EQ(f.close(), 0);
    EXPECT_FALSE(f.is_open());
    // Closing again with nothing open is harmless and also returns 0.
    EXPECT_EQ(f.close(), 0);
  }
  EXPECT_EQ(dir.read("outil.res"),
            "     3.000         0         0     0\r\n"
            "     1.000     2.000     3.000 -1001\r\n"
            " 99999.000 99999.000 99999.000 -1004\r\n");
  // The count covers every entry in the directory, so 1 means the target alone.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path("")), {}), 1)
      << "no temporary file is left";
  {
    ToolpathFile f;  // closed by its destructor
    ASSERT_EQ(f.create(dir.path("outil.res").string()), 0);
    f.header(1.0f);
  }
  // The 3.000 header is gone: destruction without close still replaces the target, unlike discard.
  EXPECT_EQ(dir.read("outil.res"), "     1.000         0         0     0\r\n");
}

TEST(ToolpathFile, AnExitWhileAFileIsBeingCreatedLeavesNoTemporaryBehind) {
  levels::ScratchDir dir;
  dir.write("outil.res", "old\r\n");
  const std::string target = dir.path("outil.res").string();
  auto r = testkit::run_in_child([&] {
    // Being static, it is not destroyed when the lambda returns, so the clean-up has to happen
    // during the exit itself.
    static ToolpathFile f;  // outlives the exit, as a file of the run does
    if (f.create(target) != 0) return;
    f.header(3.0f);
    f.point(1, 2, 3, kCodeLink);
    platform::exit_program(-1);  // a stop in the middle of the run
  });
  // An exit status keeps only the low eight bits, so -1 arrives as 255.
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(dir.read("outil.res"), "old\r\n") << "the target is left as it was";
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path("")), {}), 1)
      << "no temporary file is left";
  {
    ToolpathFile f;
    ASSERT_EQ(f.create(target), 0);
    f.header(4.0f);
    f.discard();
    EXPECT_FALSE(f.is_open());
  }
  EXPECT_EQ(dir.read("outil.res"), "old\r\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path("")), {}), 1);
}

TEST(ToolpathFile, AppendAddsAHeaderOnlyToANewFile) {
  levels::ScratchDir dir;
  ToolpathFile f;
  ASSERT_EQ(f.append(dir.path("niv1.res").string(), 10.0f), 0);
  f.point(0, 0, 0, kCodeCut);
  ASSERT_EQ(f.close(), 0);
  // The same object is reused after close; the file now exists, so the result holds a single
  // header.
  ASSERT_EQ(f.append(dir.path("niv1.res").string(), 10.0f), 0);
  f.separator(kCodeEndPolyline);
  ASSERT_EQ(f.close(), 0);
  EXPECT_EQ(dir.read("niv1.res"),
            "    10.000         0         0     0\r\n"
            "     0.000     0.000     0.000 -1003\r\n"
            " 99999.000 99999.000 99999.000  9999\r\n");
}

TEST(ToolpathFile, FilesThatCannotBeOpenedAreReported) {
  levels::ScratchDir dir;
  ToolpathFile f;
  // The directory "missing" is never made, so neither call can open its file.
  EXPECT_EQ(f.create(dir.path("missing/outil.res").string()), sys::kFileMissing);
  EXPECT_EQ(f.append(dir.path("missing/niv1.res").string(), 10.0f), sys::kFileMissing);
  EXPECT_FALSE(f.is_open());
  f.point(1, 1, 1, kCodeCut);  // nothing open: ignored
  EXPECT_EQ(f.close(), 0);
}

}  // namespace
