// The unit runtime against gfortran: the same edit descriptors and values, output and input,
// through the small Fortran program tests/reference/unit_reference.f90, over a table of values
// and a few thousand random ones.
//
// Left out, because the standard leaves them to the processor:
// - rounding of values that lie exactly halfway between two outputs (the rounding mode in
//   force without ROUND= is processor-dependent);
// - list-directed output (the form of its values and the blanks around them);
// - input values beyond the range of the item's kind (this runtime reports an error, gfortran
//   gives an infinity) and NaN payloads;
// - input that has no form the standard gives: a lone decimal point or a sign alone in an F
//   field, which gfortran reads as zero (this runtime reports an error);
// - the contents of an item after a read that failed.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/unit_io.h"
#include "tests/support/child_process.h"

namespace {

using platform::Handle;

struct Case {
  std::string op, fmt, text;
};

// Reals are compared as their bits, so a difference in the last place or in the sign of zero
// counts, which a rounded decimal could hide.
std::string hex32(float v) {
  std::uint32_t b;
  std::memcpy(&b, &v, 4);
  char s[16];
  std::snprintf(s, sizeof s, "%08X", b);
  return s;
}

std::string hex64(double v) {
  std::uint64_t b;
  std::memcpy(&b, &v, 8);
  char s[24];
  std::snprintf(s, sizeof s, "%016llX", static_cast<unsigned long long>(b));
  return s;
}

// Error numbers differ between runtimes, so only the sign is kept: zero for success, negative for
// an end condition, positive for an error.
int cls(int st) { return st == 0 ? 0 : st < 0 ? -1 : 1; }

// The class fills exactly two columns, as in " 0", "-1" or " 1". same() relies on this when it
// cuts off the first two characters.
std::string status_line(int st, const std::string& rest) {
  char s[8];
  std::snprintf(s, sizeof s, "%2d", cls(st));
  return std::string(s) + rest;
}

// What this runtime answers for a case, in the reference program's line layout.
std::string ours(const Case& c) {
  if (c.op[0] == 'W') {
    // The brackets put around this text later make its trailing blanks part of the comparison.
    std::string buf(100, ' ');
    int st;
    if (c.op == "WI") {
      st = platform::write_internal(buf, c.fmt, {std::stoi(c.text)}, Handle::all);
    } else if (c.op == "WR") {
      // Rebuilding the value from its bits gives this runtime exactly the number the case was made
      // from, with no decimal conversion in between.
      std::uint32_t b = static_cast<std::uint32_t>(std::stoul(c.text, nullptr, 16));
      float v;
      std::memcpy(&v, &b, 4);
      st = platform::write_internal(buf, c.fmt, {v}, Handle::all);
    } else {
      std::uint64_t b = std::stoull(c.text, nullptr, 16);
      double v;
      std::memcpy(&v, &b, 8);
      st = platform::write_internal(buf, c.fmt, {v}, Handle::all);
    }
    return status_line(st, " [" + buf + "]");
  }
  bool list = c.op[0] == 'L';
  // Both kinds of read share the code below; only the call differs, and list-directed reads ignore
  // fmt.
  auto read = [&](platform::InItems items) {
    return list ? platform::read_internal_list(c.text, items, Handle::all)
                : platform::read_internal(c.text, c.fmt, items, Handle::all);
  };
  char t = c.op[1];
  if (t == 'I') {
    // The start value shows when an item was left alone. The list input "," holds a null value,
    // which keeps the item as it was.
    int v = -7;
    int st = read({v});
    return status_line(st, " " + std::to_string(v));
  }
  if (t == 'R') {
    float v = -7;
    int st = read({v});
    return status_line(st, " " + hex32(v));
  }
  if (t == 'D') {
    double v = -7;
    int st = read({v});
    return status_line(st, " " + hex64(v));
  }
  // What remains is the three-item case. Its items start at -7 too, so "1,,3" shows which of them
  // the input skipped.
  float v[3] = {-7, -7, -7};
  int st = read({std::span<float>(v)});
  return status_line(st, " " + hex32(v[0]) + " " + hex32(v[1]) + " " + hex32(v[2]));
}

// The result part of a line matters only when the statement succeeded.
bool same(const std::string& ref, const std::string& mine) {
  // Two failed reads that left different values therefore agree, while a success never matches a
  // failure.
  if (ref.substr(0, 2) != mine.substr(0, 2)) return false;
  return ref.substr(0, 2) != " 0" || ref == mine;
}

// Whether v lies exactly halfway between two outputs with `digits` decimals (F) or
// significant digits (E).
bool is_tie(double v, int digits, bool fixed) {
  if (v == 0 || !std::isfinite(v)) return false;
  char buf[1300];
  std::string m;
  if (fixed) {
    // The last binary place of a double is at most 1074 decimals deep, so 1100 decimals show the
    // exact value. With fewer, printf could round the tail and make a false tie.
    std::snprintf(buf, sizeof buf, "%.1100f", std::fabs(v));
    std::string s(buf);
    size_t p = s.find('.');
    // The tail after the kept decimals decides. 0.125 with two decimals leaves 5000..., a tie,
    // while 0.126 leaves a tail that starts with 6.
    m = s.substr(p + 1 + static_cast<size_t>(digits));
  } else {
    std::snprintf(buf, sizeof buf, "%.1100e", std::fabs(v));
    std::string s(buf);
    s = s.substr(0, s.find('e'));
    // Without the point, the string is just the significant digits. 1.125 with three digits
    // becomes 1125000... and leaves 5000..., a tie.
    s.erase(1, 1);
    m = s.substr(static_cast<size_t>(digits));
  }
  return !m.empty() && m[0] == '5' && m.find_first_not_of('0', 1) == std::string::npos;
}

// The reference program, built when a Fortran compiler was found.
#ifdef KVN_UNIT_REFERENCE
const char* const kReferenceProgram = KVN_UNIT_REFERENCE;
#else
const char* const kReferenceProgram = nullptr;
#endif

// Collects cases and sends them to the reference program in one run, so thousands of comparisons
// cost a single process. A test first fills cases_ through the add functions and then calls
// run_and_compare once.
class Reference : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping in SetUp also keeps the test body from running, so the null program path is never
    // used.
    if (kReferenceProgram == nullptr)
      GTEST_SKIP() << "gfortran is missing: the reference program was not built, nothing is "
                      "compared (scripts/setup installs it)";
  }

  void add(const std::string& op, const std::string& fmt, const std::string& text) {
    cases_.push_back({op, fmt, text});
  }
  // digits and fixed must say the same as fmt, because the tie check does not parse the format. A
  // mismatch would drop the wrong values and let real ties through.
  void add_real(const std::string& fmt, float v, int digits, bool fixed) {
    if (!is_tie(v, digits, fixed)) add("WR", fmt, hex32(v));
  }
  void add_double(const std::string& fmt, double v, int digits, bool fixed) {
    if (!is_tie(v, digits, fixed)) add("WD", fmt, hex64(v));
  }

  void run_and_compare() {
    std::string input;
    for (const Case& c : cases_) {
      char head[16];
      // A case is sent as three lines: a head with the operation in 8 columns and the text length
      // in 4, then the format, then the text. The length is needed because a text may be empty or
      // end in blanks, which a line alone does not show reliably.
      std::snprintf(head, sizeof head, "%-8s%4zu", c.op.c_str(), c.text.size());
      input += std::string(head) + "\n" + c.fmt + "\n" + c.text + "\n";
    }
    testkit::ProgramRun run;
    run.program = kReferenceProgram;
    run.env = {{"PATH", "/usr/bin:/bin"}};
    run.input = input;
    testkit::ChildResult r = testkit::run_program(run);
    // After a failed run the lines cannot be matched to cases, so the comparison is not started.
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    std::string ref;
    size_t k = 0, differ = 0;
    // Answers carry no case number and are matched by order alone. One missing or extra line would
    // shift all later pairs.
    for (; k < cases_.size() && std::getline(lines, ref); ++k) {
      std::string mine = ours(cases_[k]);
      // The count goes up for every difference, but only the first 40 are printed, which keeps a
      // systematic fault readable.
      if (!same(ref, mine) && ++differ <= 40)
        ADD_FAILURE() << cases_[k].op << " " << cases_[k].fmt << " [" << cases_[k].text
                      << "]\n  gfortran: " << ref << "\n  ours:     " << mine;
    }
    // The loop also ends when the output runs out, and without this check the unanswered cases
    // would pass unnoticed.
    EXPECT_EQ(k, cases_.size()) << "the reference answered fewer cases";
    EXPECT_EQ(differ, 0u);
  }

  std::vector<Case> cases_;
  // The fixed seed makes a failure repeatable. Each test gets a new fixture and so starts from the
  // same state, whichever tests ran before it.
  std::mt19937 rng_{20260101};
};

