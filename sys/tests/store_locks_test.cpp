#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/os_bridge.h"
#include "sys/lock_files.h"
#include "sys/record_files.h"
#include "sys/status_codes.h"
#include "sys/toolpath_info.h"
#include "sys/zone_store.h"
#include "tests/support/child_process.h"
#include "tests/support/lock_clock.h"
#include "tests/support/zone_sandbox.h"

// The zone store and the toolpath files under their lock files, with other processes (real
// ones, or lock files left as another process would leave them) around.
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// A lock as a process that no test runs leaves it.
const std::string kForeign = std::string("999999999") + '\0';

int abandon_at_once(void*, const char*, int seconds) { return seconds >= 0 ? 1 : 0; }

// A child started now that first waits until go() is called, so that it inherits none of the
// store state the parent builds afterwards. Its result is what fn returns.
class Waiter {
 public:
  Waiter(const fs::path& result, std::function<std::string()> fn) : result_(result) {
    if (::pipe(pipe_) != 0) std::abort();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(pipe_[1]);
      char c;
      while (::read(pipe_[0], &c, 1) < 0) {
      }
      const std::string out = fn();
      if (std::FILE* f = std::fopen(result_.c_str(), "wb")) {
        std::fwrite(out.data(), 1, out.size(), f);
        std::fclose(f);
      }
      ::_exit(0);
    }
    ::close(pipe_[0]);
  }
  ~Waiter() { wait(); }
  void go() {
    if (pipe_[1] >= 0) {
      const char c = 'g';
      (void)!::write(pipe_[1], &c, 1);
      ::close(pipe_[1]);
      pipe_[1] = -1;
    }
  }
  // Waits for the child and returns its result.
  std::string wait() {
    go();
    if (pid_ > 0) {
      int st = 0;
      while (::waitpid(pid_, &st, 0) < 0) {
      }
      pid_ = -1;
    }
    std::string out;
    if (std::FILE* f = std::fopen(result_.c_str(), "rb")) {
      char buf[256];
      size_t n = std::fread(buf, 1, sizeof buf, f);
      out.assign(buf, n);
      std::fclose(f);
    }
    return out;
  }

 private:
  fs::path result_;
  int pipe_[2] = {-1, -1};
  pid_t pid_ = -1;
};

class StoreLocks : public ::testing::Test {
 protected:
  testkit::ZoneSandbox box;
  void SetUp() override { box.apply_env_here(); }
  void TearDown() override {
    sys::set_lock_callback(nullptr, nullptr);
    int st = 0;
    sys::zrels(st);
    sys::jrels(st);
    sys::fb_close_all();
  }
  std::string read(const char* f) { return box.read(box.zone() / f); }
  bool has(const char* f) { return box.exists(box.zone() / f); }
  void foreign(const char* f) { box.write(box.zone() / f, kForeign); }
  std::string own() const { return std::to_string(::getpid()) + '\0'; }
};

TEST_F(StoreLocks, AStaleForeignLockIsTakenOver) {
  foreign("zone.lck");
  int n = 0;
  {
    testkit::SimulatedLockClock clock;
    sys::zputcn(n, 4);
    EXPECT_GT(clock.waited_ms(), 9000);  // unchanged for more than 9 seconds, in whole seconds
    EXPECT_LE(clock.waited_ms(), 10200);
  }
  EXPECT_EQ(n, 1);
  EXPECT_FALSE(has("zone.lck"));
  std::int32_t v = 0;
  n = 0;
  sys::zgetcn(n, v);
  EXPECT_EQ(v, 4);
}

