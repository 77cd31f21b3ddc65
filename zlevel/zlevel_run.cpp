/*
 * Runs a whole Z-level operation, from loading the parameters to the finished tool path file. Each
 * level read from the stream is ordered, linked, extended with passes for its residual peaks and
 * then written, in that order, because every step works on the contours or the sequence left by
 * the one before. Some settings are adjusted along the way and carry over to later levels, as does
 * the writer's last position. The grid and the cutter must stay alive until the last level is
 * written.
 */
#include "zlevel/zlevel_run.h"

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/os_bridge.h"
#include "sys/reports.h"
#include "sys/run_marker.h"
#include "sys/status_codes.h"
#include "zlevel/contour_linking.h"
#include "zlevel/contour_ordering.h"
#include "zlevel/cutter_models.h"
#include "zlevel/level_stream.h"
#include "zlevel/operation_settings.h"
#include "zlevel/operation_setup.h"
#include "zlevel/path_writer.h"
#include "zlevel/peak_classification.h"
#include "zlevel/peak_insertion.h"
#include "zlevel/stock_grid.h"

namespace zlevel {
namespace {

constexpr const char* kDebugSwitch = "debug";
constexpr const char* kGridDump = "piece.res";
constexpr int kGridDumpDirections = 3;

// The boundary contours snap the entry curves that start near them, then the contours that
// follow them do; returns 1 when the second run moved a start.
int snap_entries(Niveau& level, float stepover) {
  Niveau scratch;
  collect_boundary_contours(level, scratch);
  snap_entry_starts(level, scratch, stepover);
  // The second collection must start from an empty set, or the boundary contours would take part
  // again.
  scratch.clear();
  collect_following_contours(level, scratch);
  return snap_entry_starts(level, scratch, stepover);
}

void dump_grid_when_asked() {
  // The mere presence of a file with this name in the working directory asks for the dump; its
  // content is not read.
  std::FILE* f = platform::open_stream(kDebugSwitch, "rb");
  if (f == nullptr) return;
  std::fclose(f);
  platform::con_write("   CREATION de PIECE.RES...  \n");
  const OperationSettings& s = operation_settings();
  const float r = s.tool_radius;
  // The window is the part box widened by the tool radius on each side.
  write_grid_window_paths(kGridDump, s.xmin - r, s.xmax + r, s.ymin - r, s.ymax + r, kGridDumpDirections,
                          kCodeGridDump);
}

}  // namespace

LevelsWritten write_levels(std::FILE*& stream, ToolpathFile& out, int plunge_point_present,
                           int level_file_present) {
  const OperationSettings& s = operation_settings();
  // The settings that the levels change for the rest of the run.
  float z_step = s.z_step, sub_step = s.sub_step, lead_length = s.lead_length;
  const float stepover = s.stepover;
  const float cut_length = s.stepover;

  PathWriter writer(out, s.cutter_index);
  LevelsWritten done;
  // Both are reused for every level and emptied at the end of the loop body.
  Niveau level, residual;
  std::vector<int> order, sequence;
  float previous_z = 0.0f;
  int first_level = 1;
  // Any result but 1 ends the loop; done.end then tells the caller how the stream ended.
  while (read_level(stream, level, residual, &done.end) == 1) {
    ++done.levels;
    platform::con_write(sys::format_text("   Calculation in progress ...  Level %d \r", done.levels));
    const float z = level.z();
    if (done.levels > 1) {
      // With a level file the step is the real drop between levels: from 10 to 8.5 it becomes 1.5.
      // A level that is not lower keeps the step used before.
      if (level_file_present != 0 && previous_z - z > 0.0f) z_step = previous_z - z;
      first_level = 0;
    }
    // A sub-step deeper than the slice would cut below the level.
    if (z_step < sub_step) sub_step = 0.0f;

    order_contours(level, order, stepover);
    rebuild_level(level, order);
    // Only the contours are replaced by rebuilding; the sequence of the previous level has to be
    // emptied here.
    sequence.clear();
    if (level.count() > 2)
      link_contours(level, sequence, stepover, cut_length, s.plunge_x, s.plunge_y);
    else
      link_few_contours(level, sequence, stepover, s.param103);

    // Peaks come after linking because their passes are inserted into a sequence that must already
    // exist.
    if (!residual.is_empty()) {
      PeakPasses passes;
      build_peak_passes(passes, residual, s.tool_radius, s.corner_radius);
      // Radius of the flat bottom of the tool: a radius of 2 with a corner of 0.5 leaves 1.5.
      const float flat = s.tool_radius - s.corner_radius;
      insert_peak_passes(level, sequence, stepover, passes.points, flat, s.param104);
      if (!passes.segments.empty()) insert_segment_passes(level, sequence, stepover, passes.segments, flat);
      if (!passes.polylines.empty()) insert_polyline_passes(level, sequence, stepover, passes.polylines, flat);
    }

    // Once a start has moved, the lead stays 0 for this level and all that follow, as nothing sets
    // it again.
    if (snap_entries(level, stepover) == 1) lead_length = 0.0f;

    LevelInputs in;
    in.stepover = stepover;
    in.tool_radius = s.tool_radius;
    in.corner_radius = s.corner_radius;
    in.approach_height = s.param20;
    in.safety_distance = s.safety_distance;
    in.lead_length = lead_length;
    in.arc_size = s.grid_margin_extra;
    in.z_step = z_step;
    in.sub_step = sub_step;
    in.ramp_angle = s.ramp_angle;
    in.top_offset = s.top_offset;
    in.grid_step = get_grid_step();
    in.first_level = first_level;
    in.plunge_point_present = plunge_point_present;
    in.box = {s.xmin, s.xmax, s.ymin, s.ymax};
    // done.carry goes in and comes back changed, so that the next level can go on from where this
    // one ended.
    write_level(writer, level, sequence, in, done.carry);

    previous_z = z;
    level.clear();
    residual.clear();
  }
  return done;
}

int run_zlevel() {
  sys::trtini(0, kZlevelIdentification);
  std::string toolpath_name, stream_name;
  int plunge_point_present = 0, level_file_present = 0;
  load_parameters(kGridStepSeed, toolpath_name, stream_name, plunge_point_present, level_file_present);
  const OperationSettings& s = operation_settings();
  // Text sent to stdout then shows at once, even when it does not end in a newline.
  std::setvbuf(stdout, nullptr, _IONBF, 0);

  // An end of the program before the tool path is whole leaves the tool's file as it was.
  ToolpathFile out;
  if (out.create(toolpath_name) != sys::kOk) refuse_stream(toolpath_name, "w+");
  out.header(s.tool_radius);

  std::FILE* stream = open_stream(stream_name, "r+b");
  platform::con_write("\n");
  const LevelsWritten done = write_levels(stream, out, plunge_point_present, level_file_present);
  platform::con_write("\n\n");
  // A stream cut inside a level: the tool path holds the levels before it, and says so.
  platform::con_write(level_end_warning(done.end, done.levels + 1));

  // Lifts the tool straight up from its last X and Y to the safety distance above the top.
  out.point(done.carry.last_x, done.carry.last_y, s.top_z + s.safety_distance, kCodeLink);
  // The target is replaced only by this close, so its result decides whether the run produced a
  // tool path.
  if (out.close() != sys::kOk) sys::trterr(sys::kWriteError, "Cannot write the tool path file " + toolpath_name);

  // The dump has to come before free_grid(), while there is still a grid to write.
  dump_grid_when_asked();
  free_grid();
  delete_cutter(s.cutter_index);
  sys::trtfin();
  return 0;
}

}  // namespace zlevel
