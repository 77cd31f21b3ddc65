/*
 * Answers lookups of variables and directory lists from the process environment and a store merged
 * from environ.cfg files, and derives the directory behind TMP from a number drawn once per zone.
 * Lookups and expansion call each other: loading the files expands ?ENV, which comes back here
 * through get_path. The load stage and the deriving flag in environment_state stop that recursion,
 * so each has to be set before the step that can re-enter. The zone counter is shared between
 * processes and is read and advanced under its lock file. The file-name and message-table stores
 * sit in the same state but are loaded on request.
 */
#include "sys/environment.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/os_bridge.h"
#include "sys/directories.h"
#include "sys/expansion.h"
#include "sys/lock_files.h"
#include "sys/reports.h"
#include "sys/settings.h"
#include "sys/status_codes.h"

namespace sys {
namespace {

// The stages of the environment store, in the order load_environment passes through them.
// first_file hides the store from lookups, later_files shows what has been merged so far, and both
// make a nested load_environment or free_environment return at once.
enum class Load { absent, first_file, later_files, loaded };

// Shared by all functions below. The three stores are held as plain pointers that must be released
// through free_messages, so resetting the struct alone would leak them.
struct EnvironmentState {
  Load load = Load::absent;
  MessageStore* env = nullptr;
  MessageStore* file_names = nullptr;
  MessageStore* message_table = nullptr;
  std::string tmp;  // the derived temporary directory, empty until derived
  // True while temporary_directory works out tmp, so that a nested lookup of TMP ends instead of
  // starting the derivation again.
  bool deriving = false;
};
EnvironmentState environment_state;

// Room handed to the expansion calls. They keep one place for the terminator, so a result has at
// most 383 characters.
constexpr int kNameRoom = 384;

// Control characters and the blank have codes up to 32, so this also removes '\r', '\n' and tabs.
// Whether bytes from 128 up count is a setting read on each call.
bool trailing_blank(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return u <= 32 || (u >= 128 && high_bytes_blank());
}

std::string cut_trailing(std::string s) {
  while (!s.empty() && trailing_blank(s.back())) s.pop_back();
  return s;
}

bool is_sep(char c) { return c == '/' || c == '\\'; }

// Runs of separators count as one: "a, b;;c" gives a, b and c, and no item is ever empty. The
// items are copies, because callers pass the temporary string returned by env_list.
std::vector<std::string> list_items(std::string_view list) {
  std::vector<std::string> items;
  size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && (list[i] == ' ' || list[i] == ',' || list[i] == ';')) ++i;
    size_t j = i;
    while (j < list.size() && list[j] != ' ' && list[j] != ',' && list[j] != ';') ++j;
    if (j > i) items.emplace_back(list.substr(i, j - i));
    i = j;
  }
  return items;
}

// Removes one closing separator so that it is not doubled: "cfg\" and "cfg" both give
// "cfg\environ.cfg".
std::string file_in(std::string dir, std::string_view file) {
  if (!dir.empty() && is_sep(dir.back())) dir.pop_back();
  return dir + '\\' + std::string(file);
}

// Compares the names as text and does not ask the file system, so one file reached by two
// different paths counts as two.
bool same_file(std::string_view a, std::string_view b) { return norm_separators(a) == norm_separators(b); }

// "?ENV" expanded, or the fatal stop.
std::string env_list() {
  std::string list = "?ENV";
  // An undefined ?ENV gives a non-zero status too, so it stops the program here instead of passing
  // a substitute text on as a directory.
  if (expstr_c(list, kNameRoom) != 0) fatal("Error loading 'environ.cfg' files\n");
  return cut_trailing(list);
}

// Starts the load on the first lookup. Lookups made by the load itself find another stage than
// absent and do not start it again; during the first file they get nullptr.
MessageStore* ensure_store() {
  if (environment_state.load == Load::absent) load_environment();
  return environment_state.load == Load::first_file ? nullptr : environment_state.env;
}

