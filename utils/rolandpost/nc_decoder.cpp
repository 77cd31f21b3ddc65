/*
 * Updates the caller's Modal from one NC line at a time, so a value holds until a later line gives
 * its letter again. decode_line trims and screens the line, then has find_letter locate each
 * letter it knows and read_number convert the characters behind it into the matching field. The
 * first number that fails ends the work on that line.
 */
#include "utils/rolandpost/nc_decoder.h"

#include <array>

#include "platform/format_edit.h"
#include "sys/text_helpers.h"

namespace rolandpost {
namespace {

constexpr std::size_t kFieldLength = 20;

bool number_char(char c) { return (c >= '0' && c <= '9') || c == '.' || c == '-'; }

// The number after position at, read as the "(F20.0)" edit reads the field once a "." has been
// appended to it when it has none.
Decoded read_number(std::string_view line, int at, float& value) {
  std::array<char, kFieldLength> field;
  field.fill(' ');
  std::size_t n = 0;
  bool point = false;
  // The scan stops at the first character that is not a digit, "." or "-": in "X12Y5" the X field
  // takes "12", which then becomes "12.".
  for (std::size_t i = static_cast<std::size_t>(at) + 1; i < line.size() && number_char(line[i]); ++i) {
    if (n == kFieldLength) return Decoded::too_long;
    point = point || line[i] == '.';
    field[n++] = line[i];
  }
  if (!point) {
    // The added point needs a place of its own, so a number without one may hold at most 19
    // characters.
    if (n == kFieldLength) return Decoded::too_long;
    field[n] = '.';
  }
  double v = 0.0;
  if (platform::scan_real(std::string_view(field.data(), field.size()), 0, true, v) != 0)
    return Decoded::bad_number;
  value = static_cast<float>(v);
  return Decoded::block;
}

}  // namespace

int find_letter(std::string_view line, char letter) {
  const std::size_t at = line.find(letter);
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

Decoded decode_line(std::string_view line, Modal& modal, char* letter) {
  line = sys::trimmed(line.substr(0, kNcLineLength));
  if (find_letter(line, '[') >= 0 || find_letter(line, '(') >= 0) return Decoded::skipped;
  const std::array<std::pair<char, float*>, 5> letters = {
      {{'G', &modal.g}, {'X', &modal.x}, {'Y', &modal.y}, {'Z', &modal.z}, {'F', &modal.f}}};
  for (const auto& [c, target] : letters) {
    const int at = find_letter(line, c);
    if (at < 0) continue;
    const Decoded d = read_number(line, at, *target);
    if (d != Decoded::block) {
      if (letter != nullptr) *letter = c;
      return d;
    }
  }
  // A rapid move goes at the top speed.
  if (modal.g == 0.0f) modal.f = 22.0f;
  return Decoded::block;
}

}  // namespace rolandpost
