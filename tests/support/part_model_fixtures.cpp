/*
 * Builds a part model and its polyline base in memory and turns them into direct record files in
 * the zone. The builder calls only append to vectors and maps; the records are laid out afresh
 * when catalogue, list_file, dim_file or res_file is called, and the write methods go through
 * these. Entities must be added before their lists, since add_points and add_faces store the
 * list's first record number in the entity's record. Record, field and value numbers count from 1
 * while the vectors count from 0, hence the many offsets of one.
 */
#include "tests/support/part_model_fixtures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "sys/markers.h"
#include "tests/support/record_image.h"

namespace testkit {

namespace fs = std::filesystem;

namespace {

// A file that could not be opened is caught by the check at the end as well, since writing to it
// leaves the stream in a failed state.
void write_bytes(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::vector<float> point_values(const Point3f& p) { return {p.x, p.y, p.z}; }

}  // namespace

// ---- RealRecordFile

int RealRecordFile::add(std::vector<float> values) {
  values.resize(static_cast<size_t>(fields_), 0.0f);
  values_.insert(values_.end(), values.begin(), values.end());
  return count();
}

// Growing to n whole records first is what fills a gap with zeros: set(12, ...) on an empty file
// leaves records 1 to 11 zero. n must be at least 1.
RealRecordFile& RealRecordFile::set(int n, std::vector<float> values) {
  values.resize(static_cast<size_t>(fields_), 0.0f);
  const size_t width = static_cast<size_t>(fields_);
  if (values_.size() < static_cast<size_t>(n) * width) values_.resize(static_cast<size_t>(n) * width, 0.0f);
  std::copy(values.begin(), values.end(), values_.begin() + static_cast<std::ptrdiff_t>((n - 1) * width));
  return *this;
}

std::vector<float> RealRecordFile::record(int n) const {
  const size_t width = static_cast<size_t>(fields_);
  if (n < 1 || n > count()) throw std::out_of_range("no such record");
  const auto first = values_.begin() + static_cast<std::ptrdiff_t>((n - 1) * width);
  return std::vector<float>(first, first + static_cast<std::ptrdiff_t>(width));
}

std::string RealRecordFile::bytes() const {
  char format[8];
  // The record length is 4 bytes per real, so 12 fields give the format "012R " and records of 48
  // bytes.
  std::snprintf(format, sizeof format, "%03dR ", fields_);
  DirectImage image(format, 4 * fields_);
  for (int n = 1; n <= count(); ++n) {
    std::string record;
    for (float v : this->record(n)) record += lef(v);
    image.add(record);
  }
  return image.bytes();
}

void RealRecordFile::write(const fs::path& file) const { write_bytes(file, bytes()); }

// 4999999 gives (4999999, 0) and 5000123 gives (-5000, 123); the negative first half tells the two
// forms apart.
std::array<float, 2> packed_pair(int v) {
  if (v > 4999999) return {-static_cast<float>(v / 1000), static_cast<float>(v % 1000)};
  return {static_cast<float>(v), 0.0f};
}

// ---- FaceList

FaceList& FaceList::grid(int n, int m, const std::vector<Point3f>& points) {
  records_.push_back({1.0f, 0.0f, 0.0f});
  records_.push_back({static_cast<float>(n), static_cast<float>(m), 0.0f});
  records_.insert(records_.end(), points.begin(), points.end());
  return *this;
}

// A run needs at least one point: an empty one would write a count of 0, the same record as the
// block's end mark.
FaceList& FaceList::runs(int code, const std::vector<std::vector<Point3f>>& runs) {
  records_.push_back({static_cast<float>(code), 0.0f, 0.0f});
  for (const auto& run : runs) {
    records_.push_back({static_cast<float>(run.size()), 0.0f, 0.0f});
    records_.insert(records_.end(), run.begin(), run.end());
  }
  records_.push_back({0.0f, 0.0f, 0.0f});
  return *this;
}

// Takes effect in add_faces. If another list follows, its separator starts with the same end
// value, so only the last list of the file really stays open.
FaceList& FaceList::open_end() {
  terminated_ = false;
  return *this;
}

// ---- PartModel

const char* PartModel::file_name(int kind) {
  switch (kind) {
    case 0: return "basepart.bas";
    case kVisu: return "basevisu.bas";
    case kUsib: return "baseusib.bas";
    case kUsis: return "baseusis.bas";
    case kFace: return "baseface.bas";
    case kDim: return "basedim.bas";
    default: throw std::invalid_argument("no such part model file");
  }
}

// Fields 8 to 12 stay zero, meaning no list, until add_points or add_faces fills them.
int PartModel::add_entity(int type, int state, int group_code, int code, float value7) {
  std::array<float, 12> r{};
  r[0] = static_cast<float>(type);
  r[2] = static_cast<float>(state);
  r[4] = static_cast<float>(group_code);
  r[5] = static_cast<float>(code);
  r[6] = value7;
  entities_.push_back(r);
  return last_entity();
}

// Entity records start at 10, so record 10 is entities_[0], and at() throws for an entity not yet
// added. Setting one field of record 1 replaces that whole record: catalogue then computes none of
// its counts, and the fields not set are zero.
PartModel& PartModel::set_field(int record, int field, float value) {
  if (field < 1 || field > 12) throw std::invalid_argument("field 1 to 12");
  if (record >= 10)
    entities_.at(static_cast<size_t>(record - 10))[static_cast<size_t>(field - 1)] = value;
  else
    header_fields_[record][static_cast<size_t>(field - 1)] = value;
  return *this;
}

// Reads from a freshly built catalogue, so the computed header and the set_last value are seen
// too.
float PartModel::field(int record, int field) const {
  return catalogue().record(record).at(static_cast<size_t>(field - 1));
}

std::vector<Point3f>& PartModel::list(int kind) {
  if (kind < kVisu || kind > kFace) throw std::invalid_argument("list kinds 8 to 11");
  auto& l = lists_[kind];
  // Asking for a list is enough to start its file, so list_count is then at least 1.
  if (l.empty()) l.push_back({sys::kListEnd, sys::kListEnd, sys::kListEnd});  // a new list file
  return l;
}

PartModel& PartModel::add_points(int entity, int kind, const std::vector<Point3f>& points) {
  if (kind == kFace) throw std::invalid_argument("faces go through add_faces");
  auto& l = list(kind);
  l.push_back({sys::kListEnd, sys::kListEnd, sys::kListEnd});
  // The record after the separator just added. In a new file the separators take records 1 and 2
  // and the first list starts at 3; with 4 points it ends at 6, the next separator is 7 and the
  // next list starts at 8.
  const int first = static_cast<int>(l.size()) + 1;
  l.insert(l.end(), points.begin(), points.end());
  if (kind == kUsis) {
    const auto pair = packed_pair(first);
    set_field(entity, 10, pair[0]);
    set_field(entity, 12, pair[1]);
  } else {
    set_field(entity, kind, static_cast<float>(first));
  }
  return *this;
}

PartModel& PartModel::add_faces(int entity, const FaceList& faces) {
  auto& l = list(kFace);
  l.push_back({sys::kListEnd, sys::kListEnd, sys::kListEnd});
  set_field(entity, 11, static_cast<float>(l.size() + 1));
  l.insert(l.end(), faces.records().begin(), faces.records().end());
  if (faces.terminated()) l.push_back({sys::kListEnd, 0.0f, 0.0f});
  return *this;
}

// Adds no separator of its own and sets no entity field; in a new file the raw records start at 2,
// after the opening separator.
PartModel& PartModel::append_raw(int kind, const std::vector<Point3f>& records) {
  auto& l = list(kind);
  l.insert(l.end(), records.begin(), records.end());
  return *this;
}

PartModel& PartModel::set_box(int entity, const Box6& box) {
  boxes_[entity] = box;
  return *this;
}

// Replaces record 2 as a whole, including fields given earlier through set_field.
PartModel& PartModel::set_stamp(int s1, int s2, int s3, int s4) {
  std::array<float, 12> r{};
  r[0] = static_cast<float>(s1);
  r[1] = static_cast<float>(s2);
  r[2] = static_cast<float>(s3);
  r[3] = static_cast<float>(s4);
  r[4] = 100.0f;
  header_fields_[2] = r;
  return *this;
}

PartModel& PartModel::set_last(int n) {
  last_ = n;
  return *this;
}

int PartModel::list_count(int kind) const {
  auto it = lists_.find(kind);
  return it == lists_.end() ? 0 : static_cast<int>(it->second.size());
}

RealRecordFile PartModel::catalogue() const {
  RealRecordFile f(12);
  // Laying out all nine header records first makes the entities added below land on records 10 and
  // up.
  for (int n = 1; n <= 9; ++n) {
    auto it = header_fields_.find(n);
    f.set(n, it == header_fields_.end() ? std::vector<float>(12, 0.0f)
                                        : std::vector<float>(it->second.begin(), it->second.end()));
  }
  int type1 = 0, type2 = 0;
  for (const auto& e : entities_) {
    f.add(std::vector<float>(e.begin(), e.end()));
    type1 += e[0] == 1.0f;
    type2 += e[0] == 2.0f;
  }
  std::vector<float> h = f.record(1);
  // The computed header: 3 entities give a last record of 12. The count of kind 10 is a packed
  // pair in fields 10 and 12, as in the entity records, which is why the face count sits between
  // its halves.
  if (!header_fields_.count(1)) {
    h[0] = static_cast<float>(last_.value_or(9 + static_cast<int>(entities_.size())));
    h[1] = static_cast<float>(type1);
    h[2] = static_cast<float>(type2);
    h[7] = static_cast<float>(list_count(kVisu));
    h[8] = static_cast<float>(list_count(kUsib));
    const auto pair = packed_pair(list_count(kUsis));
    h[9] = pair[0];
    h[11] = pair[1];
    h[10] = static_cast<float>(list_count(kFace));
  } else if (last_) {
    h[0] = static_cast<float>(*last_);
  }
  f.set(1, h);
  return f;
}

std::optional<RealRecordFile> PartModel::list_file(int kind) const {
  if (kind == kDim) {
    if (boxes_.empty()) return std::nullopt;
    RealRecordFile f(6);
    // The record number is the entity number, so a single box for entity 12 gives a file of 12
    // records, the first 11 zero.
    for (const auto& [e, b] : boxes_) f.set(e, std::vector<float>(b.begin(), b.end()));
    return f;
  }
  auto it = lists_.find(kind);
  if (it == lists_.end()) return std::nullopt;
  RealRecordFile f(3);
  for (const auto& p : it->second) f.add(point_values(p));
  return f;
}

// A kind with no content is skipped, not written empty, so a file of that name already in the zone
// stays as it is.
void PartModel::write(const ZoneSandbox& box) const {
  catalogue().write(box.zone() / file_name(0));
  for (int kind = kVisu; kind <= kDim; ++kind)
    if (auto f = list_file(kind)) f->write(box.zone() / file_name(kind));
}

PartModel catalogue_of(int entities) {
  PartModel m;
  for (int i = 0; i < entities; ++i) m.add_entity();
  return m;
}

// ---- Polyline base

BaseFacet polygon_facet(const std::vector<Point3f>& corners) {
  double nx = 0, ny = 0, nz = 0;
  for (size_t i = 0; i < corners.size(); ++i) {
    const Point3f& a = corners[i];
    const Point3f& b = corners[(i + 1) % corners.size()];
    nx += (static_cast<double>(a.y) - b.y) * (static_cast<double>(a.z) + b.z);
    ny += (static_cast<double>(a.z) - b.z) * (static_cast<double>(a.x) + b.x);
    nz += (static_cast<double>(a.x) - b.x) * (static_cast<double>(a.y) + b.y);
  }
  const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
  if (len == 0) throw std::invalid_argument("degenerate facet");
  const double sign = nz < 0 ? -1.0 : 1.0;
  BaseFacet f;
  f.normal = {static_cast<float>(sign * nx / len), static_cast<float>(sign * ny / len),
              static_cast<float>(sign * nz / len)};
  f.points = corners;
  f.points.push_back(corners.front());
  return f;
}

// Works on its own copy, and the normals need no change because a shift does not turn a facet.
std::vector<BaseFacet> translated(std::vector<BaseFacet> facets, float dx, float dy, float dz) {
  for (auto& f : facets)
    for (auto& p : f.points)
      if (p.x < sys::kUndefinedThreshold) p = {p.x + dx, p.y + dy, p.z + dz};
  return facets;
}

// A facet takes 4 values plus 3 per point. A closed square has 5 points, so 19 values: as the
// first row it gets start 1 and end 20, and the next row starts at 20. Break points are counted
// and stored but kept out of the box, which starts inside out so that the first real point sets
// all six limits. A row without facets has start equal to end and a zero box.
int PolylineBase::add_row(int entity, const std::vector<BaseFacet>& facets, float offset, float tag) {
  Row r;
  r.entity = entity;
  r.offset = offset;
  r.tag = tag;
  r.start = static_cast<int>(values_.size()) + 1;
  r.box = {1e30f, -1e30f, 1e30f, -1e30f, 1e30f, -1e30f};
  for (const auto& f : facets) {
    values_.push_back(static_cast<float>(f.points.size()));
    values_.insert(values_.end(), {f.normal.x, f.normal.y, f.normal.z});
    for (const auto& p : f.points) {
      values_.insert(values_.end(), {p.x, p.y, p.z});
      if (p.x >= sys::kUndefinedThreshold) continue;
      r.box = {std::min(r.box[0], p.x), std::max(r.box[1], p.x), std::min(r.box[2], p.y),
               std::max(r.box[3], p.y), std::min(r.box[4], p.z), std::max(r.box[5], p.z)};
    }
  }
  r.end = static_cast<int>(values_.size()) + 1;
  if (facets.empty()) r.box = {};
  rows_.push_back(r);
  return last_row();
}

int PolylineBase::repeat_row(int row, int entity) {
  // Row 2 is rows_[0], as record 1 holds K. The copy is needed because push_back may move the
  // vector's storage; offset and tag come along with it.
  Row r = rows_.at(static_cast<size_t>(row - 2));
  r.entity = entity;
  rows_.push_back(r);
  return last_row();
}

PolylineBase& PolylineBase::packed_indices(bool on) {
  packed_ = on;
  return *this;
}

PolylineBase& PolylineBase::override_field(int row, int field, float value) {
  overrides_[{row, field}] = value;
  return *this;
}

PolylineBase& PolylineBase::set_last_row(int k) {
  last_ = k;
  return *this;
}

// Only res_file heeds this: the rows keep their start and end, which may then point past the end
// of base.res.
PolylineBase& PolylineBase::truncate_values(int n) {
  truncate_ = n;
  return *this;
}

std::array<int, 2> PolylineBase::row_range(int row) const {
  const Row& r = rows_.at(static_cast<size_t>(row - 2));
  return {r.start, r.end};
}

RealRecordFile PolylineBase::dim_file() const {
  RealRecordFile f(15);
  f.add({static_cast<float>(last_.value_or(last_row()))});
  int number = 1;
  for (const Row& r : rows_) {
    ++number;
    std::vector<float> v(15, 0.0f);
    // In the pair form an index of 1000 or more gets a negative first half and the rest in
    // field 12 (start) or 13 (end); a smaller one stays as it is.
    const auto put = [&](int value, size_t first, size_t second) {
      // With packing, 2345 gives -2 and 345. The limit of 1000 is far below the one of
      // packed_pair, so that function cannot be used here.
      if (packed_ && value >= 1000) {
        v[first] = -static_cast<float>(value / 1000);
        v[second] = static_cast<float>(value % 1000);
      } else {
        v[first] = static_cast<float>(value);
      }
    };
    put(r.start, 0, 11);
    put(r.end, 1, 12);
    for (int k = 0; k < 6; ++k) v[static_cast<size_t>(2 + k)] = r.box[static_cast<size_t>(k)];
    v[8] = r.offset;
    v[9] = r.tag;
    v[10] = static_cast<float>(r.entity);
    // Applied last, so an override replaces the packed form as well and is itself written
    // unpacked. Rows match from 2 up; a field beyond 15 throws here, not in override_field.
    for (const auto& [key, value] : overrides_)
      if (key.first == number) v.at(static_cast<size_t>(key.second - 1)) = value;
    f.add(v);
  }
  return f;
}

// One real per record, so the start and end of a row are also record numbers in this file.
RealRecordFile PolylineBase::res_file() const {
  RealRecordFile f(1);
  const size_t n = truncate_ ? std::min(values_.size(), static_cast<size_t>(*truncate_)) : values_.size();
  for (size_t i = 0; i < n; ++i) f.add({values_[i]});
  return f;
}

void PolylineBase::write(const ZoneSandbox& box) const {
  dim_file().write(box.zone() / "base.dim");
  res_file().write(box.zone() / "base.res");
}

}  // namespace testkit
