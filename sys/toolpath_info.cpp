/*
 * Keeps the records of one tool identifier at a time, reading and writing them in that
 * identifier's store file or in a table loaded from it. The calls by code and the typed calls end
 * in get_value, put_value or delete_value, which turn the code into a row of kKeys, let route
 * choose between file and table, and for the file have select_id name it first. They share one
 * ToolpathState, so a call for another identifier moves the hold or the table along. For changes
 * in memory the order is jnlmem_begin, the calls, then jnlmem_end, which writes back and releases.
 */
#include "sys/toolpath_info.h"

#include <algorithm>
#include <cstring>

#include "platform/console.h"
#include "platform/os_bridge.h"
#include "sys/reports.h"
#include "sys/status_codes.h"
#include "sys/store_front.h"
#include "sys/text_helpers.h"
#include "sys/tool_names.h"

namespace sys {
namespace {

using namespace detail;

constexpr const char* kText = detail::kTextLayout;
constexpr const char* kInt2 = detail::kInt2Layout;

// Codes 101 to 106 use rows 1 to 6, so the order of the rows is part of the code numbering. Row 7
// serves the numbered codes, whose two key characters come from the code and not from this table.
// Row 0 is a placeholder that delete_value takes for code -1.
const StoreKey kKeys[8] = {
    {"??", kText, ValueKind::Text, 256},
    {"PP", "003C 001I 004R ", ValueKind::Place, 20},
    {"IP", kText, ValueKind::Text, 256},
    {"ER", kText, ValueKind::Text, 256},
    {"CO", kInt2, ValueKind::Int2, 8},
    {"CS", kInt2, ValueKind::Int2, 8},
    {"CR", kInt2, ValueKind::Int2, 8},
    {"", kText, ValueKind::Text, 256},  // numbered entries
};
const detail::StoreKeys kToolpathKeys{kKeys, 6, 7};

constexpr size_t kMaxZoneDir = 129;

// Whenever held is not 0 it equals current, because both change together in select_id and jhold_c.
// current alone moves when nothing is held.
struct ToolpathState {
  KeyedStore store;
  int current = 0;  // identifier whose file the store names
  int held = 0;     // identifier held, 0 none
  MemTable table;
  // 0 when no table is loaded. jnlmem_load sets table_id and read_id; write_id is added by
  // jnlmem_begin and sends writes to the table too.
  int table_id = 0;
  int read_id = 0;
  int write_id = 0;
  char num[2] = {'0', '0'};  // the numbered key addressed last by a get, find or delete
  bool zone_dir_set = false;  // the zone directory override, shared with the zone store
  std::string zone_dir;
};

// Declared ahead because place_store hands them to the store, while their bodies need
// toolpath_state, which is itself built through place_store.
void toolpath_exit();
int named_id();

// The store names the files of the identifier in force.
void place_store(ToolpathState& s) {
  // The lambdas capture nothing and reach the identifier through toolpath_state, not through s, so
  // a change of current is all it takes to change the names they give.
  place_in_zone(
      s.store, [] { return tool_file_name(named_id(), ".inf"); },
      [] { return format_text("outil%d.lck", named_id()); }, &toolpath_exit);
}

ToolpathState* new_toolpath_state() {
  // The callbacks read toolpath_state, which is bound only once this returns, so they must not run
  // before that.
  auto* s = new ToolpathState;
  place_store(*s);
  return s;
}

// Never destroyed: the exit handlers may run after the destructors of statics made later.
ToolpathState& toolpath_state = *new_toolpath_state();

int named_id() { return toolpath_state.current; }
void toolpath_exit() { toolpath_state.store.shutdown(); }

// Selects numtool's file; a hold on another identifier moves to it. Returns 0 or the code.
int select_id(int numtool) {
  ToolpathState& t = toolpath_state;
  if (!t.store.held()) t.held = 0;  // a hold whose lock was lost and could not be had again
  // The release comes before current changes, while the names are still those of the old
  // identifier, and the new hold comes after. If that hold fails, held stays 0 although current
  // already names numtool.
  if (t.held != 0 && t.held != numtool) {
    t.store.release();
    t.held = 0;
    t.current = numtool;
    const int st = t.store.hold();
    if (st != 0) return st;
    t.held = numtool;
    return 0;
  }
  t.current = numtool;
  return 0;
}

// The key row of a code; kBadFormat for 107 and for negative codes. A numbered code becomes the
// current numbered key unless it is only written (puts leave it alone).
int row_of_code(int code, char chars[2], bool addresses = true) {
  // Code 103 gives row 3 and "ER"; code 245 gives row 7 and "45"; code 100 gives row 7 and "00".
  // The row is what callers index kKeys with, so a negative result must be tested first.
  if (code == 107 || code < 0) return kBadFormat;
  if (code >= 101 && code <= 106) {
    chars[0] = kKeys[code - 100].key[0];
    chars[1] = kKeys[code - 100].key[1];
    return code - 100;
  }
  const int d = code % 100;
  chars[0] = static_cast<char>('0' + d / 10);
  chars[1] = static_cast<char>('0' + d % 10);
  if (addresses) {
    toolpath_state.num[0] = chars[0];
    toolpath_state.num[1] = chars[1];
  }
  return 7;
}

// The table knows numbered entries by 0 to 99, which keeps them apart from 101 to 106: 245 becomes
// 45, while 103 stays 103.
int mem_code_of(int code) { return code >= 101 && code <= 106 ? code : code % 100; }

// ---- memory mode routing ----

enum class Route { File, Table };

// Where a call for numtool goes; a change of identifier ends the table in force and loads
// numtool's. Returns 0 with route set, or the failing status.
int route(int numtool, bool write, Route& r) {
  ToolpathState& t = toolpath_state;
  r = Route::File;
  // After jnlmem_begin both reads and writes go to the table. For another identifier the table is
  // written back and its hold released before the new one is held and loaded. If either step
  // fails, memory mode is off, and a later call goes to the file.
  if (t.write_id != 0) {
    if (t.write_id != numtool) {
      int st = jnlmem_end();
      if (st != 0) return st;
      st = jnlmem_begin(numtool);
      if (st != 0) return st;
    }
    r = Route::Table;
    return 0;
  }
  // A table that was loaded without jnlmem_begin serves reads here, while writes go to the file.
  // On a change of identifier it is dropped without being written back, so changes made to it by
  // jnlmem_put need a jnlmem_flush first.
  if (t.read_id != 0) {
    if (t.read_id != numtool) {
      int rs = 0;
      jrels_c(rs);
      jnlmem_free();
      const int st = jnlmem_load(numtool);
      if (st != 0) return st;
    }
    r = write ? Route::File : Route::Table;
  }
  return 0;
}

int mem_get(int& n, int code, void* buffer, int size) {
  return detail::table_get(toolpath_state.table, kToolpathKeys, n, code, buffer, size, nullptr);
}

// File-mode get by code into a value; n as every call.
int file_get(int numtool, int& n, int code, StoreValue& v, const StoreKey*& k) {
  char chars[2];
  const int row = row_of_code(code, chars);
  if (row < 0) return n = row;
  k = &kKeys[row];
  const int st = select_id(numtool);
  if (st != 0) return n = st;
  return toolpath_state.store.get(*k, chars, n, v);
}

int file_put(int numtool, int& n, int code, const StoreValue& v) {
  char chars[2];
  const int row = row_of_code(code, chars, false);
  if (row < 0) return n = row;
  const int st = select_id(numtool);
  if (st != 0) return n = st;
  return toolpath_state.store.put(kKeys[row], chars, n, v);
}

// Any put, by code, with the value already decoded; length counts for texts.
int put_value(int numtool, int& n, int code, const StoreValue& v, int length) {
  char chars[2];
  // The code and the text length are checked before route, so a refused put neither ends the table
  // in force nor loads another.
  const int row = row_of_code(code, chars, false);
  if (row < 0) return n = row;
  if (kKeys[row].kind == ValueKind::Text && detail::text_space(length) > 256)
    return n = kNameTooLong;
  Route r;
  const int st = route(numtool, true, r);
  if (st != 0) return n = st;
  if (r == Route::Table) return toolpath_state.table.put(n, mem_code_of(code), v, length, kKeys[row]);
  return file_put(numtool, n, code, v);
}

// Returns the number of bytes delivered, 0 on failure; n carries the record number or the negative
// code.
int get_value(int numtool, int& n, int code, void* buffer, int size) {
  Route r;
  const int st = route(numtool, false, r);
  if (st != 0) {
    n = st;
    return 0;
  }
  char chars[2];
  const int row = row_of_code(code, chars);
  if (row < 0) {
    n = row;
    return 0;
  }
  if (r == Route::Table) {
    if (size > 0) std::memset(buffer, 0, static_cast<size_t>(size));
    return mem_get(n, mem_code_of(code), buffer, size);
  }
  const StoreKey& k = kKeys[row];
  if (k.kind != ValueKind::Text) {
    // The buffer must be larger than the value, not just equal: PP with its 20 bytes needs at
    // least 21, a pair of integers with its 8 at least 9. The typed calls pass 24 and 12 for this
    // reason.
    if (size <= k.size) {
      n = kTooLong;
      return 0;
    }
    StoreValue v;
    const StoreKey* kp = nullptr;
    file_get(numtool, n, code, v, kp);
    if (n <= 0) return 0;
    detail::value_to_bytes(k, v, buffer);
    return k.size;
  }
  StoreValue v;
  const StoreKey* kp = nullptr;
  // Clearing the buffer and copying at most size - 1 characters leaves the text zero-terminated:
  // with size 10 a text of 12 characters gives 9 and a zero. On failure the buffer stays cleared.
  if (size > 0) std::memset(buffer, 0, static_cast<size_t>(size));
  file_get(numtool, n, code, v, kp);
  if (n <= 0) return 0;
  const size_t len = std::min(v.text.size(), static_cast<size_t>(std::max(size - 1, 0)));
  std::memcpy(buffer, v.text.data(), len);
  return static_cast<int>(len);
}

int delete_value(int numtool, int& n, int code) {
  char chars[2];
  // Code -1 means the whole file and would be refused by row_of_code, so it takes row 0. chars is
  // then unset, which is why both branches for -1 must return before the store call that uses it.
  const int row = code == -1 ? 0 : row_of_code(code, chars);
  if (row < 0) return n = row;
  Route r;
  const int st = route(numtool, true, r);
  if (st != 0) return n = st;
  // In memory mode the whole file goes with the table, when the table is written back.
  if (code == -1 && r == Route::Table) return toolpath_state.table.remove(n, detail::kFreeCode);
  if (code == -1) {
    // Ends a hold on the file as well; see jnl_delete_file.
    const int dst = jnl_delete_file(numtool);
    return n = dst < 0 ? dst : 0;
  }
  if (r == Route::Table) return toolpath_state.table.remove(n, mem_code_of(code));
  const int sst = select_id(numtool);
  if (sst != 0) return n = sst;
  return toolpath_state.store.remove(kKeys[row], chars, n);
}

}  // namespace

// ---- zone directory ----

void set_zone_dir(std::string_view dir) {
  // Longer names are cut, so 200 characters leave the first 129.
  toolpath_state.zone_dir = std::string(dir.substr(0, std::min(dir.size(), kMaxZoneDir)));
  toolpath_state.zone_dir_set = true;
}

void reset_zone_dir() {
  toolpath_state.zone_dir.clear();
  toolpath_state.zone_dir_set = false;
}

std::string zone_dir() {
  // The flag decides, not the content: an override set to an empty text is still in force. An
  // empty KVNZONE, in contrast, counts as undefined.
  if (toolpath_state.zone_dir_set) return toolpath_state.zone_dir;
  // The process environment only: the environment files need KVNHOME, which a zone without
  // KVNZONE need not have.
  if (auto v = platform::get_env("KVNZONE"); v && !v->empty()) return *v;
  return ".";
}

bool zone_dir_is_set() { return toolpath_state.zone_dir_set; }

// ---- by code ----

int jnlget_c(int numtool, int& n, int code, void* buffer, int size) {
  return get_value(numtool, n, code, buffer, size);
}

void jnlget(int numtool, int& n, int code, std::span<char> buffer) {
  detail::fixed_get(n, buffer,
                    [&](char* tmp, int size) { return jnlget_c(numtool, n, code, tmp, size); });
}

namespace {

void put_by_code(int numtool, int& n, int code, const void* value, int length,
                 detail::PutForm form) {
  char chars[2];
  // The row is needed here already, because its kind decides how the raw bytes are decoded. When
  // value_of_put refuses the value, nothing is routed or written.
  const int row = row_of_code(code, chars, false);
  if (row < 0) {
    n = row;
    return;
  }
  StoreValue v;
  if (detail::value_of_put(kKeys[row], value, length, form, v, n))
    put_value(numtool, n, code, v, length);
}

}  // namespace

void jnlput(int numtool, int& n, int code, std::string_view value) {
  put_by_code(numtool, n, code, value.data(), static_cast<int>(value.size()),
              detail::PutForm::fixed);
}

void jnlput_c(int numtool, int& n, int code, const void* value) {
  char chars[2];
  const int row = row_of_code(code, chars, false);
  const bool text = row > 0 && kKeys[row].kind == ValueKind::Text;
  // A text must be zero-terminated, since its length is measured here. Binary values may contain
  // zero bytes and come without a length, so they get 20, the size of PP, the largest of them. A
  // refused code also lands here and is reported by put_by_code.
  const int length = text ? static_cast<int>(std::strlen(static_cast<const char*>(value))) : 20;
  put_by_code(numtool, n, code, value, length, detail::PutForm::string);
}

void jnldel(int numtool, int& n, int code) { delete_value(numtool, n, code); }

void jnlfind(int numtool, int& n, int code) {
  char chars[2];
  // Makes a numbered code the current one, so a later jnl_delete with key 7 acts on the entry
  // looked for here.
  const int row = row_of_code(code, chars);
  if (row < 0) {
    n = row;
    return;
  }
  Route r;
  int st = route(numtool, false, r);
  if (st != 0) {
    n = st;
    return;
  }
  if (r == Route::Table) {
    const int i = toolpath_state.table.find(n, mem_code_of(code));
    if (i < 0) n = i;
    return;
  }
  st = select_id(numtool);
  if (st != 0) {
    n = st;
    return;
  }
  toolpath_state.store.find(chars, n);
}

void jnlsize(int numtool, int& n, int& size) {
  Route r;
  int st = route(numtool, false, r);
  if (st != 0) {
    // On failure the code goes into size as well as n, so a caller that looks at either one sees
    // it.
    size = n = st;
    return;
  }
  if (r == Route::Table) return toolpath_state.table.space(n, size);
  st = select_id(numtool);
  if (st != 0) {
    size = n = st;
    return;
  }
  toolpath_state.store.size(n, size);
}

void jnl_delete(int numtool, int& n, int key) {
  if (key < 1 || key > 7) {
    n = kBadFormat;
    return;
  }
  const ToolpathState& t = toolpath_state;
  // Turns the key index back into a code: 3 becomes 103, and 7 after a get of code 245 becomes 45
  // from the stored digits. Before any numbered code was addressed the digits are "00", which
  // gives code 0.
  const int code = key <= 6 ? 100 + key : (t.num[0] - '0') * 10 + (t.num[1] - '0');
  delete_value(numtool, n, code);
}

void jnl_delete_from(int numtool, int& n) {
  // Works on the file directly, without asking route, so a loaded table plays no part in it.
  const int st = select_id(numtool);
  if (st != 0) {
    n = st;
    return;
  }
  toolpath_state.store.remove_from(n);
}

int jnl_delete_file(int numtool) {
  ToolpathState& t = toolpath_state;
  // The hold is given up first, while current still names its file, even when it is a hold on
  // numtool itself. It is not taken again afterwards, so a caller that needs it must call jhold_c
  // anew.
  if (t.held != 0) {
    t.store.release();
    t.held = 0;
  }
  t.current = numtool;
  return t.store.delete_file();
}

int jnl_lock_slot(int numtool) {
  const ToolpathState& t = toolpath_state;
  // The store has one lock and it belongs to the identifier in force, so the slot can only be 0.
  return t.store.locked() && t.current == numtool ? 0 : -1;
}

int jhold_c(int numtool, int& status) {
  ToolpathState& t = toolpath_state;
  if (!t.store.held()) t.held = 0;
  // Holds are not counted: a second hold on the same identifier succeeds without touching the
  // store, and a single jrels_c ends them both.
  if (t.held == numtool) return status = 0;
  if (t.held != 0) {
    t.store.release();
    t.held = 0;
  }
  // Set before the hold, because the lock and file names follow current. held is set only after
  // success, so a failed hold leaves none.
  t.current = numtool;
  status = t.store.hold();
  if (status == 0) t.held = numtool;
  return status;
}

void jhold(int numtool, int& status) { jhold_c(numtool, status); }

int jrels_c(int& status) {
  ToolpathState& t = toolpath_state;
  status = t.store.release();
  // Cleared even when the release reports a failure; the status is then the caller's only sign of
  // it.
  t.held = 0;
  return status;
}

void jrels(int& status) { jrels_c(status); }

// ---- typed calls ----

void jgetpp(int numtool, int& n, std::int32_t& type, float& x, float& y, float& zmax,
            float& zmin) {
  // Larger than the 20 bytes of the value, as get_value demands. The type is at offset 0 and the
  // four reals follow at 4, 8, 12 and 16. When n comes back as 0 or negative, the outputs keep
  // their former values.
  unsigned char b[24];
  jnlget_c(numtool, n, 101, b, sizeof b);
  if (n <= 0) return;
  std::memcpy(&type, b, 4);
  std::memcpy(&x, b + 4, 4);
  std::memcpy(&y, b + 8, 4);
  std::memcpy(&zmax, b + 12, 4);
  std::memcpy(&zmin, b + 16, 4);
}

void jputpp(int numtool, int& n, std::int32_t type, float x, float y, float zmax, float zmin) {
  // The value is already in its typed form, so it goes straight to put_value without value_of_put.
  // The length 0 does not matter, as it counts for texts only.
  StoreValue v;
  v.ints[0] = type;
  v.reals[0] = x;
  v.reals[1] = y;
  v.reals[2] = zmax;
  v.reals[3] = zmin;
  put_value(numtool, n, 101, v, 0);
}

void jdelpp(int numtool, int& n) { delete_value(numtool, n, 101); }

// k becomes the end of the function names, and code must be 100 plus the row of the same key in
// kKeys: er goes with 103 because "ER" is row 3.
#define KVN_JNL_TEXT_KEY(k, code)                                                        \
  void jget##k(int numtool, int& n, std::span<char> text) { jnlget(numtool, n, code, text); } \
  void jget##k##_c(int numtool, int& n, char* buffer, int size) {                        \
    jnlget_c(numtool, n, code, buffer, size);                                            \
  }                                                                                      \
  void jput##k(int numtool, int& n, std::string_view text) { jnlput(numtool, n, code, text); } \
  void jput##k##_c(int numtool, int& n, const char* text) { jnlput_c(numtool, n, code, text); } \
  void jdel##k(int numtool, int& n) { delete_value(numtool, n, code); }
