/*
 * Keeps one name and one token per object, where a zero token means no lock and a nonzero one
 * counts only while lock_valid still answers 1 for it.
 */
#include "sys/store_lock.h"

#include "sys/expansion.h"
#include "sys/lock_files.h"
#include "sys/status_codes.h"

namespace sys::detail {

int StoreLock::take(const std::string& name) {
  if (token_ != 0 && name == name_ && lock_valid(name_, token_) == 1) return 0;
  if (token_ != 0 && name != name_) release();
  name_ = name;
  int outcome = kLockFailed;
  token_ = lock_file(name_, outcome);
  // On other outcomes the token is zeroed, so that taken and release do not treat a failed attempt
  // as a lock.
  if (outcome != kLockTaken && outcome != kLockTakenStale) token_ = 0;
  return token_ != 0 ? 0 : kFileMissing;
}

bool StoreLock::held() const { return token_ != 0 && lock_valid(name_, token_) == 1; }

bool StoreLock::refresh() {
  if (token_ == 0) return false;
  if (lock_valid(name_, token_) == 1) return true;
  // Taken over meanwhile: forget it (the file is removed only while it holds the own id).
  int outcome = 0;
  unlock_file(name_, outcome);
  token_ = 0;
  return false;
}

void StoreLock::release() {
  if (token_ != 0) {
    int outcome = 0;
    unlock_file(name_, outcome);
  }
  token_ = 0;
  name_.clear();
}

int store_file_name(const std::string& dir, const std::string& file, std::string& out) {
  out = dir + "\\" + file;
  return expand_name(out);
}

}  // namespace sys::detail
