#pragma once
// Evaluation of curve entities at a parameter t: Bezier curves (Bernstein basis), power-basis
// curves, NURBS (Cox-de Boor), and the block curves of the entity store (arcs with their 3x4
// transforms, segments, composite curves); and two small measures used by the sampler and
// the polyline thinning. Results are single precision; Bezier and power-basis sums are formed
// in double precision from the double control points.
#include <array>
#include <vector>

namespace bandraster {

using CurvePoint = std::array<float, 3>;

// A NURBS curve: control points with weights, degree, rational flag, knot vector (count +
// degree + 1 knots, never decreasing) and the curve's range.
struct NurbsCurve {
  std::vector<float> x, y, z, w;
  std::vector<float> knots;
  int degree = 0;
  int rational = 0;
  float t0 = 0.0f, t1 = 1.0f;
  int count() const { return static_cast<int>(x.size()); }
};

// The current curve that the reader fills: control points (or power-basis coefficients) in
// double precision with the range of a type 5 curve (else 0 and 1), the points of the last
// polyline read, the last NURBS read and the block of the last arc read.
struct CurrentCurve {
  std::vector<double> x, y, z;
  float t0 = 0.0f, t1 = 1.0f;
  std::vector<float> px, py, pz;
  NurbsCurve nurbs;
  int arc = 0;
};
CurrentCurve& current_curve();
void reset_current_curve();

// The point of a Bezier curve of the n = x.size() control points at t (n >= 1).
CurvePoint bezier_point(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& z, float t);

// The point sum of t^j C_j of a power-basis curve.
CurvePoint power_point(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& z, float t);

// The point of a NURBS curve at t: t is kept just below the last knot and raised to the first
// one; the knot span is the last one that starts at or before t, within the spans that the
// control points carry.
CurvePoint nurbs_point(const NurbsCurve& c, float t);

// The knot span of t as the NURBS evaluation finds it (t kept just below the last knot and
// raised to the first): returns its index s from 0 with start := knot s and end := knot s + 1;
// -1 (and 0, 0) for a curve whose knots, degree and points do not fit together.
int knot_span(const NurbsCurve& c, float t, float& start, float& end);

// The reader's current curve at t: 4 and 5 power basis; 6, 2 and 1 Bezier; 9 NURBS; any other
// type is fatal: "unknown type %" (srfeval crbxyz).
CurvePoint crbxyz(int type, float t);

// A block curve at t: 14 arc, 27 segment, 15 composite; any other type is fatal:
// "Unknown curve type : %" (evcrb).
CurvePoint evcrb(int address, float t);

// A composite curve at t (0 to its total parameter length): the first sub-curve whose
// cumulative end + 0.0002 reaches t, at the matching parameter of its own range. None:
// fatal "Component curve not found,u*100=%" (evccmp).
CurvePoint evccmp(int address, float t);

// The range t0, t1 of a block curve (its words a + 2 and a + 3).
void block_range(int address, float& t0, float& t1);

// p transformed by the 3x4 transform m (3x3 part by columns, translation last).
CurvePoint apply_transform(const float* m, const CurvePoint& p);

// The two 3x4 transforms of the frame of a surface of revolution from a point a of its axis,
// the unit axis direction d and a reference point b off the axis: out[0..11] takes a point
// into the axis frame (rows X, Y, d; X from the axis point level with b towards b, Y = d x X),
// out[12..23] takes it back.
void revolution_frames(const CurvePoint& a, const CurvePoint& d, const CurvePoint& b, float* out);

// The radius of the circle through three points; 999999 when the outer two lie within 0.004
// of each other or the middle one within 0.0001 of their chord.
float circle_radius3(const CurvePoint& p1, const CurvePoint& p2, const CurvePoint& p3);

// The distance of q to the segment ab; 1000 when the foot of q falls outside it; |q - a| when
// the segment is shorter than 0.01.
float point_segment_distance(const CurvePoint& q, const CurvePoint& a, const CurvePoint& b);

}  // namespace bandraster
