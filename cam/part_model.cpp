/*
 * Keeps the entity catalogue and its five indexed files open behind one shared state, part_model,
 * and turns entity, field and list numbers into reads and writes of direct records. Catalogue
 * access goes through lirbas and ecrbas, which open the file on demand and check the record number
 * against the count in memory; a field setter reads the whole record, changes it and writes it
 * back. A list is built by deblst, then ajolst for each point, then finlst, which alone puts the
 * new count in the header. The base mode is read at each open, so basmod must be called before the
 * first access it is meant to govern.
 */
#include "cam/part_model.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "cam/stored_integers.h"
#include "platform/console.h"
#include "platform/unit_io.h"
#include "sys/markers.h"
#include "sys/numbered_units.h"
#include "sys/record_fields.h"
#include "sys/record_files.h"
#include "sys/text_helpers.h"
#include "sys/zone_store.h"

namespace cam {
namespace {

constexpr int kModeRead = 1, kModeCreate = 2, kModeUpdate = 3;
constexpr int kStampEntry = 32;
constexpr int kStampLength = 80;  // the entry as it is read
constexpr int kStampText = 50;    // "(5i10)": five integers in 10 columns
constexpr const char* kCatalogueName = "$KVNZONE/basepart.bas";

// The count is the number of the last record used, so the next point goes to count + 1. It lives
// in memory from the open onward and reaches the file only through finlst; closing does not store
// it.
struct ListFile {
  const char* name;
  const char* format;
  int unit = 0;  // 0 while no file is open on it, also after a failed open
  bool open = false;
  int count = 0;
};

// The field last bounds every lirbas and ecrbas call, so it must be right before either is used.
// The two type counts are recounted from the records at each open rather than taken from the
// header.
struct Catalogue {
  bool open = false;
  int unit = 0;
  int last = 0;  // N
  int type1 = 0;
  int type2 = 0;
};

// The order of the lists is the order of the kinds: list_of takes kind - 8 as the index, so kind 8
// is the first row and kind 12 the last. A new file needs its row at the matching place.
struct PartModelState {
  int mode = kModeRead;
  Catalogue bas;
  std::array<ListFile, 5> lists{{{"basevisu.bas", "3R"},
                                  {"baseusib.bas", "3R"},
                                  {"baseusis.bas", "3R"},
                                  {"baseface.bas", "3R"},
                                  {"basedim.bas", "6R"}}};
};

PartModelState part_model;

ListFile* list_of(int kind) {
  if (kind < kKindVisu || kind > kKindDim) return nullptr;
  return &part_model.lists[static_cast<size_t>(kind - kKindVisu)];
}

// Existence as the system tests it: the name resolved, and its file found.
bool zone_file_exists(const std::string& name) { return sys::fexist(name); }

// A pending direct record goes to the file at the next positioning call; reading the same
// record back makes that happen now, so the caller learns whether the write went through.
int write_record(int unit, int n, std::span<const float> values) {
  int status = 0;
  if (sys::fbwrd(unit, n, status) != 0) return status;
  if (const int st = sys::fbputrn(values); st != 0) return st;
  sys::fbrdd(unit, n, status);
  return status;
}

int read_record(int unit, int n, std::span<float> values) {
  int status = 0;
  if (sys::fbrdd(unit, n, status) != 0) return status;
  return sys::fbgetrn(values);
}

// Gives 0 as soon as the file is open, even if opnbas reported a code while counting entities. A
// catalogue with an unreadable record therefore still serves its other records.
int ensure_catalogue() {
  if (part_model.bas.open) return 0;
  int status = 0;
  opnbas(status);
  if (!part_model.bas.open) return status != 0 ? status : 1;
  return 0;
}

// After a failed open the unit is 0 and there is nothing to close, but the open mark is still
// cleared, which is what lets the next use try again. The count is left as it was until the next
// open resets it.
void close_list(int kind, int& status) {
  status = 0;
  ListFile* l = list_of(kind);
  if (l == nullptr || !l->open) return;
  if (l->unit != 0) sys::fbclos(l->unit, status);
  l->open = false;
  l->unit = 0;
}

void read_field(int e, int k, int& value, int& status) {
  float real = 0.0f;
  lirchp(e, k, value, real, status);
}

void read_real_field(int e, int k, float& value, int& status) {
  int integer = 0;
  lirchp(e, k, integer, value, status);
}

}  // namespace

// Only the stored mode changes here; a file that is already open is not reopened and has to be
// closed first for the new mode to apply to it.
void basmod(int mode) { part_model.mode = mode; }

void opnbas(int& status) {
  status = 0;
  if (part_model.bas.open) return;
  int unit = 0;
  sys::fbunit(unit, status);
  if (status != 0) return;
  // Mode 2 makes the file anew, so an existing file is laid out as a missing one.
  if (part_model.mode != kModeCreate && zone_file_exists(kCatalogueName)) {
    if (sys::wfbopend(unit, kCatalogueName, part_model.mode, "12R", status) != 0) return;
    // The catalogue must be marked open with last = 1 before the header is read: lirbas calls
    // ensure_catalogue, which would otherwise come back into opnbas, and it refuses any record
    // above last.
    part_model.bas = {true, unit, 1, 0, 0};
    std::array<float, 12> header{};
    lirbas(1, header, status);
    // When the header cannot be read, last = 0 makes lirbas and ecrbas refuse every record until
    // the catalogue is closed and opened again.
    part_model.bas.last = status == 0 ? nearest_int(header[0]) : 0;
  } else {
    if (part_model.mode == kModeRead) {
      status = 1;
      return;
    }
    if (sys::wfbopend(unit, kCatalogueName, kModeCreate, "12R", status) != 0) return;
    // The nine records are written directly, and last = 9 is already in place so that ecrbas
    // accepts record 1 below. The first entity then gets number 9 + 1 = 10, which is kFirstEntity.
    part_model.bas = {true, unit, 9, 0, 0};
    const std::array<float, 12> zeros{};
    for (int n = 1; n <= 9 && status == 0; ++n) status = write_record(unit, n, zeros);
    std::array<float, 12> header{};
    header[0] = 9.0f;
    if (status == 0) ecrbas(1, header, status);
  }
  if (status != 0) return;
  // The first record that cannot be read ends the count: records beyond it are missing too,
  // and a damaged N must not make this loop run for ever.
  std::array<float, 12> record{};
  for (int n = kFirstEntity; n <= part_model.bas.last; ++n) {
    lirbas(n, record, status);
    if (status != 0) break;
    if (record[0] == 1.0f) ++part_model.bas.type1;
    if (record[0] == 2.0f) ++part_model.bas.type2;
  }
}

void addent(int type, int& entity, int& status) {
  status = 1;
  if (!part_model.bas.open) {
    part_model.mode = kModeUpdate;
    opnbas(status);
    if (!part_model.bas.open) {
      if (status == 0) status = 1;
      return;
    }
    // Set again because opnbas has overwritten it; the exit for an unknown type below returns this
    // 1.
    status = 1;
  }
  if (type != 1 && type != 2) {
    platform::con_list("Unknown entity type");
    return;
  }
  std::array<float, 12> record{};
  record[0] = static_cast<float>(type);
  const int n = part_model.bas.last + 1;
  // The count is raised before the write because ecrbas rejects a record above last. If the write
  // fails it is put back, so the number is free for the next attempt.
  part_model.bas.last = n;
  ecrbas(n, record, status);
  if (status != 0) {
    part_model.bas.last = n - 1;
    return;
  }
  (type == 1 ? part_model.bas.type1 : part_model.bas.type2) += 1;
  std::array<float, 12> header{};
  // The header is read back before it is changed because its fields 8 to 12 hold the list counts,
  // which a record built from zeros would wipe out.
  lirbas(1, header, status);
  if (status != 0) return;
  header[0] = static_cast<float>(n);
  header[1] = static_cast<float>(part_model.bas.type1);
  header[2] = static_cast<float>(part_model.bas.type2);
  ecrbas(1, header, status);
  if (status == 0) entity = n;
}

void lirbas(int n, std::span<float, 12> record, int& status) {
  status = ensure_catalogue();
  if (status != 0) return;
  if (n < 1 || n > part_model.bas.last) {
    status = 1;
    return;
  }
  // Reading into a local array is what keeps the caller's record unchanged when the read fails
  // partway.
  std::array<float, 12> values{};
  status = read_record(part_model.bas.unit, n, values);
  if (status == 0) std::copy(values.begin(), values.end(), record.begin());
}

void ecrbas(int n, std::span<const float, 12> record, int& status) {
  status = ensure_catalogue();
  if (status != 0) return;
  if (n < 1 || n > part_model.bas.last) {
    status = 1;
    return;
  }
  status = write_record(part_model.bas.unit, n, record);
}

void lirent(int k, int& value, int& status) {
  if (k < 1 || k > 12) {
    status = 1;
    return;
  }
  std::array<float, 12> header{};
  lirbas(1, header, status);
  if (status != 0) return;
  if (k == kKindUsis)
    decpai(header[9], header[11], value);
  else
    value = nearest_int(header[static_cast<size_t>(k - 1)]);
}

void nument(int e, int& record, int& status) {
  status = ensure_catalogue();
  if (status == 0) record = e;
}

namespace {

// Reads the catalogue record of entity e for a field k (1 to 12); false with status set when
// it cannot.
bool entity_record(int e, int k, int& n, std::array<float, 12>& record, int& status) {
  if (k < 1 || k > 12) {
    status = 1;
    return false;
  }
  nument(e, n, status);
  if (status != 0) return false;
  lirbas(n, record, status);
  return status == 0;
}

}  // namespace

void lirchp(int e, int k, int& ivalue, float& rvalue, int& status) {
  int n = 0;
  std::array<float, 12> record{};
  if (!entity_record(e, k, n, record, status)) return;
  if (k == kKindUsis) {
    decpai(record[9], record[11], ivalue);
    rvalue = 0.0f;
  } else {
    rvalue = record[static_cast<size_t>(k - 1)];
    ivalue = nearest_int(rvalue);
  }
}

// For k = 10 this sets field 10 alone and leaves field 12, the other half of the packed pair; a
// list start of kind 10 has to go through ecrpai instead.
void ecrchp(int e, int k, float value, int& status) {
  int n = 0;
  std::array<float, 12> record{};
  if (!entity_record(e, k, n, record, status)) return;
  record[static_cast<size_t>(k - 1)] = value;
  ecrbas(n, record, status);
}

void ecrpai(int e, float a, float b, int& status) {
  int n = 0;
  nument(e, n, status);
  if (status != 0) return;
  std::array<float, 12> record{};
  lirbas(n, record, status);
  if (status != 0) return;
  record[9] = a;
  record[11] = b;
  ecrbas(n, record, status);
}

void lirc03(int e, int& value, int& status) { read_field(e, 3, value, status); }
void lirc04(int e, int& value, int& status) { read_field(e, 4, value, status); }
void lirc05(int e, int& value, int& status) { read_field(e, 5, value, status); }
void lirc06(int e, int& value, int& status) { read_field(e, 6, value, status); }
void lirc07(int e, float& value, int& status) { read_real_field(e, 7, value, status); }
void lirc08(int e, int& value, int& status) { read_field(e, 8, value, status); }
void lirc09(int e, int& value, int& status) { read_field(e, 9, value, status); }
void lirc10(int e, int& value, int& status) { read_field(e, 10, value, status); }
void lirc11(int e, int& value, int& status) { read_field(e, 11, value, status); }
void ecrc03(int e, int value, int& status) { ecrchp(e, 3, static_cast<float>(value), status); }
void ecrc04(int e, int value, int& status) { ecrchp(e, 4, static_cast<float>(value), status); }
void ecrc05(int e, int value, int& status) { ecrchp(e, 5, static_cast<float>(value), status); }
void ecrc06(int e, int value, int& status) { ecrchp(e, 6, static_cast<float>(value), status); }
void ecrc07(int e, float value, int& status) { ecrchp(e, 7, value, status); }

void ouvlst(int kind, int& status) {
  status = 0;
  ListFile* l = list_of(kind);
  if (l == nullptr) {
    status = 1;
    return;
  }
  if (l->open) return;
  int unit = 0;
  sys::fbunit(unit, status);
  if (status != 0) return;
  // Marked open before the attempt so that a failed open is not retried; its unit stays 0 so
  // that reads fail instead of reaching whichever file takes that free unit next.
  l->open = true;
  l->unit = 0;
  l->count = 0;
  const std::string name = std::string("$KVNZONE/") + l->name;
  // Create mode counts an existing file as missing, so it is laid out anew. In update mode a
  // missing file is opened with the create mode, since there is nothing to update.
  const bool exists = part_model.mode != kModeCreate && zone_file_exists(name);
  if (!exists && part_model.mode == kModeRead) {
    status = 1;
    return;
  }
  if (sys::wfbopend(unit, name, exists ? part_model.mode : kModeCreate, l->format, status) != 0) return;
  l->unit = unit;
  // The box file is indexed by entity number, so it needs neither a count nor separators.
  if (kind == kKindDim) return;
  if (exists) {
    // The last counted record is read to see whether the file already ends in a separator. If it
    // does not, or cannot be read, one is appended below and the header count updated; read mode
    // leaves the file alone. A new file starts at count 0, so its separator becomes record 1.
    int count = 0;
    int st = 0;
    lirent(kind, count, st);
    l->count = st == 0 ? count : 0;
    float x = 0, y = 0, z = 0;
    lirlst(kind, l->count, x, y, z, st);
    if ((st == 0 && x == sys::kListEnd) || part_model.mode == kModeRead) return;
  }
  ajolst(kind, sys::kListEnd, sys::kListEnd, sys::kListEnd);
  finlst(kind);
}

void ouvvis(int& status) { ouvlst(kKindVisu, status); }
void ouvusb(int& status) { ouvlst(kKindUsib, status); }
void ouvuss(int& status) { ouvlst(kKindUsis, status); }
void ouvfac(int& status) { ouvlst(kKindFace, status); }
void ouvdim(int& status) { ouvlst(kKindDim, status); }

void nbrlst(int kind, int& count) {
  const ListFile* l = list_of(kind);
  count = l != nullptr ? l->count : 0;
}

void inclst(int kind, int& count) {
  ListFile* l = list_of(kind);
  count = l != nullptr ? ++l->count : 0;
}

void unilst(int kind, int& unit) {
  const ListFile* l = list_of(kind);
  unit = l != nullptr ? l->unit : 0;
}

// The count moves on first, and its new value is the record written. Unlike write_record this does
// not read the record back, so it stays pending until the next positioning call.
void ajolst(int kind, float x, float y, float z) {
  if (kind < kKindVisu || kind > kKindFace) return;
  int n = 0;
  inclst(kind, n);
  int status = 0;
  if (sys::fbwrd(list_of(kind)->unit, n, status) != 0) return;
  const std::array<float, 3> values{x, y, z};
  sys::fbputrn(values);
}

void ajovis(float x, float y, float z) { ajolst(kKindVisu, x, y, z); }
void ajousb(float x, float y, float z) { ajolst(kKindUsib, x, y, z); }
void ajouss(float x, float y, float z) { ajolst(kKindUsis, x, y, z); }
void ajofac(float x, float y, float z) { ajolst(kKindFace, x, y, z); }

void deblst(int e, int kind, int& status) {
  if (kind < kKindVisu || kind > kKindFace) {
    status = 1;
    return;
  }
  if (!list_of(kind)->open) {
    ouvlst(kind, status);
    if (status != 0) return;
  }
  ajolst(kind, sys::kListEnd, sys::kListEnd, sys::kListEnd);
  // This is the record the next ajolst will fill, so no other list of the same kind may be started
  // before this one's points are added. In a new file record 1 is the opening separator, the call
  // above writes record 2, and first is 3; two points then take records 3 and 4, and finlst stores
  // 4.
  const int first = list_of(kind)->count + 1;
  if (kind == kKindUsis) {
    float a = 0, b = 0;
    codpai(first, a, b);
    ecrpai(e, a, b, status);
  } else {
    ecrchp(e, kind, static_cast<float>(first), status);
  }
}

void debvis(int e, int& status) { deblst(e, kKindVisu, status); }
void debusb(int e, int& status) { deblst(e, kKindUsib, status); }
void debuss(int e, int& status) { deblst(e, kKindUsis, status); }
void debfac(int e, int& status) { deblst(e, kKindFace, status); }

// Must run after the last point and before the file is closed: the next open takes its count from
// the header, and appending would start from the old value. The whole header is read and rewritten
// so that the other counts survive.
void finlst(int kind) {
  if (kind < kKindVisu || kind > kKindFace) return;
  std::array<float, 12> header{};
  int status = 0;
  lirbas(1, header, status);
  if (status != 0) return;
  const int count = list_of(kind)->count;
  if (kind == kKindUsis)
    codpai(count, header[9], header[11]);
  else
    header[static_cast<size_t>(kind - 1)] = static_cast<float>(count);
  ecrbas(1, header, status);
}

void finvis() { finlst(kKindVisu); }
void finusb() { finlst(kKindUsib); }
void finuss() { finlst(kKindUsis); }
void finfac() { finlst(kKindFace); }

void lirlst(int kind, int record, float& x, float& y, float& z, int& status) {
  if (kind < kKindVisu || kind > kKindFace) {
    status = 1;
    return;
  }
  std::array<float, 3> values{};
  status = read_record(list_of(kind)->unit, record, values);
  if (status != 0) return;
  x = values[0];
  y = values[1];
  z = values[2];
}

void lirvis(int record, float& x, float& y, float& z, int& status) { lirlst(kKindVisu, record, x, y, z, status); }
void lirusb(int record, float& x, float& y, float& z, int& status) { lirlst(kKindUsib, record, x, y, z, status); }
void liruss(int record, float& x, float& y, float& z, int& status) { lirlst(kKindUsis, record, x, y, z, status); }
void lirfac(int record, float& x, float& y, float& z, int& status) { lirlst(kKindFace, record, x, y, z, status); }

void lirdim(int e, std::span<float, 6> box, int& status) {
  ListFile* l = list_of(kKindDim);
  if (!l->open) {
    ouvdim(status);
    if (status != 0) return;
  }
  std::array<float, 6> values{};
  status = read_record(l->unit, e, values);
  if (status == 0) std::copy(values.begin(), values.end(), box.begin());
}

void ecrdim(int e, std::span<const float, 6> box, int& status) {
  ListFile* l = list_of(kKindDim);
  if (!l->open) {
    ouvdim(status);
    if (status != 0) return;
  }
  // The box is written first, and the state changes only if that succeeded. From then on status is
  // that of the catalogue rewrite, so a nonzero code can come from either file.
  status = write_record(l->unit, e, box);
  if (status == 0 && std::fabs(box[0]) > sys::kUndefinedThreshold) ecrc03(e, kStateNoBox, status);
}

void fervis(int& status) { close_list(kKindVisu, status); }
void ferusb(int& status) { close_list(kKindUsib, status); }
void feruss(int& status) { close_list(kKindUsis, status); }
void ferfac(int& status) { close_list(kKindFace, status); }
void ferdim(int& status) { close_list(kKindDim, status); }

void ferbas() {
  if (!part_model.bas.open) return;
  int status = 0;
  sys::fbclos(part_model.bas.unit, status);
  part_model.bas = {};
}

// Pending list counts are not saved here; finlst has to be called beforehand for each kind that
// grew.
void fertou() {
  int status = 0;
  for (int kind = kKindVisu; kind <= kKindDim; ++kind) close_list(kind, status);
  ferbas();
}

// A float holds whole numbers exactly only up to 16777216, so large record numbers are split in
// two. 5000123 becomes a = -5000 and b = 123, while 4999999 stays whole with b = 0. The sign of a
// marks the split form, so v must not be negative.
void codpai(int v, float& a, float& b) {
  if (v > 4999999) {
    a = -static_cast<float>(v / 1000);
    b = static_cast<float>(v % 1000);
  } else {
    a = static_cast<float>(v);
    b = 0.0f;
  }
}

void decpai(float a, float b, int& v) {
  if (a >= 0.0f) {
    v = truncated_int(a);
    return;
  }
  // The product is formed in double because a float could not hold every result exactly: -5000 and
  // 123 give 5000.0 * 1000.0 + 123 = 5000123.
  v = truncated_int(static_cast<double>(truncated_int(-static_cast<double>(a))) * 1000.0 + truncated_int(b));
}

void ecrstp(int s1, int s2, int s3, int s4) {
  std::array<char, kStampText> text;
  platform::write_internal(text, "(5i10)", {s1, s2, s3, s4, 100});
  int n = 0;
  std::array<char, kStampLength> old;
  // The old text is not used; the read is there for n, which is handed back to zput, with a
  // negative value replaced by 0.
  sys::zget(n, kStampEntry, old);
  if (n < 0) n = 0;
  sys::zput(n, kStampEntry, std::string_view(text.data(), text.size()));
  std::array<float, 12> record{};
  record[0] = static_cast<float>(s1);
  record[1] = static_cast<float>(s2);
  record[2] = static_cast<float>(s3);
  record[3] = static_cast<float>(s4);
  record[4] = 100.0f;
  int status = 0;
  ecrbas(2, record, status);
}

// The arguments are inputs as well as results: when there is no usable entry but the catalogue
// carries a nonzero first value, s1 and s2 come back as the caller passed them.
void lirstp(int& s1, int& s2, int& s3, int& s4) {
  std::array<char, kStampLength> text;
  int n = 0;
  sys::zget(n, kStampEntry, text);
  std::array<float, 12> stamp{};
  int status = 1;
  // Existence is tested first because lirbas opens the catalogue on demand, and in create or
  // update mode that would make a missing file just by asking for the stamp.
  if (zone_file_exists(kCatalogueName)) lirbas(2, stamp, status);
  const bool catalogue = status == 0;  // a catalogue that cannot be read counts as missing
  const std::string_view entry(text.data(), text.size());
  bool present = n > 0;
  if (present) {
    // The entry is parsed into copies so that a failed read does not disturb the caller's values.
    // The fifth number is not used further, but asking for it is what tells a full entry from a
    // shorter one.
    int v1 = s1, v2 = s2, v3 = s3, v4 = s4, fifth = 0;
    if (platform::read_internal_list(entry, {v1, v2, v3, v4, fifth}, platform::Handle::all) != 0) {
      // The failed read may already have changed some of the copies, so they are set back before
      // the entry is tried as three integers.
      v1 = s1, v2 = s2, v3 = s3;
      v4 = 3000;
      if (platform::read_internal_list(entry, {v1, v2, v3}, platform::Handle::all) != 0) present = false;
    }
    if (present) s1 = v1, s2 = v2, s3 = v3, s4 = v4;
  }
  if (present) {
    if (catalogue) {
      // Both sides are compared as floats, the form in which ecrstp stored them, so rounding
      // cannot cause a false difference. With an entry of 5, 7, 200, 3000 and a catalogue stamp of
      // 5, 8, 200, 3000 only s2 changes, to 100000.
      if (static_cast<float>(s1) != stamp[0]) s1 = 100000;
      if (static_cast<float>(s2) != stamp[1]) s2 = 100000;
      if (static_cast<float>(s3) != stamp[2]) s3 = 0;
      if (static_cast<float>(s4) != stamp[3]) s4 = 0;
    } else {
      // Without a readable catalogue even a well-formed entry is dropped in favour of the
      // defaults.
      s1 = 0, s2 = 0, s3 = 200, s4 = 3000;
    }
  } else if (catalogue && stamp[0] != 0.0f) {
    s3 = 0;
    s4 = 0;
  } else {
    s1 = 0, s2 = 0, s3 = 200, s4 = 3000;
  }
}

void reset_part_model() {
  // The files are closed first because the assignment below forgets their units, after which
  // nothing here could close them.
  fertou();
  part_model = PartModelState{};
}

}  // namespace cam
