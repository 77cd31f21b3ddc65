/*
 * Vector helpers for planes, normals, circle radii and rotations, which keep no state; their side
 * effects are console output and the fatal stop in crtmax. Points and normals stay in single
 * precision, while crtmax works in double and rounds at the end. The transforms share one layout,
 * three columns of three values and then the translation, which crtmax builds, transform_product
 * combines and print_transform shows. The normal functions answer degenerate input with a default
 * OrientedNormal, so callers have to check for it.
 */
#include "bandraster/entity_geometry.h"

#include <cmath>
#include <cstddef>
#include <string>

#include "bandraster/entity_stops.h"
#include "platform/unit_io.h"

namespace bandraster {
namespace {

CurvePoint sub(const CurvePoint& a, const CurvePoint& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
float dot(const CurvePoint& a, const CurvePoint& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
float length(const CurvePoint& a) { return std::sqrt(dot(a, a)); }

// n made unit and turned to a non-negative Z; none when it has no length.
OrientedNormal oriented(const CurvePoint& n) {
  const float l = length(n);
  if (!(l > 0.0f)) return {};
  OrientedNormal out{{n[0] / l, n[1] / l, n[2] / l}, 1};
  // The orientation records the flip, so the direction of the cross product is not lost: (0, 0,
  // -2) becomes (0, 0, 1) with -1. A horizontal normal keeps its direction.
  if (out.n[2] < 0.0f) {
    for (float& v : out.n) v = -v;
    out.orientation = -1;
  }
  return out;
}

using Matrix3d = std::array<std::array<double, 3>, 3>;  // [row][column]

// With column vectors the right factor acts first.
Matrix3d product(const Matrix3d& a, const Matrix3d& b) {
  Matrix3d c{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) c[i][j] += a[i][k] * b[k][j];
  return c;
}

Matrix3d transposed(const Matrix3d& a) {
  Matrix3d t{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) t[i][j] = a[j][i];
  return t;
}

}  // namespace

CurvePoint cross(const CurvePoint& a, const CurvePoint& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// The plane through p at right angles to pq is u . x + c = 0: p = (0, 0, 2) and q = (0, 0, 5) give
// u = (0, 0, 1) and c = -2. Coinciding points give zeros and false.
bool unit_vector_plane(const CurvePoint& p, const CurvePoint& q, CurvePoint& u, float& c) {
  const CurvePoint d = sub(q, p);
  const float l = length(d);
  if (!(l > 0.0f)) {
    u = {0.0f, 0.0f, 0.0f};
    c = 0.0f;
    return false;
  }
  u = {d[0] / l, d[1] / l, d[2] / l};
  c = -dot(u, p);
  return true;
}

// d must have unit length, as the cross product grows with it.
float distance_to_line(const CurvePoint& q, const CurvePoint& a, const CurvePoint& d) {
  return length(cross(sub(q, a), d));
}

OrientedNormal normal_of_points(const CurvePoint& p, const CurvePoint& q, const CurvePoint& r) {
  const CurvePoint pq = sub(q, p), pr = sub(r, p);
  if (length(pq) < 0.01f || length(pr) < 0.01f || length(sub(q, r)) < 0.01f) return {};
  const CurvePoint n = cross(pq, pr);
  // This length is twice the triangle's area, so three points nearly in line are refused even when
  // they lie well apart.
  if (length(n) < 0.02f) return {};
  return oriented(n);
}

OrientedNormal triangle_normal(const CurvePoint& p1, const CurvePoint& p2, const CurvePoint& p3, bool upward) {
  const CurvePoint e12 = sub(p2, p1), e13 = sub(p3, p1);
  if (length(e12) < 0.02f || length(e13) < 0.02f || length(sub(p3, p2)) < 0.02f) return {};
  const OrientedNormal n = oriented(cross(e12, e13));
  // oriented has already turned Z non-negative, so this refuses upright triangles, not those that
  // were listed clockwise. Unlike normal_of_points there is no area limit.
  if (upward && n.n[2] < 0.0001f) return {};
  return n;
}

float circle_radius_spaced(const CurvePoint& p0, const CurvePoint& p1, const CurvePoint& p2) {
  // The circle is found in the y-z plane; x enters only through this distance, against which both
  // projected sides are measured.
  const float d = length(sub(p1, p0));
  const float y0 = p0[1], z0 = p0[2], y1 = p1[1], z1 = p1[2], y2 = p2[1], z2 = p2[2];
  if (d < 0.02f || std::hypot(y1 - y0, z1 - z0) < 0.4f * d || std::hypot(y2 - y1, z2 - z1) < 0.4f * d)
    return kRadiusTooClose;
  // The centre where the perpendicular bisectors of p0 p1 and p1 p2 meet, the first one solved
  // for its second coordinate.
  if (std::fabs(y1 - y0) < 0.01f) return kRadiusDegenerate;
  const float s = (z1 - z0) / (y1 - y0);
  const float ym1 = (y0 + y1) / 2.0f, zm1 = (z0 + z1) / 2.0f, ym2 = (y1 + y2) / 2.0f, zm2 = (z1 + z2) / 2.0f;
  const float den = (z2 - z1) - s * (y2 - y1);
  // den goes to zero when the two sides are parallel and the bisectors do not meet; the negated
  // test takes NaN along.
  if (!(std::fabs(den) >= 0.0001f)) return kRadiusDegenerate;
  // For the (y, z) points (0, 0), (1, 1) and (2, 0), s is 1 and den is -2, which puts the centre
  // at (1, 0) and gives the radius 1.
  const float zc = (zm2 * (z2 - z1) - (ym1 - ym2 + zm1 * s) * (y2 - y1)) / den;
  const float yc = ym1 - (zc - zm1) * s;
  return std::hypot(y0 - yc, z0 - zc);
}

// Nothing is clamped, so an x outside x1..x2 extrapolates; equal abscissas return y1 instead of
// dividing by zero.
float interpolate_along(float x, float x1, float y1, float x2, float y2) {
  if (x2 == x1) return y1;
  return y1 + (x - x1) * (y2 - y1) / (x2 - x1);
}

Transform3x4 crtmax(const Vector3d& point, const Vector3d& axis, double angle) {
  const double ax = axis[0], ay = axis[1], az = axis[2];
  if (!(std::fabs(std::sqrt(ax * ax + ay * ay + az * az) - 1.0) <= 1.0e-8))
    entity_fatal("crtmax", "vector non-unitaire");
  const double n = ax * ax + ay * ay;
  if (angle == 0.0) platform::write_list(platform::kConsoleUnit, {"CRTMAX - n=", n});
  // The rotation about Z between the alignment of the axis with Z and its inverse. An axis
  // along Z needs no alignment; one along -Z turns the other way.
  Matrix3d align = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  double turn = angle;
  // n is the squared distance of the unit axis from Z; near zero the division by r below would
  // have no usable direction.
  if (n > 1.0e-8) {
    const double r = std::sqrt(n);
    // e1 is at right angles to both the axis and Z, and e2 is axis x e1. As rows with the axis
    // they form a right-handed frame that takes the axis to Z.
    const std::array<double, 3> e1 = {ay / r, -ax / r, 0.0};
    const std::array<double, 3> e2 = {ay * e1[2] - az * e1[1], az * e1[0] - ax * e1[2], ax * e1[1] - ay * e1[0]};
    align = {{e1, e2, {ax, ay, az}}};
  } else if (az < 0.0) {
    turn = -angle;
  }
  const double c = std::cos(turn), s = std::sin(turn);
  const Matrix3d about_z = {{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}};
  // Read from the right: align, turn about Z, align back. The transpose serves as the inverse
  // because the rows are orthonormal.
  const Matrix3d m = product(transposed(align), product(about_z, align));
  Transform3x4 out{};
  for (int col = 0; col < 3; ++col)
    for (int row = 0; row < 3; ++row) out[static_cast<std::size_t>(3 * col + row)] = static_cast<float>(m[row][col]);
  // The point on the axis stays where it is.
  for (int row = 0; row < 3; ++row) {
    // The translation is the point minus its rotated image. A half turn about a Z axis through (1,
    // 0, 0) moves that point to (-1, 0, 0), so the translation is (2, 0, 0).
    double moved = 0.0;
    for (int k = 0; k < 3; ++k) moved += m[row][k] * point[static_cast<std::size_t>(k)];
    out[static_cast<std::size_t>(9 + row)] = static_cast<float>(point[static_cast<std::size_t>(row)] - moved);
  }
  return out;
}

// The result applies b first and then a. The translation of a enters the last column alone, as the
// implied fourth row is 0 0 0 1.
Transform3x4 transform_product(const Transform3x4& a, const Transform3x4& b) {
  Transform3x4 c{};
  for (std::size_t row = 0; row < 3; ++row) {
    for (std::size_t col = 0; col < 4; ++col) {
      float v = col == 3 ? a[9 + row] : 0.0f;
      for (std::size_t k = 0; k < 3; ++k) v += a[3 * k + row] * b[3 * col + k];
      c[3 * col + row] = v;
    }
  }
  return c;
}

// Each printed row is a column of the transform, and the fourth row is the translation.
void print_transform(std::string_view title, const Transform3x4& m) {
  platform::write_list(platform::kConsoleUnit, {title, ":"});
  for (std::size_t i = 0; i < 12; i += 3)
    platform::write_fmt(platform::kConsoleUnit, "(3f10.6)", {m[i], m[i + 1], m[i + 2]});
}

}  // namespace bandraster
