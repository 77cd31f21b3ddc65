#pragma once
// Lock files between the processes that share a work zone (the programs of the suite and the
// driving application). A lock is a file created exclusively beside what it guards, holding
// the owner's process id in decimal and one NUL byte. A waiter polls every 200 ms and removes
// a lock as stale when neither its modification time nor the id it holds has changed for more
// than 9 seconds; it reads the id and the time once more just before removing it, and leaves
// it when either changed.
//
// Keeping a held lock fresh: while a process holds locks, a keeper thread touches each of
// them every 3 seconds, so that a holder computing for a long time between two store calls
// is not taken for a crashed one. The keeper touches a lock only while the file still holds
// the process's own id (it reads the id and sets the time through one open descriptor), and
// records the new time: lock_valid compares the file with that refreshed time, so a token
// returned by lock_file stays valid for as long as the lock is held. Once started, the keeper
// stays for the life of the process (idle while nothing is held), and a fork waits until it is
// idle or waiting, so that the child never inherits a lock taken by a thread it does not
// have. A forked child keeps no keeper and none of its parent's locks. Without a thread
// (creation refused) locks simply go stale after 9 seconds, as they always did.
//
// Tokens are modification times in seconds; 0 stands for none.
#include <cstdint>
#include <string_view>

namespace sys {

using LockToken = std::int64_t;

// Outcomes of lock_file and wait_file_gone.
constexpr int kLockTaken = 0;        // at once or after waiting (wait_file_gone: gone)
constexpr int kLockTakenStale = 1;   // after removing a stale lock
constexpr int kLockFailed = 2;       // could neither be created nor removed
constexpr int kLockAbandoned = 3;    // by the callback

// Takes the lock name, waiting for its owner. Returns the lock file's modification time when
// taken (outcome 0 or 1), else 0 (outcome 2 or 3). A lock the process already holds is taken
// at once.
LockToken lock_file(std::string_view name, int& outcome);

// One attempt: >= 0 when the lock is created or already holds the own id; -1 when it holds
// another id (or cannot be read); -2 when creation failed for another reason.
int lock_try(std::string_view name);

// The lock file's modification time when it exists and holds pid, else 0.
LockToken lock_check(std::string_view name, unsigned long pid);

// Removes the lock when it holds the own id. outcome 1 done, 2 not done (missing, another
// process's lock, or removal refused). When the name's directory is empty or does not exist,
// the bare name in the current directory is tried instead.
void unlock_file(std::string_view name, int& outcome);

// 1 when token is not 0, the lock file exists and its time is less than 6 seconds after the
// token (as kept up by the keeper for a lock this process holds, which must also still hold
// the own id), else 0.
int lock_valid(std::string_view name, LockToken token);

// Waits until the file is gone, polling every 200 ms; after timeout seconds (10 when
// negative) removes it itself. outcome 0 gone, 1 removed, 2 removal failed, 3 abandoned.
void wait_file_gone(std::string_view name, int& outcome, int timeout);

// The older form of the zone lock (toolallowance): the id without a NUL, no confirmation and
// no callback; gives up after 2 seconds in which a missing lock could not be created, removes
// a stale lock by the rule of lock_file, except that a lock appearing while it waits is watched
// from when it is first seen; the bare name in the current directory when the name's
// directory does not exist. Polls every 200 ms. Returns the token, 0 on failure (outcome 2).
LockToken lock_file_old(std::string_view name, int& outcome);

// Callbacks, called as callback(user, name, seconds) while waiting (at most once a second)
// and once more at the end as callback(user, name, -outcome); a non-zero result while waiting
// abandons the wait. Both start unset; nullptr unsets.
using LockCallback = int (*)(void* user, const char* name, int seconds);
void set_lock_callback(LockCallback callback, void* user);
void set_wait_callback(LockCallback callback, void* user);

// Diagnostics on standard output; off at start. Returns the previous setting.
int lock_verbose(int flag);

// The clock of the waits: the time in whole seconds and a pause of ms milliseconds between two
// polls. The staleness rule counts this clock from the start of a wait (a lock's own time only
// tells whether its holder touched it), so a simulated clock lets the tests wait out a stale
// lock at once. nullptr: the system's clock (the setting at start).
struct LockClock {
  std::int64_t (*seconds)();
  void (*pause_ms)(int ms);
};
void set_lock_clock(const LockClock* clock);

// Back to the settings of a new process: no callbacks, diagnostics off, the system's clock (for
// the tests). The locks the process holds stay held and kept fresh.
void reset_lock_files();

}  // namespace sys
