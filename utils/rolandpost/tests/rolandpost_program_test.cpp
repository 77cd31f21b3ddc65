// rolandpost as the driving application runs it: files in the current directory, no arguments.
// Every command file that a run writes or changes is checked against the device's command
// language.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/zone_sandbox.h"
#include "utils/rolandpost/tests/command_syntax.h"

namespace {

namespace fs = std::filesystem;

using Snapshot = std::map<fs::path, std::string>;

// Maps each regular file, in subdirectories too, to its bytes. Directories are left out, since a
// test may give one the name of a command file.
Snapshot snapshot(const testkit::ZoneSandbox& box) {
  Snapshot s;
  for (const auto& e : fs::recursive_directory_iterator(box.zone()))
    if (e.is_regular_file()) s[e.path()] = box.read(e.path());
  return s;
}

// Runs the program in the zone and checks each file it created or changed (but the list,
// which it may create) as a command file.
testkit::ChildResult run_post(const testkit::ZoneSandbox& box) {
  // Taken before the run, because run_post can tell the program's output from the test's input
  // only by comparing the two states.
  const Snapshot before = snapshot(box);
  testkit::ChildResult r = box.run("rolandpost");
  for (const auto& [path, bytes] : snapshot(box)) {
    // The list holds file names, not commands, and would fail the check when the program creates
    // it.
    if (path.filename() == "ncfile.lis") continue;
    auto it = before.find(path);
    // Unchanged files are passed over, because an input may itself be called x.rol and hold NC
    // text. Deleted files do not turn up in this loop, so a test has to check a deletion itself.
    if (it != before.end() && it->second == bytes) continue;
    EXPECT_EQ(rolandtest::check_command_file(bytes), "") << path;
  }
  return r;
}

// The console text for one entry of the list: a line with a single blank, then the two names. An
// empty input name leaves two blanks before the arrow.
std::string pair_line(const std::string& in, const std::string& out) {
  return " \n Interface ROLAND " + in + " --> " + out + "\n";
}

// Mixes the cases a real program brings: a percent line, a comment, line numbers, a number ending
// in its point, a line ended by LF alone and a last line with no end at all.
const std::string kProgram =
    "%\r\n"
    "(part 12)\r\n"
    "N10 G01 X10.5 Y-2 Z3 F15\r\n"
    "N20 X11\r\n"
    "N30 G0 Z5.\r\n"
    "N40 G1 X-0.25 F7.9\n"
    "M30";
// The last move stands three times: once for N40, once for M30, which is a block without letters
// and repeats the modal position, and once for the end of the program. N30 changes the speed to 22
// through G0, and F7.9 is cut to 7.
const std::string kCommands =
    "V 15\r\nF 15\r\nZ  1050, -200,  300\r\nZ  1100, -200,  300\r\n"
    "V 22\r\nF 22\r\nZ  1100, -200,  500\r\n"
    "V  7\r\nF  7\r\nZ   -25, -200,  500\r\nZ   -25, -200,  500\r\nZ   -25, -200,  500\r\nH\r\n";

// The second program gives no F, so its commands open with the start speed of 22. Its list entry
// ends with LF alone, the first with CR LF, and both must give clean names.
TEST(RolandPost, ConvertsEveryListedFileByteForByte) {
  testkit::ZoneSandbox box;
  box.write(box.zone() / "ncfile.lis", "part.iso\r\nsecond.nc\n");
  box.write(box.zone() / "part.iso", kProgram);
  box.write(box.zone() / "second.nc", "X1 Y2 Z3\r\n");
  const auto r = run_post(box);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, pair_line("part.iso", "part.rol") + pair_line("second.nc", "second.rol"));
  EXPECT_EQ(box.read(box.zone() / "part.rol"), kCommands);
  EXPECT_EQ(box.read(box.zone() / "second.rol"),
            "V 22\r\nF 22\r\nZ   100,  200,  300\r\nZ   100,  200,  300\r\nH\r\n");
  // Nothing else is left in the directory.
  EXPECT_EQ(std::distance(fs::directory_iterator(box.zone()), fs::directory_iterator()), 5);
}

// The scale is applied before the translation: X is 1 * 2 + 1 = 3, sent as 300, where the other
// order would give 400. Likewise Y is 2 * 3 - 2 = 4 and Z is 3 * 4 + 0.5 = 12.5. One file
// separates its values by blanks, the other by commas, and both forms must be read.
TEST(RolandPost, ScaleAndTranslationFiles) {
  testkit::ZoneSandbox box;
  box.write(box.zone() / "ncfile.lis", "p.iso\r\n");
  box.write(box.zone() / "p.iso", "X1 Y2 Z3 F5\r\n");
  box.write(box.zone() / "transla.dat", "1 -2 0.5\r\n");
  box.write(box.zone() / "echelle.dat", "2, 3, 4\r\n");
  const auto r = run_post(box);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "   \n ************  translation   *********\n   \n tx=  1.0\n ty=  -2.0\n tz=  0.5\n   \n"
            " ************     scale      *********\n   \n ex=  2.0\n ey=  3.0\n ez=  4.0\n   \n" +
                pair_line("p.iso", "p.rol"));
  EXPECT_EQ(box.read(box.zone() / "p.rol"), "V  5\r\nF  5\r\nZ   300,  400, 1250\r\nZ   300,  400, 1250\r\nH\r\n");
}

