/*
 * Guards a run with a marker file and reports errors on the console and in a log. A program
 * normally enters through trtini and leaves through trtfin; trterr takes the marker itself if need
 * be and stops without deleting it, which is what the next start detects. The name block and the
 * done flag are the shared state, and the name must be set before the marker is written. Small
 * clock and platform-code queries complete the set.
 */
#include "sys/run_marker.h"

#include <array>
#include <ctime>
#include <string>

#include "platform/console.h"
#include "platform/os_bridge.h"
#include "platform/unit_io.h"
#include "sys/numbered_units.h"
#include "sys/record_files.h"
#include "sys/text_helpers.h"

namespace sys {
namespace {

using platform::Handle;
using platform::kConsoleUnit;

constexpr const char* kMarker = "$TMP/erreur.tmp";
constexpr const char* kJournal = "$TMP/journal";
constexpr const char* kErrorLog = "$TMP/kvnerror.prg";
constexpr const char* kStampFormat = "(I2,'/',I2,'/',I4,' - ',I2,':',I2,':',I2)";
constexpr const char* kNumberFormat = "(A,I4,A,A)";
constexpr const char* kProgramFormat = "(A,A)";
constexpr size_t kMarkerLine = 150;

struct RunMarkerState {
  std::array<char, 80> name{};  // the program-name block, 80 NUL characters until a name is set
  bool done = false;            // the marker was taken in this run
};
RunMarkerState run_marker_state;

std::string_view name_block() {
  return std::string_view(run_marker_state.name.data(), run_marker_state.name.size());
}

std::string_view name_text() { return trimmed(name_block()); }

// t holds hour, minute, second and d holds day, month, year; the report prints d first.
struct Stamp {
  std::array<int, 3> t{}, d{};
};

// The three lines of an error report on unit: time stamp, number line, program line. The
// console and the log show the one time read for the report.
void write_report(int unit, const Stamp& s, int number, std::string_view text) {
  const auto& t = s.t;
  const auto& d = s.d;
  platform::write_fmt(unit, kStampFormat, {d[0], d[1], d[2], t[0], t[1], t[2]});
  platform::write_fmt(unit, kNumberFormat, {" Error number ", number, " : ", trimmed(text)});
  platform::write_fmt(unit, kProgramFormat, {" in program : ", name_text()});
}

// Opens the error log for appending on a free unit: the unit, or -1 after printing why not.
int open_error_log() {
  const int unit = lunlib();
  int ierr = 0;
  ouvseq(unit, kErrorLog, 3, ierr);
  if (ierr == 0) return unit;
  platform::write_list(kConsoleUnit, {" Error opening kvnerror.prg. ", ierr, unit});
  return -1;
}

// Any failure to open or read the marker ends in the name "<unknown>"; the refusal itself still
// happens.
[[noreturn]] void refuse() {
  platform::write_list(kConsoleUnit, {" A previous error has been detected. Previous program was:"});
  const int unit = lunlib();
  int ierr = 0;
  opensq(unit, kMarker, 1, ierr);
  std::array<char, kMarkerLine> line;
  line.fill(' ');
  // A failed read may have left part of a line in the buffer, so it is blanked again.
  if (ierr == 0 && platform::read_fmt(unit, "(a)", {std::span<char>(line)}, Handle::all) != 0)
    line.fill(' ');
  std::string_view previous = trimmed(std::string_view(line.data(), line.size()));
  if (previous.empty()) previous = "<unknown>";
  platform::write_list(kConsoleUnit, {" - " + std::string(previous)});
  platform::close_unit(unit, platform::CloseStatus::keep, Handle::all);
  platform::plain_stop();
}

}  // namespace

std::span<char, 80> kvnsccs() { return std::span<char, 80>(run_marker_state.name); }

// The name goes in first because trtdeb writes it to the marker. If the marker was already taken
// in this run, only the block changes and the file keeps the earlier name.
void trtini(int mode, std::string_view name) {
  set_fixed(run_marker_state.name, name);
  trtdeb(mode);
}

void trtdeb(int mode) {
  if (run_marker_state.done) return;
  // Set before any step that can stop the program, so a later call in this run returns at once
  // whatever the outcome here.
  run_marker_state.done = true;
  int st = 0;
  wfbdel(kJournal, st);  // nothing to delete is no error
  // Mode 1 skips the check and overwrites an existing marker; trterr relies on this to get its
  // report out instead of being refused.
  if (mode != 1 && fexist(kMarker)) refuse();
  const int unit = lunlib();
  int ierr = 0;
  opensq(unit, kMarker, 2, ierr);
  if (ierr != 0) {
    platform::write_list(kConsoleUnit, {name_block(), "Cannot open erreur.tmp"});
    platform::plain_stop();
  }
  platform::write_list(unit, {name_text()});
  platform::close_unit(unit);
}

// The done flag stays set, so a later trtdeb in the same run does not write the marker again. The
// delete status is dropped.
void trtfin(int) {
  int st = 0;
  wfbdel(kMarker, st);
}

void trtend(int dummy) { trtfin(dummy); }

void trterr(int number, std::string_view text) {
  trtdeb(1);
  Stamp stamp;
  gettim(stamp.t);
  getdat(stamp.d);
  platform::write_list(kConsoleUnit, {" *** The following error(s) occurred ***"});
  write_report(kConsoleUnit, stamp, number, text);
  const int unit = open_error_log();
  // A log that cannot be opened costs only the log entry: the console report is already out and
  // the stop still follows.
  if (unit >= 0) {
    write_report(unit, stamp, number, text);
    platform::close_unit(unit);
  }
  platform::plain_stop();
}

void trtmsg(std::string_view text) {
  platform::write_list(kConsoleUnit, {trimmed(text)});
  const int unit = open_error_log();
  if (unit < 0) return;
  platform::write_list(unit, {trimmed(text)});
  platform::close_unit(unit);
}

// The fallback 99 fills the two-digit fields of the time stamp exactly, as 9999 fills the year
// field in getdat.
void gettim(std::span<int, 3> t) {
  std::tm tm{};
  if (!platform::local_time(&tm)) {
    t[0] = t[1] = t[2] = 99;
    return;
  }
  t[0] = tm.tm_hour;
  t[1] = tm.tm_min;
  t[2] = tm.tm_sec;
}

void getdat(std::span<int, 3> d) {
  std::tm tm{};
  if (!platform::local_time(&tm)) {
    d[0] = d[1] = 99;
    d[2] = 9999;
    return;
  }
  d[0] = tm.tm_mday;
  // std::tm counts months from 0 and years from 1900: March 2024 is stored as 2 and 124 and
  // becomes 3 and 2024.
  d[1] = tm.tm_mon + 1;
  d[2] = tm.tm_year + 1900;
}

void platfm(int& code) { code = 4; }

// The code 4 that platfm gives belongs to family 3, and plttst returns 1 for it. Code 9 falls to
// family 0.
void pltfam(int code, int& family) {
  if (code == 1 || code == 10)
    family = 1;
  else if (code == 2)
    family = 2;
  else if (code >= 3 && code <= 8)
    family = 3;
  else
    family = 0;
}

int plttst(int code) {
  switch (code) {
    case 1: case 2: case 4: case 5: case 8: case 10: return 1;
    default: return 0;
  }
}

void pltflg(int& v) { v = 1; }

void reset_run_marker() { run_marker_state = RunMarkerState{}; }

}  // namespace sys
