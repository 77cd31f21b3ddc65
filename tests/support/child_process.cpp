/*
 * Forks a child whose three standard streams are files in a fresh temporary directory, then
 * returns the captured text and the way the child ended. Both entry points write the input file
 * and flush the stdio buffers before the fork; the child redirects its streams before it runs
 * anything, while the parent waits and reads the output files only after the child has ended.
 * Files rather than pipes let the child print any amount before the parent starts to read.
 * CaptureFiles owns the directory and removes it when the parent's call returns.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace testkit {
namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct CaptureFiles {
  std::string dir, in, out, err;
  CaptureFiles() {
    dir = make_temp_dir("kvn_child");
    in = dir + "/in";
    out = dir + "/out";
    err = dir + "/err";
  }
  ~CaptureFiles() {
    ::unlink(in.c_str());
    ::unlink(out.c_str());
    ::unlink(err.c_str());
    ::rmdir(dir.c_str());
  }
};

void redirect(int fd, const std::string& path, int flags) {
  int f = ::open(path.c_str(), flags, 0644);
  // _exit skips the exit handlers and stdio buffers inherited from the parent; the caller sees
  // this failure as status 120.
  if (f < 0) ::_exit(120);
  ::dup2(f, fd);
  ::close(f);
}

// In the child: standard input from the input file, standard output and error to theirs.
void redirect_standard_files(const CaptureFiles& files) {
  redirect(0, files.in, O_RDONLY);
  redirect(1, files.out, O_WRONLY | O_CREAT | O_TRUNC);
  redirect(2, files.err, O_WRONLY | O_CREAT | O_TRUNC);
}

ChildResult wait_for(pid_t pid, const CaptureFiles& files) {
  ChildResult r;
  int st = 0;
  // A wait interrupted by a signal returns -1 and is started again.
  while (::waitpid(pid, &st, 0) < 0) {
  }
  if (WIFEXITED(st)) {
    r.status = WEXITSTATUS(st);
  } else if (WIFSIGNALED(st)) {
    // status keeps its -1 here, so a killed child can't be mistaken for one that exited with 0.
    r.signal = WTERMSIG(st);
  }
  r.out = slurp(files.out);
  r.err = slurp(files.err);
  return r;
}

void write_input(const CaptureFiles& files, const std::string& input) {
  std::ofstream(files.in, std::ios::binary) << input;
}

}  // namespace

ChildResult run_in_child(const std::function<void()>& fn, const std::string& input) {
  CaptureFiles files;
  write_input(files, input);
  // Text still buffered at the fork would be copied into the child and turn up in its captured
  // output.
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t pid = ::fork();
  if (pid == 0) {
    redirect_standard_files(files);
    fn();
    // std::exit flushes what fn printed but does not unwind the stack, so the child never runs the
    // destructor of files and the parent still finds them.
    std::exit(0);
  }
  return wait_for(pid, files);
}

ChildResult run_program(const ProgramRun& run) {
  CaptureFiles files;
  write_input(files, run.input);
  std::vector<std::string> env_strings;
  for (const auto& [k, v] : run.env) env_strings.push_back(k + "=" + v);
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t pid = ::fork();
  if (pid == 0) {
    redirect_standard_files(files);
    // The capture files are already open, so a relative path to them is not affected by the new
    // directory; a relative program path is resolved from it.
    if (!run.cwd.empty() && ::chdir(run.cwd.c_str()) != 0) ::_exit(121);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(run.program.c_str()));
    for (const auto& a : run.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    // envp only points into env_strings, which must therefore stay unchanged until execve.
    for (auto& e : env_strings) envp.push_back(e.data());
    envp.push_back(nullptr);
    ::execve(run.program.c_str(), argv.data(), envp.data());
    ::_exit(122);
  }
  return wait_for(pid, files);
}

void give_up_root() {
  // The group goes first, because after setuid the process no longer has the right to change it.
  if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(3);
}

std::string make_temp_dir(const std::string& prefix) {
  const char* base = std::getenv("TMPDIR");
  std::string templ = std::string(base != nullptr ? base : "/tmp") + "/" + prefix + "_XXXXXX";
  // mkdtemp replaces the X characters in place, so it needs a writable, terminated copy.
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data()) == nullptr) std::abort();
  return buf.data();
}

std::string built_program(const std::string& name) { return std::string(KVN_BIN_DIR) + "/" + name; }

}  // namespace testkit
