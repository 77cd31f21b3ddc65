/*
 * Keeps one base of planar facets in loaded_base and answers queries on it: rows, facets, the
 * nearest point, and crossings with a line. Until chgbas has succeeded, lirind returns disabled
 * rows and lirpol empty facets. ptpbas ties the parts together: it walks the rows with lirind,
 * steps through a row's facets with lirpol, tries their edges with ptpseg and their interior with
 * prjpla, intpol and zmxint. The transforms work on their arguments, though trfvc1 and lirmul also
 * need the unit scale. The state is shared by the whole process, so a second chgbas replaces the
 * base for all callers.
 */
#include "cam/polyline_base.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "cam/part_model.h"
#include "cam/stored_integers.h"
#include "cam/units.h"
#include "sys/frames.h"
#include "sys/markers.h"
#include "sys/record_fields.h"
#include "sys/record_files.h"
#include "sys/text_helpers.h"
#include "sys/tool_names.h"

namespace cam {
namespace {

constexpr int kNoEntity = -1;

// State behind the queries. Row i sits at rows[i - 2] because record 1 holds K. A unit number of 0
// means that file is not open, which is what close_base goes by.
struct LoadedBase {
  bool loaded = false;
  int unit_dim = 0;
  int unit_res = 0;
  int last_row = 0;   // K
  int values = 0;     // V, at most the records of base.res
  float scale = 1.0f;
  std::vector<BaseRow> rows;    // rows 2 to min(K, 10000), length unscaled
  std::vector<float> res;       // values 1 to V, the whole of base.res, value k at k - 1
  int last_entity = kNoEntity;  // the catalogue entity read last and whether it is in use
  bool last_in_use = false;
  int last_status = 0;
  float tolerance = kBaseTolerance;  // kept by chgbas and fixtol, not by close_base
};
LoadedBase loaded_base;

// Assigning a fresh LoadedBase drops the caches, the remembered entity and its status in one step.
// The tolerance is carried across, so a caller that wants the default back has to set it
// afterwards, as chgbas and reset_polyline_base do.
void close_base() {
  int status = 0;
  LoadedBase& b = loaded_base;
  if (b.unit_dim != 0) sys::fbclos(b.unit_dim, status);
  if (b.unit_res != 0) sys::fbclos(b.unit_res, status);
  const float tolerance = b.tolerance;
  b = LoadedBase{};
  b.tolerance = tolerance;
}

// The row record as stored: start and end decoded, the length unscaled, the entity's state
// not yet applied.
bool read_row(int i, BaseRow& row) {
  std::array<float, 15> f{};
  int status = 0;
  if (sys::fbrdd(loaded_base.unit_dim, i, status) != 0 || sys::fbgetrn(f) != 0) return false;
  // Start and end have two stored forms. When both fields are non-negative they are plain indexes;
  // when either is negative, both are decoded by decpai from a pair of fields, the second halves
  // being f[11] and f[12].
  if (f[0] >= 0.0f && f[1] >= 0.0f) {
    row.start = truncated_int(f[0]);
    row.end = truncated_int(f[1]);
  } else {
    decpai(f[0], f[11], row.start);
    decpai(f[1], f[12], row.end);
  }
  std::copy(f.begin() + 2, f.begin() + 8, row.box.begin());
  row.length = f[8];
  row.tag = nearest_int(f[9]);
  row.entity = nearest_int(f[10]);
  return true;
}

// Whether the row's entity is in use; the catalogue is read only when the entity changes (or
// when asked). An entity that cannot be read counts as not in use.
bool entity_in_use(int entity, bool reread) {
  if (entity == loaded_base.last_entity && !reread) return loaded_base.last_in_use;
  // The entity is remembered as not in use before the catalogue is read, so a failed read is
  // cached too and the following rows of that entity do not repeat it. An entity below
  // kFirstEntity returns without touching last_status.
  loaded_base.last_entity = entity;
  loaded_base.last_in_use = false;
  if (entity < kFirstEntity) return false;
  std::array<float, 12> record{};
  lirbas(entity, record, loaded_base.last_status);
  loaded_base.last_in_use = loaded_base.last_status == 0 && nearest_int(record[2]) == kStateInUse;
  return loaded_base.last_in_use;
}

// A row whose facets do not lie within base.res is disabled as well.
void check_range(BaseRow& row) {
  // end is the index just past the last facet, so values + 1 is still valid: with 100 values a row
  // ending at 101 is kept and one ending at 102 is disabled. Needs loaded_base.values to be set
  // first.
  if (row.start < 1 || row.end < row.start || row.end > loaded_base.values + 1) row.start = 0;
}

float value_at(int k) {
  if (k < 1 || k > loaded_base.values) return 0.0f;
  return loaded_base.res[static_cast<size_t>(k - 1)];
}

// Lets the matrix and vector helpers work with no base loaded, by asking unifac for the scale on
// each call.
float unit_scale() {
  if (loaded_base.loaded) return loaded_base.scale;
  float s = 1.0f;
  unifac(s);
  return s;
}

}  // namespace

void chgbas(int unit_dim, int unit_res, int& status) {
  close_base();
  LoadedBase& b = loaded_base;
  // close_base has just preserved the old tolerance, so the default is put back explicitly.
  b.tolerance = kBaseTolerance;
  unifac(b.scale);
  status = 0;
  int st = 0;
  if (sys::wfbopend(unit_dim, "$KVNZONE/base.dim", 1, "15R", st) != 0) {
    status = 1;
    return;
  }
  // Recorded as soon as the file is open, so that close_base releases it on the failure paths
  // below.
  b.unit_dim = unit_dim;
  if (sys::wfbopend(unit_res, "$KVNZONE/base.res", 1, "1R", st) != 0) {
    close_base();
    status = 1;
    return;
  }
  b.unit_res = unit_res;
  float k = 0.0f;
  // An unreadable K becomes 0 and is then refused by the test for 1 or less.
  if (sys::fbrdd(unit_dim, 1, st) != 0 || sys::fbgetr(k) != 0) k = 0.0f;
  const int last = nearest_int(k);
  // A K beyond the file's records would make every walk read rows that are not there.
  if (last <= 1 || last > sys::fb_record_count(unit_dim)) {
    close_base();
    status = 1;
    return;
  }
  // The last row tells how much of base.res is in use: its end less one is V, limited to the
  // records present. With end 501, V is 500, or 480 if the file has only 480 records. The
  // subtraction is done in 64 bits so that an extreme negative end cannot overflow; it is clamped
  // to 0.
  BaseRow tail;
  if (!read_row(last, tail)) {
    close_base();
    status = 1;
    return;
  }
  b.last_row = last;
  b.values = static_cast<int>(std::clamp<std::int64_t>(static_cast<std::int64_t>(tail.end) - 1, 0,
                                                     sys::fb_record_count(unit_res)));
  // From here on a bad record no longer fails the load: an unreadable row is left disabled and an
  // unreadable value becomes 0.0.
  b.loaded = true;

  // Row 1 is K itself, so one slot fewer than the row number is needed: K = 5 gives 4 slots, K =
  // 12000 gives 9999.
  const int cached_rows = std::min(last, kCachedRows);
  b.rows.assign(static_cast<size_t>(cached_rows - 1), BaseRow{});
  for (int i = 2; i <= cached_rows; ++i) {
    BaseRow& row = b.rows[static_cast<size_t>(i - 2)];
    if (!read_row(i, row)) {
      row = BaseRow{};
      continue;
    }
    check_range(row);
    // The lookup is made even for a row that check_range has disabled, so the status returned at
    // the end comes from the last lookup among the cached rows.
    if (!entity_in_use(row.entity, false)) row.start = 0;
  }

  // The whole of base.res is held: a query reads many facets, and one record read per value
  // past a fixed cache cost most of a query's time on a large base.
  b.res.resize(static_cast<size_t>(b.values));
  // A failed read still fills its slot, which keeps value k at k - 1 for all the values after it.
  for (size_t i = 0; i < b.res.size(); ++i) {
    float v = 0.0f;
    if (sys::fbrdd(unit_res, static_cast<int>(i) + 1, st) != 0 || sys::fbgetr(v) != 0) v = 0.0f;
    b.res[i] = v;
  }
  status = b.last_status;
}

int base_last_row() { return loaded_base.loaded ? loaded_base.last_row : 0; }

void lirind(int i, BaseRow& row) {
  row = BaseRow{};
  if (!loaded_base.loaded || i < 2 || i > loaded_base.last_row) return;
  if (i <= kCachedRows) {
    row = loaded_base.rows[static_cast<size_t>(i - 2)];
  } else {
    if (!read_row(i, row)) {
      row = BaseRow{};
      return;
    }
    check_range(row);
    // The first row beyond the cache forces a fresh catalogue read, so a walk does not rely on an
    // entity state remembered from earlier; the rows after it read again only when the entity
    // changes.
    if (!entity_in_use(row.entity, i == kCachedRows + 1)) row.start = 0;
  }
  // The scale is applied to the caller's copy. The cached row stays unscaled, so asking for it
  // twice does not scale it twice.
  row.length *= loaded_base.scale;
}

void lirpol(std::vector<float>& points, int& count, int& index, std::array<float, 3>& normal) {
  count = 0;
  const std::int64_t n = index >= 1 && index <= loaded_base.values ? truncated_int(value_at(index)) : -1;
  // A facet takes 4 + 3n values, the last at index + 3 + 3n. With index 1 and n = 4 the points
  // fill 5 to 16 and index becomes 17, so V must be at least 16. The sum is in 64 bits because a
  // damaged count can be as large as an int allows. On refusal points and normal keep their former
  // contents, so callers must go by count.
  if (n < 0 || static_cast<std::int64_t>(index) + 3 + 3 * n > loaded_base.values) {
    index = loaded_base.values + 1;
    return;
  }
  for (int k = 0; k < 3; ++k) normal[static_cast<size_t>(k)] = value_at(index + 1 + k);
  points.resize(static_cast<size_t>(3 * n));
  const int first = index + 4;
  std::copy_n(loaded_base.res.begin() + (first - 1), 3 * n, points.begin());
  count = static_cast<int>(n);
  index = first + static_cast<int>(3 * n);
}

void lirres(float& value, int index) { value = value_at(index); }

void lirnbr(int& value, int index) { value = truncated_int(value_at(index)); }

// Stored as given, with or without a base loaded, and in force until the next chgbas or
// reset_polyline_base.
void fixtol(float value) { loaded_base.tolerance = value; }

float base_tolerance() { return loaded_base.tolerance; }

void lirmul(int numtool, Matrix3& m) {
  m.fill(0.0f);
  // Only the first element is tested by mulmat and multrn, so this alone makes them pass points
  // through.
  m[0] = kNoMatrix;
  std::array<char, 200> name;
  sys::nomout(numtool, name, ".mul");
  int slot = 3;
  int status = 0;
  sys::defrepe(slot, unit_scale(), sys::trimmed(std::string_view(name.data(), name.size())), status);
}

// ---- nearest point

void dist3(const std::array<float, 3>& a, const std::array<float, 3>& b, float& distance) {
  const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  distance = std::sqrt(dx * dx + dy * dy + dz * dz);
}

// distance is both input and output: it carries the best result so far from facet to facet, and a
// tie keeps the earlier point. Both distance and point are left alone when nothing closer is
// found.
bool ptpseg(const std::vector<float>& points, int count, float x1, float x2, float y1, float y2,
            const std::array<float, 3>& p, float& distance, std::array<float, 3>& point) {
  bool found = false;
  for (int k = 0; k + 1 < count; ++k) {
    const float* a = &points[static_cast<size_t>(3 * k)];
    const float* b = a + 3;
    if (a[0] > sys::kUndefinedThreshold || b[0] > sys::kUndefinedThreshold) continue;
    // A quick rejection: a segment is skipped only if both ends lie beyond the same side of the
    // window. A diagonal one passing outside a corner may still be measured.
    if ((a[0] < x1 && b[0] < x1) || (a[0] > x2 && b[0] > x2) || (a[1] < y1 && b[1] < y1) ||
        (a[1] > y2 && b[1] > y2))
      continue;
    const float ab[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float len2 = ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2];
    // A segment of zero length keeps t = 0 and is measured as its first point, without dividing by
    // zero.
    float t = 0.0f;
    if (len2 > 0.0f) t = ((p[0] - a[0]) * ab[0] + (p[1] - a[1]) * ab[1] + (p[2] - a[2]) * ab[2]) / len2;
    // Limits the closest point to the segment. For a = (0, 0, 0), b = (10, 0, 0) and p = (14, 3,
    // 0), t is 1.4 and becomes 1, giving (10, 0, 0) at distance 5.
    t = std::clamp(t, 0.0f, 1.0f);
    const std::array<float, 3> c = {a[0] + t * ab[0], a[1] + t * ab[1], a[2] + t * ab[2]};
    float d = 0.0f;
    dist3(c, p, d);
    if (d < distance) {
      distance = d;
      point = c;
      found = true;
    }
  }
  return found;
}

// The second column is horizontal and perpendicular to n, the third is the cross product of the
// first two. For n = (0.6, 0, 0.8), h is 0.6 and the columns are n, (0, 1, 0) and (-0.8, 0, 0.6).
// The axes have unit length only if n has.
void matpla(const std::array<float, 3>& n, Matrix3& m) {
  const float h = std::sqrt(n[0] * n[0] + n[1] * n[1]);
  std::array<float, 3> c0, c1, c2;
  // A nearly vertical normal gives no usable horizontal direction and would divide by an h close
  // to zero, so it is treated as exactly vertical with fixed axes.
  if (h <= 0.0001f) {
    c0 = {0.0f, 0.0f, n[2]};
    c1 = {0.0f, n[2], 0.0f};
    c2 = {-n[2] * n[2], 0.0f, 0.0f};
  } else {
    c0 = n;
    c1 = {-n[1] / h, n[0] / h, 0.0f};
    c2 = {-n[2] * n[0] / h, -n[2] * n[1] / h, h};
  }
  for (size_t r = 0; r < 3; ++r) {
    m[r * 3 + 0] = c0[r];
    m[r * 3 + 1] = c1[r];
    m[r * 3 + 2] = c2[r];
  }
}

// Built in a local matrix, so out may be the same object as m.
void mattrn(const Matrix3& m, Matrix3& out) {
  Matrix3 t;
  for (size_t r = 0; r < 3; ++r)
    for (size_t c = 0; c < 3; ++c) t[c * 3 + r] = m[r * 3 + c];
  out = t;
}

void trfpol(std::vector<float>& points, int count, const Matrix3& m) {
  for (int k = 0; k < count; ++k) {
    float* p = &points[static_cast<size_t>(3 * k)];
    if (p[0] >= sys::kSeparator) {
      // In a stored facet the x alone marks a break, but intpol looks at the third coordinate, so
      // the mark is written to all three.
      p[0] = p[1] = p[2] = sys::kSeparator;
      continue;
    }
    std::array<float, 3> q;
    mulmat(p[0], p[1], p[2], q, m);
    p[0] = q[1];
    p[1] = q[2];
    // The first frame coordinate is the same over the whole plane and is dropped. The constant put
    // here makes any interpolated height 100.0, which turns zmxint into an inside test.
    p[2] = 100.0f;
  }
}

void prjpla(const std::array<float, 3>& normal, std::vector<float>& points, int count,
            const std::array<float, 3>& p, std::array<float, 3>& foot, float& distance,
            std::array<float, 3>& foot_plane) {
  distance = -1.0f;
  const float n2 = normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2];
  // The plane needs one real point, so leading breaks are passed over. The negated comparison
  // below also turns away a normal containing NaN.
  int q = 0;
  while (q < count && points[static_cast<size_t>(3 * q)] >= sys::kSeparator) ++q;
  if (!(n2 > 0.0f) || q == count) return;
  const float* a = &points[static_cast<size_t>(3 * q)];
  // Dividing by the squared length lets the normal have any length: p = (0, 0, 5), a = (0, 0, 2)
  // and n = (0, 0, 2) give s = -1.5, foot z = 2 and distance 3. This must come before trfpol,
  // which overwrites the point that a refers to.
  const float s = ((a[0] - p[0]) * normal[0] + (a[1] - p[1]) * normal[1] + (a[2] - p[2]) * normal[2]) / n2;
  foot = {p[0] + s * normal[0], p[1] + s * normal[1], p[2] + s * normal[2]};
  dist3(foot, p, distance);
  Matrix3 frame, back;
  matpla(normal, frame);
  mattrn(frame, back);
  trfpol(points, count, back);
  std::array<float, 3> f;
  mulmat(foot[0], foot[1], foot[2], f, back);
  foot_plane = {f[1], f[2], 100.0f};
}

