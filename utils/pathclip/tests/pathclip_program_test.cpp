// pathclip as the driving application runs it: $TMP/mini.dat, $TMP/out and the pass file in
// the sandbox's temporary directory, the program started with no arguments.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/cam_fixtures.h"
#include "tests/support/pass_files.h"
#include "tests/support/zone_sandbox.h"

namespace {

namespace fs = std::filesystem;
using testkit::PassFile;

const std::string kNoFile = "Pas de fichier";  // text 85 of the general text file
const std::string kNul80(80, '\0');

// The console lines of an error report of number 100 with text, on the fixed clock.
std::string report(const std::string& text) {
  return "  *** The following error(s) occurred ***\n 7/ 3/2000 - 14: 5: 9\n Error number  100 : " + text +
         "\n in program : " + kNul80 + "\nStop - Program terminated.\n";
}

// A contour file: the two ignored lines, then the contours, each ended by an end line.
std::string contour_file(const std::vector<std::vector<std::pair<float, float>>>& contours) {
  std::string s = "1\r\n0 0\r\n";
  for (const auto& c : contours) {
    for (const auto& [x, y] : c) s += std::to_string(x) + " " + std::to_string(y) + "\r\n";
    s += "99999 0\r\n";
  }
  return s;
}

const std::vector<std::pair<float, float>> kSquare = {{0, 2}, {10, 2}, {10, 8}, {0, 8}, {0, 2}};

class PathClip : public ::testing::Test {
 protected:
  testkit::ZoneSandbox box;
  void SetUp() override {
    testkit::write_minimal_environment(box);
    std::vector<std::string> texts(90, "");
    texts[84] = kNoFile;
    testkit::write_text_file(box, "textg", texts);
    box.set_env("KVN_FIXED_CLOCK", "2000-03-07 14:05:09");
    box.write(box.tmp() / "mini.dat", contour_file({kSquare}));
    box.write(box.tmp() / "out", "pass\r\n");
  }
  fs::path tmp(const char* leaf) const { return box.tmp() / leaf; }
  testkit::ChildResult run() const { return box.run("pathclip"); }
  // The run ended normally: no error report, the marker deleted.
  void expect_normal_end(const testkit::ChildResult& r) const {
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(box.exists(tmp("erreur.tmp")));
    EXPECT_FALSE(box.exists(tmp("kvnerror.prg")));
  }
  // The run ended with an error report: console, log, the marker left holding the untouched
  // program name.
  void expect_report(const testkit::ChildResult& r, const std::string& text) const {
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, report(text));
    EXPECT_EQ(box.read(tmp("kvnerror.prg")),
              " 7/ 3/2000 - 14: 5: 9\r\n Error number  100 : " + text + "\r\n in program : " + kNul80 + "\r\n");
    EXPECT_EQ(box.read(tmp("erreur.tmp")), " " + kNul80 + "\r\n");
  }
};

// The output of a run: its header (v, f), the leading separator, the given records, the
// closing separator.
std::string output(float v, int flag, const PassFile& body) {
  PassFile out;
  out.header(v, flag).separator();
  for (const auto& r : body.records()) out.raw(r);
  out.separator();
  return out.bytes();
}

struct ClipCase {
  const char* what;
  bool inverse;
  int flag;
  PassFile input;  // without its header
  PassFile expect;
  std::vector<std::vector<std::pair<float, float>>> contours = {kSquare};
};

