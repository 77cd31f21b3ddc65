#pragma once
// The settings of one Z-level operation, filled once by the operation set-up from the tool
// parameters, the level and plunge point files, the part box and the box file of the level
// stream, and read by every later step of the run. Lengths are in working units.

namespace zlevel {

struct OperationSettings {
  int numtool = 0;                // parameter 2, truncated toward zero
  float corner_radius = 0.0f;     // parameter 3
  float tool_radius = 0.0f;       // parameter 4; parameter 3 when parameter 4 is 0 (ball end)
  float stepover = 0.0f;          // parameter 7
  float z_step = 0.0f;            // parameter 19, replaced by the level file
  float sub_step = 0.0f;          // parameter 79: depth of the multi-depth passes
  float ramp_angle = 0.0f;        // parameter 42, degrees
  float safety_distance = 0.0f;   // parameter 18
  float top_offset = 0.0f;        // parameter 10
  float grid_margin_extra = 0.0f; // parameter 105
  float lead_length = 0.0f;       // stepover / 2
  // Part box, widened by the level stream's box file.
  float xmin = 0.0f;
  float xmax = 0.0f;
  float ymin = 0.0f;
  float ymax = 0.0f;
  float zmin = 0.0f;
  float zmax = 0.0f;
  float top_z = 0.0f;             // zmax + z_step + parameter 10
  float plunge_x = -722.0f;       // plunge point in the computation frame
  float plunge_y = 100.0f;
  int cutter_index = -1;          // the cutter made for the run
  // Parameters handed on as read.
  float param9 = 0.0f;
  float param20 = 0.0f;
  float param103 = 0.0f;
  float param104 = 0.0f;
};

// The settings of the run (one instance for the process).
OperationSettings& operation_settings();

// Back to the defaults (tests).
void reset_operation_settings();

}  // namespace zlevel
