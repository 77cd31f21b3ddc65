#pragma once
// The drop of the projection kernel: the height profile of the tool's reference point when the
// tool slides along a straight segment of the XY plane resting on the part (as set up by
// projini). The work is done in the vertical plane of the segment, in the segment frame: u
// across (U for the segment itself), v along it (V1 to V2), z unchanged. From every element
// near the segment come section intervals (grid patches, tubes around long point-list edges,
// strips) or contacts (point-list points near the plane), and the profile is their upper
// envelope (height_profile.h).
#include <cstdint>
#include <vector>

#include "drillcycle/kernel_tables.h"

namespace drillcycle {

struct DropPoint {
  float x = 0, y = 0, z = 0;
};

// The drop along the segment with the step 0.01; a segment shorter than 0.01 is dropped along
// the unit diagonal from (x1, y1) and count is then 1 (only the first point stands for the
// drop). A Z of 90000 or more in magnitude means nothing holds the tool there.
void projpt(float x1, float y1, float x2, float y2, float span_limit, std::vector<DropPoint>& result, int& count);

// The engine: the profile from (x1, y1) to (x2, y2), simplified for the step and the span
// limit; zmax is raised to every height met. A segment shorter than 0.01 is dropped from
// (x1, y1) to (x1 + 1, y2) and its result cut to its first point and (x2, y2) at that height.
void projseg(float x1, float y1, float x2, float y2, float step, float span_limit, float& zmax,
             std::vector<DropPoint>& result, int& count);

// The drop of the drilling generators at a hole: the Z of projpt's first point with both ends
// at (x, y) and the span limit 1.0.
float kernel_point_drop(float x, float y);

// The segment frame: (u, v) = (dy x - dx y, dx x + dy y) for the unit direction (dx, dy).
struct SegmentFrame {
  float dx = 1.0f, dy = 0.0f;
};
SegmentFrame segframe(float x1, float y1, float x2, float y2);
void tosegframe(const SegmentFrame& f, float x, float y, float& u, float& v);
void fromsegframe(const SegmentFrame& f, float u, float v, float& x, float& y);
// The box turned into the frame through its four corners: umin, umax, vmin, vmax.
Box4 boxtoseg(const SegmentFrame& f, const Box4& box);

// False when the segment lies wholly beyond one side of the rectangle (xmin, xmax, ymin, ymax).
bool winhit(float x1, float y1, float x2, float y2, const Box4& rect);

// The crossing (v, z) of an edge with the plane u = U: ends within 0.001 of U count as
// U + 0.001; none when the ends lie on one side or the edge's |du| is below 0.0001.
bool edgecross(float big_u, float u0, float v0, float z0, float u1, float v1, float z1, float& v, float& z);

// Cuts a grid of nodes (runs of n1 nodes, n2 runs; invalid nodes have valid[i] false) with the
// plane u = U: one section interval per cell that the plane crosses, with the tag.
void patchcut(float big_u, const std::vector<float>& u, const std::vector<float>& v, const std::vector<float>& z,
              const std::vector<char>& valid, int n1, int n2, std::int16_t tag);

// A unit direction of the edge and a horizontal unit normal to it; false when the edge is
// (nearly) vertical and has no horizontal normal.
bool segaxes(const float p[3], const float q[3], float along[3], float normal[3]);

// The tube around the edge from p to q (segment frame coordinates) at distance radius, a
// cross-section at each end along the direction table, moved out by flat along the horizontal
// part of each direction: 2 runs of the table's count, in u, v, z (false without axes).
bool tube(const float p[3], const float q[3], float radius, float flat, std::vector<float>& u, std::vector<float>& v,
          std::vector<float>& z, Box4& box);

// Thinning of a point run (x, y pairs in place): a point is kept when its squared distance to
// the chord from the last kept point exceeds tolerance^2, or 10 points after the last kept.
void thin(std::vector<float>& x, std::vector<float>& y, float tolerance);

// A 3x3 matrix (by columns) times a point; a first entry of -9999 means no matrix.
void matpt(const float m[9], const float in[3], float out[3]);

// Back to a new process.
void reset_segment_drop();

}  // namespace drillcycle
