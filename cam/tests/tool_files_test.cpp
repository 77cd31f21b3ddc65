/*
 * Checks the files and entries kept for a tool: the outil .res point files, the view window at the
 * end of a .mul file, and the safety height held both in a .zma file and in entry 41. Point files
 * are written and read through numbered units, which the tests close before the file is read or
 * the unit reused. Calls that end the program or print a message run in a child process, where
 * their output and exit status can be compared.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "cam/tests/cam_test_support.h"
#include "cam/tool_files.h"
#include "platform/exit_handlers.h"
#include "platform/os_bridge.h"
#include "sys/status_codes.h"
#include "sys/toolpath_info.h"
#include "tests/support/child_process.h"

namespace {

class ToolFiles : public camtest::ZoneTest {
 protected:
  // Text of the tool's entry 41, or "(none)" when jnlget leaves n at 0. The leading blank is part
  // of the stored text and survives the trimming.
  std::string entry41(int numtool) {
    std::array<char, 60> text;
    int n = 0;
    sys::jnlget(numtool, n, 41, text);
    return n > 0 ? camtest::trimmed(std::string_view(text.data(), text.size())) : "(none)";
  }
};

TEST_F(ToolFiles, PointLinesInTwoAndThreeDecimals) {
  cam::creres(20, 7, 3, 12.5f);
  // One coordinate can switch the whole line from three decimals to two: a z of 90000 or more, or
  // a coordinate down at -10000. The cases 89999.5 and -9999.5 sit just inside the three-decimal
  // range. With three decimals -10000 would fill its ten columns and leave no blank before it.
  struct Case {
    float x, y, z;
    int code;
    const char* line;
  } cases[] = {
      {1, 2, 3, -1003, "     1.000     2.000     3.000 -1003"},
      {1, 2, 99999, 9999, "      1.00      2.00  99999.00  9999"},
      {1, 2, 90000, -1004, "      1.00      2.00  90000.00 -1004"},
      {1, 2, 89999.5f, -1001, "     1.000     2.000 89999.500 -1001"},
      {-10000, 0, 0, -1002, " -10000.00      0.00      0.00 -1002"},
      {0, -9999.5f, 0, -1002, "     0.000 -9999.500     0.000 -1002"},
      {0, 0, -10000, -1001, "      0.00      0.00 -10000.00 -1001"},
  };
  for (const Case& c : cases) cam::ecores(20, c.x, c.y, c.z, c.code);
  platform::close_unit(20);
  // The header puts the real first and the integer second, the reverse of the argument order of
  // creres.
  std::string expected = "     12.50         3         0     0\r\n";
  for (const Case& c : cases) expected += std::string(c.line) + "\r\n";
  EXPECT_EQ(box.read(box.zone() / "outil7.res"), expected);

  // Read back: header, then every point, then the end flag.
  int integer = 0;
  float value = 0;
  cam::ouvres(21, 7, integer, value);
  EXPECT_EQ(integer, 3);
  EXPECT_EQ(value, 12.5f);
  for (const Case& c : cases) {
    float x, y, z;
    // end starts at -1, so the 0 expected below has to come from lipres itself.
    int code, end = -1;
    cam::lipres(21, x, y, z, code, end);
    ASSERT_EQ(end, 0);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(z, c.z);
    EXPECT_EQ(code, c.code);
  }
  float x = 0, y = 0, z = 0;
  int code = 0, end = 0;
  cam::lipres(21, x, y, z, code, end);
  EXPECT_EQ(end, 1);
  platform::close_unit(21);
}

TEST_F(ToolFiles, HeaderReadFailures) {
  box.write(box.zone() / "empty.res", "");
  box.write(box.zone() / "bad.res", "header!\r\n");
  for (const char* name : {"$KVNZONE/missing.res", "$KVNZONE/empty.res", "$KVNZONE/bad.res"}) {
    // Both outputs start at 5 to show that a failed read overwrites them with -1, whether the file
    // is missing, empty or unreadable as a header.
    int integer = 5;
    float value = 5;
    cam::ouvfre(22, name, integer, value);
    EXPECT_EQ(integer, -1) << name;
    EXPECT_EQ(value, -1.0f) << name;
    platform::close_unit(22);
  }
  int integer = 0;
  float value = 0;
  cam::crfres(23, "$KVNZONE/named.res", -4, 0.3f);
  platform::close_unit(23);
  cam::ouvfre(23, "$KVNZONE/named.res", integer, value);
  // A negative integer is a valid header value, so its sign alone does not mean a failed read.
  EXPECT_EQ(integer, -4);
  EXPECT_EQ(value, 0.3f);
  platform::close_unit(23);
}

TEST_F(ToolFiles, WriteFailuresStop) {
  auto r = testkit::run_in_child([] { cam::ecores(77, 1, 2, 3, 0); });
  // The fatal stop still exits with status 0; only the printed text tells it from a normal end.
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, " Fatal error in ecores : \n Error writing to file on unit 77\n Program terminated.\n"
                   "Stop - Program terminated.\n");
  r = testkit::run_in_child([] { cam::crfres(24, "$KVNZONE/no/such/dir/x.res", 1, 1); });
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find(" Fatal error in opensq : \n Fichier "), std::string::npos) << r.out;
}

TEST_F(ToolFiles, ViewWindowScaled) {
  testkit::write_zone_units(box, 2.0f);
  apply();
  std::string frame;
  for (int i = 0; i < 9; ++i) frame += " 1.0 0.0 0.0 0.0\r\n";
  struct Case {
    std::string tail;
    std::array<float, 4> window;
  } cases[] = {
      {" -10.0 20.0\r\n 5.5 7.0\r\n", {-20, 40, 11, 14}},
      {" -10.0 20.0\r\n", {-10, 20, 9, 9}},  // line 11 missing: read part unscaled, rest untouched
      {"", {9, 9, 9, 9}},
  };
  for (const Case& c : cases) {
    box.write(box.zone() / "outil4.mul", frame + c.tail);
    std::array<float, 4> w = {9, 9, 9, 9};
    cam::multvu(4, w[0], w[1], w[2], w[3]);
    EXPECT_EQ(w, c.window) << c.tail;
  }
  std::array<float, 4> w = {9, 9, 9, 9};
  cam::multvu(5, w[0], w[1], w[2], w[3]);  // no view file
  EXPECT_EQ(w, (std::array<float, 4>{9, 9, 9, 9}));
}

TEST_F(ToolFiles, SafetyHeightWrittenToFileAndEntry) {
  int status = -1;
  cam::eczsec(30012, 4.5f, status);
  EXPECT_EQ(status, 1);
  // 30012 is version 3 of tool 12 (3 * 10000 + 12), hence the file name outil12.3.zma.
  EXPECT_EQ(box.read(box.zone() / "outil12.3.zma"), " 4.5\r\n");
  EXPECT_EQ(entry41(30012), " 4.5   outil.zma");
  cam::eczsec(30012, -2.0f, status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(entry41(30012), " -2.0   outil.zma");
  int n = 1;
  // Searching on from n = 1 passes the entry just checked, so a second one would be found.
  sys::jnlfind(30012, n, 41);
  EXPECT_EQ(n, sys::kNotFound);  // rewritten in place, not added
}

TEST_F(ToolFiles, SafetyHeightNotWrittenWhenTheFileCannotBeCreated) {
  // A directory of that name keeps the file from being created. The entry must then stay unwritten
  // too, or it would hold a height that has no file behind it.
  std::filesystem::create_directories(box.zone() / "outil8.zma");
  int status = -1;
  cam::eczsec(8, 4.5f, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(entry41(8), "(none)");
}

TEST_F(ToolFiles, SafetyHeightFromEntryThenFile) {
  // Entry 41 of tool 5 answers for every version of it.
  testkit::write_safety_entry(box, 5, " 12.5   outil.zma");
  // The file holds a different height, so 12.5 can only come from the entry.
  box.write(box.zone() / "outil5.zma", " 99.0\r\n");
  auto r = testkit::run_in_child([] {
    float h = 0;
    int status = 0;
    cam::lizsec(30, 20005, h, status);
    // A failed expectation inside the child would not reach this test's result, so the exit code
    // carries it.
    if (h != 12.5f || status != 1) platform::exit_program(3);
  });
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
}

TEST_F(ToolFiles, SafetyHeightFallsBackToTheZmaFile) {
  box.write(box.zone() / "outil6.zma", " 7.25\r\n");
  const std::string zma = platform::system_path((box.zone() / "outil6.zma").string());
  auto r = testkit::run_in_child([] {
    float h = 0;
    int status = 0;
    cam::lizsec(30, 6, h, status);
    if (h != 7.25f || status != 1) platform::exit_program(3);
    // The entry now exists: no warning the second time.
    h = 0;
    cam::lizsec(30, 6, h, status);
    if (h != 7.25f || status != 1) platform::exit_program(4);
  });
  EXPECT_EQ(r.status, 0) << r.err;
  // Two calls but one warning: the first copies the file's height into entry 41, and the second
  // finds it there.
  EXPECT_EQ(r.out, " \n  !!! attention vous utilisez outil.zma !!!" + zma + "\n \n");
  EXPECT_EQ(entry41(6), " 7.25   outil.zma");

  float h = -3;
  int status = -1;
  cam::lizsec(30, 9, h, status);  // neither entry nor file
  EXPECT_EQ(status, 0);
  // With no height found the output keeps its earlier value, so callers have to test the status.
  EXPECT_EQ(h, -3.0f);
}

}  // namespace
