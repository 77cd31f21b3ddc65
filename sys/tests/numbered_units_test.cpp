/*
 * Checks how files are opened on numbered units: text files through opensq and ouvseq, unformatted
 * ones through opensu, with names resolved through environment variables and path lists. A test
 * opens a unit, reads or writes it through the platform layer, closes it and compares the bytes
 * left on disk. Units belong to the whole process, so they are closed after each test, and the
 * calls that stop the program run in a child.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/os_bridge.h"
#include "platform/unit_io.h"
#include "sys/environment.h"
#include "sys/numbered_units.h"
#include "sys/status_codes.h"
#include "tests/support/child_process.h"
#include "tests/support/zone_sandbox.h"

namespace {

namespace fs = std::filesystem;
using platform::Handle;

class NumberedUnits : public ::testing::Test {
 protected:
  testkit::ZoneSandbox box;
  void SetUp() override {
    box.write("home/config/environ.cfg", "[var]\n[path]\nENV =\n");
    // Two directories searched in this order; names that begin with ?LIST/ go through them.
    box.set_env("LISTPATH", (box.root() / "a").string() + ";" + (box.root() / "b").string());
    box.apply_env_here();
    sys::reset_environment_state();
  }
  void TearDown() override {
    platform::close_all_units();
    sys::reset_environment_state();
  }
  std::string system_name(const fs::path& p) const { return platform::system_path(p.string()); }
  bool connected(int unit) const { return platform::inquire_unit(unit).connected; }
  // The record's end is written as CR LF, which is what the expected contents below show.
  void line(int unit, const std::string& text) const { platform::write_fmt(unit, "(a)", {text}); }
};

TEST_F(NumberedUnits, OpenTextFiles) {
  struct Case {
    const char* what;
    const char* before;  // content of $TMP/f.txt before, or nullptr for none
    // 1 reads, 2 creates and 3 appends. A negative mode does the same as its positive one, but a
    // failure stops the program instead of being returned.
    int mode;
    // A doubled separator and upper case still lead to f.txt, as two of the append cases check.
    const char* name;
    int ierr;
    // Appending leaves existing line ends as they are, LF or CR LF, but ends an unfinished last
    // line first: "a\r\nb" becomes "a\r\nb\r\nd\r\n".
    const char* after;   // content after writing the line "d" (nullptr: no write)
  } cases[] = {
      {"read a missing file", nullptr, 1, "$TMP/f.txt", 3, nullptr},
      {"read", "a\r\nb\r\n", 1, "$TMP/f.txt", 0, nullptr},
      {"create over an old file", "a\r\nb\r\nc\r\n", 2, "$TMP/f.txt", 0, "d\r\n"},
      {"create", nullptr, 2, "$TMP/f.txt", 0, "d\r\n"},
      {"append", "a\r\nb\r\nc\r\n", 3, "$TMP/f.txt", 0, "a\r\nb\r\nc\r\nd\r\n"},
      {"append to LF lines", "a\nb\n", 3, "$TMP//f.txt", 0, "a\nb\nd\r\n"},
      {"append after a last line without its end", "a\r\nb", 3, "$TMP/f.txt", 0,
       "a\r\nb\r\nd\r\n"},
      {"append to an empty file", "", 3, "$TMP/F.TXT", 0, "d\r\n"},
      {"append to a missing file", nullptr, 3, "$TMP/f.txt", 0, "d\r\n"},
      {"blank name to read", nullptr, 1, "   ", 3, nullptr},
      {"blank name to write", nullptr, 2, "", 1, nullptr},
      {"a directory", nullptr, 3, "$TMP", 1, nullptr},
      {"negative mode that succeeds", "x\r\n", -3, "$TMP/f.txt", 0, "x\r\nd\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes what the previous case left, so that a null "before" really means a missing file.
    fs::remove(box.tmp() / "f.txt");
    if (c.before != nullptr) box.write(box.tmp() / "f.txt", c.before);
    int ierr = -1;
    sys::opensq(7, c.name, c.mode, ierr);
    EXPECT_EQ(ierr, c.ierr);
    EXPECT_EQ(connected(7), ierr == 0);
    if (ierr == 0 && c.mode == 1) {
      char first[4];
      ASSERT_EQ(platform::read_fmt(7, "(a)", {std::span<char>(first)}), 0);
      // The record "a" is shorter than the field of four characters, and the rest is filled with
      // blanks.
      EXPECT_EQ(std::string(first, 4), "a   ");
    }
    if (c.after != nullptr) {
      line(7, "d");
      // Closed before the bytes are read, so that the whole file is on disk.
      platform::close_unit(7);
      EXPECT_EQ(box.read(box.tmp() / "f.txt"), c.after);
    }
    platform::close_unit(7);
  }
}

TEST_F(NumberedUnits, NamesAreResolvedInPathLists) {
  // The first directory exists but is empty, so finding the file takes the search on to the
  // second.
  fs::create_directories(box.root() / "a");
  box.write(box.root() / "b" / "found.txt", "in b\r\n");
  int ierr = -1;
  sys::ouvseq(8, "?LIST/found.txt", 1, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(platform::inquire_unit(8).name, system_name(box.root() / "b" / "found.txt"));
  platform::close_unit(8);
  sys::opensq(8, "?LIST/new.txt", 2, ierr);  // a file to make goes into the first directory
  EXPECT_EQ(ierr, 0);
  line(8, "new");
  platform::close_unit(8);
  EXPECT_EQ(box.read(box.root() / "a" / "new.txt"), "new\r\n");

  EXPECT_TRUE(sys::fexist("?LIST/found.txt"));
  // The file was made as new.txt: case does not matter, and neither wildcards nor directories are
  // refused by the checks that follow.
  EXPECT_TRUE(sys::fexist("?LIST/NEW.TXT"));
  EXPECT_TRUE(sys::fexist("?LIST/*.txt"));
  EXPECT_FALSE(sys::fexist("?LIST/none.txt"));
  EXPECT_TRUE(sys::fexist("$TMP/.."));
  EXPECT_FALSE(sys::fexist("$TMP/none"));
}

TEST_F(NumberedUnits, FatalStops) {
  const std::string file = system_name(box.tmp() / "missing.txt");
  struct Case {
    // Mode 4 is no known mode and is fatal though it is positive. Mode -1 is reported as iomode=
    // 1, without its sign, and with the code 3 of a missing file.
    int iomode;
    std::string out;
  } cases[] = {
      {4, " Fatal error in opensq(" + file + ") : \n mode=4\n Program terminated.\n"},
      {-1, " Fatal error in opensq : \n Fichier " + file + " iomode= 1, err= 3\n Program terminated.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.iomode);
    auto r = testkit::run_in_child([&] {
      int ierr = 0;
      sys::opensq(5, "$TMP/missing.txt", c.iomode, ierr);
      std::printf("returned\n");
    });
    // The stop ends the process with status 0, so the text is the evidence: "returned" would show
    // up in it had the call come back.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out + "Stop - Program terminated.\n");
  }
  // The name in the reports is cut to 64 characters.
  const std::string longname = "$TMP/" + std::string(80, 'n');
  auto r = testkit::run_in_child([&] {
    int ierr = 0;
    sys::opensq(5, longname, -1, ierr);
  });
  const std::string shown = system_name(box.tmp() / std::string(80, 'n')).substr(0, 64);
  EXPECT_NE(r.out.find(" Fichier " + shown + " iomode= 1, err= 3\n"), std::string::npos) << r.out;
}

TEST_F(NumberedUnits, FreeUnits) {
  // Gives the lowest free unit from 3 upwards. With 3 and 4 open it is 5, and once 3 is closed it
  // is 3 again, although 4 is still in use.
  EXPECT_EQ(sys::lunlib(), 3);
  int ierr = 0;
  sys::opensq(3, "$TMP/u3", 2, ierr);
  sys::opensq(4, "$TMP/u4", 2, ierr);
  EXPECT_EQ(sys::lunlib(), 5);
  platform::close_unit(3);
  EXPECT_EQ(sys::lunlib(), 3);
  int v = 0;
  sys::val960(v);
  EXPECT_EQ(v, 960);
}

TEST_F(NumberedUnits, UnformattedFiles) {
  int ierr = 0;
  box.write(box.tmp() / "pass.bin", "old");
  sys::opensu(9, "$TMP/pass.bin", 2, ierr);  // deleted, then made anew
  EXPECT_EQ(ierr, 0);                         // it existed when the name was resolved
  ASSERT_TRUE(connected(9));
  // A float and an int of 4 bytes each make the record of 8 bytes that is counted below.
  platform::write_unf(9, {1.5f, 2});
  platform::close_unit(9);
  const std::string bytes = box.read(box.tmp() / "pass.bin");
  // The sum is 12 bytes; the length stands both before and after the record.
  EXPECT_EQ(bytes.size(), 1u + 1 + 8 + 1 + 1);  // header, length, record, length, trailer

  sys::opensu(9, "$TMP/new.bin", 2, ierr);
  EXPECT_EQ(ierr, sys::kFileMissing);  // missing before: what callers ignore
  EXPECT_TRUE(connected(9));
  platform::close_unit(9);

  sys::opensu(9, "$TMP/pass.bin", 1, ierr);
  EXPECT_EQ(ierr, 0);
  float x = 0;
  int k = 0;
  ASSERT_EQ(platform::read_unf(9, {x, k}), 0);
  EXPECT_EQ(x, 1.5f);
  EXPECT_EQ(k, 2);
  platform::close_unit(9);
  EXPECT_EQ(box.read(box.tmp() / "pass.bin"), bytes);  // a file only read is not changed

  sys::opensu(9, "$TMP/none.bin", 1, ierr);
  EXPECT_EQ(ierr, sys::kFileMissing);
  EXPECT_FALSE(connected(9));
  // Opening to read must not leave an empty file behind when the name does not exist.
  EXPECT_FALSE(box.exists(box.tmp() / "none.bin"));

  auto r = testkit::run_in_child([] {
    int e = 0;
    sys::opensu(9, "$TMP/dir/x.bin", 2, e);  // a directory that does not exist
    std::printf("returned\n");
  });
  // Unlike the stop in opensq, this failure ends with status 1 and puts its text, with the file
  // name, on the error output.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("x.bin"), std::string::npos);
}

}  // namespace
