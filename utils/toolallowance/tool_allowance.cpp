/*
 * Takes one number from the allowance file and subtracts it from one of the current operation's
 * parameters, in a straight sequence where a failed check ends the run with status 1. The
 * parameters stay in memory from cam::lipar0_status to cam::ecpar0_status, which get the same
 * arrays and the same table. Deleting the allowance file comes last and marks the number as used,
 * so this order decides what a repeated run does.
 */
#include "utils/toolallowance/tool_allowance.h"

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "cam/tool_parameters.h"
#include "platform/console.h"
#include "platform/os_bridge.h"
#include "platform/unit_io.h"
#include "sys/expansion.h"
#include "sys/numbered_units.h"
#include "sys/status_codes.h"
#include "sys/text_helpers.h"
#include "sys/tool_names.h"

namespace toolallowance {
namespace {

constexpr int kAllowanceUnit = 52;
constexpr int kCornerRadius = 3;
constexpr int kRadius = 4;

std::string resolved(std::string_view name) {
  std::array<char, 384> buffer;
  int status = 0;
  sys::rechfic(name, buffer, status);
  return std::string(sys::trimmed(std::string_view(buffer.data(), buffer.size())));
}

// kOk has a text of its own because modifpar also comes here after a read without error that gave
// fewer than four lines.
std::string read_failure(int status) {
  switch (status) {
    case sys::kOk: return "it ends before the tool radius";
    case sys::kFileMissing: return "the file cannot be opened";
    case sys::kNameTooLong: return "a line is longer than 100 characters";
    case sys::kBadFormat: return "a value is not a number";
    default: return "a line cannot be read";
  }
}

}  // namespace

int modifpar() {
  if (!sys::fexist("$TMP/surep.tmp")) return 0;
  const std::string allowance_file = resolved("$TMP/surep.tmp");
  platform::open_unit(kAllowanceUnit, allowance_file, {.status = platform::OpenStatus::old_file});
  float allowance = 0.0f;
  platform::read_list(kAllowanceUnit, {allowance});
  // Kept until the new parameters are written: a failed run must be able to run again.
  platform::close_unit(kAllowanceUnit);
  if (!std::isfinite(allowance)) {
    platform::con_error("Error reading " + allowance_file +
                        ": the allowance is not a finite number; the allowance is not taken off\n");
    return 1;
  }

  std::vector<float> values(cam::kParameterCount);
  std::vector<char> texts(static_cast<size_t>(cam::kParameterCount) * cam::kParameterTextLength);
  const auto& tables = cam::allowance_parameter_tables();
  int lines = 0;
  const int status = cam::lipar0_status(values, texts, cam::kParameterTextLength, tables, &lines);
  std::array<char, 200> par;
  sys::nomout(0, par, ".par");
  const std::string par_name(sys::trimmed(std::string_view(par.data(), par.size())));
  // The radius must have been read: a file that ends before it would be rewritten from zeros.
  if (status != sys::kOk || lines < kRadius) {
    platform::con_error("Error reading " + par_name + ": " + read_failure(status) +
                        "; the allowance is not taken off\n");
    return 1;
  }

  // A radius of zero, either sign, means a tool given by its corner radius.
  float& target = values[kRadius - 1] == 0.0f ? values[kCornerRadius - 1] : values[kRadius - 1];
  // target refers into values, so the result is what gets written. With radius 5, corner radius 1
  // and allowance 0.5, parameter 4 becomes 4.5; with radius 0 and corner radius 3, parameter 3
  // becomes 2.5.
  target = target - allowance;

  if (cam::ecpar0_status(values, texts, cam::kParameterTextLength, tables) != sys::kOk) {
    platform::con_error("Error writing " + par_name + "; the allowance is not taken off\n");
    return 1;
  }
  // From here the parameters are already changed: with the file still present, a second run would
  // go on from 4.5 to 4.0, hence the different message.
  if (platform::remove_file(allowance_file) != 0) {
    platform::con_error("Error deleting " + allowance_file +
                        "; the allowance has been taken off and must not be taken again\n");
    return 1;
  }
  return 0;
}

}  // namespace toolallowance
