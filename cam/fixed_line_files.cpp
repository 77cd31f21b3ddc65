/*
 * Reads numbered records from text files whose lines share one byte length, through a process-wide
 * table of units. Opendf checks the format, measures the first line to get the record length and
 * rewinds; Readdf computes a record's offset from that length, reads the line and scans it one
 * conversion at a time. Consecutive records need no seek, which relies on each successful read
 * leaving the file at the start of the next one. A unit must be opened before it is read, and
 * Closedf frees it for reuse.
 */
#include "cam/fixed_line_files.h"

#include <cstdio>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/os_bridge.h"
#include "sys/reports.h"

namespace cam {
namespace {

// current is the number of the last record read, or -1 when the next read of a record from 1 up
// has to seek. busy is what Unitdf and Opendf test; record_length includes the line end.
struct Unit {
  std::FILE* file = nullptr;
  long current = -1;
  std::string name;
  std::string format;
  long record_length = 0;
  bool busy = false;
};

struct FixedLineUnits {
  Unit units[kFixedLineUnits];
};
FixedLineUnits fixed_line_units;

bool is_separator(char c) { return c == ' ' || c == ',' || c == '\t'; }

void say(const std::string& text) { platform::con_line(text); }

// The conversion pieces of a scan format: each runs from its '%' to the next conversion's.
std::vector<std::string> conversion_pieces(const std::string& format) {
  // Text before the first conversion is dropped and text after one stays with it: "%d,%f" gives
  // "%d," and "%f". A "%%" starts no piece, so the number of pieces is the field count Opendf
  // expects.
  std::vector<size_t> starts;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    if (i + 1 < format.size() && format[i + 1] == '%') {
      ++i;
      continue;
    }
    starts.push_back(i);
  }
  std::vector<std::string> pieces;
  for (size_t k = 0; k < starts.size(); ++k) {
    size_t end = k + 1 < starts.size() ? starts[k + 1] : format.size();
    pieces.push_back(format.substr(starts[k], end - starts[k]));
  }
  return pieces;
}

// A "%s" or "%[" conversion without a width would write past the caller's buffer.
bool unbounded_string(const std::string& piece) {
  size_t i = 1;
  if (i < piece.size() && piece[i] == '*') return false;  // assignment suppressed
  bool width = false;
  // Digits here are the width: "%10s" passes, while "%s" and "%ls" are reported.
  while (i < piece.size() && piece[i] >= '0' && piece[i] <= '9') {
    width = true;
    ++i;
  }
  while (i < piece.size() && (piece[i] == 'l' || piece[i] == 'h')) ++i;
  return i < piece.size() && (piece[i] == 's' || piece[i] == '[') && !width;
}

// Reads one line without its line end; false at the end of the file or on an error.
bool read_line(std::FILE* f, std::string& line) {
  line.clear();
  int c;
  while ((c = std::fgetc(f)) != EOF && c != '\n' && c != '\r') line.push_back(static_cast<char>(c));
  // The line end goes back to the stream so that Opendf can count its bytes and Readdf can step
  // over it.
  if (c == '\r' || c == '\n') std::ungetc(c, f);
  return !(c == EOF && line.empty()) && !std::ferror(f);
}

// A run of separators counts as one, so "1, 2" and "1,,2" both have two fields.
int count_fields(const std::string& line) {
  int n = 0;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_separator(line[i])) ++i;
    if (i >= line.size()) break;
    ++n;
    while (i < line.size() && !is_separator(line[i])) ++i;
  }
  return n;
}

}  // namespace

int Unitdf() {
  for (int u = 0; u < kFixedLineUnits; ++u)
    if (!fixed_line_units.units[u].busy) return u;
  return -1;
}

int Opendf(int unit, const char* name, const char* format) {
  if (unit < 0 || unit >= kFixedLineUnits) {
    say(sys::format_text("Opendf: invalid logical unit %d", unit));
    return -4;
  }
  Unit& u = fixed_line_units.units[unit];
  if (u.busy) {
    say(sys::format_text("Opendf: logical unit %d is busy", unit));
    return -1;
  }
  std::string fname = name != nullptr ? name : "";
  std::string fmt = format != nullptr ? format : "";
  std::vector<std::string> pieces = conversion_pieces(fmt);
  for (const std::string& p : pieces) {
    if (unbounded_string(p)) {
      say(sys::format_text("Opendf: format %s has a string conversion without a width", fmt.c_str()));
      return -9;
    }
  }
  std::FILE* f = platform::open_stream(fname, "rb");
  if (f == nullptr) {
    say(sys::format_text("Opendf: problem openning %s", fname.c_str()));
    return -2;
  }
  u.busy = true;
  std::string line;
  if (!read_line(f, line)) {
    say(sys::format_text("Opendf: file %s read error", fname.c_str()));
    std::fclose(f);
    u.busy = false;
    return -7;
  }
  // Stored before the field count test, so that after a -3 Closedf finds the file to close.
  u.file = f;
  u.name = fname;
  u.format = fmt;
  if (count_fields(line) != static_cast<int>(pieces.size())) {
    say(sys::format_text("Opendf: error reading file %s, can't read %s in %s", fname.c_str(), fmt.c_str(),
                         line.c_str()));
    return -3;  // the unit stays busy and the file open, as callers expect a Closedf
  }
  // A first line "1.0 2.0" ended by CR and LF gives 7 + 2 = 9 bytes, so record 3 starts at offset
  // 18.
  long length = static_cast<long>(line.size());
  int c;
  while ((c = std::fgetc(f)) == '\r' || c == '\n') ++length;
  u.record_length = length;
  std::rewind(f);
  u.current = -1;
  return 0;
}