// A short translation file ends the whole run with status 1 before a command file is made, unlike
// a faulty program, which costs only its own output.
TEST(RolandPost, TranslationFileWithoutThreeValuesIsAFileError) {
  testkit::ZoneSandbox box;
  box.write(box.zone() / "ncfile.lis", "p.iso\r\n");
  box.write(box.zone() / "p.iso", "X1 Y2 Z3\r\n");
  box.write(box.zone() / "transla.dat", "1 2\r\n");
  const auto r = run_post(box);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("transla.dat"), std::string::npos) << r.err;
  EXPECT_FALSE(box.exists(box.zone() / "p.rol"));
}

// With no list there is nothing to convert, which counts as success: no output, status 0, and an
// empty list left behind.
TEST(RolandPost, MissingListIsCreatedEmpty) {
  testkit::ZoneSandbox box;
  const auto r = run_post(box);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(box.exists(box.zone() / "ncfile.lis"));
  EXPECT_EQ(box.read(box.zone() / "ncfile.lis"), "");
}

// The run goes on after each entry it cannot use, so part.iso at the end of the list must still be
// converted. A blank entry prints its pair of names but no error.
TEST(RolandPost, MissingFileAndBlankLineAreSkipped) {
  testkit::ZoneSandbox box;
  box.write(box.zone() / "ncfile.lis", "missing.iso\r\n\r\n   \r\nd.rol\r\npart.iso\r\n");
  box.write(box.zone() / "part.iso", kProgram);
  // An older command file of the missing program must not stand for it; a listed name that
  // cannot be opened and names its own command file (here a directory) is left alone.
  box.write(box.zone() / "missing.rol", "V 5\r\nF 5\r\nZ 1,1,1\r\nH\r\n");
  fs::create_directory(box.zone() / "d.rol");
  const auto r = run_post(box);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, pair_line("missing.iso", "missing.rol") + "Fichier non-trouve\n" + pair_line("", "rol") +
                       pair_line("", "rol") + pair_line("d.rol", "d.rol") + "Fichier non-trouve\n" +
                       pair_line("part.iso", "part.rol"));
  EXPECT_FALSE(box.exists(box.zone() / "missing.rol"));
  EXPECT_TRUE(fs::is_directory(box.zone() / "d.rol"));
  // An empty name leads to the command file name rol, which must not appear on disk.
  EXPECT_FALSE(box.exists(box.zone() / "rol"));
  EXPECT_EQ(box.read(box.zone() / "part.rol"), kCommands);
}

// A cut at the first dot of the whole path would turn v1.2\part.iso into v1.rol, so a file of that
// name stands ready to show the damage. The backslash entry must also reach the same directory as
// the one with a slash.
TEST(RolandPost, CommandFileStaysInTheDirectoryOfItsProgram) {
  testkit::ZoneSandbox box;
  box.write(box.zone() / "ncfile.lis", "v1.2\\part.iso\r\nv1.2/plain\r\n");
  box.write(box.zone() / "v1.2" / "part.iso", kProgram);
  box.write(box.zone() / "v1.2" / "plain", "X1 Y2 Z3\r\n");
  box.write(box.zone() / "v1.rol", "keep me");
  const auto r = run_post(box);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, pair_line("v1.2\\part.iso", "v1.2\\part.rol") + pair_line("v1.2/plain", "v1.2/rol"));
  EXPECT_EQ(box.read(box.zone() / "v1.2" / "part.rol"), kCommands);
  EXPECT_TRUE(box.exists(box.zone() / "v1.2" / "rol"));
  EXPECT_EQ(box.read(box.zone() / "v1.rol"), "keep me");
}

// Three entries whose command file would be the program itself. X.ROL becomes X.rol, which differs
// only in case and is refused as well. The message pads the name to 64 characters: 5 for x.rol and
// 59 blanks.
TEST(RolandPost, CommandFileNeverReplacesItsProgram) {
  testkit::ZoneSandbox box;
  box.write(box.zone() / "ncfile.lis", "x.rol\r\nrol\r\nX.ROL\r\n");
  box.write(box.zone() / "x.rol", "X1 Y2 Z3\r\n");
  box.write(box.zone() / "rol", "X4 Y5 Z6\r\n");
  const auto r = run_post(box);
  EXPECT_EQ(r.status, 0);
  const std::string refused = "Fichier de sortie identique au fichier d'entree\"";
  EXPECT_EQ(r.out, pair_line("x.rol", "x.rol") + refused + "x.rol" + std::string(59, ' ') + "\"\n" +
                       pair_line("rol", "rol") + refused + "rol" + std::string(61, ' ') + "\"\n" +
                       pair_line("X.ROL", "X.rol") + refused + "X.rol" + std::string(59, ' ') + "\"\n");
  EXPECT_EQ(box.read(box.zone() / "x.rol"), "X1 Y2 Z3\r\n");
  EXPECT_EQ(box.read(box.zone() / "rol"), "X4 Y5 Z6\r\n");
}

