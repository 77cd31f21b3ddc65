#pragma once
// The contour data model of the Z-level engine: a level (Niveau) is a list of contours, a
// contour (Contour) a list of curves, a curve (Courbe) a list of 2-D points (Point2), every
// curve being a Bezier control polygon. Every list keeps its count and a cursor, and every
// insertion stores a copy of what it is given. Point3 is the 3-D point and vector of the
// geometry kernel; its arithmetic and tolerance tests are defined with the vector library
// (vectors.cpp).
#include <memory>
#include <string>
#include <vector>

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

// A point of a curve, in the computation frame.
struct Point2 {
  float x = 0.0f, y = 0.0f;

  void set(float px, float py) {
    x = px;
    y = py;
  }
  void get(float& px, float& py) const {
    px = x;
    py = y;
  }
  // "X : %10.3f, Y : %10.3f\n" on standard output.
  void print() const;
};

// The list under the three list classes: elements owned one by one, so that a pointer to an
// element stays valid while the element is in the list, a count and a cursor (-1: none).
template <class T>
class OwnedList {
 public:
  OwnedList() = default;
  OwnedList(const OwnedList& other) { copy_from(other); }
  OwnedList& operator=(const OwnedList& other) {
    if (this != &other) {
      items_.clear();
      copy_from(other);
    }
    return *this;
  }
  OwnedList(OwnedList&&) noexcept = default;
  OwnedList& operator=(OwnedList&&) noexcept = default;

  int count() const { return static_cast<int>(items_.size()); }
  bool is_empty() const { return items_.empty(); }

  // The element at index i by the wrap rule (see wrap_index); the cursor is left on it.
  // nullptr for an empty list. The const form leaves the cursor where it was.
  T* get(int i) {
    if (items_.empty()) return nullptr;
    cursor_ = wrap_index(i, count());
    return items_[cursor_].get();
  }
  const T* get(int i) const { return items_.empty() ? nullptr : items_[wrap_index(i, count())].get(); }

  // The wrap rule: 0 <= i < n as it is; otherwise a = |i|, m = a mod n (quotient computed in
  // floating point and truncated), m for i >= n and n - m for i < 0, clamped to the last
  // index (so -n gives the last element).
  static int wrap_index(int i, int n);

  // cursor := tail, then insert_after_cursor.
  void append(const T& e) {
    cursor_ = count() - 1;
    insert_after_cursor(e);
  }
  // A copy after the cursor (the head of an empty list); it becomes the cursor.
  void insert_after_cursor(const T& e) {
    const int at = cursor_ < 0 ? count() : cursor_ + 1;
    items_.insert(items_.begin() + at, std::make_unique<T>(e));
    cursor_ = at;
  }
  // A copy before the head; the cursor stays on its element (the new head in an empty list).
  void push_front(const T& e) {
    items_.insert(items_.begin(), std::make_unique<T>(e));
    cursor_ = items_.size() == 1 ? 0 : cursor_ + 1;
  }
  // cursor := head advanced k times (stopping at the tail), then insert_after_cursor: the copy
  // becomes element k + 1 (or the tail).
  void insert_at(const T& e, int k) {
    if (items_.empty()) {
      insert_after_cursor(e);
      return;
    }
    cursor_ = k <= 0 ? 0 : (k >= count() ? count() - 1 : k);
    insert_after_cursor(e);
  }

  void rewind() { cursor_ = items_.empty() ? -1 : 0; }
  // Cursor to the next (previous) element: 1, or 0 with the cursor unchanged when there is none.
  int advance() {
    if (cursor_ < 0 || cursor_ + 1 >= count()) return 0;
    ++cursor_;
    return 1;
  }
  int back() {
    if (cursor_ <= 0) return 0;
    --cursor_;
    return 1;
  }
  T* cursor() { return cursor_ < 0 ? nullptr : items_[cursor_].get(); }
  const T* cursor() const { return cursor_ < 0 ? nullptr : items_[cursor_].get(); }
  int cursor_index() const { return cursor_; }
  bool at_end() const { return cursor_ < 0 || cursor_ + 1 >= count(); }
  bool at_start() const { return cursor_ <= 0; }

