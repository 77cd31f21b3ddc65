/*
 * Does matrix arithmetic for row vectors on plain arrays of 16 floats, transforms and compares
 * points and boxes, and moves matrix pairs to and from text files. Nothing is kept between calls.
 * Products, inverses and transformed points are worked out from local copies, which lets
 * rotate_matrix multiply in place. The view and axis functions share one reader and one writer and
 * differ in the number of trailing pairs. The reader fills the caller's array, and the writer
 * replaces the old file, after the new content is complete.
 */
#include "sys/matrices.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/os_bridge.h"
#include "sys/directories.h"
#include "sys/status_codes.h"

namespace sys {

void identity_matrix(float* m) {
  for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void copy_matrix(float* dst, const float* src) { std::memmove(dst, src, 16 * sizeof(float)); }

void multiply_matrix(const float* a, const float* b, float* out) {
  float t[16];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0.0f;
      for (int k = 0; k < 4; ++k) s += a[4 * i + k] * b[4 * k + j];
      t[4 * i + j] = s;
    }
  copy_matrix(out, t);
}

// The tolerance scales with a alone, so swapping the arguments can change the result near the
// limit. With a = 1000 a difference of 0.0005 passes, as the limit is 0.001; with a = 0, b passes
// when it is below 1e-6 in magnitude.
int float_equal(double a, double b) {
  if (std::fabs(a) >= 1e-6) return std::fabs(a - b) < 1e-6 * std::fabs(a) ? 1 : 0;
  return std::fabs(b) < 1e-6 ? 1 : 0;
}

int matrix_equal(const float* a, const float* b) {
  if (a == nullptr || b == nullptr) return 0;
  for (int i = 0; i < 16; ++i)
    if (!float_equal(a[i], b[i])) return 0;
  return 1;
}

namespace {

// Determinant of the 3x3 minor of m without row r and column c.
float minor3(const float* m, int r, int c) {
  float s[9];
  int n = 0;
  for (int i = 0; i < 4; ++i) {
    if (i == r) continue;
    for (int j = 0; j < 4; ++j) {
      if (j == c) continue;
      s[n++] = m[4 * i + j];
    }
  }
  return s[0] * (s[4] * s[8] - s[5] * s[7]) - s[1] * (s[3] * s[8] - s[5] * s[6]) +
         s[2] * (s[3] * s[7] - s[4] * s[6]);
}

// The negated comparison makes a NaN difference count as unequal. The tolerance is absolute:
// floats of magnitude 16 or more lie further apart than 1e-6, so there just identical values pass.
bool equal_abs(const float* p, const float* q, int n) {
  for (int i = 0; i < n; ++i)
    if (!(std::fabs(p[i] - q[i]) < 1e-6f)) return false;
  return true;
}

}  // namespace

int invert_matrix(const float* m, float* out) {
  float adj[16];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float c = minor3(m, j, i);  // the adjugate is the transposed cofactor matrix
      adj[4 * i + j] = ((i + j) % 2 == 0) ? c : -c;
    }
  // With a fourth column of 0, 0, 0, 1 this minor of the upper left 3x3 equals the determinant of
  // the whole matrix. With another fourth column the two can differ, and the division no longer
  // gives the inverse.
  float d = adj[15];
  if (d == 0.0f || !std::isfinite(d)) return -1;
  // adj is complete before the first write, so out may be m itself.
  for (int i = 0; i < 16; ++i) out[i] = adj[i] / d;
  return 0;
}

void rotate_matrix(float* m, double ax, double ay, double az) {
  float rx[16], ry[16], rz[16];
  identity_matrix(rx);
  identity_matrix(ry);
  identity_matrix(rz);
  // Rows hold the images of the axes: at ax = pi/2 row 1 becomes (0, 0, 1), so y turns to z. In
  // the same sense ry turns z to x and rz turns x to y.
  rx[5] = static_cast<float>(std::cos(ax));
  rx[6] = static_cast<float>(std::sin(ax));
  rx[9] = static_cast<float>(-std::sin(ax));
  rx[10] = static_cast<float>(std::cos(ax));
  ry[0] = static_cast<float>(std::cos(ay));
  ry[2] = static_cast<float>(-std::sin(ay));
  ry[8] = static_cast<float>(std::sin(ay));
  ry[10] = static_cast<float>(std::cos(ay));
  rz[0] = static_cast<float>(std::cos(az));
  rz[1] = static_cast<float>(std::sin(az));
  rz[4] = static_cast<float>(-std::sin(az));
  rz[5] = static_cast<float>(std::cos(az));
  multiply_matrix(m, rx, m);
  multiply_matrix(m, ry, m);
  multiply_matrix(m, rz, m);
}

// For a convention other than 0 the matrix is read as Rx * Ry * Rz, the product rotate_matrix
// builds on an identity; for 0 it is read as Rz * Ry * Rx. In both cases q recovers the cosine of
// ay as a non-negative number, so ay lies between -pi/2 and pi/2.
void matrix_angles(const float* m, double& ax, double& ay, double& az, int convention) {
  const double quarter = 0.785398163397448279, three_quarters = 2.356194490192345;
  if (convention != 0) {
    ax = std::atan2(m[6], m[10]);
    // Divides by the larger of the cosine and sine of ax. At ax = pi/2 both m[10] and the cosine
    // are about 0, so q comes from m[6] instead.
    double q = (std::fabs(ax) <= quarter || std::fabs(ax) >= three_quarters) ? m[10] / std::cos(ax)
                                                                             : m[6] / std::sin(ax);
    ay = std::atan2(-m[2], q);
    az = std::atan2(m[1], m[0]);
  } else {
    ax = std::atan2(-m[9], m[10]);
    double q = (std::fabs(ax) <= quarter || std::fabs(ax) >= three_quarters) ? m[10] / std::cos(ax)
                                                                             : -m[9] / std::sin(ax);
    ay = std::atan2(m[8], q);
    az = std::atan2(-m[4], m[0]);
  }
}

