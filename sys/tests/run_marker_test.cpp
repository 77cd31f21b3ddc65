/*
 * Starts the probe program with a list of steps and compares its output with two files in the
 * sandbox's tmp folder. The marker, erreur.tmp, is written when a run begins, removed by a normal
 * end and left behind by an error; a later run in mode 0 that finds it stops. The log,
 * kvnerror.prg, collects reports and messages. Tests with several runs depend on the files the run
 * before left, so some remove the marker in between. The last test checks the platform code tables
 * by direct calls.
 */
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>

#include "sys/run_marker.h"
#include "tests/support/child_process.h"
#include "tests/support/zone_sandbox.h"

// The run marker and the error log, byte for byte, through a small program started in a work
// zone as the driving application starts the suite's programs.
namespace {

namespace fs = std::filesystem;

const char* const kStop = "Stop - Program terminated.\n";

class RunMarker : public ::testing::Test {
 protected:
  testkit::ZoneSandbox box;
  // A fixed clock lets the stamps be compared exactly. One-digit fields are filled with a blank,
  // not a zero: this time prints as " 7/ 3/2000 - 14: 5: 9".
  void SetUp() override { box.set_env("KVN_FIXED_CLOCK", "2000-03-07 14:05:09"); }
  // Steps are separated by semicolons and their fields by colons, as in "ini:0:zlevel;fin". Each
  // call starts the program anew, so only the files in the box carry over from one call to the
  // next.
  testkit::ChildResult run(const std::string& steps) {
    box.set_env("KVN_PROBE", steps);
    return box.run("run_marker_probe");
  }
  std::string marker() const { return box.read(box.tmp() / "erreur.tmp"); }
  bool has_marker() const { return box.exists(box.tmp() / "erreur.tmp"); }
  std::string log() const { return box.read(box.tmp() / "kvnerror.prg"); }
};

TEST_F(RunMarker, TwoNormalRunsInARow) {
  // The second round would be refused if the first had left its marker.
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    box.write(box.tmp() / "journal", "old");
    auto r = run("ini:0:zlevel 3.1;fin");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(has_marker());
    EXPECT_FALSE(box.exists(box.tmp() / "journal"));
  }
}

TEST_F(RunMarker, TheMarkerHoldsTheNameWhileTheProgramRuns) {
  // The marker is a blank, the name without its trailing blanks, and CR LF. A name is cut to 80
  // characters, so 90 x become 80. With no name set the field is 80 zero bytes, which are not
  // blanks and therefore stay.
  struct Case {
    std::string steps;
    std::string marker;
  } cases[] = {
      {"ini:0:zlevel 3.1   ", " zlevel 3.1\r\n"},
      {"deb:0", " " + std::string(80, '\0') + "\r\n"},  // no name was ever set
      {"ini:0:" + std::string(90, 'x'), " " + std::string(80, 'x') + "\r\n"},
      {"ini:1:drillcycle;ini:0:second", " drillcycle\r\n"},  // taken once per run
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.steps);
    // These steps have no fin, so the marker of one case is still there for the next and would get
    // its run refused.
    fs::remove(box.tmp() / "erreur.tmp");
    auto r = run(c.steps);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(marker(), c.marker);
  }
}

TEST_F(RunMarker, ARunAfterAFailedOneIsRefused) {
  auto failed = run("ini:0:zlevel;err:7:Level stream missing");
  EXPECT_EQ(failed.status, 0);
  const std::string left = marker();
  EXPECT_EQ(left, " zlevel\r\n");

  box.write(box.tmp() / "journal", "old");
  auto r = run("ini:0:drillcycle;fin");
  EXPECT_EQ(r.status, 0);
  // The name printed is the one in the marker, zlevel, not that of the refused run. The marker
  // stays as it was, while the old journal is deleted even on a refusal.
  EXPECT_EQ(r.out, "  A previous error has been detected. Previous program was:\n  -  zlevel\n" +
                       std::string(kStop));
  EXPECT_EQ(marker(), left);
  EXPECT_FALSE(box.exists(box.tmp() / "journal"));

  // Mode 1 does not look: the marker is taken over.
  r = run("ini:1:drillcycle");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(marker(), " drillcycle\r\n");
}

TEST_F(RunMarker, AnEmptyMarkerNamesNoProgram) {
  // Only the first line counts: in the last case it is blank, so the zlevel below it is not used.
  for (const char* content : {"", "\r\n", "   \r\nzlevel\r\n"}) {
    SCOPED_TRACE(content);
    box.write(box.tmp() / "erreur.tmp", content);
    auto r = run("deb:0");
    EXPECT_EQ(r.out, "  A previous error has been detected. Previous program was:\n  - <unknown>\n" +
                         std::string(kStop));
    EXPECT_EQ(marker(), content);
  }
}

