/*
 * Tests the writing and reading of text lines of numbers that may end in a tag in parentheses. The
 * tag is module state: set_tag stores it, and the next writer appends it to its line and clears
 * it, even when the write fails. The readers skip comment lines starting with '#', take the
 * numbers and ignore the tag. A reader that cannot get its numbers ends the program, so those
 * cases run in a child process and are judged by its output.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bandraster/tagged_records.h"
#include "platform/unit_io.h"
#include "tests/support/child_process.h"
#include "tests/support/module_state.h"

namespace {

namespace fs = std::filesystem;
using namespace bandraster;

constexpr int kUnit = 21;

class TaggedRecords : public ::testing::Test {
 protected:
  // file is built from dir, so dir has to stay declared first.
  fs::path dir = testkit::make_temp_dir("tagged");
  fs::path file = dir / "entities.txt";
  void SetUp() override { reset_tagged_records(); }
  void TearDown() override {
    platform::close_all_units();
    fs::remove_all(dir);
  }
  // A failed ASSERT leaves only this helper, and the calling test runs on.
  void open(platform::OpenStatus status = platform::OpenStatus::unknown) {
    ASSERT_EQ(platform::open_unit(kUnit, file.string(), {status}), 0);
  }
  // Closes the unit first, so that the lines written are in the file, and reads in binary mode to
  // keep the carriage returns visible. Writing more afterwards needs the unit opened again.
  std::string content() {
    platform::close_unit(kUnit);
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void write_file(const std::string& text) {
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the unit opens it.
    std::ofstream(file, std::ios::binary) << text;
    open(platform::OpenStatus::old_file);
  }
};

TEST_F(TaggedRecords, Tags) {
  // A tag holds at most 30 characters, parentheses included: 28 letters and digits just fit, while
  // a longer text is cut to 29 and loses the closing parenthesis. Trailing blanks are dropped, and
  // a blank text gives no tag at all.
  struct Case {
    const char* text;
    const char* tag;
  } cases[] = {
      {"surface", "(surface)"},
      {"two words   ", "(two words)"},
      {"    ", ""},
      {"", ""},
      {"abcdefghijklmnopqrstuvwxyz0123456789ABCD", "(abcdefghijklmnopqrstuvwxyz012"},
      {"abcdefghijklmnopqrstuvwxyz01", "(abcdefghijklmnopqrstuvwxyz01)"},
  };
  for (const Case& c : cases) {
    set_tag(c.text);
    EXPECT_EQ(current_tag(), c.tag) << c.text;
  }
}

TEST_F(TaggedRecords, TheFixtureKitsResetForgetsTheTag) {
  set_tag("kept");
  testkit::reset_all_modules();
  EXPECT_EQ(current_tag(), "");
}

TEST_F(TaggedRecords, LinesWritten) {
  open();
  set_tag("arc");
  EXPECT_EQ(write_header_wide(kUnit, 3, 1, 14, 12.5f), 1);
  EXPECT_EQ(current_tag(), "") << "the writer clears the tag";
  EXPECT_EQ(write_header_narrow(kUnit, 3, 1, 14, -0.25f), 1);
  const int ints[] = {1, -2, 300};
  set_tag("p");
  EXPECT_EQ(write_int_row(kUnit, ints), 1);
  const float reals[] = {1.5f, -0.001f};
  EXPECT_EQ(write_real_row(kUnit, reals), 1);
  const double doubles[] = {0.1};
  set_tag("d");
  EXPECT_EQ(write_double_row(kUnit, doubles), 1);
  // Nine values are the most a row takes. The refused row of ten leaves no line in the file but
  // still uses up its tag.
  const int nine[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9}, ten[10] = {};
  EXPECT_EQ(write_int_row(kUnit, nine), 1);
  set_tag("lost");
  EXPECT_EQ(write_int_row(kUnit, ten), 0) << "at most 9 values";
  EXPECT_EQ(current_tag(), "");
  EXPECT_EQ(write_real_row(kUnit, std::span<const float>()), 0);
  EXPECT_EQ(content(),
            "    3     1  14   12.50 * (arc)\r\n"
            "   3   1  14     -0.25 * \r\n"
            "     1    -2   300 (p)\r\n"
            "  0.15000000000000E+01 -0.10000000474975E-02 \r\n"
            "  0.100000000000000006E+00 (d)\r\n"
            "     1     2     3     4     5     6     7     8     9 \r\n");
}

TEST_F(TaggedRecords, WriteErrorGivesZeroAndClearsTheTag) {
  set_tag("x");
  EXPECT_EQ(write_header_wide(kUnit, 1, 1, 1, 1), 0) << "a unit never opened";
  EXPECT_EQ(current_tag(), "");
}

TEST_F(TaggedRecords, ReadBack) {
  open();
  set_tag("header");
  write_header_wide(kUnit, 4, 1, 27, 0);
  set_tag("ints");
  const int ints[] = {7, 8, 9};
  write_int_row(kUnit, ints);
  const float reals[] = {0.1f, -2.5f, 1e10f};
  write_real_row(kUnit, reals);
  platform::close_unit(kUnit);
  std::string text;
  {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    text = s.str();
  }
  // Comment lines before each line, and a '#' further on in a line that is not a comment.
  std::string with_comments = "# entity file\n#\n" + text.substr(0, text.find('\n') + 1) +
                              "# rows follow\n" + text.substr(text.find('\n') + 1);
  write_file(with_comments);
  int i1 = 0, i2 = 0, i3 = 0, end = -1;
  float v = -1;
  sdrsep(kUnit, i1, i2, i3, v, end);
  EXPECT_EQ(end, 0);
  EXPECT_EQ(i1, 4);
  EXPECT_EQ(i2, 1);
  EXPECT_EQ(i3, 27);
  EXPECT_EQ(v, 0);
  std::vector<int> got_ints(3);
  sdrni(kUnit, got_ints);
  EXPECT_EQ(got_ints, (std::vector<int>{7, 8, 9}));
  std::vector<float> got_reals(3);
  sdrnr(kUnit, got_reals);
  // Exact equality can be asked for because the 14 significant digits written are more than the 9
  // that bring back any float.
  EXPECT_EQ(got_reals, (std::vector<float>{0.1f, -2.5f, 1e10f}));
  sdrsep(kUnit, i1, i2, i3, v, end);
  EXPECT_EQ(end, 1) << "the end of the file";
}

// The end of the file is a normal result only where a header is due. Inside a row it is fatal, as
// the case with two reals out of three in ReadErrorsStop shows.
TEST_F(TaggedRecords, EndBeforeAHeaderIsNoError) {
  write_file("# only comments\n# here\n");
  int i1, i2, i3, end = -1;
  float v;
  sdrsep(kUnit, i1, i2, i3, v, end);
  EXPECT_EQ(end, 1);
}

TEST_F(TaggedRecords, ReadErrorsStop) {
  struct Case {
    const char* what;
    const char* text;
    int reader;  // 0 header, 1 integers, 2 reals
    const char* report;
  } cases[] = {
      {"header", "# c\n 1 2 x 4.0\n", 0, " Fatal error in sdrsep : \n Erreur de lecture\n"},
      {"integers", "1 2.5 3\n", 1, " Fatal error in sdrni : \n erreur de lecture de 3 entiers\n"},
      {"reals at the end", "1.0 2.0\n", 2, " Fatal error in sdrnr : \n erreur de lecture de 3 reels\n"},
  };
  for (const Case& c : cases) {
    write_file(c.text);
    const auto r = testkit::run_in_child([&] {
      int i1, i2, i3, end;
      float v;
      std::vector<int> ints(3);
      std::vector<float> reals(3);
      if (c.reader == 0) sdrsep(kUnit, i1, i2, i3, v, end);
      if (c.reader == 1) sdrni(kUnit, ints);
      if (c.reader == 2) sdrnr(kUnit, reals);
    });
    // Closed so that the next case can rewrite the file and open the unit again.
    platform::close_unit(kUnit);
    // A fatal stop also ends with status 0, so it is the printed text that proves the error was
    // noticed.
    EXPECT_EQ(r.status, 0) << c.what;
    const std::string shown = std::string("file \"") + file.string() + "\" line=[";
    EXPECT_EQ(r.out.substr(0, shown.size()), shown) << c.what;
    EXPECT_NE(r.out.find(c.report), std::string::npos) << c.what << ": " << r.out;
    EXPECT_NE(r.out.find(" Program terminated.\nStop - Program terminated.\n"), std::string::npos) << c.what;
  }
}

TEST_F(TaggedRecords, TheOffendingLineIsShown) {
  write_file("# c\n 1 2 x 4.0\n");
  const auto r = testkit::run_in_child([&] {
    int i1, i2, i3, end;
    float v;
    sdrsep(kUnit, i1, i2, i3, v, end);
  });
  // The offending line has 10 characters and is shown padded with blanks to 80.
  const std::string line = " 1 2 x 4.0" + std::string(70, ' ');
  EXPECT_NE(r.out.find("\" line=[" + line + "]\n"), std::string::npos) << r.out;
}

}  // namespace
