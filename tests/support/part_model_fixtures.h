#pragma once
// Writers for the part model of a work zone, made byte by byte without the library's own
// code: the entity catalogue basepart.bas with its list files (basevisu, baseusib, baseusis,
// baseface) and its box file basedim.bas, and the polyline base base.dim / base.res. All are
// direct record files of reals, little-endian.
#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/zone_sandbox.h"

namespace testkit {

struct Point3f {
  float x = 0, y = 0, z = 0;
};

using Box6 = std::array<float, 6>;  // xmin, xmax, ymin, ymax, zmin, zmax

// A direct record file whose records are `fields` reals: the 160-byte header, the format
// record ("%03dR " and a NUL), record 0 (128 zero bytes), then the records.
class RealRecordFile {
 public:
  explicit RealRecordFile(int fields) : fields_(fields) {}
  // Appends a record, padded with zeros or cut to the field count; returns its number.
  int add(std::vector<float> values);
  // Record n (from 1); the records before it are added as zeros when missing.
  RealRecordFile& set(int n, std::vector<float> values);
  int count() const { return static_cast<int>(values_.size() / static_cast<size_t>(fields_)); }
  int fields() const { return fields_; }
  std::vector<float> record(int n) const;
  std::string bytes() const;
  void write(const std::filesystem::path& file) const;

 private:
  int fields_;
  std::vector<float> values_;  // the records one after the other
};

// The packed pair of an integer: above 4999999 (-(v / 1000), v % 1000), else (v, 0).
std::array<float, 2> packed_pair(int v);

// A list of baseface.bas: blocks, each a block code record then its records, ended by a
// block code of 99998 unless left open.
class FaceList {
 public:
  // Code 1: one record (n, m, 0) then m rows of n points.
  FaceList& grid(int n, int m, const std::vector<Point3f>& points);
  // Any other code: count records (n, 0, 0) each followed by n points, ended by a count 0.
  FaceList& runs(int code, const std::vector<std::vector<Point3f>>& runs);
  // The list ends without its 99998 block code (the last list of a file may).
  FaceList& open_end();
  const std::vector<Point3f>& records() const { return records_; }
  bool terminated() const { return terminated_; }

 private:
  std::vector<Point3f> records_;
  bool terminated_ = true;
};

// The entity catalogue and the files indexed by it. Entities are numbered from 10 in the
// order they are added; each list starts after a separator record (99998 three times) and
// every new list file starts with one, as the part model's writer leaves them.
class PartModel {
 public:
  // Kinds of the files, by the entity field that points into them.
  static constexpr int kVisu = 8, kUsib = 9, kUsis = 10, kFace = 11, kDim = 12;

  // An entity record: type (field 1), state (field 3), group * 1000 + number (field 5),
  // code (field 6; 3 marks stock) and the real of field 7. Returns the entity number.
  int add_entity(int type = 1, int state = 1, int group_code = 0, int code = 0, float value7 = 0.0f);
  // Any field (1 to 12) of an entity record, or of records 1 to 9 once the header is built.
  PartModel& set_field(int record, int field, float value);
  float field(int record, int field) const;

  // A point list of kind 8, 9 or 10 for the entity (its field, for kind 10 as a packed pair
  // in fields 10 and 12, holds the list's first record).
  PartModel& add_points(int entity, int kind, const std::vector<Point3f>& points);
  // A list of baseface.bas for the entity (field 11).
  PartModel& add_faces(int entity, const FaceList& list);
  // Raw records appended to a list file (for broken files).
  PartModel& append_raw(int kind, const std::vector<Point3f>& records);
  // The entity's box in basedim.bas (record = entity number; missing records are zeros).
  PartModel& set_box(int entity, const Box6& box);
  // Record 2: s1, s2, s3, s4, 100 and zeros.
  PartModel& set_stamp(int s1, int s2, int s3, int s4);
  // Header field 1 (N) written instead of the last record number.
  PartModel& set_last(int n);

  int last_entity() const { return 9 + static_cast<int>(entities_.size()); }
  // Records used in a list file (0 when it was never started).
  int list_count(int kind) const;

  RealRecordFile catalogue() const;
  std::optional<RealRecordFile> list_file(int kind) const;  // none when nothing went there
  // Writes basepart.bas and every list or box file that holds something into the zone.
  void write(const ZoneSandbox& box) const;
  static const char* file_name(int kind);  // kinds 8-12; 0 for basepart.bas

 private:
  std::vector<Point3f>& list(int kind);
  std::vector<std::array<float, 12>> entities_;
  std::map<int, std::array<float, 12>> header_fields_;  // records 1 to 9 overrides
  std::map<int, std::vector<Point3f>> lists_;            // kinds 8 to 11
  std::map<int, Box6> boxes_;
  std::optional<int> last_;
};

// A facet of the polyline base: its unit normal and its points (a closed polygon, the first
// point repeated; a point of 99999 breaks it).
struct BaseFacet {
  Point3f normal;
  std::vector<Point3f> points;
};

// The facet of a planar polygon given by its corners (not repeated): closed, with the unit
// normal of Newell's method turned upward (z >= 0).
BaseFacet polygon_facet(const std::vector<Point3f>& corners);

// Facets moved by (dx, dy, dz); points of 99999 stay.
std::vector<BaseFacet> translated(std::vector<BaseFacet> facets, float dx, float dy, float dz);

// The polyline base: base.res holds the facets one after the other (count, normal, points);
// base.dim record 1 holds K, records 2 to K the index rows, row K's end being the value count
// plus one.
class PolylineBase {
 public:
  // A row of facets of one entity; offset is field 9 in file units, tag field 10. Returns the
  // row number (from 2).
  int add_row(int entity, const std::vector<BaseFacet>& facets, float offset = 0.0f, float tag = 0.0f);
  // A row that reuses the facets of an earlier row (same start, end and box).
  int repeat_row(int row, int entity);
  // Start and end of 1000 or more written as packed pairs (fields 1/12 and 2/13).
  PolylineBase& packed_indices(bool on = true);
  // A field (1 to 15) of a row written as given, after the row is laid out.
  PolylineBase& override_field(int row, int field, float value);
  // Record 1 written with this K.
  PolylineBase& set_last_row(int k);
  // Only the first n values of base.res are written.
  PolylineBase& truncate_values(int n);

  int last_row() const { return 1 + static_cast<int>(rows_.size()); }
  int value_count() const { return static_cast<int>(values_.size()); }
  const std::vector<float>& values() const { return values_; }
  // Start and end of a row as laid out.
  std::array<int, 2> row_range(int row) const;

  RealRecordFile dim_file() const;
  RealRecordFile res_file() const;
  void write(const ZoneSandbox& box) const;

 private:
  struct Row {
    int entity = 0;
    int start = 0, end = 0;
    Box6 box{};
    float offset = 0, tag = 0;
  };
  std::vector<Row> rows_;
  std::vector<float> values_;
  std::map<std::pair<int, int>, float> overrides_;
  bool packed_ = false;
  std::optional<int> last_;
  std::optional<int> truncate_;
};

// A part model whose entities 10 .. 9 + n are all in use, with nothing else: what the
// polyline base needs of the catalogue.
PartModel catalogue_of(int entities);

}  // namespace testkit