void ptpbas(float x, float y, float z, float r, float& distance, int& entity, std::array<float, 3>& point) {
  distance = 999999.0f;
  entity = 0;
  const std::array<float, 3> p = {x, y, z};
  const float x1 = x - r - 10.0f, x2 = x + r + 10.0f, y1 = y - r - 10.0f, y2 = y + r + 10.0f;
  std::vector<float> points;
  std::vector<Interval> intervals;
  std::array<float, 3> normal{};
  BaseRow row;
  for (int i = 2; i <= base_last_row(); ++i) {
    lirind(i, row);
    // start must be tested first: a disabled row may have an empty box that says nothing about
    // where it lies.
    if (row.start == 0 || x < row.box[0] - r || x > row.box[1] + r || y < row.box[2] - r || y > row.box[3] + r)
      continue;
    int index = row.start;
    while (index < row.end) {
      int count = 0;
      lirpol(points, count, index, normal);
      // The edges come before the plane because prjpla rewrites points into plane coordinates,
      // after which they can no longer be compared with p.
      if (ptpseg(points, count, x1, x2, y1, y2, p, distance, point)) entity = row.entity;
      std::array<float, 3> foot, foot_plane;
      float d = 0.0f;
      prjpla(normal, points, count, p, foot, d, foot_plane);
      // Rejects a facet without a plane (d is -1) and a foot farther than the best so far. A foot
      // at equal distance goes on and can replace an edge point.
      if (d < 0.0f || d > distance) continue;
      // intpol appends, so intervals of the previous facet would otherwise count for this one.
      // inside stays at kNoHeight unless an interval holds the foot.
      intervals.clear();
      intpol(points, count, foot_plane[0], intervals);
      float inside = sys::kNoHeight;
      zmxint(intervals, foot_plane[1], inside);
      if (inside > sys::kNoHeight) {
        distance = d;
        point = foot;
        entity = row.entity;
      }
    }
  }
}

