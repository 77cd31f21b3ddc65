/*
 * Reads the polyline base row by row and keeps in memory the rows that meet a window, with their
 * facets converted for the drops. inibase must run first: it opens the source files, finds the
 * last row and the value count, then passes each row through read_row, boxrep, copy_facets and
 * add_window_row. Everything is held in base_window_state. Readers then take a row from lirwin and
 * walk its facets with lirfcm from start up to end, while lirrow goes back to the source file that
 * inibase left open.
 */
#include "drillcycle/base_window.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>

#include "cam/global_transform.h"
#include "cam/part_model.h"
#include "cam/polyline_base.h"
#include "cam/stored_integers.h"
#include "cam/units.h"
#include "drillcycle/base_drop.h"
#include "drillcycle/drill_job.h"
#include "drillcycle/dynamic_arrays.h"
#include "drillcycle/typed_records.h"
#include "platform/console.h"
#include "platform/os_bridge.h"
#include "sys/expansion.h"
#include "sys/frames.h"
#include "sys/markers.h"
#include "sys/record_files.h"
#include "sys/status_codes.h"
#include "sys/text_helpers.h"
#include "utils/progress_bar.h"

namespace drillcycle {
namespace {

constexpr int kModelSlot = 1;
constexpr int kRowFields = 15;
constexpr int kRowInts = 2;   // start, end
constexpr int kRowReals = 7;  // the box, the length
constexpr int kValueRoom = 101;
constexpr float kUndefined = sys::kUndefinedThreshold;
const char kSourceDim[] = "$KVNZONE/base.dim";
const char kSourceRes[] = "$KVNZONE/base.res";
const char kScratchDim[] = "$TMP/base.dim";
const char kScratchRes[] = "$TMP/base.res";

// row_index and row_values are parallel: row i of both describes the same window row. The copy is
// a single column filled from 1 to used, so a facet's values lie one after the other.
struct BaseWindowState {
  int unit_dim = 0;  // the source files, kept open
  int unit_res = 0;
  int scratch_dim = 0;
  int scratch_res = 0;
  float scale = 1.0f;
  int values = 0;  // V, the values of base.res
  int row_count = 0;
  int used = 0;  // values in the copy
  IntArray row_index;
  RealArray row_values;
  RealArray copy;
  int last_entity = -1;  // the catalogue entity lirrow read last, and whether it is in use
  bool last_in_use = false;
};
BaseWindowState base_window_state;

// Unit 0 means not open, and each unit is set back to 0, so a second call does nothing.
void close_files() {
  BaseWindowState& st = base_window_state;
  int status = 0;
  for (int* unit : {&st.unit_dim, &st.unit_res, &st.scratch_dim, &st.scratch_res}) {
    if (*unit != 0) sys::fbclos(*unit, status);
    *unit = 0;
  }
}

std::string expanded(std::string_view name) {
  std::array<char, 384> buffer;
  int status = 0;
  sys::expnam(name, buffer, status);
  return std::string(sys::trimmed(std::string_view(buffer.data(), buffer.size())));
}

// Remembers one entity, so consecutive rows of the same entity cost one catalogue read. The answer
// is set to false before the read, so an entity that is too low or cannot be read counts as not in
// use.
bool entity_in_use(int entity) {
  BaseWindowState& st = base_window_state;
  if (entity == st.last_entity) return st.last_in_use;
  st.last_entity = entity;
  st.last_in_use = false;
  if (entity < cam::kFirstEntity) return false;
  std::array<float, 12> record{};
  int status = 0;
  cam::lirbas(entity, record, status);
  st.last_in_use = status == 0 && cam::nearest_int(record[cam::kFieldState - 1]) == cam::kStateInUse;
  return st.last_in_use;
}

// The copy emptied after a failure.
void reset_copy() {
  // The source files stay open, so lirrow still works after the copy is emptied.
  BaseWindowState& st = base_window_state;
  frerea(st.copy);
  freint(st.row_index);
  frerea(st.row_values);
  st.row_count = 0;
  st.used = 0;
}

void fail() {
  platform::con_list("erreur dans inibase");
  platform::pause_program();
}

// Appends the value to the copy, which grows when rows share facets and the copy passes the
// room that the value count gave it.
bool append(float v) {
  BaseWindowState& st = base_window_state;
  if (st.used == st.copy.rows()) {
    // With 301 values in a full copy, the new room is 301 + 150 + 101 = 552.
    const std::int64_t more = std::min<std::int64_t>(st.used + st.used / 2 + kValueRoom, INT_MAX);
    if (more == st.used || !st.copy.grow(static_cast<int>(more))) return false;
  }
  st.copy.at(++st.used, 1) = v;
  return true;
}

float source_value(int k, int& status) {
  float v = 0.0f;
  lir1r(base_window_state.unit_res, k, v, status);
  return v;
}

// Copies the facets of a source row from start up to end, each converted into the
// computation frame. A facet that does not lie within base.res ends the row's copy. Returns
// false when the copy cannot grow.
bool copy_facets(const BaseWindowRow& row) {
  BaseWindowState& st = base_window_state;
  int position = row.start;
  int status = 0;
  while (position < row.end) {
    // The whole facet is checked before anything is appended, so a bad one leaves no partial facet
    // behind. With n = 3 at position 1 it fills values 1 to 13, and the next facet starts at 14.
    const int n = cam::truncated_int(source_value(position, status));
    if (status != sys::kOk || n < 0 ||
        static_cast<std::int64_t>(position) + 3 + 3 * static_cast<std::int64_t>(n) > st.values)
      return true;
    float normal[3], converted[3];
    for (int k = 0; k < 3; ++k) normal[k] = source_value(position + 1 + k, status);
    sys::vcvcal(kModelSlot, normal, converted, status);
    if (!append(static_cast<float>(n))) return false;
    // Only the normal is divided by the scale; the points are stored as repcal returns them.
    for (float c : converted)
      if (!append(c / st.scale)) return false;
    int k = position + 4;
    for (int p = 0; p < n; ++p, k += 3) {
      float x = source_value(k, status), y = source_value(k + 1, status), z = source_value(k + 2, status);
      // A break point is recognised by its large x, which a conversion could change.
      if (x < kUndefined) cam::repcal(x, y, z, x, y, z, kModelSlot);
      if (!append(x) || !append(y) || !append(z)) return false;
    }
    position = k;
  }
  return true;
}

// No bounds check is needed: inibase sizes both tables for all source rows and adds each at most
// once.
void add_window_row(int start, int end, const float* box, float length) {
  BaseWindowState& st = base_window_state;
  const int i = ++st.row_count;
  st.row_index.at(i, 1) = start;
  st.row_index.at(i, 2) = end;
  std::copy(box, box + 6, st.row_values.row(i));
  st.row_values.at(i, 7) = length;
}

// Row i of the source; false when it cannot be read.
bool read_row(int i, BaseWindowRow& row) {
  BaseWindowState& st = base_window_state;
  row = BaseWindowRow{};
  std::array<float, kRowFields> f{};
  int status = 0;
  lirnr(kRowFields, st.unit_dim, i, f, status);
  if (status != sys::kOk) return false;
  // One negative field is enough for both start and end to be taken as packed pairs.
  if (f[0] >= 0.0f && f[1] >= 0.0f) {
    row.start = cam::truncated_int(f[0]);
    row.end = cam::truncated_int(f[1]);
  } else {
    cam::decpai(f[0], f[11], row.start);
    cam::decpai(f[1], f[12], row.end);
  }
  // The box is still in the model frame here; inibase moves it with boxrep.
  std::copy(f.begin() + 2, f.begin() + 8, row.box.begin());
  row.length = f[8] * st.scale;
  if (!entity_in_use(cam::nearest_int(f[10]))) row.start = 0;
  return true;
}

}  // namespace

void inibase(float corner_radius, float flat_radius, float xmin, float xmax, float ymin, float ymax) {
  reset_base_window();
  BaseWindowState& st = base_window_state;
  inidrp(corner_radius, flat_radius);
  cam::unifac(st.scale);

  int status = 0;
  std::array<float, kRowFields> first{};
  ouvnr(kRowFields, st.unit_dim, kSourceDim, 1, status);
  if (status == sys::kOk) ouv1r(st.unit_res, kSourceRes, 1, status);
  if (status != sys::kOk) return fail();
  // Field 1 of row 1 holds the number of the last row, which is why the copying loop starts at row
  // 2.
  lirnr(kRowFields, st.unit_dim, 1, first, status);
  const int last = status == sys::kOk ? cam::nearest_int(first[0]) : 0;
  if (last <= 1) return fail();

  for (const char* scratch : {kScratchDim, kScratchRes})
    for (const char* source : {kSourceDim, kSourceRes})
      // Creating the scratch file would delete the source first.
      if (platform::same_file(expanded(scratch), expanded(source)))
        refuse("The temporary directory is the zone directory: " + expanded(scratch) +
               " would replace the zone's polyline base");
  ouv2i7(st.scratch_dim, kScratchDim, 2, status);
  ouv1r(st.scratch_res, kScratchRes, 2, status);

  // Row K carries V + 1. A count beyond the values of base.res is cut to them, and a file
  // that does not hold its last value is refused.
  BaseWindowRow row;
  if (!read_row(last, row)) return fail();
  // An end of 1301 gives 1300 values, or 1200 if base.res holds only 1200 records.
  st.values = static_cast<int>(
      std::clamp<std::int64_t>(std::int64_t{row.end} - 1, 0, std::max(sys::fb_record_count(st.unit_res), 0)));
  if (st.values > 0) {
    source_value(st.values, status);
    if (status != sys::kOk) return fail();
  }

  utils::show_progress(last, 0);
  // The first test keeps values + kValueRoom from overflowing an int.
  if (st.values > INT_MAX - kValueRoom || !alorea(st.copy, 1, st.values + kValueRoom) ||
      !aloint(st.row_index, kRowInts, last) || !alorea(st.row_values, kRowReals, last)) {
    reset_copy();
    return fail();
  }
  for (int i = 2; i <= last; ++i) {
    utils::show_progress(last, i);
    if (!read_row(i, row)) continue;
    float box[6];
    cam::boxrep(row.box.data(), box, kModelSlot);
    // Touching counts: a window ending at x = 50 meets a box starting at 50. Because the test is
    // negated, a box with a NaN bound is skipped.
    if (!(xmax >= box[0] && xmin <= box[1] && ymax >= box[2] && ymin <= box[3]) || row.start == 0) continue;
    // Positions are those of the copy, not of base.res. A row whose first facet is unusable is
    // still added, with start equal to end.
    const int start = st.used + 1;
    if (!copy_facets(row)) {
      reset_copy();
      return fail();
    }
    add_window_row(start, st.used + 1, box, row.length);
  }
}

int window_row_count() { return base_window_state.row_count; }

void lirwin(int i, BaseWindowRow& row) {
  const BaseWindowState& st = base_window_state;
  row = BaseWindowRow{};
  if (i < 1 || i > st.row_count) return;
  row.start = st.row_index.at(i, 1);
  row.end = st.row_index.at(i, 2);
  std::copy(st.row_values.row(i), st.row_values.row(i) + 6, row.box.begin());
  row.length = st.row_values.at(i, 7);
}

void lirfcm(std::vector<float>& points, int& count, int& position, std::array<float, 3>& normal) {
  const BaseWindowState& st = base_window_state;
  count = 0;
  // The count and normal must lie within the copy before they are read; the next test does the
  // same for the points.
  const float* v = position >= 1 && std::int64_t{position} + 3 <= st.used ? st.copy.row(position) : nullptr;
  const int n = v != nullptr ? cam::truncated_int(v[0]) : -1;
  if (n < 0 || static_cast<std::int64_t>(position) + 3 + 3 * static_cast<std::int64_t>(n) > st.used) {
    // Moving past the end stops a caller that loops while position is below a row's end, since no
    // end exceeds used + 1. points and normal keep their former contents.
    position = st.used + 1;
    return;
  }
  normal = {v[1], v[2], v[3]};
  points.assign(v + 4, v + 4 + 3 * n);
  count = n;
  position += 4 + 3 * n;
}

// Here i numbers source rows, not window rows as in lirwin. The box stays in the model frame, and
// start and end are positions in base.res, so they must not be passed to lirfcm.
void lirrow(int i, BaseWindowRow& row) {
  if (!read_row(i, row)) row = BaseWindowRow{};
}

void lirmu2(int numtool) {
  // The matrix is discarded; the call is made for the frame it loads.
  cam::Matrix3 unused;
  cam::lirmul(numtool, unused);
}

void reset_base_window() {
  // The files are closed first, because replacing the state loses their unit numbers.
  close_files();
  base_window_state = BaseWindowState{};
}

}  // namespace drillcycle
