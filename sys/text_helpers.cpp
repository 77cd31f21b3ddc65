/*
 * Edits, tests and converts texts within the bounds of the spans it is given, without keeping
 * state between calls. Functions that shorten or build a text finish through set_fixed or blank
 * the freed end themselves, so no old characters remain. Numbers are printed by fmtreal; inttxt
 * and reltxt then strip its padding and write the rest left-justified.
 */
#include "sys/text_helpers.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace sys {

void set_fixed(std::span<char> dst, std::string_view src) {
  size_t n = std::min(dst.size(), src.size());
  std::copy_n(src.data(), n, dst.data());
  std::fill(dst.begin() + n, dst.end(), ' ');
}

std::string_view trimmed(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return s.substr(0, n);
}

int lentrm(std::string_view s) { return static_cast<int>(trimmed(s).size()); }

char upchar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

void upcase(std::span<char> s) {
  int n = lentrm(std::string_view(s.data(), s.size()));
  for (int i = 0; i < n; ++i) s[i] = upchar(s[i]);
}

void delchr(std::span<char> s, int pos, int n) {
  const int len = static_cast<int>(s.size());
  if (n <= 0 || len == 0) return;
  if (pos < 1) pos = 1;
  if (pos > len) return;
  // The cut keeps i + n small and the blanks right: on "abcdef" with pos 5 and n 9, n becomes 2
  // and the result is "abcd  ". The loop runs upward so that each character is read before it is
  // overwritten.
  n = std::min(n, len - pos + 1);
  for (int i = pos - 1; i < len; ++i) s[i] = (i + n < len) ? s[i + n] : ' ';
}

void ljust(std::span<char> s) {
  int lead = 0;
  while (lead < static_cast<int>(s.size()) && s[lead] == ' ') ++lead;
  if (lead == static_cast<int>(s.size())) return;
  delchr(s, 1, lead);
}

namespace {
bool at_or_below_blank(char c) { return static_cast<unsigned char>(c) <= ' '; }
}  // namespace

void noblank(std::span<char> s, int& n) {
  std::string kept;
  for (char c : s)
    if (!at_or_below_blank(c) && kept.size() < 200) kept.push_back(c);
  set_fixed(s, kept);
  n = static_cast<int>(std::min(kept.size(), s.size()));
}

bool isdigt(std::string_view c) { return !c.empty() && c[0] >= '0' && c[0] <= '9'; }

// Works on an upper-cased, left-justified copy, so s is unchanged and only D and E need testing.
// The exponent letter may occur once, and no point may follow it.
bool isnumb(std::string_view s, bool real) {
  std::string w(s.substr(0, std::min<size_t>(s.size(), 80)));
  ljust(w);
  upcase(w);
  std::string_view t = trimmed(w);
  if (t.empty()) return false;
  if (t.size() == 1 && (t[0] == '.' || t[0] == '-' || t[0] == '+')) return false;
  bool point_allowed = real, exponent_allowed = real, digit_seen = false;
  for (size_t i = 0; i < t.size(); ++i) {
    char c = t[i];
    if (c == '+' || c == '-') {
      if (!(i == 0 || t[i - 1] == 'D' || t[i - 1] == 'E')) return false;
    } else if (c == '.') {
      if (!(point_allowed && exponent_allowed)) return false;
      point_allowed = false;
    } else if (c == 'D' || c == 'E') {
      if (!exponent_allowed) return false;
      exponent_allowed = false;
    } else if (c >= '0' && c <= '9') {
      // Digits after the exponent letter do not count, so "E5" is no number while "1.5D+3" is.
      // Testing real as well is needed because exponent_allowed is false from the start for
      // integers.
      if (!(real && !exponent_allowed)) digit_seen = true;
    } else {
      return false;
    }
  }
  return digit_seen;
}

std::string int_field(long long v, int w) {
  std::string digits = std::to_string(v);
  if (w <= 0) return std::string();
  if (static_cast<int>(digits.size()) > w) return std::string(w, '*');
  return std::string(w - digits.size(), ' ') + digits;
}

void intlen(char& c, int v) {
  std::string d = std::to_string(v);
  // The sign counts as a character: -12 gives '3'.
  c = static_cast<char>('0' + std::min<int>(static_cast<int>(d.size()), 9));
}

// The first snprintf only measures, the second writes. With d 2 and w 8, 3.14159 becomes "3.14"
// right-justified in 7 columns plus a blank. A number wider than w - 1 is not cut, so the result
// may exceed w.
std::string fmtreal(float v, int d, int w, float* back) {
  if (d < 0) d = 0;
  int width = std::max(w - 1, 0);
  int len = std::snprintf(nullptr, 0, "%#*.*f", width, d, static_cast<double>(v));
  std::string out(len > 0 ? static_cast<size_t>(len) : 0, '\0');
  if (len > 0) std::snprintf(out.data(), out.size() + 1, "%#*.*f", width, d, static_cast<double>(v));
  if (back != nullptr) *back = std::strtof(out.c_str(), nullptr);
  out.push_back(' ');
  return out;
}

void fmtreal(float v, int d, std::span<char> t, int w, float& back) {
  set_fixed(t, fmtreal(v, d, w, &back));
}

namespace {
std::string left_justified(std::string_view s) {
  size_t a = s.find_first_not_of(' ');
  // An all-blank text must leave here, since substr would throw for npos.
  if (a == std::string_view::npos) return std::string();
  return std::string(trimmed(s.substr(a)));
}
}  // namespace

// The real has 24 significant bits, so large values are rounded: 16777217 is written as
// "16777216". Cutting at the point works because fmtreal keeps it even with 0 decimals.
void inttxt(std::span<char> t, int v) {
  std::string s = fmtreal(static_cast<float>(v), 0, 30);
  s = s.substr(0, s.find('.'));
  set_fixed(t, left_justified(s));
}

void reltxt(std::span<char> t, float v, int d) { set_fixed(t, left_justified(fmtreal(v, d, 30))); }

// "1F" gives 1 * 16 + 15 = 31. Beyond eight digits the high ones drop out, and "FFFFFFFF" comes
// back as -1.
int hexint(std::string_view s) {
  std::uint32_t value = 0;
  for (char c : trimmed(s)) {
    char u = upchar(c);
    std::uint32_t digit = (u >= 'A' && u <= 'F')
                              ? static_cast<std::uint32_t>(u - 'A' + 10)
                              : static_cast<std::uint32_t>(static_cast<unsigned char>(u)) - 48u;
    value = value * 16u + digit;
  }
  return static_cast<int>(value);
}

void splitw(std::string_view text, int n, std::span<char> words, size_t elem_len, int& count) {
  count = 0;
  if (n <= 0) return;
  // The slots are limited by the room in words as well as by n, and a zero elem_len gives none
  // instead of a division by zero. Further words are ignored, and a word longer than elem_len is
  // cut.
  size_t slots = elem_len == 0 ? 0 : std::min<size_t>(static_cast<size_t>(n), words.size() / elem_len);
  size_t i = 0;
  while (i < text.size() && static_cast<size_t>(count) < slots) {
    while (i < text.size() && at_or_below_blank(text[i])) ++i;
    if (i >= text.size()) break;
    size_t start = i;
    while (i < text.size() && !at_or_below_blank(text[i])) ++i;
    set_fixed(words.subspan(count * elem_len, elem_len), text.substr(start, i - start));
    ++count;
  }
  for (size_t k = count; k < slots; ++k) set_fixed(words.subspan(k * elem_len, elem_len), "");
}

}  // namespace sys
