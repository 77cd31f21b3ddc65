#pragma once
// The lock file of one keyed store file as its store sees it: taken before an operation,
// kept fresh while held, and removed only by the process that holds it.
#include <cstdint>
#include <string>

namespace sys::detail {

// Whether StoreLock guards the file through real lock files.
extern const bool kStoreLocksLinked;

class StoreLock {
 public:
  // Takes the lock file name (waiting for another holder, taking over a stale lock). Returns 0,
  // or -21 when the lock could not be had.
  int take(const std::string& name);
  // True while the lock file is in place and still this process's.
  bool held() const;
  // Renews the lock file's time so that waiters do not take it for stale; a lock that is no
  // longer this process's is dropped (false).
  bool refresh();
  // Removes the lock file when this process holds it; forgets it in any case.
  void release();
  bool taken() const { return token_ != 0; }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  std::int64_t token_ = 0;
};

// The expanded name of a store file (the zone directory and the file name joined by '\').
std::string store_file_name(const std::string& dir, const std::string& file);

}  // namespace sys::detail