KVN_JNL_TEXT_KEY(ip, 102)
KVN_JNL_TEXT_KEY(er, 103)
#undef KVN_JNL_TEXT_KEY

#define KVN_JNL_INT2_KEY(k, code)                                                         \
  void jget##k(int numtool, int& n, std::int32_t& v1, std::int32_t& v2) {                 \
    std::int32_t b[3];                                                                    \
    jnlget_c(numtool, n, code, b, sizeof b);                                              \
    if (n > 0) {                                                                          \
      v1 = b[0];                                                                          \
      v2 = b[1];                                                                          \
    }                                                                                     \
  }                                                                                       \
  void jput##k(int numtool, int& n, std::int32_t v1, std::int32_t v2) {                   \
    StoreValue v;                                                                         \
    v.ints[0] = v1;                                                                       \
    v.ints[1] = v2;                                                                       \
    put_value(numtool, n, code, v, 0);                                                    \
  }                                                                                       \
  void jdel##k(int numtool, int& n) { delete_value(numtool, n, code); }
KVN_JNL_INT2_KEY(co, 104)
KVN_JNL_INT2_KEY(cs, 105)
KVN_JNL_INT2_KEY(cr, 106)
#undef KVN_JNL_INT2_KEY

// ---- memory mode ----

int jnlmem_load(int numtool) {
  ToolpathState& t = toolpath_state;
  // Takes no hold of its own, though select_id moves an existing one to numtool.
  int st = select_id(numtool);
  std::vector<RawRecord> records;
  if (st == 0) st = t.store.read_all(records);
  // Emptied before the status is looked at, so a failed load cannot leave the records of the
  // former identifier behind. The failure path also gives up the hold and ends memory mode.
  t.table.clear();
  if (st != 0) {
    int rs = 0;
    jrels_c(rs);
    t.read_id = t.write_id = t.table_id = 0;
    return st;
  }
  t.table.load(records, kToolpathKeys.mem_keys());
  t.table_id = numtool;
  t.read_id = numtool;
  return 0;
}

