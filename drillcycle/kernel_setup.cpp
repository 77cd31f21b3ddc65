/*
 * Prepares the projection kernel for a run: reads the tool values and the window, then turns the
 * part's face and point lists near that window into the patches and strips the drops work on.
 * projini drives it, and its order matters: the tool radii come first because face points are
 * moved by them, the faces then supply the range of allowances, apply_allowances builds the
 * sampling tables from that range, and the point lists use its upper end. The list parsers take
 * their records through a ListRecordReader, so the same loops serve whatever source the caller
 * wraps. Results go into the shared kernel_tool() and the kernel tables.
 */
#include "drillcycle/kernel_setup.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "cam/global_transform.h"
#include "cam/part_model.h"
#include "cam/stored_integers.h"
#include "cam/tool_files.h"
#include "cam/tool_parameters.h"
#include "cam/units.h"
#include "drillcycle/base_window.h"
#include "drillcycle/kernel_lists.h"
#include "drillcycle/kernel_tables.h"
#include "drillcycle/segment_drop.h"
#include "platform/console.h"
#include "platform/unit_io.h"
#include "sys/frames.h"
#include "sys/markers.h"
#include "sys/numbered_units.h"
#include "sys/record_files.h"
#include "sys/run_marker.h"
#include "sys/status_codes.h"
#include "sys/text_helpers.h"
#include "sys/tool_names.h"
#include "utils/progress_bar.h"

namespace drillcycle {
namespace {

constexpr int kModelSlot = 1;
constexpr int kComputationSlot = 3;
constexpr int kConfigUnit = 9;
constexpr float kUndefined = sys::kUndefinedThreshold;
constexpr float kNodeUndefined = sys::kSeparator;
constexpr int kGridCode = 1;
constexpr int kListEndCode = static_cast<int>(sys::kListEnd);
constexpr int kPatchCells = 10;
constexpr int kStripNodes = 1001;
constexpr int kPieceNodes = 200;
constexpr int kKindAllowance = 10;

using platform::kConsoleUnit;
using platform::write_list;

struct Box {
  // Starts inside out so that the first add sets all four sides. A box that never received a point
  // stays that way and overlaps no ordinary window.
  float xmin = 1e30f, xmax = -1e30f, ymin = 1e30f, ymax = -1e30f;
  void add(float x, float y) {
    xmin = std::min(xmin, x);
    xmax = std::max(xmax, x);
    ymin = std::min(ymin, y);
    ymax = std::max(ymax, y);
  }
  Box4 widened(float m) const { return {xmin - m, xmax + m, ymin - m, ymax + m}; }
};

// Boxes are ordered xmin, xmax, ymin, ymax, and edges that merely touch count as overlapping.
bool overlaps(const Box4& a, const Box4& b) { return a[0] <= b[1] && a[1] >= b[0] && a[2] <= b[3] && a[3] >= b[2]; }

Box4 widened(const Box4& b, float m) { return {b[0] - m, b[1] + m, b[2] - m, b[3] + m}; }

int trunc_code(float v) { return cam::truncated_int(v); }

// The cutting of one grid into patches of 10 x 10 cells sharing their border nodes.
struct Grid {
  int columns = 0, rows = 0;
  std::vector<float> x, y, z;

  // Writes its own copy of the nodes row by row, so neighbouring patches each store their common
  // border. Undefined nodes are stored too, since count1 and count2 must match the chain, but they
  // are kept out of the box.
  void patch(int r0, int r1, int c0, int c1) const {
    Box box;
    ChainNode first = kNoChainNode;
    for (int r = r0; r <= r1; ++r) {
      for (int c = c0; c <= c1; ++c) {
        const std::size_t i = static_cast<std::size_t>(r) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(c);
        ChainNode node = kNoChainNode;
        cpoint_add3(x[i], y[i], z[i], node);
        if (first == kNoChainNode) first = node;
        if (x[i] < kUndefined) box.add(x[i], y[i]);
      }
    }
    PatchElement e;
    e.box = {box.xmin, box.xmax, box.ymin, box.ymax};
    e.count1 = c1 - c0 + 1;
    e.count2 = r1 - r0 + 1;
    e.first = first;
    add_patch(e);
  }

