/*
 * Turns an axis text or three angles in degrees into a rotation matrix and its inverse and writes
 * both to a file. matdef drives the work: convrt may replace the caller's angles, then matrot and
 * matinv multiply single-axis matrices in opposite orders. The matrix routines take radians and
 * fill arrays of nine floats owned by the caller; no state is kept between calls.
 */
#include "cam/axis_strings.h"

#include <cmath>
#include <cstring>
#include <string>

#include "platform/unit_io.h"
#include "sys/text_helpers.h"

namespace cam {
namespace {

constexpr int kMatrixUnit = 99;
constexpr float kDegree = 0.017453292f;

float& at(float* m, int i, int j) { return m[(j - 1) * 3 + (i - 1)]; }

// cos and sin of a, each 0 when its magnitude is below 1e-6.
void cos_sin(float a, float& ca, float& sa) {
  ca = std::cos(a);
  sa = std::sin(a);
  // At 90 degrees the float cosine has a magnitude near 4e-8 instead of 0; clearing it keeps
  // axis-aligned matrices to exact 0, 1 and -1.
  if (std::fabs(ca) < 0.000001f) ca = 0.0f;
  if (std::fabs(sa) < 0.000001f) sa = 0.0f;
}

void rotation(int axis, float a, float* r) {
  idmat(r);
  if (a == 0.0f) return;
  float ca, sa;
  cos_sin(a, ca, sa);
  int p = axis == 1 ? 2 : 1, q = axis == 3 ? 2 : 3;  // the two rows and columns that turn
  at(r, p, p) = ca;
  at(r, q, q) = ca;
  // Axis 2 has its signs the other way round from axes 1 and 3. The third column is where Z goes:
  // "Y+" gives a1 = 90, so element (2, 3) is 1 and (0, 0, 1) maps to (0, 1, 0).
  if (axis == 2) {
    at(r, 1, 3) = -sa;
    at(r, 3, 1) = sa;
  } else {
    at(r, p, q) = sa;
    at(r, q, p) = -sa;
  }
}

}  // namespace

void convrt(std::span<char> text, float& a1, float& a2, float& a3) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  char t[2] = {' ', ' '};
  for (size_t i = 0; i < 2 && i < text.size(); ++i) t[i] = text[i];
  const std::string two(t, 2);
  a1 = a2 = a3 = 0.0f;
  if (two == "Z+" || two == "+Z" || two == "Z ") return;
  if (two == "Z-" || two == "-Z") {
    a1 = 180.0f;
  } else if (two == "Y+" || two == "+Y" || two == "Y ") {
    a1 = 90.0f;
  } else if (two == "Y-" || two == "-Y") {
    a1 = -90.0f;
  } else if (two == "X+" || two == "+X" || two == "X ") {
    a2 = -90.0f;
  } else if (two == "X-" || two == "-X") {
    a2 = 90.0f;
  } else {
    std::string msg = "convrt: str pas connue \"" + std::string(text.data(), text.size()) + "\"";
    platform::write_list(platform::kConsoleUnit, {msg});
  }
}

void idmat(float* m) {
  for (int k = 0; k < 9; ++k) m[k] = (k % 4 == 0) ? 1.0f : 0.0f;
}

void prdmat(float* a, const float* b) {
  // The product is built apart because a is still an operand until the last element is done.
  float r[9];
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) {
      float s = 0.0f;
      for (int k = 1; k <= 3; ++k) s += a[(k - 1) * 3 + (i - 1)] * b[(j - 1) * 3 + (k - 1)];
      r[(j - 1) * 3 + (i - 1)] = s;
    }
  std::memcpy(a, r, sizeof r);
}

void matrot(float a1, float a2, float a3, float* m) {
  float r[9];
  idmat(m);
  rotation(1, a1, r);
  prdmat(m, r);
  rotation(2, a2, r);
  prdmat(m, r);
  rotation(3, a3, r);
  prdmat(m, r);
}

void matinv(float& a1, float& a2, float& a3, float* m) {
  a1 = -a1;
  a2 = -a2;
  a3 = -a3;
  float r[9];
  idmat(m);
  rotation(3, a3, r);
  prdmat(m, r);
  rotation(2, a2, r);
  prdmat(m, r);
  rotation(1, a1, r);
  prdmat(m, r);
}

void matdef(std::span<char> text, float& a1, float& a2, float& a3, std::string_view file) {
  if (!text.empty() && text[0] != ' ') convrt(text, a1, a2, a3);
  const bool rotated = a1 != 0.0f || a2 != 0.0f || a3 != 0.0f;
  float rot[9], inv[9];
  if (rotated) {
    // Radians go into locals because matinv negates its arguments, which must not reach the
    // caller's angles; matrot runs first, before the signs change.
    float r1 = a1 * kDegree, r2 = a2 * kDegree, r3 = a3 * kDegree;
    matrot(r1, r2, r3, rot);
    matinv(r1, r2, r3, inv);
  }
  platform::open_unit(kMatrixUnit, file);
  if (!rotated) {
    platform::write_list(kMatrixUnit, {0});
  } else {
    platform::write_list(kMatrixUnit, {1});
    for (const float* m : {rot, inv})
      for (int i = 0; i < 3; ++i) platform::write_list(kMatrixUnit, {m[i], m[3 + i], m[6 + i]});
  }
  platform::close_unit(kMatrixUnit);
}

}  // namespace cam
