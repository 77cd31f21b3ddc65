/*
 * Reads, writes, deletes and searches keyed records of zone.inf, either straight through a
 * KeyedStore or, in memory mode, through a MemTable filled from it. Calls by code first become a
 * key index in key_of_code, and the calls by index then choose between table and file; the memzone
 * calls address the table directly. The current numbered key is shared state: addressing a number
 * by code sets two digits that later uses of index 13 or code 113 read back. Memory mode starts
 * with memzone_begin, which keeps the zone held, and must finish with memzone_end for changes to
 * be written and the hold released.
 */
#include "sys/zone_store.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/console.h"
#include "sys/reports.h"
#include "sys/status_codes.h"
#include "sys/store_front.h"
#include "sys/text_helpers.h"

namespace sys {
namespace {

using namespace detail;

constexpr const char* kText = detail::kTextLayout;
constexpr const char* kInt = "001C 002C 001I ";
constexpr const char* kReal = "001C 002C 001R ";
constexpr const char* kInt2 = detail::kInt2Layout;

// Row order must match the ZoneKey values, because the key index is used directly as the
// subscript: kZoneEC is 6 and kKeys[6] is the EC row. Row 13 lends its layout, kind and size to
// whichever numbered key is current, while the key characters come from ZoneState::num. For the
// binary kinds the last column is also the smallest buffer zget_c accepts in file mode.
const StoreKey kKeys[14] = {
    {"??", kText, ValueKind::Text, 256}, {"PJ", kText, ValueKind::Text, 256},
    {"PG", kText, ValueKind::Text, 256}, {"CM", kText, ValueKind::Text, 256},
    {"SU", kText, ValueKind::Text, 256}, {"CN", kInt, ValueKind::Int, 4},
    {"EC", kReal, ValueKind::Real, 4},   {"TB", kInt, ValueKind::Int, 4},
    {"GE", kText, ValueKind::Text, 256}, {"CB", kInt2, ValueKind::Int2, 8},
    {"RE", kInt2, ValueKind::Int2, 8},   {"DS", kInt, ValueKind::Int, 4},
    {"CH", kInt, ValueKind::Int, 4},     {"", kText, ValueKind::Text, 256},
};
const detail::StoreKeys kZoneKeys{kKeys, 12, 13};

// active and table.loaded are separate switches. active steers the gets by index, the puts and the
// deletes; loaded steers zget_c, zone_find and zsize. memzone_free clears loaded but leaves active
// set, so the two can differ.
struct ZoneState {
  KeyedStore store;
  // Two digits without a closing NUL, so they must be read as single characters and not as a C
  // string.
  char num[2] = {'0', '0'};  // the numbered key addressed last
  MemTable table;
  bool active = false;
};

// Declared ahead because place_store hands its address to the store.
void zone_exit();

// Takes the state as an argument because new_zone_state calls it before the reference zone_state
// is bound.
void place_store(ZoneState& z) {
  place_in_zone(
      z.store, [] { return std::string("zone.inf"); }, [] { return std::string("zone.lck"); },
      &zone_exit);
}

ZoneState* new_zone_state() {
  auto* z = new ZoneState;
  place_store(*z);
  return z;
}

// Never destroyed: the exit handlers may run after the destructors of statics made later.
ZoneState& zone_state = *new_zone_state();

void zone_exit() { zone_state.store.shutdown(); }

// The characters '4' and '1' give 41. Both must be digits, which holds for num because key_of_code
// writes nothing else into it.
int number_of(const char* k) { return (k[0] - '0') * 10 + (k[1] - '0'); }

// The key row and key characters of a key index (13: the current numbered key).
const StoreKey* key_row(int key, char chars[2]) {
  // Index 0 is refused although kKeys has a row there, so the file calls cannot address that row.
  if (key < 1 || key > 13) return nullptr;
  if (key == 13) {
    chars[0] = zone_state.num[0];
    chars[1] = zone_state.num[1];
  } else {
    chars[0] = kKeys[key].key[0];
    chars[1] = kKeys[key].key[1];
  }
  return &kKeys[key];
}

// The memory-table code of a key index.
int mem_code(int key) { return key == 13 ? number_of(zone_state.num) : key + 100; }

// The key index of a code; a numbered code sets the current numbered key. kBadFormat for a code
// below 0.
int key_of_code(int code) {
  if (code < 0) return kBadFormat;
  // 113 becomes index 13 without touching num, so it means the number set earlier. Codes 41 and
  // 141 both give d = 41 and set num to '4' and '1'; code 5 sets '0' and '5'.
  if (code >= 101 && code <= 113) return code - 100;
  const int d = code % 100;
  zone_state.num[0] = static_cast<char>('0' + d / 10);
  zone_state.num[1] = static_cast<char>('0' + d % 10);
  return 13;
}

// ---- memory mode ----

void copy_text_out(const std::string& t, char* buffer, int size) {
  // A size of 0 or less leaves the buffer alone. Otherwise at most size - 1 bytes are copied over
  // the zeros, which keeps a closing NUL: "abcdef" with size 4 becomes "abc".
  if (size <= 0) return;
  std::memset(buffer, 0, static_cast<size_t>(size));
  std::memcpy(buffer, t.data(), std::min(t.size(), static_cast<size_t>(size - 1)));
}

void report_too_long(int length, int size) {
  platform::con_write(
      format_text("(MemZone : WF_TOOLONG) nbcar = %d, chaine_len = %d\n", length, size));
}

// Memory-mode get by table code: the value length, or a negative code in n.
int mem_get(int& n, int code, void* buffer, int size) {
  return detail::table_get(zone_state.table, kZoneKeys, n, code, buffer, size, report_too_long);
}

int mem_put(int& n, int code, const StoreValue& v, int length) {
  return zone_state.table.put(n, code, v, length, kZoneKeys.row(code));
}

// Replaces the table by the records read from the file. memzone_begin takes the hold first, and a
// failed read gives it up again here, so the caller has nothing to undo.
int memzone_load() {
  ZoneState& z = zone_state;
  z.table.clear();
  std::vector<RawRecord> records;
  const int st = z.store.read_all(records);
  if (st != 0) {
    z.table.clear();
    // The release reports into its own variable so that the read error in st is what the caller
    // sees.
    int rs = 0;
    zrels_c(rs);
    z.active = false;
    return st;
  }
  z.table.load(records, kZoneKeys.mem_keys());
  return 0;
}

bool loaded() { return zone_state.table.loaded; }
bool active() { return zone_state.active; }

// File-mode get of a key index into a value.
int file_get(int key, int& n, StoreValue& v) {
  char chars[2];
  const StoreKey* k = key_row(key, chars);
  // Sets n and the result together, so a caller that looks at either one sees the error.
  if (k == nullptr) return n = kBadFormat;
  return zone_state.store.get(*k, chars, n, v);
}

int file_put(int key, int& n, const StoreValue& v) {
  char chars[2];
  const StoreKey* k = key_row(key, chars);
  if (k == nullptr) return n = kBadFormat;
  return zone_state.store.put(*k, chars, n, v);
}

// A put of a key index, to the table in memory mode; length counts for texts.
int put_value(int key, int& n, const StoreValue& v, int length) {
  // mem_code turns the index back into a table code: index 6 becomes 106, and index 13 becomes the
  // current number, such as 41.
  if (active()) return mem_put(n, mem_code(key), v, length);
  return file_put(key, n, v);
}

}  // namespace

// ---- by key index ----

int zone_get_text(int key, int& n, char* buffer, int size) {
  if (active()) {
    std::memset(buffer, 0, static_cast<size_t>(size));
    mem_get(n, mem_code(key), buffer, size);
    return n;
  }
  StoreValue v;
  file_get(key, n, v);
  // When nothing was found an empty text is copied, which clears the buffer instead of leaving the
  // caller's old contents in it.
  copy_text_out(n > 0 ? v.text : std::string(), buffer, size);
  return n;
}

int zone_get_int(int key, int& n, std::int32_t& value) {
  StoreValue v;
  if (active()) {
    // mem_get is told the buffer has 8 bytes, so b needs two integers even though this kind of key
    // uses just the first.
    std::int32_t b[2];
    mem_get(n, mem_code(key), b, 8);
    if (n > 0) value = b[0];
    return n;
  }
  file_get(key, n, v);
  if (n > 0) value = v.ints[0];
  return n;
}

int zone_get_real(int key, int& n, float& value) {
  if (active()) {
    float b[2];
    mem_get(n, mem_code(key), b, 8);
    if (n > 0) value = b[0];
    return n;
  }
  StoreValue v;
  file_get(key, n, v);
  if (n > 0) value = v.reals[0];
  return n;
}

int zone_get_int2(int key, int& n, std::int32_t& value1, std::int32_t& value2) {
  if (active()) {
    std::int32_t b[2];
    mem_get(n, mem_code(key), b, 8);
    if (n > 0) {
      value1 = b[0];
      value2 = b[1];
    }
    return n;
  }
  StoreValue v;
  file_get(key, n, v);
  if (n > 0) {
    value1 = v.ints[0];
    value2 = v.ints[1];
  }
  return n;
}

int zone_put_text(int key, int& n, const char* text, int length) {
  StoreValue v;
  // A negative length counts as 0; cast directly to size_t it would become a huge count.
  v.text.assign(text, static_cast<size_t>(std::max(length, 0)));
  // Tested before the choice between table and file, so both modes apply the same limit. The
  // record number passed in n is overwritten by the error.
  if (detail::text_space(length) > 256) return n = kNameTooLong;
  return put_value(key, n, v, length);
}

int zone_put_int(int key, int& n, std::int32_t value) {
  StoreValue v;
  v.ints[0] = value;
  return put_value(key, n, v, 0);
}

int zone_put_real(int key, int& n, float value) {
  StoreValue v;
  v.reals[0] = value;
  return put_value(key, n, v, 0);
}

int zone_put_int2(int key, int& n, std::int32_t value1, std::int32_t value2) {
  StoreValue v;
  v.ints[0] = value1;
  v.ints[1] = value2;
  return put_value(key, n, v, 0);
}

int zone_delete(int key, int& n) {
  if (active()) return zone_state.table.remove(n, mem_code(key));
  char chars[2];
  const StoreKey* k = key_row(key, chars);
  if (k == nullptr) return n = kBadFormat;
  return zone_state.store.remove(*k, chars, n);
}

int zone_find(int key, int& n) {
  if (loaded()) {
    // The result i matters here for its sign alone: a negative one is the error code and goes into
    // n, otherwise n stays as the table's find left it.
    const int i = zone_state.table.find(n, mem_code(key));
    if (i < 0) n = i;
    return n;
  }
  char chars[2];
  // The file search takes just the two key characters; the row pointer serves to reject an index
  // outside 1 to 13.
  if (key_row(key, chars) == nullptr) return n = kBadFormat;
  return zone_state.store.find(chars, n);
}

// ---- by code ----

int zget_c(int& n, int code, void* buffer, int size) {
  const int key = key_of_code(code);
  if (key < 0) {
    n = key;
    return 0;
  }
  if (loaded()) {
    if (size > 0) std::memset(buffer, 0, static_cast<size_t>(size));
    // The code passes through mem_code again so that 141 and 41 reach the same table entry.
    return mem_get(n, mem_code(key), buffer, size);
  }
  const StoreKey& k = kKeys[key];
  if (k.kind != ValueKind::Text) {
    // The error travels in n while the returned length is 0, so callers must look at n to tell
    // this case from a missing record.
    if (size < k.size) {
      n = kTooLong;
      return 0;
    }
    StoreValue v;
    file_get(key, n, v);
    if (n <= 0) return 0;
    detail::value_to_bytes(k, v, buffer);
    return k.size;
  }
  StoreValue v;
  file_get(key, n, v);
  copy_text_out(n > 0 ? v.text : std::string(), static_cast<char*>(buffer), size);
  return n > 0 ? static_cast<int>(v.text.size()) : 0;  // the text's, even when cut
}

void zget(int& n, int code, std::span<char> buffer) {
  // fixed_get supplies the temporary buffer and its size; the lambda adds the code and the record
  // number.
  detail::fixed_get(n, buffer, [&](char* tmp, int size) { return zget_c(n, code, tmp, size); });
}

namespace {

void put_by_code(int& n, int code, const void* value, int length, detail::PutForm form) {
  const int key = key_of_code(code);
  if (key < 0) {
    n = key;
    return;
  }
  StoreValue v;
  // value_of_put converts the caller's bytes to the kind of the key's row. When it returns false
  // nothing is stored.
  if (detail::value_of_put(kKeys[key], value, length, form, v, n)) put_value(key, n, v, length);
}

}  // namespace

void zput(int& n, int code, std::string_view value) {
  put_by_code(n, code, value.data(), static_cast<int>(value.size()), detail::PutForm::fixed);
}

void zput_c(int& n, int code, const void* value) {
  // Looked up here just to learn whether the value is a text, since strlen on a binary value could
  // run past its end. put_by_code repeats the lookup, which sets the same digits again, and
  // reports a negative code.
  const int key = key_of_code(code);
  const bool text = key > 0 && kKeys[key].kind == ValueKind::Text;
  const int length = text ? static_cast<int>(std::strlen(static_cast<const char*>(value))) : 8;
  put_by_code(n, code, value, length, detail::PutForm::string);
}

void zdel(int& n, int code) {
  // Must come before key_of_code, which would refuse -1 as a bad code. In memory mode the request
  // goes to the table and the file is not deleted here.
  if (code == -1) {
    if (active()) {
      zone_state.table.remove(n, detail::kFreeCode);
      return;
    }
    const int st = zone_state.store.delete_file();
    // A positive status is reported as 0, so n is never positive after the file deletion.
    n = st < 0 ? st : 0;
    return;
  }
  const int key = key_of_code(code);
  if (key < 0) {
    n = key;
    return;
  }
  zone_delete(key, n);
}

void zfind(int& n, int code) {
  const int key = key_of_code(code);
  if (key < 0) {
    n = key;
    return;
  }
  zone_find(key, n);
}

void zsize(int& n, int& size) {
  if (loaded()) return zone_state.table.space(n, size);
  zone_state.store.size(n, size);
}

int zhold_c(int& status) {
  status = zone_state.store.hold();
  // The result is a yes or no while status keeps the code, so 0 here means failure, unlike in
  // zrels_c.
  return status == 0 ? 1 : 0;
}

void zhold(int& status) { zhold_c(status); }

int zrels_c(int& status) {
  status = zone_state.store.release();
  return status;
}

void zrels(int& status) { zrels_c(status); }

// ---- per-key calls ----

#define KVN_ZONE_TEXT_KEY(k, idx)                                                   \
  void zget##k(int& n, std::span<char> text) {                                      \
    std::string tmp(text.size() + 1, '\0');                                         \
    zone_get_text(idx, n, tmp.data(), static_cast<int>(tmp.size()));                \
    set_fixed(text, n > 0 ? std::string_view(tmp.c_str()) : std::string_view());    \
  }                                                                                 \
  void zget##k##_c(int& n, char* buffer, int size) { zone_get_text(idx, n, buffer, size); } \
  void zput##k(int& n, std::string_view text) {                                     \
    if (text.size() >= 240) {                                                       \
      n = kNameTooLong;                                                                      \
      return;                                                                       \
    }                                                                               \
    zone_put_text(idx, n, text.data(), static_cast<int>(text.size()));              \
  }                                                                                 \
  void zput##k##_c(int& n, const char* text) {                                      \
    zone_put_text(idx, n, text, static_cast<int>(std::strlen(text)));               \
  }                                                                                 \
  void zdel##k(int& n) { zone_delete(idx, n); }
