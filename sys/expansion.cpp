/*
 * Replaces $name by a variable's value and ?name by a directory list inside a text, and finds
 * files by trying the directories of such lists. Expander::run does the replacing and calls itself
 * for values that hold further references; expand_in adds the separator rule, and the public
 * functions adapt it to fixed buffers, C strings and std::string. File searches go from resolve
 * through path_split to rechpath. Values come from get_variable and get_path, which can call back
 * into this code. kUndefinedName still delivers a text, with a substitute for the name, so callers
 * must tell it from the other failures.
 */
#include "sys/expansion.h"

#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "sys/directories.h"
#include "sys/environment.h"
#include "sys/reports.h"
#include "sys/settings.h"
#include "sys/status_codes.h"
#include "sys/text_helpers.h"

namespace sys {
namespace {

// Limits values nested in values: a variable X with the value "$X" ends with kBadFormat instead of
// using up the stack.
constexpr int kMaxDepth = 32;
// Lookups per expansion: values that each name several others would otherwise multiply
// without bound while producing nothing.
constexpr int kMaxLookups = 4096;

// Characters that end a name written without brackets. Each list holds its own sign but not the
// other: "$A$B" is two variables, while "$A?B" looks up one called "A?B".
constexpr const char* kVariableEnds = "$/\\ .,;{()}";
constexpr const char* kPathEnds = "?/\\ .,;{()}";

// A trailing character that is no content: controls and blanks, and bytes 128 to 255 where
// the program counts them as blanks.
bool trailing_blank(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return u <= 32 || (u >= 128 && high_bytes_blank());
}

// Returns a view into s, so the text behind it must outlive the result.
std::string_view content_of(std::string_view s) {
  while (!s.empty() && trailing_blank(s.back())) s.remove_suffix(1);
  return s;
}

// The text as messages show it: at most 80 characters, then "...".
std::string shown(std::string_view text) {
  if (text.size() > 80) return std::string(text.substr(0, 80)) + "...";
  return std::string(text);
}

// Stands in for an undefined name. With KVNNULL = "<$>" the name FOO gives "<FOO>"; without a '$'
// the whole of KVNNULL is used, and without KVNNULL the result is "Undefined_FOO".
std::string substitute(const std::string& name) {
  if (auto null = get_variable("KVNNULL")) {
    size_t d = null->find('$');
    if (d == std::string::npos) return *null;
    return null->substr(0, d) + name + null->substr(d + 1);
  }
  return "Undefined_" + name;
}

// One object serves one whole expansion, so lookups counts over all nesting levels; expand_text
// creates a new one each time.
struct Expander {
  int lookups = 0;

