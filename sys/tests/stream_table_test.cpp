/*
 * Writes and reads small files through the stream calls, which know an open file by an integer
 * handle and report through a status argument. fcopen gives out the handle, the line calls use it,
 * and fcclos gives its slot back to a table of fixed size. The tests pin down the exact bytes, the
 * cutting and padding of lines, and the status for each kind of failure.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/os_bridge.h"
#include "sys/status_codes.h"
#include "sys/stream_table.h"
#include "tests/support/zone_sandbox.h"

namespace {

class StreamTable : public ::testing::Test {
 protected:
  testkit::ZoneSandbox box;
  std::string name(const char* f) { return platform::system_path((box.zone() / f).string()); }
};

TEST_F(StreamTable, WritesCrLfAndDropsTrailingBlanks) {
  int h = -1, st = 1;
  // Trailing blanks of the file name are ignored: the file is read back as out.txt.
  sys::fcopen(h, name("out.txt") + "   ", 2, st);
  ASSERT_EQ(st, 0);
  sys::fcputl(h, "x   ", st);
  EXPECT_EQ(st, 0);
  // A line of blanks keeps one of them, so it is written as a blank and CR LF.
  sys::fcputl(h, "    ", st);
  // Cut to 1023 characters.
  sys::fcputl(h, std::string(1100, 'y'), st);
  // The _c form keeps the trailing blanks.
  sys::fcputl_c(h, "raw  ", st);
  sys::fcclos(h, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(box.read("zone/out.txt"), "x\r\n \r\n" + std::string(1023, 'y') + "\r\nraw  \r\n");
}

TEST_F(StreamTable, ReadsLinesWithTheirStatuses) {
  // The last line has no line end: its text is still delivered, but with kReadError, and only the
  // call after it gives kNotFound. A caller that drops the line on a nonzero status would lose
  // "c".
  box.write("zone/in.txt", "a\r\nb\nc");
  int h = -1, st = 1;
  sys::fcopen_c(h, name("in.txt").c_str(), -1, st);  // the sign of the mode is ignored
  ASSERT_EQ(st, 0);
  char buf[16];
  struct Expect {
    const char* line;
    int status;
  } expect[] = {{"a", 0}, {"b", 0}, {"c", sys::kReadError}, {"", sys::kNotFound}};
  for (auto& e : expect) {
    sys::fcgetl_c(h, buf, sizeof buf, st);
    EXPECT_STREQ(buf, e.line);
    EXPECT_EQ(st, e.status);
  }
  sys::fcclos_c(h, st);
}

TEST_F(StreamTable, LongLinesAreSplit) {
  box.write("zone/long.txt", std::string(2000, 'z') + "\r\nnext\r\n");
  int h = -1, st = 1;
  sys::fcopen(h, name("long.txt"), 1, st);
  std::string buf(1024, '#');
  sys::fcgetl(h, buf, st);
  EXPECT_EQ(st, sys::kNameTooLong);
  // The first read takes 1023 characters and fills the last place of the buffer with a blank. The
  // next one goes on where it stopped and gets the other 977 with status 0.
  EXPECT_EQ(buf, std::string(1023, 'z') + " ");
  sys::fcgetl(h, buf, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(buf.substr(0, 977), std::string(977, 'z'));
  EXPECT_EQ(buf[977], ' ');
  std::string small(4, '#');
  sys::fcgetl(h, small, st);
  EXPECT_EQ(small, "next");
  sys::fcclos(h, st);
}

TEST_F(StreamTable, OpenErrorsAndHandles) {
  int h = 0, st = 0;
  sys::fcopen(h, name("x"), 5, st);
  EXPECT_EQ(st, sys::kWrongMode);
  // h went in as 0, so the failed open itself set it to -1.
  EXPECT_EQ(h, -1);
  sys::fcopen(h, name("missing"), 1, st);
  EXPECT_EQ(st, sys::kNotOpen);
  sys::fcopen(h, name("nodir\\x"), 2, st);
  EXPECT_EQ(st, sys::kNotCreated);
  sys::fcputl(42, "x", st);
  EXPECT_EQ(st, sys::kNotOpen);
  sys::fcputl(-1, "x", st);
  EXPECT_EQ(st, sys::kNotOpen);
  char buf[8];
  sys::fcgetl_c(100, buf, sizeof buf, st);
  EXPECT_EQ(st, sys::kNotOpen);
  sys::fcclos(7, st);
  EXPECT_EQ(st, sys::kNotOpen);
}

TEST_F(StreamTable, FullTableClosesTheFileAndFails) {
  box.write("zone/f", "");
  // Opening the same file again and again takes a new slot each time, until the table is full.
  int handles[sys::kStreamSlots];
  int st = 0;
  for (int& h : handles) {
    sys::fcopen(h, name("f"), 1, st);
    ASSERT_EQ(st, 0);
  }
  int extra = 0;
  sys::fcopen(extra, name("f"), 1, st);
  EXPECT_EQ(st, sys::kTooLong);
  EXPECT_EQ(extra, -1);
  for (int h : handles) {
    sys::fcclos(h, st);
    EXPECT_EQ(st, 0);
  }
  // The closed slots can be used again.
  sys::fcopen(extra, name("f"), 1, st);
  EXPECT_EQ(st, 0);
  sys::fcclos(extra, st);
}

}  // namespace
