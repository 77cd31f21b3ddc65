#pragma once
// Lines of entity text files on a numbered unit: a header of three integers and a real, and
// rows of up to 9 integers, reals or double-precision reals, each ending with an optional
// short tag in parentheses that the readers ignore. The readers skip comment lines that begin
// with "#".
#include <span>
#include <string_view>

namespace bandraster {

// Sets the tag of the next line written: "(" + text without trailing blanks + ")", cut to 30
// characters; a blank text clears it. Every writer clears it after its line.
void set_tag(std::string_view text);
// The tag in force (for the tests).
std::string_view current_tag();
void reset_tagged_records();

// The header in the wide layout "(I5,I6,I4,F8.2,' * ',A)" or the narrow one
// "(I4,I4,I4,F10.2,' * ',A)". Return 1 when the line was written, 0 on a write error.
int write_header_wide(int unit, int i1, int i2, int i3, float value);
int write_header_narrow(int unit, int i1, int i2, int i3, float value);

// A row of 1 to 9 values: integers in 6 columns, reals as E22.14, double-precision reals as
// E26.18, then a blank and the tag. Return 1 when written, 0 on a write error or for a row
// of no value or more than 9.
int write_int_row(int unit, std::span<const int> values);
int write_real_row(int unit, std::span<const float> values);
int write_double_row(int unit, std::span<const double> values);

// Reads a header (list-directed, after any comment lines). end_flag 0 after a header, 1 at
// the end of the file; a read error shows the line and stops with "Erreur de lecture".
void sdrsep(int unit, int& i1, int& i2, int& i3, float& value, int& end_flag);

// Read values.size() integers or reals in one list-directed read (after any comment lines);
// a read error or an end of file shows the line and stops with "erreur de lecture de %
// entiers" or "erreur de lecture de % reels".
void sdrni(int unit, std::span<int> values);
void sdrnr(int unit, std::span<float> values);

}  // namespace bandraster
