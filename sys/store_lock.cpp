#include "sys/store_lock.h"

namespace sys::detail {

const bool kStoreLocksLinked = false;

// Stand-in until the lock-file service is linked: the store behaves as if every lock were
// taken at once.
int StoreLock::take(const std::string& name) {
  name_ = name;
  token_ = 1;
  return 0;
}

bool StoreLock::held() const { return token_ != 0; }

bool StoreLock::refresh() { return token_ != 0; }

void StoreLock::release() {
  token_ = 0;
  name_.clear();
}

std::string store_file_name(const std::string& dir, const std::string& file) {
  return dir + "\\" + file;
}

}  // namespace sys::detail
