/*
 * Checks the lookup of a text by file name and line number, and the direct loading of a file into
 * a caller's array. A file is read at its first use and its lines stay in a table shared by the
 * whole process, limited to 10 files and 1000 lines, so the fixture resets that table around each
 * test. A text that cannot be found is replaced by a message in the same buffer. Exceeding a limit
 * ends the program, which is why those cases run in a child process.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "cam/numbered_texts.h"
#include "cam/tests/cam_test_support.h"
#include "tests/support/child_process.h"

namespace {

class NumberedTexts : public camtest::ZoneTest {
 protected:
  void SetUp() override {
    // The sandbox is set up before the table is reset, and TearDown undoes the two in reverse
    // order.
    ZoneTest::SetUp();
    cam::reset_numbered_texts();
  }
  void TearDown() override {
    cam::reset_numbered_texts();
    ZoneTest::TearDown();
  }
  // Lines are numbered from 1 in their own text, so text number n of the file must read "line n".
  void lines_file(const std::string& file, int count, const std::string& stem = "line ") {
    std::string bytes;
    for (int i = 1; i <= count; ++i) bytes += stem + std::to_string(i) + "\r\n";
    box.write(box.zone() / file, bytes);
  }
  // Returns just the characters that the reported length covers. The length starts at -1, so if
  // chtext left it unset the string construction would throw instead of passing unnoticed.
  static std::string text(const std::string& name, int n, int* length = nullptr) {
    std::array<char, 80> t;
    int l = -1;
    cam::chtext(name, n, t, l);
    if (length) *length = l;
    return std::string(t.data(), static_cast<size_t>(l));
  }
};

TEST_F(NumberedTexts, LinesAndTheNoTextMessage) {
  // Three line forms in one file: CR LF, a bare LF after 75 characters, and trailing blanks before
  // the CR LF. Neither the CR nor the blanks count in the length, so "third" has length 5.
  box.write(box.zone() / "t.txt", "first\r\n" + std::string(75, 'x') + "\nthird  \r\n");
  int length = 0;
  EXPECT_EQ(text("$KVNZONE/t.txt", 1, &length), "first");
  EXPECT_EQ(length, 5);
  EXPECT_EQ(text("$KVNZONE/t.txt", 2), std::string(70, 'x'));  // cut to 70
  EXPECT_EQ(text("$KVNZONE/t.txt", 3, &length), "third");
  EXPECT_EQ(length, 5);
  struct Case {
    int n;
    std::string message;
  } cases[] = {{0, "No text in file \"$KVNZONE/t.txt\" at line 0"},
               {4, "No text in file \"$KVNZONE/t.txt\" at line 4"},
               {-12, "No text in file \"$KVNZONE/t.txt\" at line -12"}};
  for (const Case& c : cases) EXPECT_EQ(text("$KVNZONE/t.txt", c.n), c.message) << c.n;

  // Blank-padded into the caller's text.
  std::array<char, 8> small;
  // The filler shows that padding reaches the end of the array: five letters and three blanks make
  // 8.
  small.fill('?');
  cam::chtext("$KVNZONE/t.txt", 1, small, length);
  EXPECT_EQ(std::string(small.data(), small.size()), "first   ");
}

TEST_F(NumberedTexts, MissingFileSaysSoOnlyOnce) {
  EXPECT_EQ(text("$KVNZONE/none.txt", 1), "No text in file \"$KVNZONE/none.txt\" at line 1         (file not found)");
  EXPECT_EQ(text("$KVNZONE/none.txt", 1), "No text in file \"$KVNZONE/none.txt\" at line 1");
  // Created later, it stays unloaded for the process.
  lines_file("none.txt", 2);
  EXPECT_EQ(text("$KVNZONE/none.txt", 2), "No text in file \"$KVNZONE/none.txt\" at line 2");
  // The message is cut to 70.
  const std::string full = "No text in file \"$KVNZONE/a_much_longer_missing_name.txt\" at line 7         (file not found)";
  EXPECT_EQ(text("$KVNZONE/a_much_longer_missing_name.txt", 7), camtest::trimmed(full.substr(0, 70)));
}

TEST_F(NumberedTexts, OneFileUnderSeveralSpellingsIsRegisteredOnce) {
  lines_file("t.txt", 3);
  const std::string zone = box.zone().string();
  // Were each spelling or each call registered anew, these 36 lookups would pass the limit of 10
  // files at once.
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(text("$KVNZONE/t.txt", 1), "line 1");
    EXPECT_EQ(text(zone + "/t.txt", 2), "line 2");
    EXPECT_EQ(text("$(KVNZONE)//t.txt  ", 3), "line 3");
  }
  // Nine more files bring the table to exactly 10, which works only if t.txt took a single place.
  for (int f = 2; f <= 10; ++f) {
    lines_file("f" + std::to_string(f), 1, "file " + std::to_string(f) + " line ");
    EXPECT_EQ(text("$KVNZONE/f" + std::to_string(f), 1), "file " + std::to_string(f) + " line 1");
  }
  EXPECT_EQ(text("$KVNZONE/t.txt", 3), "line 3");  // still the first file
}

TEST_F(NumberedTexts, EleventhFileStops) {
  for (int f = 1; f <= 11; ++f) lines_file("f" + std::to_string(f), 1);
  auto r = testkit::run_in_child([] {
    for (int f = 1; f <= 11; ++f) text("$KVNZONE/f" + std::to_string(f), 1);
  });
  // The stop is a normal exit: the status is 0, and just the printed text tells it from success.
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            " Fatal error in chtext (chtexg) : \n Cannot load \"$KVNZONE/f11\" - maximum of 10 files only.\n"
            " Program terminated.\nStop - Program terminated.\n");
}

TEST_F(NumberedTexts, ArrayOfThousandLines) {
  lines_file("a", 600);
  lines_file("b", 400);
  lines_file("c", 600);
  lines_file("d", 1);
  // 600 and 400 lines fill the array exactly.
  EXPECT_EQ(text("$KVNZONE/a", 600), "line 600");
  EXPECT_EQ(text("$KVNZONE/b", 400), "line 400");
  EXPECT_EQ(text("$KVNZONE/a", 1), "line 1");
  // The child starts with the 1000 lines the parent has loaded, so a single further line is too
  // many. The parent survives to go on with the test.
  auto r = testkit::run_in_child([] { text("$KVNZONE/d", 1); });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            " Fatal error in chtext (chtexg) : \n Internal array \"texte\" too small (1000) to load file "
            "\"$KVNZONE/d\".\n Program terminated.\nStop - Program terminated.\n");

  // After the reset the array is empty again: a takes 600 places, and the 600 lines of c would
  // need 1200.
  cam::reset_numbered_texts();
  EXPECT_EQ(text("$KVNZONE/a", 1), "line 1");
  r = testkit::run_in_child([] { text("$KVNZONE/c", 1); });
  EXPECT_NE(r.out.find("too small (1000) to load file \"$KVNZONE/c\"."), std::string::npos) << r.out;
}

TEST_F(NumberedTexts, GeneralAndParameterFiles) {
  std::vector<std::string> general(90);
  for (int i = 0; i < 90; ++i) general[i] = "general " + std::to_string(i + 1);
  // Index 84 is text number 85, since texts count from 1.
  general[84] = "Pass file name missing";
  testkit::write_text_file(box, "textg", general, "fr");
  testkit::write_text_file(box, "texte", {testkit::label_line("Tool number . . . .", 0)}, "fr");
  apply();
  std::array<char, 70> t;
  int length = 0;
  cam::chtextg(85, t, length);
  EXPECT_EQ(std::string(t.data(), static_cast<size_t>(length)), "Pass file name missing");
  cam::chtexte(1, t, length);
  EXPECT_EQ(std::string(t.data(), static_cast<size_t>(length)), "Tool number . . . .");
  cam::chtexte(2, t, length);
  // The parameter file has one line, so number 2 gives the message; its start is compared and the
  // path left out.
  EXPECT_EQ(std::string(t.data(), static_cast<size_t>(length)).substr(0, 17), "No text in file \"");
}

TEST_F(NumberedTexts, LoadIntoTheCallersArray) {
  lines_file("five", 5);
  struct Case {
    std::string name;
    int capacity;
    int count;
    int status;
  } cases[] = {{"$KVNZONE/five", 10, 5, 0}, {"$KVNZONE/five", 5, 5, 0}, {"$KVNZONE/five", 3, 3, -1},
               {"$KVNZONE/missing", 10, 0, 1}};
  // Status 0 covers a file that fills the array exactly (5 of 5). With room for 3 the first three
  // lines are kept and the status is -1; a missing file gives count 0 and status 1.
  for (const Case& c : cases) {
    std::vector<char> lines(10 * 4, '?');
    int count = -1, status = -9;
    cam::chfich(c.name, lines, 4, c.capacity, count, status);
    EXPECT_EQ(count, c.count) << c.name << " " << c.capacity;
    EXPECT_EQ(status, c.status) << c.name << " " << c.capacity;
    if (c.count >= 3) {
      EXPECT_EQ(std::string(lines.data(), 12), "linelineline");
    }
  }
}

}  // namespace