std::optional<std::string> store_value(std::string_view section, std::string_view name) {
  MessageStore* s = ensure_store();
  int sec = find_section(s, section);
  if (sec < 0) return std::nullopt;
  auto v = get_parameter(s, sec, name);
  if (!v) return std::nullopt;
  return cut_trailing(*v);
}

// ---- The temporary directory ----

bool hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Expects a character that hex_digit accepts; anything else falls through to the last line and
// gives a meaningless number.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// The first line of a file (without its line end), or nothing when none can be read.
std::optional<std::string> first_line(std::FILE* f) {
  std::string line;
  int c;
  // Tells an empty file from an empty first line: a file holding just "\n" gives an empty string,
  // a file of no bytes gives nothing.
  bool any = false;
  while ((c = std::getc(f)) != EOF) {
    any = true;
    if (c == '\n') break;
    line.push_back(static_cast<char>(c));
  }
  // A read error discards the characters already collected, so a partial number is not taken for a
  // whole one. A '\r' before the line end stays in the result: read_zone_number cuts it and
  // counter_value stops at it.
  if (!any || std::ferror(f)) return std::nullopt;
  return line;
}

// The zone number of an existing zone file; only 1 to 8 hexadecimal digits are a number, as
// it becomes a directory name.
std::string read_zone_number(const std::string& file) {
  std::FILE* f = platform::open_stream(file, "rb");
  // The code below relies on fatal not returning, as f is used without a further check.
  if (f == nullptr) fatal(format_text("Error opening file '%s' for read access\n", file.c_str()));
  auto line = first_line(f);
  std::fclose(f);
  if (!line) fatal(format_text("Error reading file '%s'\n", file.c_str()));
  // new_zone_number writes the number with "\r\n"; "0000001f\r" becomes "0000001f" here, before
  // the length and digit checks.
  std::string z = cut_trailing(*line);
  bool ok = !z.empty() && z.size() <= 8;
  for (char c : z) ok = ok && hex_digit(c);
  if (!ok) fatal(format_text("Error reading file '%s'\n", file.c_str()));
  return z;
}

// The counter's value as a hexadecimal number, 0 when it does not read as one.
std::uint32_t counter_value(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  // Skips "0x" only when a hexadecimal digit follows: "0x1F" reads as 31, while "0x" alone reads
  // its '0' and stops at the 'x'.
  if (i + 2 < line.size() && line[i] == '0' && (line[i + 1] == 'x' || line[i + 1] == 'X') && hex_digit(line[i + 2])) i += 2;
  std::uint32_t v = 0;
  // The value keeps 32 bits, so with more than eight digits the last eight count: "123456789"
  // reads as 0x23456789.
  for (; i < line.size() && hex_digit(line[i]); ++i) v = v * 16 + static_cast<std::uint32_t>(hex_value(line[i]));
  return v;
}

// Keeps the closing separator, so a file name can be appended directly; a name without a separator
// gives an empty string.
std::string directory_of(const std::string& name) {
  size_t cut = name.find_last_of("\\/");
  return cut == std::string::npos ? std::string() : name.substr(0, cut + 1);
}

// Creates file holding text only when it does not exist yet, so that no reader ever sees it
// half written: 1 created, 0 it exists already, -1 failure.
int create_complete(const std::string& file, const std::string& text) {
  // The temporary file lies in the target's directory because a hard link cannot cross file
  // systems. The process number keeps two processes on one machine from writing the same one.
  std::string temp = directory_of(file) + format_text("workzone.%d.tmp", platform::process_id());
  int fd = -1;
  // A leftover of an earlier process with the same number would make the exclusive creation below
  // fail.
  platform::remove_file(temp);
  if (platform::create_exclusive(temp, &fd) != 0) return -1;
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  // close stands before the && so that the descriptor is closed even after a failed write; a short
  // write counts as a failure too.
  ok = ::close(fd) == 0 && ok;
  if (!ok) {
    platform::remove_file(temp);
    return -1;
  }
  // link fails with EEXIST when the name is taken, so it tests and publishes in one step, and the
  // file appears under its final name with its whole content.
  int rc = ::link(platform::host_path(temp).c_str(), platform::host_path(file).c_str());
  // Saved at once, because removing the temporary file may change errno.
  int err = errno;
  platform::remove_file(temp);
  if (rc == 0) return 1;
  if (err == EEXIST) return 0;
  // A file system without hard links: plain exclusive creation.
  if (platform::create_exclusive(file, &fd) != 0) return platform::path_exists(file) ? 0 : -1;
  ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ok = ::close(fd) == 0 && ok;
  return ok ? 1 : -1;
}

