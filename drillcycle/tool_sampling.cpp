/*
 * Turns a tool's radii into sampling steps, profile directions and a table of heights by squared
 * distance. The table and its density are shared state: toolhgt fills both, and toolhat then reads
 * them until the next fill or reset, so a look-up answers for the tool filled last.
 */
#include "drillcycle/tool_sampling.h"

#include <cmath>

namespace drillcycle {
namespace {

// No angular step of a real tool needs more directions than this; it keeps a step close to 0
// from asking for memory without end.
constexpr int kMostDirections = 1000000;

// The two belong together, since an entry's index is the squared distance times the density.
struct HeightTableState {
  std::vector<float> table;
  float density = 0.0f;
};
HeightTableState height_state;

// One run of the direction table: int((h + span) / h) angles from first by h.
void direction_run(float first, float h, float span, std::vector<float>& angles) {
  // With h = 7 and span = 180 this is int(187 / 7) = 26 angles, from 0 to 175.
  const int n = clamped_trunc((static_cast<double>(h) + span) / h, 0, kMostDirections);
  for (int i = 0; i < n; ++i) angles.push_back(first + static_cast<float>(i) * h);
}

}  // namespace

int clamped_trunc(double value, int lo, int hi) {
  // Written as a negation so that a NaN, which fails each comparison, gives lo and never reaches
  // the cast.
  if (!(value >= lo)) return lo;
  if (value >= hi) return hi;
  return static_cast<int>(value);
}

void toolsmp(float rc, float rf, float e, float& step, float& long_edge, float& fine_step, float& contact,
             float& outer) {
  const float a = rc + rf + e;
  const float s = rc + e + 0.015f;
  const float f = a >= 1.5f ? rc + e + 0.01f : rc + e + 0.012f;
  // For rc = 2 without rf or e, s is 2.015 and f is 2.005, so the step is about 0.401.
  step = 2.0f * std::sqrt(s * s - f * f);
  long_edge = 10.0f * step;
  fine_step = step / 4.0f;
  contact = rf != 0.0f ? std::fabs(rc + e) : std::fabs(rc + e + 0.012f);
  outer = std::fabs(s);
}

ToolSampling tool_sampling(float rc, float rf, float e) {
  ToolSampling t;
  toolsmp(rc, rf, e, t.step, t.long_edge, t.fine_step, t.contact, t.outer);
  return t;
}

void tooldir(float d, float rf, std::vector<float>& sines, std::vector<float>& cosines, int& count) {
  if (!(d > 0.0f) || !std::isfinite(d)) d = 180.0f;
  std::vector<float> angles;
  if (rf == 0.0f) {
    direction_run(0.0f, d, 180.0f, angles);
  } else {
    // Each span stops just short of the next start, so 87, 89 and 91 are not listed twice. With d
    // = 10 the runs give 9, 2, 4, 2 and 9 angles.
    direction_run(0.0f, d, 86.999f, angles);
    direction_run(87.0f, 0.1f * d, 1.999f, angles);
    direction_run(89.0f, 0.05f * d, 1.999f, angles);
    direction_run(91.0f, 0.1f * d, 1.999f, angles);
    direction_run(93.0f, d, 87.0f, angles);
  }
  const float pi = 2.0f * std::asin(1.0f);
  sines.clear();
  cosines.clear();
  for (float a : angles) {
    const float t = a * pi / 180.0f;
    sines.push_back(std::sin(t));
    cosines.push_back(std::cos(t));
  }
  if (angles.empty() || angles.back() < 180.0f) {
    sines.push_back(0.0f);
    cosines.push_back(-1.0f);
  }
  count = static_cast<int>(sines.size());
}

void toolhgt(float contact, float rf, float e) {
  std::vector<float>& h = height_state.table;
  h.assign(kHeightTableSize, kNoSupport);
  const float r = contact + e;
  const float big_r = r + rf;
  const float k = 250000.0f / (2.0f * (big_r + 3.0f) * (big_r + 3.0f));
  height_state.density = k;
  // Fills up to the squared distance 2 R^2. With R = 3, k is about 3472 and n about 62500; later
  // entries keep kNoSupport.
  const int n = clamped_trunc(2.0f * k * big_r * big_r, 0, kHeightTableSize - 1);
  for (int i = 0; i <= n; ++i) {
    const float d = std::sqrt(static_cast<float>(i) / k);
    float v;
    if (d >= big_r)
      v = kNoSupport;
    else if (rf <= 0.0f)
      v = std::sqrt(r * r - (d - 0.002f) * (d - 0.002f)) - 0.014f;
    else if (d < rf)
      v = r - 0.015f;
    else
      v = std::sqrt(r * r - (d - 0.002f - rf) * (d - 0.002f - rf)) - 0.015f;
    h[static_cast<std::size_t>(i)] = v;
  }
  // Set after the loop, which would otherwise overwrite it.
  h[static_cast<std::size_t>(clamped_trunc(k * big_r * big_r, 0, kHeightTableSize - 1))] = 0.0f;
}

const std::vector<float>& height_table() { return height_state.table; }
float height_density() { return height_state.density; }

void toolhat(float d2, float base, float& height) {
  const double index = static_cast<double>(d2) * height_state.density;
  if (height_state.table.empty() || !(index < kHeightTableSize) || !(index >= 0.0)) {
    height = kBeyondTable;
    return;
  }
  // The base is added to a no-support entry too: with base 10 it reads -99989.
  height = height_state.table[static_cast<std::size_t>(index)] + base;
}

void toolhgtx(int mode, float d2, float rf, float rf2, float rc, float base, float& height) {
  if (mode == 0) {
    toolhat(d2, base, height);
    return;
  }
  if (d2 <= rf2) {
    height = base + rc - 0.015f;
    return;
  }
  const float d = std::sqrt(d2) - rf;
  height = base + std::sqrt(rc * rc - d * d) - 0.015f;
}

void reset_tool_sampling() {
  height_state.table.clear();
  height_state.density = 0.0f;
}

}  // namespace drillcycle
