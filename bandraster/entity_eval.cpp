/*
 * Computes points on curves from two sources: the one current curve, kept here as process-wide
 * state, and blocks of the entity store addressed by word index. crbxyz picks the evaluation for
 * the first by type, evcrb for the second. evccmp links them, as a component of a composite is
 * either another block or the current curve. The frame, transform, radius and distance functions
 * at the end depend on their arguments alone.
 */
#include "bandraster/entity_eval.h"

#include <cmath>
#include <cstddef>

#include "bandraster/entity_stops.h"
#include "bandraster/entity_store.h"

namespace bandraster {
namespace {

struct ReaderCurve {
  CurrentCurve curve;
} reader_curve;

float word(int i) { return store_word(i); }

// int(v) for the values of a fatal report, without overflowing.
int shown_int(float v) {
  // The negated test also catches NaN, whose conversion to int is undefined; it is reported as
  // -2000000000.
  if (!(std::fabs(v) < 2.0e9f)) return v > 0 ? 2000000000 : -2000000000;
  return static_cast<int>(v);
}

// Block layout from a: radius at a + 4, centre at a + 5 to a + 7, offset of a transform at a + 8.
// The circle is formed at constant z with t in radians, and the transform then places it in space.
CurvePoint arc_point(int a, float t) {
  const float r = word(a + 4);
  CurvePoint p = {r * std::cos(t) + word(a + 5), r * std::sin(t) + word(a + 6), word(a + 7)};
  const int rel = store_int(a + 8);
  if (rel == 0) return p;
  // The offset counts from the arc's own block, and 0 stands for no transform. The block type is
  // checked before its twelve words, which start at m + 2, are read.
  const int m = a + rel;
  chktpb(m, kTypeTransform);
  float matrix[12];
  for (int i = 0; i < 12; ++i) matrix[i] = word(m + 2 + i);
  return apply_transform(matrix, p);
}

CurvePoint segment_point(int a, float t) {
  CurvePoint p;
  for (int k = 0; k < 3; ++k) {
    const float s = word(a + 4 + k), e = word(a + 7 + k);
    p[static_cast<std::size_t>(k)] = s + (e - s) * t;
  }
  return p;
}

float distance(const CurvePoint& a, const CurvePoint& b) {
  const float dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

// Returns the state itself, not a copy: whoever changes the control points through it changes what
// crbxyz evaluates next.
CurrentCurve& current_curve() { return reader_curve.curve; }
void reset_current_curve() { reader_curve.curve = CurrentCurve{}; }

// Builds the n Bernstein values by raising the degree one step at a time towards the front of b,
// then sums the points with them. For three points and t = 0.25 the values are 0.5625, 0.375 and
// 0.0625.
CurvePoint bezier_point(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& z, float t) {
  const std::size_t n = x.size();
  if (n == 0) return {0.0f, 0.0f, 0.0f};
  const double u = t, v = 1.0 - u;
  std::vector<double> b(n + 1, 0.0);  // b[1..n]
  b[1] = 1.0;
  if (n > 1) {
    b[n - 1] = v;
    b[n] = u;
    for (std::size_t k = 1; k + 2 <= n; ++k) {
      b[n - 1 - k] = b[n - k] * v;
      // Runs upwards so that b[j + 1] still holds the value of the lower degree; b[n] is needed by
      // the last turn and is therefore updated after the loop.
      for (std::size_t j = n - k; j <= n - 1; ++j) b[j] = b[j] * u + b[j + 1] * v;
      b[n] = b[n] * u;
    }
  }
  double sx = 0, sy = 0, sz = 0;
  for (std::size_t j = 1; j <= n; ++j) {
    sx += b[j] * x[j - 1];
    sy += b[j] * y[j - 1];
    sz += b[j] * z[j - 1];
  }
  return {static_cast<float>(sx), static_cast<float>(sy), static_cast<float>(sz)};
}

// Coefficient j goes with t to the power j: 1, 2, 3 at t = 0.5 gives 1 + 1 + 0.75 = 2.75.
CurvePoint power_point(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& z, float t) {
  double sx = 0, sy = 0, sz = 0;
  for (std::size_t j = 0; j < x.size(); ++j) {
    const double f = j == 0 ? 1.0 : std::pow(static_cast<double>(t), static_cast<double>(j));
    sx += f * x[j];
    sy += f * y[j];
    sz += f * z[j];
  }
  return {static_cast<float>(sx), static_cast<float>(sy), static_cast<float>(sz)};
}

namespace {

// Steps 1 and 2 of the evaluation: t adjusted and its span, -1 for an unusable curve.
int knot_span_of(const NurbsCurve& c, float& t) {
  const int n = c.count(), p = c.degree;
  // The callers index knots and control points without further checks and rely on this test for n
  // + p + 1 knots and p < n.
  if (n <= 0 || p < 0 || p >= n || c.knots.size() < static_cast<std::size_t>(n + p + 1)) return -1;
  auto knot = [&](int i) { return c.knots[static_cast<std::size_t>(i)]; };
  const float last = knot(n + p);
  float e = 1.0e-7f;
  // Spans are half open, so a t at or past the last knot has to move just below it. A fixed step
  // could vanish in rounding: with the last knot at 10 the steps 1e-7, 2e-7 and 4e-7 leave t at
  // 10, and 8e-7 is the first to move it.
  for (int guard = 0; !(last > t) && guard < 300; ++guard) {
    t = last - e;
    e *= 2.0f;
  }
  if (t < knot(0)) t = knot(0);
  // Zero-length spans cannot match, so among repeated knots the last one is found: knots 0 0 0 1
  // with t = 0 give the index 2.
  for (int i = 0; i < n + p; ++i)
    if (knot(i) <= t && t < knot(i + 1)) return i;
  return n - 1;
}

}  // namespace

int knot_span(const NurbsCurve& c, float t, float& start, float& end) {
  const int s = knot_span_of(c, t);
  start = s < 0 ? 0.0f : c.knots[static_cast<std::size_t>(s)];
  end = s < 0 ? 0.0f : c.knots[static_cast<std::size_t>(s) + 1];
  return s;
}

CurvePoint nurbs_point(const NurbsCurve& c, float t) {
  const int n = c.count(), p = c.degree;
  // Also moves t into the knot range, and the basis below needs that adjusted value.
  int s = knot_span_of(c, t);
  if (s < 0) return {0.0f, 0.0f, 0.0f};
  auto knot = [&](int i) { return c.knots[static_cast<std::size_t>(i)]; };
  // Spans outside those the control points carry continue the first or the last piece.
  s = std::max(p, std::min(s, n - 1));

  // One element more than the p + 1 functions: basis[p + 1] stays 0 and serves as the right
  // neighbour of the last function.
  std::vector<float> basis(static_cast<std::size_t>(p) + 2, 0.0f);  // basis[j]: function s - p + j
  basis[static_cast<std::size_t>(p)] = 1.0f;
  for (int d = 1; d <= p; ++d) {
    // Ascending order lets the array be updated in place, since basis[j + 1] still belongs to
    // degree d - 1 when it is read. For degree 1 on knots 0 0 1 1 at t = 0.25 the result is 0.75
    // and 0.25.
    for (int i = s - d; i <= s; ++i) {
      const std::size_t j = static_cast<std::size_t>(i - (s - p));
      float sum = 0.0f;
      const float lo = basis[j], hi = basis[j + 1];
      const float dl = knot(i + d) - knot(i);
      // A term over a zero knot difference counts as 0, the usual convention for repeated knots;
      // dividing would give NaN or infinity.
      if (lo != 0.0f && dl > 0.0f) sum += (t - knot(i)) / dl * lo;
      const float dr = knot(i + d + 1) - knot(i + 1);
      if (hi != 0.0f && dr > 0.0f) sum += (knot(i + d + 1) - t) / dr * hi;
      basis[j] = sum;
    }
  }
  float sx = 0, sy = 0, sz = 0, sw = 0;
  for (int j = 0; j <= p; ++j) {
    const std::size_t i = static_cast<std::size_t>(s - p + j);
    const float f = basis[static_cast<std::size_t>(j)] * c.w[i];
    sx += f * c.x[i];
    sy += f * c.y[i];
    sz += f * c.z[i];
    sw += f;
  }
  // The weights are part of f in either case; the flag decides only whether their blended sum is
  // divided out.
  if (c.rational == 1) return {sx / sw, sy / sw, sz / sw};
  return {sx, sy, sz};
}

CurvePoint crbxyz(int type, float t) {
  const CurrentCurve& c = reader_curve.curve;
  switch (type) {
    case 4:
    case 5: return power_point(c.x, c.y, c.z, t);
    case 1:
    case 2:
    case 6: return bezier_point(c.x, c.y, c.z, t);
    case 9: return nurbs_point(c.nurbs, t);
    default: entity_fatal("srfeval crbxyz", "unknown type %", {type});
  }
}

CurvePoint evcrb(int a, float t) {
  const int type = btbtyp(a);
  switch (type) {
    case kTypeArc: return arc_point(a, t);
    case kTypeSegment: return segment_point(a, t);
    case kTypeComposite: return evccmp(a, t);
    default: entity_fatal("evcrb", "Unknown curve type : %", {type});
  }
}

// After the count at a + 4 come three words for each component: a reference first and the
// cumulative end parameter third. With ends 1.5 and 4, t = 2 falls in the second component at (2 -
// 1.5) / 2.5 = 0.2.
CurvePoint evccmp(int a, float t) {
  const int n = store_int(a + 4);
  float before = 0.0f;
  // The second condition keeps a count that is too large from leading past the end of the store.
  for (int j = 1; j <= n && a + 4 + 3 * j <= kStoreWords; ++j) {
    const float end = word(a + 4 + 3 * j);
    // The slack lets a t that rounding has put just above the total length still find the last
    // component.
    if (end + 0.0002f >= t) {
      const float length = end - before;
      const float local = length != 0.0f ? (t - before) / length : 0.0f;
      const int rel = store_int(a + 2 + 3 * j);
      // A positive reference is a block offset from a. Zero or a negative one is the negated type
      // of the current curve, evaluated over 0..1.
      if (rel <= 0) return crbxyz(-rel, local);
      // The sub-curve's own parameter: its range covers the part of the composite it makes.
      float t0 = 0, t1 = 1;
      block_range(a + rel, t0, t1);
      return evcrb(a + rel, t0 + local * (t1 - t0));
    }
    before = end;
  }
  entity_fatal("evccmp", "Component curve not found,u*100=%", {shown_int(t * 100.0f)});
}

void block_range(int a, float& t0, float& t1) {
  t0 = word(a + 2);
  t1 = word(a + 3);
}

CurvePoint apply_transform(const float* m, const CurvePoint& p) {
  return {m[0] * p[0] + m[3] * p[1] + m[6] * p[2] + m[9], m[1] * p[0] + m[4] * p[1] + m[7] * p[2] + m[10],
          m[2] * p[0] + m[5] * p[1] + m[8] * p[2] + m[11]};
}

void revolution_frames(const CurvePoint& a, const CurvePoint& d, const CurvePoint& b, float* out) {
  const float da = d[0] * a[0] + d[1] * a[1] + d[2] * a[2], db = d[0] * b[0] + d[1] * b[1] + d[2] * b[2];
  // The foot of b on the axis: a shifted along d until it is level with b, which requires a unit
  // d. For a at the origin, d = (0, 0, 1) and b = (3, 0, 5), f is (0, 0, 5) and X is (1, 0, 0).
  const CurvePoint f = {a[0] - (da - db) * d[0], a[1] - (da - db) * d[1], a[2] - (da - db) * d[2]};
  CurvePoint x = {b[0] - f[0], b[1] - f[1], b[2] - f[2]};
  const float len = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
  // A b on the axis has no direction to offer: X becomes zero, and Y with it through the cross
  // product.
  for (float& v : x) v = len > 0.0f ? v / len : 0.0f;
  const CurvePoint y = {d[1] * x[2] - d[2] * x[1], d[2] * x[0] - d[0] * x[2], d[0] * x[1] - d[1] * x[0]};
  auto dot = [](const CurvePoint& u, const CurvePoint& v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; };
  for (int c = 0; c < 3; ++c) {
    const std::size_t k = static_cast<std::size_t>(c);
    // Into the axis frame: the rows of the 3x3 part are X, Y and d.
    out[3 * c + 0] = x[k], out[3 * c + 1] = y[k], out[3 * c + 2] = d[k];
    // Back: its columns are X, Y and d.
    out[12 + c] = x[k], out[15 + c] = y[k], out[18 + c] = d[k];
    out[21 + c] = f[k];
  }
  // Minus the rotated f, so that f itself maps to the origin of the axis frame.
  out[9] = -dot(x, f), out[10] = -dot(y, f), out[11] = -dot(d, f);
}

float circle_radius3(const CurvePoint& p1, const CurvePoint& p2, const CurvePoint& p3) {
  const float h = distance(p1, p3) / 2.0f;
  if (h < 0.002f) return 999999.0f;
  const float e = point_segment_distance(p2, p1, p3);
  // Radius from half chord h and sagitta e: h = 3 and e = 1 give 10 / 2 = 5. This is exact when
  // the middle point lies over the middle of the chord. A foot outside the chord makes e 1000, and
  // the radius is then at least 500.
  if (e >= 0.0001f) return (e * e + h * h) / (2.0f * e);
  return 999999.0f;
}

float point_segment_distance(const CurvePoint& q, const CurvePoint& a, const CurvePoint& b) {
  const float dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
  const float dd = dx * dx + dy * dy + dz * dz;
  if (dd > 0.0001f) {
    // The position of the foot along ab as a fraction: for a at the origin, b = (4, 0, 0) and q =
    // (1, 2, 0) it is 0.25, and the distance is 2.
    const float tau = ((dx * q[0] + dy * q[1] + dz * q[2]) - (dx * a[0] + dy * a[1] + dz * a[2])) / dd;
    if (tau < 0.0f || tau > 1.0f) return 1000.0f;
    const CurvePoint foot = {a[0] + tau * dx, a[1] + tau * dy, a[2] + tau * dz};
    return distance(q, foot);
  }
  return distance(q, a);
}

}  // namespace bandraster