TEST_F(PathClip, ClipsPassesByteForByte) {
  const std::vector<ClipCase> cases = {
      {"a two-point pass inside: the piece within one segment between separators", false, 0,
       PassFile().point(5, 0, 0).point(5, 10, 10).separator(),
       PassFile().separator().point(5, 2, 2).point(5, 8, 8).separator()},
      {"the same pass outside", true, 0, PassFile().point(5, 0, 0).point(5, 10, 10).separator(),
       PassFile().point(5, 0, 0).point(5, 2, 2).separator().point(5, 8, 8).point(5, 10, 10).separator()},
      {"a pass of many points keeps its points inside", false, 0,
       PassFile().point(5, 0).point(5, 1.5f).point(5, 3).point(5, 4.5f).point(5, 6).point(5, 7.5f).point(5, 9)
           .separator(),
       PassFile().point(5, 2).point(5, 3).point(5, 4.5f).point(5, 6).point(5, 7.5f).point(5, 8).separator()},
      {"outside, a pass that begins inside", true, 0, PassFile().point(5, 4, 1).point(5, 9, 1).point(5, 12, 1).separator(),
       PassFile().point(5, 8, 1).point(5, 9, 1).point(5, 12, 1).separator()},
      {"lines of constant Y", false, 1, PassFile().point(-5, 5, 1).point(15, 5, 1).separator(),
       PassFile().separator().point(0, 5, 1).point(10, 5, 1).separator()},
      {"a line that meets no contour writes nothing", false, 0, PassFile().point(20, 0).point(20, 10).separator(),
       PassFile()},
      {"outside, a line that meets no contour is copied on the line of its first point", true, 0,
       PassFile().point(20, 0, 1).point(20.5f, 5, 2).point(21, 10, 3).separator(),
       PassFile().point(20, 0, 1).point(20, 5, 2).point(20, 10, 3).separator()},
      {"passes of fewer than two points are dropped", true, 0,
       PassFile().separator().point(20, 1).separator().point(20, 0).point(20, 1).separator(),
       PassFile().point(20, 0).point(20, 1).separator()},
      {"a pass without its closing separator is not written", true, 0,
       PassFile().point(20, 0).point(20, 1).separator().point(21, 0).point(21, 1),
       PassFile().point(20, 0).point(20, 1).separator()},
      {"a vertex on the line gives one crossing", false, 0, PassFile().point(5, -1).point(5, 9).separator(),
       // the segments (0,0)-(5,5) and (5,5)-(10,0) meet on the line x = 5
       PassFile().separator().point(5, 0).point(5, 5.0f / (5.0f + 0.001f) * 5.0f).separator(),
       {{{0, 0}, {5, 5}, {10, 0}, {0, 0}}}},
      // Without its side x = 0 the square is crossed once, at x = 10, and that crossing has no
      // partner.
      {"an open contour has no closing side", false, 1, PassFile().point(-5, 5).point(15, 5).separator(),
       PassFile(), {{{0, 2}, {10, 2}, {10, 8}, {0, 8}}}},
      // A line crossing once more than it leaves: the crossing without a partner is dropped
      // instead of being paired with whatever follows.
      {"an odd number of crossings drops the last", false, 0, PassFile().point(5, 0).point(5, 10).separator(),
       PassFile().separator().point(5, 2).point(5, 5).separator(), {kSquare, {{0, 5}, {10, 5}}}},
      {"an odd number of crossings, outside", true, 0, PassFile().point(5, 0).point(5, 10).separator(),
       PassFile().point(5, 0).point(5, 2).separator().point(5, 5).point(5, 10).separator(),
       {kSquare, {{0, 5}, {10, 5}}}},
      // 8 and 8.0004 are one crossing (the later stays), so the pair is (2, 8.0004).
      {"two crossings closer than 0.0005 are one", false, 0, PassFile().point(5, 0).point(5, 10).separator(),
       PassFile().separator().point(5, 2).point(5, 8.0004f).separator(), {kSquare, {{0, 8.0004f}, {10, 8.0004f}}}},
  };
  for (const auto& c : cases) {
    box.write(tmp("mini.dat"), contour_file(c.contours));
    PassFile in;
    in.header(2.5f, c.flag, {0});
    for (const auto& r : c.input.records()) in.raw(r);
    in.write(tmp("pass"));
    fs::remove(tmp("inverse.tmp"));
    if (c.inverse) box.write(tmp("inverse.tmp"), "");
    const auto r = run();
    expect_normal_end(r);
    EXPECT_EQ(r.out, "") << c.what;
    EXPECT_EQ(box.read(tmp("outil.xxx")), output(2.5f, c.flag, c.expect)) << c.what;
    EXPECT_EQ(box.read(tmp("pass")), in.bytes()) << c.what;
  }
}

TEST_F(PathClip, PassesOnOneLineShareItsCrossings) {
  // The slanted side meets x = 5 at y = 5 and x = 5.0008 at y = 5.0008; the second pass lies
  // within 0.001 of the first and is cut where the first was, the third is not.
  box.write(tmp("mini.dat"), contour_file({{{0, 0}, {10, 10}, {10, 0}, {0, 0}}}));
  PassFile().header(1, 0).point(5, -1).point(5, 9).separator().point(5.0008f, -1).point(5.0008f, 9).separator()
      .point(5.002f, -1).point(5.002f, 9).separator().write(tmp("pass"));
  const auto r = run();
  expect_normal_end(r);
  const float cut = 0 + (5.002f - 0) / (10 - 0) * (10 - 0);
  EXPECT_EQ(box.read(tmp("outil.xxx")),
            output(1, 0,
                   PassFile().separator().point(5, 0).point(5, 5).separator().separator().point(5.0008f, 0)
                       .point(5.0008f, 5).separator().separator().point(5.002f, 0).point(5.002f, cut).separator()));
}

