#include "sys/zone_store.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/console.h"
#include "platform/exit_handlers.h"
#include "sys/keyed_store.h"
#include "sys/memory_table.h"
#include "sys/reports.h"
#include "sys/status_codes.h"
#include "sys/text_helpers.h"
#include "sys/toolpath_info.h"

namespace sys {
namespace {

using detail::KeyedStore;
using detail::MemTable;
using detail::StoreKey;
using detail::StoreValue;
using detail::ValueKind;

constexpr const char* kText = "001C 002C 001S ";
constexpr const char* kInt = "001C 002C 001I ";
constexpr const char* kReal = "001C 002C 001R ";
constexpr const char* kInt2 = "001C 002C 002I ";

const StoreKey kKeys[14] = {
    {"??", kText, ValueKind::Text, 256}, {"PJ", kText, ValueKind::Text, 256},
    {"PG", kText, ValueKind::Text, 256}, {"CM", kText, ValueKind::Text, 256},
    {"SU", kText, ValueKind::Text, 256}, {"CN", kInt, ValueKind::Int, 4},
    {"EC", kReal, ValueKind::Real, 4},   {"TB", kInt, ValueKind::Int, 4},
    {"GE", kText, ValueKind::Text, 256}, {"CB", kInt2, ValueKind::Int2, 8},
    {"RE", kInt2, ValueKind::Int2, 8},   {"DS", kInt, ValueKind::Int, 4},
    {"CH", kInt, ValueKind::Int, 4},     {"", kText, ValueKind::Text, 256},
};

struct Zone {
  KeyedStore store;
  char num[2] = {'0', '0'};  // the numbered key addressed last
  MemTable table;
  bool active = false;
};

void zone_exit();

Zone& zone() {
  // Never destroyed: the exit handlers may run after the destructors of statics made later.
  static Zone& z = *[] {
    Zone* s = new Zone;
    s->store.names = [](std::string& info, std::string& lock) {
      const std::string dir(trimmed(zone_dir()));
      const int st = detail::store_file_name(dir, "zone.inf", info);
      const int lst = detail::store_file_name(dir, "zone.lck", lock);
      return st != 0 ? st : lst;
    };
    s->store.first_use = [] { platform::register_exit_handler(&zone_exit); };
    return s;
  }();
  return z;
}

void zone_exit() { zone().store.shutdown(); }

int number_of(const char* k) { return (k[0] - '0') * 10 + (k[1] - '0'); }

// The key row and key characters of a key index (13: the current numbered key).
const StoreKey* key_row(int key, char chars[2]) {
  if (key < 1 || key > 13) return nullptr;
  if (key == 13) {
    chars[0] = zone().num[0];
    chars[1] = zone().num[1];
  } else {
    chars[0] = kKeys[key].key[0];
    chars[1] = kKeys[key].key[1];
  }
  return &kKeys[key];
}

// The memory-table code of a key index.
int mem_code(int key) { return key == 13 ? number_of(zone().num) : key + 100; }

// The key index of a code; a numbered code sets the current numbered key. kBadFormat for a code
// below 0.
int key_of_code(int code) {
  if (code < 0) return kBadFormat;
  if (code >= 101 && code <= 113) return code - 100;
  const int d = code % 100;
  zone().num[0] = static_cast<char>('0' + d / 10);
  zone().num[1] = static_cast<char>('0' + d % 10);
  return 13;
}

detail::MemKeys mem_keys() { return detail::keys_of_table(kKeys, 12, 13); }

// ---- memory mode ----

void copy_text_out(const std::string& t, char* buffer, int size) {
  std::memset(buffer, 0, static_cast<size_t>(size));
  const size_t k = std::min(t.size(), static_cast<size_t>(size > 0 ? size - 1 : 0));
  std::memcpy(buffer, t.data(), k);
}

int value_bytes(const StoreKey& k) { return k.kind == ValueKind::Text ? 0 : k.size; }

void store_binary(const StoreKey& k, const StoreValue& v, void* buffer) {
  auto* b = static_cast<unsigned char*>(buffer);
  switch (k.kind) {
    case ValueKind::Int:
    case ValueKind::Int2:
      std::memcpy(b, v.ints, static_cast<size_t>(k.size));
      break;
    case ValueKind::Real:
      std::memcpy(b, v.reals, 4);
      break;
    default:
      break;
  }
}

void load_binary(const StoreKey& k, const void* value, StoreValue& v) {
  switch (k.kind) {
    case ValueKind::Int:
    case ValueKind::Int2:
      std::memcpy(v.ints, value, static_cast<size_t>(k.size));
      break;
    case ValueKind::Real:
      std::memcpy(v.reals, value, 4);
      break;
    default:
      break;
  }
}

const StoreKey& row_of_mem_code(int code) {
  return code >= 101 && code <= 112 ? kKeys[code - 100] : kKeys[13];
}

void chars_of_mem_code(int code, char chars[2]) {
  if (code >= 101 && code <= 112) {
    chars[0] = kKeys[code - 100].key[0];
    chars[1] = kKeys[code - 100].key[1];
  } else {
    chars[0] = static_cast<char>('0' + code / 10);
    chars[1] = static_cast<char>('0' + code % 10);
  }
}

// Memory-mode get by table code: the value length, or a negative code in n.
int mem_get(int& n, int code, void* buffer, int size) {
  MemTable& t = zone().table;
  if (code == detail::kUnknownCode) {
    int from = std::max(n, 0);
    const int i = t.find(from, code);
    if (i < 0) {
      n = i;
      return 0;
    }
    n = from;
    if (size > 0) static_cast<char*>(buffer)[0] = '\0';
    return 0;
  }
  int found = n;
  const int i = t.find(found, code);
  if (i < 0) {
    n = i;
    return 0;
  }
  const detail::MemEntry& e = t.entries[i];
  const StoreKey& k = row_of_mem_code(code);
  if (k.kind == ValueKind::Text) {
    const int len = detail::copy_entry_text(e.value.text, buffer, size);
    if (len < 0) {
      platform::con_write(format_text("(MemZone : WF_TOOLONG) nbcar = %d, chaine_len = %d\n",
                                      static_cast<int>(e.value.text.size()), size));
      n = kNameTooLong;
      return 0;
    }
    n = found;
    return len;
  }
  if (k.size > size) {
    n = kNameTooLong;
    return 0;
  }
  store_binary(k, e.value, buffer);
  n = found;
  return k.size;
}

int mem_put(int& n, int code, const StoreValue& v, int length) {
  const StoreKey& k = row_of_mem_code(code);
  return zone().table.put(n, code, v, length, k);
}

detail::MemWriter zone_writer() {
  detail::MemWriter w;
  w.write = [](int n, int code, const StoreValue& v) {
    char chars[2];
    chars_of_mem_code(code, chars);
    int r = n;
    zone().store.put(row_of_mem_code(code), chars, r, v);
    return r;
  };
  w.remove = [](int n, int code) {
    char chars[2];
    chars_of_mem_code(code, chars);
    int r = n;
    zone().store.remove(row_of_mem_code(code), chars, r);
    return r;
  };
  w.delete_file = [] { return zone().store.clear_file(); };
  return w;
}

int memzone_load() {
  Zone& z = zone();
  z.table.clear();
  std::vector<RawRecord> records;
  const int st = z.store.read_all(records);
  if (st != 0) {
    z.table.clear();
    int rs = 0;
    zrels_c(rs);
    z.active = false;
    return st;
  }
  z.table.load(records, mem_keys());
  return 0;
}

bool loaded() { return zone().table.loaded; }
bool active() { return zone().active; }

// File-mode get of a key index into a value.
int file_get(int key, int& n, StoreValue& v) {
  char chars[2];
  const StoreKey* k = key_row(key, chars);
  if (k == nullptr) return n = kBadFormat;
  return zone().store.get(*k, chars, n, v);
}

int file_put(int key, int& n, const StoreValue& v) {
  char chars[2];
  const StoreKey* k = key_row(key, chars);
  if (k == nullptr) return n = kBadFormat;
  return zone().store.put(*k, chars, n, v);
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
  copy_text_out(n > 0 ? v.text : std::string(), buffer, size);
  return n;
}

int zone_get_int(int key, int& n, std::int32_t& value) {
  StoreValue v;
  if (active()) {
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
  v.text.assign(text, static_cast<size_t>(std::max(length, 0)));
  if (detail::text_space(length) > 256) return n = kNameTooLong;
  if (active()) return mem_put(n, mem_code(key), v, length);
  return file_put(key, n, v);
}

int zone_put_int(int key, int& n, std::int32_t value) {
  StoreValue v;
  v.ints[0] = value;
  if (active()) return mem_put(n, mem_code(key), v, 0);
  return file_put(key, n, v);
}

int zone_put_real(int key, int& n, float value) {
  StoreValue v;
  v.reals[0] = value;
  if (active()) return mem_put(n, mem_code(key), v, 0);
  return file_put(key, n, v);
}

int zone_put_int2(int key, int& n, std::int32_t value1, std::int32_t value2) {
  StoreValue v;
  v.ints[0] = value1;
  v.ints[1] = value2;
  if (active()) return mem_put(n, mem_code(key), v, 0);
  return file_put(key, n, v);
}

int zone_delete(int key, int& n) {
  if (active()) return zone().table.remove(n, mem_code(key));
  char chars[2];
  const StoreKey* k = key_row(key, chars);
  if (k == nullptr) return n = kBadFormat;
  return zone().store.remove(*k, chars, n);
}

int zone_find(int key, int& n) {
  if (loaded()) {
    const int i = zone().table.find(n, mem_code(key));
    if (i < 0) n = i;
    return n;
  }
  char chars[2];
  if (key_row(key, chars) == nullptr) return n = kBadFormat;
  return zone().store.find(chars, n);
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
    return mem_get(n, mem_code(key), buffer, size);
  }
  const StoreKey& k = kKeys[key];
  if (k.kind != ValueKind::Text) {
    if (size < k.size) {
      n = kTooLong;
      return 0;
    }
    StoreValue v;
    file_get(key, n, v);
    if (n <= 0) return 0;
    store_binary(k, v, buffer);
    return k.size;
  }
  StoreValue v;
  file_get(key, n, v);
  copy_text_out(n > 0 ? v.text : std::string(), static_cast<char*>(buffer), size);
  return n > 0 ? static_cast<int>(v.text.size()) : 0;  // the text's, even when cut
}

void zget(int& n, int code, std::span<char> buffer) {
  std::string tmp(buffer.size() + 1, '\0');
  const int len = zget_c(n, code, tmp.data(), static_cast<int>(tmp.size()));
  if (n <= 0) {
    std::fill(buffer.begin(), buffer.end(), ' ');
    return;
  }
  const size_t got = std::min(static_cast<size_t>(std::max(len, 0)), buffer.size());
  set_fixed(buffer, std::string_view(tmp.data(), got));
}

namespace {

void put_by_code(int& n, int code, const void* value, int length, bool fixed) {
  const int key = key_of_code(code);
  if (key < 0) {
    n = key;
    return;
  }
  const StoreKey& k = kKeys[key];
  if (k.kind == ValueKind::Text) {
    // A fixed-field text of 240 characters or more does not fit any value space.
    if (fixed && length >= 240) {
      n = kNameTooLong;
      return;
    }
    zone_put_text(key, n, static_cast<const char*>(value), length);
    return;
  }
  if (length < value_bytes(k)) {
    n = kTooLong;
    return;
  }
  StoreValue v;
  load_binary(k, value, v);
  if (active()) {
    mem_put(n, mem_code(key), v, 0);
    return;
  }
  file_put(key, n, v);
}

}  // namespace

void zput(int& n, int code, std::string_view value) {
  put_by_code(n, code, value.data(), static_cast<int>(value.size()), true);
}

void zput_c(int& n, int code, const void* value) {
  const int key = key_of_code(code);
  const bool text = key > 0 && kKeys[key].kind == ValueKind::Text;
  const int length = text ? static_cast<int>(std::strlen(static_cast<const char*>(value))) : 8;
  put_by_code(n, code, value, length, false);
}

void zdel(int& n, int code) {
  if (code == -1) {
    if (active()) {
      zone().table.remove(n, detail::kFreeCode);
      return;
    }
    const int st = zone().store.delete_file();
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
  if (loaded()) {
    const auto& e = zone().table.entries;
    const int i = std::max(n, 1) - 1;
    if (i >= static_cast<int>(e.size())) {
      size = n = kNotFound;
      return;
    }
    size = e[i].space;
    return;
  }
  zone().store.size(n, size);
}

int zhold_c(int& status) {
  status = zone().store.hold();
  return status == 0 ? 1 : 0;
}

void zhold(int& status) { zhold_c(status); }

int zrels_c(int& status) {
  status = zone().store.release();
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
  Zone& z = zone();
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
  Zone& z = zone();
  const bool was_held = z.store.held();
  if (!was_held) {
    status = z.store.hold();
    if (status != 0) return status;
  }
  // The table's own calls must reach the file, not the table.
  const bool act = z.active;
  z.active = false;
  z.table.loaded = false;
  status = z.table.flush(zone_writer());
  z.table.loaded = true;
  z.active = act;
  if (!was_held) {
    int rs = z.store.release();
    if (status == 0) status = rs;
  }
  return status;
}

int memzone_end(int& status) {
  Zone& z = zone();
  status = 0;
  if (z.table.changed) memzone_flush(status);
  const int rs = z.store.release();
  if (status == 0) status = rs;
  int fs = 0;
  if (z.table.loaded) memzone_free(fs);
  z.table.clear();
  z.active = false;
  return status;
}

int memzone_free(int& status) {
  Zone& z = zone();
  if (!z.table.loaded && !z.active) return status = kWrongMode;
  z.table.entries.clear();
  z.table.loaded = false;
  return status = 0;
}

int memzone_get_c(int& n, int code, void* buffer, int size) {
  if (code == 113) code = number_of(zone().num);
  if (code > 112) code %= 100;  // as a put addresses it
  return mem_get(n, code, buffer, size);
}

void memzone_get(int& n, int code, std::span<char> buffer) {
  std::string tmp(buffer.size() + 1, '\0');
  const int len = memzone_get_c(n, code, tmp.data(), static_cast<int>(tmp.size()));
  if (n <= 0) {
    std::fill(buffer.begin(), buffer.end(), ' ');
    return;
  }
  set_fixed(buffer, std::string_view(tmp.data(), static_cast<size_t>(std::max(len, 0))));
}

int memzone_put(int& n, int code, const void* value, int length) {
  if (code == detail::kUnknownCode) return n = kMismatch;
  if (code < 0) return n = kBadFormat;
  if (code == 113) code = number_of(zone().num);
  if (code > 112) code %= 100;
  const StoreKey& k = row_of_mem_code(code);
  StoreValue v;
  if (k.kind == ValueKind::Text) {
    if (detail::text_space(length) > 256) return n = kNameTooLong;
    v.text.assign(static_cast<const char*>(value), static_cast<size_t>(std::max(length, 0)));
  } else {
    load_binary(k, value, v);
  }
  return mem_put(n, code, v, length);
}

int memzone_delete(int& n, int code) {
  if (code == 113) code = number_of(zone().num);
  if (code > 112) code %= 100;
  return zone().table.remove(n, code);
}

bool memzone_active() { return zone().active; }

void memzone_dump() {
  const auto& e = zone().table.entries;
  std::string out = format_text("\nzone.inf : %d records\n\n", static_cast<int>(e.size()));
  for (size_t i = 0; i < e.size(); ++i) {
    const int idx = static_cast<int>(i) + 1;
    const auto& x = e[i];
    if (x.code == detail::kFreeCode) {
      out += x.space == 0 ? format_text("[%3d]  --  : -\n", idx)
                          : format_text("[%3d]  --  : (%d bytes)\n", idx, x.space);
    } else if (x.code >= 0 && x.code <= 99) {
      out += format_text("[%3d] '%.2d' : %s\n", idx, x.code, x.value.text.c_str());
    } else if (x.code >= 101 && x.code <= 112) {
      const StoreKey& k = kKeys[x.code - 100];
      switch (k.kind) {
        case ValueKind::Text:
          out += format_text("[%3d] '%s' : %s\n", idx, k.key, x.value.text.c_str());
          break;
        case ValueKind::Int:
          out += format_text("[%3d] '%s' : %d\n", idx, k.key, x.value.ints[0]);
          break;
        case ValueKind::Real:
          out += format_text("[%3d] '%s' : %.4f\n", idx, k.key,
                             static_cast<double>(x.value.reals[0]));
          break;
        default:
          out += format_text("[%3d] '%s' : %d %d\n", idx, k.key, x.value.ints[0],
                             x.value.ints[1]);
          break;
      }
    } else {
      out += format_text("[%3d] '%s' (%d)\n", idx, "??", x.code);
    }
  }
  platform::con_write(out);
}

}  // namespace sys
