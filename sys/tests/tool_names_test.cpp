/*
 * Checks the conversions between a tool number and its texts in both directions: identifier, file
 * name, path and message form. Tables drive the cases that need no disk. The path cases run on a
 * fixture that builds a sandbox zone and applies its environment, so the expected paths are put
 * together from the sandbox's own directories.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "platform/os_bridge.h"
#include "sys/environment.h"
#include "sys/text_helpers.h"
#include "sys/tool_names.h"
#include "tests/support/zone_sandbox.h"

namespace {

std::string text_of(std::span<const char> s) { return std::string(sys::trimmed(std::string_view(s.data(), s.size()))); }

TEST(ToolNames, IdentifierTexts) {
  // The number is split at 10000, with the remainder before the point and the quotient after it:
  // 30012 gives 12 and 3, so "12.3". 10000 gives 0 and 1, so "0.1". A zero quotient drops the
  // point.
  struct Case {
    int numtool;
    const char* text;
  } cases[] = {
      {12, "12"},          {30012, "12.3"},  {0, ""},           {10000, "0.1"},       {9999, "9999"},
      {1239999, "9999.123"}, {INT_MAX, "3647.214748"}, {-12, "-12"},
  };
  for (const Case& c : cases) EXPECT_STREQ(sys::tool_id_text(c.numtool), c.text) << c.numtool;
  EXPECT_STREQ(sys::tool_file_name(30012, ".res"), "outil12.3.res");
  EXPECT_STREQ(sys::tool_file_name(0, ".par"), "outil.par");
  EXPECT_STREQ(sys::tool_file_name(7, nullptr), "outil7");
}

TEST(ToolNames, FiveResultsStayValid) {
  const char* r[6];
  // It does not matter where the ring of five buffers stands at the start: the sixth call lands on
  // the buffer of the first.
  for (int i = 0; i < 6; ++i) r[i] = sys::tool_id_text(i + 1);
  for (int i = 1; i < 6; ++i) EXPECT_EQ(std::string(r[i]), std::to_string(i + 1));
  EXPECT_EQ(std::string(r[0]), "6");  // the sixth call reused the first buffer
}

TEST(ToolNames, ParseIdentifiers) {
  // Only the last path component is searched for "outil", so the directory outil7 yields 0. Its
  // last occurrence counts, and a name without it is read as a number from its start.
  struct Case {
    const char* name;
    int numtool;
  } cases[] = {
      {"E:\\zone\\outil12.3.res", 30012},
      {"outil12.par", 12},
      {"D:\\outil7\\x.res", 0},
      {"12.3.res", 30012},
      {"outil.par", 0},
      {"a/outiloutil5.niv", 5},
      {"/zone/OUTIL5.res", 0},  // "outil" is looked for as written
      {"outil12.x", 12},
      {"", 0},
      {"outil99999999999999.res", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(sys::tool_id_parse(c.name), c.numtool) << c.name;
  EXPECT_EQ(sys::tool_id_parse(nullptr), 0);
}

TEST(ToolNames, MessageTexts) {
  // 10000 is still printed whole here, although its identifier text is "0.1".
  struct Case {
    int numtool;
    const char* sep;
    const char* text;
  } cases[] = {
      {10000, ".", "10000"}, {30012, ".", "12.3"},  {30012, " /", "12/3"},
      {42, ".", "42"},       {99999999, "v", "9999v9999"}, {2147483647, "-", "3647-214748"},
  };
  for (const Case& c : cases) {
    char text[24];
    sys::numout(c.numtool, c.sep, text);
    EXPECT_EQ(text_of(text), c.text) << c.numtool;
  }
}

class ToolFiles : public ::testing::Test {
 protected:
  testkit::ZoneSandbox box;
  void SetUp() override {
    box.write("home/config/environ.cfg", "[var]\n[path]\nENV =\n");
    box.apply_env_here();
    sys::reset_environment_state();
  }
  void TearDown() override { sys::reset_environment_state(); }
  std::string zone() const { return platform::system_path(box.zone().string()); }
  std::string tmp() const { return platform::system_path(box.tmp().string()); }
};

TEST_F(ToolFiles, PathsInTheZoneAndInTmp) {
  EXPECT_EQ(std::string(sys::tool_file_path(0, ".par")), tmp() + "\\outil.par");
  EXPECT_EQ(std::string(sys::tool_file_path(12, ".mul")), zone() + "\\outil12.mul");
  EXPECT_EQ(std::string(sys::tool_file_path(30012, ".res")), zone() + "\\outil12.3.res");

  char result[200];
  sys::nomout(30012, result, ".par");
  EXPECT_EQ(text_of(result), zone() + "\\outil12.3.par");
  box.write("zone/OUTIL5.ZMA", "");
  // The file on disk is in capitals, yet the result keeps the requested spelling. The suffix loses
  // its trailing blanks.
  sys::nomout(5, result, ".zma  ");
  EXPECT_EQ(text_of(result), zone() + "\\outil5.zma");
  sys::nomout(0, result, ".par");
  EXPECT_EQ(text_of(result), tmp() + "\\outil.par");
}

TEST_F(ToolFiles, UndefinedZoneLeavesItsSubstitute) {
  // SetUp has already applied the environment with the variable set, so both calls are repeated
  // after its removal.
  box.unset_env("KVNZONE");
  box.apply_env_here();
  sys::reset_environment_state();
  EXPECT_EQ(std::string(sys::tool_file_path(12, ".par")), "Undefined_KVNZONE\\outil12.par");
}

}  // namespace
