#pragma once
// For fuzz targets: scratch directories for the files a target writes, removed with all they
// hold when the target ends. libFuzzer ends through exit, so the removal is an exit handler;
// a crash ends without it and leaves the files of the failing input behind for the diagnosis.
// Header-only: fuzz targets link no test library.
#include <stdlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace testkit {
namespace fuzz_detail {

// Plain arrays, which no destructor takes away before the exit handler runs.
constexpr int kMaxDirs = 8;
constexpr std::size_t kMaxPath = 4096;
inline char dirs[kMaxDirs][kMaxPath];
inline int dir_count = 0;

inline void remove_dirs() {
  for (int i = 0; i < dir_count; ++i) {
    std::error_code ec;
    std::filesystem::remove_all(dirs[i], ec);
  }
}

}  // namespace fuzz_detail

// A new directory $TMPDIR/prefix_XXXXXX (/tmp without TMPDIR), removed with its content at
// exit. The first one registers the removal; made before the libraries register their own
// exit handlers (which may still close files in it), it runs after them.
inline std::string make_fuzz_dir(const char* prefix) {
  using namespace fuzz_detail;
  const char* base = std::getenv("TMPDIR");
  const std::string templ =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/" + prefix + "_XXXXXX";
  if (dir_count == kMaxDirs || templ.size() >= kMaxPath) std::abort();
  char* dir = dirs[dir_count];
  std::memcpy(dir, templ.c_str(), templ.size() + 1);
  if (::mkdtemp(dir) == nullptr) std::abort();
  if (dir_count++ == 0) std::atexit(remove_dirs);
  return dir;
}

}  // namespace testkit
