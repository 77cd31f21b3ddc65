#pragma once
// The Roland post-processor: NC programs listed in ncfile.lis, in the current directory, become
// command files for the milling device: a speed command (V and F) when the feed changes, one
// absolute move (Z, in hundredths) per decoded block, and the end command H. The coordinates are
// scaled by echelle.dat and translated by transla.dat when those files are there.
#include <string>
#include <string_view>
#include <vector>

#include "utils/rolandpost/nc_decoder.h"

namespace rolandpost {

// X' = X * ex + tx, and so on.
struct Placement {
  float tx = 0.0f, ty = 0.0f, tz = 0.0f;
  float ex = 1.0f, ey = 1.0f, ez = 1.0f;
};

enum class Outcome {
  ok,
  bad_number,        // a number after a letter that does not read
  number_too_long,   // more than 20 characters of number
  coordinate_range,  // a move parameter outside -9999 to 32767 (I5 and the device's range)
  speed_range,       // a speed that does not fit I2
};

// The conversion of one NC file, line by line; the command lines go to out without line ends.
class Converter {
 public:
  explicit Converter(const Placement& placement) : placement_(placement) {}
  Outcome line(std::string_view text, std::vector<std::string>& out);
  // The end of the file: the last complete position is sent once more, as the device has
  // always been given it.
  Outcome finish(std::vector<std::string>& out);
  // The letter whose number failed, after bad_number or number_too_long.
  char failed_letter() const { return letter_; }

 private:
  Outcome move(std::vector<std::string>& out);
  Placement placement_;
  Modal modal_;
  int last_speed_ = 0;
  char letter_ = ' ';
};

// The end command.
constexpr std::string_view kEndCommand = "H";

// Converts NC text (lines ended by LF or CR LF) in memory: the command lines, ending with H
// when the outcome is ok; line := the number (from 1) of the line that failed.
Outcome convert_text(std::string_view nc, const Placement& placement, std::vector<std::string>& out,
                     int* line = nullptr);

// The command file of an NC file: its last path component up to and including its first "."
// followed by "rol" ("rol" alone when that component has no "."), in the NC file's directory.
std::string command_file_name(std::string_view nc_name);

// Converts the NC file into the command file through a temporary file beside it, which is
// renamed over the command file only when the whole file converted. The console shows what
// failed. Returns true when the command file was written; otherwise no older command file of
// that name is left (unless it is the NC file itself).
bool convert_file(const std::string& nc_name, const std::string& command_name, const Placement& placement);

// The program: scale and translation, then every file of ncfile.lis.
void pproland();

}  // namespace rolandpost