TEST_F(Reference, OutputTable) {
  const int ints[] = {0, 1, -1, 7, 42, 999, -999, 1000, 12345, -12345, 2147483647, -2147483647};
  const char* ifmts[] = {"(I1)", "(I2)", "(I3)", "(I4)", "(I6)", "(I10)", "(I12)", "(I5.3)",
                         "(I3.0)", "(I6.6)", "(1X,I4,2X)", "(2(I3))"};
  for (int v : ints)
    for (const char* f : ifmts) add("WI", f, std::to_string(v));

  // The list includes values that strain the conversion: both zeros, 1e-40 as a subnormal,
  // 0.999999 and 9.9999, which gain a digit when rounded up, values near the single-precision
  // limit, and the infinities.
  const float reals[] = {0.0f, -0.0f, 0.5f, -0.5f, 1.0f, 1.5f, 2.25f, 3.14159f, -2.71828f,
                         99999.0f, -99999.0f, 123.456f, 0.001f, 0.000123f, 1e-10f, 1e10f,
                         6.02e23f, -1.6e-19f, 1e30f, 3.4e38f, 1e-40f, 0.999999f, 9.9999f,
                         HUGE_VALF, -HUGE_VALF};
  struct F {
    const char* fmt;
    int digits;
    bool fixed;
  };
  const F rfmts[] = {{"(F10.3)", 3, true},  {"(F10.2)", 2, true},   {"(F14.5)", 5, true},
                     {"(F8.0)", 0, true},   {"(F5.2)", 2, true},    {"(F4.2)", 2, true},
                     {"(F3.1)", 1, true},   {"(F20.10)", 10, true}, {"(E22.14)", 14, false},
                     {"(E12.4)", 4, false}, {"(E10.3)", 3, false},  {"(E12.4E3)", 4, false},
                     {"(E9.2)", 2, false},  {"(E8.2)", 2, false},   {"(D15.7)", 7, false},
                     {"(E10.3E1)", 3, false}};
  for (float v : reals)
    for (const F& f : rfmts) add_real(f.fmt, v, f.digits, f.fixed);
  // 1e-300 and 1e300 need three exponent digits, which tests both the form without a letter and
  // the explicit E3.
  const double doubles[] = {0.0, 1.0 / 3, -2.0 / 3, 1e-300, 1e300, 123456789.123456789, 0.1};
  const F dfmts[] = {{"(E26.18)", 18, false}, {"(F30.15)", 15, true}, {"(E22.14)", 14, false},
                     {"(D26.17)", 17, false}, {"(E12.3E3)", 3, false}};
  for (double v : doubles)
    for (const F& f : dfmts) add_double(f.fmt, v, f.digits, f.fixed);
  run_and_compare();
}

