#pragma once
// The set-up of the projection kernel: the part model of the work zone turned into tool-centre
// points (each surface point moved along its normal by the corner radius and the part's
// allowance, and sideways by the flat radius), grouped into elements with boxes in the element
// tables (kernel_tables.h) and their nodes in point chains, for the drops of segment_drop.h.
//
// Faces come from the lists of baseusis.bas (entity fields 10 and 12): blocks of points with
// their normals, a grid (code 1: nodes per row and rows, then row by row a point and a normal
// record per node) or polylines (any other code: per polyline a count record and as many
// point and normal records, a count of 0 ending the block), a block code of 99998 ending the
// list. Grids become patches of 10 x 10 cells, polylines strips of about 1000 nodes. Point
// lists come from baseusib.bas (field 9): points with separators of 90000 and more, in pieces
// of about 200 nodes, each a sphere of the corner radius and allowance.
#include <functional>

namespace drillcycle {

// The set-up: mode 1 the part only, mode 2 the part and the windowed base copy, mode 3 the base
// copy only. A face or point list that cannot be read to its end stops the run with an error
// report numbered by the record layer's status (or sys::kBadFormat for a block that cannot be
// true).
void projini(int mode);

// One list record: status 0 with its three values, else the record layer's status
// (sys::kNotFound past the end of the file).
using ListRecordReader = std::function<int(int record, float& x, float& y, float& z)>;

// The tool-centre point of a surface point p with normal n (model frame, both moved into the
// computation frame first when p's x and z are at most 90000; scale the unit scale the
// normal's conversion carries) for the radius r and the flat radius rf.
void tool_centre_point(float p[3], float n[3], float r, float rf, float scale);

// Reads the face list of one entity from record first on with the allowance, storing its grid
// patches and strips. Returns 0, the status of the read that failed inside a block, or
// sys::kBadFormat for a negative count. The end of the file where a block or a polyline would
// begin ends the list.
int read_face_list(const ListRecordReader& read, int first, float allowance, float scale);

// Reads the point list of one entity from record first on, storing its pieces with the radius
// rc + allowance. Returns 0 or the status of a failed read (the end of the file ends the list).
int read_point_list(const ListRecordReader& read, int first, float allowance);

// Sets the tool values as projini does from the parameters (rc, rf, the floor from parameter
// 17 and the allowances, and the tables that come from them), for services that build elements
// without a work zone (tests, fuzzing).
void set_kernel_tool(float p3, float p4, float p10, float p17, float least_allowance, float greatest_allowance);

// The floor of the kernel's drops and its switch, read by the base drops.
float kernel_floor_height();
int kernel_floor_switch();

// Back to a new process: tables, chains, lists and scratch units forgotten.
void reset_kernel();

}  // namespace drillcycle