int Readdf(int unit, int n, std::initializer_list<void*> fields) {
  if (unit < 0 || unit >= kFixedLineUnits) {
    say(sys::format_text("Readdf: invalid logical unit %d", unit));
    return -4;
  }
  Unit& u = fixed_line_units.units[unit];
  if (!u.busy || u.file == nullptr) {
    say(sys::format_text("Readdf: Unit %d is not opened", unit));
    return -5;
  }
  if (n != u.current + 1) {
    long offset = (static_cast<long>(n) - 1) * u.record_length;
    bool reachable = n >= 1 && std::fseek(u.file, offset, SEEK_SET) == 0;
    // A seek beyond the end of a file can succeed, so one byte is read to prove that the record
    // exists, then pushed back.
    if (reachable) {
      int c = std::fgetc(u.file);
      reachable = c != EOF;
      if (reachable) std::ungetc(c, u.file);
    }
    if (!reachable) {
      say(sys::format_text("Readdf: Cannot acces record #%d on unit #%d", n, unit));
      u.current = -1;
      return -6;
    }
  }
  std::string line;
  if (!read_line(u.file, line)) {
    say(sys::format_text("Readdf: Cannot read record #%d on unit #%d", n, unit));
    u.current = -1;
    return -7;
  }
  // Step over this record's line end so that the next record follows without a seek.
  int c;
  while ((c = std::fgetc(u.file)) == '\r' || c == '\n') {
  }
  if (c != EOF) std::ungetc(c, u.file);
  // Set before the scan: the file already stands at the next record, so record n + 1 needs no seek
  // even after a -8.
  u.current = n;

  std::vector<std::string> pieces = conversion_pieces(u.format);
  size_t pos = 0;
  auto field = fields.begin();
  for (size_t k = 0; k < pieces.size() && field != fields.end(); ++k, ++field) {
    while (pos < line.size() && is_separator(line[pos])) ++pos;
    // The added %n stores how many characters were used and does not raise sscanf's count. On "12,
    // 7" with "%d %d" the first piece uses 2, the comma and the blank are skipped, and the second
    // piece starts at position 4.
    std::string piece = pieces[k] + "%n";
    int used = 0;
    int got = std::sscanf(line.c_str() + pos, piece.c_str(), *field, &used);
    if (got < 1) {
      say(sys::format_text("Readdf: Cannot read field #%d of record #%d on unit #%d", static_cast<int>(k + 1), n,
                           unit));
      return -8;
    }
    pos += static_cast<size_t>(used);
    if (pos < line.size() && is_separator(line[pos])) ++pos;
  }
  return 0;
}

int Rlendf(int unit) {
  if (unit < 0 || unit >= kFixedLineUnits) {
    say(sys::format_text("Rlendf: invalid logical unit: %d", unit));
    return -4;
  }
  if (!fixed_line_units.units[unit].busy) {
    say(sys::format_text("Rlendf: Unit %d is not opened", unit));
    return -5;
  }
  return static_cast<int>(fixed_line_units.units[unit].record_length);
}

int Closedf(int unit) {
  if (unit < 0 || unit >= kFixedLineUnits) {
    say(sys::format_text("Closedf: invalid logical unit %d", unit));
    return -4;
  }
  Unit& u = fixed_line_units.units[unit];
  if (!u.busy) {
    say(sys::format_text("Closedf: Unit %d is not opened", unit));
    return -5;
  }
  if (u.file != nullptr) std::fclose(u.file);
  u = Unit{};
  return 0;
}

void reset_fixed_line_files() {
  for (Unit& u : fixed_line_units.units) {
    if (u.file != nullptr) std::fclose(u.file);
    u = Unit{};
  }
}

}  // namespace cam