// ---- line crossings

void intseg(float* a, float* b, float u, float& y, float& z, bool& crossed) {
  crossed = false;
  // Moving the end point keeps the line off the vertices, and since it is moved in the array the
  // next segment sees the same place. With u = 5 and vertices at x = 4, 5, 6 the middle one
  // becomes 5.001: the first segment crosses, the second does not, and the vertex counts once.
  if (std::fabs(a[0] - u) < 0.001f) a[0] = u + 0.001f;
  if (std::fabs(b[0] - u) < 0.001f) b[0] = u + 0.001f;
  const float lo = std::min(a[0], b[0]), hi = std::max(a[0], b[0]);
  // The width test also covers two ends that were both moved to u + 0.001, where the division
  // below would fail.
  if (u < lo || u > hi || hi - lo < 0.0001f) return;
  const float t = (u - a[0]) / (b[0] - a[0]);
  y = a[1] + t * (b[1] - a[1]);
  z = a[2] + t * (b[2] - a[2]);
  crossed = true;
}

namespace {

struct Crossing {
  float y, z;
  bool dropped;
};

// Two crossings whose y differ by 0.002 or less are both dropped; an even number left pairs
// into intervals by y.
void pair_crossings(std::vector<Crossing>& c, std::vector<Interval>& intervals) {
  // Crossings cancel in twos: of three at the same y one remains. They are flagged here and erased
  // afterwards, so the indexes stay valid during the loops. For y = 1, 4, 4.001, 9 the middle two
  // go and one interval from 1 to 9 is left.
  for (size_t i = 0; i < c.size(); ++i) {
    if (c[i].dropped) continue;
    for (size_t j = i + 1; j < c.size(); ++j) {
      if (!c[j].dropped && std::fabs(c[i].y - c[j].y) <= 0.002f) {
        c[i].dropped = c[j].dropped = true;
        break;
      }
    }
  }
  std::erase_if(c, [](const Crossing& x) { return x.dropped; });
  if (c.size() % 2 != 0) return;
  std::sort(c.begin(), c.end(), [](const Crossing& l, const Crossing& r) { return l.y < r.y; });
  // Along the line, inside and outside alternate: y = 1, 3, 6, 8 gives the intervals 1 to 3 and 6
  // to 8.
  for (size_t i = 0; i + 1 < c.size(); i += 2) intervals.push_back({c[i].y, c[i].z, c[i + 1].y, c[i + 1].z});
}

}  // namespace

