#pragma once
// The tool as the projection kernel sees it: a corner radius rc (allowances included) and a
// flat radius rf. From them come the sampling values that fix how finely the part is sampled
// near the tool, the direction table of the tool's profile (for the tubes around long edges)
// and the height table: for a squared horizontal distance from a contact point, how high the
// tool's reference point stands when the tool touches it. All single precision.
#include <vector>

#include "sys/markers.h"

namespace drillcycle {

// Sampling values for rc, rf and an extra allowance e: outer radius s = rc + e + 0.015, inner
// radius f = rc + e + 0.01 (0.012 when rc + rf + e < 1.5), step = the chord 2 sqrt(s^2 - f^2),
// long-edge length 10 step, fine step step / 4, contact radius |rc + e| (|rc + e + 0.012|
// without a flat part), outer radius |s|.
void toolsmp(float rc, float rf, float e, float& step, float& long_edge, float& fine_step, float& contact,
             float& outer);

struct ToolSampling {
  float step = 0, long_edge = 0, fine_step = 0, contact = 0, outer = 0;
};
ToolSampling tool_sampling(float rc, float rf, float e);

// The direction table (sin, cos) of the profile from 0 to 180 degrees with the angular step d
// (degrees): every d without a flat part; with one, denser about 90 degrees (steps d / 10 from
// 87 and from 91, d / 20 from 89); the 180-degree pair (0, -1) appended when the last angle
// falls short of it. A step that is not a positive number (an angle that could not be
// computed) is taken as 180 degrees: the two end directions only.
void tooldir(float d, float rf, std::vector<float>& sines, std::vector<float>& cosines, int& count);

constexpr int kHeightTableSize = 250001;
constexpr float kNoSupport = sys::kNoHeight;
constexpr float kBeyondTable = -100000000.0f;

// Fills the height table for the contact radius c, rf and e (r = c + e, R = r + rf): entry i
// stands for the squared distance i / k, k = 250000 / (2 (R + 3)^2); -99999 at R and beyond,
// 0 at R^2 exactly.
void toolhgt(float contact, float rf, float e);

// The table and its density k (read directly by the drops).
const std::vector<float>& height_table();
float height_density();

// One look-up: the entry of the squared distance plus the base height (-100000000 beyond the
// table).
void toolhat(float d2, float base, float& height);

// Mode 0: the look-up of toolhat. Any other mode: the height computed directly for the corner
// radius rc, base + rc - 0.015 over the flat part, base + sqrt(rc^2 - (d - rf)^2) - 0.015
// beyond it.
void toolhgtx(int mode, float d2, float rf, float rf2, float rc, float base, float& height);

// A real as a table index or a count: truncated toward zero, clamped to [lo, hi]; not a
// number gives lo.
int clamped_trunc(double value, int lo, int hi);

// Back to a new process: an empty height table.
void reset_tool_sampling();

}  // namespace drillcycle