// Releases the lock before the fatal stop, as no code of the caller runs after it.
[[noreturn]] void fail_unlocking(const std::string& lock, const std::string& text) {
  int released = 0;
  unlock_file(lock, released);
  fatal(text);
}

// Hands out the next number of the master counter to the zone whose number file is
// zone_file, under the counter's lock; returns the zone's number (another process may have
// given the zone one meanwhile).
std::string new_zone_number(const std::string& zone_file) {
  std::string counter = "$KVNCONF/workzone.num";
  int st = expnam_c(counter, kNameRoom);
  // An undefined KVNCONF lands here as well, since kUndefinedName is not 0; the counter below
  // KVNHOME is then tried.
  if (st != 0) {
    trace(format_text("%s expansion error : %d", "$KVNCONF/workzone.num", st));
    counter = "$KVNHOME/client/kvnconf/workzone.num";
    if (expnam_c(counter, kNameRoom) != 0) fatal("KVNHOME is not defined\n");
  }
  // Taken from the expanded counter name, so processes that use the same counter also meet at the
  // same lock.
  std::string lock = directory_of(counter) + "workzone.lck";
  int outcome = 0;
  lock_file(lock, outcome);
  if (outcome >= kLockFailed) {
    // A counter that cannot be opened (its folder missing, say) is reported as such; only a
    // lock refused beside a usable counter is a lock error.
    std::FILE* probe = platform::open_stream(counter, "r+b");
    if (probe == nullptr) fatal(format_text("Error reading '%s' file\n", counter.c_str()));
    std::fclose(probe);
    fatal(format_text("Error creating '%s' file\n", lock.c_str()));
  }

  // Checked again under the lock: another process may have numbered the zone between the caller's
  // test and this point, and drawing again would waste a number.
  if (file_exists(zone_file) != 0) {
    int released = 0;
    // Released before the file is read, because read_zone_number can end in a fatal stop and would
    // leave the lock held.
    unlock_file(lock, released);
    return read_zone_number(zone_file);
  }
  std::FILE* f = platform::open_stream(counter, "r+b");
  if (f == nullptr) fail_unlocking(lock, format_text("Error reading '%s' file\n", counter.c_str()));
  auto line = first_line(f);
  if (!line) {
    std::fclose(f);
    fail_unlocking(lock, format_text("Error reading '%s' file\n", counter.c_str()));
  }
  // The counter holds the last number given out: "0000001f" yields "00000020". Eight digits are
  // written each time, which also meets the limit read_zone_number sets.
  std::string z = format_text("%08x", counter_value(*line) + 1u);
  std::string text = z + "\r\n";
  // C requires a repositioning between reading and writing on one stream; this one also puts the
  // new number over the old one.
  std::rewind(f);
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // Buffered bytes may reach the file only at fclose, so its result belongs to the success of the
  // write.
  ok = std::fclose(f) == 0 && ok;
  if (!ok) fail_unlocking(lock, format_text("Error reading '%s' file\n", counter.c_str()));

  // The counter has already moved on, so a failure from here on loses a number but cannot give it
  // to two zones.
  int made = create_complete(zone_file, text);
  if (made < 0) fail_unlocking(lock, format_text("Error creating '%s' file\n", zone_file.c_str()));
  int released = 0;
  unlock_file(lock, released);
  // With 0 the zone file appeared in spite of the lock. Its number wins, and the one drawn here
  // stays unused.
  return made == 1 ? z : read_zone_number(zone_file);
}

