/*
 * Defines coordinate frames in the frame table from a name, which is either a reserved word or a
 * file name to be resolved first. The fixed-field calls pick the slot, trim the name and hand over
 * to the string calls, which share one routine. The string calls take slot and name as given, so a
 * trailing blank there keeps a reserved word from matching.
 */
#include "bandraster/frames_by_name.h"

#include <optional>
#include <string>

#include "sys/expansion.h"
#include "sys/frames.h"

namespace bandraster {
namespace {

constexpr std::size_t kResolvedName = 128;

// The cast keeps bytes above 127 from comparing as negative, which would cut them off as controls.
std::string_view cut_controls(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32) s.remove_suffix(1);
  return s;
}

// Slot 1 is never redefined; slot 0 becomes the first free slot. False when nothing is to be
// defined.
bool choose_slot(int& slot, int& status) {
  if (slot == 1) return false;
  if (slot == 0) {
    // Slots 2 and 3 are passed over here but accepted when the caller names them; a named slot is
    // not checked for being free.
    for (int s = 4; s <= sys::kFrameSlots; ++s) {
      if ((sys::rep_flags(s) & sys::kFrameDefined) == 0) {
        slot = s;
        return true;
      }
    }
    status = -1;
    return false;
  }
  return true;
}

int define(int slot, std::optional<float> scale, std::string_view name) {
  std::string target;
  if (name == "CAO" || name == "CAD") {
    target = "CAD";
  } else if (name == "MACHINE") {
    target = "MACHINE";
  } else {
    std::string resolved(kResolvedName, ' ');
    int status = 0;
    sys::rechfic(name, resolved, status);
    if (status != 0) return status;
    target = std::string(cut_controls(resolved));
  }
  return scale ? sys::rep_define_scaled(slot, static_cast<double>(*scale), target) : sys::rep_define(slot, target);
}

}  // namespace

void defrpn(int& slot, std::string_view name, int& status) {
  if (!choose_slot(slot, status)) return;
  status = rep_byname(slot, cut_controls(name));
}

void defrpne(int& slot, float scale, std::string_view name, int& status) {
  if (!choose_slot(slot, status)) return;
  status = rep_byname_scaled(slot, scale, cut_controls(name));
}

int rep_byname(int slot, std::string_view name) { return define(slot, std::nullopt, name); }

int rep_byname_scaled(int slot, float scale, std::string_view name) { return define(slot, scale, name); }

}  // namespace bandraster
