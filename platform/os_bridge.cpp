/*
 * Carries out file, directory, clock, environment and process requests through POSIX and the C
 * library. Calls that take a file name first pass it through host_path, which prefers the exact
 * name and otherwise searches the directories on the way, then hand the result to the system. No
 * resolution is remembered, so the same name can lead to another file once the directory contents
 * change. Failures come back as return values; nothing here reports them to the user.
 */
#include "platform/os_bridge.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace platform {
namespace {

// lstat looks at the link itself, so a link whose target is gone still counts as an exact name
// here, while path_exists, using stat, says false for it.
bool host_exists(const std::string& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0;
}

// The one entry of dir whose name equals component without regard to case, or nothing.
std::optional<std::string> unique_case_match(const std::string& dir, const std::string& component) {
  // An empty dir is the start of a relative name and means the current directory.
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return std::nullopt;
  std::optional<std::string> found;
  int matches = 0;
  while (dirent* e = ::readdir(d)) {
    if (::strcasecmp(e->d_name, component.c_str()) == 0) {
      ++matches;
      found = e->d_name;
    }
  }
  ::closedir(d);
  // With both "Data" and "DATA" present, "data" matches neither; picking one would depend on the
  // order readdir returns them in.
  if (matches != 1) return std::nullopt;
  return found;
}

}  // namespace

std::string host_path(std::string_view name) {
  std::string p(name);
  for (char& c : p)
    if (c == '\\') c = '/';
  // An exact hit ends the search, even when other spellings exist beside it.
  if (p.empty() || host_exists(p)) return p;

  // Resolve component by component. prefix is the host path built so far.
  std::string prefix;
  size_t pos = 0;
  // The root slash goes into prefix at once, so the loop starts at the first real component.
  if (p[0] == '/') {
    prefix = "/";
    pos = 1;
  }
  while (pos <= p.size()) {
    size_t next = p.find('/', pos);
    if (next == std::string::npos) next = p.size();
    std::string component = p.substr(pos, next - pos);
    std::string candidate = prefix + component;
    // Empty parts (a doubled or trailing slash), "." and ".." are copied without a directory
    // search.
    if (component.empty() || component == "." || component == ".." || host_exists(candidate)) {
      prefix = candidate;
    } else {
      // prefix is empty or ends in a slash here, so it names the directory to search.
      auto match = unique_case_match(prefix, component);
      // With only "out" present, "OUT\New.txt" becomes "out/New.txt": the first part is resolved
      // and the rest keeps its spelling.
      if (!match) return prefix + p.substr(pos);  // keep the rest as given
      prefix += *match;
    }
    // Leaving before the slash is added keeps the result from gaining a trailing one.
    if (next >= p.size()) break;
    prefix += '/';
    pos = next + 1;
  }
  return prefix;
}

std::string system_path(std::string_view host_name) {
  std::string p(host_name);
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
}

std::FILE* open_stream(std::string_view name, const char* mode) {
  return std::fopen(host_path(name).c_str(), mode);
}

int open_fd(std::string_view name, int flags, int perms) {
  // O_CLOEXEC keeps the descriptor from passing to a program started by exec.
  return ::open(host_path(name).c_str(), flags | O_CLOEXEC, perms);
}

int create_exclusive(std::string_view name, int* fd_out) {
  // O_EXCL makes the test and the creation one step, so of two processes only one can succeed. As
  // host_path runs first, a lone "log.txt" also makes "LOG.TXT" fail.
  int fd = ::open(host_path(name).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  // The caller owns the descriptor handed out and has to close it.
  if (fd_out != nullptr)
    *fd_out = fd;
  else
    ::close(fd);
  return 0;
}

bool path_exists(std::string_view name) {
  struct stat st;
  return ::stat(host_path(name).c_str(), &st) == 0;
}

bool is_directory(std::string_view name) {
  struct stat st;
  return ::stat(host_path(name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool same_file(std::string_view a, std::string_view b) {
  struct stat sa, sb;
  // Inode numbers are unique only within one file system, hence the device comparison too.
  return ::stat(host_path(a).c_str(), &sa) == 0 && ::stat(host_path(b).c_str(), &sb) == 0 &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::optional<std::int64_t> file_size(std::string_view name) {
  struct stat st;
  // Directories and devices give nothing, as their st_size is no content length.
  if (::stat(host_path(name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<std::int64_t>(st.st_size);
}

std::optional<std::int64_t> modification_time(std::string_view name) {
  struct stat st;
  if (::stat(host_path(name).c_str(), &st) != 0) return std::nullopt;
  return static_cast<std::int64_t>(st.st_mtime);
}

int touch_file(std::string_view name) {
  // A null time sets both access and modification time to now; a missing file is not created.
  return ::utime(host_path(name).c_str(), nullptr) == 0 ? 0 : -1;
}

int remove_file(std::string_view name) { return ::unlink(host_path(name).c_str()) == 0 ? 0 : -1; }

int rename_file(std::string_view from, std::string_view to) {
  return std::rename(host_path(from).c_str(), host_path(to).c_str()) == 0 ? 0 : -1;
}

int make_dir(std::string_view name) {
  if (::mkdir(host_path(name).c_str(), 0777) == 0) return 0;
  // EIO stands in if errno is zero, so a failure cannot look like success.
  return errno != 0 ? errno : EIO;
}

std::vector<std::string> list_directory(std::string_view name, bool* ok) {
  std::vector<std::string> names;
  std::string dir = host_path(name);
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  // ok tells an unreadable directory from one without entries, since both give an empty list.
  if (ok != nullptr) *ok = d != nullptr;
  if (d == nullptr) return names;
  while (dirent* e = ::readdir(d)) names.emplace_back(e->d_name);
  ::closedir(d);
  return names;
}

std::string current_directory() {
  std::string buf(4096, '\0');
  if (::getcwd(buf.data(), buf.size()) == nullptr) return ".";
  // Cuts the buffer at the terminator; otherwise the path would carry its zero padding along.
  buf.resize(std::strlen(buf.c_str()));
  return system_path(buf);
}

int process_id() { return static_cast<int>(::getpid()); }

void sleep_ms(int milliseconds) {
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::optional<std::string> get_env(std::string_view name) {
  // getenv needs a terminated string, which a view need not be. A variable set to nothing gives an
  // empty string, not nullopt.
  const char* v = std::getenv(std::string(name).c_str());
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

bool local_time(std::tm* out) {
  if (const char* fixed = std::getenv("KVN_FIXED_CLOCK")) {
    std::tm t{};
    if (std::sscanf(fixed, "%d-%d-%d %d:%d:%d", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour,
                    &t.tm_min, &t.tm_sec) == 6) {
      // tm counts years from 1900 and months from 0, so year 2000 becomes 100 and month 3 becomes
      // 2. out is written only once all six numbers were read.
      t.tm_year -= 1900;
      t.tm_mon -= 1;
      *out = t;
      return true;
    }
    return false;  // an unreadable fixed clock stands for a clock that cannot be read
  }
  std::time_t now = std::time(nullptr);
  if (now == static_cast<std::time_t>(-1)) return false;
  // localtime_r fills the caller's struct instead of a shared static one.
  return ::localtime_r(&now, out) != nullptr;
}

}  // namespace platform
