/*
 * Splits and flattens Bezier curves by repeated interpolation between control points, and fits a
 * polyline with lines and cubics. The curve functions work on their arguments alone, while the fit
 * shares fit_state: the setters change its tolerances, fit_bezier empties and refills its
 * segments, and the segment queries read the latest result. Tolerances must therefore be set
 * before fit_bezier runs. Longer polylines are fitted in the power basis and pass through
 * power_to_bezier before they are stored, which lets flatten_segment hand them to flatten_bezier.
 */
#include "zlevel/bezier.h"

#include <cmath>

#include "zlevel/vectors.h"

namespace zlevel {
namespace {

// Depth 16 allows 65536 sub-curves, far more than any arc in a run needs (a quarter circle of
// radius 500 at 0.01 needs depth 8); it bounds non-finite or zero tolerances.
constexpr int kMaxDepth = 16;

bool finite(const Point3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// flatness is a squared distance. An inner control point lies |w|^2 - (h.w)^2 / |h|^2 from the
// chord's line, squared, and both sides are multiplied by |h|^2 to avoid the division. With h =
// (10, 0, 0) and w = (3, 1, 0) the left side is 10 * 100 - 900 = 100, so a flatness of 0.25 (25 on
// the right) calls for a split.
bool is_flat(int degree, const Point3* c, float flatness) {
  Point3 h = c[degree] - c[0];
  float l2 = length2(h);
  if (l2 == 0.0f) return true;
  for (int i = 1; i < degree; ++i) {
    Point3 w = c[i] - c[0];
    float hw = dot(h, w);
    if (length2(w) * l2 - hw * hw > flatness * l2) return false;
  }
  return true;
}

// Each level replaces w by its midpoints; the first goes to left and the last to right. Control
// values 0, 4, 4 give 2, 4 and then 3, so left is 0, 2, 3 and right is 3, 4, 4.
void split_half(int degree, const Point3* c, Point3* left, Point3* right) {
  Point3 w[4];
  for (int i = 0; i <= degree; ++i) w[i] = c[i];
  left[0] = w[0];
  right[degree] = w[degree];
  for (int level = 1; level <= degree; ++level) {
    for (int j = 0; j <= degree - level; ++j) w[j] = 0.5f * (w[j] + w[j + 1]);
    left[level] = w[0];
    right[degree - level] = w[degree - level];
  }
}

// Adds only the end of a finished piece: its start is the end of the piece before, or the first
// point put in by flatten_bezier. Taking left before right keeps the points in curve order.
void flatten_step(int degree, const Point3* c, float flatness, int depth,
                  std::vector<Point3>& points) {
  if (depth >= kMaxDepth || is_flat(degree, c, flatness)) {
    points.push_back(c[degree]);
    return;
  }
  Point3 left[4], right[4];
  split_half(degree, c, left, right);
  flatten_step(degree, left, flatness, depth + 1, points);
  flatten_step(degree, right, flatness, depth + 1, points);
}

}  // namespace

int flatten_bezier(int degree, const Point3* ctrl, std::vector<Point3>& points, float tol) {
  points.clear();
  if (degree < -1 || degree > 3) return -1;
  for (int i = 0; i <= degree; ++i)
    if (!finite(ctrl[i])) return -1;
  if (degree == -1) return 0;
  points.push_back(ctrl[0]);
  if (degree == 0) return 0;
  if (degree == 1) {
    points.push_back(ctrl[1]);
    return 0;
  }
  flatten_step(degree, ctrl, tol * tol, 0, points);
  return 0;
}

int split_bezier(int degree, const Point3* ctrl, float t, Point3* left, Point3* right) {
  if (degree < 0 || degree > 3) return -1;
  Point3 w[4];
  for (int i = 0; i <= degree; ++i) w[i] = ctrl[i];
  left[0] = w[0];
  right[degree] = w[degree];
  for (int level = 1; level <= degree; ++level) {
    for (int j = 0; j <= degree - level; ++j) w[j] = (1.0f - t) * w[j] + t * w[j + 1];
    left[level] = w[0];
    right[degree - level] = w[degree - level];
  }
  return 0;
}

void cubic_from_tangents(const Point3* a, Point3* out, float f1, float f2) {
  out[0] = a[1];
  out[1] = a[1] + f1 * (a[1] - a[0]);
  out[2] = a[2] - f2 * (a[3] - a[2]);
  out[3] = a[2];
}

// Evaluates b[i] as a nested sum from coefficient i down. For n = 3 and i = 2 it gives a[1] + a[2]
// / 2, then a[0] + 2/3 a[1] + 1/3 a[2]. b must not overlap a, which is still read for later
// points.
void power_to_bezier(int n, const Point3* a, Point3* b) {
  if (n < 0) return;
  b[0] = a[0];
  for (int i = 1; i <= n; ++i) {
    Point3 v = a[i];
    for (int k = i; k >= 1; --k)
      v = a[k - 1] + (static_cast<float>(i - k + 1) / static_cast<float>(n - k + 1)) * v;
    b[i] = v;
  }
}

// ---------------------------------------------------------------------------------------
// Piecewise fit

namespace {

struct FitState {
  float point_tol2 = 1e-4f;  // squared tolerances of the fit
  float mid_tol2 = 1e-4f;
  std::vector<BezierSegment> segments;
};
FitState fit_state;

// p(u) by Horner's rule over the four power-basis coefficients.
Point3 eval_cubic(const Point3* c, float u) {
  return u * (u * (u * c[3] + c[2]) + c[1]) + c[0];
}

// Least-squares cubic over points[i0 .. i1] (chord-length parameters), corrected to pass
// through both ends, in the power basis. 1 when it meets the tolerances, else 0.
int fit_span(const Point3* p, const std::vector<float>& s, int i0, int i1, Point3* coeff,
             int& degree) {
  int m = i1 - i0;
  int n = m + 1;
  if (n == 2) {
    coeff[0] = p[i0];
    coeff[1] = p[i1] - p[i0];
    degree = 1;
    return 1;
  }
  if (n == 3) {
    Point3 d1 = p[i0 + 1] - p[i0];
    Point3 d2 = p[i1] - p[i0];
    float dd = dot(d1, d2);
    // The middle point must lie near the line through the ends. When the ends coincide, 0 / 0 is
    // NaN, the test is false and the caller tries a shorter span.
    if (length2(d1) - dd * dd / length2(d2) <= fit_state.mid_tol2) {
      coeff[0] = p[i0];
      coeff[1] = d2;
      degree = 1;
      return 1;
    }
    return 0;
  }

  std::vector<float> u(static_cast<size_t>(n));
  float span = s[i1] - s[i0];
  u[0] = 0.0f;
  for (int k = 1; k < m; ++k) u[k] = (s[i0 + k] - s[i0]) / span;
  u[m] = 1.0f;

  // Orthogonal polynomials phi0 .. phi3 over the u_k, by their three-term recurrence.
  std::vector<float> phi[4];
  for (auto& v : phi) v.assign(static_cast<size_t>(n), 0.0f);
  float alpha[4] = {}, beta[4] = {}, gamma[4] = {};
  gamma[0] = static_cast<float>(n);
  float sum_u = 0.0f;
  for (int k = 0; k < n; ++k) {
    phi[0][k] = 1.0f;
    sum_u += u[k];
  }
  alpha[1] = sum_u / static_cast<float>(n);
  for (int k = 0; k < n; ++k) {
    phi[1][k] = u[k] - alpha[1];
    gamma[1] += phi[1][k] * phi[1][k];
  }
  // Each phi is made orthogonal to the earlier ones over the u_k, so every c[j] below is a
  // projection of its own and no system has to be solved for the free fit.
  for (int j = 2; j <= 3; ++j) {
    float num = 0.0f;
    for (int k = 0; k < n; ++k) num += u[k] * phi[j - 1][k] * phi[j - 1][k];
    alpha[j] = num / gamma[j - 1];
    beta[j] = gamma[j - 1] / gamma[j - 2];
    for (int k = 0; k < n; ++k) {
      phi[j][k] = (u[k] - alpha[j]) * phi[j - 1][k] - beta[j] * phi[j - 2][k];
      gamma[j] += phi[j][k] * phi[j][k];
    }
  }
  Point3 c[4];
  for (int j = 0; j <= 3; ++j) {
    Point3 acc;
    for (int k = 0; k < n; ++k) acc += phi[j][k] * p[i0 + k];
    c[j] = acc / gamma[j];
  }

  // The polynomials at both ends of the span.
  float e0[4], e1[4];
  e0[0] = e1[0] = 1.0f;
  e0[1] = -alpha[1];
  e1[1] = 1.0f - alpha[1];
  for (int j = 2; j <= 3; ++j) {
    e0[j] = (0.0f - alpha[j]) * e0[j - 1] - beta[j] * e0[j - 2];
    e1[j] = (1.0f - alpha[j]) * e1[j - 1] - beta[j] * e1[j - 2];
  }
  // The free fit misses the ends by f0 and f1. The 2 by 2 system with sa, sb and sc gives the
  // multipliers l0 and l1 for the smallest least-squares change of c that removes both misses.
  float sa = 0.0f, sb = 0.0f, sc = 0.0f;
  Point3 f0, f1;
  for (int j = 0; j <= 3; ++j) {
    sa += e0[j] * e0[j] / gamma[j];
    sb += e0[j] * e1[j] / gamma[j];
    sc += e1[j] * e1[j] / gamma[j];
    f0 += e0[j] * c[j];
    f1 += e1[j] * c[j];
  }
  f0 -= p[i0];
  f1 -= p[i1];
  float d = sa * sc - sb * sb;
  Point3 l0 = (sc * f0 - sb * f1) / d;
  Point3 l1 = (sa * f1 - sb * f0) / d;
  for (int j = 0; j <= 3; ++j) c[j] -= (e0[j] * l0 + e1[j] * l1) / gamma[j];

  // Power basis: coefficient of u^i in phi_j.
  float a1 = alpha[1], a2 = alpha[2], a3 = alpha[3], b2 = beta[2], b3 = beta[3];
  float m01 = -a1;
  float m02 = a1 * a2 - b2;
  float m12 = -(a1 + a2);
  float m03 = a3 * b2 + a1 * b3 - a1 * a2 * a3;
  float m13 = a1 * a2 + a1 * a3 + a2 * a3 - b2 - b3;
  float m23 = -(a1 + a2 + a3);
  coeff[0] = c[0] + m01 * c[1] + m02 * c[2] + m03 * c[3];
  coeff[1] = c[1] + m12 * c[2] + m13 * c[3];
  coeff[2] = c[2] + m23 * c[3];
  coeff[3] = c[3];
  degree = 3;

  // Written as "not within" so that a fit of NaN (repeated points leave too few distinct
  // parameters for a cubic) fails instead of passing every check.
  auto off = [](const Point3& a, const Point3& b, float tol2) { return !(dist2(a, b) <= tol2); };
  for (int k = 0; k <= m; ++k)
    if (off(p[i0 + k], eval_cubic(coeff, u[k]), fit_state.point_tol2)) return 0;
  // Between data points the curve is compared with the polyline edge at a half, a quarter and
  // three quarters, each at the parameter the same fraction along, so a cubic that swings out
  // between points is refused.
  for (int k = 1; k <= m; ++k) {
    Point3 q = 0.5f * (p[i0 + k - 1] + p[i0 + k]);
    if (off(q, eval_cubic(coeff, (u[k - 1] + u[k]) / 2.0f), fit_state.mid_tol2)) return 0;
  }
  for (int k = 1; k <= m; ++k) {
    Point3 q = 0.75f * p[i0 + k - 1] + 0.25f * p[i0 + k];
    if (off(q, eval_cubic(coeff, 0.75f * u[k - 1] + 0.25f * u[k]), fit_state.mid_tol2)) return 0;
  }
  for (int k = 1; k <= m; ++k) {
    Point3 q = 0.25f * p[i0 + k - 1] + 0.75f * p[i0 + k];
    if (off(q, eval_cubic(coeff, 0.25f * u[k - 1] + 0.75f * u[k]), fit_state.mid_tol2)) return 0;
  }
  return 1;
}

}  // namespace

void set_fit_tolerance(float t) { fit_state.point_tol2 = t * t; }
void set_midpoint_tolerance(float t) { fit_state.mid_tol2 = t * t; }

int fit_bezier(int count, const Point3* p) {
  fit_state.segments.clear();
  if (count <= 1) return 1;
  if (count <= 3) {
    for (int k = 0; k + 1 < count; ++k) {
      BezierSegment seg;
      seg.n = 2;
      seg.ctrl[0] = p[k];
      seg.ctrl[1] = p[k + 1];
      fit_state.segments.push_back(seg);
    }
    return 1;
  }
  std::vector<float> s(static_cast<size_t>(count));
  s[0] = 0.0f;
  for (int k = 1; k < count; ++k) s[k] = s[k - 1] + dist(p[k], p[k - 1]);

  int a = 0;
  while (a < count - 1) {
    Point3 kept[4], trial[4];
    int kept_degree = 1, trial_degree = 1;
    int hi = count, lo = count - 1;
    // Starts with all remaining points and halves the span until it fits; this ends because
    // fit_span accepts any two points. hi is the nearest end known to fail, or count when nothing
    // failed.
    while (!fit_span(p, s, a, lo, kept, kept_degree)) {
      hi = lo;
      lo = (lo + a) / 2;
    }
    while (hi - lo > 1) {
      int mid = (hi + lo) / 2;
      // fit_span writes coefficients before it tests them, so a trial reaches kept only on
      // success. With a = 0, lo = 2 and hi = 4, end 3 is tried, and the search stops when hi is lo
      // + 1.
      if (fit_span(p, s, a, mid, trial, trial_degree)) {
        for (int i = 0; i <= trial_degree; ++i) kept[i] = trial[i];
        kept_degree = trial_degree;
        lo = mid;
      } else {
        hi = mid;
      }
    }
    BezierSegment seg;
    seg.n = kept_degree + 1;
    power_to_bezier(kept_degree, kept, seg.ctrl);
    fit_state.segments.push_back(seg);
    a = lo;
  }
  // Each span was converted with its own rounding; copying the previous end makes neighbouring
  // segments meet exactly.
  for (size_t i = 1; i < fit_state.segments.size(); ++i)
    fit_state.segments[i].ctrl[0] = fit_state.segments[i - 1].ctrl[fit_state.segments[i - 1].n - 1];
  return 1;
}

int segment_count() { return static_cast<int>(fit_state.segments.size()); }

int segment_order(int i) {
  if (i < 0 || i >= segment_count()) return -1;
  return fit_state.segments[static_cast<size_t>(i)].n;
}

int get_segment(int i, int& n, Point3* ctrl) {
  if (i < 0 || i >= segment_count()) return -1;
  const BezierSegment& seg = fit_state.segments[static_cast<size_t>(i)];
  n = seg.n;
  for (int k = 0; k < seg.n; ++k) ctrl[k] = seg.ctrl[k];
  return 0;
}

int flatten_segment(int i, std::vector<Point3>& points, float tol) {
  if (i < 0 || i >= segment_count()) {
    points.clear();
    return -1;
  }
  const BezierSegment& seg = fit_state.segments[static_cast<size_t>(i)];
  return flatten_bezier(seg.n - 1, seg.ctrl, points, tol);
}

// Restores the tolerances as well, which fit_bezier leaves alone.
void reset_bezier() { fit_state = FitState{}; }

}  // namespace zlevel