// Comparing the whole content shows that nothing of the old text remains before or after the new
// commands. The count of three files shows that no copy of the old file is kept either.
TEST(RolandPost, ReplacesAnOlderCommandFile) {
  testkit::ZoneSandbox box;
  box.write(box.zone() / "ncfile.lis", "part.iso\r\n");
  box.write(box.zone() / "part.iso", kProgram);
  box.write(box.zone() / "part.rol", "old commands, longer than the new ones would be if they were appended\r\n");
  const auto r = run_post(box);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(box.read(box.zone() / "part.rol"), kCommands);
  EXPECT_EQ(std::distance(fs::directory_iterator(box.zone()), fs::directory_iterator()), 3);
}

// Needs a user without root rights, as root could write in the directory whatever its permissions
// say.
TEST(RolandPost, CommandFileThatCannotBeCreatedIsReported) {
  testkit::ZoneSandbox box;
  const fs::path ro = box.read_only_dir("ro");
  box.write(box.zone() / "ncfile.lis", "ro/p.iso\r\n");
  box.write(ro / "p.iso", "X1 Y2 Z3\r\n");
  box.write(ro / "p.rol", "V 5\r\nF 5\r\nZ 1,1,1\r\nH\r\n");  // from an earlier run
  // Run by a user who cannot write in ro: neither the new file nor the deletion of the older one
  // can be done, and the console says both.
  const auto r = testkit::run_in_child([&] {
    testkit::give_up_root();
    const auto inner = box.run("rolandpost");
    // The child's printed text is what the test examines, so the inner exit status goes first on a
    // line of its own; the expected text starts with 0 for that reason.
    std::printf("%d\n%s", inner.status, inner.out.c_str());
  });
  EXPECT_EQ(r.out, "0\n" + pair_line("ro/p.iso", "ro/p.rol") + "Erreur d'ouverture du fichier\"ro/p.rol" +
                       std::string(56, ' ') + "\"\nErreur d'effacement du fichier\"ro/p.rol" + std::string(56, ' ') +
                       "\"\n");
  // The older file must still hold its bytes, and the count of two shows that no partly written
  // file was left beside it.
  EXPECT_EQ(box.read(ro / "p.rol"), "V 5\r\nF 5\r\nZ 1,1,1\r\nH\r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(ro), fs::directory_iterator()), 2);
}

// The message is only the first line reported for the program; the line saying that its file was
// not written is the same for all rows and is added in the test.
struct BadProgram {
  const char* what;
  std::string nc;
  std::string message;
};

TEST(RolandPost, ProgramThatCannotBeSentIsReportedAndNotWritten) {
  const std::vector<BadProgram> cases = {
      {"a move past the device's range", "X1 Y1 Z1 F5\r\nX400\r\n", "Erreur ligne 2 : coordonnee hors limites"},
      {"a move below what I5 holds", "X-100 Y0 Z0\r\n", "Erreur ligne 1 : coordonnee hors limites"},
      {"a speed that does not fit I2", "(start)\r\nX0 Y0 Z0 F-20\r\n", "Erreur ligne 2 : vitesse hors limites"},
      {"a letter without its number", "X1 Y1 Z1\r\nFIN\r\n", "Erreur ligne 2 : nombre illisible apres F"},
      {"a number of 25 digits", "X1 Y1 Z" + std::string(25, '1') + "\r\n",
       "Erreur ligne 1 : nombre trop long apres Z"},
  };
  for (const auto& c : cases) {
    testkit::ZoneSandbox box;
    // The good program follows the bad one to show that an error ends only its own conversion and
    // leaves the exit status at 0.
    box.write(box.zone() / "ncfile.lis", "bad.iso\r\ngood.iso\r\n");
    box.write(box.zone() / "bad.iso", c.nc);
    box.write(box.zone() / "bad.rol", "V 5\r\nF 5\r\nZ 1,1,1\r\nH\r\n");  // from an earlier run
    box.write(box.zone() / "good.iso", kProgram);
    const auto r = run_post(box);
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(r.out, pair_line("bad.iso", "bad.rol") + c.message + "\nFichier\"bad.rol" + std::string(57, ' ') +
                         "\" non ecrit\n" + pair_line("good.iso", "good.rol"))
        << c.what;
    // The command file of the earlier run must go, or the device could be sent commands that no
    // longer match the program.
    EXPECT_FALSE(box.exists(box.zone() / "bad.rol")) << c.what;
    EXPECT_EQ(box.read(box.zone() / "good.rol"), kCommands) << c.what;
    // Four files remain: the list, the two programs and good.rol.
    EXPECT_EQ(std::distance(fs::directory_iterator(box.zone()), fs::directory_iterator()), 4) << c.what;
  }
}

}  // namespace
