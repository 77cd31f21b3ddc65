/*
 * Writes and reads lines of entity text files through numbered units. Writers print the pending
 * tag as the last item and pass the status through written, which also drops the tag; the tag is
 * shared by all units, so it has to be set just before the line it belongs to. Readers step over
 * comment lines, read list-directed and, on an error, show the offending line before stopping.
 */
#include "bandraster/tagged_records.h"

#include <algorithm>
#include <array>
#include <string>

#include "platform/unit_io.h"
#include "sys/reports.h"

namespace bandraster {
namespace {

using platform::Handle;

constexpr std::size_t kTagLength = 30;

struct TagState {
  std::array<char, kTagLength> text{};
  std::size_t length = 0;
};
TagState tag_state;

// A view into the shared buffer, so the next set_tag changes the characters behind it.
std::string_view tag() { return {tag_state.text.data(), tag_state.length}; }

// Runs after the write, its argument, has finished, so the tag is still there while the line is
// formatted. It is cleared on failure too.
int written(int status) {
  tag_state.length = 0;
  return status == platform::kIoOk ? 1 : 0;
}

// "(Xi6,' ',a)" with X the count, 1 to 9.
std::string row_format(std::size_t n, std::string_view edit) {
  // Three integers give "(3i6,' ',a)".
  return "(" + std::to_string(n) + std::string(edit) + ",' ',a)";
}

void skip_comments(int unit) {
  for (;;) {
    char first = ' ';
    if (platform::read_fmt(unit, "(a1)", {std::span<char>(&first, 1)}, Handle::all) != platform::kIoOk)
      return;
    // Only a "#" in the first column counts. The probe consumed the line, so the unit steps back
    // for the real read; when the probe itself fails, reporting is left to that read.
    if (first != '#') {
      platform::backspace_unit(unit, Handle::all);
      return;
    }
  }
}

// Shows the line that a read stopped on, with the unit's file name.
void show_line(int unit) {
  std::string name = platform::inquire_unit(unit).name;
  if (name.size() > 64) name.resize(64);
  std::string line(80, ' ');
  // The failed read has already moved past the line, so it is stepped back over and read again as
  // text.
  platform::backspace_unit(unit, Handle::all);
  platform::read_fmt(unit, "(a80)", {line}, Handle::all);
  platform::write_fmt(platform::kConsoleUnit, "('file \"',A,'\" line=[',A,']')", {name, line});
}

template <class T>
void read_row(int unit, std::span<T> values, const char* routine, const char* what) {
  // Comments are skipped only ahead of the row, not between the lines of a row that spans several.
  skip_comments(unit);
  if (platform::read_list(unit, {values}, Handle::all) == platform::kIoOk) return;
  show_line(unit);
  const int n = static_cast<int>(values.size());
  sys::errfat(routine, std::string("erreur de lecture de % ") + what, std::span<const int>(&n, 1));
}

}  // namespace

void set_tag(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty()) {
    tag_state.length = 0;
    return;
  }
  const std::string full = "(" + std::string(text) + ")";
  // 28 characters of text fit with both parentheses; from 29 on the closing one is cut off.
  tag_state.length = std::min(full.size(), kTagLength);
  std::copy_n(full.begin(), tag_state.length, tag_state.text.begin());
}

std::string_view current_tag() { return tag(); }

void reset_tagged_records() { tag_state = {}; }

int write_header_wide(int unit, int i1, int i2, int i3, float value) {
  return written(platform::write_fmt(unit, "(I5,I6,I4,F8.2,' * ',A)", {i1, i2, i3, value, tag()},
                                     Handle::all));
}

int write_header_narrow(int unit, int i1, int i2, int i3, float value) {
  return written(platform::write_fmt(unit, "(I4,I4,I4,F10.2,' * ',A)", {i1, i2, i3, value, tag()},
                                     Handle::all));
}

int write_int_row(int unit, std::span<const int> values) {
  // A row of the wrong size writes nothing, yet still goes through written and so uses up the tag.
  if (values.empty() || values.size() > 9) return written(platform::kIoErrItemType);
  return written(platform::write_fmt(unit, row_format(values.size(), "i6"), {values, tag()}, Handle::all));
}

int write_real_row(int unit, std::span<const float> values) {
  if (values.empty() || values.size() > 9) return written(platform::kIoErrItemType);
  // 14 significant digits are more than a float needs to be read back unchanged.
  return written(
      platform::write_fmt(unit, row_format(values.size(), "E22.14"), {values, tag()}, Handle::all));
}

int write_double_row(int unit, std::span<const double> values) {
  if (values.empty() || values.size() > 9) return written(platform::kIoErrItemType);
  // 18 significant digits do the same for a double, which needs 17.
  return written(
      platform::write_fmt(unit, row_format(values.size(), "E26.18"), {values, tag()}, Handle::all));
}

void sdrsep(int unit, int& i1, int& i2, int& i3, float& value, int& end_flag) {
  skip_comments(unit);
  const int st = platform::read_list(unit, {i1, i2, i3, value}, Handle::all);
  // End of file is a normal result here, unlike in read_row; the caller checks end_flag before
  // using the values.
  end_flag = st == platform::kIoEnd ? 1 : 0;
  if (st == platform::kIoOk || st == platform::kIoEnd) return;
  show_line(unit);
  sys::errfat("sdrsep", "Erreur de lecture", {});
}

void sdrni(int unit, std::span<int> values) { read_row(unit, values, "sdrni", "entiers"); }

void sdrnr(int unit, std::span<float> values) { read_row(unit, values, "sdrnr", "reels"); }

}  // namespace bandraster
