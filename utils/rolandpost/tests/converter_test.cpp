/*
 * Checks the step from NC text to device commands at several levels: one line decoded into modal
 * values, a whole text converted into command lines, and the name of the command file derived from
 * the program's name. The syntax checker gets a test of its own, because the converter test passes
 * its results through that checker, and an error there would hide errors here. Tables drive most
 * tests, and a failing row prints its description. The tests share no state, so they can run in
 * any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "utils/rolandpost/nc_decoder.h"
#include "utils/rolandpost/roland_post.h"
#include "utils/rolandpost/tests/command_syntax.h"

namespace {

using rolandpost::Decoded;
using rolandpost::Modal;
using rolandpost::Outcome;

// One row of the decoder table. For a failing line, expect still matters: it pins down what the
// modal values hold after the error.
struct DecodeCase {
  const char* what;
  std::string line;
  Decoded status;
  Modal expect;  // the modal values after the line, from the start values
};

// Takes all five values, so that a row spells out the untouched ones too: 99999 is a coordinate
// not yet given, 22 the top speed.
Modal modal(float g, float x, float y, float z, float f) { return Modal{g, x, y, z, f}; }

// The rows fix the limits of the fixed-width reading. Only 80 columns count: after 78 blanks, X5
// fills columns 79 and 80 and is read, while the parenthesis in column 81 no longer skips the
// line. A number has 20 characters including its point, and one is appended when absent: 19 digits
// become 20 characters and fit, 20 digits become 21 and are too long.
TEST(NcDecoder, LettersNumbersAndSkippedLines) {
  const Modal start;
  const std::vector<DecodeCase> cases = {
      {"every letter", "G01 X10.5 Y-2 Z3 F15", Decoded::block, modal(1, 10.5f, -2, 3, 15)},
      {"a whole number is read as a real", "X5", Decoded::block, modal(1, 5, 99999, 99999, 22)},
      {"a fraction with a sign", "X-0.25", Decoded::block, modal(1, -0.25f, 99999, 99999, 22)},
      {"G0 sets the top speed", "G0 F5 X1", Decoded::block, modal(0, 1, 99999, 99999, 22)},
      {"the letters are found in any order", "Z7 Y6 X5 G2", Decoded::block, modal(2, 5, 6, 7, 22)},
      {"the first occurrence counts", "X1 X2", Decoded::block, modal(1, 1, 99999, 99999, 22)},
      {"a number ends at the first other character", "X12A34", Decoded::block,
       modal(1, 12, 99999, 99999, 22)},
      {"lower-case letters are no letters", "x5 y6", Decoded::block, start},
      {"a line without letters is a block", "N10 M30", Decoded::block, start},
      {"a parenthesis anywhere skips the line", "X1 Y2 (comment", Decoded::skipped, start},
      {"a bracket anywhere skips the line", "[X1", Decoded::skipped, start},
      {"a letter past column 80 is not seen", std::string(80, ' ') + "X5", Decoded::block, start},
      {"a parenthesis past column 80 is not seen", std::string(78, ' ') + "X5(", Decoded::block,
       modal(1, 5, 99999, 99999, 22)},
      {"19 digits take the appended point", "X1" + std::string(18, '0'), Decoded::block,
       modal(1, 1e18f, 99999, 99999, 22)},
      {"20 characters with a point fit the field", "X1" + std::string(18, '0') + ".", Decoded::block,
       modal(1, 1e18f, 99999, 99999, 22)},
      {"a letter without a number", "G1 X Y2", Decoded::bad_number, modal(1, 99999, 99999, 99999, 22)},
      {"a sign inside the digits", "X1-2", Decoded::bad_number, start},
      {"20 digits leave no room for the point", "X" + std::string(20, '1'), Decoded::too_long, start},
      {"21 characters", "Y1234567890.1234567890", Decoded::too_long, start},
  };
  // Each row starts from a fresh Modal, so no value carries over from the row before.
  for (const auto& c : cases) {
    Modal m;
    char letter = ' ';
    EXPECT_EQ(rolandpost::decode_line(c.line, m, &letter), c.status) << c.what;
    // The blank set above is the sign that no letter was reported; a failure must replace it,
    // since the error message names the letter.
    if (c.status == Decoded::bad_number || c.status == Decoded::too_long) {
      EXPECT_NE(letter, ' ') << c.what;
    }
    // Exact comparison works here because the expected values are float literals, rounded to
    // single precision just as the decoded ones must be.
    EXPECT_EQ(m.g, c.expect.g) << c.what;
    EXPECT_EQ(m.x, c.expect.x) << c.what;
    EXPECT_EQ(m.y, c.expect.y) << c.what;
    EXPECT_EQ(m.z, c.expect.z) << c.what;
    EXPECT_EQ(m.f, c.expect.f) << c.what;
  }
}

// G is modal like the coordinates, and under G0 a given F is overridden by 22. F10 therefore
// counts only on the line that also brings G1, and it then survives the later line that gives X
// alone.
TEST(NcDecoder, ModalValuesCarryOverAndGZeroHoldsTheSpeed) {
  Modal m;
  rolandpost::decode_line("G0 X1 Y2 Z3", m);
  rolandpost::decode_line("F10", m);  // G stays 0, so the speed goes back to the top
  EXPECT_EQ(m.f, 22.0f);
  rolandpost::decode_line("G1 F10", m);
  rolandpost::decode_line("X4", m);
  EXPECT_EQ(m.f, 10.0f);
  EXPECT_EQ(m.x, 4.0f);
  EXPECT_EQ(m.y, 2.0f);
}

// One row of the converter table. The failing line is counted from 1, so the default 0 cannot be
// mistaken for a real one.
struct ConvertCase {
  const char* what;
  std::string nc;
  rolandpost::Placement placement;
  Outcome outcome;
  std::vector<std::string> commands;  // when ok
  int line = 0;                       // the failing line otherwise
};

// Coordinates go out in hundredths, cut towards zero: 327.679 gives 32767 and -99.999 gives -9999.
// Both ends come from the five-character field and the device's limit, as -10000 would need six
// characters. A speed has two characters, so -9 fits and -10 fails. Speed commands wait, like
// moves, until X, Y and Z are all known: G1 X1 Y1 gives only H although the modal speed is 22. The
// last move is repeated before H.
TEST(Converter, CommandsOfSmallPrograms) {
  const rolandpost::Placement none;
  rolandpost::Placement placed;
  placed.ex = 3.0f;
  placed.tx = 0.1f;
  rolandpost::Placement huge;
  huge.ez = 1000.0f;
  const std::vector<ConvertCase> cases = {
      {"speed, moves, top speed on G0, the last move twice",
       "G01 X10.5 Y-2 Z3 F15\r\nX11\r\nG0\r\n",
       none,
       Outcome::ok,
       {"V 15", "F 15", "Z  1050, -200,  300", "Z  1100, -200,  300", "V 22", "F 22",
        "Z  1100, -200,  300", "Z  1100, -200,  300", "H"}},
      {"nothing moves before X, Y and Z are all given", "X1\nY2\nF5\nZ3\n", none, Outcome::ok,
       {"V  5", "F  5", "Z   100,  200,  300", "Z   100,  200,  300", "H"}},
      {"a program that never gives Z holds only the end", "G1 X1 Y1\n", none, Outcome::ok, {"H"}},
      {"an empty program", "", none, Outcome::ok, {"H"}},
      {"F40 gives 22, F7.9 gives 7", "X0Y0Z0F40\nF7.9\n", none, Outcome::ok,
       {"V 22", "F 22", "Z     0,    0,    0", "V  7", "F  7", "Z     0,    0,    0",
        "Z     0,    0,    0", "H"}},
      {"a speed of 0 is the start's, so no speed command", "X1Y1Z1F0\n", none, Outcome::ok,
       {"Z   100,  100,  100", "Z   100,  100,  100", "H"}},
      {"comment lines change nothing", "X1Y1Z1F5\n(X9 F9)\n[Y9\n", none, Outcome::ok,
       {"V  5", "F  5", "Z   100,  100,  100", "Z   100,  100,  100", "H"}},
      // 0.7 * 3 is rounded to single precision before 0.1 is added: 219, where double
      // precision would give 220.
      {"scale and translation in single precision", "X0.7 Y0 Z0 F1\n", placed, Outcome::ok,
       {"V  1", "F  1", "Z   219,    0,    0", "Z   219,    0,    0", "H"}},
      {"0.29 times 100 is 29 in single precision", "X0.29Y-0.29Z0F1\n", none, Outcome::ok,
       {"V  1", "F  1", "Z    29,  -29,    0", "Z    29,  -29,    0", "H"}},
      {"the ends of the range", "X327.679Y-99.999Z0F1\n", none, Outcome::ok,
       {"V  1", "F  1", "Z 32767,-9999,    0", "Z 32767,-9999,    0", "H"}},
      {"a negative speed that fits I2", "X0Y0Z0F-9.5\n", none, Outcome::ok,
       {"V -9", "F -9", "Z     0,    0,    0", "Z     0,    0,    0", "H"}},
      {"past the device's 32767", "X0Y0Z0\nX327.68\n", none, Outcome::coordinate_range, {}, 2},
      {"below what I5 holds", "X-100 Y0 Z0\n", none, Outcome::coordinate_range, {}, 1},
      {"a scale that carries a move out of range", "X0Y0Z100\n", huge, Outcome::coordinate_range, {}, 1},
      {"a coordinate beyond any integer", "X0Y0Z-999999999999999999\n", none, Outcome::coordinate_range,
       {}, 1},
      {"a value above 99000 counts as not given", "X0Y0Z99500\n", none, Outcome::ok, {"H"}},
      {"a speed that does not fit I2", "X0Y0Z0F-10\n", none, Outcome::speed_range, {}, 1},
      {"a letter without a number", "X1Y1Z1\nF\n", none, Outcome::bad_number, {}, 2},
      {"a number too long", "X" + std::string(25, '1') + "\n", none, Outcome::number_too_long, {}, 1},
  };
  for (const auto& c : cases) {
    std::vector<std::string> out;
    int line = 0;
    EXPECT_EQ(rolandpost::convert_text(c.nc, c.placement, out, &line), c.outcome) << c.what;
    // The expected commands are also run through the syntax checker, so a wrong row in the table
    // cannot make bad syntax pass. After a failure only the line number is compared, not the
    // commands collected so far.
    if (c.outcome == Outcome::ok) {
      EXPECT_EQ(out, c.commands) << c.what;
      for (const auto& l : out) EXPECT_EQ(rolandtest::check_command_line(l), "") << c.what << ": " << l;
    } else {
      EXPECT_EQ(line, c.line) << c.what;
    }
  }
}

// The name is cut at the first dot of its last component, so a.b.c gives a.rol. Without a dot the
// whole component is replaced by rol. Both kinds of slash end a directory, which keeps the dot in
// v1.2 from being taken for the start of an extension.
TEST(CommandFileName, LastComponentOnly) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"part.iso", "part.rol"},
      {"a.b.c", "a.rol"},
      {"part", "rol"},
      {".iso", ".rol"},
      {"v1.2\\part.iso", "v1.2\\part.rol"},
      {"v1.2/part", "v1.2/rol"},
      {"dir.x\\sub/a.b", "dir.x\\sub/a.rol"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(rolandpost::command_file_name(in), out) << in;
}

// An empty result means a good command. Blanks may stand before a number but not after it, Z takes
// exactly three whole numbers from -32768 to 32767, and the row of asterisks is what a Fortran
// field prints when its number does not fit.
TEST(CommandSyntax, CheckerTellsGoodCommandsFromBad) {
  const std::vector<std::pair<std::string, bool>> lines = {
      {"V 15", true},           {"F  7", true},          {"Z  1050, -200,  300", true},
      {"Z 32767,-9999,    0", true}, {"H", true},         {"Z -32768,0,0", true},
      {"", false},              {"X 1", false},          {"V", false},
      {"V 1,2", false},         {"Z 1,2", false},        {"Z 1,,2,3", false},
      {"Z 1 ,2,3", false},      {"Z 1,2,3,", false},     {"Z*****,    1,    1", false},
      {"Z 32768,0,0", false},   {"Z -32769,0,0", false}, {"Z 1;2;3", false},
      {"H 1", false},           {"V 1.5", false},        {"z 1,2,3", false},
  };
  for (const auto& [line, good] : lines)
    EXPECT_EQ(rolandtest::check_command_line(line).empty(), good) << "'" << line << "'";
  // In a whole file each command ends with CR LF, the last one included; a lone LF, a missing end
  // or an empty line must be reported.
  EXPECT_EQ(rolandtest::check_command_file("V 15\r\nF 15\r\nH\r\n"), "");
  EXPECT_NE(rolandtest::check_command_file("V 15\nH\r\n"), "");
  EXPECT_NE(rolandtest::check_command_file("V 15\r\nH"), "");
  EXPECT_NE(rolandtest::check_command_file("V 15\r\n\r\nH\r\n"), "");
}

}  // namespace
