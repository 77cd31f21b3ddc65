// Formatted editing: output fields, input fields, and whole format texts through internal
// files, as the callers of the suite use them.
#include <gtest/gtest.h>

#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "platform/format_edit.h"
#include "platform/unit_io.h"

namespace {

using platform::Handle;

// Writes the items into a text of len characters and returns it without trailing blanks, so
// expected strings need no padding. The status is handed out only when a pointer is given; callers
// that omit it judge the text alone.
std::string write_text(std::string_view fmt, platform::OutItems items, size_t len = 80,
                       int* status = nullptr) {
  // The '#' fill makes any character that the write leaves untouched visible in the result.
  std::string text(len, '#');
  int st = platform::write_internal(text, fmt, items, Handle::all);
  if (status != nullptr) *status = st;
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

TEST(FormatWrite, FieldsOfTheSuitesFormats) {
  // Item lists differ in length and type, so each case carries a small function that builds its
  // own list. The functions capture nothing, which lets them convert to plain function pointers.
  struct Case {
    const char* fmt;
    std::string (*run)(const char*);
    const char* want;
  };
  // Some results need a second look. In (I5.3,I3.0) the value 7 gets at least three digits, while
  // 0 with a minimum of none prints only blanks. 1.0e-300 is 0.1 times 10 to the -299, and its
  // three-digit exponent pushes out the letter E. The single -0.1f shows its stored value,
  // -0.10000000149012. (3I3) with two items stops where the third would be needed.
  const Case cases[] = {
      {"(I2,'/',I2,'/',I4,' - ',I2,':',I2,':',I2)",
       [](const char* f) { return write_text(f, {7, 3, 2000, 14, 5, 9}); },
       " 7/ 3/2000 - 14: 5: 9"},
      {"(A,I4,A,A)",
       [](const char* f) { return write_text(f, {" Error number ", 12, " : ", "bad"}); },
       " Error number   12 : bad"},
      {"(F14.5,A,I3,A,A)",
       [](const char* f) { return write_text(f, {2.5f, "   : ", 7, " ", "Radius"}); },
       "       2.50000   :   7 Radius"},
      {"(I3,' :',A)", [](const char* f) { return write_text(f, {61, "abc"}); }, " 61 :abc"},
      {"(3F10.3,I6)", [](const char* f) { return write_text(f, {1.5f, -2.25f, 0.0f, -1003}); },
       "     1.500    -2.250     0.000 -1003"},
      {"(3F10.2,I6)",
       [](const char* f) { return write_text(f, {99999.0f, 99999.0f, 99999.0f, 9999}); },
       "  99999.00  99999.00  99999.00  9999"},
      {"(f10.3,a20)", [](const char* f) { return write_text(f, {0.5f, "   gap"}); },
       "     0.500                 gap"},
      {"(a3,i10,a50)", [](const char* f) { return write_text(f, {"nu", 60001, "to many"}); },
       " nu     60001                                           to many"},
      {"('V ',I2)", [](const char* f) { return write_text(f, {5}); }, "V  5"},
      {"('Z ',I5,',',I5,',',I5)", [](const char* f) { return write_text(f, {100, -250, 7}); },
       "Z   100, -250,    7"},
      {"('H')", [](const char* f) { return write_text(f, {}); }, "H"},
      {"(2E22.14,' ',a)", [](const char* f) { return write_text(f, {1.0f, -0.1f, "(tag)"}); },
       "  0.10000000000000E+01 -0.10000000149012E+00 (tag)"},
      {"(E26.18)", [](const char* f) { return write_text(f, {1.0e-300}); },
       "  0.100000000000000003-299"},
      {"(E12.4E3)", [](const char* f) { return write_text(f, {12346.0f}); }, " 0.1235E+005"},
      {"(D12.4)", [](const char* f) { return write_text(f, {12346.0}); }, "  0.1235D+05"},
      {"(i20)", [](const char* f) { return write_text(f, {42}); }, "                  42"},
      {"('.',i10)", [](const char* f) { return write_text(f, {3}); }, ".         3"},
      {"(5i10)", [](const char* f) { return write_text(f, {1, 2, 3, 4, 100}); },
       "         1         2         3         4       100"},
      {"(I5.3,I3.0)", [](const char* f) { return write_text(f, {7, 0}); }, "  007"},
      {"(2(I2,1X),'|')", [](const char* f) { return write_text(f, {1, 2}); }, " 1  2 |"},
      {"(1X,I2,3X,I1)", [](const char* f) { return write_text(f, {1, 2}); }, "  1   2"},
      {"(I3,5X)", [](const char* f) { return write_text(f, {1}); }, "  1"},
      {"(A5,A2)", [](const char* f) { return write_text(f, {"ab", "xyz"}); }, "   abxy"},
      {"(' it''s')", [](const char* f) { return write_text(f, {}); }, " it's"},
      {"(\"say \"\"x\"\"\")", [](const char* f) { return write_text(f, {}); }, "say \"x\""},
      {"(3I3)", [](const char* f) { return write_text(f, {1, 2}); }, "  1  2"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.run(c.fmt), c.want) << c.fmt;
}

TEST(FormatWrite, OverflowGivesAsterisksAndSpecialsKeepTheirNames) {
  struct Case {
    std::string got, want;
  };
  // A field too narrow for its value is filled with asterisks, but an optional leading zero is
  // given up first: -0.50 needs five columns, so width 4 gives -.50. For 1.0e120 the exponent is
  // 121. Without a stated exponent width it drops the letter, but a stated width of 2 cannot hold
  // it and the field overflows. Infinity shortens to Inf when the full name does not fit, and -Inf
  // in three columns becomes asterisks.
  const Case cases[] = {
      {platform::edit_integer(100, 2, -1), "**"},
      {platform::edit_integer(-10, 2, -1), "**"},
      {platform::edit_integer(-9, 2, -1), "-9"},
      {platform::edit_fixed(123456.0, 8, 3), "********"},
      {platform::edit_fixed(-0.5, 4, 2), "-.50"},
      {platform::edit_fixed(0.5, 3, 2), ".50"},
      {platform::edit_fixed(0.5, 5, 2), " 0.50"},
      {platform::edit_fixed(-0.001, 6, 2), " -0.00"},
      {platform::edit_fixed(2.0, 4, 0), "  2."},
      {platform::edit_exponent(1.0, 8, 4, 0, 'E'), "********"},
      {platform::edit_exponent(1.0, 9, 4, 0, 'E'), ".1000E+01"},
      {platform::edit_exponent(1.0e120, 10, 4, 0, 'E'), "0.1000+121"},
      {platform::edit_exponent(1.0e120, 10, 4, 2, 'E'), "**********"},
      {platform::edit_exponent(0.0, 10, 3, 0, 'E'), " 0.000E+00"},
      {platform::edit_fixed(HUGE_VAL, 10, 2), "  Infinity"},
      {platform::edit_fixed(-HUGE_VAL, 5, 2), " -Inf"},
      {platform::edit_fixed(-HUGE_VAL, 3, 2), "***"},
      {platform::edit_exponent(NAN, 6, 2, 0, 'E'), "   NaN"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(FormatRead, FieldsWithTheStandardsRules) {
  struct Case {
    const char* text;
    const char* fmt;
    double want;
  };
  // The decimals of the format count only when the field has no point. "  1 2 3" under F7.2
  // becomes the digits 123 and then 1.23, while " -.25" under F5.0 keeps its own point. In the
  // second case the width of 14 ends just after 2.50000, so the colon behind it is not part of the
  // field.
  const Case cases[] = {
      {"2             ", "(f14.0)", 2.0},        // no point typed: the digits are whole
      {"       2.50000   :   7 x", "(f14.0)", 2.5},
      {"              ", "(f14.0)", 0.0},        // all blank
      {"  1 2 3", "(F7.2)", 1.23},               // blanks ignored, implied point
      {"1.5E2", "(F5.0)", 150.0},
      {"1.5D+2", "(F6.0)", 150.0},
      {"15-1", "(F4.0)", 1.5},                   // exponent without a letter
      {" -.25", "(F5.0)", -0.25},
      {"12345", "(F5.3)", 12.345},
      {"1.0e5", "(E10.3)", 100000.0},
      {"3.", "(F20.0)", 3.0},
  };
  for (const Case& c : cases) {
    // No case expects -1, so an item that was never stored fails the comparison, the all-blank
    // field included.
    float v = -1;
    EXPECT_EQ(platform::read_internal(c.text, c.fmt, {v}, Handle::all), 0) << c.text;
    EXPECT_FLOAT_EQ(v, static_cast<float>(c.want)) << c.text << " " << c.fmt;
  }
}

TEST(FormatRead, IntegersTextsAndBadFields) {
  int a = -1, b = -1;
  EXPECT_EQ(platform::read_internal(" 12  3", "(I3,I3)", {a, b}, Handle::all), 0);
  EXPECT_EQ(a, 12);
  EXPECT_EQ(b, 3);
  // A short record reads as blanks past its end.
  std::string t70(70, ' ');
  // The first 70 columns go to the text, so I2 reads columns 71 and 72, far past the three
  // characters given. b held 3 before, so the 0 shows that blanks were really converted.
  EXPECT_EQ(platform::read_internal("abc", "(A70,I2)", {t70, b}, Handle::all), 0);
  EXPECT_EQ(b, 0);
  char text[6];
  EXPECT_EQ(platform::read_internal("abcdefgh", "(A8)", {std::span<char>(text)}, Handle::all), 0);
  EXPECT_EQ(std::string(text, 6), "cdefgh");  // a wider field keeps its rightmost characters
  // A field narrower than the item is stored from the left and padded with blanks. The previous
  // contents, cdefgh, would show if the padding were missing.
  EXPECT_EQ(platform::read_internal("ab", "(A2)", {std::span<char>(text)}, Handle::all), 0);
  EXPECT_EQ(std::string(text, 6), "ab    ");
  // A without a width takes the length of the item, here 6, and the short record supplies blanks
  // for the last three.
  EXPECT_EQ(platform::read_internal("xyz", "(A)", {std::span<char>(text)}, Handle::all), 0);
  EXPECT_EQ(std::string(text, 6), "xyz   ");

  struct Bad {
    const char* text;
    const char* fmt;
    int status;
  };
  // The integer 99999999999 does not fit an int, so it is a value error like the malformed fields.
  // The last case is a format error instead, because a literal has no meaning on input.
  const Bad bad[] = {
      {"1.5", "(I3)", platform::kIoErrValue},
      {"abc", "(F3.0)", platform::kIoErrValue},
      {"  -", "(I3)", platform::kIoErrValue},
      {"1.0E", "(F4.0)", platform::kIoErrValue},
      {"99999999999", "(I11)", platform::kIoErrValue},
      {"1e99", "(F4.0)", platform::kIoErrValue},  // beyond single precision
      {"1", "(I1,/,I1)", platform::kIoEnd},        // an internal file has one record
      {"1", "('x',I1)", platform::kIoErrFormat},
  };
  for (const Bad& c : bad) {
    int v = 0;
    float f = 0;
    // The item type must match the descriptor, or the type error would hide the one under test. An
    // F in the format selects the float, and the other formats get two integers, one for each side
    // of the slash in (I1,/,I1).
    bool real = std::string(c.fmt).find('F') != std::string::npos;
    int st = real ? platform::read_internal(c.text, c.fmt, {f}, Handle::all)
                  : platform::read_internal(c.text, c.fmt, {v, v}, Handle::all);
    EXPECT_EQ(st, c.status) << c.text << " " << c.fmt;
  }
}

TEST(FormatText, BadFormatsAndMismatchedItemsAreErrors) {
  // Each format breaks one rule of the parser. Among them are missing or surplus parentheses, an
  // unsupported G, F without decimals, X without a count, a repeated literal, a zero width, an
  // unclosed quote and a width that is far too large.
  const char* bad[] = {"I3", "(I3", "(G10.3)", "(F10)", "(X)", "(3'ab')",
                       "(I0)", "(I3))", "(A,'x)", "(I999999999)"};
  for (const char* f : bad) {
    int st = 0;
    write_text(f, {1}, 80, &st);
    EXPECT_EQ(st, platform::kIoErrFormat) << f;
  }
  int st = 0;
  write_text("(E10.0)", {1.0f}, 80, &st);  // Ew.0 reads, but cannot write
  EXPECT_EQ(st, platform::kIoErrFormat);
  write_text("(F10.3)", {1}, 80, &st);
  EXPECT_EQ(st, platform::kIoErrItemType);
  write_text("(I5)", {1.0f}, 80, &st);
  EXPECT_EQ(st, platform::kIoErrItemType);
  write_text("(A)", {3}, 80, &st);
  EXPECT_EQ(st, platform::kIoErrItemType);
  // Items left with a format that has nothing to take them would loop for ever.
  write_text("(I2,('x'))", {1, 2}, 80, &st);
  EXPECT_EQ(st, platform::kIoErrFormat);
  // Here the format as a whole takes no item, so already the first one is left over.
  write_text("('x')", {1}, 80, &st);
  EXPECT_EQ(st, platform::kIoErrFormat);
}

TEST(FormatText, RepeatsThatTransferNothingEnd) {
  // Nested counts over descriptors that take no item would run for billions of steps or write
  // billions of empty records.
  struct Case {
    const char* format;
    bool read;
  };
  // Two levels of 90000 make 8,100,000,000 repeats, so these cases can finish in reasonable time
  // only if the runtime gives up by itself. The second one does take the item in its first I2 and
  // gets stuck in the group after it.
  const Case cases[] = {
      {"(4244(44244(44(''))4('')))", false},
      {"(I2,4244(44244(44(''))))", false},
      {"(90000(90000(/)))", false},
      {"(90000(90000(0X)))", false},
      {"(90000(90000(/)))", true},
      {"(90000(90000(0X)))", true},
  };
  for (const auto& c : cases) {
    platform::ParsedFormat f;
    std::string msg;
    // Parsing must succeed, since the nested counts are valid as text. The refusal is expected
    // only once the transfer runs.
    ASSERT_EQ(platform::parse_format(c.format, f, msg), 0) << c.format << ": " << msg;
    size_t records = 0;
    int st = 0;
    if (c.read) {
      int value = 0;
      // The source supplies a record at every call and never reports an end, so running out of
      // input cannot be what stops the loop. The sink below likewise accepts whatever it is given.
      auto source = [&](std::string& r) {
        ++records;
        r = " 7";
        return 0;
      };
      st = platform::format_read(f, {value}, source, msg);
    } else {
      auto sink = [&](std::string_view) {
        ++records;
        return 0;
      };
      st = platform::format_write(f, {1}, sink, msg);
    }
    EXPECT_EQ(st, platform::kIoErrFormat) << c.format;
    // The bound of 2,097,152 records shows that the transfer stopped early and did not first emit
    // billions of empty records.
    EXPECT_LE(records, size_t{1} << 21) << c.format;
  }
  // A long list of items through one short format is no such loop.
  platform::ParsedFormat f;
  std::string msg;
  ASSERT_EQ(platform::parse_format("(3I2)", f, msg), 0);
  // 3 << 20 is 3,145,728 integers. At three to a record they need exactly 1 << 20 records, so a
  // limit on fruitless repeats must not count passes that transfer items.
  std::vector<int> many(3 << 20, 1);
  size_t records = 0;
  auto sink = [&](std::string_view) {
    ++records;
    return 0;
  };
  EXPECT_EQ(platform::format_write(f, {std::span<const int>(many)}, sink, msg), 0) << msg;
  EXPECT_EQ(records, size_t{1} << 20);
}

TEST(FormatText, ReversionStartsANewRecord) {
  // Into a text one record long, a second record is an error; on a file it is a new line.
  int st = 0;
  // The values 1 and 2 use up the format, and the 3 needs a second record that the text does not
  // have.
  write_text("(2I3)", {1, 2, 3}, 80, &st);
  EXPECT_EQ(st, platform::kIoErrRecordEnd);
  std::vector<std::string> records;
  platform::ParsedFormat f;
  std::string msg;
  ASSERT_EQ(platform::parse_format("(I1,2(I2,'|'))", f, msg), 0);
  auto sink = [&](std::string_view r) {
    records.emplace_back(r);
    return 0;
  };
  // The first record takes 1, 2 and 3. After that only the group 2(I2,'|') is repeated, so 4 and 5
  // share a record, as do 6 and 7, and I1 is not used again.
  ASSERT_EQ(platform::format_write(f, {1, 2, 3, 4, 5, 6, 7}, sink, msg), 0);
  // Reversion goes back to the last group of the outer level, with its repeat count.
  EXPECT_EQ(records, (std::vector<std::string>{"1 2| 3|", " 4| 5|", " 6| 7|"}));
  records.clear();
  // This format has no inner group, so reversion goes back to its start. The 3 is written by the
  // first I2, the slash closes that record, and the second I2 finds no item.
  ASSERT_EQ(platform::parse_format("(I2/I2)", f, msg), 0);
  ASSERT_EQ(platform::format_write(f, {1, 2, 3}, sink, msg), 0);
  // The slash after the last item still ends its record: an empty one follows.
  EXPECT_EQ(records, (std::vector<std::string>{" 1", " 2", " 3", ""}));
}

TEST(FormatText, InternalWriteFillsTheWholeText) {
  // The array has no terminating zero; its 12 characters are the whole record. The comparison
  // therefore gives the length explicitly.
  char line[12];
  std::fill(std::begin(line), std::end(line), '#');
  ASSERT_EQ(platform::write_internal(line, "(I3)", {5}, Handle::all), 0);
  EXPECT_EQ(std::string(line, 12), "  5         ");
  // A field of 13 columns cannot fit in 12, whatever the value.
  EXPECT_EQ(platform::write_internal(line, "(I13)", {5}, Handle::all), platform::kIoErrRecordEnd);
}

}  // namespace