// The fixed-field put refuses texts of 240 characters or more, so 239 is its longest. The string
// form has no such test and leaves the limit to zone_put_text. The fixed-field get reads into a
// temporary one byte longer than the field, so a text that fills the field still has room for its
// NUL.
KVN_ZONE_TEXT_KEY(pj, kZonePJ)
KVN_ZONE_TEXT_KEY(pg, kZonePG)
KVN_ZONE_TEXT_KEY(cm, kZoneCM)
KVN_ZONE_TEXT_KEY(su, kZoneSU)
KVN_ZONE_TEXT_KEY(ge, kZoneGE)
#undef KVN_ZONE_TEXT_KEY

#define KVN_ZONE_INT_KEY(k, idx)                                                   \
  void zget##k(int& n, std::int32_t& value) { zone_get_int(idx, n, value); }       \
  void zput##k(int& n, std::int32_t value) { zone_put_int(idx, n, value); }        \
  void zdel##k(int& n) { zone_delete(idx, n); }
KVN_ZONE_INT_KEY(cn, kZoneCN)
KVN_ZONE_INT_KEY(tb, kZoneTB)
KVN_ZONE_INT_KEY(ds, kZoneDS)
KVN_ZONE_INT_KEY(ch, kZoneCH)
#undef KVN_ZONE_INT_KEY

