/*
 * Serves single lines of text files from a process-wide cache, loading a file at the first request
 * for it. chtext resolves the name, looks it up among the registered files, has chfich read a new
 * one into the free tail of the shared array, and copies out the wanted line or a message in its
 * place. chtextg and chtexte do the same for two standard files. chfich and chtcfg can also fill a
 * caller's own array without touching the cache.
 */
#include "cam/numbered_texts.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/unit_io.h"
#include "sys/expansion.h"
#include "sys/numbered_units.h"
#include "sys/reports.h"
#include "sys/status_codes.h"
#include "sys/text_helpers.h"

namespace cam {
namespace {

constexpr int kReadLength = 128;
constexpr std::string_view kFatalName = "chtext (chtexg)";

struct TextFile {
  std::string resolved;  // the form names are registered and looked up in
  int first = 0;         // index of its first line in the array
  int count = 0;
};

// Files lie one after another in lines, and used is the first free line. Entries are not removed
// singly, so a file's first stays valid until a reset.
struct TextStore {
  std::vector<char> lines = std::vector<char>(static_cast<size_t>(kTextArrayLines) * kTextLineLength, ' ');
  int used = 0;
  std::vector<TextFile> files;
  std::optional<std::string> general, parameters;  // resolved names of the two standard files
};

TextStore text_store;

std::string resolve(std::string_view name) {
  std::array<char, 200> out;
  int status = 0;
  sys::rechfic(name, out, status);
  return std::string(sys::trimmed(std::string_view(out.data(), out.size())));
}

void give(std::string_view source, std::span<char> text, int& length) {
  sys::set_fixed(text, source);
  length = sys::lentrm(std::string_view(text.data(), text.size()));
}

const std::string& standard_name(std::optional<std::string>& slot, const char* file) {
  // Resolved once and kept: a later change in what the name expands to is not seen until
  // reset_numbered_texts.
  if (!slot) slot = resolve(file);
  return *slot;
}

}  // namespace

void chfich(std::string_view name, std::span<char> lines, int line_length, int capacity, int& count,
            int& status) {
  count = 0;
  status = 1;
  std::array<char, 200> resolved;
  int found = 0;
  sys::rechfic(name, resolved, found);
  if (found == sys::kFileMissing) return;
  const int unit = sys::lunlib();
  int ierr = 0;
  sys::opensq(unit, std::string_view(resolved.data(), resolved.size()), 1, ierr);
  if (ierr != 0) {
    status = ierr;
    return;
  }
  // An array smaller than capacity times line_length counts as having no room: the first line read
  // then gives -1, while an empty file still gives 0.
  const bool room = line_length >= 1 && capacity >= 0 &&
                    lines.size() >= static_cast<size_t>(capacity) * static_cast<size_t>(line_length);
  std::array<char, kReadLength> line;
  status = 0;
  for (;;) {
    if (platform::read_fmt(unit, "(a)", {std::span<char>(line)}, platform::Handle::all) != platform::kIoOk)
      break;
    // Tested after a line has been read, so a file of exactly capacity lines ends with status 0
    // and one more line gives -1.
    if (!room || count >= capacity) {
      status = -1;
      break;
    }
    sys::set_fixed(lines.subspan(static_cast<size_t>(count) * line_length, static_cast<size_t>(line_length)),
                   std::string_view(line.data(), line.size()));
    ++count;
  }
  platform::close_unit(unit, platform::CloseStatus::keep, platform::Handle::all);
}

void chtcfg(std::string_view name, std::span<char> lines, int line_length, int capacity, int& count,
            int& status) {
  chfich("CFG?" + std::string(sys::trimmed(name)), lines, line_length, capacity, count, status);
}

void chtext(std::string_view name, int n, std::span<char> text, int& length) {
  const std::string given(sys::trimmed(name));
  const std::string key = resolve(given);
  TextStore& s = text_store;
  auto file = std::find_if(s.files.begin(), s.files.end(), [&](const TextFile& f) { return f.resolved == key; });
  bool not_found_now = false;
  if (file == s.files.end()) {
    if (static_cast<int>(s.files.size()) >= kTextFilesMax)
      sys::errfa1(kFatalName, "Cannot load \"" + given + "\" - maximum of % files only.", kTextFilesMax);
    TextFile f{key, s.used, 0};
    const int room = kTextArrayLines - s.used;
    int status = 0;
    chfich(key, std::span<char>(s.lines).subspan(static_cast<size_t>(s.used) * kTextLineLength), kTextLineLength,
           room, f.count, status);
    if (status == -1)
      sys::errfa1(kFatalName, "Internal array \"texte\" too small (%) to load file \"" + given + "\".",
                  kTextArrayLines);
    // A file that failed to load is registered too, with no lines, so later calls neither open it
    // again nor add "(file not found)".
    not_found_now = status != 0;
    s.used += f.count;
    s.files.push_back(f);
    // push_back may move the vector's elements, so the iterator is taken afresh.
    file = s.files.end() - 1;
  }
  if (n <= 0 || n > file->count) {
    std::array<char, 10> number;
    sys::inttxt(number, n);
    std::string message = "No text in file \"" + given + "\" at line " + std::string(number.data(), number.size());
    if (not_found_now) message += "(file not found)";
    if (message.size() > static_cast<size_t>(kTextLineLength)) message.resize(kTextLineLength);
    give(message, text, length);
    return;
  }
  const size_t at = static_cast<size_t>(file->first + n - 1) * kTextLineLength;
  give(std::string_view(s.lines.data() + at, kTextLineLength), text, length);
}

void chtextg(int n, std::span<char> text, int& length) {
  chtext(standard_name(text_store.general, "?TXT/textg.$KVNLANG"), n, text, length);
}

void chtexte(int n, std::span<char> text, int& length) {
  chtext(standard_name(text_store.parameters, "?TXT/texte.$KVNLANG"), n, text, length);
}

void reset_numbered_texts() { text_store = TextStore{}; }

}  // namespace cam
