#pragma once
// The tool drops of the cycle generators: how high the tool stands when it rests on the part.
// Two models answer: the projection kernel over the part's faces and point lists (a drop at one
// point), and the windowed copy of the polyline base (a drop at a hole and along the link
// between two holes). The kernel is set up once per generator run, and only when the work
// zone's part check switch (key CN) is 0 or absent; otherwise no drop is made at all.
//
// Every drop gives a height of the tool's reference point in the computation frame, or a
// value of 90000 or more in magnitude (sys::kNoHeight) when nothing lies under the tool.

namespace drillcycle {

// The entries behind the drops, one table for the process: the kernel's (kernel_setup.h,
// segment_drop.h) and the base drops of base_drop.h.
struct ToolDrops {
  // The kernel set-up in its mode 2 (part faces and point lists, then the windowed base).
  void (*set_up)();
  // The kernel's single-point drop at (x, y): the Z of its first result point.
  float (*at_point)(float x, float y);
  // The base drop at a hole, with the allowance and the kernel's floor rule.
  float (*on_base_at)(float x, float y, float allowance);
  // The highest base drop along the segment, at most cap.
  float (*on_base_along)(float x1, float y1, float x2, float y2, float cap, float allowance);
};

// The zone's part check switch: the integer of key CN, 0 when the key is absent.
int part_check_switch();

// The drops in force, and their replacement (tests); reset brings the defaults back.
const ToolDrops& tool_drops();
void set_tool_drops(const ToolDrops& drops);
void reset_tool_drops();

// Calls through the table.
void set_up_drops();
float drop_at_point(float x, float y);
float drop_on_base_at(float x, float y, float allowance);
float drop_on_base_along(float x1, float y1, float x2, float y2, float cap, float allowance);

}  // namespace drillcycle