  // out := the expansion of text within length characters (length - 1 usable).
  int run(std::string_view text, size_t length, int depth, std::string& out) {
    std::string_view content = content_of(text);
    // One place is kept for a terminator; testing for 0 first keeps the unsigned subtraction from
    // wrapping.
    const size_t usable = length > 0 ? length - 1 : 0;
    out.clear();
    int status = 0;
    size_t i = 0;
    while (i < content.size()) {
      char c = content[i];
      if (c != '$' && c != '?') {
        if (out.size() >= usable) return kTooLong;
        out.push_back(c);
        ++i;
        continue;
      }
      const bool var = c == '$';
      // A doubled sign stands for the sign itself and starts no lookup: "a$$b" gives "a$b".
      if (i + 1 < content.size() && content[i + 1] == c) {
        if (out.size() >= usable) {
          warn(format_text(" expchaine(%s) : buffer too small !", shown(content).c_str()));
          return kTooLong;
        }
        out.push_back(c);
        i += 2;
        continue;
      }
      std::string name;
      char open = i + 1 < content.size() ? content[i + 1] : '\0';
      if (open == '(' || open == '{') {
        // Takes the first matching close, without nesting; other characters, blanks and dots among
        // them, may be part of the name. "$()" gives an empty name, which counts as undefined.
        size_t close = content.find(open == '(' ? ')' : '}', i + 2);
        if (close == std::string_view::npos) {
          trace(format_text(" expchaine(%s) : syntax error !", shown(content).c_str()));
          return kBadFormat;
        }
        name = std::string(content.substr(i + 2, close - i - 2));
        i = close + 1;
      } else {
        // strchr also matches its own terminator, so a zero byte in the text ends the name too.
        size_t j = i + 1;
        const char* ends = var ? kVariableEnds : kPathEnds;
        while (j < content.size() && std::strchr(ends, content[j]) == nullptr) ++j;
        if (j == i + 1) {
          // Names nothing: the character stays.
          if (out.size() >= usable) return kTooLong;
          out.push_back(c);
          ++i;
          continue;
        }
        name = std::string(content.substr(i + 1, j - i - 1));
        i = j;
      }

      if (++lookups > kMaxLookups) return kBadFormat;
      // This lookup may load the environment files or, for TMP, create the temporary directory.
      std::optional<std::string> value = var ? get_variable(name) : get_path(name);
      if (value) {
        if (trace_on()) {
          std::string origin;
          if (var)
            variable_origin(origin, name);
          else
            path_origin(origin, name);
          trace(format_text("  - %s = '%s' %s", name.c_str(), value->c_str(), origin.c_str()));
        }
      } else {
        warn(var ? format_text("Undefined variable : '$%s'", name.c_str())
                 : format_text("Undefined path : '?%s'", name.c_str()));
        // Not an error that stops: the rest of the text is still expanded, and the status is kept
        // for the end.
        status = kUndefinedName;
        value = substitute(name);
      }
      // out never exceeds usable, so this cannot wrap. The value has to fit as it stands, before
      // its own references are replaced.
      const size_t room = usable - out.size();
      if (value->size() > room) {
        if (var)
          trace(format_text(" expchaine(%s) : buffer is too small !", shown(content).c_str()));
        else
          warn(format_text(" expchaine(%s) : buffer too small !", shown(content).c_str()));
        return kTooLong;
      }
      if (value->find_first_of("$?") == std::string::npos) {
        out += *value;
        continue;
      }
      if (depth >= kMaxDepth) return kBadFormat;
      std::string inner;
      // Passes on the room that is left: with length 384 and 10 characters written, the inner run
      // gets 374, of which 373 are usable, the same as 383 - 10.
      int st = run(*value, length - out.size(), depth + 1, inner);
      if (st != 0 && st != kUndefinedName) {
        if (st == kTooLong && !var)
          warn(format_text(" expchaine(%s) : buffer too small !", shown(content).c_str()));
        return st;
      }
      // An undefined name deep inside a value marks the whole expansion as undefined.
      if (st == kUndefinedName) status = kUndefinedName;
      out += content_of(inner);
    }
    return status;
  }
};

// Turns an allocation failure into a status, so that callers need not handle the exception.
int expand_text(std::string_view text, size_t length, std::string& out) {
  Expander e;
  try {
    return e.run(text, length, 0, out);
  } catch (const std::bad_alloc&) {
    trace(format_text(" expchaine(%s) : no more memory !", shown(content_of(text)).c_str()));
    return kNoMemory;
  }
}

bool is_sep(char c) { return c == '/' || c == '\\'; }

// Each run of separators becomes one '\'; a "." between two separators of a run goes with
// them.
std::string normalise(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    if (!is_sep(s[i])) {
      out.push_back(s[i++]);
      continue;
    }
    out.push_back('\\');
    for (;;) {
      while (i < s.size() && is_sep(s[i])) ++i;
      // "a//b/./c" becomes "a\b\c". The dot goes only when separators stand on both sides, so
      // ".\a" at the start, "a\." at the end and ".." are kept.
      if (i + 1 < s.size() && s[i] == '.' && is_sep(s[i + 1])) {
        ++i;
        continue;
      }
      break;
    }
  }
  return out;
}

// Expands (and normalises) text within size characters. On kBadFormat, kTooLong and kNoMemory text
// is left as it was.
int expand_in(std::string& text, size_t size, bool norm) {
  // The result is built apart from text, which the expansion reads while it runs and which must
  // survive a failure.
  std::string out;
  int st = expand_text(text, size, out);
  if (st != 0 && st != kUndefinedName) return st;
  if (norm) {
    out = normalise(out);
    // size is unsigned, so 0 is ruled out before 1 is subtracted.
    if (size == 0 || out.size() > size - 1) return kTooLong;
  }
  text.assign(content_of(out));
  return st;
}

void to_fixed(std::span<char> buffer, std::string_view text) { set_fixed(buffer, text); }

// The text of a fixed buffer ends where its trailing blanks begin. Zero bytes count as blanks, so
// a buffer padded with them works too.
std::string_view fixed_text(std::span<const char> buffer) {
  return content_of(std::string_view(buffer.data(), buffer.size()));
}

std::string_view string_text(const char* s) { return s == nullptr ? std::string_view() : std::string_view(s); }

// Works on a copy because the buffer is both source and target; after a failure other than an
// undefined name it keeps its old content.
void fixed_expand(std::span<char> buffer, int& status, bool norm) {
  std::string text(fixed_text(buffer));
  status = expand_in(text, buffer.size(), norm);
  if (status == 0 || status == kUndefinedName) to_fixed(buffer, text);
}

int string_expand(std::string& s, int size, bool norm) {
  // Must come before the cast, which would turn a negative size into a huge one.
  if (size <= 0) return kTooLong;
  return expand_in(s, static_cast<size_t>(size), norm);
}

int copy_back(char* string, int size, const std::string& s, int status) {
  // Copies only when the text and its terminator fit, so nothing is cut short; otherwise the
  // caller's string stays as it was.
  if (string != nullptr && size > 0 && s.size() < static_cast<size_t>(size)) std::memcpy(string, s.c_str(), s.size() + 1);
  return status;
}

// Splits a path list at runs of ' ', ',' and ';'.
std::vector<std::string_view> list_items(std::string_view list) {
  // The items are views into list, so the string behind it must stay alive and unchanged while
  // they are used.
  std::vector<std::string_view> items;
  size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && (list[i] == ' ' || list[i] == ',' || list[i] == ';')) ++i;
    size_t j = i;
    while (j < list.size() && list[j] != ' ' && list[j] != ',' && list[j] != ';') ++j;
    if (j > i) items.push_back(list.substr(i, j - i));
    i = j;
  }
  return items;
}