TEST_F(PathClip, HeightAtADegenerateSegmentIsItsFirst) {
  // The segment from y = 2 to y = 2.00005 is shorter than droite can divide by: the crossing at
  // y = 2 takes the height of its first end, with the system's console line.
  PassFile().header(1, 0).point(5, 0, 0).point(5, 2, 4).point(5, 2.00005f, 6).point(5, 10, 10).separator()
      .write(tmp("pass"));
  const auto r = run();
  expect_normal_end(r);
  EXPECT_EQ(r.out, "  erreur dans subroutine droite\n");
  const float z8 = 6 + (10 - 6) / (10 - 2.00005f) * (8 - 2.00005f);
  EXPECT_EQ(box.read(tmp("outil.xxx")),
            output(1, 0, PassFile().point(5, 2, 4).point(5, 2.00005f, 6).point(5, 8, z8).separator()));
}

TEST_F(PathClip, MissingNameFileOrPassFileIsAMessage) {
  PassFile().header(1, 0).write(tmp("pass"));
  fs::remove(tmp("out"));
  auto r = run();
  expect_normal_end(r);
  EXPECT_EQ(r.out, " " + kNoFile + " : out\n");
  EXPECT_FALSE(box.exists(tmp("outil.xxx")));

  box.write(tmp("out"), "absent\r\n");
  r = run();
  expect_normal_end(r);
  EXPECT_EQ(r.out, " " + kNoFile + " : absent              \n");
  EXPECT_FALSE(box.exists(tmp("outil.xxx")));
}

TEST_F(PathClip, MissingContourFileIsAnErrorReport) {
  fs::remove(tmp("mini.dat"));
  const auto r = run();
  expect_report(r, "main cannot open mini.dat");
  EXPECT_FALSE(box.exists(tmp("outil.xxx")));
}

TEST_F(PathClip, PreviousErrorRefusesToRun) {
  box.write(tmp("erreur.tmp"), " zlevel\r\n");
  PassFile().header(1, 0).write(tmp("pass"));
  const auto r = run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "  A previous error has been detected. Previous program was:\n  -  zlevel\nStop - Program terminated.\n");
  EXPECT_FALSE(box.exists(tmp("outil.xxx")));
}

TEST_F(PathClip, NameThatIsNoPlainFileOfTmpIsRefused) {
  // Files that the refused names would reach.
  PassFile pass;
  pass.header(1, 0).point(5, 0).point(5, 10).separator();
  pass.write(tmp("pass"));
  pass.write(box.zone() / "pass");
  pass.write(tmp("p12"));
  const std::vector<std::string> names = {
      "../zone/pass", "..\\zone\\pass", "sub/pass", "$KVNZONE", "pas?", "pa*", "p#", "..", ".",
      "a2345678901234567890p", "   ", std::string(300, 'p')};
  for (const auto& name : names) {
    box.write(tmp("out"), name + "\r\n");
    fs::remove(tmp("erreur.tmp"));
    fs::remove(tmp("kvnerror.prg"));
    const auto r = run();
    expect_report(r, "main pass file name refused");
    EXPECT_FALSE(box.exists(tmp("outil.xxx"))) << name;
  }
}

TEST_F(PathClip, NamesTakenAsTheyStand) {
  // 20 characters, and a case that differs from the file's: a plain name of $TMP.
  for (const std::string name : {"a2345678901234567890", "PASS"}) {
    PassFile().header(1, 0).point(5, 0).point(5, 10).separator().write(tmp(name == "PASS" ? "pass" : name.c_str()));
    box.write(tmp("out"), name + "   \r\n");
    const auto r = run();
    expect_normal_end(r);
    EXPECT_EQ(box.read(tmp("outil.xxx")), output(1, 0, PassFile().separator().point(5, 2).point(5, 8).separator()))
        << name;
  }
}

TEST_F(PathClip, OutputNamedAsInputIsRefused) {
  const std::string bytes = PassFile().header(1, 0).point(5, 0).point(5, 10).separator().bytes();
  box.write(tmp("outil.xxx"), bytes);
  box.write(tmp("out"), "OUTIL.XXX\r\n");
  const auto r = run();
  expect_report(r, "procedure outil pass file is outil.xxx");
  EXPECT_EQ(box.read(tmp("outil.xxx")), bytes);
}

