#pragma once
// The decoder of ISO NC blocks: the letters G, X, Y, Z and F, each followed by a number, set
// the modal values of the program; a line that holds "[" or "(" is skipped whole.
#include <string_view>

namespace rolandpost {

// The characters of an NC line that the decoder looks at (longer lines are cut).
constexpr int kNcLineLength = 80;
// Values of X, Y and Z above this are not given yet.
constexpr float kNotGiven = 99000.0f;

// Modal values of one NC file, as at its start.
struct Modal {
  float g = 1.0f;
  float x = 99999.0f;
  float y = 99999.0f;
  float z = 99999.0f;
  float f = 22.0f;
  bool complete() const { return !(x > kNotGiven || y > kNotGiven || z > kNotGiven); }
};

enum class Decoded {
  block,        // the modal values are updated (a line without any letter is a block too)
  skipped,      // a line with "[" or "(": nothing changes
  bad_number,   // the number after a letter does not read as a number
  too_long,     // more than 20 characters of number after a letter
};

// Position (from 0) of the first occurrence of letter in line, or -1.
int find_letter(std::string_view line, char letter);

// Decodes one line (its first 80 characters) into modal. On an error, letter := the letter
// whose number failed; the letters before it have been taken.
Decoded decode_line(std::string_view line, Modal& modal, char* letter = nullptr);

}  // namespace rolandpost
