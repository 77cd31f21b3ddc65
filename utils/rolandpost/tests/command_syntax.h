#pragma once
// A checker of the milling device's mode-1 command language, written from its description:
// one command per line; the commands V (speed), F (feed) and Z (absolute move) with one, one
// and three integer parameters, and H (home) with none; the command letter first, then the
// parameters, separated from each other by exactly one comma (blanks may stand before a
// parameter, as the right-justified fields give them); every integer parameter within -32768
// to 32767. Command files are text files of the suite: every line ends with CR LF.
// Header-only, so that the fuzz target can use it too.
#include <cstdlib>
#include <string>
#include <string_view>

namespace rolandtest {

// The empty string when line (without its line end) is one valid command, else the fault.
inline std::string check_command_line(std::string_view line) {
  if (line.empty()) return "empty line";
  const char command = line[0];
  int want = 0;
  switch (command) {
    case 'V':
    case 'F': want = 1; break;
    case 'Z': want = 3; break;
    case 'H': want = 0; break;
    default: return "unknown command '" + std::string(1, command) + "'";
  }
  std::string_view rest = line.substr(1);
  if (want == 0) return rest.empty() ? "" : "H takes no parameter";
  for (int k = 0; k < want; ++k) {
    if (k > 0) {
      if (rest.empty() || rest[0] != ',') return "parameters must be separated by one comma";
      rest.remove_prefix(1);
    }
    while (!rest.empty() && rest[0] == ' ') rest.remove_prefix(1);
    std::size_t n = 0;
    if (n < rest.size() && (rest[n] == '-' || rest[n] == '+')) ++n;
    const std::size_t digits = n;
    while (n < rest.size() && rest[n] >= '0' && rest[n] <= '9') ++n;
    if (n == digits) return "parameter " + std::to_string(k + 1) + " is not an integer";
    if (n - digits > 6) return "parameter " + std::to_string(k + 1) + " out of range";
    const long v = std::strtol(std::string(rest.substr(0, n)).c_str(), nullptr, 10);
    if (v < -32768 || v > 32767) return "parameter " + std::to_string(k + 1) + " out of range";
    rest.remove_prefix(n);
  }
  return rest.empty() ? "" : "unexpected text after the parameters";
}

// The empty string when every line of the file is a valid command ended by CR LF, else the
// first fault with its line number.
inline std::string check_command_file(std::string_view bytes) {
  int number = 0;
  while (!bytes.empty()) {
    ++number;
    const std::size_t end = bytes.find("\r\n");
    if (end == std::string_view::npos) return "line " + std::to_string(number) + ": no CR LF at its end";
    const std::string_view line = bytes.substr(0, end);
    if (line.find_first_of("\r\n") != std::string_view::npos)
      return "line " + std::to_string(number) + ": stray line end";
    const std::string fault = check_command_line(line);
    if (!fault.empty()) return "line " + std::to_string(number) + ": " + fault;
    bytes.remove_prefix(end + 2);
  }
  return "";
}

}  // namespace rolandtest
