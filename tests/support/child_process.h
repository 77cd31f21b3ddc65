#pragma once
// Runs a piece of code or a program in a child process and returns what it printed and how
// it ended, so that stops and fatal reports can be tested without ending the test.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testkit {

struct ChildResult {
  int status = -1;          // exit status 0 to 255 (an exit of -1 is seen as 255)
  int signal = 0;           // the signal that ended the child, or 0
  std::string out;          // standard output
  std::string err;          // standard error
  bool exited() const { return signal == 0; }
};

// Runs fn in a forked child. When fn returns, the child ends through the normal exit path
// with status 0. input is fed to the child's standard input.
ChildResult run_in_child(const std::function<void()>& fn, const std::string& input = "");

struct ProgramRun {
  std::string program;                                   // path of the binary
  std::vector<std::string> args;                          // normally none
  std::map<std::string, std::string> env;                 // the whole environment
  std::string cwd;                                        // working directory
  std::string input;                                      // standard input
};

// Starts a program and waits for it.
ChildResult run_program(const ProgramRun& run);

// In a child: a process running as root gives its rights up (becomes nobody), so that file
// permissions apply to it; ends the child with status 3 when it cannot.
void give_up_root();

// A new empty directory under $TMPDIR (or /tmp) named prefix_XXXXXX.
std::string make_temp_dir(const std::string& prefix);

// Path of a program built into the build tree's bin folder.
std::string built_program(const std::string& name);

}  // namespace testkit
