#pragma once
// List-directed input and output of the unit I/O runtime.
//
// Output: one record per statement, beginning with one blank. Integers are written in as
// many digits as they need. Texts are written as they stand, without delimiters and without
// separators around them. Two numbers in a row are separated by one blank. Lines are not
// wrapped.
//
// Real values (single and double precision alike) are written in the shortest decimal form
// that reads back to the same value in the item's precision: in fixed notation with at least
// one digit after the point when 1.0E-04 <= |v| < 1.0E+16 ("0.5", "100.0", "-0.0001"),
// otherwise as a mantissa with at least one decimal, "E", the exponent's sign and at least
// two exponent digits ("1.0E+20", "-2.5E-07"). Zero is "0.0" (a negative zero "-0.0"),
// the specials are "Infinity", "-Infinity" and "NaN".
//
// Input: values separated by blanks, a comma (blanks around it allowed) or the end of a
// record, which counts as a blank (a comma opening the next record belongs to that
// separator); a read runs over as many records as its items need and ignores the rest of the
// last one; two commas in a row, or a comma first, give a null value (the item keeps its value);
// r*c stands for r times the value c and r* for r null values; a slash ends the read and
// leaves the remaining items as they are. Numbers take the forms of F editing (an exponent
// with E, D or Q, or a sign alone, may follow), reals also Inf, Infinity and NaN. Texts are
// delimited by ' or " (the quote doubled inside, and running over records) or undelimited
// (up to the next blank, comma, slash or record end).
#include <string>

#include "platform/format_edit.h"
#include "platform/unit_items.h"

namespace platform {

// The list-directed form of a real value.
std::string list_real(float v);
std::string list_real(double v);

// The one record of a list-directed write.
std::string list_record(OutItems items);

// Executes a list-directed read over the records of source. Returns 0, kIoEnd when the end
// of the file comes before the items are satisfied, or kIoErrValue with message set.
int list_read(InItems items, const RecordSource& source, std::string& message);

}  // namespace platform
