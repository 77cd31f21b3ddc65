#pragma once
// Random access to text files whose lines all have the same length: a file is opened on one of
// ten small units with a scan format, then any line can be read by number and its fields
// scanned into the caller's variables. Errors print their message and a line end on standard
// output.
#include <initializer_list>

namespace cam {

constexpr int kFixedLineUnits = 10;

// The first unit that is not busy, -1 when all ten are.
int Unitdf();

// Opens name on unit with the scan format ("%f", "%d", ...; "%%" is a literal percent).
// 0, or -4 bad unit, -1 busy, -2 open failed, -3 the first line's field count differs from the
// format's conversions, -7 read error, -9 a "%s" or "%[" conversion without a width.
int Opendf(int unit, const char* name, const char* format);

// Reads record n and scans its fields, one pointer per conversion, in order. 0, or -4 bad
// unit, -5 not open, -6 record not reachable, -7 read error, -8 a field that could not be
// scanned (the fields before it are set).
int Readdf(int unit, int n, std::initializer_list<void*> fields);
template <class... T>
int Readdf(int unit, int n, T*... fields) {
  return Readdf(unit, n, {static_cast<void*>(fields)...});
}

// The record length in bytes (line and line end), or -4, -5.
int Rlendf(int unit);

// Closes the unit; 0, or -4, -5.
int Closedf(int unit);

// Closes every unit still open, as in a new process (for the tests).
void reset_fixed_line_files();

}  // namespace cam
