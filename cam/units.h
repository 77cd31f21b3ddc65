#pragma once
// The run's length units: the unit code chosen by the installation (KVNUNITS), the unit scale
// of the work zone (zone key EC) and the zone's gap (numbered zone entry 31). The code and the
// scale are read once per process; the gap is read anew at every call.

namespace cam {

constexpr int kUnitMillimetre = 1;
constexpr int kUnitInch = 2;
constexpr float kInchFactor = 0.03937008f;  // one millimetre in inches

// code := 2 when $KVNUNITS expands to exactly "inch", else 1; scale := the zone's EC, or 1.0
// when the key is missing, unreadable or not positive. Filled on the first call, cached after.
void getuni(int& code, float& scale);

// The unit code, and the unit scale, through getuni.
void unicod(int& code);
void unifac(float& scale);

// Returns 0.03937008 for code 2, 1.0 for any other code.
float fcinch(int code);

// factor := fcinch(unit code of the run) / unit scale.
void unicnv(float& factor);

// Returns 2 for code 2, 1 for any other code.
int uninrm(int code);

// gap := the first number of zone entry 31, 0.0 when there is no entry. An entry that does not
// begin with a number is an unhandled read error (the program ends with status 1).
void ligap(float& gap);

// Writes gap into zone entry 31 as "(f10.3,a20)" of the gap and "   gap", rewriting the
// entry in place when there is one. A gap too large for F10.3 is written in E editing in the
// same 10 columns, so that the entry stays readable.
void ecgap(float gap);

// Test seam: forgets the cached code and scale, as in a new process.
void reset_units_cache();

}  // namespace cam
