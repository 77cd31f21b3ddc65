#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/os_bridge.h"
#include "sys/lock_files.h"
#include "tests/support/child_process.h"
#include "tests/support/lock_clock.h"
#include "tests/support/zone_sandbox.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// A process id that no process of this test has.
constexpr const char* kForeignPid = "999999999";

class Locks : public ::testing::Test {
 protected:
  testkit::ZoneSandbox box;
  std::string name(const std::string& file) const { return platform::system_path((box.zone() / file).string()); }
  std::string own_content() const { return std::to_string(::getpid()) + std::string(1, '\0'); }
  void foreign(const std::string& file) const { box.write("zone/" + file, std::string(kForeignPid) + '\0'); }
  // Sets the lock file's time seconds into the past.
  void age(const std::string& file, int seconds) const {
    const std::time_t t = std::time(nullptr) - seconds;
    struct utimbuf times = {t, t};
    ASSERT_EQ(::utime((box.zone() / file).c_str(), &times), 0);
  }
  void TearDown() override {
    sys::set_lock_callback(nullptr, nullptr);
    sys::set_wait_callback(nullptr, nullptr);
  }
};

TEST_F(Locks, OwnLock) {
  const std::string lock = name("zone.lck");
  int outcome = -1;
  sys::LockToken token = sys::lock_file(lock, outcome);
  EXPECT_EQ(outcome, sys::kLockTaken);
  EXPECT_NE(token, 0);
  EXPECT_EQ(box.read("zone/zone.lck"), own_content());
  EXPECT_EQ(token, *platform::modification_time(lock));
  EXPECT_EQ(sys::lock_check(lock, ::getpid()), token);
  EXPECT_EQ(sys::lock_check(lock, 1), 0);
  EXPECT_GE(sys::lock_try(lock), 0);

  // Taken again at once: the file holds the own id.
  auto start = Clock::now();
  sys::LockToken again = sys::lock_file(lock, outcome);
  EXPECT_EQ(outcome, sys::kLockTaken);
  EXPECT_GE(again, token);
  EXPECT_LT(seconds_since(start), 1.0);
  EXPECT_EQ(sys::lock_valid(lock, token), 1);
  EXPECT_EQ(sys::lock_valid(lock, 0), 0);

  sys::unlock_file(lock, outcome);
  EXPECT_EQ(outcome, 1);
  EXPECT_FALSE(box.exists("zone/zone.lck"));
  EXPECT_EQ(sys::lock_valid(lock, token), 0);
  sys::unlock_file(lock, outcome);
  EXPECT_EQ(outcome, 2);
}

TEST_F(Locks, ValidityOfAForeignToken) {
  foreign("t.lck");
  const std::string lock = name("t.lck");
  const std::time_t t = 1700000000;
  struct utimbuf times = {t, t};
  ASSERT_EQ(::utime((box.zone() / "t.lck").c_str(), &times), 0);
  EXPECT_EQ(sys::lock_valid(lock, t), 1);
  EXPECT_EQ(sys::lock_valid(lock, t - 5), 1);
  EXPECT_EQ(sys::lock_valid(lock, t - 6), 0);
  EXPECT_EQ(sys::lock_valid(lock, t - 7), 0);
  EXPECT_EQ(sys::lock_valid(lock, t + 100), 1);  // an earlier time passes
  EXPECT_EQ(sys::lock_valid(name("none.lck"), t), 0);
}

int abandon_after_two(void* user, const char*, int seconds) {
  auto* calls = static_cast<std::vector<int>*>(user);
  calls->push_back(seconds);
  return seconds >= 2 ? 1 : 0;
}

TEST_F(Locks, ForeignFreshLockIsWaitedFor) {
  foreign("f.lck");
  const std::string lock = name("f.lck");
  EXPECT_EQ(sys::lock_try(lock), -1);
  std::vector<int> calls;
  sys::set_lock_callback(abandon_after_two, &calls);
  int outcome = -1;
  auto start = Clock::now();
  EXPECT_EQ(sys::lock_file(lock, outcome), 0);
  EXPECT_EQ(outcome, sys::kLockAbandoned);
  EXPECT_GE(seconds_since(start), 1.0);  // the clock counts whole seconds
  EXPECT_LT(seconds_since(start), 4.0);
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls.front(), 0);
  EXPECT_EQ(calls.back(), -3);
  for (size_t i = 1; i + 1 < calls.size(); ++i) EXPECT_GT(calls[i], calls[i - 1]);  // once a second at most
  EXPECT_EQ(box.read("zone/f.lck"), std::string(kForeignPid) + '\0');
}