void zgetec(int& n, float& value) { zone_get_real(kZoneEC, n, value); }
void zputec(int& n, float value) { zone_put_real(kZoneEC, n, value); }
void zdelec(int& n) { zone_delete(kZoneEC, n); }

#define KVN_ZONE_INT2_KEY(k, idx)                                                              \
  void zget##k(int& n, std::int32_t& v1, std::int32_t& v2) { zone_get_int2(idx, n, v1, v2); } \
  void zput##k(int& n, std::int32_t v1, std::int32_t v2) { zone_put_int2(idx, n, v1, v2); }   \
  void zdel##k(int& n) { zone_delete(idx, n); }
KVN_ZONE_INT2_KEY(cb, kZoneCB)
KVN_ZONE_INT2_KEY(re, kZoneRE)
#undef KVN_ZONE_INT2_KEY

// ---- memory mode ----

int memzone_begin(int& status) {
  ZoneState& z = zone_state;
  // Cleared first and set again just after a successful load, so a failed hold or read leaves the
  // calls in file mode.
  z.active = false;
  if (zhold_c(status) != 1) return status;
  status = memzone_load();
  if (status == 0) {
    z.table.emptied = false;
    z.active = true;
  }
  return status;
}

int memzone_flush(int& status) {
  ZoneState& z = zone_state;
  // Remembers whether the hold was already there. Within memory mode it is, and the flush must
  // then leave it in place; a hold taken here is released again below.
  const bool was_held = z.store.held();
  if (!was_held) {
    status = z.store.hold();
    if (status != 0) return status;
  }
  status = z.table.flush(detail::table_writer(z.store, kZoneKeys));
  z.table.loaded = true;  // the table serves reads again, as after a load
  if (!was_held) {
    int rs = z.store.release();
    // A write error takes precedence over the result of the release.
    if (status == 0) status = rs;
  }
  return status;
}

