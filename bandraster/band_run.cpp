#include "bandraster/band_run.h"

#include <cmath>
#include <string>

#include "bandraster/band_raster.h"
#include "bandraster/curve_sampler.h"
#include "bandraster/frames_by_name.h"
#include "cam/global_transform.h"
#include "cam/units.h"
#include "platform/console.h"
#include "platform/unit_io.h"
#include "sys/expansion.h"
#include "sys/markers.h"
#include "sys/numbered_units.h"
#include "sys/run_marker.h"
#include "sys/text_helpers.h"

namespace bandraster {
namespace {

constexpr const char* kProgramLine = "@(#)offsetc\t1.2 4/26/99  VERSION ";
constexpr float kSagitta = 0.02f;
constexpr int kTextUnit = 10;
constexpr int kUnitX = 12;
constexpr int kUnitY = 14;
constexpr int kComputationFrame = 3;
constexpr int kErrorNumber = 100;

// Opens a text file of the zone on unit 10 (iomode 1 read, 2 create), stopping when it
// cannot be opened.
void open_text(std::string_view name, int iomode) {
  int ierr = 0;
  sys::ouvseq(kTextUnit, name, iomode, ierr);
  if (ierr != 0) platform::plain_stop();
}

void write_text_file(std::string_view name, platform::OutItems items) {
  open_text(name, 2);
  platform::write_list(kTextUnit, items);
  platform::close_unit(kTextUnit);
}

// Whether the raster lines over lo..hi (as the band raster places them) stay apart in single
// precision: where a step no longer moves a line's coordinate, every later line would be
// written at the same place again.
bool lines_apart(float lo, float hi, float r, float step) {
  const float start = lo - r + 0.02f, end = hi + r - 0.02f;
  if (!(end >= start)) return true;  // no line at all
  return start + step != start && end + step != end;
}

void open_pass_file(int unit, std::string_view name, float r) {
  int ierr = 0;
  sys::opensu(unit, name, 2, ierr);
  write_pass_header(unit, r);
}

}  // namespace

int read_contour_file(std::string_view name, std::vector<float>& x, std::vector<float>& y, std::vector<float>& z,
                      int capacity) {
  std::string resolved(200, ' ');
  int st = 0;
  sys::rechfic(name, resolved, st);
  float scale = 1.0f;
  cam::unifac(scale);
  std::vector<CurvePoint> points;
  const int status = trtcrv(scale, resolved, capacity, points, 0.01f);
  x.clear(), y.clear(), z.clear();
  for (const CurvePoint& p : points) {
    float q[3] = {p[0], p[1], p[2]};
    if (p[2] < 50000.0f) cam::repcal(p[0], p[1], p[2], q[0], q[1], q[2], 1);
    x.push_back(q[0]);
    y.push_back(q[1]);
    z.push_back(q[2]);
  }
  return status;
}

float raster_step(float r) {
  const float e = 2.0f * std::sqrt(r * r - (r - kSagitta) * (r - kSagitta));
  return std::min(e, 1.0f);
}

int raster_points(float step) { return step >= 0.5f ? 200 : step >= 0.2f ? 10 : 5; }

int offsetc() {
  sys::set_fixed(sys::kvnsccs(), kProgramLine);

  open_text("$TMP/rayon", 1);
  float r = 0.0f;
  if (platform::read_list(kTextUnit, {r}, platform::Handle::all) != platform::kIoOk) r = 0.0f;
  platform::close_unit(kTextUnit, platform::CloseStatus::remove);
  // At 0.01 or less the step's chord has no real length (its sagitta 0.02 reaches the
  // diameter); a file without a number gives no radius either.
  if (!(r > 0.01f) || !std::isfinite(r)) sys::trterr(kErrorNumber, "rayon : radius not above 0.01");

  if (!sys::fexist("$TMP/c0")) platform::plain_stop();
  std::vector<float> raw_x, raw_y, raw_z;
  const int read = read_contour_file("$TMP/c0", raw_x, raw_y, raw_z, kBoundaryCapacity);
  if (read == kCurvesNotOpened) platform::plain_stop();
  // A band of the part of the boundary that the list holds would pass for the whole band.
  if (read == kCurvesListFull) sys::trterr(kErrorNumber, "c0 : more than 10000 boundary points");

  float unit_scale = 1.0f;
  cam::unifac(unit_scale);
  int slot = kComputationFrame, status = 0;
  defrpne(slot, unit_scale, "$TMP/bin.trn", status);

  const std::size_t n = raw_x.size();
  std::vector<float> x(n), y(n);
  float xmin = 1.0e7f, xmax = -1.0e7f, ymin = 1.0e7f, ymax = -1.0e7f;
  for (std::size_t i = 0; i < n; ++i) {
    float cz = 0.0f;
    cam::repcal(raw_x[i], raw_y[i], raw_z[i], x[i], y[i], cz, 1);
    if (raw_x[i] >= sys::kUndefinedThreshold) {
      x[i] = y[i] = kPassSeparator;
      continue;
    }
    if (x[i] < xmin) xmin = x[i];
    if (x[i] > xmax) xmax = x[i];
    if (y[i] < ymin) ymin = y[i];
    if (y[i] > ymax) ymax = y[i];
  }

  const float step = raster_step(r);
  if (!lines_apart(xmin, xmax, r, step) || !lines_apart(ymin, ymax, r, step))
    sys::trterr(kErrorNumber, "c0 : boundary too large for the raster step");
  write_text_file("$TMP/opt01", {step});
  write_text_file("$TMP/dmax.dat", {kSagitta, raster_points(step)});
  write_text_file("$TMP/indice.dat", {1});

  open_pass_file(kUnitX, "$TMP/diff1.res", r);
  open_pass_file(kUnitY, "$TMP/diff2.res", r);
  std::vector<BandPoint> unused_x, unused_y;
  band_raster(static_cast<int>(n), x.data(), y.data(), xmin, xmax, ymin, ymax, r, step, kUnitX, kUnitY, unused_x,
              unused_y);
  platform::close_unit(kUnitX);
  platform::close_unit(kUnitY);
  return 0;
}

}  // namespace bandraster