// No segment is added from the last point back to the first, so a closed outline has to repeat its
// first point. points is changed by intseg; intpol_exact serves callers that need it untouched.
void intpol(std::vector<float>& points, int count, float u, std::vector<Interval>& intervals) {
  std::vector<Crossing> c;
  for (int k = 0; k + 1 < count; ++k) {
    float* a = &points[static_cast<size_t>(3 * k)];
    float* b = a + 3;
    if (a[2] > sys::kUndefinedThreshold || b[2] > sys::kUndefinedThreshold) continue;
    float y = 0, z = 0;
    bool crossed = false;
    intseg(a, b, u, y, z, crossed);
    if (crossed) c.push_back({y, z, false});
  }
  pair_crossings(c, intervals);
}

void intpol_exact(const std::vector<float>& points, int count, float u, std::vector<Interval>& intervals) {
  std::vector<Crossing> c;
  for (int k = 0; k + 1 < count; ++k) {
    const float* a = &points[static_cast<size_t>(3 * k)];
    const float* b = a + 3;
    if (a[2] > sys::kUndefinedThreshold || b[2] > sys::kUndefinedThreshold) continue;
    // Passing this test means the two x differ, so the division is never by zero. With u = 5 and
    // vertices at x = 4, 5, 6, only the segment from 5 to 6 crosses, at t = 0.
    if ((a[0] <= u) == (b[0] <= u)) continue;
    const float t = (u - a[0]) / (b[0] - a[0]);
    c.push_back({a[1] + t * (b[1] - a[1]), a[2] + t * (b[2] - a[2]), false});
  }
  pair_crossings(c, intervals);
}

