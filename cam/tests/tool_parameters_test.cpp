/*
 * Checks how blocks of 140 tool parameters, a float and a fixed-width text for each, are written
 * to text files, one CR LF line per parameter, and read back. A test usually prepares files in the
 * sandbox `box`, calls apply(), then runs a writer or reader from cam and compares exact lines or
 * block contents. Label files supply the words after the parameter numbers, and the zone units
 * supply a scale and a gap for lengths. Parameter 1 doubles as a success mark: a failed read or
 * write leaves it 0, so many tests give it a non-zero value first.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cam/tests/cam_test_support.h"
#include "cam/tool_parameters.h"
#include "sys/status_codes.h"
#include "sys/stream_table.h"

namespace {

namespace fs = std::filesystem;
using camtest::trimmed;

// Parameters are numbered from 1, as in the files, so every access subtracts 1: the text of
// parameter 61 starts at offset 60 * 80 = 4800. Indexes are not checked and must stay within 1 to
// 140.
struct Block {
  std::array<float, 140> v{};
  std::vector<char> t = std::vector<char>(140 * 80, ' ');
  float& operator[](int i) { return v[static_cast<size_t>(i - 1)]; }
  std::string text(int i) const { return trimmed(std::string_view(t.data() + (i - 1) * 80, 80)); }
  // Blanks the whole 80-column slot first, so a shorter text leaves nothing of the previous one.
  // The copy does not cut, so s may have at most 80 characters or it runs into the next slot.
  void set_text(int i, const std::string& s) {
    std::fill_n(t.begin() + (i - 1) * 80, 80, ' ');
    std::copy(s.begin(), s.end(), t.begin() + (i - 1) * 80);
  }
};

// Splits only at CR LF. A remainder without one gets a marker appended, so a lost line end fails
// the comparison: "a\r\nb" gives "a" and "b<no CR LF>". A final CR LF adds no empty line, and
// empty input gives no lines.
std::vector<std::string> lines_of(const std::string& bytes) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) {
      out.push_back(bytes.substr(at) + "<no CR LF>");
      break;
    }
    out.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  return out;
}

// The parameters that the standard tables multiply by the zone scale on reading, as inclusive
// ranges. Parameter 10 lies in one of them but also takes the gap, so the scale test checks it
// separately.
bool is_length(int p) {
  const int ranges[][2] = {{3, 7},   {9, 20},  {36, 38}, {41, 41}, {43, 43},   {48, 49},   {56, 56},
                           {58, 59}, {71, 72}, {75, 75}, {79, 79}, {91, 95}, {102, 105}, {108, 111}};
  for (auto& r : ranges)
    if (p >= r[0] && p <= r[1]) return true;
  return false;
}

// Shares the path of the parameter file and the helpers that prepare labels or read the file into
// a fresh block.
class ParameterFile : public camtest::ZoneTest {
 protected:
  fs::path par() const { return box.tmp() / "outil.par"; }

  // A label file whose line k reads "Label k", with a few special lines.
  void write_labels(const std::map<int, std::string>& special = {}) {
    std::vector<std::string> lines;
    for (int k = 1; k <= 400; ++k) {
      auto s = special.find(k);
      lines.push_back(s != special.end() ? s->second : testkit::label_line("Label " + std::to_string(k)));
    }
    testkit::write_text_file(box, "texte", lines);
    apply();
  }

  // Starts from a zeroed, blank block, so a value found in the result can only come from the
  // reader.
  Block read0() {
    Block b;
    cam::lipar0(b.v, b.t, 80);
    return b;
  }
};

TEST_F(ParameterFile, WrittenByteForByte) {
  write_labels({{70, testkit::label_line("Radius . . . . . . :")},
                {199, testkit::label_line("Corner radius", 3)},
                {72, testkit::label_line(std::string(70, 'x'), 99)},
                {258, testkit::label_line("Allowance")}});
  Block b;
  // A fraction of .25 is exact in a float, so the five printed decimals involve no rounding.
  for (int i = 1; i <= 140; ++i) b[i] = static_cast<float>(i) + 0.25f;
  b[2] = 7;
  b[44] = 0.5f;  // always written as 3
  b.set_text(61, "abc");
  b.set_text(62, "  two words  ");
  cam::ecpar0(b.v, b.t, 80);
  EXPECT_EQ(b[44], 0.5f);  // the caller's block is not touched

  std::map<int, std::string> labels = {{3, "Radius ."}, {4, "Cor"}, {9, std::string(70, 'x')}, {44, "Allowance"}};
  const auto& tables = cam::standard_parameter_tables();
  std::string expected;
  char buf[200];
  for (int i = 1; i <= 140; ++i) {
    // A text parameter's line holds only its number and text; its float is not written.
    if (tables.kind[i - 1] == cam::kParamText) {
      std::snprintf(buf, sizeof buf, "%3d :%s", i, b.text(i).c_str());
    } else {
      const int line = tables.label[i - 1];
      std::string label = line == 0 ? "" : labels.count(i) ? labels[i] : "Label " + std::to_string(line);
      std::snprintf(buf, sizeof buf, "%14.5f   : %3d %s", i == 44 ? 3.0 : static_cast<double>(b[i]), i,
                    label.c_str());
    }
    expected += trimmed(buf) + "\r\n";
  }
  const std::string got = box.read(par());
  EXPECT_EQ(got, expected);
  const auto lines = lines_of(got);
  ASSERT_EQ(lines.size(), 140u);
  EXPECT_EQ(lines[0], "       1.25000   :   1 Label 197");
  EXPECT_EQ(lines[43], "       3.00000   :  44 Allowance");
  EXPECT_EQ(lines[60], " 61 :abc");
  EXPECT_EQ(lines[61], " 62 :  two words");
  EXPECT_EQ(lines[62], " 63 :");
  EXPECT_EQ(lines[79], "      80.25000   :  80");
  EXPECT_EQ(lines[129], "     130.25000   : 130");
  // No scratch file is left beside the target.
  EXPECT_EQ(std::distance(fs::directory_iterator(box.tmp()), fs::directory_iterator()), 1);
}

TEST_F(ParameterFile, WithoutLabelFileLinesEndWithTheNumber) {
  Block b;
  b[1] = 1;
  cam::ecpar0(b.v, b.t, 80);
  const auto lines = lines_of(box.read(par()));
  ASSERT_EQ(lines.size(), 140u);
  EXPECT_EQ(lines[0], "       1.00000   :   1");
  EXPECT_EQ(lines[2], "       0.00000   :   3");
}

TEST_F(ParameterFile, RoundTripAtUnitScale) {
  Block b;
  // Apart from float rounding, each value is a multiple of 0.00001, which five decimals can hold:
  // parameter 1 gets -1.12501 and parameter 2 gets 2.25002. Alternating signs cover both.
  for (int i = 1; i <= 140; ++i) b[i] = (i % 2 ? -1.0f : 1.0f) * (static_cast<float>(i) * 1.125f + 0.00001f * i);
  for (int i : {61, 69, 81, 131, 140}) b.set_text(i, "text of " + std::to_string(i));
  cam::ecpar0(b.v, b.t, 80);
  Block r = read0();
  for (int i = 1; i <= 140; ++i) {
    if (cam::standard_parameter_tables().kind[i - 1] == cam::kParamText) {
      // The block held a non-zero value here, but a text line has no room for it, so it comes back
      // as 0.
      EXPECT_EQ(r[i], 0.0f) << i;
      EXPECT_EQ(r.text(i), b.text(i)) << i;
    } else {
      EXPECT_NEAR(r[i], i == 44 ? 3.0f : b[i], 0.000006f) << i;
      EXPECT_EQ(r.text(i), "") << i;
    }
  }
}

// Reading adds the gap to parameter 10 and then scales; writing divides first and then takes the
// gap off: 3 / 2 - 0.5 = 1. Other lengths are only scaled, and the rest, such as parameter 8, pass
// through unchanged.
TEST_F(ParameterFile, ScaleAndGapAppliedAndRemoved) {
  testkit::write_zone_units(box, 2.0f, 0.5f);
  testkit::ParameterFile f;
  for (int i = 1; i <= 140; ++i)
    if (!f.is_text(i)) f.set(i, 1.0f);
  f.write(par());
  apply();
  Block b = read0();
  EXPECT_EQ(b[10], 3.0f);  // (1 + 0.5) * 2
  for (int i = 1; i <= 140; ++i) {
    if (i == 10 || f.is_text(i)) continue;
    EXPECT_EQ(b[i], is_length(i) ? 2.0f : 1.0f) << i;
  }
  // Written back, the file holds file units again; the caller's block of ecpar is changed.
  Block w = b;
  // Works on a copy because ecpar converts the block it is given to file units, whereas ecpar0
  // leaves its caller's block alone.
  cam::ecpar(0, w.v, w.t, 80);
  EXPECT_EQ(w[10], 1.0f);
  EXPECT_EQ(w[3], 1.0f);
  const auto lines = lines_of(box.read(par()));
  EXPECT_EQ(lines[9], "       1.00000   :  10");
  EXPECT_EQ(lines[2], "       1.00000   :   3");
  EXPECT_EQ(lines[7], "       1.00000   :   8");
}

// With the allowance tables, parameters 108 to 111 are neither scaled nor labelled. The same
// tables must serve for writing and reading, or these four change value.
TEST_F(ParameterFile, ToolAllowanceTables) {
  write_labels();
  testkit::write_zone_units(box, 2.0f);
  apply();
  const auto& t = cam::allowance_parameter_tables();
  Block b;
  for (int i = 100; i <= 115; ++i) b[i] = 4.0f;
  cam::ecpar0(b.v, b.t, 80, t);
  const auto lines = lines_of(box.read(par()));
  ASSERT_EQ(lines.size(), 140u);
  EXPECT_EQ(lines[106], "       4.00000   : 107 Label 377");
  for (int i = 108; i <= 111; ++i) EXPECT_EQ(lines[i - 1], "       4.00000   : " + std::to_string(i)) << i;
  for (int i = 112; i <= 113; ++i) EXPECT_EQ(lines[i - 1], "       4.00000   : " + std::to_string(i)) << i;
  EXPECT_EQ(lines[104], "       2.00000   : 105 Label 375");  // a length, divided by the scale
  EXPECT_EQ(lines[113], "       4.00000   : 114");

  Block r;
  cam::lipar0(r.v, r.t, 80, t);
  for (int i = 108; i <= 111; ++i) EXPECT_EQ(r[i], 4.0f) << i;
  EXPECT_EQ(r[105], 4.0f);
  // The standard tables scale those four.
  cam::lipar0(r.v, r.t, 80);
  // The file holds 4 for parameter 108, and the standard tables treat it as a length: 4 * 2 = 8.
  EXPECT_EQ(r[108], 8.0f);
}

TEST_F(ParameterFile, ReadingLines) {
  struct Case {
    int parameter;
    std::string line;
    float value;
    // For a text parameter, the first colon ends the number and later ones belong to the text. A
    // line in the value form gives an empty text, and a line without a colon is taken whole. For a
    // value parameter, a blank line counts as 0 and exponents are accepted.
    std::string text;
  } cases[] = {
      {61, " 61 :abc", 0, "abc"},
      {61, " 61 :", 0, ""},
      {61, "       0.00000   :  61 label", 0, ""},
      {61, "no colon here", 0, "no colon here"},
      {61, " 61 :a:b  ", 0, "a:b"},
      {5, "2", 2.0f, ""},
      {5, "             2   :   5", 2.0f, ""},
      {5, "", 0.0f, ""},
      {5, "     1.5E+03   :   5", 1500.0f, ""},
      {5, "-0.1000000E+11   :   5", -1.0e10f, ""},
      {5, "      -2.50000", -2.5f, ""},
  };
  for (const Case& c : cases) {
    testkit::ParameterFile().set(1, 9.0f).set_line(c.parameter, c.line).write(par());
    Block b;
    b[7] = 5;  // cleared by the reader
    cam::lipraw(0, b.v, b.t, 80);
    EXPECT_EQ(b[1], 9.0f) << c.line;
    EXPECT_EQ(b[7], 0.0f) << c.line;
    EXPECT_EQ(b[c.parameter], c.value) << c.line;
    EXPECT_EQ(b.text(c.parameter), c.text) << c.line;
  }
}

TEST_F(ParameterFile, BadLinesStopTheReading) {
  struct Case {
    std::string what;
    std::string bytes;
  } cases[] = {
      {"letters", testkit::ParameterFile().set(1, 9).set(2, 4).set(4, 6).set_line(3, "   radius").bytes()},
      {"long line", testkit::ParameterFile().set(1, 9).set(2, 4).set(4, 6).set_line(3, std::string(101, '1')).bytes()},
  };
  for (const Case& c : cases) {
    box.write(par(), c.bytes);
    Block b;
    cam::lipraw(0, b.v, b.t, 80);
    EXPECT_EQ(b[1], 0.0f) << c.what;
    EXPECT_EQ(b[2], 4.0f) << c.what;  // read before the bad line
    EXPECT_EQ(b[4], 0.0f) << c.what;  // never read
  }
}

TEST_F(ParameterFile, LinesOfAHundredCharactersAreRead) {
  // The limit is on the line's characters; its CR LF or LF does not count.
  const std::string text(95, 't');
  // 14 columns of number and 86 blanks make exactly 100.
  const std::string value = "      -2.50000" + std::string(86, ' ');
  for (const char* end : {"\r\n", "\n"}) {
    std::string bytes = testkit::ParameterFile().set(1, 9).bytes();
    std::vector<std::string> lines;
    // Relies on bytes() ending each line with CR LF, so the search always finds one.
    for (size_t at = 0; at < bytes.size();) {
      const size_t next = bytes.find("\r\n", at);
      lines.push_back(bytes.substr(at, next - at));
      at = next + 2;
    }
    lines[4] = value;                // parameter 5: 100 columns, trailing blanks kept
    lines[60] = " 61 :" + text;      // parameter 61: 100 columns
    lines[61] = " 62 :" + text.substr(1);  // 99 columns
    std::string joined;
    for (const auto& l : lines) joined += l + end;
    box.write(par(), joined);
    Block b;
    cam::lipraw(0, b.v, b.t, 80);
    EXPECT_EQ(b[1], 9.0f) << "line end " << (end[0] == '\r' ? "CR LF" : "LF");
    EXPECT_EQ(b[5], -2.5f);
    // The line carries 95 characters of text, but the block's slots take only 80, so the rest is
    // dropped.
    EXPECT_EQ(b.text(61), text.substr(0, 80));
    EXPECT_EQ(b.text(62), text.substr(0, 80));
  }

  // A file written with texts of 100 characters has lines of 100 characters; it reads back.
  std::array<float, 140> v{};
  v[0] = 6;
  std::vector<char> t(140 * 100, ' ');
  std::fill_n(t.begin() + 60 * 100, 100, 'w');
  const std::string name = (box.zone() / "wide.par").string();
  cam::ecpfil(name, v, t, 100);
  // The prefix " 61 :" takes 5 of the 100 columns, so a text of 100 is cut to 95 on writing and
  // comes back padded with 5 blanks.
  EXPECT_NE(box.read(box.zone() / "wide.par").find(" 61 :" + std::string(95, 'w') + "\r\n"), std::string::npos);
  std::array<float, 140> rv{};
  std::vector<char> rt(140 * 100, ' ');
  cam::lipfil(name, rv, rt, 100);
  EXPECT_EQ(rv[0], 6.0f);
  EXPECT_EQ(std::string(rt.data() + 60 * 100, 100), std::string(95, 'w') + std::string(5, ' '));
}

TEST_F(ParameterFile, LabelLinesOfTwoHundredCharactersAreRead) {
  // label_line gives 72 columns here, and 128 more make 200. The excess must neither enter the
  // label nor shift the line after it.
  const std::string wide = testkit::label_line("Wide") + std::string(128, 'z');  // 200 columns
  ASSERT_EQ(wide.size(), 200u);
  testkit::write_text_file(box, "texte", {testkit::label_line("First"), wide, testkit::label_line("Third")});
  apply();
  cam::ltexte();
  EXPECT_EQ(cam::texte_label(2), "Wide");
  EXPECT_EQ(cam::texte_label(3), "Third");
}

TEST_F(ParameterFile, ShortFilesAndTheLastLine) {
  // A file that stops early is not an error: parameter 1 keeps its 9 and the parameters without a
  // line read as 0.
  testkit::ParameterFile().set(1, 9).set(3, 1.5f).truncate(3).write(par());
  Block b = read0();
  EXPECT_EQ(b[1], 9.0f);
  EXPECT_EQ(b[3], 1.5f);
  EXPECT_EQ(b[4], 0.0f);

  // A last line without a line end keeps its value.
  std::string bytes = testkit::ParameterFile().set(1, 9).set(3, 1.5f).truncate(3).bytes();
  bytes.resize(bytes.size() - 2);
  box.write(par(), bytes);
  b = read0();
  EXPECT_EQ(b[1], 9.0f);
  EXPECT_EQ(b[3], 1.5f);

  // LF line ends are read too.
  box.write(par(), "       9.00000   :   1\n       2.00000   :   2\n");
  b = read0();
  EXPECT_EQ(b[1], 9.0f);
  EXPECT_EQ(b[2], 2.0f);

  // With no line at all there is no value for parameter 1, so it reads as 0.
  box.write(par(), "");
  b[1] = 5;
  b = read0();
  EXPECT_EQ(b[1], 0.0f);
}

// When there is no file, the block is not cleared as it is before a normal read, so old values and
// texts survive. Callers must look at parameter 1 to notice.
TEST_F(ParameterFile, MissingFileClearsOnlyParameterOne) {
  Block b;
  b[1] = 9;
  b[2] = 4;
  b.set_text(61, "kept");
  cam::lipar0(b.v, b.t, 80);
  EXPECT_EQ(b[1], 0.0f);
  EXPECT_EQ(b[2], 4.0f);
  EXPECT_EQ(b.text(61), "kept");
}

// A number that needs more than 14 columns switches to exponent form, which keeps seven digits.
// -12345678.00000 would take 15 columns, so it is written as -0.1234568E+08 and reads back as
// -12345680.
TEST_F(ParameterFile, ValuesTooWideForF14Point5) {
  Block b;
  b[1] = 1;
  b[5] = 1.0e10f;
  b[6] = -12345678.0f;
  b[7] = 16777216.0f;  // as wide as F14.5 goes
  b[8] = 3.0e38f;
  cam::ecpar0(b.v, b.t, 80);
  const auto lines = lines_of(box.read(par()));
  EXPECT_EQ(lines[4],  " 0.1000000E+11   :   5");
  EXPECT_EQ(lines[5], "-0.1234568E+08   :   6");
  EXPECT_EQ(lines[6], "16777216.00000   :   7");
  EXPECT_EQ(lines[7], " 0.3000000E+39   :   8");
  Block r = read0();
  EXPECT_EQ(r[1], 1.0f);  // nothing after them is lost
  EXPECT_EQ(r[5], 1.0e10f);
  EXPECT_EQ(r[6], -12345680.0f);
  EXPECT_EQ(r[7], 16777216.0f);
  EXPECT_EQ(r[8], 3.0e38f);
  EXPECT_EQ(r[44], 3.0f);
}

// The number after the 70 text columns says how many characters to keep: 6 cuts "Second line" to
// "Second", 0 keeps the whole text, 99 is limited to the 70 available, and a negative one gives an
// empty label. Letters in that place end the table. The textg lines have no such number.
TEST_F(ParameterFile, LabelTableLoading) {
  testkit::write_text_file(box, "texte",
                           {testkit::label_line("First", 0), testkit::label_line("Second line", 6),
                            testkit::label_line(std::string(70, 'w'), 99), testkit::label_line("Minus", -3),
                            std::string(70, ' ') + "ab", "never read"});
  testkit::write_text_file(box, "textg", {"General", "Other  text"});
  apply();
  cam::ltexte();
  EXPECT_EQ(cam::texte_label(1), "First");
  EXPECT_EQ(cam::texte_label(2), "Second");
  EXPECT_EQ(cam::texte_label(3), std::string(70, 'w'));
  EXPECT_EQ(cam::texte_label(4), "");
  EXPECT_EQ(cam::texte_label(5), "");  // the line the format rejects ends the table
  EXPECT_EQ(cam::texte_label(6), "");
  cam::ltextg();
  EXPECT_EQ(cam::textg_label(1), "General");
  EXPECT_EQ(cam::textg_label(2), "Other  text");

  // Loaded once: a changed file is not read again.
  testkit::write_text_file(box, "texte", {"Changed"});
  cam::ltexte();
  EXPECT_EQ(cam::texte_label(1), "First");
}

// The label file is found through TXTPATH, with KVNLANG as its extension. These lines have no
// length field and still give their whole text.
TEST_F(ParameterFile, LabelFileLastLineWithoutLineEnd) {
  box.write(box.home() / "txt" / "texte.en", "One\r\nTwo");
  box.set_env("TXTPATH", (box.home() / "txt").string());
  box.set_env("KVNLANG", "en");
  apply();
  cam::ltexte();
  EXPECT_EQ(cam::texte_label(1), "One");
  EXPECT_EQ(cam::texte_label(2), "Two");
}

TEST_F(ParameterFile, NamedFilesAndFailedWrites) {
  Block b;
  b[1] = 6;
  b[10] = 2;
  const std::string name = (box.zone() / "copy.par").string();
  cam::ecpfil(name, b.v, b.t, 80);
  Block r;
  cam::lipfil(name, r.v, r.t, 80);
  EXPECT_EQ(r[1], 6.0f);
  EXPECT_EQ(r[10], 2.0f);

  // A file that cannot be created: parameter 1 becomes 0.
  cam::ecpfil((box.zone() / "missing" / "x.par").string(), b.v, b.t, 80);
  EXPECT_EQ(b[1], 0.0f);
  EXPECT_FALSE(box.exists(box.zone() / "missing"));

  // The tool's own file in the zone.
  b[1] = 7;
  // A non-zero tool number selects outil12.par in the zone, while number 0 uses outil.par in the
  // temporary directory.
  cam::ecpar(12, b.v, b.t, 80);
  EXPECT_TRUE(box.exists(box.zone() / "outil12.par"));
  Block t;
  cam::lipar(12, t.v, t.t, 80);
  EXPECT_EQ(t[1], 7.0f);
}

TEST_F(ParameterFile, LinesReadAndWriteStatus) {
  struct Case {
    const char* what;
    std::string bytes;
    int lines;
  };
  const std::string whole = testkit::ParameterFile().set(4, 5.0f).bytes();
  const std::vector<Case> cases = {
      {"a whole file", whole, 140},
      {"a last line without its line end", whole.substr(0, whole.size() - 2), 140},
      {"a short file", testkit::ParameterFile().truncate(3).bytes(), 3},
      {"an empty file", std::string(), 0},
      {"a value that is no number on line 2", testkit::ParameterFile().set_line(2, "  abc").bytes(), 1},
  };
  for (const auto& c : cases) {
    box.write(par(), c.bytes);
    Block b;
    int lines = -1;
    cam::lipar0_status(b.v, b.t, 80, cam::standard_parameter_tables(), &lines);
    EXPECT_EQ(lines, c.lines) << c.what;
  }

  Block b;
  b[4] = 4.5f;
  EXPECT_EQ(cam::ecpar0_status(b.v, b.t, 80), sys::kOk);
  Block r;
  EXPECT_EQ(cam::lipar0_status(r.v, r.t, 80), sys::kOk);
  EXPECT_EQ(r[4], 4.5f);
  // A target that cannot be replaced (a directory) is a write error and leaves no scratch file.
  fs::remove(par());
  // The subdirectory keeps the target non-empty, so it cannot simply be removed or replaced by a
  // file.
  fs::create_directories(par() / "inside");
  EXPECT_EQ(cam::ecpar0_status(b.v, b.t, 80), sys::kWriteError);
  EXPECT_EQ(std::distance(fs::directory_iterator(box.tmp()), fs::directory_iterator()), 1);
  // A temporary directory that is gone: nothing can be created.
  fs::remove_all(box.tmp());
  EXPECT_EQ(cam::ecpar0_status(b.v, b.t, 80), sys::kFileMissing);
}

TEST_F(ParameterFile, BlockSizeAndSmallBlocks) {
  int count = 0, length = 0;
  cam::fort2c(count, length);
  EXPECT_EQ(count, 140);
  EXPECT_EQ(length, 80);

  // Texts of another length are cut and padded to it.
  testkit::ParameterFile().set_text(61, "a longer text").write(par());
  std::array<float, 140> v{};
  // Filling with '?' shows that the reader pads unused texts with blanks instead of leaving them
  // as they were.
  std::vector<char> t(140 * 6, '?');
  cam::lipar0(v, t, 6);
  EXPECT_EQ(std::string(t.data() + 60 * 6, 6), "a long");
  EXPECT_EQ(std::string(t.data(), 6), "      ");

  // A block that is too small is left alone.
  std::array<float, 10> small{};
  small[0] = 4;
  cam::lipar0(small, t, 6);
  EXPECT_EQ(small[0], 4.0f);
}

}  // namespace