TEST_F(Reference, RandomOutput) {
  std::uniform_int_distribution<std::uint32_t> bits32;
  std::uniform_int_distribution<std::uint64_t> bits64;
  std::uniform_int_distribution<int> width(1, 30), small(0, 12), pick(0, 3);
  std::uniform_real_distribution<double> nice(-1e5, 1e5);
  for (int k = 0; k < 3000; ++k) {
    float v;
    // Even rounds take arbitrary bits, which reach subnormals, infinities and extreme exponents.
    // Such values seldom suit an F field, so odd rounds take numbers within 100000 and divide them
    // by up to 10 to the 5th.
    if (k % 2 == 0) {
      std::uint32_t b = bits32(rng_);
      std::memcpy(&v, &b, 4);
      if (std::isnan(v)) continue;
    } else {
      v = static_cast<float>(nice(rng_) / std::pow(10.0, small(rng_) % 6));
    }
    int w = width(rng_);
    // The decimals are capped at the width. Narrow fields remain and often overflow, so asterisks
    // are compared as well.
    int d = std::min(small(rng_), w);
    char fmt[32];
    switch (pick(rng_)) {
      case 0:
      case 1:
        std::snprintf(fmt, sizeof fmt, "(F%d.%d)", w, d);
        add_real(fmt, v, d, true);
        break;
      case 2:
        // At least one digit is forced, since E with zero digits cannot be written.
        std::snprintf(fmt, sizeof fmt, "(E%d.%d)", w, std::max(d, 1));
        add_real(fmt, v, std::max(d, 1), false);
        break;
      default:
        // 1 + d % 3 runs through exponent widths 1 to 3, so some exponents do not fit.
        std::snprintf(fmt, sizeof fmt, "(E%d.%dE%d)", w, std::max(d, 1), 1 + d % 3);
        add_real(fmt, v, std::max(d, 1), false);
        break;
    }
  }
  for (int k = 0; k < 1000; ++k) {
    std::uint64_t b = bits64(rng_);
    double v;
    std::memcpy(&v, &b, 8);
    if (std::isnan(v)) continue;
    if (k % 2) v = nice(rng_);
    int d = 1 + small(rng_);
    char fmt[32];
    // A sign, "0.", d digits and a four-column exponent need d + 7 columns, so this width leaves
    // one spare.
    std::snprintf(fmt, sizeof fmt, "(E%d.%d)", d + 8, d);
    add_double(fmt, v, d, false);
    std::snprintf(fmt, sizeof fmt, "(F%d.%d)", d + 12, d);
    add_double(fmt, v, d, true);
  }
  std::uniform_int_distribution<int> any_int;
  for (int k = 0; k < 500; ++k) {
    int w = 1 + small(rng_);
    // The shift of 0 to 24 bits spreads the values over many lengths. With widths from 1 to 13,
    // both padded and overflowing fields occur.
    add("WI", "(I" + std::to_string(w) + ")", std::to_string(any_int(rng_) >> small(rng_) * 2));
  }
  run_and_compare();
}