  void cut() const {
    if (rows < 1 || columns < 1) return;
    // Bands count whole groups of 10 cells. A grid of 25 columns and 23 rows has 24 by 22 cells:
    // four full patches, then rows 20 to 22 over the full width, then columns 20 to 24 over the
    // full height. With fewer than 11 rows the first remainder patch is already the whole grid, so
    // the second is left out.
    const int row_bands = (rows - 1) / kPatchCells, column_bands = (columns - 1) / kPatchCells;
    for (int b = 0; b < row_bands; ++b)
      for (int c = 0; c < column_bands; ++c)
        patch(b * kPatchCells, (b + 1) * kPatchCells, c * kPatchCells, (c + 1) * kPatchCells);
    if ((rows - 1) % kPatchCells != 0) patch(row_bands * kPatchCells, rows - 1, 0, columns - 1);
    if (row_bands >= 1 && (columns - 1) % kPatchCells != 0) patch(0, rows - 1, column_bands * kPatchCells, columns - 1);
  }
};

// A piece of a face list of polylines on its way to the strip table.
struct StripPiece {
  Box box;
  int nodes = 0;
  ChainNode first = kNoChainNode;
  void append(ChainNode node) {
    if (nodes++ == 0) first = node;
  }
  // Ends the chain with a zero count, which marks the end of the polylines in this piece. A piece
  // away from the window, or without a defined point, is not entered in the strip table, though
  // its nodes remain in the chain.
  void close() {
    ChainNode node = kNoChainNode;
    cpoint_add1(std::int32_t{0}, node);
    append(node);
    const Box4 b = box.widened(0.2f);
    if (overlaps(b, kernel_tool().window)) add_strip({b, first});
    *this = StripPiece{};
  }
};

// A point and its normal record, turned into a tool-centre point.
int read_node(const ListRecordReader& read, int& record, float r, float scale, float p[3]) {
  float n[3];
  int status = read(record++, p[0], p[1], p[2]);
  if (status == 0) status = read(record++, n[0], n[1], n[2]);
  if (status != 0) return status;
  tool_centre_point(p, n, r, kernel_tool().flat, scale);
  return 0;
}

int read_grid(const ListRecordReader& read, int& record, float r, float scale) {
  float a, b, c;
  // The first record holds the column and row counts; two records per node follow, row by row, so
  // an 11 x 11 grid takes 1 + 242 records. A failed read returns before cut(), so no patch is made
  // from part of a grid.
  if (int status = read(record++, a, b, c); status != 0) return status;
  Grid g;
  g.columns = cam::nearest_int(a);
  g.rows = cam::nearest_int(b);
  if (g.columns < 0 || g.rows < 0) return sys::kBadFormat;
  // The node arrays grow as the records come, so a count larger than the list file holds
  // ends in a failed read, not in an allocation.
  for (long long k = 0; k < static_cast<long long>(g.columns) * g.rows; ++k) {
    float p[3];
    if (int status = read_node(read, record, r, scale, p); status != 0) return status;
    if (p[2] > kUndefined) p[0] = p[1] = p[2] = kNodeUndefined;
    g.x.push_back(p[0]);
    g.y.push_back(p[1]);
    g.z.push_back(p[2]);
  }
  g.cut();
  return 0;
}

int read_polylines(const ListRecordReader& read, int& record, float r, float scale) {
  StripPiece piece;
  for (;;) {
    float a, b, c;
    const int status = read(record, a, b, c);
    if (status == sys::kNotFound) break;
    if (status != 0) return status;
    ++record;
    const int n = trunc_code(a);
    if (n == 0) break;
    if (n < 0) return sys::kBadFormat;
    // Tested only between polylines, so that none is split over two strips. A piece of 900 nodes
    // that takes a polyline of 300 points grows to 1201, with the count node, and is closed when
    // the next polyline arrives.
    if (piece.nodes >= kStripNodes) piece.close();
    ChainNode node = kNoChainNode;
    cpoint_add1(std::int32_t{n}, node);
    piece.append(node);
    for (int k = 0; k < n; ++k) {
      float p[3];
      float n3[3];
      int st = read(record++, p[0], p[1], p[2]);
      if (st == 0) st = read(record++, n3[0], n3[1], n3[2]);
      if (st != 0) return st;
      // An undefined point still gets a node, because the count n stored ahead of the polyline
      // must match the nodes that follow.
      if (p[0] > kUndefined || p[2] > kUndefined) {
        p[0] = p[1] = p[2] = kNodeUndefined;
      } else {
        tool_centre_point(p, n3, r, kernel_tool().flat, scale);
        piece.box.add(p[0], p[1]);
      }
      cpoint_add3(p[0], p[1], p[2], node);
      piece.append(node);
    }
  }
  piece.close();
  return 0;
}

void apply_tool(float p3, float p4, float p10, float p17) {
  KernelTool& t = kernel_tool();
  // With p3 = 2, p4 = 5, p10 = 0.5 and p17 = -10 the corner is 2.5, the flat 3, the total 5.5 and
  // the floor height -8 with the switch on. A p4 of 0 means no flat, and a p17 below -9000
  // switches the floor off.
  t.corner = std::max(p3 + p10, 0.0f);
  t.flat = p4 != 0.0f ? p4 - p3 : 0.0f;
  t.total = t.flat + p3 + p10;
  t.floor_height = p17 + p3;
  t.floor_switch = p17 >= -9000.0f ? 1 : 0;
}

// Step 8 of the set-up: the sampling values, the height table and the direction table.
void apply_allowances(float least, float greatest) {
  KernelTool& t = kernel_tool();
  t.least_allowance = least;
  t.greatest_allowance = greatest;
  const float pi = 2.0f * std::asin(1.0f);
  const float sag = t.total < 3.0f ? 0.002f : 0.005f;
  const float radius = t.flat + t.corner + greatest;
  // The angle whose chord departs from a circle of this radius by sag at its middle. For corner 5,
  // no flat and no allowance the sag is 0.005, the cosine 0.999 and the step about 5.13 degrees.
  t.angle_step = 2.0f * std::acos((radius - sag) / radius) * 180.0f / pi;
  t.half_angle_step = t.angle_step / 2.0f;
  t.bare = tool_sampling(t.corner, t.flat, 0.0f);
  // The height table is built for the tool without allowance; the sampling for the least allowance
  // is only stored beside it.
  toolhgt(t.bare.contact, t.flat, 0.0f);
  t.least = tool_sampling(t.corner, t.flat, least);
  t.flat_drop = t.flat != 0.0f ? t.flat + 0.012f : 0.0f;
  int count = 0;
  tooldir(t.angle_step, t.flat, t.sines, t.cosines, count);
}

// The second value of the configuration file; a file that is missing or short gives 0.
float configuration_value() {
  int status = 0;
  sys::opensq(kConfigUnit, "?CFG/config.kvn", 1, status);
  if (status != sys::kOpensqOk) return 0.0f;
  platform::rewind_unit(kConfigUnit, platform::Handle::all);
  float first = 0.0f, second = 0.0f;
  if (platform::read_list(kConfigUnit, {first}, platform::Handle::all) == platform::kIoOk)
    platform::read_list(kConfigUnit, {second}, platform::Handle::all);
  platform::close_unit(kConfigUnit);
  return second;
}

void list_units() {
  int count = 0;
  for (int unit = 1; unit <= 201; ++unit) {
    const platform::UnitInquiry q = platform::inquire_unit(unit);
    if (!q.connected) continue;
    ++count;
    // Cut or padded to 40 characters so that the printed names have equal width.
    std::string name = q.name.substr(0, 40);
    name.resize(40, ' ');
    write_list(kConsoleUnit, {"unit ouvert", unit, name});
  }
  write_list(kConsoleUnit, {"nunit  num ", count, sys::fb_free_unit()});
}

struct Entity {
  std::array<float, 12> f{};
  // Codes are stored as floats, so they are rounded before being compared.
  int type() const { return cam::nearest_int(f[0]); }
  int state() const { return cam::nearest_int(f[2]); }
  int code() const { return cam::nearest_int(f[5]); }
};

// The entity's box in the computation frame, or none when it cannot be read.
bool entity_box(int e, Box4& out) {
  std::array<float, 6> box{};
  int status = 0;
  cam::lirdim(e, box, status);
  if (status != 0) return false;
  float moved[6];
  cam::boxrep(box.data(), moved, kModelSlot);
  out = {moved[0], moved[1], moved[2], moved[3]};
  return true;
}

int last_entity() {
  int n = 0, status = 0;
  cam::lirent(1, n, status);
  return status == 0 ? n : 0;
}

[[noreturn]] void unreadable_list(int status, const char* what, int e, const char* file) {
  sys::trterr(status, (status == sys::kBadFormat ? std::string("Bad ") : std::string("Cannot read the ")) + what +
                          " of entity " + std::to_string(e) + " in " + file);
}

void read_faces(float scale, float& least, float& greatest) {
  const KernelTool& t = kernel_tool();
  int status = 0;
  cam::ouvuss(status);
  const int n = last_entity();
  const int total = n - (cam::kFirstEntity - 1);
  if (total > 0) utils::show_progress(total, 0);
  const ListRecordReader read = [](int record, float& x, float& y, float& z) {
    int st = 0;
    cam::liruss(record, x, y, z, st);
    return st;
  };
  for (int e = cam::kFirstEntity; e <= n; ++e) {
    const int done = e - (cam::kFirstEntity - 1);
    utils::show_progress(total, done);
    Entity entity;
    cam::lirbas(e, entity.f, status);
    // An entity whose base record cannot be read is passed over, whereas a face list that cannot
    // be read stops the run.
    if (status != 0) continue;
    if (entity.type() != 1 || entity.state() != cam::kStateInUse || entity.code() == cam::kCodeStock) continue;
    const float o = entity.f[6] * scale;
    Box4 box;
    // The margin covers how far the tool can reach from the surface. An entity whose box cannot be
    // read is kept, since nothing shows that it lies outside.
    if (entity_box(e, box) && !overlaps(box, widened(t.window, t.corner + t.flat + o + 2.0f))) continue;
    // Done before the test for a face list, so an entity near the window widens the allowance
    // range even when it has no list.
    least = std::min(least, o);
    greatest = std::max(greatest, o);
    int first = 0;
    cam::decpai(entity.f[9], entity.f[11], first);
    if (first == 0) continue;
    if (int st = read_face_list(read, first, o, scale); st != 0) unreadable_list(st, "face list", e, "baseusis.bas");
  }
}

void read_point_lists(float scale) {
  const KernelTool& t = kernel_tool();
  int status = 0;
  cam::ouvusb(status);
  start_point_pieces();
  const int n = last_entity();
  // One margin serves every entity, so greatest_allowance must already be set by apply_allowances.
  const Box4 window = widened(t.window, t.flat + t.corner + t.greatest_allowance + 2.0f);
  const ListRecordReader read = [](int record, float& x, float& y, float& z) {
    int st = 0;
    cam::lirusb(record, x, y, z, st);
    return st;
  };
  for (int e = cam::kFirstEntity; e <= n; ++e) {
    Entity entity;
    cam::lirbas(e, entity.f, status);
    if (status != 0 || entity.state() != cam::kStateInUse) continue;
    // With the stock switch on only stock entities pass, with it off only the others; read_faces
    // leaves stock out in both cases.
    if (t.stock != (entity.code() == cam::kCodeStock)) continue;
    const int first = cam::nearest_int(entity.f[8]);
    if (entity.type() != 1 || first == 0) continue;
    Box4 box;
    if (entity_box(e, box) && !overlaps(box, window)) continue;
    const float o = scale * entity.f[6];
    if (int st = read_point_list(read, first, o); st != 0) unreadable_list(st, "point list", e, "baseusib.bas");
  }
}

}  // namespace

void tool_centre_point(float p[3], float n[3], float r, float rf, float scale) {
  // Written as a negated test so that a NaN coordinate also leaves the point and its normal
  // unchanged.
  if (!(p[0] <= kUndefined && p[2] <= kUndefined)) return;
  float q[3];
  cam::repcal(p[0], p[1], p[2], q[0], q[1], q[2], kModelSlot);
  std::copy(q, q + 3, p);
  float m[3];
  int status = 0;
  sys::vcvcal(kModelSlot, n, m, status);
  for (int i = 0; i < 3; ++i) n[i] = m[i] / scale;
  // A nearly horizontal normal. At unit length h is above 0.99999, so the normal becomes zero and
  // the point gets no offset; only a shorter one gets past this, and is then turned towards
  // positive x.
  if (std::fabs(n[2]) < 0.001f) {
    const float h = std::sqrt(n[0] * n[0] + n[1] * n[1]);
    if (std::fabs(n[2]) < 0.0001f || h > 0.99999f) n[0] = n[1] = n[2] = 0.0f;
    if (n[0] < 0.0f) {
      n[0] = -n[0];
      n[1] = -n[1];
    }
  }
  // Turns the normal upwards, so that the offset places the tool centre above the surface
  // whichever way the face was oriented.
  if (n[2] < 0.0f)
    for (int i = 0; i < 3; ++i) n[i] = -n[i];
  for (int i = 0; i < 3; ++i) p[i] = p[i] + r * n[i];
  if (rf != 0.0f) {
    const float h = std::sqrt(n[0] * n[0] + n[1] * n[1]);
    // The flat moves the centre along the horizontal direction of the normal only. With p at the
    // origin, n = (0.6, 0, 0.8), r = 2 and rf = 3 the result is (4.2, 0, 1.6). When the normal is
    // almost vertical that direction is ill-defined, so k is 0 and the flat adds nothing.
    const float k = h > 0.0025f ? 1.0f / h : 0.0f;
    p[0] = p[0] + rf * n[0] * k;
    p[1] = p[1] + rf * n[1] * k;
  }
}

int read_face_list(const ListRecordReader& read, int first, float allowance, float scale) {
  const float r = kernel_tool().corner + allowance;
  int record = first;
  for (;;) {
    float a, b, c;
    const int status = read(record, a, b, c);
    if (status == sys::kNotFound) return 0;
    if (status != 0) return status;
    ++record;
    const int code = trunc_code(a);
    if (code == kListEndCode) return 0;
    // Each section starts with a code record; any code other than the grid code and the list end
    // is read as polylines. Running out of records at this point is a normal end of the list.
    const int st = code == kGridCode ? read_grid(read, record, r, scale) : read_polylines(read, record, r, scale);
    if (st != 0) return st;
  }
}

int read_point_list(const ListRecordReader& read, int first, float allowance) {
  const KernelTool& t = kernel_tool();
  const float r = t.corner + allowance;
  Box box;
  int nodes = 0;
  ChainNode start = kNoChainNode;
  auto close = [&] {
    if (nodes > 0) {
      PatchElement e;
      // These points are stored without an offset, so the box is widened by the distance at which
      // the tool can still touch them: with r = 2.5 and flat 3, by 5.5 on each side.
      const Box4 b = box.widened(r + t.flat);
      e.box = b;
      e.radius = r;
      e.count1 = nodes;
      e.first = start;
      e.kind = allowance != 0.0f ? kKindAllowance : 0;
      add_patch(e);
    }
    box = Box{};
    nodes = 0;
    start = kNoChainNode;
  };
  for (int record = first;; ++record) {
    float x, y, z;
    const int status = read(record, x, y, z);
    if (status == sys::kNotFound) break;
    if (status != 0) return status;
    if (x >= sys::kListEnd - 0.5f && x < sys::kListEnd + 0.5f) break;
    ChainNode node = kNoChainNode;
    // A separator before the first point is skipped, and one inside a piece is kept as a node.
    // Pieces are split only at a separator once they exceed 200 nodes: 150 points, a separator and
    // 60 points make 211 nodes, and the next separator closes the piece.
    if (x >= kUndefined) {
      if (nodes == 0) continue;
      if (nodes > kPieceNodes) {
        close();
        continue;
      }
      cpoint_add3(x, y, z, node);
    } else {
      float p[3];
      cam::repcal(x, y, z, p[0], p[1], p[2], kModelSlot);
      cpoint_add3(p[0], p[1], p[2], node);
      box.add(p[0], p[1]);
    }
    if (nodes++ == 0) start = node;
  }
  close();
  return 0;
}

void set_kernel_tool(float p3, float p4, float p10, float p17, float least_allowance, float greatest_allowance) {
  apply_tool(p3, p4, p10, p17);
  // Must come second, as it works from the corner, flat and total that apply_tool has just set.
  apply_allowances(least_allowance, greatest_allowance);
}

float kernel_floor_height() { return kernel_tool().floor_height; }
int kernel_floor_switch() { return kernel_tool().floor_switch; }

void projini(int mode) {
  std::span<char, 80> name = sys::kvnsccs();
  std::fill(name.begin(), name.end(), ' ');
  std::memcpy(name.data(), kKernelIdentification, std::min(name.size(), std::strlen(kKernelIdentification)));

  KernelTool& t = kernel_tool();
  t.stock = sys::fexist("$TMP/usibrut.tmp");
  t.debug = platform::inquire_name("dbug.tmp").exists;
  if (t.debug) platform::con_list(kernel_identification_plain());

  t.config_value = configuration_value();

  int count = 0, text_length = 0;
  cam::fort2c(count, text_length);
  std::vector<float> values(static_cast<std::size_t>(count), 0.0f);
  std::vector<char> texts(static_cast<std::size_t>(count) * static_cast<std::size_t>(text_length), ' ');
  cam::lipar0(values, texts, text_length);
  auto p = [&](int k) { return values[static_cast<std::size_t>(k - 1)]; };
  t.numtool = cam::truncated_int(p(2));
  apply_tool(p(3), p(4), p(10), p(17));
  // An active floor overrides the value from the configuration file.
  if (t.floor_switch == 1) t.config_value = 0.0f;
  t.window = {p(13), p(14), p(15), p(16)};

  std::array<char, 400> view{};
  sys::nomout(t.numtool, view, ".mul");
  float scale = 1.0f;
  cam::unifac(scale);
  int slot = kComputationSlot, status = 0;
  sys::defrepe(slot, scale, sys::trimmed(std::string_view(view.data(), view.size())), status);

  cam::multvu(t.numtool, t.window[0], t.window[1], t.window[2], t.window[3]);
  open_kernel_scratch();
  // Every overlap test from here on, and the polyline base, use the window with this margin, not
  // the one given in the parameters.
  t.window = widened(t.window, 100.0f);
  if (t.debug) list_units();

  float least = sys::kSeparator, greatest = sys::kNoHeight;
  // Modes up to 2 read the part and modes from 2 build the polyline base, so mode 2 does both.
  if (mode <= 2) {
    read_faces(scale, least, greatest);
    if (t.debug) {
      platform::con_list(kernel_identification_plain());
      write_list(kConsoleUnit, {"fin lecture des c p ", strip_count()});
    }
  }
  // The least allowance is held at 0 or below, and the greatest never falls under it. Faces with
  // 0.3 and 0.5 give the range 0 to 0.5; faces with -0.2 and -0.1 give -0.2 to -0.1.
  if (least > 0.0f) least = 0.0f;
  greatest = std::max(greatest, least);
  apply_allowances(least, greatest);

  if (mode <= 2) read_point_lists(scale);
  if (mode >= 2) inibase(t.corner, t.flat, t.window[0], t.window[1], t.window[2], t.window[3]);

  cam::fervis(status);
  cam::ferusb(status);
  cam::feruss(status);
  cam::ferdim(status);
  if (t.debug) {
    write_list(kConsoleUnit, {"nb de el    ", patch_count(), kPatchesInMemory + 1});
    // Point pieces follow the grid patches in the same table, hence the difference plus 1: 12
    // patches with the first point piece at 9 make 4.
    write_list(kConsoleUnit, {"nb de cy    ", patch_count() - first_point_piece() + 1});
    write_list(kConsoleUnit, {"       "});
  }
}

void reset_kernel() {
  reset_kernel_tables();
  reset_kernel_lists();
  reset_segment_drop();
}

}  // namespace drillcycle
