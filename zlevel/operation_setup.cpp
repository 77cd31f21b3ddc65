/*
 * Turns the tool's parameter block and a few small text files into the process-wide settings, then
 * builds the stock grid, the cutter and the polyline base. load_parameters runs the steps in a
 * fixed order because later ones use earlier results: the tool number names the tool's files, the
 * level file can replace the Z step, the Z step enters the top height, and the box and radii size
 * the grid and the cutter. The text readers share scan_numbers and return status codes, so the
 * caller decides whether a failure means a default, a warning or nothing.
 */
#include "zlevel/operation_setup.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cam/part_boxes.h"
#include "cam/polyline_base.h"
#include "cam/tool_heights.h"
#include "cam/tool_parameters.h"
#include "cam/units.h"
#include "platform/console.h"
#include "platform/exit_handlers.h"
#include "platform/os_bridge.h"
#include "sys/expansion.h"
#include "sys/frames.h"
#include "sys/numbered_units.h"
#include "sys/reports.h"
#include "sys/run_marker.h"
#include "sys/status_codes.h"
#include "sys/text_helpers.h"
#include "sys/tool_names.h"
#include "zlevel/cutter_models.h"
#include "zlevel/operation_settings.h"
#include "zlevel/stock_grid.h"

namespace zlevel {
namespace {

// Parameters of the block that the set-up reads.
constexpr int kParamTool = 2;
constexpr int kParamCorner = 3;
constexpr int kParamRadius = 4;
constexpr int kParamStepover = 7;
constexpr int kParam9 = 9;
constexpr int kParamTopOffset = 10;
constexpr int kParamSafety = 18;
constexpr int kParamZStep = 19;
constexpr int kParam20 = 20;
constexpr int kParamRampAngle = 42;
constexpr int kParamSubStep = 79;
constexpr int kParam103 = 103;
constexpr int kParam104 = 104;
constexpr int kParamGridMargin = 105;

constexpr int kViewFrameSlot = 3;
constexpr float kGridMarginRadii = 2.5f;
constexpr float kCutterTolerance = 0.1f;
constexpr int kNameLength = 1024;

// unique_ptr skips its deleter for a null pointer, so a failed open never reaches fclose.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File open_text(std::string_view name) { return File(platform::open_stream(name, "rb")); }

// Up to count numbers as "%f" reads them, stopping at the first that cannot be read or is not
// finite; returns how many were read.
int scan_numbers(std::FILE* file, float* out, int count) {
  // The count is tested first, which keeps the write inside out. A value that is not finite is
  // stored but not counted, so callers use the numbers only after checking the returned count.
  int got = 0;
  while (got < count && std::fscanf(file, "%f", &out[got]) == 1 && std::isfinite(out[got])) ++got;
  return got;
}

// A name resolved by rechfic, without its trailing blanks (a file still to be made is no
// error).
std::string resolved(std::string_view name) {
  std::array<char, kNameLength> buffer;
  int status = 0;
  sys::rechfic(name, buffer, status);
  return std::string(sys::trimmed(std::string_view(buffer.data(), buffer.size())));
}

// Parameters are numbered from 1, so number 19 sits at index 18. The index is not checked: the
// block must hold at least 105 values, the highest number asked for here.
float parameter(const std::vector<float>& values, int number) {
  return values[static_cast<size_t>(number - 1)];
}

std::string parameter_file_name() {
  std::array<char, kNameLength> name;
  sys::nomout(0, name, ".par");
  return std::string(sys::trimmed(std::string_view(name.data(), name.size())));
}

void read_parameter_block(std::vector<float>& values, std::vector<char>& texts) {
  int count = 0, text_length = 0;
  cam::fort2c(count, text_length);
  values.assign(static_cast<size_t>(count), 0.0f);
  // The texts form one blank-filled run of count fields, each text_length characters long.
  texts.assign(static_cast<size_t>(count) * static_cast<size_t>(text_length), ' ');
  const int status = cam::lipar0_status(values, texts, text_length);
  if (status == sys::kOk) return;
  const std::string file = parameter_file_name();
  sys::trterr(status, status == sys::kFileMissing ? "Cannot open the parameter file " + file
                                                  : "Cannot read the parameter file " + file);
}

void copy_view_file(const std::string& view_name) {
  static constexpr const char* kCopy = "piece.mul";
  // Only a failed write is reported; a missing view file passes silently.
  if (copy_file_bytes(view_name, kCopy) == sys::kWriteError)
    sys::warn(sys::format_text("cannot write %s", kCopy));
}

void read_plunge_point(OperationSettings& s, int numtool, int& present) {
  std::vector<FramePoint> points;
  present = 0;
  // The defaults go in first, so a missing file, or one without a full triple, leaves them
  // standing with present at 0.
  s.plunge_x = kDefaultPlungeX;
  s.plunge_y = kDefaultPlungeY;
  if (read_drill_points(sys::tool_file_path(numtool, ".per"), points) != sys::kOk || points.empty()) return;
  float z = 0.0f;
  // Only the first point of the file is used, and its converted Z is dropped.
  cad_to_calcul(points[0].x, points[0].y, points[0].z, s.plunge_x, s.plunge_y, z);
  present = 1;
}

void read_machining_box(OperationSettings& s) {
  std::array<float, 6> box{};
  int status = 0;
  cam::boxpar(2, box, status);  // a part that cannot be read leaves the running box
  s.xmin = box[0], s.xmax = box[1], s.ymin = box[2], s.ymax = box[3], s.zmin = box[4], s.zmax = box[5];
  // Needs the final Z step, so the level file must be read before this. With zmax 50, a Z step of
  // 2 and an offset of 0.5 the top is 52.5.
  s.top_z = s.zmax + s.z_step + s.top_offset;

  const std::string name = resolved("$TMP/ugv.dim");
  BoxFileRanges ranges;
  if (read_box_file(name, ranges) != sys::kOk) {
    sys::warn(sys::format_text("cannot read the box of the level stream in %s: the part box is kept",
                               name.c_str()));
    return;
  }
  // Z keeps the part's range, since the box file carries X and Y only.
  widen_by_box_file(ranges, s.xmin, s.xmax, s.ymin, s.ymax);
}

}  // namespace

// The second test works on the step left by the first, and equality also shrinks it. Seed 1,
// radius 0.8 and stepover 0.3 give 0.4, then 0.075; seed 1, radius 5 and stepover 1 give 0.25.
float grid_step(float seed, float tool_radius, float stepover) {
  float step = seed;
  if (!(tool_radius > step)) step = tool_radius / 2.0f;
  if (!(stepover > step)) step = stepover / 4.0f;
  return step;
}

int read_level_file(std::string_view name, float& z_step) {
  File file = open_text(name);
  if (!file) return sys::kFileMissing;
  float v[3];
  if (scan_numbers(file.get(), v, 3) != 3) return sys::kReadError;
  // Written only once all three numbers are read, so a failure leaves the caller's value intact.
  z_step = v[2];
  return sys::kOk;
}

int read_drill_points(std::string_view name, std::vector<FramePoint>& points) {
  points.clear();
  File file = open_text(name);
  if (!file) return sys::kFileMissing;
  // An incomplete last group is dropped: seven numbers give two points.
  float v[3];
  while (scan_numbers(file.get(), v, 3) == 3) points.push_back({v[0], v[1], v[2]});
  return sys::kOk;
}

int read_box_file(std::string_view name, BoxFileRanges& ranges) {
  File file = open_text(name);
  if (!file) return sys::kFileMissing;
  float v[4];
  if (scan_numbers(file.get(), v, 4) != 4) return sys::kReadError;
  ranges = {v[0], v[1], v[2], v[3]};
  return sys::kOk;
}

void widen_by_box_file(const BoxFileRanges& r, float& xmin, float& xmax, float& ymin, float& ymax) {
  // One wider axis replaces both. A box of 100 by 50 against file ranges 110 to -10 and 0 to 40
  // takes X from -10 to 110 and also the narrower Y of 0 to 40.
  if (!(std::fabs(r.x2 - r.x1) > std::fabs(xmax - xmin)) && !(std::fabs(r.y2 - r.y1) > std::fabs(ymax - ymin)))
    return;
  xmin = std::fmin(r.x1, r.x2);
  xmax = std::fmax(r.x1, r.x2);
  ymin = std::fmin(r.y1, r.y2);
  ymax = std::fmax(r.y1, r.y2);
}

int copy_file_bytes(std::string_view from, std::string_view to) {
  File source(platform::open_stream(from, "rb"));
  if (!source) return sys::kFileMissing;
  const std::string target(to);
  // The process id keeps two runs copying to the same target from sharing a scratch file.
  const std::string scratch = target + "." + std::to_string(platform::process_id()) + ".new";
  File copy(platform::open_stream(scratch, "wb"));
  if (!copy) return sys::kWriteError;
  std::array<char, 4096> chunk;
  bool ok = true;
  size_t n;
  while (ok && (n = std::fread(chunk.data(), 1, chunk.size(), source.get())) > 0)
    ok = std::fwrite(chunk.data(), 1, n, copy.get()) == n;
  // fread returns 0 at the end of the file and on an error alike; ferror tells them apart.
  ok = ok && !std::ferror(source.get());
  // Closing can still fail while buffered bytes are written out, so its result counts. It stands
  // left of the && to run even after an earlier failure, and release keeps the deleter from
  // closing the stream twice.
  ok = std::fclose(copy.release()) == 0 && ok;
  if (!ok || platform::rename_file(scratch, target) != 0) {
    platform::remove_file(scratch);
    return sys::kWriteError;
  }
  return sys::kOk;
}

void load_parameters(float grid_step_seed, std::string& toolpath_name, std::string& level_stream_name,
                     int& plunge_point_present, int& level_file_present) {
  platform::con_flush();
  std::setvbuf(stdout, nullptr, _IONBF, 0);

  std::vector<float> p;
  std::vector<char> texts;
  read_parameter_block(p, texts);
  OperationSettings& s = operation_settings();
  s = OperationSettings{};

  // The tool identifier m * 10000 + n must be an integer for the tool's file names.
  const float tool = parameter(p, kParamTool);
  // Converting a float outside the int range is undefined, hence the limit of 2 to the power 31.
  // The negated comparison also catches NaN.
  if (!(std::fabs(tool) < 2147483648.0f))
    sys::trterr(sys::kBadFormat, "Bad tool number in the parameter file " + parameter_file_name());
  s.numtool = static_cast<int>(tool);
  float scale = 1.0f;
  cam::unifac(scale);

  const std::string view_name = sys::tool_file_path(s.numtool, ".mul");
  sys::rep_define_scaled(kViewFrameSlot, scale, view_name);  // a missing view file leaves the frame undefined
  copy_view_file(view_name);

  s.corner_radius = parameter(p, kParamCorner);
  s.tool_radius = parameter(p, kParamRadius);
  // With parameter 3 at 5 and parameter 4 at 0 the radius becomes 5, and the flat radius passed to
  // iniout below is 0.
  if (s.tool_radius == 0.0f) s.tool_radius = s.corner_radius;
  platform::con_write(sys::format_text(" *** numtool : %d  *** \n", s.numtool));
  platform::con_write(sys::format_text(" *** rayon : %10.3f  rayon de coin : %10.3f *** \n",
                                       static_cast<double>(s.tool_radius), static_cast<double>(s.corner_radius)));

  s.safety_distance = parameter(p, kParamSafety);
  s.param20 = parameter(p, kParam20);
  s.stepover = parameter(p, kParamStepover);
  s.z_step = parameter(p, kParamZStep);
  s.sub_step = parameter(p, kParamSubStep);
  s.param9 = parameter(p, kParam9);
  s.top_offset = parameter(p, kParamTopOffset);

  level_file_present = 0;
  // Must follow the reading of parameter 19, which it overwrites. A file that opens but lacks
  // three numbers still counts as present, and the Z step then stays at parameter 19.
  if (read_level_file(sys::tool_file_path(s.numtool, ".niv"), s.z_step) != sys::kFileMissing)
    level_file_present = 1;

  s.ramp_angle = parameter(p, kParamRampAngle);
  s.grid_margin_extra = parameter(p, kParamGridMargin);
  s.lead_length = s.stepover / 2.0f;

  read_machining_box(s);

  const float step = grid_step(grid_step_seed, s.tool_radius, s.stepover);
  // A radius of 5 and a parameter 105 of 2 give a margin of 14.5 around the box.
  const float margin = kGridMarginRadii * s.tool_radius + s.grid_margin_extra;
  if (create_grid(step, s.xmin, s.xmax, s.ymin, s.ymax, margin, s.zmin) != 0) {
    platform::con_write(" Pb lors de la creation de la grille \n ");
    platform::exit_program(-1);
  }
  fill_grid_box(s.top_z);

  // The cutter takes the radii as read: a ball end is parameter 4 of 0.
  s.cutter_index = create_cutter(parameter(p, kParamCorner), parameter(p, kParamRadius), s.top_z - s.zmin,
                                 kCutterTolerance);
  if (s.cutter_index < 0) {
    platform::con_write(" Pb lors de la creation de l'outil \n ");
    platform::exit_program(-1);
  }

  read_plunge_point(s, s.numtool, plunge_point_present);

  toolpath_name = sys::tool_file_path(s.numtool, ".res");
  level_stream_name = resolved("$TMP/ugv.bin");

  const int unit = sys::lunlib();
  int status = 0;
  // A failure here does not end the set-up: the tool-height initialisation is skipped and the
  // remaining parameters are still stored.
  cam::chgbas(unit, unit + 1, status);
  // The tool-height queries take the flat radius of the torus: none for a ball.
  if (status == sys::kOk) cam::iniout(s.corner_radius, s.tool_radius - s.corner_radius, s.numtool);

  s.param103 = parameter(p, kParam103);
  s.param104 = parameter(p, kParam104);
}

}  // namespace zlevel
