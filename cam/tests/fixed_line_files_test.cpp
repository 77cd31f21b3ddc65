/*
 * Checks opening, reading and closing of text files whose lines serve as numbered records,
 * including the error messages and negative status codes. Each test writes its files in a sandbox,
 * makes the calls in a child process and compares the printed output as a whole, so the order of
 * messages and codes is checked too. Units left open end with the child and do not reach the next
 * test.
 */
#include <gtest/gtest.h>

#include "cam/fixed_line_files.h"
#include "tests/support/child_process.h"
#include "tests/support/zone_sandbox.h"

namespace {

class FixedLineFiles : public ::testing::Test {
 protected:
  testkit::ZoneSandbox box;
  // Writes the bytes unchanged, line ends included, and returns the full path that Opendf is
  // given.
  std::string file(const char* name, const std::string& bytes) {
    box.write(std::string("zone/") + name, bytes);
    return (box.zone() / name).string();
  }
};

TEST_F(FixedLineFiles, RecordLengthSeeksAndFields) {
  // All lines must have the same length for records to be found by position: 7 characters plus CR
  // and LF make the 9 expected from Rlendf, so record 3 starts at byte 18.
  std::string name = file("pts.txt", "1.5 2.5\r\n3.5 4.5\r\n5.5 6.5\r\n7.5 8.5\r\n9.5 0.5\r\n");
  auto r = testkit::run_in_child([&] {
    int u = cam::Unitdf();
    int st = cam::Opendf(u, name.c_str(), "%f %f");
    std::printf("unit %d open %d len %d\n", u, st, cam::Rlendf(u));
    float a = 0, b = 0;
    // Mixes a jump forward, the next record, a jump back and another jump forward.
    for (int n : {3, 4, 1, 5}) {
      st = cam::Readdf(u, n, &a, &b);
      std::printf("%d: %d %.1f %.1f\n", n, st, a, b);
    }
    std::printf("%d\n", cam::Readdf(u, 6, &a, &b));  // the next record: read, not sought
    // Record 6 failed in the read itself (-7); record 9 is not the next one, so it fails in the
    // positioning (-6).
    std::printf("%d\n", cam::Readdf(u, 9, &a, &b));
    st = cam::Closedf(u);
    std::printf("%d ", st);
    std::printf("%d\n", cam::Closedf(u));
  });
  EXPECT_EQ(r.out,
            "unit 0 open 0 len 9\n3: 0 5.5 6.5\n4: 0 7.5 8.5\n1: 0 1.5 2.5\n5: 0 9.5 0.5\n"
            "Readdf: Cannot read record #6 on unit #0\n-7\nReaddf: Cannot acces record #9 on unit #0\n-6\n0 Closedf: Unit 0 is not opened\n-5\n");
}

TEST_F(FixedLineFiles, OpenErrors) {
  std::string two = file("two.txt", "1 2\n3 4\n");
  std::string one = file("one.txt", "12 34\n");
  std::string empty = file("empty.txt", "");
  auto r = testkit::run_in_child([&] {
    std::printf("%d\n", cam::Opendf(10, two.c_str(), "%f"));
    std::printf("%d\n", cam::Opendf(1, (two + "x").c_str(), "%f"));
    std::printf("%d\n", cam::Opendf(1, empty.c_str(), "%f"));
    std::printf("%d\n", cam::Opendf(2, two.c_str(), "%f%%"));  // one conversion, two fields
    // The open that returned -3 has left unit 2 taken, hence -1 here.
    std::printf("%d\n", cam::Opendf(2, two.c_str(), "%f"));    // still busy
    std::printf("%d\n", cam::Opendf(3, two.c_str(), "%s %d"));  // unbounded text field
    int a = 0, b = 0;
    std::printf("%d", cam::Opendf(4, one.c_str(), "%d %d"));  // a file of one line is valid
    int st = cam::Readdf(4, 1, &a, &b);
    std::printf(" %d %d %d\n", st, a, b);
    // Unit 0 has not been opened in this child, so it is the one offered.
    std::printf("%d\n", cam::Unitdf());
  });
  EXPECT_EQ(r.out,
            "Opendf: invalid logical unit 10\n-4\n"
            "Opendf: problem openning " + two + "x\n-2\n"
            "Opendf: file " + empty + " read error\n-7\n"
            "Opendf: error reading file " + two + ", can't read %f%% in 1 2\n-3\n"
            "Opendf: logical unit 2 is busy\n-1\n"
            "Opendf: format %s %d has a string conversion without a width\n-9\n"
            "0 0 12 34\n0\n");
}

TEST_F(FixedLineFiles, FieldThatDoesNotScanIsReported) {
  std::string name = file("bad.txt", "1 x\n2 y\n");
  auto r = testkit::run_in_child([&] {
    int a = 0, b = 0;
    cam::Opendf(0, name.c_str(), "%d %d");
    // Record 2 is "2 y": the first field is stored before the second fails, so a is 2 although the
    // status is -8.
    int st = cam::Readdf(0, 2, &a, &b);
    std::printf("%d %d\n", st, a);
  });
  EXPECT_EQ(r.out, "Readdf: Cannot read field #2 of record #2 on unit #0\n-8 2\n");
}

}  // namespace