void ensure_directory(const std::string& dir) {
  // Another run of the same zone may be creating the same directories at the same moment:
  // a level that appeared meanwhile is no failure.
  for (int attempt = 0; attempt < 3 && is_directory(dir) == 0; ++attempt) make_directories(dir);
  if (is_directory(dir) == 0) fatal(format_text("Could not create temporary directory '%s'", dir.c_str()));
}

std::optional<std::string> temporary_directory() {
  // Returned as it stands: the directory is neither created nor stored in tmp, so a change of
  // KVNTMPDIR takes effect on the next call.
  if (auto dir = platform::get_env("KVNTMPDIR")) return dir;
  if (!environment_state.tmp.empty()) {
    // The directory may have been removed since it was derived, so it is checked again on each
    // call.
    ensure_directory(environment_state.tmp);
    return environment_state.tmp;
  }
  // A name that refers to $TMP while TMP is being derived finds it undefined.
  if (environment_state.deriving) return std::nullopt;
  environment_state.deriving = true;
  // Clears the flag on each way out of the function, an exception included; a flag left set would
  // make later lookups of TMP find nothing.
  struct Reset {
    ~Reset() { environment_state.deriving = false; }
  } reset;

  std::string zone_file = "$KVNZONE/workzone.num";
  if (expnam_c(zone_file, kNameRoom) != 0) fatal("KVNZONE is not defined\n");
  std::string z = file_exists(zone_file) != 0 ? read_zone_number(zone_file) : new_zone_number(zone_file);

  // z is hexadecimal digits only, so it cannot change what the expansion does.
  std::string dir = "$KVNTMP/" + z;
  // With KVNTMP = "/work/tmp" and z = "0000001f" the result is "\work\tmp\0000001f", since
  // expnam_c turns separators into '\'.
  int st = expnam_c(dir, kNameRoom);
  if (st == kUndefinedName) fatal("KVNTMP is not defined\n");
  if (st != 0) fatal(format_text("Could not create temporary directory '%s'", ("$KVNTMP/" + z).c_str()));
  dir = cut_trailing(dir);
  ensure_directory(dir);
  environment_state.tmp = dir;
  return environment_state.tmp;
}

}  // namespace

std::optional<std::string> get_variable(std::string_view name) {
  if (name.empty()) return std::nullopt;
  // Comes before the process environment, so a process variable called TMP has no effect.
  if (name == "TMP") return temporary_directory();
  if (auto v = platform::get_env(name)) return v;
  return store_value("var", name);
}

std::optional<std::string> get_path(std::string_view name) {
  // An empty name would read the system's own search path.
  if (name.empty()) return std::nullopt;
  // For the name ENV this reads the process variable ENVPATH; when it is set, section path is not
  // consulted.
  if (auto v = platform::get_env(std::string(name) + "PATH")) return v;
  return store_value("path", name);
}

MessageStore* environment_store() { return environment_state.env; }