TEST_F(RunMarker, AnErrorReport) {
  auto r = run("ini:0:zlevel;err:12:Cannot read the level stream   ");
  EXPECT_EQ(r.status, 0);
  // The number is set right in four columns, so 12 gets two blanks in front. The log holds these
  // same three lines with CR LF; the heading and the stop line go to the console only.
  const std::string lines =
      " 7/ 3/2000 - 14: 5: 9\n"
      " Error number   12 : Cannot read the level stream\n"
      " in program : zlevel\n";
  EXPECT_EQ(r.out, "  *** The following error(s) occurred ***\n" + lines + kStop);
  EXPECT_EQ(log(),
            " 7/ 3/2000 - 14: 5: 9\r\n"
            " Error number   12 : Cannot read the level stream\r\n"
            " in program : zlevel\r\n");
  EXPECT_EQ(marker(), " zlevel\r\n");  // left for the next program to find
}

TEST_F(RunMarker, EachReportAddsThreeLines) {
  // The missing line end is added before the first report, so the old text does not run into the
  // new stamp.
  box.write(box.tmp() / "kvnerror.prg", "earlier line");  // without its line end
  auto r = run("err:-5:first");  // no marker taken before: the report takes it
  EXPECT_EQ(marker(), " " + std::string(80, '\0') + "\r\n");
  box.set_env("KVN_FIXED_CLOCK", "2023-12-31 23:59:58");
  // The first report left a marker, and ini in mode 0 would stop on it.
  fs::remove(box.tmp() / "erreur.tmp");
  r = run("ini:0:bandraster;err:31415:second");
  // 31415 needs five columns and only four are there, hence the asterisks.
  EXPECT_EQ(r.out, "  *** The following error(s) occurred ***\n31/12/2023 - 23:59:58\n"
                   " Error number **** : second\n in program : bandraster\n" +
                       std::string(kStop));
  EXPECT_EQ(log(), "earlier line\r\n"
                   " 7/ 3/2000 - 14: 5: 9\r\n Error number   -5 : first\r\n in program : " +
                       std::string(80, '\0') +
                       "\r\n"
                       "31/12/2023 - 23:59:58\r\n Error number **** : second\r\n"
                       " in program : bandraster\r\n");
}

TEST_F(RunMarker, MessagesGoOnToTheNextStep) {
  auto r = run("ini:0:pathclip;msg:  first message  ;msg:second;fin");
  EXPECT_EQ(r.status, 0);
  // Leading blanks of a message are kept and trailing ones dropped. Unlike err, msg does not end
  // the run, so fin is reached and removes the marker.
  EXPECT_EQ(r.out, "   first message\n second\n");
  EXPECT_EQ(log(), "   first message\r\n second\r\n");
  EXPECT_FALSE(has_marker());
}

TEST_F(RunMarker, FilesThatCannotBeOpened) {
  // A directory under the log's name makes opening it for writing fail, whatever the user's
  // rights.
  fs::create_directories(box.tmp() / "kvnerror.prg");  // the log cannot be opened
  auto r = run("ini:0:zlevel;msg:note;err:3:broken");
  EXPECT_EQ(r.status, 0);
  // A failed log does not stop the reporting: the texts still reach the console, and the opening
  // error appears once for msg and once for err.
  EXPECT_EQ(r.out, " note\n  Error opening kvnerror.prg. 1 3\n"
                   "  *** The following error(s) occurred ***\n 7/ 3/2000 - 14: 5: 9\n"
                   " Error number    3 : broken\n in program : zlevel\n"
                   "  Error opening kvnerror.prg. 1 3\n" +
                       std::string(kStop));

  fs::remove(box.tmp() / "erreur.tmp");
  fs::create_directories(box.tmp() / "erreur.tmp");  // the marker cannot be written
  r = run("ini:1:zlevel;fin");
  EXPECT_EQ(r.status, 0);
  // Here the name is printed in its full 80 columns, so 74 blanks follow zlevel before the error
  // text.
  std::string name(80, ' ');
  name.replace(0, 6, "zlevel");
  EXPECT_EQ(r.out, " " + name + "Cannot open erreur.tmp\n" + kStop);
  EXPECT_TRUE(fs::is_directory(box.tmp() / "erreur.tmp"));
}

TEST_F(RunMarker, WithoutAClockTheStampIsAllNines) {
  box.set_env("KVN_FIXED_CLOCK", "no clock");
  auto r = run("err:1:x");
  EXPECT_NE(r.out.find("\n99/99/9999 - 99:99:99\n"), std::string::npos) << r.out;
}

TEST(PlatformCodes, Table) {
  int code = 0, v = 0;
  sys::platfm(code);
  EXPECT_EQ(code, 4);
  sys::pltflg(v);
  EXPECT_EQ(v, 1);
  // Indexed by platform code. Codes 3 to 8 share family 3, and plttst tells them apart: 4, 5 and 8
  // give 1, while 3, 6 and 7 give 0.
  const std::array<int, 12> family = {0, 1, 2, 3, 3, 3, 3, 3, 3, 0, 1, 0};
  const std::array<int, 12> test = {0, 1, 1, 0, 1, 1, 0, 0, 1, 0, 1, 0};
  for (int c = 0; c < 12; ++c) {
    SCOPED_TRACE(c);
    // -1 is in neither table, so a call that left f unset would show.
    int f = -1;
    sys::pltfam(c, f);
    EXPECT_EQ(f, family[c]);
    EXPECT_EQ(sys::plttst(c), test[c]);
  }
}

}  // namespace
