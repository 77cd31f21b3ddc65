#include "sys/numbered_units.h"

#include <cstdlib>
#include <string>

#include "platform/unit_io.h"
#include "sys/expansion.h"
#include "sys/record_files.h"
#include "sys/reports.h"
#include "sys/text_helpers.h"

namespace sys {
namespace {

constexpr size_t kResolvedRoom = 200;
constexpr size_t kShownName = 64;

using platform::Handle;

// The resolved form of name (blank when it cannot be had) and the resolution's status.
std::string resolved(std::string_view name, int& status) {
  std::string buf(kResolvedRoom, ' ');
  status = 0;
  rechfic(name, buf, status);
  return std::string(trimmed(buf));
}

// The name as the fatal reports show it.
std::string shown(const std::string& name) {
  return std::string(trimmed(std::string_view(name).substr(0, kShownName)));
}

// Steps 4a to 4e: the status of opening an existing or new file in mode m.
int open_text_file(int unit, const std::string& file, int m) {
  const bool existed = platform::inquire_name(file).exists;
  if (m == 1 && !existed) return kOpensqMissing;
  platform::OpenSpec how;
  how.status = platform::OpenStatus::unknown;
  how.form = platform::Form::formatted;
  if (platform::open_unit(unit, file, how, Handle::all) != 0) return kOpensqFailed;
  if (m == 2 && existed) {
    if (platform::close_unit(unit, platform::CloseStatus::remove, Handle::all) != 0)
      return kOpensqNotDeleted;
    how.status = platform::OpenStatus::new_file;
    if (platform::open_unit(unit, file, how, Handle::all) != 0) return kOpensqFailed;
  }
  if (m == 3) {
    // Over every line to the end, then back before the end, so that a write appends.
    char line[1];
    int st = 0;
    do {
      st = platform::read_fmt(unit, "(a)", {std::span<char>(line)}, Handle::all);
    } while (st == 0);
    if (platform::backspace_unit(unit, Handle::all) != 0) return kOpensqNoEnd;
    return kOpensqOk;
  }
  if (platform::rewind_unit(unit, Handle::all) != 0) return kOpensqNoRewind;
  return kOpensqOk;
}

}  // namespace

void opensq(int unit, std::string_view name, int iomode, int& ierr) {
  int rst = 0;
  const std::string file = resolved(name, rst);  // a file still to be made is no error here
  ierr = 0;
  const int m = std::abs(iomode);
  if (m < 1 || m > 3) errfa1("opensq(" + shown(file) + ")", "mode=%", m);
  int status = 0;
  if (file.empty())
    status = m == 1 ? kOpensqMissing : kOpensqFailed;
  else
    status = open_text_file(unit, file, m);
  if (iomode < 0 && status != 0) {
    const int values[2] = {m, status};
    errfat("opensq", "Fichier " + shown(file) + " iomode= %, err= %", values);
  }
  ierr = status;
  if (status != 0 && platform::inquire_unit(unit).connected)
    platform::close_unit(unit, platform::CloseStatus::keep, Handle::all);
}

void ouvseq(int unit, std::string_view name, int iomode, int& ierr) { opensq(unit, name, iomode, ierr); }

int lunlib() { return platform::free_unit(3); }

bool fexist(std::string_view name) {
  int st = 0;
  resolved(name, st);
  return st == 0;
}

void opensu(int unit, std::string_view name, int mode, int& ierr) {
  const std::string file = resolved(name, ierr);
  platform::OpenSpec how;
  how.form = platform::Form::unformatted;
  if (mode == 2) {
    int st = 0;
    wfbdel(file, st);  // a file that was not there is no error
    how.status = platform::OpenStatus::new_file;
    platform::open_unit(unit, file, how);
    return;
  }
  if (ierr != 0) return;
  how.status = platform::OpenStatus::old_file;
  platform::open_unit(unit, file, how);
  platform::rewind_unit(unit);
}

void val960(int& v) { v = 960; }

}  // namespace sys