int jnlmem_begin(int numtool) {
  ToolpathState& t = toolpath_state;
  int st = 0;
  // Held before loading, so that the lock covers the whole time from reading the records to
  // writing them back.
  jhold_c(numtool, st);
  if (st != 0) return st;
  st = jnlmem_load(numtool);
  if (st != 0) return st;
  // Set last: from here on route sends writes to the table, which must not happen before a load
  // has succeeded.
  t.write_id = numtool;
  t.table.emptied = false;
  return 0;
}

int jnlmem_flush() {
  ToolpathState& t = toolpath_state;
  if (t.table_id == 0) return kWrongMode;
  // A hold that exists already is kept, and one taken just for the flush is released again. The
  // table stays loaded either way.
  const bool was_held = t.held == t.table_id;
  int st = 0;
  if (!was_held) {
    jhold_c(t.table_id, st);
    if (st != 0) return st;
  }
  st = t.table.flush(detail::table_writer(t.store, kToolpathKeys));
  if (!was_held) {
    int rs = 0;
    jrels_c(rs);
    // The first failure wins: a release error is reported only when the write itself went well.
    if (st == 0) st = rs;
  }
  return st;
}

int jnlmem_end() {
  ToolpathState& t = toolpath_state;
  int st = 0;
  // Written back while the hold and its lock last; released after.
  if (t.table_id != 0 && t.table.changed) st = jnlmem_flush();
  int rs = 0;
  jrels_c(rs);
  if (st == 0) st = rs;
  // The table is dropped whatever the write-back gave, so st is what tells the caller whether the
  // changes reached the file.
  t.table.clear();
  t.table_id = t.read_id = t.write_id = 0;
  return st;
}

