/*
 * Lets four processes append 250 records each to one store file, then walks the record chain in
 * the parent and expects 1000 different texts. A text joins the writer's number and its own count,
 * such as p2-17, so a lost or doubled record changes the totals. The parent reads the file only
 * after all four children have ended.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/os_bridge.h"
#include "sys/record_fields.h"
#include "sys/record_files.h"
#include "sys/toolpath_info.h"
#include "sys/zone_store.h"
#include "tests/support/zone_sandbox.h"

namespace {

// Starts one child per function at once and waits for all; true when every child ended with 0.
bool run_children(const std::vector<std::function<int()>>& fns) {
  std::vector<pid_t> pids;
  for (const auto& fn : fns) {
    const pid_t pid = ::fork();
    // _exit skips the exit handlers and the unflushed output the child copied from the test
    // process.
    if (pid == 0) ::_exit(fn());
    pids.push_back(pid);
  }
  bool ok = true;
  for (pid_t pid : pids) {
    int st = 0;
    // A signal can interrupt the wait, so it is repeated.
    while (::waitpid(pid, &st, 0) < 0) {
    }
    // A child killed by a signal counts as failed too. The loop goes on after a failure, so that
    // the other children are still waited for.
    ok = ok && WIFEXITED(st) && WEXITSTATUS(st) == 0;
  }
  return ok;
}

// Walks the whole chain of a store file and returns the texts of its records.
std::vector<std::string> texts_of(const std::string& file, int& count) {
  std::vector<std::string> out;
  int unit = 0, st = 0;
  sys::fbopens(unit, file, 1, st);
  EXPECT_EQ(st, 0);
  count = sys::fb_record_count(unit);
  sys::RawRecord r;
  for (int n = 1; n <= count; ++n) {
    // 1 starts at the first record and 0 goes on to the next. A broken chain ends the loop early,
    // leaving fewer texts than count.
    if (sys::rwseq_raw(unit, n == 1 ? 1 : 0, r) != 0) break;
    // values[3] is the length of the text, which starts at values[4].
    out.emplace_back(r.values.begin() + 4, r.values.begin() + 4 + r.values[3]);
  }
  sys::fb_close(unit);
  return out;
}

class StoreConcurrency : public ::testing::Test {
 protected:
  testkit::ZoneSandbox box;
  void SetUp() override {
    // Must come before the fork, as the children inherit this process's environment.
    box.apply_env_here();
  }
  void check(const std::string& file) {
    int count = 0;
    const auto texts = texts_of(platform::system_path((box.zone() / file).string()), count);
    EXPECT_EQ(count, 1000);
    ASSERT_EQ(texts.size(), 1000u);  // the chain walks to the end
    const std::set<std::string> unique(texts.begin(), texts.end());
    EXPECT_EQ(unique.size(), 1000u);  // nothing lost, nothing doubled
  }
};

TEST_F(StoreConcurrency, FourProcessesAppendToTheZone) {
  std::vector<std::function<int()>> fns;
  for (int p = 0; p < 4; ++p) {
    fns.push_back([p] {
      for (int i = 0; i < 250; ++i) {
        int n = 0;
        // n goes in as 0 to append and comes back as the record number; below 1 the append failed
        // and the child reports it through its exit status.
        sys::zput_c(n, 31, ("p" + std::to_string(p) + "-" + std::to_string(i)).c_str());
        if (n < 1) return 1;
      }
      return 0;
    });
  }
  ASSERT_TRUE(run_children(fns));
  check("zone.inf");
  // A lock left behind would hold up the next writer until it counted as stale.
  EXPECT_FALSE(box.exists(box.zone() / "zone.lck"));
}

TEST_F(StoreConcurrency, FourProcessesAppendToAToolpathFile) {
  std::vector<std::function<int()>> fns;
  for (int p = 0; p < 4; ++p) {
    fns.push_back([p] {
      for (int i = 0; i < 250; ++i) {
        int n = 0;
        sys::jnlput_c(12, n, 41, ("p" + std::to_string(p) + "-" + std::to_string(i)).c_str());
        if (n < 1) return 1;
      }
      return 0;
    });
  }
  ASSERT_TRUE(run_children(fns));
  check("outil12.inf");
  EXPECT_FALSE(box.exists(box.zone() / "outil12.lck"));
}

}  // namespace