TEST_F(Reference, InputTable) {
  struct In {
    const char* fmt;
    const char* text;
  };
  const In reals[] = {
      {"(F14.0)", "2"}, {"(F14.0)", "       2.50000   :   7"}, {"(F14.0)", ""},
      {"(F7.2)", "  1 2 3"}, {"(F5.0)", "1.5E2"}, {"(F6.0)", "1.5D+2"}, {"(F4.0)", "15-1"},
      {"(F5.0)", " -.25"}, {"(F5.3)", "12345"}, {"(E10.3)", "1.0e5"}, {"(F20.0)", "3."},
      {"(F10.0)", "+1.5"}, {"(F10.0)", "1e-3"}, {"(F12.0)", "   -0.5e+1 "},
      {"(F10.0)", "0.1"}, {"(F16.0)", "1.17549435E-38"}, {"(F10.0)", "7,8"}, {"(F3.0)", "abc"},
      {"(F4.0)", "1.0E"}, {"(F8.3)", "   12345"}, {"(F8.3)", "1234.5678"},
      {"(F10.0)", "1.5 E 2"}, {"(F10.2)", "+12"}, {"(F10.0)", "1.e1"}, {"(F10.0)", "1+"},
      {"(F20.0)", "3.4028235e38"}, {"(F20.0)", "1e-45"}, {"(F20.0)", "1e-50"}, {"(F10.0)", "Inf"},
      {"(F10.0)", "-Infinity"}, {"(E12.0)", "0.5E-2"}, {"(F10.1)", "1.5Q1"},
  };
  // Each text is read as single and as double, because rounding and range differ: 1e-50 is an
  // ordinary double but lies below the smallest single.
  for (const In& c : reals) {
    add("RR", c.fmt, c.text);
    add("RD", c.fmt, c.text);
  }
  // 2147483647 and -2147483648 are the ends of the int range, and 2147483648 is one past it. The
  // last case skips one column and reads 87 out of 9876.
  const In ints[] = {{"(I3)", "12"}, {"(I4)", " -7"}, {"(I2)", "+0"}, {"(I5)", "  1 2"},
                     {"(I3)", ""}, {"(I3)", "1.5"}, {"(I10)", "2147483647"},
                     {"(I11)", "-2147483648"}, {"(I10)", "2147483648"}, {"(I4)", "12,3"},
                     {"(I3)", "  -"}, {"(I2)", "1x"}, {"(1X,I2)", "9876"}};
  for (const In& c : ints) add("RI", c.fmt, c.text);
  // These cover the separators of list input: "2*7" repeats a value, "," gives a null value, and
  // "/" ends the read and leaves the item unchanged.
  const char* list1[] = {"1.5e1", "2d0", ".5", "1.0+1", "+3", "1,", ",", "2*7", " 7 / ", "/",
                         "Infinity", "-inf", "1.5 tail", "  3  ", "abc", "1.0E", "", "0.1",
                         "1e-45", "12 13", "'4'", "2*", "3.40282347E+38"};
  for (const char* t : list1) {
    add("LR", "", t);
    add("LD", "", t);
  }
  const char* listi[] = {"12", "-3", "+4", "1.5", "2*5", "x", "2147483647", "7,", ",7"};
  for (const char* t : listi) add("LI", "", t);
  // With three items the position of a null value matters. "2*,3" skips two items and sets the
  // third, "3*1.5" sets all three, and "1 2 / 9" stops before the 9.
  const char* list3[] = {"1,,3", ",2,3", "2*,3", "1 2 / 9", "1 2", "3*1.5", "1\t2\t3",
                         "1 , 2 , 3", "1,2,3,4", "1 2,,", "2*1,", "  ,  ,  3"};
  for (const char* t : list3) add("L3", "", t);
  run_and_compare();
}