int jnlmem_free() {
  // Drops the table without writing it and leaves any hold in place; a caller that wants the hold
  // gone calls jrels_c itself, as route does.
  ToolpathState& t = toolpath_state;
  if (t.table_id == 0) return kWrongMode;
  t.table.clear();
  t.table_id = t.read_id = t.write_id = 0;
  return 0;
}

// A memory-mode call for numtool: the table in force moves to numtool when needed.
static int mem_table_for(int numtool, bool write) {
  // The chosen route is ignored, since these calls use the table in all cases. route is called for
  // its change of identifier; with no table in force it changes nothing, and the load below
  // supplies one.
  Route r;
  const int st = route(numtool, write, r);
  if (st != 0) return st;
  return toolpath_state.table_id == numtool ? 0 : jnlmem_load(numtool);
}

int jnlmem_get_c(int numtool, int& n, int code, void* buffer, int size) {
  if (code == 107 || code < 0) {
    n = kBadFormat;
    return 0;
  }
  if (const int st = mem_table_for(numtool, false); st != 0) {
    n = st;
    return 0;
  }
  // Code 100 reaches the table as it is, whereas get_value would fold it to 0.
  return mem_get(n, code >= 101 && code <= 106 ? code : code == 100 ? 100 : code % 100, buffer,
                 size);
}

