#pragma once
// The polyline base: the part surface as planar facets. "$KVNZONE/base.res" (one real per
// record) holds the facets one after the other, each its point count n, the three components
// of its normal and n points x, y, z (a point whose x is 99999 or more breaks the facet);
// "$KVNZONE/base.dim" (fifteen reals per record) holds K in record 1 and the index rows 2 to
// K, each a run of facets of one catalogue entity with its box and an extra offset. The base
// is loaded once per process: rows up to 10000 and all of base.res are kept in memory; higher
// rows are read from the open base.dim when asked for.
//
// Also here: the nearest point of the base to a point, and the small 3x3 transforms and the
// line crossings that the tool-height queries use. A 3x3 matrix holds nine reals in row order;
// -9999.0 in its first element marks "no matrix", with which the transforms pass points
// through unchanged.
#include <array>
#include <vector>

#include "sys/markers.h"

namespace cam {

using Matrix3 = std::array<float, 9>;
using sys::kNoMatrix;

constexpr int kCachedRows = 10000;
constexpr float kBaseTolerance = 0.06f;

// One index row as the queries see it. start 0 disables the row: its entity is not in use
// (or cannot be read), or its facets do not lie within base.res.
struct BaseRow {
  int start = 0;
  int end = 0;                  // index just past the row's last facet
  std::array<float, 6> box{};   // xmin, xmax, ymin, ymax, zmin, zmax in frame slot 1
  float length = 0.0f;          // field 9 times the unit scale: the row's extra offset
  int tag = 0;                  // field 10, not interpreted here
  int entity = 0;
};

// A crossing interval of a polygon with a line x = u: (y1, z1) to (y2, z2), y1 <= y2.
struct Interval {
  float y1, z1, y2, z2;
};

// Opens base.dim and base.res read only on the given record units and fills the cache; any
// base loaded before is dropped first. status := 0; 1 when either file is missing or cannot
// be opened, when K is 1 or less, or when base.dim holds fewer records than K (the base is
// then empty); else the status of the last catalogue read (a missing catalogue disables
// every row).
void chgbas(int unit_dim, int unit_res, int& status);

// K, the last index row (0 while no base is loaded).
int base_last_row();

// Row i (2 to K), from memory up to row 10000, else from base.dim with its entity's state
// looked up in the catalogue. A row outside 2 to K comes back disabled.
void lirind(int i, BaseRow& row);

// The facet at index: points := its n points (x, y, z, in that order), count := n, normal :=
// its normal, and index moves just past it. A facet that does not lie wholly within base.res
// (a negative or too large count, an index outside the file) gives count 0 and moves index
// past the last value, so that a walk over a row ends there.
void lirpol(std::vector<float>& points, int& count, int& index, std::array<float, 3>& normal);

// The real at an index of base.res (0.0 outside it); lirnbr the same truncated.
void lirres(float& value, int index);
void lirnbr(int& value, int index);

// The tool-height tolerance, 0.06 after chgbas.
void fixtol(float value);
float base_tolerance();

// m := the no-matrix mark; the tool's view frame file (outil<numtool>.mul) is loaded into
// frame slot 3 with the unit scale.
void lirmul(int numtool, Matrix3& m);

// The point of the base nearest to (x, y, z) among the rows whose box, widened by r in X and
// Y, holds (x, y): the closest point on the facets' segments or the foot of the point on a
// facet's plane when it lies inside the facet. distance := 999999.0 and entity := 0 when
// nothing was found.
void ptpbas(float x, float y, float z, float r, float& distance, int& entity, std::array<float, 3>& point);

// Over the facet's segments that meet the window in x and y (end points with x of at most
// 90000): the closest point to p becomes `point` when it is closer than distance (which is
// lowered). Returns true when it did.
bool ptpseg(const std::vector<float>& points, int count, float x1, float x2, float y1, float y2,
            const std::array<float, 3>& p, float& distance, std::array<float, 3>& point);

// distance := |a - b|.
void dist3(const std::array<float, 3>& a, const std::array<float, 3>& b, float& distance);

// Crossings of the polygon (count points, x y z) with the line x = u, paired into intervals
// and appended to `intervals`. Segments whose end points both have a third coordinate of at
// most 90000 count; an end point within 0.001 of u is moved to u + 0.001 in `points`; two
// crossings whose y differ by 0.002 or less are both dropped; an odd number of crossings
// gives no interval.
void intpol(std::vector<float>& points, int count, float u, std::vector<Interval>& intervals);

// As intpol, with no point moved: a segment crosses the line when its end points lie on
// either side of it, an end point on the line counting with those of smaller x, so each
// crossing lies on its segment (and on the polygon's plane) however near a vertex is to u.
void intpol_exact(const std::vector<float>& points, int count, float u, std::vector<Interval>& intervals);

// One segment a-b against x = u (end points near u moved as by intpol). crossed := whether
// it crosses; y, z := the crossing.
void intseg(float* a, float* b, float u, float& y, float& z, bool& crossed);

// result := the greatest of result and the values interpolated at v over the intervals that
// hold v (the larger end value when the interval is shorter than 0.001).
void zmxint(const std::vector<Interval>& intervals, float v, float& result);

// Projects p onto the facet's plane (through its first point, normal n): foot, its distance
// to p, and the foot and the facet's points expressed in the plane's frame (second and third
// frame coordinates and 100.0; breaks as 99999 three times), the points in place. distance
// := -1 when the normal is zero (no plane).
void prjpla(const std::array<float, 3>& normal, std::vector<float>& points, int count,
            const std::array<float, 3>& p, std::array<float, 3>& foot, float& distance,
            std::array<float, 3>& foot_plane);

// The plane frame of a normal (its columns n and two axes in the plane).
void matpla(const std::array<float, 3>& normal, Matrix3& m);
// out := the transpose of m.
void mattrn(const Matrix3& m, Matrix3& out);
// Facet points into the frame whose axes are the rows of m: (second, third coordinate,
// 100.0); breaks become 99999 three times.
void trfpol(std::vector<float>& points, int count, const Matrix3& m);

// A point of frame slot 1 to the computation frame, then times m unless marked.
void trfpt1(float x, float y, float z, float& xo, float& yo, float& zo, const Matrix3& m);
// A vector of frame slot 1 to the computation frame, divided by the unit scale, then times m
// unless marked.
void trfvc1(const std::array<float, 3>& v, std::array<float, 3>& out, const Matrix3& m);
// out := m times the point, or its transpose times the point; the point itself when marked.
void mulmat(float x, float y, float z, std::array<float, 3>& out, const Matrix3& m);
void multrn(float x, float y, float z, std::array<float, 3>& out, const Matrix3& m);
// The rotation about Z that turns the direction from (x1, y1) to (x2, y2) onto +Y.
void matdir(float x1, float y1, float x2, float y2, Matrix3& m);

// Test seam: closes the base files and forgets the base, as in a new process.
void reset_polyline_base();

}  // namespace cam
