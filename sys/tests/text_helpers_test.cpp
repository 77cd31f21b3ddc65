/*
 * Checks the text helpers with small tables of inputs and expected results. Several helpers change
 * a string in place and keep its length, filling the freed places with blanks, so trailing blanks
 * matter in the comparisons. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <string>

#include "sys/text_helpers.h"

namespace {

std::string fixed(size_t n, std::string s = "") {
  s.resize(n, ' ');
  return s;
}

TEST(TextHelpers, TrimmedLengthAndCase) {
  EXPECT_EQ(sys::lentrm("ab  "), 2);
  // Only blanks are trimmed; zero bytes count as text.
  EXPECT_EQ(sys::lentrm(std::string(80, '\0')), 80);
  EXPECT_EQ(sys::lentrm("   "), 0);
  std::string s = "abz{ ";
  sys::upcase(s);
  // The brace follows z in ASCII, so it shows that the change stops at z.
  EXPECT_EQ(s, "ABZ{ ");
}

TEST(TextHelpers, DelchrLjustNoblank) {
  // Positions count from 1, and 0 is taken as 1. Deleting 9 from position 5 removes just "ef"; a
  // start past the end or a count below 1 changes nothing.
  struct Case {
    std::string in;
    int pos, n;
    std::string out;
  } cases[] = {
      {"abcdef", 2, 2, "adef  "}, {"abcdef", 5, 9, "abcd  "}, {"abcdef", 0, 1, "bcdef "},
      {"abcdef", 7, 1, "abcdef"}, {"abcdef", 2, 0, "abcdef"}, {"abcdef", -3, -1, "abcdef"},
  };
  for (auto& c : cases) {
    std::string s = c.in;
    sys::delchr(s, c.pos, c.n);
    EXPECT_EQ(s, c.out) << c.pos << "," << c.n;
  }
  std::string j = "   abc ";
  sys::ljust(j);
  EXPECT_EQ(j, "abc    ");
  std::string blank = "   ";
  sys::ljust(blank);
  EXPECT_EQ(blank, "   ");
  std::string nb = " 1 2. 3 ";
  int n = 0;
  sys::noblank(nb, n);
  EXPECT_EQ(nb, "12.3    ");
  EXPECT_EQ(n, 4);
}

TEST(TextHelpers, IsNumb) {
  // With real set, a point and an exponent written E or D in either case are allowed. A digit must
  // come before the exponent, but none need follow it: "1E" passes and "E5" does not. Blanks
  // around the number are accepted, blanks inside are not.
  struct Case {
    const char* s;
    bool real, expect;
  } cases[] = {
      {"12", true, true},     {"-3.5", true, true},  {"1.E5", true, true},   {"1E", true, true},
      {"E5", true, false},    {".", true, false},    {"-", true, false},     {"+", true, false},
      {"", true, false},      {"  42  ", false, true}, {"-42", false, true}, {"4.2", false, false},
      {"1E5", false, false},  {"1e-5", true, true},  {"1E5.0", true, false}, {"1.2.3", true, false},
      {"1-2", true, false},   {"1 2", true, false},  {"d-4", true, false},   {"3D+2", true, true},
  };
  for (auto& c : cases) EXPECT_EQ(sys::isnumb(c.s, c.real), c.expect) << c.s << " real=" << c.real;
  // Only the first character is looked at.
  EXPECT_TRUE(sys::isdigt("7x"));
  EXPECT_FALSE(sys::isdigt("x7"));
}

TEST(TextHelpers, NumbersToText) {
  struct Case {
    // The text shows the value as a 32-bit float holds it, with 24 significant bits, so 16777217
    // comes out as 16777216.
    int v;
    const char* text;
  } cases[] = {
      {-42, "-42"}, {0, "0"}, {2147483647, "2147483648"}, {-2147483647 - 1, "-2147483648"}, {16777217, "16777216"},
  };
  for (auto& c : cases) {
    std::string t = fixed(12);
    sys::inttxt(t, c.v);
    EXPECT_EQ(t, fixed(12, c.text)) << c.v;
  }
  std::string t = fixed(30);
  sys::reltxt(t, 3.14159f, 2);
  EXPECT_EQ(t, fixed(30, "3.14"));
  float back = 0;
  std::string f = fixed(6);
  // The last column stays blank, so the number ends in column five; back receives the rounded
  // value. With no decimals the point is still written.
  sys::fmtreal(2.46f, 1, f, 6, back);
  EXPECT_EQ(f, "  2.5 ");
  EXPECT_FLOAT_EQ(back, 2.5f);
  EXPECT_EQ(sys::fmtreal(7.0f, 0, 5), "  7. ");
  char c = 0;
  // The result is a digit character that counts the minus sign and stops at '9': -123456789 has
  // ten characters and still gives '9'.
  for (auto [v, d] : {std::pair{5, '1'}, {-5, '2'}, {123456789, '9'}, {-123456789, '9'}, {1000, '4'}}) {
    sys::intlen(c, v);
    EXPECT_EQ(c, d) << v;
  }
  EXPECT_EQ(sys::int_field(42, 5), "   42");
  EXPECT_EQ(sys::int_field(-12345, 5), "*****");
}

TEST(TextHelpers, Hexint) {
  EXPECT_EQ(sys::hexint("1F"), 31);
  EXPECT_EQ(sys::hexint("ff "), 255);
  // Eight F digits set all 32 bits, which is -1 in a signed int.
  EXPECT_EQ(sys::hexint("FFFFFFFF"), -1);
  EXPECT_EQ(sys::hexint("100000000"), 0);  // wraps in 32 bits
  EXPECT_EQ(sys::hexint("G"), 23);         // any other character: its code minus 48
}

TEST(TextHelpers, Splitw) {
  // Three elements of four characters lie side by side in one string; the # marks show which were
  // written.
  std::string words(4 * 3, '#');
  int count = -1;
  sys::splitw("  a bb   ccc", 2, words, 4, count);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(words.substr(0, 8), "a   bb  ");
  EXPECT_EQ(words.substr(8), "####");  // only n elements are touched
  sys::splitw("x", 3, words, 4, count);
  EXPECT_EQ(count, 1);
  // Elements without a word are filled with blanks, and count tells how many were found.
  EXPECT_EQ(words, "x           ");
  sys::splitw("abcdefg\thij", 3, words, 4, count);
  EXPECT_EQ(count, 2);
  // A word longer than its element is cut and the rest, "efg", is dropped. A tab separates words
  // as a blank does.
  EXPECT_EQ(words, "abcdhij     ");
}

}  // namespace