void jnlmem_get(int numtool, int& n, int code, std::span<char> buffer) {
  detail::fixed_get(n, buffer, [&](char* tmp, int size) {
    return jnlmem_get_c(numtool, n, code, tmp, size);
  });
}

int jnlmem_put(int numtool, int& n, int code, const void* value, int length) {
  // Refused before the table is touched. A value accepted below changes the table only; the file
  // follows at jnlmem_flush or jnlmem_end.
  if (code == detail::kUnknownCode) return n = kMismatch;
  char chars[2];
  const int row = row_of_code(code, chars, false);
  if (row < 0) return n = row;
  if (const int st = mem_table_for(numtool, true); st != 0) return n = st;
  StoreValue v;
  if (!detail::value_of_put(kKeys[row], value, length, PutForm::table, v, n)) return n;
  return toolpath_state.table.put(n, mem_code_of(code), v, length, kKeys[row]);
}

int jnlmem_delete(int numtool, int& n, int code) {
  if (const int st = mem_table_for(numtool, true); st != 0) return n = st;
  if (code == -1) return toolpath_state.table.remove(n, detail::kFreeCode);
  if (code == 107 || code < 0) return n = kBadFormat;
  return toolpath_state.table.remove(n, code == 100 ? 100 : mem_code_of(code));
}

void jnlmem_dump() {
  const ToolpathState& t = toolpath_state;
  // Without a table table_id is 0, so the heading shows the file name of the current operation,
  // "outil.inf".
  platform::con_write(table_dump(t.table, kToolpathKeys, tool_file_name(t.table_id, ".inf")));
}

void reset_toolpath_info() {
  // The old store must end its holds and locks before it is overwritten. The new one knows no
  // names or exit handler until place_store has run.
  toolpath_state.store.shutdown();
  toolpath_state = ToolpathState{};
  place_store(toolpath_state);
}

}  // namespace sys
