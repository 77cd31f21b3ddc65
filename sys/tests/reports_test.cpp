/*
 * Runs the reporting calls with chosen switches and compares their exact output. Calls that print
 * or end the process run in a child, whose exit status, stdout and stderr come back to the test.
 * The text formatting and the switches' return values are checked by direct calls in the test
 * process.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/exit_handlers.h"
#include "sys/reports.h"
#include "tests/support/child_process.h"

namespace {

using testkit::run_in_child;

void handler_line() { std::fputs("handler\n", stdout); }

TEST(ReportHooks, WhereEachTextGoes) {
  struct Case {
    int quiet, trace;
    const char* out;
    const char* err;
  };
  // Trace wins over quiet: with trace on, both texts go to stdout. With it off, the trace text is
  // dropped and the warning goes to stderr unless quiet is set.
  const Case cases[] = {
      {0, 0, "", "warn\n"},
      {1, 0, "", ""},
      {0, 1, "warn\ntrace\n", ""},
      {1, 1, "warn\ntrace\n", ""},
  };
  for (const Case& c : cases) {
    auto r = run_in_child([&] {
      sys::set_quiet(c.quiet);
      sys::set_trace(c.trace);
      sys::warn("warn");
      sys::trace("trace");
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out) << c.quiet << c.trace;
    EXPECT_EQ(r.err, c.err) << c.quiet << c.trace;
  }
}

TEST(ReportHooks, FatalEndsWithMinusOneThroughTheExitHandlers) {
  for (int trace : {0, 1}) {
    auto r = run_in_child([&] {
      // Quiet is on in both rounds, yet the fatal text still appears; trace only chooses the
      // stream.
      sys::set_quiet(1);
      sys::set_trace(trace);
      platform::register_exit_handler(handler_line);
      sys::fatal("it broke");
    });
    // An exit status keeps only the low eight bits, so -1 arrives as 255.
    EXPECT_EQ(r.status, 255);
    if (trace) {
      EXPECT_EQ(r.out, "it broke\nhandler\n");
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_EQ(r.out, "handler\n");
      EXPECT_EQ(r.err, "it broke\n");
    }
  }
}

TEST(ReportHooks, SwitchesReturnThePreviousSetting) {
  // The 5 reads back as 1: the switch keeps on or off, not the number. Putting q0 back leaves the
  // setting as it was for later tests in this process.
  int q0 = sys::set_quiet(5);
  EXPECT_EQ(sys::set_quiet(0), 1);
  EXPECT_EQ(sys::set_quiet(q0), 0);
  int t0 = sys::set_trace(1);
  EXPECT_EQ(sys::set_trace(t0), 1);
}

TEST(Errfat, SubstitutesValuesInOrder) {
  struct Case {
    const char* text;
    std::vector<int> values;
    const char* expect;
  };
  const Case cases[] = {
      {"index=% > max=%", {12, 10}, "index=12 > max=10"},
      {"%", {-5}, "-5"},
      {"mode=%", {7}, "mode=7"},
      {"  blanks kept  ", {}, "  blanks kept  "},
      {"only % of %", {1}, "only 1 of %"},        // no value left for the second mark
      {"big %", {-2147483647 - 1}, "big *********"},  // does not fit nine columns
      {"% and %", {123456789, 0}, "123456789 and 0"},
  };
  for (const Case& c : cases) EXPECT_EQ(sys::errfat_text(c.text, c.values), c.expect) << c.text;
}

TEST(Errfat, LongTextIsCutCleanly) {
  std::string text(300, 'x');
  text[10] = '%';
  const int v[1] = {123};
  std::string w = sys::errfat_text(text, v);
  // With 123 in place of the mark the text would be 302 characters long; it is cut to 198. The
  // mark stood at index 10, so two x come before the digits in the piece taken from index 8.
  EXPECT_EQ(w.size(), 198u);
  EXPECT_EQ(w.substr(8, 6), "xx123x");
}

TEST(Errfat, ConsoleLinesAndPlainStop) {
  auto r = run_in_child([] { sys::errfa1("opensq", "mode=%", 7); });
  // Unlike sys::fatal, this stop ends with status 0.
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, " Fatal error in opensq : \n mode=7\n Program terminated.\nStop - Program terminated.\n");
  r = run_in_child([] {
    const int v[2] = {12, 10};
    // A blank routine name leaves out the "Fatal error in" line.
    sys::errfat("   ", "index=% > max=%", v);
  });
  EXPECT_EQ(r.out, " index=12 > max=10\n Program terminated.\nStop - Program terminated.\n");
}

TEST(Errtab, StopsOnlyPastTheMaximum) {
  auto r = run_in_child([] {
    // An index equal to the maximum still fits, so this call returns; 11 against 10 stops the
    // child.
    sys::errtab("rt", "PTS", 10, 10);
    std::fputs("still here\n", stdout);
    sys::errtab("rt", "PTS", 10, 11);
  });
  EXPECT_EQ(r.out,
            "still here\n Fatal error in rt : \n Table PTS overflow, index=11 > max=10\n Program terminated.\n"
            "Stop - Program terminated.\n");
}

}  // namespace
