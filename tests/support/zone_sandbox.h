#pragma once
// A work-zone sandbox as the driving application prepares it: a temporary root holding the
// installation (KVNHOME, with its config folder), the work zone (KVNZONE) and the zone's
// temporary directory ($TMP, through KVNTMPDIR). Programs are started in it with no
// arguments, as the driving application starts them.
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "tests/support/child_process.h"

namespace testkit {

class ZoneSandbox {
 public:
  ZoneSandbox();
  ~ZoneSandbox();
  ZoneSandbox(const ZoneSandbox&) = delete;
  ZoneSandbox& operator=(const ZoneSandbox&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path home() const { return root_ / "home"; }
  std::filesystem::path zone() const { return root_ / "zone"; }
  std::filesystem::path tmp() const { return root_ / "tmp"; }

  // Files relative to a folder of the sandbox.
  void write(const std::filesystem::path& file, const std::string& bytes) const;
  std::string read(const std::filesystem::path& file) const;
  bool exists(const std::filesystem::path& file) const;

  // A directory of the zone that cannot be written (mode 0555), reachable by any user (for
  // a child that gives up root, see give_up_root).
  std::filesystem::path read_only_dir(const std::string& name) const;

  // The environment a program gets: KVNHOME, KVNZONE, KVNTMPDIR and PATH, plus what is set
  // here. unset() removes a variable, also one of the defaults.
  void set_env(const std::string& name, const std::string& value) { env_[name] = value; }
  void unset_env(const std::string& name) { env_.erase(name); }
  const std::map<std::string, std::string>& env() const { return env_; }

  // Runs a built program (a name in the build's bin folder, or a path) with no arguments in
  // cwd (the zone when empty).
  ChildResult run(const std::string& program, const std::filesystem::path& cwd = {},
                  const std::string& input = "") const;

  // Sets the sandbox environment in this process too, for in-process tests of services that
  // read it; the previous values come back when the sandbox goes.
  void apply_env_here();

 private:
  std::filesystem::path root_;
  std::map<std::string, std::string> env_;
  std::map<std::string, std::optional<std::string>> saved_;
  bool applied_ = false;
};

}  // namespace testkit
