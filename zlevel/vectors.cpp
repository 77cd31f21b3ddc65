/*
 * Implements the products, distances, tests and projections of Point3, with one tolerance deciding
 * when a vector, line or plane is degenerate. Most tests compare squared lengths with the squared
 * tolerance and so need no square root. Distances that cannot be formed come back as -1, which the
 * on-line and on-plane tests accept as within the tolerance. Since the tolerance is shared by the
 * process, changing it affects all later calls.
 */
#include "zlevel/vectors.h"

#include <cmath>

namespace zlevel {
namespace {

struct Tolerance {
  float eps = 0.001f;
  // Has to change together with eps, because the functions read one or the other.
  float eps2 = 1e-6f;  // eps squared
};
Tolerance tolerance;

}  // namespace

void set_epsilon(float e) {
  tolerance.eps = e;
  tolerance.eps2 = e * e;
}

float get_epsilon() { return tolerance.eps; }

void reset_vectors() { tolerance = Tolerance{}; }

float dot(const Point3& a, const Point3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Point3 cross(const Point3& a, const Point3& b) {
  return {a.y * b.z - b.y * a.z, a.z * b.x - b.z * a.x, b.y * a.x - a.y * b.x};
}

float length2(const Point3& a) { return a.x * a.x + a.y * a.y + a.z * a.z; }
float length(const Point3& a) { return std::sqrt(length2(a)); }
float dist(const Point3& p, const Point3& q) { return length(p - q); }
float dist2(const Point3& p, const Point3& q) { return length2(p - q); }

// Up to and including eps the vector is left as it is, which also avoids dividing by zero; callers
// can tell from the returned length.
float Point3::normalize() {
  float l = length(*this);
  if (l > tolerance.eps) *this /= l;
  return l;
}

Point3 unit(const Point3& a) {
  float l = length(a);
  return l > tolerance.eps ? a / l : a;
}

Point3 unit_dir(const Point3& p, const Point3& q) { return unit(q - p); }

// For points that are nearly collinear the cross product is too short to be scaled, so the result
// is then not a unit vector.
Point3 plane_normal(const Point3& p1, const Point3& p2, const Point3& p3) {
  return unit(cross(p2 - p1, p3 - p1));
}

// The cross product is not divided by the lengths, so the limit depends on how long a and b are,
// not on the angle alone.
int parallel(const Point3& a, const Point3& b) {
  return length2(cross(a, b)) <= tolerance.eps2 ? 1 : 0;
}

int same_point(const Point3& p, const Point3& q) { return dist2(p, q) <= tolerance.eps2 ? 1 : 0; }

int collinear(const Point3& p1, const Point3& p2, const Point3& p3) {
  Point3 d1 = p2 - p1;
  Point3 d2 = p3 - p1;
  float l1 = length2(d1);
  if (l1 <= tolerance.eps2 || length2(d2) <= tolerance.eps2) return 1;
  float dd = dot(d2, d1);
  // By Pythagoras this is the squared distance of P3 from the line P1P2: the squared length of d2
  // less that of its part along d1.
  return length2(d2) - dd * dd / l1 <= tolerance.eps2 ? 1 : 0;
}

float Point3::dist2_to_plane(const Point3& p1, const Point3& p2, const Point3& p3) const {
  Point3 n = cross(p2 - p1, p3 - p1);
  float nn = length2(n);
  if (nn <= tolerance.eps2) return -1.0f;
  float d = dot(*this - p1, n);
  // n is not normalized; dividing by its squared length makes up for that. For (3,4,5) over the XY
  // plane, d = 5 and nn = 1 give 25.
  return d * d / nn;
}

float Point3::dist2_to_line(const Point3& p1, const Point3& p2) const {
  Point3 d = p2 - p1;
  float dd = length2(d);
  if (dd <= tolerance.eps2) return -1.0f;
  Point3 w = *this - p1;
  float wd = dot(w, d);
  return length2(w) - wd * wd / dd;
}

float Point3::dist2_to_segment(const Point3& p1, const Point3& p2) const {
  Point3 w = *this - p1;
  Point3 d = p2 - p1;
  float dd = length2(d);
  if (dd <= tolerance.eps2) return length2(w);
  float wd = dot(w, d);
  float t = wd / dd;
  // t runs from 0 at P1 to 1 at P2. Within eps beyond either end the distance to the line is still
  // used.
  if (t < -tolerance.eps) return length2(w);
  if (t > 1.0f + tolerance.eps) return dist2(*this, p2);
  return length2(w) - wd * wd / dd;
}

int on_plane(const Point3& p1, const Point3& p2, const Point3& p3, const Point3& p) {
  return p.dist2_to_plane(p1, p2, p3) <= tolerance.eps2 ? 1 : 0;
}

int Point3::on_plane(const Point3& p1, const Point3& p2, const Point3& p3) const {
  return zlevel::on_plane(p1, p2, p3, *this);
}

int Point3::on_line(const Point3& p1, const Point3& p2) const {
  return dist2_to_line(p1, p2) <= tolerance.eps2 ? 1 : 0;
}

int Point3::on_segment(const Point3& p1, const Point3& p2) const {
  Point3 w = *this - p1;
  Point3 d = p2 - p1;
  float dd = length2(d);
  float ww = length2(w);
  if (dd <= tolerance.eps2) return ww <= tolerance.eps2 ? 1 : 0;
  float wd = dot(w, d);
  // The distance to the line is checked first; only then does t decide whether the foot lies
  // between the ends.
  if (ww - wd * wd / dd > tolerance.eps2) return 0;
  float t = wd / dd;
  return (t >= -tolerance.eps && t <= 1.0f + tolerance.eps) ? 1 : 0;
}

int Point3::project_on_line(const Point3& p1, const Point3& p2, Point3& out) const {
  Point3 d = p2 - p1;
  float dd = length2(d);
  if (dd <= tolerance.eps2) return -1;
  out = p1 + (dot(*this - p1, d) / dd) * d;
  return 0;
}

int Point3::project_on_segment(const Point3& p1, const Point3& p2, Point3& out) const {
  Point3 d = p2 - p1;
  float dd = length2(d);
  if (dd <= tolerance.eps2) {
    out = p1;
    return 1;
  }
  float t = dot(*this - p1, d) / dd;
  // The result names the end that was taken, 1 for P1 and 2 for P2; 0 means the foot on the line,
  // which may lie up to eps in t outside the segment.
  if (t < -tolerance.eps) {
    out = p1;
    return 1;
  }
  if (t > 1.0f + tolerance.eps) {
    out = p2;
    return 2;
  }
  out = p1 + t * d;
  return 0;
}

int Point3::project_on_plane(const Point3& p1, const Point3& p2, const Point3& p3,
                             Point3& out) const {
  Point3 n = cross(p2 - p1, p3 - p1);
  float nn = length2(n);
  if (nn < tolerance.eps2) return -1;
  out = *this - (dot(*this - p1, n) / nn) * n;
  return 0;
}

int intersect_line_plane(const Point3& p0, const Point3& d, const Point3& q, const Point3& n,
                         Point3& out) {
  float nn = length2(n);
  if (nn < tolerance.eps2) return -1;
  float e = dot(d, n);
  float f = dot(p0 - q, n);
  // e * e / nn is the squared part of d along the normal, so the length of d counts in deciding
  // what is parallel.
  if (e * e / nn > tolerance.eps2) {
    out = p0 - (f / e) * d;
    return 1;
  }
  return f * f / nn <= tolerance.eps2 ? 2 : 0;
}

int circle_through(const Point3& p1, const Point3& p2, const Point3& p3, float& radius,
                   Point3& centre, Point3& normal) {
  Point3 u = p2 - p1;
  Point3 v = p3 - p1;
  float uu = length2(u);
  float vv = length2(v);
  float uv = dot(u, v);
  // This equals the squared length of u x v, so rd is that length and later turns the cross
  // product into a unit normal.
  float d = uu * vv - uv * uv;
  float rd = std::sqrt(d);
  // A negative d (rounding) gives NaN, which must count as collinear too.
  if (!(rd > tolerance.eps2)) return -1;
  // w runs from P1 to the centre and solves w.u = uu / 2 and w.v = vv / 2. For (0,0,0), (2,0,0),
  // (0,2,0): uu = vv = 4, uv = 0, d = 16, both factors are 0.5 and w = (1,1,0).
  float alpha = (uu * vv - uv * vv) / (2.0f * d);
  float beta = (uu * vv - uv * uu) / (2.0f * d);
  Point3 w = alpha * u + beta * v;
  radius = length(w);
  centre = p1 + w;
  normal = cross(u, v) / rd;
  return 0;
}

float triangle_area(const Point3& p1, const Point3& p2, const Point3& p3) {
  return length(cross(p2 - p1, p3 - p1)) / 2.0f;
}

// Signed: positive when P4 lies on the side the normal of P1, P2, P3 points to, and 0 when all
// four are in one plane.
float half_triple_product(const Point3& p1, const Point3& p2, const Point3& p3, const Point3& p4) {
  return dot(cross(p2 - p1, p3 - p1), p4 - p1) / 2.0f;
}

}  // namespace zlevel