void load_environment() {
  // Reached again while a load is running, the call must not free the store being built. In the
  // loaded stage it goes on, and the files are read afresh.
  if (environment_state.load == Load::first_file || environment_state.load == Load::later_files) return;
  trace("LOADING ENVIRONMENT FILES ....");
  int old_trace = set_trace(0);

  auto home = platform::get_env("KVNHOME");
  if (!home) fatal(format_text("The environment variable '%s' is not defined\n", "KVNHOME"));
  std::string root = *home;
  if (!root.empty() && is_sep(root.back())) root.pop_back();
  const std::string f1 = format_text("%s%cconfig%cenviron.cfg", root.c_str(), '\\', '\\');
  trace(format_text("loading configuration file '%s'", f1.c_str()));
  if (environment_state.env != nullptr) free_messages(environment_state.env);
  environment_state.env = nullptr;
  // Set before the file is read, so that a lookup during the read neither starts a second load nor
  // sees a partial store.
  environment_state.load = Load::first_file;
  environment_state.env = load_messages(nullptr, f1);
  if (environment_state.env == nullptr) fatal(format_text("Error loading '%s'\n", f1.c_str()));
  // From here on lookups see the first file, which the expansion of ?ENV below needs.
  environment_state.load = Load::later_files;

  // The mode is switched just for the two settings below and then put back as it was.
  int old_mode = parameter_mode(0);
  int var = find_section(environment_state.env, "var");
  if (var >= 0) {
    set_parameter(environment_state.env, var, "WINDOWS = 1");
    set_parameter(environment_state.env, var, "PC = 1");
  }
  parameter_mode(old_mode);

  // The second file: the last directory of ?ENV whose file is not the first one.
  std::string f2;
  // The list is copied in reverse, so the last directory is tried first: with "a,b,c" the order is
  // c, b, a. The returned vector lives until the loop ends.
  for (const std::string& dir : [] {
         auto items = list_items(env_list());
         return std::vector<std::string>(items.rbegin(), items.rend());
       }()) {
    std::string f = file_in(dir, "environ.cfg");
    if (!same_file(f, f1)) {
      f2 = f;
      break;
    }
  }
  if (!f2.empty()) {
    trace(format_text("loading configuration file '%s'", f2.c_str()));
    // load_messages returns the store to go on with, so its result has to replace the old pointer.
    environment_state.env = load_messages(environment_state.env, f2);
    if (environment_state.env == nullptr) fatal(format_text("Error loading '%s'\n", f2.c_str()));
    // The second file may have changed ENV; the others follow from the last to the first,
    // each file merged once.
    std::vector<std::string> dirs = list_items(env_list());
    for (auto it = dirs.rbegin(); it != dirs.rend(); ++it) {
      std::string f = file_in(*it, "environ.cfg");
      // Both files are already merged; merging one again could put its settings over those of
      // files read after it.
      if (same_file(f, f1) || same_file(f, f2)) continue;
      environment_state.env = load_messages(environment_state.env, f);
      if (environment_state.env == nullptr) fatal(format_text("Error loading '%s'\n", f.c_str()));
    }
  }
  environment_state.load = Load::loaded;
  set_trace(old_trace);
  trace("LOADING ENVIRONMENT FILES ....done.");
}

int variable_origin(std::string& out, std::string_view name) {
  out.clear();
  if (name == "TMP") {
    if (platform::get_env("KVNTMPDIR")) {
      out = "from environment variable KVNTMPDIR";
      return 0;
    }
    // A derived directory has no entry in the store, so there is no origin to report.
    return -1;
  }
  if (platform::get_env(name)) {
    out = "from environment";
    return 0;
  }
  // Does not start a load, unlike the lookups: the origin is asked for after a lookup has found
  // the value.
  MessageStore* s = environment_state.load == Load::first_file ? nullptr : environment_state.env;
  const char* entry = nullptr;
  find_parameter(s, find_section(s, "var"), name, &entry);
  return entry == nullptr ? -1 : message_origin(out, s, entry);
}

int path_origin(std::string& out, std::string_view name) {
  out.clear();
  std::string var = std::string(name) + "PATH";
  if (!name.empty() && platform::get_env(var)) {
    out = format_text("from environment '%s'", var.c_str());
    return 0;
  }
  MessageStore* s = environment_state.load == Load::first_file ? nullptr : environment_state.env;
  const char* entry = nullptr;
  find_parameter(s, find_section(s, "path"), name, &entry);
  return entry == nullptr ? -1 : message_origin(out, s, entry);
}