std::string candidate(std::string_view dir, std::string_view name) {
  if (!dir.empty() && is_sep(dir.back())) dir.remove_suffix(1);
  return std::string(dir) + '\\' + std::string(name);
}

// Where a name splits into a '?' directory expression and a file name: the position after
// the separator that follows the last component holding a '?', or npos. last_holds is set
// when the last component itself holds the '?'.
size_t path_split(std::string_view name, bool& any, bool& last_holds) {
  // Walks from the last component to the first. For "?ENV\sub\a.cfg" it passes "a.cfg" and "sub",
  // finds the '?' in "?ENV" and returns 5, so "sub\a.cfg" is searched in the directories of ?ENV.
  any = false;
  last_holds = false;
  size_t end = name.size();
  for (;;) {
    size_t sep = end == 0 ? std::string_view::npos : name.find_last_of("/\\", end - 1);
    size_t start = sep == std::string_view::npos ? 0 : sep + 1;
    std::string_view comp = name.substr(start, end - start);
    if (comp.find('?') != std::string_view::npos) {
      any = true;
      if (end == name.size()) {
        last_holds = true;
        return std::string_view::npos;
      }
      return end + 1;
    }
    if (sep == std::string_view::npos) return std::string_view::npos;
    end = sep;
  }
}

// rechfic's steps on a text; result receives the resolved name. c_form selects rechfic_c's
// differences.
int resolve(std::string_view name, std::string& result, size_t size, bool c_form) {
  bool any = false, last_holds = false;
  size_t cut = path_split(name, any, last_holds);
  // cut equals the size when nothing follows the separator, as in "?ENV\"; there is no file name
  // to search for then. size must be at least 1 here, which both callers check.
  if (cut != std::string_view::npos && cut < name.size()) {
    std::string file(name.substr(cut));
    if (file.size() > size - 1) return kTooLong;
    int status = 0;
    // cut - 1 leaves out the separator between the directories and the file name.
    rechpath(name.substr(0, cut - 1), file, status, static_cast<int>(size));
    result = file;
    return status;
  }
  if (c_form && any) return kNoNameAfterPath;
  std::string text(name);
  if (c_form && text.size() >= size - 1) return kNameTooLong;  // as expnam_c refuses it
  if (text.size() > size - 1) return kTooLong;
  int status = expand_in(text, size, true);
  result = text;
  if (c_form) {
    // An undefined name keeps its own status here, while the other form below reports kFileMissing
    // in place of whatever the expansion gave.
    if (status == 0 && file_exists(result) == 0) status = kFileMissing;
  } else if (file_exists(result) == 0) {
    status = kFileMissing;
  }
  return status;
}

}  // namespace

void expchaine(std::span<char> buffer, int& status) { fixed_expand(buffer, status, false); }

void expnorm(std::span<char> buffer, int& status) { fixed_expand(buffer, status, true); }