struct Release {
  fs::path file;
  bool done = false;
};

int take_over_and_abandon(void* user, const char*, int) {
  auto* r = static_cast<Release*>(user);
  if (r->done) return 0;
  r->done = true;
  fs::remove(r->file);  // the owner releases it just as the waiter gives up
  return 1;
}

TEST_F(Locks, AGiveUpWhoseLastAttemptTookTheLockReportsItTaken) {
  foreign("g.lck");
  Release release{box.zone() / "g.lck"};
  sys::set_lock_callback(take_over_and_abandon, &release);
  int outcome = -1;
  sys::LockToken token = sys::lock_file(name("g.lck"), outcome);
  EXPECT_EQ(outcome, sys::kLockTaken);
  EXPECT_NE(token, 0);
  EXPECT_EQ(box.read("zone/g.lck"), own_content());
  sys::unlock_file(name("g.lck"), outcome);
}

TEST_F(Locks, StaleLockIsTakenOver) {
  // The waits run on the simulated clock: more than 9 whole seconds of it pass before a lock
  // left unchanged is removed, whatever the phase of the second the wait begins in, and however
  // old the lock file already is (its time only tells whether its holder touches it).
  using LockFn = sys::LockToken (*)(std::string_view, int&);
  struct Form {
    const char* what;
    LockFn lock;
    const char* file;
    std::string content;
  } forms[] = {
      {"newer", [](std::string_view n, int& o) { return sys::lock_file(n, o); }, "s.lck", own_content()},
      {"older", [](std::string_view n, int& o) { return sys::lock_file_old(n, o); }, "old.lck",
       std::to_string(::getpid())},
  };
  struct Start {
    int phase_ms;     // into the second of the simulated clock
    int age_seconds;  // of the lock file's time when the wait begins
  } starts[] = {{0, 0}, {800, 0}, {0, 3600}, {500, 3600}};
  for (const Form& f : forms) {
    for (const Start& s : starts) {
      SCOPED_TRACE(std::string(f.what) + ", phase " + std::to_string(s.phase_ms) + " ms, age " +
                   std::to_string(s.age_seconds) + " s");
      foreign(f.file);
      if (s.age_seconds > 0) age(f.file, s.age_seconds);
      testkit::SimulatedLockClock clock(s.phase_ms);
      int outcome = -1;
      auto start = Clock::now();
      sys::LockToken token = f.lock(name(f.file), outcome);
      EXPECT_LT(seconds_since(start), 5.0);
      EXPECT_EQ(outcome, sys::kLockTakenStale);
      EXPECT_NE(token, 0);
      EXPECT_GT(clock.waited_ms(), 9000);
      EXPECT_LE(clock.waited_ms(), 10200);
      EXPECT_EQ(box.read(std::string("zone/") + f.file), f.content);
      sys::unlock_file(name(f.file), outcome);
    }
  }
}

