/*
 * Pins the exact console bytes of the progress bar and the count of stars it remembers between
 * calls. Call sequences run in a child process, so that remembered count cannot leak from one case
 * into the next, and the captured output is compared with strings built from the scale line and
 * the star runs.
 */
#include "utils/progress_bar.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/child_process.h"

namespace {

// Expected only where a sequence calls with done = 0; the cases that begin with another count show
// no scale.
const std::string kScale = "\r 10-20-30-40-50-60-70-80-90-100%\n\n";

// The closing carriage return leaves the cursor at the line start, so a longer run overwrites this
// one.
std::string stars(int n) { return "\r " + std::string(n, '*') + "\r"; }

// The console bytes of a sequence of (total, done) calls, from a fresh process.
std::string bar_output(const std::vector<std::pair<int, int>>& calls) {
  auto r = testkit::run_in_child([&] {
    for (const auto& [total, done] : calls) utils::show_progress(total, done);
  });
  EXPECT_EQ(r.status, 0);
  return r.out;
}

struct BarCase {
  const char* what;
  std::vector<std::pair<int, int>> calls;
  std::string expected;
};

TEST(ProgressBar, ConsoleBytes) {
  // Stars are the magnitude of done * 30 / total, rounded down: of 90, both 3 and 5 give 1, so the
  // second call prints nothing.
  const std::vector<BarCase> cases = {
      {"total 90: 3 gives one star, 5 nothing more, 90 the whole bar",
       {{90, 0}, {90, 3}, {90, 5}, {90, 90}},
       kScale + stars(1) + stars(30) + "\n\n"},
      {"done = total right after the start", {{10, 0}, {10, 10}}, kScale + stars(30) + "\n\n"},
      {"a total of 0 counts as 1", {{0, 0}, {0, 1}}, kScale + stars(30) + "\n\n"},
      {"a negative total counts as 1", {{-5, 2}}, stars(30) + "\n\n"},
      {"a negative done draws its magnitude", {{90, -6}}, stars(2)},
      {"a done past total is capped at 30 stars", {{10, 25}}, stars(30) + "\n\n"},
      {"after a complete bar a new run starts without a scale line",
       {{30, 0}, {30, 30}, {30, 15}},
       kScale + stars(30) + "\n\n" + stars(15)},
      {"the run grows by redrawing all of it", {{3, 0}, {3, 1}, {3, 2}},
       kScale + stars(10) + stars(20)},
      {"a restart resets the drawn count", {{3, 0}, {3, 2}, {3, 0}, {3, 1}},
       kScale + stars(20) + kScale + stars(10)},
  };
  for (const auto& c : cases) EXPECT_EQ(bar_output(c.calls), c.expected) << c.what;
}

TEST(ProgressBar, ProductOfLargeCountsDoesNotOverflow) {
  // 100 million of 200 million: done * 30 is beyond 32 bits.
  EXPECT_EQ(bar_output({{200000000, 100000000}}), stars(15));
}

TEST(ProgressBar, DrawnCountFollowsTheBar) {
  utils::reset_progress();
  auto r = testkit::run_in_child([] {
    utils::show_progress(60, 0);
    utils::show_progress(60, 20);
    if (utils::progress_drawn() != 10) std::_Exit(1);
    utils::show_progress(60, 60);
    // Completing the bar sets the count back to 0; the exit status tells which check failed.
    if (utils::progress_drawn() != 0) std::_Exit(2);
  });
  EXPECT_EQ(r.status, 0);
}

TEST(ProgressBar, CarriageReturn) {
  auto r = testkit::run_in_child([] { utils::progress_cr(); });
  EXPECT_EQ(r.out, "\r");
}

}  // namespace