 protected:
  void free_all() {
    items_.clear();
    cursor_ = -1;
  }

 private:
  void copy_from(const OwnedList& other) {
    items_.reserve(other.items_.size());
    for (const auto& e : other.items_) items_.push_back(std::make_unique<T>(*e));
    cursor_ = count() - 1;  // as after appending every element
  }

  std::vector<std::unique_ptr<T>> items_;
  int cursor_ = -1;
};

// A curve: a Bezier control polygon of 2 to 4 points in the engine's use.
class Courbe : public OwnedList<Point2> {
 public:
  // 0 ordinary; 1 or 2 an entry curve of the linking until its start is snapped; 3 a curve of
  // the residual-peak passes.
  int attribute() const { return attribute_; }
  void set_attribute(int a) { attribute_ = a; }

  // The points of the head and of the tail; false (all four 0.0) for an empty curve.
  bool ends(float& x0, float& y0, float& x1, float& y1) const;
  // Writes the head, then the tail (the second pair wins on a one-point curve); the cursor is
  // left on the tail. Nothing for an empty curve.
  void set_ends(float x0, float y0, float x1, float y1);

  // Frees the points and zeroes the attribute; clear and reset are the same for a curve.
  void clear() {
    free_all();
    attribute_ = 0;
  }
  void reset() { clear(); }

  // Every point as Point2::print does.
  void print() const;
  std::string print_text() const;

 private:
  int attribute_ = 0;
};

// The status of a boundary contour, which has writers of its own.
inline bool is_boundary_status(int status) { return status == -1 || status == -2; }

class Contour : public OwnedList<Courbe> {
 public:
  int status() const { return status_; }
  void set_status(int s) { status_ = s; }
  int type() const { return type_; }
  void set_type(int t) { type_ = t; }
  float tolerance() const { return tolerance_; }
  void set_tolerance(float t) { tolerance_ = t; }
  // toler_: the chord tolerance of the writers.
  float toler() const { return toler_; }
  void set_toler(float t) { toler_ = t; }
  bool is_boundary() const { return is_boundary_status(status_); }

  // Frees the curves and returns to the construction defaults (status 1, type 0, tolerances
  // 0.1).
  void clear();
  // Frees the curves and zeroes status, type and both tolerances (the state of every contour
  // of a level after the first, as the stream reader builds them).
  void reset();

  // "Nombre de courbe : ..." then every curve.
  void print() const;
  std::string print_text() const;

 private:
  int status_ = 1;
  int type_ = 0;
  float tolerance_ = 0.1f;
  float toler_ = 0.1f;
};

class Niveau : public OwnedList<Contour> {
 public:
  float z() const { return z_; }
  void set_z(float z) { z_ = z; }
  // 3 selects the closed-contour writers for boundary contours.
  int geometry_type() const { return geometry_type_; }
  void set_geometry_type(int t) { geometry_type_ = t; }
  void plunge_point(float& x, float& y) const {
    x = plunge_x_;
    y = plunge_y_;
  }
  void set_plunge_point(float x, float y) {
    plunge_x_ = x;
    plunge_y_ = y;
  }

  // Frees the contours and returns to the construction defaults (geometry type 1, Z and
  // plunge point 0.0).
  void clear();

  // "Nombre de contour : ..." then every contour.
  void print() const;
  std::string print_text() const;

 private:
  int geometry_type_ = 1;
  float z_ = 0.0f;
  float plunge_x_ = 0.0f, plunge_y_ = 0.0f;
};

template <class T>
int OwnedList<T>::wrap_index(int i, int n) {
  if (i >= 0 && i < n) return i;
  const long long a = i < 0 ? -static_cast<long long>(i) : i;
  const long long q = static_cast<long long>(static_cast<double>(a) / n);
  const long long m = a - static_cast<long long>(n) * q;
  long long k = i >= n ? m : n - m;
  if (k > n - 1) k = n - 1;
  if (k < 0) k = 0;
  return static_cast<int>(k);
}

}  // namespace zlevel
