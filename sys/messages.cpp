/*
 * Loads sectioned text files into a store, serves their lines as messages or as key=value
 * parameters, and writes changed definitions back. A root block holds the handles of the sections
 * and of one text pool; sections hold offsets into that pool. Changing an entry adds a new text
 * and links it to the former one, so a value can refer to its predecessor and a file can get back
 * its own line. The loader goes through the same functions that programs use for changes. The mode
 * for new entries and the serial of temporary files are shared by all stores.
 */
#include "sys/messages.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/os_bridge.h"
#include "sys/directories.h"
#include "sys/dynamic_storage.h"
#include "sys/environment.h"
#include "sys/reports.h"

namespace sys {
namespace {

constexpr int kRootIncrement = 128;
constexpr int kSectionIncrement = 80;
constexpr int kPoolIncrement = 1024;

// Root: section count, padding, pool handle, then one handle per section.
constexpr int kRootCount = 0;
// The 4-byte count and 4 bytes of padding put the pool handle at 8; 8 more bytes are kept for it,
// so the section handles begin at 16.
constexpr int kRootPool = 8;
constexpr int kRootSections = 16;
constexpr int kHandleSize = static_cast<int>(sizeof(std::uintptr_t));

// Section: 32-byte name, entry count, then one pool offset per entry.
constexpr int kNameSize = 32;
// The name keeps a closing NUL and so has at most 31 characters. Entry j lies at 36 + 4 * j, for
// example entry 2 at 44.
constexpr int kSectionCount = 32;
constexpr int kSectionEntries = 36;

// Entry head in front of each text: origin, previous definition, line, flags, and zero bytes
// so that the byte just before a text is always 0.
constexpr int kHeadSize = 16;
// Counted back from the text: origin at -16, previous definition at -12, line at -8 and flags at
// -4.
constexpr int kHeadOrigin = -kHeadSize;  // offsets from the text, a 4-byte word each
constexpr int kHeadPrevious = kHeadOrigin + 4;
constexpr int kHeadLine = kHeadPrevious + 4;
// The flags use the first byte of their word; the other three stay 0 and give the zero byte in
// front of the text.
constexpr int kHeadFlags = kHeadLine + 4;

// A chain of references is followed this deep at most, and a resolved value grows no
// further than this; past either, references stay as literal text.
constexpr int kMaxReferenceDepth = 32;
constexpr size_t kMaxResolved = 65536;

// Counts the blocks open at once: an eighth '/if' inside seven open ones ends the load. Blocks
// inside a skipped part are not counted here.
constexpr int kMaxNesting = 7;

struct MessagesState {
  // Decides whether new definitions carry kEntryParameter, which store_messages demands of those
  // set by the program.
  bool parameter_mode = true;
  unsigned temp_serial = 0;  // numbers the temporary files of the stores written
};
MessagesState messages_state;

// Tabs and other control characters count as blanks; NUL does not.
bool is_blank(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return u >= 1 && u <= 32;
}

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view skip_blanks(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  return s;
}

std::string_view cut_trailing_blanks(std::string_view s) {
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// The key of a parameter line (text before its first '=', blanks trimmed), or nothing.
std::optional<std::string_view> key_of(std::string_view text) {
  // For "a = b=c" the key is "a" and the value "b=c". A line that starts with '=' has an empty
  // key, which differs from having none.
  size_t eq = text.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return trim_blanks(text.substr(0, eq));
}

// The value of a parameter line: after its first '=', leading blanks skipped.
std::string_view value_of(std::string_view text) {
  size_t eq = text.find('=');
  // Without '=' the whole text is the value, so a reference to a plain message yields all of it.
  if (eq == std::string_view::npos) return text;
  return skip_blanks(text.substr(eq + 1));
}

// A MessageStore is the root block under another type; the cast drops const because the storage
// functions take a plain handle.
DynStorage* root_of(const MessageStore* s) {
  return reinterpret_cast<DynStorage*>(const_cast<MessageStore*>(s));
}

// Positions are kept as offsets, and the address is fetched again after a dyn_reserve instead of
// being held across it.
char* bytes(DynStorage* h) { return dyn_used(h) > 0 ? static_cast<char*>(dyn_pointer(h, 0)) : nullptr; }

// Copies by memcpy because heads follow texts of any length and so can start at an address
// unsuited to a direct 4-byte read.
template <class T>
T load(DynStorage* h, int off) {
  T v;
  std::memcpy(&v, bytes(h) + off, sizeof v);
  return v;
}

template <class T>
void save(DynStorage* h, int off, T v) {
  std::memcpy(bytes(h) + off, &v, sizeof v);
}

DynStorage* pool_of(const MessageStore* s) {
  return reinterpret_cast<DynStorage*>(load<std::uintptr_t>(root_of(s), kRootPool));
}

// A null store counts as one without sections, so loops over sections end at once.
int count_of(const MessageStore* s) { return s == nullptr ? 0 : load<std::int32_t>(root_of(s), kRootCount); }

DynStorage* section_of(const MessageStore* s, int i) {
  if (s == nullptr || i < 0 || i >= count_of(s)) return nullptr;
  return reinterpret_cast<DynStorage*>(load<std::uintptr_t>(root_of(s), kRootSections + i * kHandleSize));
}

int entries_of(DynStorage* sec) { return load<std::int32_t>(sec, kSectionCount); }
int entry_offset(DynStorage* sec, int j) { return load<std::int32_t>(sec, kSectionEntries + 4 * j); }
void set_entry_offset(DynStorage* sec, int j, int off) { save<std::int32_t>(sec, kSectionEntries + 4 * j, off); }

const char* text_at(DynStorage* pool, int off) { return bytes(pool) + off; }
int head_origin(DynStorage* pool, int off) { return load<std::int32_t>(pool, off + kHeadOrigin); }
int head_previous(DynStorage* pool, int off) { return load<std::int32_t>(pool, off + kHeadPrevious); }
int head_line(DynStorage* pool, int off) { return load<std::int32_t>(pool, off + kHeadLine); }
int head_flags(DynStorage* pool, int off) { return static_cast<unsigned char>(bytes(pool)[off + kHeadFlags]); }
void set_head_flags(DynStorage* pool, int off, int flags) { bytes(pool)[off + kHeadFlags] = static_cast<char>(flags); }

// Adds a head and its text to the pool; the offset of the text, or -1.
int add_entry_text(DynStorage* pool, std::string_view text, int origin, int previous, int line, int flags) {
  // Keeps the sum of head, text and NUL within int.
  if (text.size() > 0x7fff0000u) return -1;
  // A text of 3 characters takes 16 + 3 + 1 = 20 bytes; if they start at 100, the returned offset
  // is 116.
  int n = kHeadSize + static_cast<int>(text.size()) + 1;
  int at = dyn_reserve(pool, n);
  if (at < 0) return -1;
  char* b = bytes(pool) + at;
  std::memset(b, 0, kHeadSize);
  std::memcpy(b, &origin, 4);
  std::memcpy(b + 4, &previous, 4);
  std::memcpy(b + 8, &line, 4);
  b[12] = static_cast<char>(flags);
  std::memcpy(b + kHeadSize, text.data(), text.size());
  b[kHeadSize + text.size()] = '\0';
  return at + kHeadSize;
}

// The section block grows by one slot per entry, so the reserved place is the slot for the next
// index. The count goes up after the slot is filled.
int append_offset(DynStorage* sec, int off) {
  int at = dyn_reserve(sec, 4);
  if (at < 0) return -1;
  save<std::int32_t>(sec, at, off);
  save<std::int32_t>(sec, kSectionCount, entries_of(sec) + 1);
  return 0;
}

// Calls fn(offset) for every definition of every entry, current and replaced.
template <class Fn>
bool for_each_definition(const MessageStore* s, Fn fn) {
  // Goes from the current definition to the oldest for each entry; fn returns true to stop the
  // whole walk, and that becomes the result.
  DynStorage* pool = pool_of(s);
  for (int i = 0; i < count_of(s); ++i) {
    DynStorage* sec = section_of(s, i);
    for (int j = 0; j < entries_of(sec); ++j) {
      // Older definitions always lie lower in the pool, so every chain ends.
      for (int off = entry_offset(sec, j); off >= 0;) {
        if (fn(off)) return true;
        int prev = head_previous(pool, off);
        if (prev >= off) break;
        off = prev;
      }
    }
  }
  return false;
}

// Accepts just the exact start of a definition's text. An offset inside a text, or that of a
// stored file name, does not pass, so resolve cannot take arbitrary pool bytes for a definition.
bool is_entry_text(const MessageStore* s, int off) {
  return for_each_definition(s, [off](int o) { return o == off; });
}

std::string origin_text(const MessageStore* s, int off) {
  DynStorage* pool = pool_of(s);
  // The origin is the pool offset of the file's name, or negative for a text set by the program.
  int origin = head_origin(pool, off);
  if (origin < 0) return "set by program";
  return format_text("from '%s' line %d", text_at(pool, origin), head_line(pool, off));
}

// A reference "+(XXXXXXXX)" at text[i]: its offset, or -1 when the form is not complete.
long long reference_at(std::string_view text, size_t i) {
  // The form is 11 characters long: "+(0000001A)" gives 26. The value is a long long because eight
  // hex digits can exceed int.
  if (i + 11 > text.size() || text[i] != '+' || text[i + 1] != '(' || text[i + 10] != ')') return -1;
  long long v = 0;
  for (size_t k = i + 2; k < i + 10; ++k) {
    char c = text[k];
    int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

// Appends value to out with "++" turned into '+' and references replaced by the value they point
// to. If the text at offset 64 is "path=base", then "lib;+(00000040)" becomes "lib;base".
void resolve(const MessageStore* s, std::string_view value, int depth, std::string& out) {
  DynStorage* pool = pool_of(s);
  for (size_t i = 0; i < value.size();) {
    char c = value[i];
    if (c != '+') {
      out.push_back(c);
      ++i;
      continue;
    }
    if (i + 1 < value.size() && value[i + 1] == '+') {
      out.push_back('+');
      i += 2;
      continue;
    }
    if (i + 1 < value.size() && value[i + 1] == '(') {
      long long ref = reference_at(value, i);
      if (ref < 0 || ref >= dyn_used(pool)) {
        // Not a reference into this store: the undefined substitute, the rest stays.
        out += "$(KVNNULL)";
        ++i;
        continue;
      }
      int off = static_cast<int>(ref);
      // The size is tested before a reference is expanded, not after each character. The depth
      // limit bounds the recursion when references lead on to others.
      if (depth < kMaxReferenceDepth && out.size() < kMaxResolved && is_entry_text(s, off)) {
        std::string_view replaced = value_of(text_at(pool, off));
        if (trace_on())
          trace(format_text("   %08X -> %s ref=[%.*s]", off, origin_text(s, off).c_str(),
                            static_cast<int>(replaced.size()), replaced.data()));
        resolve(s, replaced, depth + 1, out);
      } else {
        out.append(value.substr(i, 11));
      }
      i += 11;
      continue;
    }
    // A '+' that starts neither form is ordinary text.
    out.push_back('+');
    ++i;
  }
}

// The definition j of a section currently points to, after checks; -1 for a bad one.
int current_offset(const MessageStore* s, int section, int n) {
  DynStorage* sec = section_of(s, section);
  if (sec == nullptr || n < 0 || n >= entries_of(sec)) return -1;
  return entry_offset(sec, n);
}

// Index of the first entry (masked or not) of the section with key, or -1.
int find_key(const MessageStore* s, int section, std::string_view key) {
  // The caller must have checked the section. Masked entries are found as well, so setting a
  // masked parameter replaces it in its place instead of adding a second entry with the same key.
  DynStorage* sec = section_of(s, section);
  DynStorage* pool = pool_of(s);
  for (int j = 0; j < entries_of(sec); ++j) {
    auto k = key_of(text_at(pool, entry_offset(sec, j)));
    if (k && *k == key) return j;
  }
  return -1;
}

// ---- Loading ----

class Loader {
 public:
  // merging_ is fixed here because run gives store_ a value later. It decides whether lines
  // replace existing parameters or are appended as they come, and who owns the store on an error.
  Loader(MessageStore* store, std::string name) : store_(store), merging_(store != nullptr), name_(std::move(name)) {}

  MessageStore* run();

 private:
  [[noreturn]] void error(int line, const std::string& text) {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    // A store created by this load is freed; one passed in still belongs to the caller.
    if (!merging_ && store_ != nullptr) free_messages(store_);
    store_ = nullptr;
    fatal(format_text("load_messages: file '%s', line %d : %s", name_.c_str(), line, text.c_str()));
  }
  bool read_line(std::string& line);
  void active_line(const std::string& raw);
  void inactive_line(const std::string& raw);
  void directive(std::string_view line, std::string_view word);

  MessageStore* store_;
  bool merging_;
  std::string name_;
  std::FILE* file_ = nullptr;
  // Pool offset of this file's name, shared by the heads of all entries it adds.
  int origin_ = -1;
  int line_no_ = 0;
  // Stays -1 until a section header is read.
  int section_ = -1;
  int depth_ = 0;        // open blocks
  bool active_ = true;   // false while the innermost block is skipped
  int skipped_ = 0;      // blocks opened inside a skipped one
};

bool Loader::read_line(std::string& line) {
  line.clear();
  int c;
  bool any = false;
  while ((c = std::getc(file_)) != EOF) {
    any = true;
    if (c == '\n') break;
    line.push_back(static_cast<char>(c));
  }
  // A last line without a newline still counts; false is returned when there was nothing left to
  // read.
  if (!any) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // Pool texts end at their first NUL, so anything after one would be lost to readers anyway.
  size_t nul = line.find('\0');
  if (nul != std::string::npos) line.resize(nul);
  return true;
}

MessageStore* Loader::run() {
  // A file that does not exist is no error: the store passed in comes back unchanged, or null when
  // there was none.
  if (file_exists(norm_separators(name_)) == 0) return store_;
  file_ = platform::open_stream(name_, "rb");
  if (file_ == nullptr) error(0, "Error opening file - currently used?");
  if (store_ == nullptr) store_ = create_messages();
  if (store_ == nullptr) error(0, "Error loading file.");
  // The name goes into the pool before any entry, since the heads refer to it by offset.
  origin_ = dyn_add_string(pool_of(store_), name_.c_str());
  if (origin_ < 0) error(0, "Error loading file.");

  std::string line;
  while (read_line(line)) {
    ++line_no_;
    if (active_)
      active_line(line);
    else
      inactive_line(line);
  }
  // read_line reports the end of the file and a read error alike, so they are told apart here.
  if (std::ferror(file_)) error(0, "Error opening file - currently used?");
  // A file that ends inside a skipped part is caught here; the next test catches one that ends
  // inside a part that was being read.
  if (!active_) error(line_no_, "'/if' without '/endif'");
  if (depth_ > 0) error(-1, "'/if' without '/endif' at end of file.");
  std::fclose(file_);
  file_ = nullptr;

  dyn_shrink(root_of(store_));
  dyn_shrink(pool_of(store_));
  for (int i = 0; i < count_of(store_); ++i) dyn_shrink(section_of(store_, i));
  return store_;
}

void Loader::active_line(const std::string& raw) {
  std::string_view view = cut_trailing_blanks(raw);
  if (skip_blanks(view).empty()) return;
  // "##" stands for '#'; the first lone '#' starts a comment.
  std::string text;
  text.reserve(view.size());
  for (size_t i = 0; i < view.size(); ++i) {
    if (view[i] == '#') {
      if (i + 1 < view.size() && view[i + 1] == '#') {
        text.push_back('#');
        ++i;
        continue;
      }
      break;
    }
    text.push_back(view[i]);
  }
  // Cutting a comment can leave blanks before it: "color = red  # note" becomes "color = red".
  std::string_view line = cut_trailing_blanks(text);
  std::string_view body = skip_blanks(line);
  if (body.empty()) return;

  // A line starting with "//" is no directive and is stored as text with both slashes.
  if (body[0] == '/' && (body.size() < 2 || body[1] != '/')) {
    directive(body, body.substr(1));
    return;
  }
  if (body[0] == '[') {
    std::string_view name = body.substr(1);
    size_t close = name.find(']');
    // Without a closing bracket the rest of the line is the name.
    if (close != std::string_view::npos) name = name.substr(0, close);
    if (name.size() > kNameSize - 1) name = name.substr(0, kNameSize - 1);
    // A new store gets a section for each header, even for a repeated name, and find_section then
    // returns the first. Merging goes on in the section that already has the name.
    section_ = merging_ ? use_section(store_, name) : add_section(store_, name);
    if (section_ < 0) error(0, "Error loading file.");
    return;
  }
  if (section_ < 0) return;  // before the first section
  // A new store keeps the leading blanks of the line and repeated keys as separate entries. When
  // merging, put_parameter needs a key, so a line without '=' fails and ends the load.
  int rc = merging_ ? put_parameter(store_, section_, body, origin_, line_no_)
                    : add_message(store_, section_, line, origin_, line_no_);
  if (rc != 0) error(0, "Error loading file.");
}

// Handles a directive met while lines are being read. "/if {MODE == fast}" loses its brackets and
// splits at blanks into the name MODE, the operator == and the wanted value fast.
void Loader::directive(std::string_view line, std::string_view word) {
  if (word.substr(0, 2) == "if") {
    if (depth_ >= kMaxNesting) error(line_no_, "too many nested conditions: " + std::string(line));
    std::string_view cond = skip_blanks(word.substr(2));
    while (!cond.empty() && (cond.back() == ' ' || cond.back() == ')' || cond.back() == '}')) cond.remove_suffix(1);
    if (!cond.empty() && (cond.front() == '{' || cond.front() == '(')) cond.remove_prefix(1);
    cond = skip_blanks(cond);
    size_t end = 0;
    while (end < cond.size() && !is_blank(cond[end])) ++end;
    std::string name(cond.substr(0, end));
    std::string_view rest = skip_blanks(cond.substr(end));
    bool on;
    if (rest.empty()) {
      // A name alone asks whether the variable exists, whatever its value. The name ends at the
      // first blank, so an operator must stand apart from it to be seen.
      on = get_variable(name).has_value();
    } else {
      size_t op_end = 0;
      while (op_end < rest.size() && !is_blank(rest[op_end])) ++op_end;
      std::string_view op = rest.substr(0, op_end);
      std::string_view want = skip_blanks(rest.substr(op_end));
      if (op != "==" && op != "!=") error(line_no_, "invalid condition: " + std::string(line));
      auto value = get_variable(name);
      if (!value) {
        warn(format_text("load_messages: file '%s' line %d, unknown variable : %.*s\n", name_.c_str(), line_no_,
                         static_cast<int>(line.size()), line.data()));
        // An unknown variable makes the condition false for "!=" as well as for "==".
        on = false;
      } else {
        // Compares two truths: with value "slow", wanted "fast" and "!=", both sides are false, so
        // the condition holds.
        on = (*value == want) == (op == "==");
      }
    }
    // The block counts as open whether or not its condition holds, so that its '/endif' balances.
    ++depth_;
    active_ = on;
    skipped_ = 0;
    return;
  }
  if (word.substr(0, 4) == "else") {
    if (depth_ == 0) error(line_no_, "'/else' without '/if'");
    // Reaching '/else' while reading means the first part was taken, so the second is skipped.
    active_ = false;
    skipped_ = 0;
    return;
  }
  if (word.substr(0, 5) == "endif") {
    if (depth_ == 0) error(line_no_, "'/endif' without '/if'");
    --depth_;
    return;
  }
  error(line_no_, "Unknown keyword : '/" + std::string(word) + "'");
}

// Looks just for the end of the skipped part. For "/if", "/else", "/endif", "/endif" the first
// raises skipped_ to 1, the '/else' is ignored, the next lowers it to 0, and the last closes the
// skipped block.
void Loader::inactive_line(const std::string& raw) {
  std::string_view body = skip_blanks(raw);
  if (body.substr(0, 3) == "/if") {
    ++skipped_;
  } else if (body.substr(0, 6) == "/endif") {
    if (skipped_ > 0) {
      --skipped_;
    } else {
      --depth_;
      // A skip starts from a part being read, so the surrounding block is active and reading can
      // resume.
      active_ = true;
    }
  } else if (body.substr(0, 5) == "/else") {
    if (skipped_ == 0) active_ = true;
  }
}

// ---- Writing back ----

bool same_file(std::string_view a, std::string_view b) { return norm_separators(a) == norm_separators(b); }

// text with each complete reference "+(XXXXXXXX)" collapsed back to '+'.
std::string collapse_references(std::string_view text) {
  // Reverses what replace_parameter did to a lone '+', since pool offsets mean nothing in a file:
  // "a;+(00000040)" becomes "a;+". A "++" is copied as a pair so that its second '+' cannot be
  // taken for the start of a reference.
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+' && i + 1 < text.size() && text[i + 1] == '+') {
      out += "++";
      ++i;
    } else if (reference_at(text, i) >= 0) {
      out.push_back('+');
      // With the loop's own step this passes all 11 characters.
      i += 10;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// Writes the sections to a temporary file, renames it over the target and then points the heads of
// the written definitions at the target. With everything set it writes the current definition of
// each entry; otherwise it writes what belongs to this file.
int store_impl(MessageStore* s, std::string_view file, bool everything) {
  if (s == nullptr) return -1;
  std::string target(file);
  size_t cut = target.find_last_of("\\/");
  std::string dir = cut == std::string::npos ? std::string() : target.substr(0, cut + 1);

  // A unique temporary file beside the target, renamed over it once complete.
  std::string temp;
  int fd = -1;
  // The serial goes up on each attempt, so a name already in use is followed by a new one; after
  // 100 failures the program gives up.
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = dir + format_text("messages.%d.%u.tmp", platform::process_id(),
                              messages_state.temp_serial++);
    if (platform::create_exclusive(temp, &fd) != 0) fd = -1;
  }
  if (fd < 0) {
    fatal(format_text("Store messages : error opening file '%s'", temp.c_str()));
  }
  std::FILE* out = ::fdopen(fd, "wb");
  if (out == nullptr) {
    ::close(fd);
    platform::remove_file(temp);
    fatal(format_text("Store messages : error opening file '%s'", temp.c_str()));
  }
  // Done before anything is written, because a failure to store the name after the rename would
  // leave heads that cannot be updated.
  int name_off = dyn_add_string(pool_of(s), target.c_str());
  if (name_off < 0) {
    std::fclose(out);
    platform::remove_file(temp);
    if (everything) fatal(format_text("Store messages : error saving file name '%s'", target.c_str()));
    return -1;
  }

  DynStorage* pool = pool_of(s);
  // Collected here and applied after the rename, so a failed store leaves origins and line numbers
  // as they were.
  std::vector<std::pair<int, int>> written;  // definition, line
  int line = 0;
  bool ok = true;
  for (int i = 0; i < count_of(s) && ok; ++i) {
    DynStorage* sec = section_of(s, i);
    // The header is written ahead of the first entry chosen, so a section with nothing for this
    // file leaves no empty header. With everything set, empty sections are written too.
    bool header = false;
    auto write_header = [&] {
      if (header) return;
      header = true;
      ++line;
      ok = ok && std::fprintf(out, "[%s]\r\n", bytes(sec)) >= 0;
    };
    if (everything) write_header();
    for (int j = 0; j < entries_of(sec) && ok; ++j) {
      int chosen = -1;
      if (everything) {
        // Masked entries are written here as well, as the flags are not looked at.
        chosen = entry_offset(sec, j);
      } else {
        // The program's own definition only when it is the current one; a setting it keeps to
        // itself leaves the file's own line in place instead of dropping it.
        int current = entry_offset(sec, j);
        int current_flags = head_flags(pool, current);
        if (head_origin(pool, current) < 0 && (current_flags & kEntryMasked) == 0 &&
            (current_flags & kEntryParameter) != 0)
          chosen = current;
        // Searches from the newest definition back for an unmasked one that came from the target.
        // If file A set x=1 and file B then set x=2, storing to A writes x=1.
        for (int off = current; chosen < 0 && off >= 0;) {
          int origin = head_origin(pool, off);
          if ((head_flags(pool, off) & kEntryMasked) == 0 && origin >= 0 &&
              same_file(text_at(pool, origin), target)) {
            chosen = off;
            break;
          }
          int prev = head_previous(pool, off);
          if (prev >= off) break;
          off = prev;
        }
      }
      if (chosen < 0) continue;
      write_header();
      // Counts output lines so that the heads can name the new position of each text.
      ++line;
      std::string text = collapse_references(text_at(pool, chosen));
      ok = ok && std::fprintf(out, "%s\r\n", text.c_str()) >= 0;
      written.emplace_back(chosen, line);
    }
  }
  // The file is closed whether or not the writes succeeded, and an error on closing counts as a
  // failed store.
  if (std::fclose(out) != 0) ok = false;
  if (!ok || platform::rename_file(temp, target) != 0) {
    platform::remove_file(temp);
    return -1;
  }
  for (auto [off, l] : written) {
    save<std::int32_t>(pool, off + kHeadOrigin, name_off);
    save<std::int32_t>(pool, off + kHeadLine, l);
  }
  return 0;
}

}  // namespace

// Builds the two blocks a store needs. The first reservation in the root must start at 0, as the
// fixed offsets for the count and the pool handle depend on it.
MessageStore* create_messages() {
  DynStorage* root = dyn_create(kRootIncrement);
  if (root == nullptr) return nullptr;
  DynStorage* pool = dyn_create(kPoolIncrement);
  if (pool == nullptr || dyn_reserve(root, kRootSections) != 0) {
    dyn_free(pool);
    dyn_free(root);
    return nullptr;
  }
  save<std::int32_t>(root, kRootCount, 0);
  save<std::int32_t>(root, kRootCount + 4, 0);
  save<std::uintptr_t>(root, kRootPool, reinterpret_cast<std::uintptr_t>(pool));
  return reinterpret_cast<MessageStore*>(root);
}

MessageStore* load_messages(MessageStore* store, std::string_view file) {
  return Loader(store, std::string(file)).run();
}

// Compares the full name and returns the first match. Stored names are cut to 31 characters, so a
// longer name finds nothing here; use_section cuts it first.
int find_section(const MessageStore* store, std::string_view name) {
  for (int i = 0; i < count_of(store); ++i)
    if (name == bytes(section_of(store, i))) return i;
  return -1;
}

const char* section_name(const MessageStore* store, int i) {
  DynStorage* sec = section_of(store, i);
  return sec == nullptr ? nullptr : bytes(sec);
}

int section_count(const MessageStore* store) { return count_of(store); }

int message_count(const MessageStore* store, int section) {
  DynStorage* sec = section_of(store, section);
  return sec == nullptr ? -1 : entries_of(sec);
}

const char* get_message(const MessageStore* store, int section, int n) {
  int off = current_offset(store, section, n);
  if (off < 0) return nullptr;
  DynStorage* pool = pool_of(store);
  // A masked entry gives an empty text so that the numbers of the others stay valid; null means
  // there is no such entry. The text comes back raw, with key and unresolved references.
  if (head_flags(pool, off) & kEntryMasked) return "";
  return text_at(pool, off);
}

std::optional<std::string> find_parameter(const MessageStore* store, int section, std::string_view key,
                                          const char** entry) {
  if (entry != nullptr) *entry = nullptr;
  DynStorage* sec = section_of(store, section);
  if (sec == nullptr) return std::nullopt;
  DynStorage* pool = pool_of(store);
  for (int j = 0; j < entries_of(sec); ++j) {
    int off = entry_offset(sec, j);
    // Masked entries are passed over, so a later unmasked entry with the same key can still
    // answer.
    if (head_flags(pool, off) & kEntryMasked) continue;
    std::string_view text = text_at(pool, off);
    auto k = key_of(text);
    if (!k || *k != key) continue;
    // Hands out the raw text inside the pool, which message_origin can trace back to its file.
    if (entry != nullptr) *entry = text_at(pool, off);
    std::string_view value = value_of(text);
    // Without a '+' there is nothing to resolve or unescape.
    if (value.find('+') == std::string_view::npos) return std::string(value);
    std::string out;
    resolve(store, value, 0, out);
    if (trace_on()) trace(format_text("   - %s ref=[%s]\n%s", origin_text(store, off).c_str(), std::string(value).c_str(), out.c_str()));
    return out;
  }
  return std::nullopt;
}

std::optional<std::string> get_parameter(const MessageStore* store, int section, std::string_view key) {
  return find_parameter(store, section, key, nullptr);
}

// Finds the definition whose text contains the given pointer. It may point into the middle, for
// example at the value, or at the closing NUL; replaced definitions are found too. A pointer
// outside the pool, or to a stored file name, gives -1.
int message_origin(std::string& out, const MessageStore* store, const char* text) {
  out.clear();
  if (store == nullptr || text == nullptr) return -1;
  DynStorage* pool = pool_of(store);
  const char* base = bytes(pool);
  if (base == nullptr || text < base || text >= base + dyn_used(pool)) return -1;
  int found = -1;
  for_each_definition(store, [&](int off) {
    const char* t = base + off;
    if (text >= t && text <= t + std::strlen(t)) {
      found = off;
      return true;
    }
    return false;
  });
  if (found < 0) return -1;
  out = origin_text(store, found);
  return 0;
}

int add_section(MessageStore* store, std::string_view name) {
  if (store == nullptr) return -1;
  DynStorage* sec = dyn_create(kSectionIncrement);
  if (sec == nullptr) return -1;
  if (dyn_reserve(sec, kSectionEntries) != 0) {
    dyn_free(sec);
    return -1;
  }
  char* b = bytes(sec);
  // Zeroing the block sets the entry count to 0 and ends the name with a NUL, as at most 31
  // characters are copied.
  std::memset(b, 0, kSectionEntries);
  std::memcpy(b, name.data(), std::min(name.size(), static_cast<size_t>(kNameSize - 1)));
  DynStorage* root = root_of(store);
  if (dyn_reserve(root, kHandleSize) < 0) {
    dyn_free(sec);
    return -1;
  }
  // The index is the old count; the count goes up after the handle is stored, so a failed step
  // never leaves a counted section without one.
  int i = count_of(store);
  save<std::uintptr_t>(root, kRootSections + i * kHandleSize, reinterpret_cast<std::uintptr_t>(sec));
  save<std::int32_t>(root, kRootCount, i + 1);
  return i;
}

int use_section(MessageStore* store, std::string_view name) {
  // Cut as add_section cuts it, so a name of 40 characters finds its section again on the second
  // call.
  std::string_view cut = name.substr(0, std::min(name.size(), static_cast<size_t>(kNameSize - 1)));
  int i = find_section(store, cut);
  return i >= 0 ? i : add_section(store, cut);
}

int add_message(MessageStore* store, int section, std::string_view text, int origin, int line) {
  DynStorage* sec = section_of(store, section);
  if (sec == nullptr) return -1;
  // The previous offset of -1 marks the end of the chain: this is the entry's first definition.
  int off = add_entry_text(pool_of(store), text, origin, -1, line, messages_state.parameter_mode ? kEntryParameter : 0);
  if (off < 0) return -1;
  return append_offset(sec, off);
}

int set_parameter(MessageStore* store, int section, std::string_view text) {
  return put_parameter(store, section, text, -1, 0);
}

int put_parameter(MessageStore* store, int section, std::string_view text, int origin, int line) {
  const char* sname = section_name(store, section);
  if (sname == nullptr) return -1;
  text = skip_blanks(text);
  auto key = key_of(text);
  if (!key) {
    std::string t(text);
    // The sign of origin tells whether the program or a file asked for the change, and so which
    // warning fits.
    if (origin < 0)
      warn(format_text("set_parameter : The program is trying to modify a non-parameter message: [%s] %s\n", sname,
                       t.c_str()));
    else
      warn(format_text("load_messages: file '%s', trying to modify a non-parameter message: [%s] %s\n",
                       text_at(pool_of(store), origin), sname, t.c_str()));
    return -1;
  }
  int j = find_key(store, section, *key);
  if (j >= 0) return replace_parameter(store, section, j, text, origin, line);
  return add_message(store, section, text, origin, line);
}

// Adds the new text and makes it current; the former one stays in the pool because references and
// store_messages still need it. If the old text lies at 64, "PATH=+;x" is stored as
// "PATH=+(00000040);x", which reads as the old value followed by ";x".
int replace_parameter(MessageStore* store, int section, int n, std::string_view text, int origin, int line) {
  int old = current_offset(store, section, n);
  if (old < 0) return -1;
  std::string t;
  t.reserve(text.size() + 16);
  for (size_t i = 0; i < text.size(); ++i) {
    // An escaped "++" is kept for resolve, which turns it into a single '+'.
    if (text[i] == '+' && i + 1 < text.size() && text[i + 1] == '+') {
      t += "++";
      ++i;
    } else if (text[i] == '+') {
      t += format_text("+(%08X)", static_cast<unsigned>(old));
    } else {
      t.push_back(text[i]);
    }
  }
  int off = add_entry_text(pool_of(store), t, origin, old, line, messages_state.parameter_mode ? kEntryParameter : 0);
  if (off < 0) return -1;
  set_entry_offset(section_of(store, section), n, off);
  return 0;
}

int set_message(MessageStore* store, int section, int n, std::string_view text) {
  DynStorage* sec = section_of(store, section);
  if (sec == nullptr || n < 0) return -1;
  // Fills the gap up to n: with 2 entries and n = 4, entries 2 and 3 are added as placeholders and
  // the text then becomes entry 4.
  while (entries_of(section_of(store, section)) < n)
    if (add_message(store, section, "undefined message", -1, 0) != 0) return -1;
  sec = section_of(store, section);
  if (entries_of(sec) == n) return add_message(store, section, text, -1, 0);
  // The former definition is linked as in replace_parameter, but a '+' in text is stored as it is
  // and does not become a reference.
  int old = entry_offset(sec, n);
  int off = add_entry_text(pool_of(store), text, -1, old, 0, messages_state.parameter_mode ? kEntryParameter : 0);
  if (off < 0) return -1;
  set_entry_offset(section_of(store, section), n, off);
  return 0;
}

int mask_parameter(MessageStore* store, int section, std::string_view text) {
  if (section_of(store, section) == nullptr) return -1;
  size_t eq = text.find('=');
  std::string_view key = trim_blanks(eq == std::string_view::npos ? text : text.substr(0, eq));
  int j = find_key(store, section, key);
  if (j < 0) return -2;
  DynStorage* pool = pool_of(store);
  // Masks the whole chain, not just the current text; otherwise store_messages would go back to an
  // older unmasked line of the file and write it. A definition set later starts unmasked.
  for (int off = current_offset(store, section, j); off >= 0;) {
    set_head_flags(pool, off, head_flags(pool, off) | kEntryMasked);
    int prev = head_previous(pool, off);
    if (prev >= off) break;
    off = prev;
  }
  return 0;
}

int parameter_mode(int flag) {
  // Returns the former mode so that a caller can restore it. Entries already stored keep their
  // flags.
  int old = messages_state.parameter_mode ? 1 : 0;
  messages_state.parameter_mode = flag != 0;
  return old;
}

// Sets parameter mode on again and starts the temporary file serial at 0; stores themselves are
// not touched.
void reset_messages() { messages_state = MessagesState{}; }

int store_messages(MessageStore* store, std::string_view file) { return store_impl(store, file, false); }

int store_messages_as(MessageStore* store, std::string_view file) { return store_impl(store, file, true); }

void unescape_newlines(std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Just a backslash followed by 'n' is replaced; other backslashes stay as they are.
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      out.push_back('\n');
      ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  text.swap(out);
}

void unescape_store(MessageStore* store) {
  if (store == nullptr) return;
  DynStorage* pool = pool_of(store);
  for (int i = 0; i < count_of(store); ++i) {
    DynStorage* sec = section_of(store, i);
    for (int j = 0; j < entries_of(sec); ++j) {
      // Changes the current texts inside the pool. Each replacement turns two characters into one,
      // so the offsets of all other texts stay valid. Replaced definitions are left alone.
      char* t = bytes(pool) + entry_offset(sec, j);
      std::string s(t);
      unescape_newlines(s);
      std::memcpy(t, s.c_str(), s.size() + 1);  // never longer than before
    }
  }
}

void free_messages(MessageStore* store) {
  if (store == nullptr) return;
  // Sections and pool go before the root, because their handles are read from it.
  for (int i = 0; i < count_of(store); ++i) dyn_free(section_of(store, i));
  dyn_free(pool_of(store));
  dyn_free(root_of(store));
}

}  // namespace sys
