#pragma once
// The lock file of one keyed store file as its store sees it: taken before an operation, kept
// fresh while held (by the lock keeper of lock_files.h), and removed only by the process that
// holds it.
#include <cstdint>
#include <string>

namespace sys::detail {

class StoreLock {
 public:
  // Takes the lock file name, waiting for another holder and taking over a stale lock; a lock this
  // process still validly holds under that name is kept as it is. Returns 0, or kFileMissing when
  // the lock could not be had (the store then writes nothing).
  int take(const std::string& name);
  // True while the lock file is in place and still this process's.
  bool held() const;
  // True while the lock is still this process's; a lock that is no longer its own is dropped
  // (false), so that the caller takes it anew.
  bool refresh();
  // Removes the lock file when this process holds it; forgets it in any case.
  void release();
  bool taken() const { return token_ != 0; }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  std::int64_t token_ = 0;
};

// out := the name of a store file: the zone directory, '\' and the file name, expanded and
// normalised in 128 characters. Returns the expansion's status: 0, kUndefinedName (an undefined
// name was replaced by its substitute, which the store uses as it stands) or the code of a failure.
int store_file_name(const std::string& dir, const std::string& file, std::string& out);

}  // namespace sys::detail
