#pragma once
// The job of one drilling run: the operation's values from its tool parameters (lengths in
// working units), the tool limit contours and the holes of the drill point file, with the
// height rules that give every hole its top and bottom and the run its safe Z.
#include <string>
#include <vector>

#include "drillcycle/point_in_contour.h"
#include "sys/markers.h"

namespace drillcycle {

// X, Y and top of a hole that a generator has discarded or visited.
constexpr float kVisited = -99999.0f;

// A hole in the computation frame: top is where the cycle starts cutting (raised to the top of
// material by the generators), bottom the lowest height of the cycle.
struct Hole {
  float x = 0.0f;
  float y = 0.0f;
  float top = 0.0f;
  float bottom = 0.0f;
  bool visited() const { return x == kVisited && y == kVisited && top == kVisited; }
};

using HoleTable = std::vector<Hole>;

// Cycle types (parameter 78).
constexpr float kCircularBoring = 1.0f;
constexpr float kPlainDrilling = 2.0f;
constexpr float kPeckShortRetract = 3.0f;
constexpr float kPeckFullRetract = 4.0f;

// No floor (parameter 17).
constexpr float kNoFloor = sys::kNoHeight;

struct DrillJob {
  int numtool = 0;                // parameter 2, truncated
  float z_offset = 0.0f;          // parameter 3
  float radius = 0.0f;            // parameter 4, or parameter 3 when it is 0
  float radial_step = 0.0f;       // parameter 7
  float chord_tolerance = 0.0f;   // parameter 9
  float floor = kNoFloor;         // parameter 17
  float clearance = 0.0f;         // parameter 18, raised for ramp boring
  float peck_step = 0.0f;         // parameter 19
  float approach = 0.0f;          // parameter 20
  float rotation_parameter = 0.0f;  // parameter 34
  int rotation_sense = -1;        // +1 when parameter 34 is 1
  float depth = 0.0f;             // parameter 38
  float limits_switch = 0.0f;     // parameter 40
  float hole_radius = 0.0f;       // parameter 41
  float ramp_angle = 0.0f;        // parameter 42, degrees
  float z_mode = 0.0f;            // parameter 60
  float cycle_type = 0.0f;        // parameter 78
  float peck_retract = 0.0f;      // parameter 79
  float z_source = 0.0f;          // parameter 101
  float mode_height = 0.0f;       // parameter 109
  float top_z = -99990.0f;        // highest hole top and part top
  float safe_z = 0.0f;            // top Z + clearance
  bool ramp_boring() const { return ramp_angle > 0.0f && ramp_angle < 90.0f; }
};

// The limit contours of a tool limits file (free-format text of segments: a header of four
// numbers and a word, a start point and an end point, x y z each). A contour starts with the
// start point of its first segment and takes every segment's end point; it closes on an end
// point equal to its first point, and the next segment starts a new one. An incomplete
// segment ends the reading.
LimitContours read_limit_contours(const std::string& name, bool& opened);

// Loads the job: the current operation's parameters ($TMP/outil.par), the computation frame
// from the tool view file, the limit contours when parameter 40 asks for them, the holes with
// their tops and bottoms, the part top, the floor rule and the safe Z, which is stored for the
// driving application (outil<N>.zma and entry 41 of the toolpath information file).
// A parameter file that cannot be read or holds only zeros, a tool number beyond the integers,
// a missing drill point file and a missing tool limits file are error reports numbered by the
// status code (the run stops there).
void load_drill_job(DrillJob& job, HoleTable& holes);

// The error report of the cycles (number 100) for values they cannot work with, and stop.
[[noreturn]] void refuse(const std::string& text);

}  // namespace drillcycle