void expstr(std::string_view name, std::span<char> buffer, int& status) {
  std::string_view text = trimmed(name);
  // A text as long as the buffer passes this test, but the expansion keeps one place free and then
  // answers kTooLong.
  if (text.size() > buffer.size()) {
    status = kTooLong;
    return;
  }
  // The unexpanded name is already in the buffer when the expansion starts, so it is what remains
  // there after a failure.
  to_fixed(buffer, text);
  expchaine(buffer, status);
}

void expnam(std::string_view name, std::span<char> buffer, int& status) {
  std::string_view text = trimmed(name);
  if (text.size() > buffer.size()) {
    status = kTooLong;
    return;
  }
  to_fixed(buffer, text);
  expnorm(buffer, status);
}

int expstr_c(std::string& string, int size) { return string_expand(string, size, false); }

int expstr_c(char* string, int size) {
  std::string s(string_text(string));
  int st = string_expand(s, size, false);
  return copy_back(string, size, s, st);
}

int expnam_c(std::string& string, int size) {
  // Refuses by the length before expansion, even if the result would be shorter: at size 384 the
  // longest name accepted has 382 characters.
  if (size <= 0 || string.size() >= static_cast<size_t>(size - 1)) return kNameTooLong;
  return string_expand(string, size, true);
}

int expnam_c(char* string, int size) {
  std::string s(string_text(string));
  if (size <= 0 || s.size() >= static_cast<size_t>(size - 1)) return kNameTooLong;
  int st = string_expand(s, size, true);
  return copy_back(string, size, s, st);
}

int expand_name(std::string& string) { return expnam_c(string, 128); }
// The array must hold 128 bytes, as up to that many are written back, terminator included.
int expand_name(char* string) { return expnam_c(string, 128); }

void rechpath(std::string_view directories, std::string& name, int& status, int size) {
  if (directories.size() > 384) {
    status = kNameTooLong;
    return;
  }
  if (size <= 0) {
    status = kTooLong;
    return;
  }
  // name is replaced by its expansion before the search. An undefined name ends the call, but its
  // substitute text is already in name.
  status = expand_in(name, static_cast<size_t>(size), true);
  if (status != 0) return;
  std::string dirs(directories);
  // The list gets more room than a single name, as it may hold many directories.
  status = expand_in(dirs, 768, true);
  if (status != 0) return;
  trace(format_text("SEARCHING for '%s' in '%s'", name.c_str(), shown(dirs).c_str()));
  std::vector<std::string_view> items = list_items(dirs);
  if (items.empty()) {
    status = kFileMissing;
    return;
  }
  for (std::string_view dir : items) {
    std::string c = candidate(dir, name);
    // A candidate that does not fit ends the search, even if a later, shorter directory might hold
    // the file; name keeps its expanded form.
    if (c.size() > static_cast<size_t>(size - 1)) {
      status = kTooLong;
      return;
    }
    // The first directory that has the file wins, so the order of the list decides.
    if (file_exists(c) != 0) {
      trace(format_text("  -'%s' -> Exists", c.c_str()));
      name = c;
      status = 0;
      return;
    }
    trace(format_text("  -'%s' -> Not found", c.c_str()));
  }
  // Not found: the first directory's candidate, where a program creating the file puts it.
  name = candidate(items.front(), name);
  status = kFileMissing;
}

void rechfic(std::string_view name, std::span<char> result, int& status) {
  std::string_view text = content_of(name);
  if (text.size() >= 384) {
    status = kNameTooLong;
    return;
  }
  if (result.empty()) {
    status = kTooLong;
    return;
  }
  std::string out;
  status = resolve(text, out, result.size(), false);
  // An empty out means that resolve gave up before producing a name, and the buffer stays as it
  // was. Other results are stored even with an error status.
  if (status == kTooLong && out.empty()) return;
  to_fixed(result, out);
}

int rechfic_c(std::string& name, int size) {
  std::string_view text = content_of(name);
  if (text.size() > 381) return kNameTooLong;
  if (size <= 0) return kTooLong;
  // A separate string is needed because text is a view into name.
  std::string out;
  int st = resolve(text, out, static_cast<size_t>(size), true);
  // Also done for kFileMissing, so a caller that wants to create the file finds the name to use in
  // name.
  if (!out.empty() && out.size() < static_cast<size_t>(size)) name = out;
  return st;
}

int rechfic_c(char* name, int size) {
  std::string s(string_text(name));
  int st = rechfic_c(s, size);
  return copy_back(name, size, s, st);
}

}  // namespace sys