void zmxint(const std::vector<Interval>& intervals, float v, float& result) {
  for (const Interval& s : intervals) {
    if (v < std::min(s.y1, s.y2) || v > std::max(s.y1, s.y2)) continue;
    // A very short interval is not interpolated, as its y difference is the divisor. Otherwise,
    // for y 2 to 6 and z 10 to 18, v = 3 gives 12. result only ever rises, so the caller must set
    // its starting value.
    const float z = std::fabs(s.y2 - s.y1) < 0.001f ? std::max(s.z1, s.z2)
                                                    : s.z1 + (v - s.y1) * (s.z2 - s.z1) / (s.y2 - s.y1);
    result = std::max(result, z);
  }
}

// ---- transforms

void mulmat(float x, float y, float z, std::array<float, 3>& out, const Matrix3& m) {
  if (m[0] == kNoMatrix) {
    out = {x, y, z};
    return;
  }
  out = {m[0] * x + m[1] * y + m[2] * z, m[3] * x + m[4] * y + m[5] * z, m[6] * x + m[7] * y + m[8] * z};
}

// For a rotation such as the one from matdir the transpose is the inverse, so this undoes mulmat.
void multrn(float x, float y, float z, std::array<float, 3>& out, const Matrix3& m) {
  if (m[0] == kNoMatrix) {
    out = {x, y, z};
    return;
  }
  out = {m[0] * x + m[3] * y + m[6] * z, m[1] * x + m[4] * y + m[7] * z, m[2] * x + m[5] * y + m[8] * z};
}

