/*
 * Turns a tool number into the texts that name its files and reads the number back from such a
 * name. The number packs two parts as m * 10000 + n, written "n.m", or "n" alone when m is 0. The
 * calls returning a pointer build on each other, from identifier to file name to path, and keep
 * their texts in one shared store. nomout and numout write blank-padded texts into the caller's
 * buffer instead.
 */
#include "sys/tool_names.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <string>

#include "sys/expansion.h"
#include "sys/reports.h"
#include "sys/text_helpers.h"

namespace sys {
namespace {

constexpr int kPathRoom = 1024;

// The texts handed out, each valid until later calls reuse it.
struct NameTexts {
  std::array<std::string, 5> ids;  // taken in turn
  size_t next_id = 0;
  std::string file_name;
  std::string file_path;
};
// Shared by the calls without a lock, so they must not run in several threads at once.
NameTexts name_texts;

// Reads a number as "%d" does (blanks, a sign, digits) at text[i]; false when there is none.
bool read_int(std::string_view text, size_t& i, long long& value) {
  size_t k = i;
  while (k < text.size() && std::isspace(static_cast<unsigned char>(text[k]))) ++k;
  bool negative = false;
  if (k < text.size() && (text[k] == '+' || text[k] == '-')) negative = text[k++] == '-';
  if (k >= text.size() || !std::isdigit(static_cast<unsigned char>(text[k]))) return false;
  long long v = 0;
  // Digits that would overflow v are dropped but still passed over, so i ends behind the whole
  // number.
  for (; k < text.size() && std::isdigit(static_cast<unsigned char>(text[k])); ++k)
    if (v < LLONG_MAX / 100) v = v * 10 + (text[k] - '0');
  value = negative ? -v : v;
  i = k;
  return true;
}

}  // namespace

const char* tool_id_text(int numtool) {
  std::string& out = name_texts.ids[name_texts.next_id];
  name_texts.next_id = (name_texts.next_id + 1) % name_texts.ids.size();
  // The remainder keeps the sign, so -12 gives n = -12 and m = 0, printed as "-12".
  int n = numtool % 10000;
  int m = numtool / 10000;
  if (numtool == 0)
    out.clear();
  else if (m == 0)
    out = format_text("%d", n);
  else
    out = format_text("%d.%d", n, m);
  return out.c_str();
}

// Also uses up one of the five identifier texts. The result lasts until the next call of this
// function or of tool_file_path.
const char* tool_file_name(int numtool, const char* extension) {
  name_texts.file_name =
      format_text("outil%s%s", tool_id_text(numtool), extension != nullptr ? extension : "");
  return name_texts.file_name.c_str();
}

const char* tool_file_path(int numtool, const char* extension) {
  name_texts.file_path = format_text("%s/%s", numtool != 0 ? "$KVNZONE" : "$TMP",
                                     tool_file_name(numtool, extension));
  // Expands the variable in place, so the returned pointer must be taken afterwards.
  expnam_c(name_texts.file_path, kPathRoom);
  return name_texts.file_path.c_str();
}

int tool_id_parse(const char* name) {
  if (name == nullptr) return 0;
  std::string_view text(name);
  size_t cut = text.find_last_of("/\\");
  std::string_view last = cut == std::string_view::npos ? text : text.substr(cut + 1);
  size_t at = last.rfind("outil");
  // Without "outil" the whole text is read, not just its last component: "12.3.res" gives 12 and
  // 3, while a text starting with a directory name gives 0.
  std::string_view digits = at == std::string_view::npos ? text : last.substr(at + 5);
  size_t i = 0;
  long long n = 0, m = 0;
  if (!read_int(digits, i, n)) return 0;
  if (i < digits.size() && digits[i] == '.') {
    ++i;
    if (!read_int(digits, i, m)) m = 0;
  }
  long long id = m * 10000 + n;
  return (id < INT_MIN || id > INT_MAX) ? 0 : static_cast<int>(id);
}

void nomout(int numtool, std::span<char> result, std::string_view suffix) {
  std::string s(trimmed(suffix));
  std::string name;
  if (numtool == 0) {
    name = "$TMP/outil" + s;
  } else {
    int n = numtool % 10000;
    int m = numtool / 10000;
    name = "$KVNZONE/outil" + std::to_string(n);
    if (m != 0) name += "." + std::to_string(m);
    name += s;
  }
  int status = 0;
  // Blanked first, so that the buffer has a defined content whatever the search does with it.
  set_fixed(result, "");
  rechfic(name, result, status);  // kFileMissing for a file still to be written is expected
}

void numout(int numtool, std::string_view separator, std::span<char> text) {
  std::string out;
  // 10000 and below, negatives included, are printed whole. 10001 is the first to be split, into 1
  // and 1.
  if (numtool <= 10000) {
    out = std::to_string(numtool);
  } else {
    out = std::to_string(numtool % 10000);
    out += separator.substr(0, std::min<size_t>(separator.size(), 2));
    out += std::to_string(numtool / 10000);
  }
  std::string packed;
  // Blanks from the separator are removed: 30012 with " /" gives "12 /3" and then "12/3".
  for (char c : out)
    if (c != ' ') packed.push_back(c);
  set_fixed(text, packed);
}

// Pointers handed out earlier must not be used after this.
void reset_tool_names() { name_texts = NameTexts{}; }

}  // namespace sys
