/*
 * Builds a throwaway directory tree with its own environment and runs programs against it. The
 * constructor makes the folders and fills env_, which run() hands to the child, so set_env and
 * unset_env must come before the run they are meant for. apply_env_here() sets env_ in the calling
 * process as well and keeps the former values in saved_, from which the destructor restores them
 * before it deletes the tree.
 */
#include "tests/support/zone_sandbox.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace testkit {

namespace fs = std::filesystem;

ZoneSandbox::ZoneSandbox() {
  root_ = make_temp_dir("kvn_zone");
  fs::create_directories(home() / "config");
  fs::create_directories(zone());
  fs::create_directories(tmp());
  env_["KVNHOME"] = home().string();
  env_["KVNZONE"] = zone().string();
  env_["KVNTMPDIR"] = tmp().string();
  const char* path = std::getenv("PATH");
  env_["PATH"] = path != nullptr ? path : "/usr/bin:/bin";
  for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
    if (const char* v = std::getenv(keep)) env_[keep] = v;
}

ZoneSandbox::~ZoneSandbox() {
  if (applied_) {
    for (const auto& [k, v] : saved_) {
      if (v)
        ::setenv(k.c_str(), v->c_str(), 1);
      else
        ::unsetenv(k.c_str());
    }
  }
  std::error_code ec;
  fs::remove_all(root_, ec);
}

void ZoneSandbox::write(const fs::path& file, const std::string& bytes) const {
  fs::path p = file.is_absolute() ? file : root_ / file;
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// A file that cannot be opened reads as an empty string; exists() tells a missing file from an
// empty one.
std::string ZoneSandbox::read(const fs::path& file) const {
  fs::path p = file.is_absolute() ? file : root_ / file;
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

fs::path ZoneSandbox::read_only_dir(const std::string& name) const {
  fs::path dir = zone() / name;
  fs::create_directories(dir);
  // Root and zone are opened as well, because reaching dir needs search permission on its parents.
  fs::permissions(root_, fs::perms(0755));
  fs::permissions(zone(), fs::perms(0755));
  fs::permissions(dir, fs::perms(0555));
  return dir;
}

bool ZoneSandbox::exists(const fs::path& file) const {
  return fs::exists(file.is_absolute() ? file : root_ / file);
}

ChildResult ZoneSandbox::run(const std::string& program, const fs::path& cwd, const std::string& input) const {
  ProgramRun r;
  r.program = program.find('/') == std::string::npos ? built_program(program) : program;
  r.env = env_;
  r.cwd = cwd.empty() ? zone().string() : cwd.string();
  r.input = input;
  return run_program(r);
}

void ZoneSandbox::apply_env_here() {
  for (const char* name : {"KVNHOME", "KVNZONE", "KVNTMPDIR", "KVNTMP", "KVNCONF", "KVNUNITS", "KVNLANG",
                           "KVNDATA", "KVNNULL"}) {
    // Only the first value seen is kept, or a second call would save the sandbox's own values as
    // the ones to restore. An empty optional records that the variable was not set.
    if (!saved_.count(name)) {
      const char* v = std::getenv(name);
      saved_[name] = v != nullptr ? std::optional<std::string>(v) : std::nullopt;
    }
    ::unsetenv(name);
  }
  for (const auto& [k, v] : env_) {
    if (k == "PATH") continue;
    if (!saved_.count(k)) {
      const char* old = std::getenv(k.c_str());
      saved_[k] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
    }
    ::setenv(k.c_str(), v.c_str(), 1);
  }
  applied_ = true;
}

}  // namespace testkit