std::string trim_setting(std::string_view text) {
  // A fixed rule, unlike trailing_blank: bytes from 128 up are kept whatever the setting.
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

int split_setting(std::string_view text, std::string& key, std::string& value) {
  // Splits at the first '=' so that a value may contain more: "A = b=c" gives "A" and "b=c".
  size_t eq = text.find('=');
  if (eq == std::string_view::npos) {
    key.clear();
    value.clear();
    return -1;
  }
  key = trim_setting(text.substr(0, eq));
  value = trim_setting(text.substr(eq + 1));
  return 0;
}

int for_each_variable(VariableCallback callback, void* user) {
  // Loads the files if needed, so the section can be listed before any variable was looked up.
  MessageStore* s = ensure_store();
  int sec = find_section(s, "var");
  if (sec < 0) return -1;
  for (int j = 0; j < message_count(s, sec); ++j) {
    std::string key, value;
    if (split_setting(get_message(s, sec, j), key, value) != 0) return 0;
    int rc = callback(key.c_str(), value.c_str(), user);
    if (rc != 0) return rc;
  }
  return 0;
}

MessageStore* load_in_dirs(MessageStore* store, std::string_view dirs, std::string_view file) {
  std::string d(dirs), f(file);
  // The status is not used: a text too long or badly formed stays as passed, and one with an
  // undefined name carries its substitute.
  expstr_c(d, kNameRoom);
  expstr_c(f, kNameRoom);
  std::vector<std::string> items = list_items(cut_trailing(d));
  f = cut_trailing(f);
  for (auto it = items.rbegin(); it != items.rend(); ++it) store = load_messages(store, file_in(*it, f));
  return store != nullptr ? store : create_messages();
}

int load_file_names(std::string_view file, std::string_view dirs) {
  if (file.empty()) return 0;
  std::string f(file), d(dirs);
  // Any failure, an undefined name included, returns before the store is touched.
  if (expstr_c(f, kNameRoom) != 0 || expstr_c(d, kNameRoom) != 0) return -1;
  environment_state.file_names = load_in_dirs(environment_state.file_names, cut_trailing(d), cut_trailing(f));
  return environment_state.file_names == nullptr ? -1 : 0;
}

std::optional<std::string> file_name_setting(std::string_view section, std::string_view key) {
  return get_parameter(environment_state.file_names, find_section(environment_state.file_names, section), key);
}

int load_message_table(std::string_view file, std::string_view dir) {
  // Checked on the sizes before the name is put together; the 1 is the separator.
  if (dir.size() + 1 + file.size() > static_cast<size_t>(kNameRoom)) return -1;
  std::string name = format_text("%.*s%c%.*s", static_cast<int>(dir.size()), dir.data(), '\\',
                                 static_cast<int>(file.size()), file.data());
  // A file that does not exist gives a non-zero status as well, so this ends with -1 before any
  // load is tried.
  if (rechfic_c(name, kNameRoom) != 0) return -1;
  // The result goes to a local first, so that a nullptr does not overwrite message_table.
  MessageStore* s = load_messages(environment_state.message_table, cut_trailing(name));
  if (s == nullptr) return -1;
  environment_state.message_table = s;
  return 0;
}

const char* message_table_text(std::string_view section, int n) {
  return get_message(environment_state.message_table, find_section(environment_state.message_table, section), n);
}

std::optional<std::string> message_table_parameter(std::string_view section, std::string_view key) {
  return get_parameter(environment_state.message_table, find_section(environment_state.message_table, section), key);
}

void free_environment() {
  // load_environment still works on the store in these two stages, so freeing it would leave the
  // loader with a dangling pointer.
  if (environment_state.load == Load::first_file || environment_state.load == Load::later_files) return;
  free_messages(environment_state.env);
  environment_state.env = nullptr;
  environment_state.load = Load::absent;
}

void free_file_names() {
  free_messages(environment_state.file_names);
  environment_state.file_names = nullptr;
}

void free_message_table() {
  free_messages(environment_state.message_table);
  environment_state.message_table = nullptr;
}

void reset_environment_state() {
  free_environment();
  free_file_names();
  free_message_table();
  // Comes after the three frees, which need the old pointers; it also clears tmp, which
  // free_environment leaves in place.
  environment_state = EnvironmentState{};
}

}  // namespace sys