// A lock that cannot be created: the newer form gives up at once, the older one after two
// seconds of trying; neither leaves a file behind.
TEST_F(Locks, ReadOnlyDirectoryFails) {
  box.read_only_dir("ro");
  const std::string lock = name("ro/x.lck");
  using LockFn = sys::LockToken (*)(std::string_view, int&);
  struct Form {
    const char* what;
    LockFn lock;
    double earliest, latest;
  } forms[] = {
      {"newer", [](std::string_view n, int& o) { return sys::lock_file(n, o); }, 0.0, 1.0},
      {"older", [](std::string_view n, int& o) { return sys::lock_file_old(n, o); }, 1.9, 4.5},
  };
  for (const Form& f : forms) {
    SCOPED_TRACE(f.what);
    auto r = testkit::run_in_child([&] {
      testkit::give_up_root();
      auto start = Clock::now();
      int outcome = -1;
      sys::LockToken token = f.lock(lock, outcome);
      double waited = seconds_since(start);
      std::printf("%d %lld %d", outcome, static_cast<long long>(token),
                  waited >= f.earliest && waited < f.latest ? 1 : 0);
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "2 0 1");
    EXPECT_FALSE(box.exists("zone/ro/x.lck"));
  }
}

// The older form watches a lock that appears while it waits from when it first sees it, not
// from the start of the wait: a lock that another process makes a second and a half into the
// wait (on the simulated clock, the waiter standing still meanwhile) is left alone for more than
// 9 seconds after that.
TEST_F(Locks, OlderFormWatchesALateLockFromWhenItAppears) {
  const fs::path dir = box.read_only_dir("late");
  const std::string lock = name("late/x.lck");
  const fs::path made = box.zone() / "late.tmp";
  box.write("zone/late.tmp", std::string(kForeignPid) + '\0');
  // The waiter asks for the lock through one pipe and waits on the other until it is there.
  static int ask[2], done[2];
  ASSERT_EQ(::pipe(ask), 0);
  ASSERT_EQ(::pipe(done), 0);
  // The child is forked only once the owner thread runs: a fork while a new thread is still
  // being set up can copy a lock of the allocator held by it, and the child then never ends.
  std::atomic<bool> running{false};
  std::thread owner([&] {
    char c;
    running = true;
    if (::read(ask[0], &c, 1) != 1) return;  // the waiter ended without asking
    fs::permissions(dir, fs::perms::all);
    fs::rename(made, dir / "x.lck");
    (void)!::write(done[1], "d", 1);
  });
  while (!running) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  auto r = testkit::run_in_child([&] {
    testkit::give_up_root();
    static std::int64_t appeared = -1;
    testkit::SimulatedLockClock clock(0, [](std::int64_t waited) {
      if (appeared >= 0 || waited < 1500) return;
      char c = 'a';
      if (::write(ask[1], &c, 1) != 1 || ::read(done[0], &c, 1) != 1) std::abort();
      appeared = waited;
    });
    int outcome = -1;
    const sys::LockToken token = sys::lock_file_old(lock, outcome);
    std::printf("%d %d %lld", outcome, token != 0 ? 1 : 0,
                static_cast<long long>(appeared >= 0 ? clock.waited_ms() - appeared : -1));
  });
  ::close(ask[1]);
  owner.join();
  for (int fd : {ask[0], done[0], done[1]}) ::close(fd);
  int outcome = -1, taken = 0;
  long long after_ms = 0;
  ASSERT_EQ(std::sscanf(r.out.c_str(), "%d %d %lld", &outcome, &taken, &after_ms), 3) << r.out;
  EXPECT_EQ(outcome, sys::kLockTakenStale);
  EXPECT_EQ(taken, 1);
  EXPECT_GT(after_ms, 9000);
  EXPECT_LE(after_ms, 10200);
}

int abandon_after_twelve_seconds(void* user, const char*, int seconds) {
  if (seconds < 0) return 0;
  return seconds_since(*static_cast<Clock::time_point*>(user)) >= 12.0 ? 1 : 0;
}

TEST_F(Locks, AHoldStaysFreshWhileTheHolderComputes) {
  const std::string lock = name("h.lck");
  int outcome = -1;
  sys::LockToken token = sys::lock_file(lock, outcome);
  ASSERT_EQ(outcome, sys::kLockTaken);
  // This process now only waits for the child; the child waits for the lock for 12 s and
  // must never find it stale.
  auto r = testkit::run_in_child([&] {
    Clock::time_point start = Clock::now();
    sys::set_lock_callback(abandon_after_twelve_seconds, &start);
    int waiter = -1;
    sys::LockToken t = sys::lock_file(lock, waiter);
    std::printf("%d %lld", waiter, static_cast<long long>(t));
  });
  EXPECT_EQ(r.out, "3 0");
  EXPECT_EQ(box.read("zone/h.lck"), own_content());
  EXPECT_GT(*platform::modification_time(lock), token + 6);  // touched while held
  EXPECT_EQ(sys::lock_valid(lock, token), 1);               // and the token kept in step
  sys::unlock_file(lock, outcome);
  EXPECT_EQ(outcome, 1);
}

TEST_F(Locks, ALockTakenOverIsNoLongerValid) {
  const std::string lock = name("o.lck");
  int outcome = -1;
  sys::LockToken token = sys::lock_file(lock, outcome);
  ASSERT_EQ(sys::lock_valid(lock, token), 1);
  fs::remove(box.zone() / "o.lck");
  foreign("o.lck");  // another process removed it as stale and took it
  EXPECT_EQ(sys::lock_valid(lock, token), 0);
  sys::unlock_file(lock, outcome);
  EXPECT_EQ(outcome, 2);
  EXPECT_EQ(box.read("zone/o.lck"), std::string(kForeignPid) + '\0');
}

TEST_F(Locks, ReleaseLeavesAnotherProcesssLockAlone) {
  const std::string lock = name("r.lck");
  foreign("r.lck");
  int outcome = -1;
  sys::unlock_file(lock, outcome);
  EXPECT_EQ(outcome, 2);
  EXPECT_TRUE(box.exists("zone/r.lck"));
  fs::remove(box.zone() / "r.lck");

  // A lock a child took and left behind.
  auto r = testkit::run_in_child([&] {
    int o = -1;
    sys::lock_file(lock, o);
    std::printf("%d", o);
  });
  EXPECT_EQ(r.out, "0");
  std::string content = box.read("zone/r.lck");
  ASSERT_FALSE(content.empty());
  EXPECT_NE(content, own_content());
  sys::unlock_file(lock, outcome);
  EXPECT_EQ(outcome, 2);
  EXPECT_EQ(box.read("zone/r.lck"), content);
}

TEST_F(Locks, BareNameWhenTheDirectoryIsMissing) {
  fs::path old = fs::current_path();
  fs::current_path(box.zone());
  const std::string lock = name("missing/b.lck");
  int outcome = -1;
  sys::LockToken token = sys::lock_file_old(lock, outcome);
  EXPECT_EQ(outcome, sys::kLockTaken);
  EXPECT_EQ(box.read("zone/b.lck"), std::to_string(::getpid()));  // the older form has no NUL
  EXPECT_EQ(sys::lock_valid(lock, token), 1);
  EXPECT_EQ(sys::lock_file_old(lock, outcome), token);  // already ours
  sys::unlock_file(lock, outcome);
  EXPECT_EQ(outcome, 1);
  EXPECT_FALSE(box.exists("zone/b.lck"));
  // The newer form does not create a lock there.
  EXPECT_EQ(sys::lock_file(lock, outcome), 0);
  EXPECT_EQ(outcome, sys::kLockFailed);
  fs::current_path(old);
}

int count_calls(void* user, const char*, int seconds) {
  static_cast<std::vector<int>*>(user)->push_back(seconds);
  return 0;
}

TEST_F(Locks, WaitForAFileToGo) {
  std::vector<int> calls;
  sys::set_wait_callback(count_calls, &calls);
  int outcome = -1;
  sys::wait_file_gone(name("absent"), outcome, 5);
  EXPECT_EQ(outcome, 0);
  EXPECT_EQ(calls, std::vector<int>{0});

  box.write("zone/w", "x");
  auto start = Clock::now();
  sys::wait_file_gone(name("w"), outcome, 1);
  EXPECT_EQ(outcome, 1);
  EXPECT_FALSE(box.exists("zone/w"));
  EXPECT_LT(seconds_since(start), 3.0);

  box.write("zone/w", "x");
  std::vector<int> abandon;
  sys::set_wait_callback(abandon_after_two, &abandon);
  sys::wait_file_gone(name("w"), outcome, 30);
  EXPECT_EQ(outcome, 3);
  EXPECT_EQ(abandon.back(), -3);
  EXPECT_TRUE(box.exists("zone/w"));
}

TEST_F(Locks, VerboseDiagnostics) {
  foreign("v.lck");
  const std::string missing = name("none.lck"), held = name("v.lck");
  auto r = testkit::run_in_child([&] {
    sys::lock_verbose(1);
    sys::lock_check(missing, 5);
    sys::lock_check(held, 5);
    std::printf("%d", sys::lock_verbose(0));
  });
  EXPECT_EQ(r.out, "\nstat error : nomfic = " + missing + "\n\n" + "\nverif error : startpid = 5 , lockpid = " +
                       kForeignPid + "\n\n1");
}

}  // namespace

namespace {

// A child forked right after a lock was taken must not inherit run-time locks from the keeper
// thread, which allocates as it starts: it allocates and ends normally every time. Each round
// runs in a process of its own, so that every round starts a keeper.
TEST_F(Locks, ForksRightAfterTakingALockDoNotHang) {
  for (int i = 0; i < 20; ++i) {
    std::string lock = name(("f" + std::to_string(i) + ".lck").c_str());
    auto round = testkit::run_in_child([&] {
      int outcome = -1;
      for (int k = 0; k < 3; ++k) {  // as the stores do: take and release, then hold
        sys::lock_file(lock, outcome);
        sys::unlock_file(lock, outcome);
      }
      sys::lock_file(lock, outcome);
      auto r = testkit::run_in_child([] {
        std::vector<std::string> v;
        for (int k = 0; k < 2000; ++k) v.push_back(std::string(static_cast<size_t>(k % 300), 'x'));
        std::printf("%zu", v.size());
      });
      std::printf("%d %s\n", outcome, r.out.c_str());
      sys::unlock_file(lock, outcome);
    });
    EXPECT_EQ(round.out, "0 2000\n") << i;
  }
}

}  // namespace