TEST_F(Reference, RandomInput) {
  std::uniform_int_distribution<int> ndig(1, 12), expo(-40, 38), d6(0, 6), pick(0, 9), pad(0, 3);
  std::uniform_int_distribution<int> digit(0, 9);
  for (int k = 0; k < 3000; ++k) {
    std::string s;
    if (pick(rng_) < 3) s += pick(rng_) < 5 ? "-" : "+";
    int n = ndig(rng_);
    // -1 matches no digit index, so about a fifth of the numbers have no point. A value of n puts
    // the point after the last digit, and as n is at least 1, a lone point never arises.
    int point = pick(rng_) < 2 ? -1 : std::uniform_int_distribution<int>(0, n)(rng_);
    for (int i = 0; i < n; ++i) {
      if (i == point) s += '.';
      s += static_cast<char>('0' + digit(rng_));
    }
    if (point == n) s += '.';
    int e = expo(rng_);
    // The part before the exponent is kept aside so that the size check below can attach e in one
    // uniform spelling.
    std::string mantissa = s;
    switch (pick(rng_) % 4) {
      case 0: e = 0; break;
      case 1: s += "E" + std::to_string(e); break;
      case 2: s += "d" + std::to_string(e); break;
      // Without a letter the sign is what starts the exponent: 12 with exponent 5 must be written
      // 12+5, since 125 would be another number.
      default: s += (e < 0 ? "" : "+") + std::to_string(e); break;
    }
    // Values beyond single precision are left out (see the head of this file).
    double approx = std::strtod((mantissa + "e" + std::to_string(e)).c_str(), nullptr);
    // The bound also holds for the formatted reads, because implied decimals can only make a value
    // smaller.
    if (std::fabs(approx) > 3.0e38) continue;
    add("LR", "", s);
    add("LD", "", s);
    std::string field = std::string(static_cast<size_t>(pad(rng_)), ' ') + s;
    // About one field in ten gets a blank inserted near its front, which may fall between digits.
    // The list-directed cases use s without it, since there a blank would split the value.
    if (pick(rng_) == 0) field.insert(static_cast<size_t>(pad(rng_)) % field.size(), " ");
    // The width exceeds the text by up to 3 columns, so some fields run past the end of the
    // record.
    std::string fmt = "(F" + std::to_string(field.size() + static_cast<size_t>(pad(rng_))) + "." +
                      std::to_string(d6(rng_)) + ")";
    add("RR", fmt, field);
    add("RD", fmt, field);
  }
  std::uniform_int_distribution<int> any_int;
  for (int k = 0; k < 500; ++k) {
    std::string t = std::to_string(any_int(rng_) >> d6(rng_) * 4);
    // any_int yields no negative numbers by default, so the minus sign is added here and cannot be
    // doubled.
    if (pick(rng_) < 3) t = "-" + t;
    std::string field = std::string(static_cast<size_t>(pad(rng_)), ' ') + t;
    add("RI", "(I" + std::to_string(field.size() + static_cast<size_t>(pad(rng_))) + ")", field);
    add("LI", "", t);
  }
  run_and_compare();
}

}  // namespace
