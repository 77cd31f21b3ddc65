#pragma once
// The set-up of one Z-level run: the operation's tool parameters, the tool's view frame, the
// optional level and plunge point files, the machining box from the part model and the box
// file of the level stream, the stock height grid, the cutter and the polyline base; and the
// readers of those small text files. Every reader takes numbers as "%f" does, lines ending in
// CR LF or LF; a value that is not finite counts as one that cannot be read.
#include <string>
#include <string_view>
#include <vector>

#include "zlevel/work_frame.h"

namespace zlevel {

// The grid step seed the run passes.
constexpr float kGridStepSeed = 1.0f;

// The plunge point when no plunge point file gives one.
constexpr float kDefaultPlungeX = -722.0f;
constexpr float kDefaultPlungeY = 100.0f;

// Fills operation_settings() and leaves the stock grid, the cutter and the polyline base
// ready; prints the tool number line and the radius line. toolpath_name := the tool's ".res"
// file; level_stream_name := "$TMP/ugv.bin" resolved; plunge_point_present := 1 when the
// plunge point file gave a point; level_file_present := 1 when the level file could be
// opened. The view file is copied to piece.mul in the current directory.
// Ends the program when it cannot go on: a parameter file that cannot be opened or read, or
// whose tool number is no integer, is an error report (trterr, exit status 0, the run marker
// left); a grid or cutter that cannot be created prints its message and exits with -1.
// A box file that cannot be read keeps the part box, with a warning.
void load_parameters(float grid_step_seed, std::string& toolpath_name, std::string& level_stream_name,
                     int& plunge_point_present, int& level_file_present);

// The grid step: the seed; tool_radius / 2 when the radius is not above it; then stepover / 4
// when the stepover is not above the step so far.
float grid_step(float seed, float tool_radius, float stepover);

// Level file outil<N>.niv: z_step := the third of its first three numbers. 0; sys::kFileMissing
// when it cannot be opened; sys::kReadError when it does not begin with three numbers
// (z_step is then left alone).
int read_level_file(std::string_view name, float& z_step);

// Drill point file outil<N>.per: points := every triple X Y Z (model frame) up to the first
// group of three that cannot be read. 0, or sys::kFileMissing when it cannot be opened
// (points empty).
int read_drill_points(std::string_view name, std::vector<FramePoint>& points);

// Box file $TMP/ugv.dim: the X range, then the Y range, as written.
struct BoxFileRanges {
  float x1 = 0.0f, x2 = 0.0f;
  float y1 = 0.0f, y2 = 0.0f;
};

// 0; sys::kFileMissing when it cannot be opened; sys::kReadError when it holds fewer than four
// numbers.
int read_box_file(std::string_view name, BoxFileRanges& ranges);

// When either range of the box file is wider than the box's, the box's X and Y ranges become
// those of the file, each pair taken as its least and greatest value.
void widen_by_box_file(const BoxFileRanges& ranges, float& xmin, float& xmax, float& ymin, float& ymax);

// Copies a file byte for byte; the target is written beside itself and renamed over it. 0;
// sys::kFileMissing when the source cannot be opened (nothing is written); sys::kWriteError
// when the copy cannot be written (the old target stays).
int copy_file_bytes(std::string_view from, std::string_view to);

}  // namespace zlevel
