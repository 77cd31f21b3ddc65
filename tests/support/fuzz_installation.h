#pragma once
// For fuzz targets: a scratch installation (a directory of make_fuzz_dir, removed at exit)
// whose config/environ.cfg holds the given text, with KVNHOME set to it (and KVNZONE and
// KVNTMPDIR too when zone is true). Reports are made quiet. Returns the directory.
// Header-only: fuzz targets link no test library.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "sys/reports.h"
#include "tests/support/fuzz_scratch.h"

namespace testkit {

inline std::string make_fuzz_installation(const char* environ_cfg, bool zone) {
  const std::string dir = make_fuzz_dir("kvn_fuzz");
  const std::string config = dir + "/config";
  if (::mkdir(config.c_str(), 0755) != 0) std::abort();
  std::FILE* f = std::fopen((config + "/environ.cfg").c_str(), "wb");
  if (f == nullptr) std::abort();
  std::fputs(environ_cfg, f);
  std::fclose(f);
  ::setenv("KVNHOME", dir.c_str(), 1);
  if (zone) {
    ::setenv("KVNZONE", dir.c_str(), 1);
    ::setenv("KVNTMPDIR", dir.c_str(), 1);
  }
  sys::set_quiet(1);
  return dir;
}

}  // namespace testkit