void trfpt1(float x, float y, float z, float& xo, float& yo, float& zo, const Matrix3& m) {
  const float in[3] = {x, y, z};
  float c[3];
  int status = 0;
  // The change of frame comes first because m is expressed in the computation frame; the two steps
  // cannot be exchanged.
  sys::ptvcal(1, in, c, status);
  std::array<float, 3> out;
  mulmat(c[0], c[1], c[2], out, m);
  xo = out[0];
  yo = out[1];
  zo = out[2];
}

void trfvc1(const std::array<float, 3>& v, std::array<float, 3>& out, const Matrix3& m) {
  float c[3];
  int status = 0;
  sys::vcvcal(1, v.data(), c, status);
  const float s = unit_scale();
  mulmat(c[0] / s, c[1] / s, c[2] / s, out, m);
}

void matdir(float x1, float y1, float x2, float y2, Matrix3& m) {
  float dx = x2 - x1, dy = y2 - y1;
  const float len = std::sqrt(dx * dx + dy * dy);
  if (len > 0.0f) {
    dx /= len;
    dy /= len;
  } else {
    dx = 0.0f;  // no direction: the identity
    dy = 1.0f;
  }
  // From (0, 0) to (10, 0), dx is 1 and dy 0, and mulmat takes (1, 0, 0) to (0, 1, 0).
  m = {dy, -dx, 0.0f, dx, dy, 0.0f, 0.0f, 0.0f, 1.0f};
}

void reset_polyline_base() {
  close_base();
  loaded_base.tolerance = kBaseTolerance;
}

}  // namespace cam
