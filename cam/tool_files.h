#pragma once
// Small services over the files of one tool (numtool = m * 10000 + n): the view window at the
// end of the tool view file outil<N>.mul, the tool's safety height (entry 41 of its toolpath
// information file, and the file outil<N>.zma), and toolpath point files (.res): a header
// line "(F10.2,2I10,I6)" of a value, an integer and two zeros, then point lines
// "(3F10.3,I6)", or "(3F10.2,I6)" for separators and far points.
#include <string_view>

namespace cam {

// Reads the window (lines 10 and 11 of the tool view file, list-directed) into xmin, xmax
// and ymin, ymax and multiplies it by the unit scale. A missing file leaves the four values
// as the caller set them; a read that fails leaves what it read unscaled.
void multvu(int numtool, float& xmin, float& xmax, float& ymin, float& ymax);

// height := the safety height of tool numtool mod 10000: from entry 41 (status 1), else from
// its outil<N>.zma on unit, after a warning on the console, storing it back with eczsec
// (status: eczsec's). Neither there: status 0, height unchanged.
void lizsec(int unit, int numtool, float& height, int& status);

// Writes height to outil<N>.zma and to entry 41 ("<height>   outil.zma", list-directed in 40
// characters). status := 1 when the store took the entry, else 0. When the file cannot be
// created nothing is written and status is 0.
void eczsec(int numtool, float height, int& status);

// Opens the tool's .res file (ouvres) or the named file (ouvfre) on unit for reading and
// reads its header's value and integer; both -1 when the open or the read fails.
void ouvres(int unit, int numtool, int& integer, float& value);
void ouvfre(int unit, std::string_view name, int& integer, float& value);

// Creates the tool's .res file (creres) or the named file (crfres) on unit and writes its
// header. A failed open or write stops the program (errfat).
void creres(int unit, int numtool, int integer, float value);
void crfres(int unit, std::string_view name, int integer, float value);

// Writes one point line; three decimals unless z >= 90000 or a coordinate <= -10000. A failed
// write stops the program (errfa1).
void ecores(int unit, float x, float y, float z, int code);

// Reads the next point line list-directed; end := 0 when it was read, 1 at the end of the
// file or on an error.
void lipres(int unit, float& x, float& y, float& z, int& code, int& end);

}  // namespace cam
