#pragma once
// Axis texts ("Z+", "-Y", "X " ...) and angles to 3x3 rotations and their inverses, written as
// frame files in the 3x3 form. 3x3 matrices are stored column by column: element (i, j) at
// (j - 1) * 3 + i - 1.
#include <span>
#include <string_view>

namespace cam {

// The angles (degrees) of an axis text, tested by its first two characters (a shorter text
// counts as padded with blanks); the text is upper-cased in place. An unknown text prints
// "convrt: str pas connue " with the text in double quotes and gives 0, 0, 0.
void convrt(std::span<char> text, float& a1, float& a2, float& a3);

void idmat(float* m);
// a := a * b.
void prdmat(float* a, const float* b);
// Rx(a1) * Ry(a2) * Rz(a3), angles in radians.
void matrot(float a1, float a2, float a3, float* m);
// Negates the angles in place and gives Rz(-a3) * Ry(-a2) * Rx(-a1), the inverse of matrot.
void matinv(float& a1, float& a2, float& a3, float* m);
// Builds the rotation of the axis text (when its first character is not blank) or of the
// angles (degrees), and writes the frame file on unit 99: "1" and the rows of the rotation
// and of its inverse, or "0" when there is no rotation.
void matdef(std::span<char> text, float& a1, float& a2, float& a3, std::string_view file);

}  // namespace cam
