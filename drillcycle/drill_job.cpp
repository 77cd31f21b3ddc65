/*
 * Turns the numbered tool parameters and the drill point file into the DrillJob and HoleTable that
 * the cycle generators work from. load_drill_job does this in a fixed order, because the tool
 * number names the other files and the safe Z needs the final top Z and clearance. The limit
 * contours, when asked for, are read before the points, so that points outside them do not enter
 * the table. A missing or unusable input ends in an error report, not in a partly filled job.
 */
#include "drillcycle/drill_job.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

#include "cam/part_boxes.h"
#include "cam/tool_files.h"
#include "cam/tool_parameters.h"
#include "cam/units.h"
#include "platform/os_bridge.h"
#include "sys/frames.h"
#include "sys/run_marker.h"
#include "sys/status_codes.h"
#include "sys/text_helpers.h"
#include "sys/tool_names.h"
#include "zlevel/operation_setup.h"
#include "zlevel/work_frame.h"

namespace drillcycle {
namespace {

constexpr int kErrorNumber = 100;
constexpr int kComputationSlot = 3;
constexpr int kPartBoxWithStock = 2;

// Owns the file handle for its scope, so each return path of a reader closes it. Copying is
// deleted because two owners would close the same handle twice. The handle is null when the open
// failed.
struct Stream {
  std::FILE* file = nullptr;
  explicit Stream(const std::string& name) : file(platform::open_stream(name, "r")) {}
  ~Stream() {
    if (file != nullptr) std::fclose(file);
  }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
};

// The %f conversion also accepts texts such as nan and inf, hence the finite test; such a point
// ends the reading like an incomplete one.
bool read_point(std::FILE* f, float& x, float& y, float& z) {
  return std::fscanf(f, "%f %f %f", &x, &y, &z) == 3 && std::isfinite(x) && std::isfinite(y) &&
         std::isfinite(z);
}

// The segment header: four numbers and a word, whose values are not used.
bool read_segment_header(std::FILE* f) {
  float v[4];
  // A suppressed %*s does not add to the fscanf count, so four numbers without the word would also
  // return 4. %n is reached only after the word has matched, and end staying at -1 reveals the
  // missing word.
  int end = -1;
  const int got = std::fscanf(f, "%f %f %f %f %*s%n", &v[0], &v[1], &v[2], &v[3], &end);
  return got == 4 && end >= 0;
}

std::string tool_file(int numtool, const char* extension) {
  return sys::tool_file_path(numtool, extension);
}

std::string parameter_file_name() {
  std::array<char, 1024> name;
  sys::nomout(0, name, ".par");
  return std::string(sys::trimmed(std::string_view(name.data(), name.size())));
}

}  // namespace

void refuse(const std::string& text) { sys::trterr(kErrorNumber, text); }

LimitContours read_limit_contours(const std::string& name, bool& opened) {
  LimitContours contours;
  Stream in(name);
  opened = in.file != nullptr;
  if (!opened) return contours;
  bool open_contour = false;
  float sx, sy, sz, ex, ey, ez;
  // The start point of a later segment is read to keep the place in the text but is not compared
  // with the previous end point.
  while (read_segment_header(in.file) && read_point(in.file, sx, sy, sz) &&
         read_point(in.file, ex, ey, ez)) {
    if (!open_contour) {
      contours.push_back({{sx}, {sy}});
      open_contour = true;
    }
    Contour& c = contours.back();
    c.x.push_back(ex);
    c.y.push_back(ey);
    // The closing test is exact, so both texts must parse to the same floats. The closing point
    // stays in the list: a square of four segments gives five points, the first equal to the last.
    if (ex == c.x[0] && ey == c.y[0]) open_contour = false;
  }
  return contours;
}

void load_drill_job(DrillJob& job, HoleTable& holes) {
  int count = 0, text_length = 0;
  cam::fort2c(count, text_length);
  std::vector<float> values(static_cast<std::size_t>(count), 0.0f);
  std::vector<char> texts(static_cast<std::size_t>(count) * static_cast<std::size_t>(text_length), ' ');
  // A block that was not read, or one of zeros (an empty file), would give lengths of 0 that
  // the cycles divide by.
  const int status = cam::lipar0_status(values, texts, text_length);
  if (status != sys::kOk)
    sys::trterr(status, (status == sys::kFileMissing ? "Cannot open the parameter file "
                                                     : "Cannot read the parameter file ") +
                            parameter_file_name());
  if (std::all_of(values.begin(), values.end(), [](float v) { return v == 0.0f; }))
    sys::trterr(sys::kBadFormat, "No tool parameters in the parameter file " + parameter_file_name());
  // Takes the parameter number counted from 1, so p(2) is values[1].
  auto p = [&](int k) { return values[static_cast<std::size_t>(k - 1)]; };

  // The tool identifier must be an integer for the tool's file names.
  if (!(std::fabs(p(2)) < 2147483648.0f))
    sys::trterr(sys::kBadFormat, "Bad tool number in the parameter file " + parameter_file_name());
  // The negated comparison above also stops on a NaN, so this cast stays within the integer range.
  job.numtool = static_cast<int>(p(2));
  job.z_offset = p(3);
  job.radius = p(4) != 0.0f ? p(4) : p(3);
  job.radial_step = p(7);
  job.chord_tolerance = p(9);
  job.floor = p(17);
  job.clearance = p(18);
  job.peck_step = p(19);
  job.approach = p(20);
  job.rotation_parameter = p(34);
  job.rotation_sense = p(34) == 1.0f ? 1 : -1;
  job.depth = p(38);
  job.limits_switch = p(40);
  job.hole_radius = p(41);
  job.ramp_angle = p(42);
  job.z_mode = p(60);
  job.cycle_type = p(78);
  job.peck_retract = p(79);
  job.z_source = p(101);
  job.mode_height = p(109);

  // The computation frame; a missing view file leaves the frame table as it was.
  float scale = 1.0f;
  cam::unifac(scale);
  sys::rep_define_scaled(kComputationSlot, scale, tool_file(job.numtool, ".mul"));

  const bool use_limits = job.limits_switch != 0.0f;
  LimitContours limits;
  if (use_limits) {
    const std::string name = tool_file(job.numtool, ".lim");
    bool opened = false;
    limits = read_limit_contours(name, opened);
    if (!opened) sys::trterr(sys::kFileMissing, "Cannot open the tool limits file " + name);
  }

  const std::string per = tool_file(job.numtool, ".per");
  std::vector<zlevel::FramePoint> points;
  if (zlevel::read_drill_points(per, points) != sys::kOk)
    sys::trterr(sys::kFileMissing, "Cannot open the drill point file " + per);
  holes.clear();
  holes.reserve(points.size());
  for (const zlevel::FramePoint& point : points) {
    // The test uses the coordinates as read, before their conversion to the computation frame.
    // Skipped points get no entry, so a hole's index counts kept holes only.
    if (use_limits && point_in_contours(point.x, point.y, limits) != 1) continue;
    Hole h;
    zlevel::cad_to_calcul(point.x, point.y, point.z, h.x, h.y, h.top);
    if (job.z_offset != 0.0f) h.top = h.top + job.z_offset;
    // Must come before the next line replaces the top, so that the depth counts from the drill
    // point. With point Z 10, no offset, depth 4 and mode height 12, the bottom is 6 and the top
    // becomes 12.
    h.bottom = h.top - job.depth;
    if (job.z_source == 1.0f && job.z_mode == 6.0f) h.top = job.z_offset + job.mode_height;
    job.top_z = std::max(job.top_z, h.top);
    holes.push_back(h);
  }

  // The generators can later raise tops to the mode height in these modes, so the top Z has to
  // cover it already.
  if ((job.z_source == 2.0f && job.z_mode == 6.0f) || job.z_mode == 7.0f)
    job.top_z = std::max(job.top_z, job.z_offset + job.mode_height);

  // The first ramp level starts its helix one peck step above the hole top and enters it an
  // approach higher, so the clearance must span both. With clearance 4, approach 2 and peck step
  // 3, 4 is below 5 and the clearance becomes 9.
  if (job.ramp_boring() && job.clearance < job.approach + job.peck_step)
    job.clearance = job.clearance + job.approach + job.peck_step;

  std::array<float, 6> box{};
  int box_status = 0;
  cam::boxpar(kPartBoxWithStock, box, box_status);
  job.top_z = std::max(job.top_z, box[5]);

  if (job.cycle_type != kCircularBoring && job.floor != kNoFloor) {
    for (Hole& h : holes) {
      // Bottoms carry the Z offset and the floor does not, so it is taken off for the test and put
      // back in the result. With offset 1, floor -5 and bottom -7, -8 is below -5 and the bottom
      // becomes -4. A top left under the new bottom is lifted to it.
      if (h.bottom - job.z_offset < job.floor) {
        h.bottom = job.z_offset + job.floor;
        if (h.top < h.bottom) h.top = h.bottom;
      }
    }
  }

  // Computed last, after the changes to the top Z and the clearance above.
  job.safe_z = job.top_z + job.clearance;
  int stored = 0;
  cam::eczsec(job.numtool, job.safe_z, stored);
}

}  // namespace drillcycle