void transform_point(const float* p, const float* m, float* out) {
  float x = p[0], y = p[1], z = p[2];
  for (int k = 0; k < 3; ++k) out[k] = x * m[k] + y * m[4 + k] + z * m[8 + k] + m[12 + k];
}

void transform_vector(const float* v, const float* m, float* out) {
  float x = v[0], y = v[1], z = v[2];
  for (int k = 0; k < 3; ++k) out[k] = x * m[k] + y * m[4 + k] + z * m[8 + k];
}

void add_point(float* p, const float* q) {
  for (int k = 0; k < 3; ++k) p[k] += q[k];
}

void sub_point(float* p, const float* q) {
  for (int k = 0; k < 3; ++k) p[k] -= q[k];
}

void transform_box(const float* box, const float* m, float* out) {
  const float corner_in[3] = {box[0], box[2], box[4]};
  const float edges_in[3][3] = {{box[1] - box[0], 0, 0}, {0, box[3] - box[2], 0}, {0, 0, box[5] - box[4]}};
  float corner[3], edges[3][3];
  transform_point(corner_in, m, corner);
  for (int e = 0; e < 3; ++e) transform_vector(edges_in[e], m, edges[e]);
  // The corners of the result are the first corner plus some of the edges, so the signs alone give
  // the extremes. A unit box turned by 90 degrees about z has edge x components 0, -1 and 0, hence
  // x from -1 to 0.
  for (int k = 0; k < 3; ++k) {
    float lo = corner[k], hi = corner[k];
    for (int e = 0; e < 3; ++e) {
      if (edges[e][k] < 0)
        lo += edges[e][k];
      else
        hi += edges[e][k];
    }
    out[2 * k] = lo;
    out[2 * k + 1] = hi;
  }
}

int equal4(const float* p, const float* q) { return equal_abs(p, q, 4) ? 1 : 0; }
int box_equal(const float* p, const float* q) { return equal_abs(p, q, 6) ? 1 : 0; }

namespace {

bool read_line(std::FILE* f, char* line) { return std::fgets(line, 128, f) != nullptr; }

bool read_matrix(std::FILE* f, float* m) {
  char line[128];
  for (int r = 0; r < 4; ++r) {
    if (!read_line(f, line)) return false;
    // Text line r carries column r of the matrix, so the translation stands at the end of the
    // first three lines; write_matrix uses the same layout.
    if (std::sscanf(line, "%f%f%f%f", &m[r], &m[r + 4], &m[r + 8], &m[r + 12]) != 4) return false;
  }
  return true;
}

int read_matrix_file(std::string_view name, float* data, int pairs) {
  if (!file_exists(norm_separators(name))) return kFileMissing;
  std::FILE* f = platform::open_stream(name, "rb");
  if (f == nullptr) return kReadError;
  char line[128];
  // Room for two matrices and at most three pairs, 32 + 6 floats; more pairs need a larger array.
  float tmp[38];
  bool ok = read_line(f, line) && read_matrix(f, tmp) && read_matrix(f, tmp + 16);
  for (int p = 0; ok && p < pairs; ++p)
    ok = read_line(f, line) && std::sscanf(line, "%f%f", &tmp[32 + 2 * p], &tmp[33 + 2 * p]) == 2;
  std::fclose(f);
  if (!ok) return kReadError;
  std::memcpy(data, tmp, (32 + 2 * pairs) * sizeof(float));
  return 0;
}

void write_matrix(std::string& out, const float* m) {
  char buf[256];
  for (int r = 0; r < 4; ++r) {
    // Six decimals are kept, so 0.0000001 is stored as 0. The longest float takes 47 characters;
    // four with gaps and line end need 198, which fits.
    std::snprintf(buf, sizeof buf, "  %f  %f  %f  %f\r\n", m[r], m[r + 4], m[r + 8], m[r + 12]);
    out += buf;
  }
}

// Writes the whole text to a temporary file beside the target and renames it over the target.
int write_matrix_file(std::string_view name, const float* data, int pairs) {
  float id[16];
  identity_matrix(id);
  // The leading flag is 0 for an identity within float_equal, else 1; read_matrix_file reads that
  // line and drops it.
  std::string text = matrix_equal(data, id) ? "  0\r\n" : "  1\r\n";
  write_matrix(text, data);
  write_matrix(text, data + 16);
  char buf[128];
  for (int p = 0; p < pairs; ++p) {
    std::snprintf(buf, sizeof buf, "  %f  %f\r\n", data[32 + 2 * p], data[33 + 2 * p]);
    text += buf;
  }
  std::string tmp = std::string(name) + ".tmp~";
  std::FILE* f = platform::open_stream(tmp, "wb");
  if (f == nullptr) return kWriteError;
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // fclose comes first in the expression so that the file is closed even after a failed write, and
  // so that an error while flushing counts too.
  ok = (std::fclose(f) == 0) && ok;
  if (!ok || platform::rename_file(tmp, name) != 0) {
    platform::remove_file(tmp);
    return kWriteError;
  }
  return 0;
}

}  // namespace

int read_view_file(std::string_view name, float* data) { return read_matrix_file(name, data, 3); }
int write_view_file(std::string_view name, const float* data) { return write_matrix_file(name, data, 3); }
int read_axis_file(std::string_view name, float* data) { return read_matrix_file(name, data, 0); }
int write_axis_file(std::string_view name, const float* data) { return write_matrix_file(name, data, 0); }

}  // namespace sys
