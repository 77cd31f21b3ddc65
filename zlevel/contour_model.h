#pragma once
// The contour data model of the Z-level engine. For now it holds Point3, the 3-D point and
// vector of single-precision reals that the geometry kernel works on; its arithmetic and
// tolerance tests are declared here and defined with the vector library (vectors.cpp).

namespace zlevel {

class Point3 {
 public:
  float x = 0.0f, y = 0.0f, z = 0.0f;

  Point3() = default;
  Point3(float px, float py, float pz) : x(px), y(py), z(pz) {}

  void set(float px, float py, float pz) {
    x = px;
    y = py;
    z = pz;
  }
  void get(float& px, float& py, float& pz) const {
    px = x;
    py = y;
    pz = z;
  }
  // Sets all three coordinates to v.
  void set_all(float v) { x = y = z = v; }

  Point3& operator+=(const Point3& b) {
    x += b.x;
    y += b.y;
    z += b.z;
    return *this;
  }
  Point3& operator-=(const Point3& b) {
    x -= b.x;
    y -= b.y;
    z -= b.z;
    return *this;
  }
  Point3& operator/=(float s) {
    x /= s;
    y /= s;
    z /= s;
    return *this;
  }

  // Divides by the length when it is above the tolerance; returns the length in both cases.
  float normalize();

  // Squared distances to the plane of P1 P2 P3, to the line P1 P2 and to the segment P1 P2;
  // the plane and line forms return -1 when their points span no plane or line.
  float dist2_to_plane(const Point3& p1, const Point3& p2, const Point3& p3) const;
  float dist2_to_line(const Point3& p1, const Point3& p2) const;
  float dist2_to_segment(const Point3& p1, const Point3& p2) const;

  // 1 when this point lies within the tolerance of the plane, the line or the segment, else 0.
  int on_plane(const Point3& p1, const Point3& p2, const Point3& p3) const;
  int on_line(const Point3& p1, const Point3& p2) const;
  int on_segment(const Point3& p1, const Point3& p2) const;

  // Projections into out. Line: 0, or -1 (out untouched) for coincident points. Segment: 0
  // inside, 1 at P1 (before it, or a degenerate segment), 2 at P2 (past it). Plane: 0, or -1
  // (out untouched) when the points span no plane.
  int project_on_line(const Point3& p1, const Point3& p2, Point3& out) const;
  int project_on_segment(const Point3& p1, const Point3& p2, Point3& out) const;
  int project_on_plane(const Point3& p1, const Point3& p2, const Point3& p3, Point3& out) const;
};

inline Point3 operator+(const Point3& a, const Point3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Point3 operator-(const Point3& a, const Point3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Point3 operator*(float s, const Point3& a) { return {s * a.x, s * a.y, s * a.z}; }
inline Point3 operator/(const Point3& a, float s) { return {a.x / s, a.y / s, a.z / s}; }

}  // namespace zlevel
