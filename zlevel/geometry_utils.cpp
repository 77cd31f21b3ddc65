/*
 * Measures and compares points, segments and lines in single precision, handing most results back
 * through reference arguments. The segment routines first project the point to a parameter along
 * the segment, then choose between the distance to an end and the perpendicular distance. The line
 * routines work on coefficient triples, which are built with a unit normal from two points and
 * then evaluated, intersected or shifted.
 */
#include "zlevel/geometry_utils.h"

#include <cmath>

#include "platform/console.h"
#include "platform/exit_handlers.h"
#include "sys/reports.h"

namespace zlevel {

int near_eq(float a, float b) { return std::fabs(a - b) <= 0.00001f ? 1 : 0; }
// This and the next three test the signed a - b against +0.00001, so equal arguments give 1 from
// below and not_above but 0 from above and not_below.
int below(float a, float b) { return a - b < 0.00001f ? 1 : 0; }
int above(float a, float b) { return a - b > 0.00001f ? 1 : 0; }
int not_above(float a, float b) { return a - b <= 0.00001f ? 1 : 0; }
int not_below(float a, float b) { return a - b >= 0.00001f ? 1 : 0; }
int within(float a, float b, float tol) { return a - b <= tol ? 1 : 0; }
int beyond(float a, float b, float tol) { return a - b >= tol ? 1 : 0; }

float max_of(float a, float b) { return b >= a ? b : a; }
float min_of(float a, float b) { return b > a ? a : b; }

float normalize3(float& x, float& y, float& z) {
  float l = std::sqrt(x * x + y * y + z * z);
  if (l != 0.0f) {
    x /= l;
    y /= l;
    z /= l;
  }
  return l;
}

float length2_3(float x, float y, float z) { return x * x + y * y + z * z; }
float dot3(float a1, float a2, float a3, float b1, float b2, float b3) {
  return a1 * b1 + a2 * b2 + a3 * b3;
}
float cross2(float a1, float a2, float b1, float b2) { return a1 * b2 - a2 * b1; }

float dist2d(float x1, float y1, float x2, float y2) {
  float dx = x1 - x2, dy = y1 - y2;
  return std::sqrt(dx * dx + dy * dy);
}

float dist3d(float x1, float y1, float z1, float x2, float y2, float z2) {
  float dx = x1 - x2, dy = y1 - y2, dz = z1 - z2;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

namespace {

// The parts the three point-and-segment routines share. Returns false for a segment of zero
// length, which has no parameter: the point then counts as lying before P1.
bool segment_parameter(float x1, float y1, float x2, float y2, float px, float py, float& dx,
                       float& dy, float& l2, float& l1, float& t) {
  dx = x2 - x1;
  dy = y2 - y1;
  l2 = dx * dx + dy * dy;
  // Set before the zero-length test because callers return l1 even when there is no parameter.
  l1 = dist2d(px, py, x1, y1);
  if (l2 == 0.0f) {
    t = 0.0f;
    return false;
  }
  // Unclamped projection, 0 at P1 and 1 at P2: for (0,0)-(10,0) and P = (3,4), t = 30 / 100 = 0.3.
  t = ((px - x1) * dx + (py - y1) * dy) / l2;
  return true;
}

// The distance of P from the line, sqrt|L1^2 - L^2 t^2|, taken as |(P - P1) x d| / L: the
// difference of squares cancels every digit of a short distance to a long segment in single
// precision (a point 0.1 from a side 1000 long came out at 0).
float perpendicular(float x1, float y1, float dx, float dy, float px, float py) {
  // Widening comes before the subtraction and products, so their digits survive. The length must
  // not be 0; callers get here only after segment_parameter returned true.
  const double cross = static_cast<double>(dx) * (static_cast<double>(py) - y1) -
                       static_cast<double>(dy) * (static_cast<double>(px) - x1);
  const double length = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
  return static_cast<float>(std::fabs(cross) / length);
}

}  // namespace

float foot_on_line(float x1, float y1, float x2, float y2, float& px, float& py, int& status) {
  float dx, dy, l2, l1, t;
  if (!segment_parameter(x1, y1, x2, y2, px, py, dx, dy, l2, l1, t)) {
    px = x1;
    py = y1;
    status = -1;
    return l1;
  }
  // Both distances need the original P, so they are taken before px and py are overwritten.
  float d2 = dist2d(px, py, x2, y2);
  const float perpendicular_distance = perpendicular(x1, y1, dx, dy, px, py);
  // The foot is not clamped, but the returned distance is to the segment. For (0,0)-(10,0) and P =
  // (13,4), the foot is (13,0) with status 1 and the result is 5, not 4.
  float fx = x1 + t * dx, fy = y1 + t * dy;
  px = fx;
  py = fy;
  if (t <= 0.0f) {
    status = -1;
    return l1;
  }
  if (t >= 1.0f) {
    status = 1;
    return d2;
  }
  status = 0;
  return perpendicular_distance;
}

float nearest_on_segment_t(float x1, float y1, float x2, float y2, float& px, float& py,
                           int& status, float& t) {
  float dx, dy, l2, l1;
  bool has_t = segment_parameter(x1, y1, x2, y2, px, py, dx, dy, l2, l1, t);
  if (!has_t || t <= 0.0f) {
    status = -1;
    px = x1;
    py = y1;
    return l1;
  }
  if (t >= 1.0f) {
    status = 1;
    // Measured before P moves to P2; afterwards it would be 0.
    float d = dist2d(x2, y2, px, py);
    px = x2;
    py = y2;
    return d;
  }
  status = 0;
  const float d = perpendicular(x1, y1, dx, dy, px, py);
  px = x1 + t * dx;
  py = y1 + t * dy;
  return d;
}

float nearest_on_segment(float x1, float y1, float x2, float y2, float& px, float& py,
                         int& status) {
  float t;
  return nearest_on_segment_t(x1, y1, x2, y2, px, py, status, t);
}

void error_exit(const char* text) {
  platform::con_write(sys::format_text(" Erreur : %s", text));
  platform::exit_program(1);
}

void line_through(float x1, float y1, float x2, float y2, float& a, float& b, float& c) {
  float l = dist2d(x1, y1, x2, y2);
  // Points up to 0.00001 apart count as coincident; error_exit does not return, so the divisions
  // below never see such a length.
  if (near_eq(l, 0.0f)) error_exit("Pb!!! : Equation de droite de points confondus?");
  // The normal points to the right of the direction P1 to P2: (0,0) to (10,0) gives a = 0, b = -1,
  // so points above the line evaluate negative.
  a = (y2 - y1) / l;
  b = (x1 - x2) / l;
  c = -(a * x1 + b * y1);
}

float dist_to_line(float x1, float y1, float x2, float y2, float x, float y) {
  float a, b, c;
  line_through(x1, y1, x2, y2, a, b, c);
  // No division by the normal's length is needed, as line_through makes it 1.
  return std::fabs(a * x + b * y + c);
}

void segment_box(float x1, float y1, float x2, float y2, float& xmin, float& ymin, float& xmax,
                 float& ymax) {
  xmin = min_of(x1, x2);
  ymin = min_of(y1, y2);
  xmax = max_of(x1, x2);
  ymax = max_of(y1, y2);
}

int intersect_lines(float a1, float b1, float c1, float a2, float b2, float c2, float& x,
                    float& y) {
  float det = a1 * b2 - a2 * b1;
  // With unit normals det is the sine of the angle between the lines, so nearly parallel ones are
  // refused too, and x and y stay untouched.
  if (near_eq(det, 0.0f)) return 0;
  x = (b1 * c2 - b2 * c1) / det;
  y = (a2 * c1 - a1 * c2) / det;
  return 1;
}

void offset_line(float a, float b, float c, float dist, float x1, float y1, float x2, float y2,
                 float& a2, float& b2, float& c2) {
  float n = std::sqrt(a * a + b * b);
  a2 = a;
  b2 = b;
  float px, py;
  // Finds one point of the shifted line: at x = 0 when a is too small to divide by, else at y = 1.
  // The first branch needs b other than 0, which a unit normal ensures.
  if (std::fabs(a) <= 0.001f) {
    px = 0.0f;
    py = dist - c / b;
  } else {
    px = (dist * n - b - c) / a;
    py = 1.0f;
  }
  c2 = -(a2 * px + b2 * py);
  float v1 = a2 * x1 + b2 * y1 + c2;
  float v2 = a2 * x2 + b2 * y2 + c2;
  // Both test points strictly on one side means the other parallel is taken, without a second
  // check. For y = 0 (a = 0, b = 1), dist 2 and test points at y = -5 and -1, y = 2 gives -7 and
  // -3, so y = -2 is chosen.
  if ((v1 > 0.0f && v2 > 0.0f) || (v1 < 0.0f && v2 < 0.0f)) {
    if (std::fabs(a) <= 0.001f) {
      px = 0.0f;
      py = -c / b - dist;
    } else {
      px = (-dist * n - b - c) / a;
      py = 1.0f;
    }
    c2 = -(a2 * px + b2 * py);
  }
}

}  // namespace zlevel
