/*
 * Reads and writes the small files of one tool, building their names from the tool number. A point
 * file is started by creres or crfres and filled by ecores; to read it back, ouvres or ouvfre
 * takes the header and lipres then one point per call. These leave the unit open for the caller,
 * whereas multvu and eczsec take a unit from lunlib and close it themselves. The safety height
 * lives in two places, and lizsec copies it from the file to the entry through eczsec.
 */
#include "cam/tool_files.h"

#include <array>
#include <string>

#include "cam/units.h"
#include "platform/unit_io.h"
#include "sys/markers.h"
#include "sys/numbered_units.h"
#include "sys/reports.h"
#include "sys/text_helpers.h"
#include "sys/tool_names.h"
#include "sys/toolpath_info.h"

namespace cam {
namespace {

constexpr int kSafetyEntry = 41;
constexpr int kViewFrameLines = 9;
constexpr const char* kHeaderFormat = "(F10.2,2I10,I6)";
constexpr float kFarLow = -10000.0f;

using platform::Handle;

std::string tool_file(int numtool, std::string_view suffix) {
  std::array<char, 200> name;
  sys::nomout(numtool, name, suffix);
  return std::string(sys::trimmed(std::string_view(name.data(), name.size())));
}

}  // namespace

void multvu(int numtool, float& xmin, float& xmax, float& ymin, float& ymax) {
  const int unit = sys::lunlib();
  float scale = 1.0f;
  unifac(scale);
  int ierr = 0;
  sys::opensq(unit, tool_file(numtool, ".mul"), 1, ierr);
  if (ierr != 0) return;
  bool ok = true;
  std::string skip(1, ' ');
  // Each read consumes a whole line, however short the string; the first failure ends the loop and
  // skips the window reads.
  for (int i = 0; i < kViewFrameLines && ok; ++i)
    ok = platform::read_fmt(unit, "(a)", {skip}, Handle::all) == platform::kIoOk;
  ok = ok && platform::read_list(unit, {xmin, xmax}, Handle::all) == platform::kIoOk;
  ok = ok && platform::read_list(unit, {ymin, ymax}, Handle::all) == platform::kIoOk;
  if (ok) {
    xmin *= scale;
    xmax *= scale;
    ymin *= scale;
    ymax *= scale;
  }
  platform::close_unit(unit, platform::CloseStatus::keep, Handle::all);
}

void lizsec(int unit, int numtool, float& height, int& status) {
  // Drops the m part of the number: 30012 gives tool 12.
  const int tool = numtool % 10000;
  status = 0;
  std::array<char, 40> entry;
  int n = 0;
  sys::jnlget(tool, n, kSafetyEntry, entry);
  if (n > 0) {
    // Only the first item is read, so the text eczsec puts after the number is ignored.
    platform::read_internal_list(std::string_view(entry.data(), entry.size()), {height});
    status = 1;
    return;
  }
  const std::string name = tool_file(tool, ".zma");
  int ierr = 0;
  sys::opensq(unit, name, 1, ierr);
  if (ierr != 0) return;
  platform::write_list(platform::kConsoleUnit, {});
  platform::write_list(platform::kConsoleUnit, {" !!! attention vous utilisez outil.zma !!!", name});
  platform::write_list(platform::kConsoleUnit, {});
  platform::read_list(unit, {height});
  // Closed first because eczsec opens the same file again for writing.
  platform::close_unit(unit);
  eczsec(tool, height, status);
}

void eczsec(int numtool, float height, int& status) {
  status = 0;
  const int unit = sys::lunlib();
  int ierr = 0;
  sys::opensq(unit, tool_file(numtool, ".zma"), 2, ierr);
  if (ierr != 0) return;  // no file, no entry: the caller sees status 0
  platform::write_list(unit, {height});
  platform::close_unit(unit);

  std::array<char, 40> entry;
  int n = 0;
  sys::jnlget(numtool, n, kSafetyEntry, entry);
  platform::write_internal_list(entry, {height, "   outil.zma"});
  // A found entry is rewritten under its own number and 0 stands for none; what jnlput leaves in
  // record decides the status.
  int record = n > 0 ? n : 0;
  sys::jnlput(numtool, record, kSafetyEntry, std::string_view(entry.data(), entry.size()));
  if (record > 0) status = 1;
}

void ouvres(int unit, int numtool, int& integer, float& value) {
  ouvfre(unit, tool_file(numtool, ".res"), integer, value);
}

void ouvfre(int unit, std::string_view name, int& integer, float& value) {
  integer = -1;
  value = -1.0f;
  int ierr = 0;
  sys::opensq(unit, name, 1, ierr);
  if (ierr != 0) return;
  // Locals keep both outputs at -1 when only part of the header can be read.
  int i = 0;
  float v = 0.0f;
  if (platform::read_fmt(unit, kHeaderFormat, {v, i}, Handle::all) != platform::kIoOk) return;
  integer = i;
  value = v;
}

void creres(int unit, int numtool, int integer, float value) {
  crfres(unit, tool_file(numtool, ".res"), integer, value);
}

void crfres(int unit, std::string_view name, int integer, float value) {
  int ierr = 0;
  sys::opensq(unit, name, -2, ierr);
  if (platform::write_fmt(unit, kHeaderFormat, {value, integer, 0, 0}, Handle::all) != platform::kIoOk)
    sys::errfat("crfres", "Unable to write to file " + std::string(sys::trimmed(name)), {});
}

void ecores(int unit, float x, float y, float z, int code) {
  // With three decimals -10000.000 fills all ten columns and touches the field before it, which
  // the list-directed read in lipres could not split; two decimals leave a blank.
  const bool near = z < sys::kUndefinedThreshold && x > kFarLow && y > kFarLow && z > kFarLow;
  if (platform::write_fmt(unit, near ? "(3F10.3,I6)" : "(3F10.2,I6)", {x, y, z, code}, Handle::all) !=
      platform::kIoOk)
    sys::errfa1("ecores", "Error writing to file on unit %", unit);
}

void lipres(int unit, float& x, float& y, float& z, int& code, int& end) {
  end = 1;
  // Separators also come back as points with end 0, so the caller has to recognise them.
  if (platform::read_list(unit, {x, y, z, code}, Handle::all) == platform::kIoOk) end = 0;
}

}  // namespace cam