TEST_F(StoreLocks, WithoutTheLockNothingIsWritten) {
  int n = 0;
  sys::zputcn(n, 1);
  n = 0;
  sys::jputco(12, n, 5, 6);
  const std::string zone = read("zone.inf"), tool = read("outil12.inf");
  foreign("zone.lck");
  foreign("outil12.lck");
  sys::set_lock_callback(abandon_at_once, nullptr);

  struct Case {
    const char* what;
    std::function<int()> call;
  } cases[] = {
      {"append", [] { int m = 0; sys::zputcn(m, 2); return m; }},
      {"rewrite", [] { int m = 1; sys::zputcn(m, 3); return m; }},
      {"reuse", [] { int m = -1; sys::zputcn(m, 3); return m; }},
      {"delete", [] { int m = 1; sys::zdelcn(m); return m; }},
      {"delete all", [] { int m = 0; sys::zdelcn(m); return m; }},
      {"delete the zone", [] { int m = 0; sys::zdel(m, -1); return m; }},
      {"hold", [] { int st = 0; sys::zhold_c(st); return st; }},
      {"memory mode", [] { int st = 0; sys::memzone_begin(st); return st; }},
      {"toolpath append", [] { int m = 0; sys::jputco(12, m, 7, 8); return m; }},
      {"toolpath delete", [] { int m = 1; sys::jdelco(12, m); return m; }},
      {"toolpath file", [] { return sys::jnl_delete_file(12); }},
      {"toolpath hold", [] { int st = 0; sys::jhold_c(12, st); return st; }},
      {"toolpath memory mode", [] { return sys::jnlmem_begin(12); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.call(), sys::kFileMissing);
    EXPECT_EQ(read("zone.inf"), zone);
    EXPECT_EQ(read("outil12.inf"), tool);
    EXPECT_EQ(read("zone.lck"), kForeign);  // nobody removes a lock it does not hold
    EXPECT_EQ(read("outil12.lck"), kForeign);
  }
  EXPECT_EQ(sys::fb_open_count(), 0);

  // A get reads without the lock.
  std::int32_t v = 0, w = 0;
  n = 0;
  sys::zgetcn(n, v);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(v, 1);
  n = 0;
  sys::jgetco(12, n, v, w);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(w, 6);
  EXPECT_EQ(read("zone.lck"), kForeign);
}

TEST_F(StoreLocks, AHoldStaysFreshWhileAnotherProcessWaits) {
  Waiter other(box.root() / "result", [] {
    auto start = Clock::now();
    int n = 0;
    sys::zputcn(n, 2);
    return std::to_string(n) + " " + std::to_string(static_cast<int>(seconds_since(start)));
  });
  int st = 0;
  EXPECT_EQ(sys::zhold_c(st), 1);
  int n = 0;
  sys::zputcn(n, 1);
  EXPECT_EQ(n, 1);
  other.go();
  platform::sleep_ms(12000);  // longer than a lock may stay unchanged
  EXPECT_EQ(read("zone.lck"), own());
  n = 0;
  sys::zputcn(n, 3);  // still held: the other process has not come in
  EXPECT_EQ(n, 2);
  sys::zrels(st);
  const std::string result = other.wait();
  EXPECT_EQ(result.substr(0, 2), "3 ");  // it came in after the release, appending
  EXPECT_GE(std::stoi(result.substr(2)), 11);
  EXPECT_FALSE(has("zone.lck"));
  int unit = 0;
  sys::fbopens(unit, platform::system_path((box.zone() / "zone.inf").string()), 1, st);
  EXPECT_EQ(sys::fb_record_count(unit), 3);
  sys::fb_close(unit);
}

TEST_F(StoreLocks, AHoldWhoseLockIsGoneTakesItAgain) {
  int st = 0;
  ASSERT_EQ(sys::zhold_c(st), 1);
  EXPECT_EQ(read("zone.lck"), own());
  fs::remove(box.zone() / "zone.lck");  // removed by another process that took it for stale
  int n = 0;
  sys::zputcn(n, 1);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(read("zone.lck"), own());

  // Taken by another process meanwhile: the hold ends and nothing is written.
  fs::remove(box.zone() / "zone.lck");
  foreign("zone.lck");
  sys::set_lock_callback(abandon_at_once, nullptr);
  n = 0;
  sys::zputcn(n, 2);
  EXPECT_EQ(n, sys::kFileMissing);
  EXPECT_EQ(read("zone.lck"), kForeign);
  EXPECT_EQ(sys::fb_open_count(), 0);  // the hold ended, its own record written out
  int unit = 0;
  sys::fbopens(unit, platform::system_path((box.zone() / "zone.inf").string()), 1, st);
  EXPECT_EQ(sys::fb_record_count(unit), 1);
  sys::fb_close(unit);
}

TEST_F(StoreLocks, AToolpathHoldWhoseLockIsTakenEnds) {
  int st = 0;
  sys::jhold(5, st);
  ASSERT_EQ(st, 0);
  fs::remove(box.zone() / "outil5.lck");
  foreign("outil5.lck");
  sys::set_lock_callback(abandon_at_once, nullptr);
  int n = 0;
  sys::jputco(5, n, 1, 2);
  EXPECT_EQ(n, sys::kFileMissing);
  EXPECT_EQ(sys::jnl_lock_slot(5), -1);
  EXPECT_EQ(read("outil5.lck"), kForeign);
  fs::remove(box.zone() / "outil5.lck");  // its owner is done
  sys::jhold(5, st);  // held anew, not taken for still held
  EXPECT_EQ(st, 0);
  EXPECT_EQ(read("outil5.lck"), own());
  EXPECT_EQ(sys::jnl_lock_slot(5), 0);
}

TEST_F(StoreLocks, LockFileNames) {
  struct Case {
    int numtool;
    const char* info;
    const char* lock;
  } cases[] = {{12, "outil12.inf", "outil12.lck"}, {30012, "outil12.3.inf", "outil30012.lck"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.numtool);
    int st = 0;
    sys::jhold(c.numtool, st);
    ASSERT_EQ(st, 0);
    EXPECT_TRUE(has(c.info));
    EXPECT_EQ(read(c.lock), own());
    EXPECT_EQ(sys::jnl_lock_slot(c.numtool), 0);
    sys::jrels(st);
    EXPECT_EQ(st, 0);
    EXPECT_FALSE(has(c.lock));
    EXPECT_FALSE(has(c.info));  // nothing was put into it
    EXPECT_EQ(sys::jnl_lock_slot(c.numtool), -1);
  }
  int st = 0;
  EXPECT_EQ(sys::zhold_c(st), 1);
  EXPECT_EQ(read("zone.lck"), own());
  sys::zrels(st);
  EXPECT_FALSE(has("zone.lck"));
  EXPECT_FALSE(has("zone.inf"));
}

TEST_F(StoreLocks, HoldsEndAtExitWhicheverStoreCameFirst) {
  auto r = testkit::run_in_child([] {
    int n = 0;
    sys::zputcn(n, 1);  // the zone store first, the toolpath store later
    int st = 0;
    sys::jhold(12, st);
    n = 0;
    sys::jputco(12, n, 1, 2);
    sys::zhold(st);
  });  // a normal end: every hold is ended by the exit handlers
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(has("zone.lck"));
  EXPECT_FALSE(has("outil12.lck"));
  const std::string tool = read("outil12.inf");
  ASSERT_EQ(tool.size(), 160u + 4 + 16 + 3 + 8);
  EXPECT_EQ(tool[16], 1);    // one record
  EXPECT_EQ(tool[156], 0);   // closed by its store, not left to the record files' handler
}

}  // namespace
