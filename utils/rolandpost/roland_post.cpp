/*
 * Turns the NC files named in a list into command files for the milling device. pproland reads one
 * Placement, then hands each non-blank name to convert_file, which feeds the lines to a Converter
 * and writes the commands in batches to a scratch file. The Converter carries the modal values and
 * the last speed from line to line, so lines must reach it in file order and each NC file needs a
 * new one. convert_text drives the same class on text in memory. Placement files and command
 * output share one unit, so the former are closed before conversion starts.
 */
#include "utils/rolandpost/roland_post.h"

#include <array>
#include <cmath>
#include <span>

#include "platform/console.h"
#include "platform/format_edit.h"
#include "platform/os_bridge.h"
#include "platform/unit_io.h"
#include "sys/text_helpers.h"

namespace rolandpost {
namespace {

using platform::Handle;

constexpr int kListUnit = 22;
constexpr int kNcUnit = 10;
constexpr int kCommandUnit = 11;  // also the scale and translation files
constexpr int kListNameLength = 64;
constexpr float kTopSpeed = 22.0f;

// The name as its 64-character variable shows it, between double quotes.
std::string quoted_name(std::string_view name) {
  std::string field(kListNameLength, ' ');
  sys::set_fixed(field, name);
  return "\"" + field + "\"";
}

// The letter matters only for the two number errors; ok gives an empty text.
std::string outcome_text(Outcome outcome, char letter) {
  switch (outcome) {
    case Outcome::bad_number: return std::string("nombre illisible apres ") + letter;
    case Outcome::number_too_long: return std::string("nombre trop long apres ") + letter;
    case Outcome::coordinate_range: return "coordonnee hors limites";
    case Outcome::speed_range: return "vitesse hors limites";
    case Outcome::ok: break;
  }
  return {};
}

// Reads the three values of a scale or translation file when it opens, and shows them.
void read_placement_file(const char* name, const char* title, bool leading_blank, char prefix, float& a,
                         float& b, float& c) {
  // When the file does not open, a, b and c keep the caller's values, which pproland leaves at the
  // Placement defaults: no shift and a scale of 1.
  if (platform::open_unit(kCommandUnit, name, {.status = platform::OpenStatus::old_file}, Handle::error) != 0)
    return;
  platform::read_list(kCommandUnit, {a, b, c});
  if (leading_blank) platform::write_list(platform::kConsoleUnit, {"  "});
  platform::write_list(platform::kConsoleUnit, {title});
  platform::write_list(platform::kConsoleUnit, {"  "});
  const float values[3] = {a, b, c};
  for (int k = 0; k < 3; ++k) {
    // The braces build a two-character string from prefix and axis: 't' with k = 0 gives "tx", so
    // the label is "tx=  ".
    const std::string label = std::string{prefix, "xyz"[k]} + "=  ";
    platform::write_list(platform::kConsoleUnit, {label, values[k]});
  }
  platform::write_list(platform::kConsoleUnit, {"  "});
  platform::close_unit(kCommandUnit);
}

// Opens a fresh file on the command unit: an older file of that name is deleted first. The
// console tells which step failed.
bool open_fresh(const std::string& name, const std::string& shown) {
  using platform::OpenStatus;
  if (platform::open_unit(kCommandUnit, name, {.status = OpenStatus::unknown}, Handle::error) != 0) {
    // The message gives shown, the final command file, because name is the scratch name made by
    // convert_file.
    platform::con_line("Erreur d'ouverture du fichier" + quoted_name(shown));
    return false;
  }
  if (platform::close_unit(kCommandUnit, platform::CloseStatus::remove, Handle::error) != 0) {
    platform::con_line("Erreur d'effacement du fichier");
    return false;
  }
  if (platform::open_unit(kCommandUnit, name, {.status = OpenStatus::new_file}, Handle::error) != 0) {
    platform::con_line("Erreur d'ouverture du fichier");
    return false;
  }
  return true;
}

// An older command file must not stand for a program that was not converted. The command file
// of a name that could not be opened may be that name itself: it is left alone.
void drop_older_command_file(const std::string& nc_name, const std::string& command_name) {
  if (platform::host_path(command_name) == platform::host_path(nc_name)) return;
  // The existence test keeps a command file that was never there from being reported as a failed
  // deletion.
  if (platform::path_exists(command_name) && platform::remove_file(command_name) != 0)
    platform::con_line("Erreur d'effacement du fichier" + quoted_name(command_name));
}

// Stops at the first line that cannot be written. The list is emptied only after all of it went
// out, so the caller can go on filling the same vector for the next batch.
bool write_commands(std::vector<std::string>& lines) {
  for (const std::string& l : lines)
    if (platform::write_fmt(kCommandUnit, "(a)", {l}, Handle::error) != 0) return false;
  lines.clear();
  return true;
}

}  // namespace

// A skipped line returns before move and adds no command. A line without letters is still a block,
// so once X, Y and Z are all known it sends the current position again.
Outcome Converter::line(std::string_view text, std::vector<std::string>& out) {
  switch (decode_line(text, modal_, &letter_)) {
    case Decoded::skipped: return Outcome::ok;
    case Decoded::bad_number: return Outcome::bad_number;
    case Decoded::too_long: return Outcome::number_too_long;
    case Decoded::block: break;
  }
  return modal_.complete() ? move(out) : Outcome::ok;
}

Outcome Converter::finish(std::vector<std::string>& out) {
  return modal_.complete() ? move(out) : Outcome::ok;
}

// Both range checks come before the first push_back, so a rejected move leaves out and last_speed_
// as they were.
Outcome Converter::move(std::vector<std::string>& out) {
  // Single precision throughout: the product is rounded before the sum.
  const float x = modal_.x * placement_.ex + placement_.tx;
  const float y = modal_.y * placement_.ey + placement_.ty;
  const float z = modal_.z * placement_.ez + placement_.tz;
  float speed = std::trunc(modal_.f);
  if (speed > kTopSpeed) speed = kTopSpeed;
  // The top is already capped, so only the low end is tested: -9 fills the two characters, -10
  // would need three. The negated comparison also rejects a NaN.
  if (!(speed >= -9.0f)) return Outcome::speed_range;  // I2
  // With x = 12.5 the parameter is 1250. The limits are tested on the float values, before the
  // cast to int, since converting a float that int cannot hold is undefined. -9999.5 passes and
  // becomes -9999, which fills five characters; -10000 is refused.
  const std::array<float, 3> hundredths = {x * 100.0f, y * 100.0f, z * 100.0f};
  // Truncated toward zero, a parameter must fit I5 and the device's -32768 to 32767.
  for (float h : hundredths)
    if (!(h > -10000.0f && h < 32768.0f)) return Outcome::coordinate_range;
  const int s = static_cast<int>(speed);
  // Speeds are compared after truncation, so a feed of 5.7 followed by 5.2 gives one V and F pair,
  // both times 5.
  if (s != last_speed_) {
    out.push_back("V " + platform::edit_integer(s, 2, -1));
    out.push_back("F " + platform::edit_integer(s, 2, -1));
    last_speed_ = s;
  }
  std::string z_line = "Z ";
  // Each value is right-justified in five characters: 1250, -500 and 0 give "Z  1250, -500,    0".
  for (int k = 0; k < 3; ++k) {
    if (k > 0) z_line += ',';
    z_line += platform::edit_integer(static_cast<int>(hundredths[k]), 5, -1);
  }
  // The std:: is required here, as a bare move would name this class's own member function.
  out.push_back(std::move(z_line));
  return Outcome::ok;
}

// Appends to out without clearing it. After a failure out still holds the commands of the lines
// before the failing one, without the end command.
Outcome convert_text(std::string_view nc, const Placement& placement, std::vector<std::string>& out,
                     int* line) {
  Converter converter(placement);
  int number = 0;
  while (!nc.empty()) {
    const std::size_t end = nc.find('\n');
    std::string_view text = nc.substr(0, end);
    // Taking the rest after the line feed means a text that ends with one does not count an extra
    // empty line.
    nc = end == std::string_view::npos ? std::string_view() : nc.substr(end + 1);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    ++number;
    const Outcome o = converter.line(text, out);
    if (o != Outcome::ok) {
      if (line != nullptr) *line = number;
      return o;
    }
  }
  const Outcome o = converter.finish(out);
  if (o != Outcome::ok) {
    if (line != nullptr) *line = number;
    return o;
  }
  out.emplace_back(kEndCommand);
  return Outcome::ok;
}

// "cam/part.v2.nc" gives "cam/part.rol", as the cut is at the first "." of the last component;
// "cam.d/part" has none there and gives "cam.d/rol".
std::string command_file_name(std::string_view nc_name) {
  // Only the last component: a "." in a directory name must not move the file elsewhere.
  const std::size_t sep = nc_name.find_last_of("\\/");
  const std::size_t start = sep == std::string_view::npos ? 0 : sep + 1;
  const std::string_view last = nc_name.substr(start);
  const std::size_t dot = last.find('.');
  std::string name(nc_name.substr(0, start));
  if (dot != std::string_view::npos) name += last.substr(0, dot + 1);
  return name + "rol";
}

bool convert_file(const std::string& nc_name, const std::string& command_name, const Placement& placement) {
  using platform::CloseStatus;
  if (platform::open_unit(kNcUnit, nc_name, {.status = platform::OpenStatus::old_file}, Handle::error) != 0) {
    platform::con_line("Fichier non-trouve");
    drop_older_command_file(nc_name, command_name);
    return false;
  }
  platform::rewind_unit(kNcUnit, Handle::error);
  // The command file must never replace its own NC file (a name such as "x.rol").
  const platform::NameInquiry target = platform::inquire_name(command_name);
  // This test relies on the NC file being open already: the output name is the same file when it
  // is found connected to kNcUnit. The return skips drop_older_command_file, since nothing but the
  // input bears that name.
  if (target.connected && target.unit == kNcUnit) {
    platform::con_line("Fichier de sortie identique au fichier d'entree" + quoted_name(command_name));
    platform::close_unit(kNcUnit);
    return false;
  }
  // For process 1234 and "part.rol" this is "part.rol.1234.new"; the process number keeps two runs
  // at the same time from sharing a scratch file.
  const std::string scratch = command_name + "." + std::to_string(platform::process_id()) + ".new";
  if (!open_fresh(scratch, command_name)) {
    platform::close_unit(kNcUnit);
    drop_older_command_file(nc_name, command_name);
    return false;
  }

  Converter converter(placement);
  std::vector<std::string> lines;
  std::array<char, kNcLineLength> buffer;
  int number = 0;
  Outcome outcome = Outcome::ok;
  bool written = true;
  bool read_failed = false;
  for (;;) {
    // kIoEnd is the normal way out; another status than kIoOk marks a failed read, so a file read
    // only in part is not taken for a whole one.
    const int st = platform::read_fmt(kNcUnit, "(a)", {std::span<char>(buffer)}, Handle::all);
    if (st == platform::kIoEnd) break;
    if (st != platform::kIoOk) {
      read_failed = true;
      break;
    }
    ++number;
    outcome = converter.line(std::string_view(buffer.data(), buffer.size()), lines);
    if (outcome != Outcome::ok) break;
    // A line adds at most three commands (V, F and Z), so the list holds no more than 66 before it
    // is written. Batches may go out before a later line fails, but they reach only the scratch
    // file.
    if (lines.size() >= 64 && !(written = write_commands(lines))) break;
  }
  // The last position and the end command are added only after a clean end of file. If finish
  // fails, the && keeps write_commands from running, so the appended end command is not written.
  if (outcome == Outcome::ok && !read_failed && written) {
    outcome = converter.finish(lines);
    lines.emplace_back(kEndCommand);
    written = outcome == Outcome::ok && write_commands(lines);
  }
  platform::close_unit(kNcUnit);

  bool good = outcome == Outcome::ok && !read_failed && written;
  if (outcome != Outcome::ok)
    platform::con_line("Erreur ligne " + std::to_string(number) + " : " +
                       outcome_text(outcome, converter.failed_letter()));
  else if (read_failed)
    platform::con_line("Erreur de lecture du fichier" + quoted_name(nc_name));
  else if (!written)
    platform::con_line("Erreur d'ecriture du fichier" + quoted_name(command_name));
  if (good) {
    // The close comes before the rename and its status counts as part of writing: the older
    // command file is not replaced until the scratch file has closed without error.
    if (platform::close_unit(kCommandUnit, CloseStatus::keep, Handle::error) != 0) {
      platform::con_line("Erreur d'ecriture du fichier" + quoted_name(command_name));
      good = false;
    } else if (platform::rename_file(scratch, command_name) != 0) {
      platform::con_line("Erreur de renommage du fichier" + quoted_name(command_name));
      good = false;
    }
  }
  if (!good) {
    // After a failed rename the unit is already closed, so this close cannot delete the scratch
    // file and remove_file does it. After a failed line, read or write the unit is still open
    // here.
    platform::close_unit(kCommandUnit, CloseStatus::remove, Handle::error);
    platform::remove_file(scratch);
    drop_older_command_file(nc_name, command_name);
    platform::con_line("Fichier" + quoted_name(command_name) + " non ecrit");
  }
  return good;
}

void pproland() {
  // One Placement serves all files of the list.
  Placement placement;
  read_placement_file("transla.dat", "************  translation   *********", true, 't', placement.tx,
                      placement.ty, placement.tz);
  read_placement_file("echelle.dat", "************     scale      *********", false, 'e', placement.ex,
                      placement.ey, placement.ez);
  // No status: a missing list is created empty and gives no work.
  platform::open_unit(kListUnit, "ncfile.lis");
  std::array<char, kListNameLength> buffer;
  // Any status but kIoOk ends the list, whether it is the end of the file or an error.
  while (platform::read_fmt(kListUnit, "(a)", {std::span<char>(buffer)}, Handle::all) == platform::kIoOk) {
    const std::string name(sys::trimmed(std::string_view(buffer.data(), buffer.size())));
    const std::string command = command_file_name(name);
    platform::write_list(platform::kConsoleUnit, {});
    platform::con_line(" Interface ROLAND " + name + " --> " + command);
    // A blank line names no file: nothing is converted and nothing written.
    if (name.empty()) continue;
    // The result is not used: convert_file has already shown what failed, and the next name is
    // still tried.
    convert_file(name, command, placement);
  }
  platform::close_unit(kListUnit);
}

}  // namespace rolandpost
