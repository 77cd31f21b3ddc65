/*
 * Runs one clipping job on files in $TMP. outilmin() takes the run marker, reads the contours,
 * checks the pass file name and hands both to outil(), which gathers records into one pass at a
 * time, asks crossings() where its line meets the contours and writes what clip_pass() keeps.
 * Broken input and exceeded limits go to sys::trterr, and the statements after such a call rely on
 * it not returning. A missing name file or pass file gives only a console line and a normal end.
 */
#include "utils/pathclip/clip_program.h"

#include <array>
#include <cmath>
#include <span>
#include <vector>

#include "cam/numbered_texts.h"
#include "platform/os_bridge.h"
#include "platform/unit_io.h"
#include "sys/expansion.h"
#include "sys/markers.h"
#include "sys/numbered_units.h"
#include "sys/run_marker.h"
#include "sys/text_helpers.h"

namespace pathclip {
namespace {

using platform::Handle;

constexpr int kContourUnit = 10;
// Shares its number with the contour unit, so read_contours() must have closed that one before
// outil() opens the pass file.
constexpr int kPassUnit = 10;
constexpr int kOutUnit = 11;
constexpr int kNameUnit = 22;
constexpr int kErrorNumber = 100;
constexpr int kShownNameLength = 20;
constexpr float kSameLine = 0.001f;

// Text 85 of the general text file without its trailing blanks.
std::string text85() {
  std::array<char, cam::kTextLineLength> text;
  int length = 0;
  cam::chtextg(85, text, length);
  return std::string(sys::trimmed(std::string_view(text.data(), text.size())));
}

std::string temporary_directory() {
  std::string dir = "$TMP";
  sys::expand_name(dir);
  return dir;
}

}  // namespace

Contours read_contours(std::string_view name) {
  int ierr = 0;
  sys::ouvseq(kContourUnit, name, 1, ierr);
  if (ierr != 0) sys::trterr(kErrorNumber, "main cannot open mini.dat");
  float ignored[3];
  platform::read_list(kContourUnit, {ignored[0]});
  platform::read_list(kContourUnit, {ignored[1], ignored[2]});
  Contours c;
  for (;;) {
    float x = 0.0f, y = 0.0f;
    const int st = platform::read_list(kContourUnit, {x, y}, Handle::all);
    if (st == platform::kIoEnd) break;
    if (st != platform::kIoOk) sys::trterr(kErrorNumber, "main mini.dat unreadable");
    // The ends are running totals: contours of 5 and 4 points give 5 and 9. Points after the last
    // end line belong to no contour, and crossings() does not look at them.
    if (x >= sys::kListEnd) {
      if (c.ends.size() == static_cast<std::size_t>(kMaxContours)) sys::trterr(kErrorNumber, "main variable tc");
      c.ends.push_back(static_cast<int>(c.x.size()));
    } else {
      if (c.x.size() == static_cast<std::size_t>(kMaxContourPoints))
        sys::trterr(kErrorNumber, " main variable cont");
      c.x.push_back(x);
      c.y.push_back(y);
    }
  }
  platform::close_unit(kContourUnit);
  return c;
}

bool plain_pass_name(std::string_view name) {
  if (name.empty() || name.size() > static_cast<std::size_t>(kShownNameLength) || name == ".") return false;
  return name.find_first_of("/\\$?*#") == std::string_view::npos && name.find("..") == std::string_view::npos;
}

void outil(const Contours& contours, std::string_view name) {
  const bool inverse = sys::fexist("$TMP/inverse.tmp");
  const std::string input = temporary_directory() + "\\" + std::string(name);
  if (!platform::path_exists(input)) {
    std::string shown(kShownNameLength, ' ');
    sys::set_fixed(shown, name);
    platform::write_list(platform::kConsoleUnit, {text85(), " : ", shown});
    // Leaves before the output is touched, so the outil.xxx of an earlier run stays as it is.
    return;
  }
  // Opened before the output name is checked, because the inquiry below recognises the input by
  // its being connected to kPassUnit.
  platform::open_unit(kPassUnit, input,
                      {.status = platform::OpenStatus::old_file, .form = platform::Form::unformatted});
  std::array<char, 200> output;
  int ierr = 0;
  sys::rechfic("$TMP/outil.xxx", output, ierr);
  // Creating the output deletes it first: it must not be the file being read.
  const platform::NameInquiry same = platform::inquire_name(std::string_view(output.data(), output.size()));
  if (same.connected && same.unit == kPassUnit) sys::trterr(kErrorNumber, "procedure outil pass file is outil.xxx");
  sys::opensu(kOutUnit, "$TMP/outil.xxx", 2, ierr);

  float value = 0.0f;
  int flag = 0;
  platform::read_unf(kPassUnit, {value, flag});
  if (flag != 0 && flag != 1) sys::trterr(kErrorNumber, "procedure outil direction flag");
  platform::write_unf(kOutUnit, {value, flag});
  platform::write_unf(kOutUnit, {sys::kSeparator, sys::kSeparator, sys::kSeparator});
  const int direction = flag + 1;

  Pass pass;
  std::vector<float> values;
  std::vector<Record> out;
  float last_line = -kBeyond;
  for (;;) {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    const int st = platform::read_unf(kPassUnit, {x, y, z}, Handle::all);
    if (st == platform::kIoEnd) break;
    if (st != platform::kIoOk) sys::trterr(kErrorNumber, "procedure outil pass file unreadable");
    if (x < sys::kListEnd) {
      if (pass.s.size() == static_cast<std::size_t>(kMaxPassPoints))
        sys::trterr(kErrorNumber, "procedure outil variable x");
      if (pass.s.empty()) pass.line = direction == 1 ? x : y;
      pass.s.push_back(direction == 1 ? y : x);
      pass.z.push_back(z);
      continue;
    }
    // Reached only at a separator record: points still open at the end of the file are dropped, as
    // is a pass of a single point.
    if (pass.s.size() >= 2) {
      // Passes on the same line share its crossings.
      if (std::fabs(pass.line - last_line) > kSameLine) {
        if (!crossings(contours, direction, pass.line, values))
          sys::trterr(kErrorNumber, "procedure inter variable xinter");
        // Set only when crossings are computed, so that drift cannot add up: of passes at 5,
        // 5.0008 and 5.0016 the second uses the crossings of 5, while the third lies 0.0016 away
        // and gets its own.
        last_line = pass.line;
      }
      clip_pass(values, inverse, direction, pass, out);
      for (const Record& r : out) platform::write_unf(kOutUnit, {r.x, r.y, r.z});
      out.clear();
    }
    pass.s.clear();
    pass.z.clear();
  }
  platform::write_unf(kOutUnit, {sys::kSeparator, sys::kSeparator, sys::kSeparator});
  platform::close_unit(kPassUnit);
  platform::close_unit(kOutUnit);
}

void outilmin() {
  sys::trtdeb(0);
  const Contours contours = read_contours("$TMP/mini.dat");
  if (!sys::fexist("$TMP/out")) {
    platform::write_list(platform::kConsoleUnit, {text85(), " : out"});
  } else {
    int ierr = 0;
    sys::ouvseq(kNameUnit, "$TMP/out", 1, ierr);
    // Read whole, so that a name longer than the 20 characters it may have is seen.
    std::vector<char> line(256);
    platform::read_fmt(kNameUnit, "(a)", {std::span<char>(line)});
    platform::close_unit(kNameUnit);
    const std::string_view name = sys::trimmed(std::string_view(line.data(), line.size()));
    // The name must not lead outside $TMP nor be taken as a pattern.
    if (!plain_pass_name(name)) sys::trterr(kErrorNumber, "main pass file name refused");
    outil(contours, name);
  }
  // Deletes the run marker. A run stopped by trterr does not get here and leaves it behind, and
  // the next run then refuses to start.
  sys::trtfin();
}

}  // namespace pathclip
