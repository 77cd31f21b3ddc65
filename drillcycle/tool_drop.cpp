/*
 * Forwards each tool drop through one process-wide table of functions. By default the table holds
 * small adapters that turn the output arguments of the drop routines into return values. A table
 * set in its place stays in force until reset_tool_drops, and set_up_drops goes through it as
 * well.
 */
#include "drillcycle/tool_drop.h"

#include <cstdint>

#include "drillcycle/base_drop.h"
#include "drillcycle/kernel_setup.h"
#include "drillcycle/segment_drop.h"
#include "sys/markers.h"
#include "sys/zone_store.h"

namespace drillcycle {
namespace {

// The kernel in its mode 2: the part's faces and point lists, then the windowed base.
void kernel_set_up() { projini(2); }
float base_drop_at(float x, float y, float allowance) {
  // Preset to the no-height marker, which is the answer if the drop leaves z as it is.
  float z = sys::kNoHeight;
  dropbp(x, y, allowance, z);
  return z;
}
float base_drop_along(float x1, float y1, float x2, float y2, float cap, float allowance) {
  float z = sys::kNoHeight;
  dropbs(x1, y1, x2, y2, z, cap, allowance);
  return z;
}

constexpr ToolDrops kDefaultDrops = {kernel_set_up, kernel_point_drop, base_drop_at, base_drop_along};

struct ToolDropState {
  ToolDrops drops = kDefaultDrops;
};
ToolDropState tool_drop_state;

}  // namespace

int part_check_switch() {
  int n = 0;
  std::int32_t value = 0;
  sys::zgetcn(n, value);
  // A count of 0 means the key gave no value, so absent and 0 look the same to callers.
  return n > 0 ? value : 0;
}

const ToolDrops& tool_drops() { return tool_drop_state.drops; }
void set_tool_drops(const ToolDrops& drops) { tool_drop_state.drops = drops; }
void reset_tool_drops() { tool_drop_state.drops = kDefaultDrops; }

void set_up_drops() { tool_drop_state.drops.set_up(); }
float drop_at_point(float x, float y) { return tool_drop_state.drops.at_point(x, y); }
float drop_on_base_at(float x, float y, float allowance) {
  return tool_drop_state.drops.on_base_at(x, y, allowance);
}
float drop_on_base_along(float x1, float y1, float x2, float y2, float cap, float allowance) {
  return tool_drop_state.drops.on_base_along(x1, y1, x2, y2, cap, allowance);
}

}  // namespace drillcycle
