#pragma once
// Clipping of a parallel tool path against closed plane contours. The passes of a pass file lie
// on lines of constant X (direction 1) or of constant Y (direction 2); each pass is cut where its
// line crosses the contours, and the pieces inside the contours (or, in inverse mode, outside
// them) are kept. All values are single precision.
#include <vector>

#include "sys/markers.h"

namespace pathclip {

constexpr int kMaxContourPoints = 100000;
constexpr int kMaxContours = 1000;
constexpr int kMaxPassPoints = 20000;
constexpr int kMaxCrossings = 1000;
// Beyond every contour: the outer ends of the outside intervals, and the line before the first
// pass.
constexpr float kBeyond = 99999.0f;

// Contour points in file order; ends[c] is the index (from 0) one past the last point of
// contour c, which begins after the previous contour's last point.
struct Contours {
  std::vector<float> x, y;
  std::vector<int> ends;
};

// One pass: the line coordinate L (the X of its first point for direction 1, the Y for 2),
// the running coordinates s along the line and the heights z.
struct Pass {
  float line = 0.0f;
  std::vector<float> s, z;
};

struct Record {
  float x, y, z;
  bool operator==(const Record&) const = default;
};
constexpr Record kSeparatorRecord{sys::kSeparator, sys::kSeparator, sys::kSeparator};

// The crossing of the segment (x1, y1)-(x2, y2) with the line x = L: an end within 0.001 of
// the line counts as lying 0.001 beyond it, so the two segments that meet at a vertex on the
// line give one crossing between them. Returns true with value := the y of the crossing.
bool segment_cut(float x1, float y1, float x2, float y2, float line, float& value);

// The crossings of the line with every segment of the contours, sorted and thinned (a value
// within 0.0005 of the next one is dropped), an unpaired last value dropped too. Returns false
// when more than 1000 crossings were found.
bool crossings(const Contours& contours, int direction, float line, std::vector<float>& values);

// z on the line through (a1, z1) and (a2, z2) at a; z1 for two ends less than 0.0001 apart,
// after the console line " erreur dans subroutine droite".
float droite(float a1, float z1, float a2, float z2, float a);

// Appends the kept pieces of one pass to out: with crossings, the pieces inside the contours
// (outside in inverse mode); without any, nothing (in inverse mode the whole pass).
void clip_pass(const std::vector<float>& values, bool inverse, int direction, const Pass& pass,
               std::vector<Record>& out);

}  // namespace pathclip