struct BrokenInput {
  const char* what;
  std::string mini;  // empty: the square
  std::string pass;
  std::string text;  // the report's text
};

TEST_F(PathClip, LimitsAndBrokenInputsAreErrorReports) {
  std::string many_contours = "1\r\n0 0\r\n";
  for (int i = 0; i <= 1000; ++i) many_contours += "99999 0\r\n";
  std::string many_points = "1\r\n0 0\r\n";
  for (int i = 0; i <= 100000; ++i) many_points += "20 1\r\n";
  std::vector<std::pair<float, float>> zigzag;  // 1001 sides, each crossing x = 5
  for (int i = 0; i <= 1001; ++i) zigzag.push_back({i % 2 == 0 ? 0.0f : 10.0f, static_cast<float>(i)});
  PassFile long_pass;
  long_pass.header(1, 0);
  for (int i = 0; i <= 20000; ++i) long_pass.point(5, static_cast<float>(i) * 0.001f);
  long_pass.separator();
  const std::string two_points = PassFile().header(1, 0).point(5, 0).point(5, 10).separator().bytes();
  const std::vector<BrokenInput> cases = {
      {"more than 1000 contours", many_contours, two_points, "main variable tc"},
      {"more than 100000 contour points", many_points, two_points, " main variable cont"},
      {"more than 1000 crossings", contour_file({zigzag}), two_points, "procedure inter variable xinter"},
      {"more than 20000 points in a pass", "", long_pass.bytes(), "procedure outil variable x"},
      {"a contour line that is no number", "1\r\n0 0\r\n1 1\r\nx y\r\n", two_points, "main mini.dat unreadable"},
      {"a point record of two values", "", PassFile().header(1, 0).point(5, 0).raw(testkit::real_record({5, 1})).bytes(),
       "procedure outil pass file unreadable"},
      {"a broken record layout", "", two_points.substr(0, 20) + "\x05xx", "procedure outil pass file unreadable"},
      {"a direction flag other than 0 or 1", "", PassFile().header(1, 2).bytes(), "procedure outil direction flag"},
  };
  for (const auto& c : cases) {
    box.write(tmp("mini.dat"), c.mini.empty() ? contour_file({kSquare}) : c.mini);
    box.write(tmp("pass"), c.pass);
    fs::remove(tmp("erreur.tmp"));
    fs::remove(tmp("kvnerror.prg"));
    const auto r = run();
    SCOPED_TRACE(c.what);
    expect_report(r, c.text);
  }
}

TEST_F(PathClip, InputsAtTheLimitsAreClipped) {
  // 1000 contours of 100000 points in all: a zigzag of 1000 sides that cross x = 5 at
  // y = 0.5, 1.5, ..., 999.5, a contour far off the line, 998 empty ones; a pass of 20000 points
  // from y = 0.02 in steps of 0.05.
  std::string mini = "1\r\n0 0\r\n";
  for (int i = 0; i <= 1000; ++i) mini += (i % 2 == 0 ? "0 " : "10 ") + std::to_string(i) + "\r\n";
  mini += "99999 0\r\n";
  for (int i = 1001; i < 100000; ++i) mini += "20 1\r\n";
  for (int c = 1; c < 1000; ++c) mini += "99999 0\r\n";
  box.write(tmp("mini.dat"), mini);
  PassFile pass;
  pass.header(1, 0);
  for (int i = 0; i < 20000; ++i) pass.point(5, 0.02f + static_cast<float>(i) * 0.05f);
  pass.separator().write(tmp("pass"));
  const auto r = run();
  expect_normal_end(r);
  EXPECT_EQ(r.out, "");
  // Each of the 500 stretches inside gives its 20 pass points, its two ends and a separator.
  const std::size_t records = 2 + 500 * (20 + 2 + 1) + 1;
  EXPECT_EQ(box.read(tmp("outil.xxx")).size(), 1 + 10 + (records - 1) * 14 + 1);
}

TEST_F(PathClip, PassFileWithoutHeaderIsAFileError) {
  box.write(tmp("pass"), "\x4b");
  const auto r = run();
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("pass"), std::string::npos) << r.err;
  EXPECT_TRUE(box.exists(tmp("erreur.tmp")));
}

}  // namespace
