#pragma once
// Coordinate frames defined by name onto the frame table (sys/frames.h): "CAO" and "CAD" give
// the model frame, "MACHINE" the machine frame, and any other name is a frame file name that
// is resolved first ("$" variables and "?" path lists).
//
// Statuses: 0; -1 when no free slot is left or when the frame table refuses the slot or
// cannot read the frame file; the status of the name resolution when the file name cannot be
// resolved (nothing is defined then).
#include <string_view>

namespace bandraster {

// Fixed-field forms. Slot 1 (the model frame) returns at once with status left as it was;
// slot 0 takes the first slot of 4 to 8 that is not defined and writes its number back
// (status -1 when all five are); the name is used without its trailing characters up to the
// blank.
void defrpn(int& slot, std::string_view name, int& status);
void defrpne(int& slot, float scale, std::string_view name, int& status);

// String forms; return the status.
int rep_byname(int slot, std::string_view name);
int rep_byname_scaled(int slot, float scale, std::string_view name);

}  // namespace bandraster
