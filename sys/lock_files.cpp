#include "sys/lock_files.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/console.h"
#include "platform/os_bridge.h"
#include "sys/reports.h"

namespace sys {
namespace {

constexpr int kPollMs = 200;
constexpr int kStaleSeconds = 9;      // unchanged longer than this: stale
constexpr int kValidSeconds = 6;      // lock_valid's margin after the token
constexpr int kOldCreateSeconds = 2;  // the older form gives up when creation keeps failing
constexpr auto kKeeperPeriod = std::chrono::seconds(3);
constexpr size_t kPidBytes = 256;

struct Keeper;

std::int64_t system_seconds() { return static_cast<std::int64_t>(std::time(nullptr)); }
void system_pause(int ms) { platform::sleep_ms(ms); }
constexpr LockClock kSystemClock{system_seconds, system_pause};

struct LockState {
  LockClock clock = kSystemClock;  // of the waits; the keeper keeps real time
  bool verbose = false;
  LockCallback lock_cb = nullptr;
  void* lock_user = nullptr;
  LockCallback wait_cb = nullptr;
  void* wait_user = nullptr;
  Keeper* keeper = nullptr;  // made by the first hold, never destroyed: its thread may outlive main
};
LockState lock_state;

unsigned long own_pid() { return static_cast<unsigned long>(platform::process_id()); }

std::int64_t now() { return lock_state.clock.seconds(); }
void pause_between_polls() { lock_state.clock.pause_ms(kPollMs); }

void verbose(const std::string& text) {
  if (lock_state.verbose) {
    platform::con_write(text);
    platform::con_flush();
  }
}

using Pid = std::optional<unsigned long>;

// What a lock file holds: its first bytes (read: how many, -1 when the read failed) and the
// holder's process id, the decimal number they begin with, when there is one.
struct Holder {
  ssize_t read = -1;
  std::string text;
  Pid pid;
};

Holder holder_in(int fd) {
  Holder h;
  char buf[kPidBytes + 1];
  h.read = ::read(fd, buf, kPidBytes);
  if (h.read <= 0) return h;
  buf[h.read] = '\0';
  h.text = buf;
  char* end = nullptr;
  errno = 0;
  const unsigned long v = std::strtoul(buf, &end, 10);
  if (end != buf && errno == 0) h.pid = v;
  return h;
}

// The process id the lock file name holds, or nothing.
Pid holder_of(std::string_view name) {
  int fd = platform::open_fd(name, O_RDONLY);
  if (fd < 0) return std::nullopt;
  const Pid pid = holder_in(fd).pid;
  ::close(fd);
  return pid;
}

std::optional<std::int64_t> mtime(std::string_view name) { return platform::modification_time(name); }

std::string_view bare_name(std::string_view name) {
  size_t cut = name.find_last_of("/\\");
  return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

// True when the name's directory part is empty or names no directory, the case in which
// the bare name in the current directory stands in.
bool directory_missing(std::string_view name) {
  size_t cut = name.find_last_of("/\\");
  if (cut == std::string_view::npos) return false;
  std::string_view dir = name.substr(0, cut);
  return dir.empty() || !platform::is_directory(dir);
}

// ---- The staleness rule ----

// Both forms of the lock take a lock over as stale when neither its modification time nor its
// holder's id has changed for more than kStaleSeconds whole seconds: a live holder's keeper
// touches it far more often than that. They differ in where a lock seen after none (at the
// start of the wait, or after a removal) begins its watch: the newer form counts from the
// start of the wait or the removal, the older one from when the lock is first seen.
class StaleWatch {
 public:
  enum class Seen { unchanged, changed, stale };
  enum class FirstLock { from_start, from_sight };

  // The lock as the wait finds it (time 0: no lock yet).
  StaleWatch(std::string_view name, FirstLock first)
      : time_(mtime(name).value_or(0)), holder_(time_ != 0 ? id_of(holder_of(name)) : -1),
        first_(first) {}

  // Notes the lock's time and holder as a poll finds them. A change is a sign of life and
  // starts the watch again.
  Seen note(LockToken time, const Pid& pid) {
    const long long holder = id_of(pid);
    if (time_ == 0) {
      time_ = time;
      holder_ = holder;
      if (first_ == FirstLock::from_sight) since_ = now();
    }
    if (time != time_ || holder != holder_) {
      time_ = time;
      holder_ = holder;
      since_ = now();
      return Seen::changed;
    }
    return now() - since_ > kStaleSeconds ? Seen::stale : Seen::unchanged;
  }

  // Reads the lock once more just before its removal: true when it is still the stale one;
  // otherwise its holder is back, and the watch starts again from what the file shows now.
  bool still_stale(std::string_view name) {
    const std::optional<LockToken> time = mtime(name);
    const long long holder = id_of(holder_of(name));
    if (time && *time == time_ && holder == holder_) return true;
    time_ = time.value_or(0);
    holder_ = holder;
    since_ = now();
    return false;
  }

  // The lock went: the watch starts again, and the next lock seen begins as first_ says.
  void restart() {
    time_ = 0;
    holder_ = -1;
    since_ = now();
  }

  LockToken time() const { return time_; }
  // Seconds since the watch began or last started again.
  std::int64_t seconds() const { return now() - since_; }

 private:
  // The holder's id as a number, -1 for none.
  static long long id_of(const Pid& pid) { return pid ? static_cast<long long>(*pid) : -1; }

  LockToken time_;
  long long holder_;
  FirstLock first_;
  std::int64_t since_ = now();
};

enum class Removal { removed, refused, gone };

// Removes a stale lock: removed, refused (the file is still there) or gone (someone else
// removed it first).
Removal remove_stale(std::string_view name) {
  if (platform::remove_file(name) == 0) return Removal::removed;
  return platform::path_exists(name) ? Removal::refused : Removal::gone;
}

// ---- The keeper ----

struct Held {
  std::string name;
  std::string host;
  LockToken first = 0;    // the time when the hold began
  LockToken current = 0;  // the time of the last touch
  bool lost = false;      // the file is gone or holds another id
};

struct Keeper {
  std::mutex m;
  std::condition_variable cv;
  std::condition_variable started_cv;
  std::vector<Held> held;
  bool running = false;  // the thread was created
  bool started = false;  // the thread runs the loop (its start-up is behind it)
  Keeper* abandoned = nullptr;  // a parent's keeper, left behind by fork
};

// A fork waits until the keeper is in its loop: a thread still starting may hold locks of the
// run-time (the allocator's among them) that the child could never take again. The thread
// never ends, for the same reason.
void before_fork() {
  if (lock_state.keeper == nullptr) return;
  Keeper& k = *lock_state.keeper;
  std::unique_lock<std::mutex> lk(k.m);
  k.started_cv.wait(lk, [&k] { return !k.running || k.started; });
  lk.release();
}
void after_fork_parent() {
  if (lock_state.keeper != nullptr) lock_state.keeper->m.unlock();
}
void after_fork_child() {
  // The keeper thread does not exist in the child, and the parent's locks are not its own.
  if (lock_state.keeper == nullptr) return;
  Keeper* fresh = new Keeper();
  fresh->abandoned = lock_state.keeper;
  lock_state.keeper = fresh;
}

Keeper& keeper() {
  if (lock_state.keeper == nullptr) {
    lock_state.keeper = new Keeper();
    ::pthread_atfork(before_fork, after_fork_parent, after_fork_child);
  }
  return *lock_state.keeper;
}

Held* find_held(Keeper& k, std::string_view name, const std::string& host) {
  for (Held& h : k.held)
    if (h.name == name || h.host == host) return &h;
  return nullptr;
}

void refresh(Held& h) {
  if (h.lost) return;
  int fd = ::open(h.host.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    if (errno == ENOENT) h.lost = true;
    return;
  }
  const Pid pid = holder_in(fd).pid;
  if (pid != own_pid()) {
    h.lost = true;
  } else if (::futimens(fd, nullptr) == 0) {
    struct stat st;
    if (::fstat(fd, &st) == 0 && static_cast<LockToken>(st.st_mtime) > h.current) h.current = st.st_mtime;
  }
  ::close(fd);
}

void keeper_loop(Keeper* k) {
  std::unique_lock<std::mutex> lk(k->m);
  k->started = true;
  k->started_cv.notify_all();
  for (;;) {
    if (k->held.empty()) {
      k->cv.wait(lk);
      continue;
    }
    k->cv.wait_for(lk, kKeeperPeriod);
    for (Held& h : k->held) refresh(h);
  }
}

void hold(std::string_view name, LockToken token) {
  Keeper& k = keeper();
  std::string host = platform::host_path(name);
  std::lock_guard<std::mutex> lk(k.m);
  Held* h = find_held(k, name, host);
  if (h == nullptr || h->lost) {
    if (h == nullptr) {
      k.held.push_back(Held{});
      h = &k.held.back();
    }
    *h = Held{std::string(name), host, token, token, false};
  } else {
    if (token < h->first) h->first = token;
    if (token > h->current) h->current = token;
  }
  k.cv.notify_all();  // an idle keeper starts its rounds again
  if (!k.running) {
    try {
      std::thread(keeper_loop, &k).detach();
      k.running = true;
    } catch (const std::system_error&) {
      // No keeper: the lock goes stale after 9 seconds without a touch.
    }
  }
}

void release(std::string_view name) {
  if (lock_state.keeper == nullptr) return;
  Keeper& k = *lock_state.keeper;
  std::string host = platform::host_path(name);
  std::lock_guard<std::mutex> lk(k.m);
  for (size_t i = 0; i < k.held.size(); ++i) {
    if (k.held[i].name == name || k.held[i].host == host) {
      k.held.erase(k.held.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

// For a lock this process holds: whether it is still its own, and the refreshed token that
// stands for token. Nothing when the lock is not held here or token is from another hold.
std::optional<std::pair<bool, LockToken>> held_token(std::string_view name, LockToken token) {
  if (lock_state.keeper == nullptr) return std::nullopt;
  Keeper& k = *lock_state.keeper;
  std::string host = platform::host_path(name);
  std::lock_guard<std::mutex> lk(k.m);
  Held* h = find_held(k, name, host);
  if (h == nullptr || token < h->first || token > h->current) return std::nullopt;
  return std::make_pair(!h->lost, h->current);
}

// Removes the lock when it holds the own id.
bool remove_own(std::string_view name) {
  if (holder_of(name) != own_pid()) return false;
  return platform::remove_file(name) == 0;
}

void call_back(LockCallback cb, void* user, std::string_view name, int value, int& result) {
  std::string n(name);
  result = cb(user, n.c_str(), value);
}

}  // namespace

int lock_try(std::string_view name) {
  int fd = -1;
  if (platform::create_exclusive(name, &fd) == 0) {
    std::string content = std::to_string(own_pid());
    content.push_back('\0');
    bool ok = ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
      platform::remove_file(name);
      return -2;
    }
    return 0;
  }
  if (errno != EEXIST && !platform::path_exists(name)) return -2;
  return holder_of(name) == own_pid() ? 1 : -1;
}

LockToken lock_check(std::string_view name, unsigned long pid) {
  std::string n(name);
  if (!mtime(name)) {
    verbose(format_text("\nstat error : nomfic = %s\n\n", n.c_str()));
    return 0;
  }
  int fd = platform::open_fd(name, O_RDONLY);
  if (fd < 0) {
    verbose(format_text("\nopen error : handle = %d , nomfic = %s\n\n", fd, n.c_str()));
    return 0;
  }
  const Holder holder = holder_in(fd);
  struct stat st;
  bool stated = ::fstat(fd, &st) == 0;
  ::close(fd);
  if (holder.read <= 0 || !stated) {
    verbose(format_text("\nread error : nblu = %d\n\n", static_cast<int>(holder.read)));
    return 0;
  }
  if (holder.pid != pid) {
    verbose(format_text("\nverif error : startpid = %lu , lockpid = %s\n\n", pid,
                        holder.text.c_str()));
    return 0;
  }
  return static_cast<LockToken>(st.st_mtime);
}

LockToken lock_file(std::string_view name, int& outcome) {
  outcome = kLockTaken;
  const std::string n(name);
  StaleWatch watch(name, StaleWatch::FirstLock::from_start);
  LockToken t = 0;
  std::int64_t last_call = -1;
  bool removed = false;
  bool taken = false;
  int give_up = -1;

  for (;;) {
    int r = lock_try(name);
    if (r >= 0) {
      LockToken confirmed = lock_check(name, own_pid());
      if (confirmed != 0) {
        t = confirmed;
        taken = true;
        break;
      }
      r = -1;  // not confirmed: someone else's after all
    }
    if (give_up >= 0) break;  // the one more attempt after giving up failed too
    if (r == -2) {
      give_up = kLockFailed;
      continue;
    }
    if (auto m = mtime(name)) {
      const LockToken before = watch.time();
      switch (watch.note(*m, holder_of(name))) {
        case StaleWatch::Seen::changed:
          verbose(format_text("[Lock %s] %lld -> %lld\n", n.c_str(), static_cast<long long>(before),
                              static_cast<long long>(*m)));
          break;
        case StaleWatch::Seen::stale: {
          verbose(format_text("TIME OUT [Lock %s] (%lld , %lld)\n", n.c_str(),
                              static_cast<long long>(watch.time()), static_cast<long long>(*m)));
          if (!watch.still_stale(name)) break;
          const Removal removal = remove_stale(name);
          if (removal == Removal::refused) {
            give_up = kLockFailed;
            continue;
          }
          watch.restart();
          if (removal == Removal::removed) {
            removed = true;
            outcome = kLockTakenStale;
            continue;
          }
          break;
        }
        case StaleWatch::Seen::unchanged:
          break;
      }
    }
    if (lock_state.lock_cb != nullptr) {
      std::int64_t s = now();
      if (s != last_call) {
        last_call = s;
        int rc = 0;
        call_back(lock_state.lock_cb, lock_state.lock_user, name, static_cast<int>(watch.seconds()), rc);
        if (rc != 0) {
          give_up = kLockAbandoned;
          continue;
        }
      }
    }
    pause_between_polls();
  }

  if (taken) {
    // A give-up whose last attempt took the lock still took it.
    if (give_up >= 0) outcome = removed ? kLockTakenStale : kLockTaken;
    hold(name, t);
  } else {
    outcome = give_up;
    t = 0;
  }
  if (lock_state.lock_cb != nullptr) {
    int rc = 0;
    call_back(lock_state.lock_cb, lock_state.lock_user, name, -outcome, rc);
  }
  return t;
}

void unlock_file(std::string_view name, int& outcome) {
  release(name);
  if (directory_missing(name)) release(bare_name(name));
  outcome = 2;
  if (remove_own(name)) {
    outcome = 1;
    return;
  }
  if (directory_missing(name) && remove_own(bare_name(name))) outcome = 1;
}

int lock_valid(std::string_view name, LockToken token) {
  if (token == 0) return 0;
  LockToken effective = token;
  if (auto held = held_token(name, token)) {
    if (!held->first || lock_check(name, own_pid()) == 0) return 0;
    effective = held->second;
  }
  auto m = mtime(name);
  if (!m && directory_missing(name)) m = mtime(bare_name(name));
  if (!m) return 0;
  return *m < effective + kValidSeconds ? 1 : 0;
}

void wait_file_gone(std::string_view name, int& outcome, int timeout) {
  outcome = kLockTaken;
  if (timeout < 0) timeout = 10;
  std::int64_t start = now();
  std::int64_t last_call = -1;
  while (platform::path_exists(name)) {
    std::int64_t s = now();
    if (s - start >= timeout) {
      outcome = platform::remove_file(name) == 0 ? kLockTakenStale : kLockFailed;
      break;
    }
    if (lock_state.wait_cb != nullptr && s != last_call) {
      last_call = s;
      int rc = 0;
      call_back(lock_state.wait_cb, lock_state.wait_user, name, static_cast<int>(s - start), rc);
      if (rc != 0) {
        outcome = kLockAbandoned;
        break;
      }
    }
    pause_between_polls();
  }
  if (lock_state.wait_cb != nullptr) {
    int rc = 0;
    call_back(lock_state.wait_cb, lock_state.wait_user, name, -outcome, rc);
  }
}

LockToken lock_file_old(std::string_view given, int& outcome) {
  outcome = kLockTaken;
  const std::string name(directory_missing(given) ? bare_name(given) : given);
  StaleWatch watch(name, StaleWatch::FirstLock::from_sight);
  std::int64_t missing_since = -1;
  for (;;) {
    int fd = -1;
    if (platform::create_exclusive(name, &fd) == 0) {
      std::string content = std::to_string(own_pid());
      bool ok = ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
      ok = ::close(fd) == 0 && ok;
      if (ok) {
        const LockToken t = mtime(name).value_or(now());
        hold(name, t);
        return t;
      }
      platform::remove_file(name);
    }
    auto m = mtime(name);
    if (!m) {
      // Missing, yet it cannot be created.
      if (missing_since < 0) missing_since = now();
      if (now() - missing_since > kOldCreateSeconds) {
        outcome = kLockFailed;
        return 0;
      }
    } else {
      missing_since = -1;
      const Pid holder = holder_of(name);
      if (holder == own_pid()) {
        // Already ours (the keeper keeps it fresh, so waiting would never end).
        hold(name, *m);
        return *m;
      }
      if (watch.note(*m, holder) == StaleWatch::Seen::stale && watch.still_stale(name)) {
        const Removal removal = remove_stale(name);
        if (removal == Removal::refused) {
          outcome = kLockFailed;
          return 0;
        }
        watch.restart();
        if (removal == Removal::removed) {
          outcome = kLockTakenStale;
          continue;
        }
      }
    }
    pause_between_polls();
  }
}

void set_lock_callback(LockCallback callback, void* user) {
  lock_state.lock_cb = callback;
  lock_state.lock_user = user;
}

void set_wait_callback(LockCallback callback, void* user) {
  lock_state.wait_cb = callback;
  lock_state.wait_user = user;
}

int lock_verbose(int flag) {
  int old = lock_state.verbose ? 1 : 0;
  lock_state.verbose = flag != 0;
  return old;
}

void set_lock_clock(const LockClock* clock) {
  lock_state.clock = clock != nullptr ? *clock : kSystemClock;
}

void reset_lock_files() {
  Keeper* keeper = lock_state.keeper;  // it keeps the locks this process still holds
  lock_state = LockState{};
  lock_state.keeper = keeper;
}

}  // namespace sys
