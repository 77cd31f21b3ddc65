#pragma once
// 4x4 single-precision matrices for row vectors: element (r, k) at m[4r + k]; a point
// transforms as x'_k = x*m[k] + y*m[4+k] + z*m[8+k] + m[12+k], a vector without the last
// term; (A*B) applies A first. Also point, vector and box transforms, tolerant comparisons,
// and the view and axis-system matrix files.
#include <string_view>

namespace sys {

using Matrix = float[16];

void identity_matrix(float* m);
void copy_matrix(float* dst, const float* src);
// out := a * b; out may be a or b.
void multiply_matrix(const float* a, const float* b, float* out);
// 1 when every element pair passes float_equal, else 0 (0 when either is absent).
int matrix_equal(const float* a, const float* b);
// out := the inverse of an affine matrix (fourth column 0, 0, 0, 1): the adjugate divided by
// its own element (3, 3). 0, or -1 (out unchanged) when the matrix is singular.
int invert_matrix(const float* m, float* out);
// m := m * Rx(ax) * Ry(ay) * Rz(az), angles in radians.
void rotate_matrix(float* m, double ax, double ay, double az);
// The three angles of a rotation matrix; convention 0 or not 0.
void matrix_angles(const float* m, double& ax, double& ay, double& az, int convention);

void transform_point(const float* p, const float* m, float* out);
void transform_vector(const float* v, const float* m, float* out);
void add_point(float* p, const float* q);
void sub_point(float* p, const float* q);
// The box (xmin, xmax, ymin, ymax, zmin, zmax) through m: the transformed corner plus the
// negative (minimum) and positive (maximum) components of the three transformed edges.
void transform_box(const float* box, const float* m, float* out);

// |a - b| < 1e-6 |a| when |a| >= 1e-6, else |b| < 1e-6.
int float_equal(double a, double b);
// Element-wise |a - b| < 1e-6 over 4 and 6 reals.
int equal4(const float* p, const float* q);
int box_equal(const float* p, const float* q);

// View data: matrix, inverse and three pairs (38 reals); axis data: matrix and inverse (32).
// Readers: 0, kFileMissing when the file does not exist, kReadError when it cannot be opened or a
// line does not give its numbers. Writers: 0, or kWriteError when the file cannot be created or
// closed.
int read_view_file(std::string_view name, float* data);
int write_view_file(std::string_view name, const float* data);
int read_axis_file(std::string_view name, float* data);
int write_axis_file(std::string_view name, const float* data);

}  // namespace sys
