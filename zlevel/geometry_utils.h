#pragma once
// Small stateless geometry helpers on plain single-precision reals: tolerant comparisons,
// 2-D and 3-D vector operations, a point against a segment, and line equations.

namespace zlevel {

// Comparisons with the fixed tolerance 0.00001 (or tol); 1 true, 0 false.
int near_eq(float a, float b);
int below(float a, float b);
int above(float a, float b);
int not_above(float a, float b);
int not_below(float a, float b);
int within(float a, float b, float tol);
int beyond(float a, float b, float tol);

// The larger and the smaller value; both give the second argument when the two are equal.
float max_of(float a, float b);
float min_of(float a, float b);

// Divides (x, y, z) by its length when that is not 0; returns the length.
float normalize3(float& x, float& y, float& z);
float length2_3(float x, float y, float z);
float dot3(float a1, float a2, float a3, float b1, float b2, float b3);
float cross2(float a1, float a2, float b1, float b2);
float dist2d(float x1, float y1, float x2, float y2);
float dist3d(float x1, float y1, float z1, float x2, float y2, float z2);

// Point P = (px, py) against the segment P1 P2; each returns the distance and sets status to
// -1 before P1, 1 past P2, 0 beside the segment.
// foot_on_line: P becomes its foot on the whole line. nearest_on_segment: P becomes the
// nearest point of the segment. nearest_on_segment_t also gives the unclamped parameter t.
// A segment of zero length gives status -1, P1 (t = 0) and the distance to it.
float foot_on_line(float x1, float y1, float x2, float y2, float& px, float& py, int& status);
float nearest_on_segment(float x1, float y1, float x2, float y2, float& px, float& py,
                         int& status);
float nearest_on_segment_t(float x1, float y1, float x2, float y2, float& px, float& py,
                           int& status, float& t);

// The line a x + b y + c = 0 through two points, with (a, b) a unit normal. Coincident
// points end the process through error_exit.
void line_through(float x1, float y1, float x2, float y2, float& a, float& b, float& c);

// Distance of (x, y) from the line through the two points (same stop as line_through).
float dist_to_line(float x1, float y1, float x2, float y2, float x, float y);

void segment_box(float x1, float y1, float x2, float y2, float& xmin, float& ymin, float& xmax,
                 float& ymax);

// Intersection of two lines: 1 with (x, y), or 0 when they are parallel.
int intersect_lines(float a1, float b1, float c1, float a2, float b2, float c2, float& x,
                    float& y);

// The parallel to a x + b y + c = 0 at distance dist, on the side that separates the two test
// points when one of them is on each side.
void offset_line(float a, float b, float c, float dist, float x1, float y1, float x2, float y2,
                 float& a2, float& b2, float& c2);

// Prints " Erreur : " and text on standard output and ends the process with status 1.
[[noreturn]] void error_exit(const char* text);

}  // namespace zlevel
