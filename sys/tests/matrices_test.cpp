/*
 * Checks the float matrix routines, the box and tolerance helpers and the view and axis files
 * against values worked out by hand. A matrix is a flat array of 16 floats with its translation in
 * elements 12 to 14. Rotations are added onto what the array already holds, so the tests start
 * from identity_matrix and the order of the calls is the order in which the rotations apply. The
 * file test works in a sandbox zone and compares both the leading text and the numbers read back.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/os_bridge.h"
#include "sys/matrices.h"
#include "sys/status_codes.h"
#include "tests/support/zone_sandbox.h"

namespace {

// The rotation calls take radians: a half of this value is the quarter turn used below.
constexpr double kPi = 3.14159265358979323846;

// Overwrites all of m, so an uninitialised array may be passed and any earlier rotation in it is
// lost.
void translation(float* m, float x, float y, float z) {
  sys::identity_matrix(m);
  m[12] = x;
  m[13] = y;
  m[14] = z;
}

TEST(Matrices, ProductAppliesTheLeftFactorFirst) {
  float t[16], r[16], tr[16];
  translation(t, 10, 0, 0);
  sys::identity_matrix(r);
  sys::rotate_matrix(r, 0, 0, kPi / 2);  // (1, 0, 0) -> (0, 1, 0)
  sys::multiply_matrix(t, r, tr);
  float p[3] = {1, 0, 0}, out[3];
  sys::transform_point(p, tr, out);  // translate to (11, 0, 0), then rotate to (0, 11, 0)
  EXPECT_NEAR(out[0], 0, 1e-5);
  EXPECT_NEAR(out[1], 11, 1e-5);
  sys::transform_vector(p, tr, out);  // vectors ignore the translation
  EXPECT_NEAR(out[1], 1, 1e-6);
  // This has to be the last use of t as a plain translation. Were the product written straight
  // into t element by element, later elements would be computed from changed inputs and differ
  // from tr.
  sys::multiply_matrix(t, r, t);  // out may be an input
  EXPECT_EQ(sys::matrix_equal(t, tr), 1);
}

TEST(Matrices, InverseOfAffineMatricesAndSingularRefused) {
  float m[16];
  sys::identity_matrix(m);
  sys::rotate_matrix(m, 0.3, -0.7, 1.1);
  // The indices are 0, 5 and 10, the diagonal of the 3x3 part. After this the transpose is no
  // longer the inverse, so a shortcut for pure rotations would fail here.
  for (int i = 0; i < 3; ++i) m[4 * i + i] *= 2.0f;  // a scale too: the determinant is not 1
  m[12] = 5;
  m[13] = -3;
  m[14] = 8;
  float inv[16], prod[16], id[16];
  ASSERT_EQ(sys::invert_matrix(m, inv), 0);
  sys::multiply_matrix(m, inv, prod);
  sys::identity_matrix(id);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(prod[i], id[i], 1e-5) << i;
  // The second row (2, 4, 6) is twice the first (1, 2, 3), which makes the determinant zero.
  float singular[16] = {1, 2, 3, 0, 2, 4, 6, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float keep[16];
  // Filled beforehand so that the comparison with id shows that a refused inversion leaves its
  // output untouched.
  sys::identity_matrix(keep);
  EXPECT_EQ(sys::invert_matrix(singular, keep), -1);
  EXPECT_EQ(sys::matrix_equal(keep, id), 1);
}

TEST(Matrices, AnglesBackFromRotations) {
  for (int convention : {0, 1}) {
    // The y angle stays within a quarter turn either way, where the three angles are unique; x and
    // z go beyond it (2.0, -2.5) so that the quadrant must be recovered too.
    for (auto [ax, ay, az] : {std::tuple{0.2, 0.4, -0.6}, {1.2, -0.3, 2.0}, {-2.5, 0.1, 0.3}}) {
      float m[16];
      sys::identity_matrix(m);
      if (convention != 0) {
        sys::rotate_matrix(m, ax, 0, 0);
        sys::rotate_matrix(m, 0, ay, 0);
        sys::rotate_matrix(m, 0, 0, az);
      } else {
        // The other convention reads the rotations applied in the other order.
        sys::rotate_matrix(m, 0, 0, az);
        sys::rotate_matrix(m, 0, ay, 0);
        sys::rotate_matrix(m, ax, 0, 0);
      }
      double bx, by, bz;
      sys::matrix_angles(m, bx, by, bz, convention);
      EXPECT_NEAR(bx, ax, 1e-5) << convention;
      EXPECT_NEAR(by, ay, 1e-5) << convention;
      EXPECT_NEAR(bz, az, 1e-5) << convention;
    }
  }
}

TEST(Matrices, BoxThroughAQuarterTurn) {
  float m[16];
  sys::identity_matrix(m);
  sys::rotate_matrix(m, 0, 0, kPi / 2);  // (x, y) -> (-y, x)
  // Stored as low and high per axis: x 1..3, y 10..20, z -1..2. The turn makes x the negated y, so
  // 10..20 becomes -20..-10 and the two ends must change places.
  const float box[6] = {1, 3, 10, 20, -1, 2};
  float out[6];
  sys::transform_box(box, m, out);
  const float expect[6] = {-20, -10, 1, 3, -1, 2};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(out[i], expect[i], 1e-5) << i;
}

TEST(Matrices, Tolerances) {
  // The values differ fivefold, yet the difference of 4e-7 is within the tolerance, so near zero
  // the comparison is absolute rather than relative.
  EXPECT_EQ(sys::float_equal(1e-7, 5e-7), 1);
  EXPECT_EQ(sys::float_equal(1.0, 1.0000011), 0);
  EXPECT_EQ(sys::float_equal(1.0, 1.0000005), 1);
  EXPECT_EQ(sys::float_equal(0.0, 2e-6), 0);
  // The sixth values, 6 and 6.1, lie outside what equal4 compares but inside what box_equal does.
  const float a[6] = {1, 2, 3, 4, 5, 6}, b[6] = {1, 2, 3, 4.0000001f, 5, 6.1f};
  EXPECT_EQ(sys::equal4(a, b), 1);
  EXPECT_EQ(sys::box_equal(a, b), 0);
  // The array a is shorter than a matrix, so this relies on the null operand being refused before
  // elements are compared.
  EXPECT_EQ(sys::matrix_equal(a, nullptr), 0);
}

TEST(Matrices, ViewAndAxisFilesRoundTrip) {
  testkit::ZoneSandbox box;
  std::string name = platform::system_path((box.zone() / "v.trn").string());
  // Elements 0 to 15 hold the matrix, 16 to 31 its inverse, and 32 to 37 the six values that an
  // axis file does not have.
  float data[38];
  sys::identity_matrix(data);
  sys::rotate_matrix(data, 0.5, 0.25, -1.0);
  data[12] = 12.5f;
  ASSERT_EQ(sys::invert_matrix(data, data + 16), 0);
  // Thirds have no exact decimal form, so these values test the precision of the written text.
  for (int i = 32; i < 38; ++i) data[i] = static_cast<float>(i) / 3.0f;
  ASSERT_EQ(sys::write_view_file(name, data), 0);
  std::string text = box.read("zone/v.trn");
  EXPECT_EQ(text.substr(0, 5), "  1\r\n");
  float back[38];
  ASSERT_EQ(sys::read_view_file(name, back), 0);
  // The allowance grows with the value: for 12.5 it is 1e-6 + 1.25e-5.
  for (int i = 0; i < 38; ++i) EXPECT_NEAR(back[i], data[i], 1e-6 + 1e-6 * std::fabs(data[i])) << i;

  float axis[32];
  sys::identity_matrix(axis);
  sys::identity_matrix(axis + 16);
  std::string axis_name = platform::system_path((box.zone() / "a.ref").string());
  ASSERT_EQ(sys::write_axis_file(axis_name, axis), 0);
  EXPECT_EQ(box.read("zone/a.ref").substr(0, 5), "  0\r\n");
  EXPECT_EQ(sys::read_axis_file(axis_name, back), 0);
  // A view file lacks its pairs when read from an axis file.
  EXPECT_EQ(sys::read_view_file(axis_name, back), sys::kReadError);
  // A name that does not exist is reported apart from a file that is there but too short.
  EXPECT_EQ(sys::read_axis_file(axis_name + "x", back), sys::kFileMissing);
  EXPECT_EQ(sys::write_axis_file(platform::system_path((box.zone() / "no/a.ref").string()), axis), sys::kWriteError);
}

}  // namespace