int memzone_end(int& status) {
  ZoneState& z = zone_state;
  status = 0;
  // An unchanged table is not written back. The flush runs before the release and finds the zone
  // held, so no other holder can come between the two.
  if (z.table.changed) memzone_flush(status);
  const int rs = z.store.release();
  if (status == 0) status = rs;
  // memzone_free sets its argument to 0 on success; passing status would erase an earlier flush or
  // release error.
  int fs = 0;
  if (z.table.loaded) memzone_free(fs);
  z.table.clear();
  z.active = false;
  return status;
}

int memzone_free(int& status) {
  ZoneState& z = zone_state;
  if (!z.table.loaded && !z.active) return status = kWrongMode;
  // Drops the entries without writing them back. The hold and the active flag stay as they are
  // until memzone_end.
  z.table.entries.clear();
  z.table.loaded = false;
  return status = 0;
}

int memzone_get_c(int& n, int code, void* buffer, int size) {
  // Code 113 is replaced by the current number and 241 becomes 41, while codes up to 112 pass
  // unchanged. Unlike key_of_code this does not alter the current numbered key.
  if (code == 113) code = number_of(zone_state.num);
  if (code > 112) code %= 100;  // as a put addresses it
  return mem_get(n, code, buffer, size);
}

void memzone_get(int& n, int code, std::span<char> buffer) {
  detail::fixed_get(n, buffer,
                    [&](char* tmp, int size) { return memzone_get_c(n, code, tmp, size); });
}

int memzone_put(int& n, int code, const void* value, int length) {
  // Tested ahead of the sign, so kUnknownCode answers kMismatch whether or not it is negative.
  if (code == detail::kUnknownCode) return n = kMismatch;
  if (code < 0) return n = kBadFormat;
  if (code == 113) code = number_of(zone_state.num);
  if (code > 112) code %= 100;
  StoreValue v;
  if (!detail::value_of_put(kZoneKeys.row(code), value, length, PutForm::table, v, n)) return n;
  return mem_put(n, code, v, length);
}

int memzone_delete(int& n, int code) {
  if (code == 113) code = number_of(zone_state.num);
  if (code > 112) code %= 100;
  return zone_state.table.remove(n, code);
}

bool memzone_active() { return zone_state.active; }

void memzone_dump() { platform::con_write(table_dump(zone_state.table, kZoneKeys, "zone.inf")); }

void reset_zone_store() {
  // The store is shut down before its object is replaced. The new state knows neither its file
  // names nor its exit handler, so place_store has to run again before the next use.
  zone_state.store.shutdown();
  zone_state = ZoneState{};
  place_store(zone_state);
}

}  // namespace sys
