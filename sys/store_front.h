#pragma once
// The front-end that the work-zone store and the toolpath information files share over the
// keyed store and its memory table, each store described by its key table: the row and key
// characters of a code, the values of the by-code calls, the memory-mode get, the write-back of
// the table, the fixed-field get and the dump of the table. Internal to those two stores.
#include <algorithm>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "sys/keyed_store.h"
#include "sys/memory_table.h"

namespace sys::detail {

// Names the store's file and lock in the zone directory in force, as file() and lock() give
// them at every open, and registers exit as an exit handler at the store's first use.
void place_in_zone(KeyedStore& store, std::function<std::string()> file,
                   std::function<std::string()> lock, void (*exit)());

// Layouts of the keyed records shared by both key tables.
constexpr const char* kTextLayout = "001C 002C 001S ";
constexpr const char* kInt2Layout = "001C 002C 002I ";

// A store's key table: row 0 is "??", rows 1 to named the named keys (table codes 101 to
// 100 + named), row numbered the numbered entries (table codes 0 to 99).
struct StoreKeys {
  const StoreKey* rows;
  int named;
  int numbered;

  bool is_named(int code) const { return code >= 101 && code <= 100 + named; }
  // The row of a table code: its named key's, else the numbered entries'.
  const StoreKey& row(int code) const { return is_named(code) ? rows[code - 100] : rows[numbered]; }
  // The key characters of a table code: a named key's, else the two digits of code mod 100.
  void chars(int code, char out[2]) const;
  MemKeys mem_keys() const { return keys_of_table(rows, named, numbered); }
};

// A binary value in the callers' buffers, in this machine's order: an integer or a real in 4
// bytes, two integers in 8, a place in 20 (the type, then X, Y, Zmax and Zmin).
void value_to_bytes(const StoreKey& k, const StoreValue& v, void* buffer);
void value_from_bytes(const StoreKey& k, const void* buffer, StoreValue& v);

// Who puts a value by code: the fixed-field call (a text of 240 characters or more fits no
// value space), the string-form call, or the memory mode's own put (no size check of a binary
// value).
enum class PutForm { fixed, string, table };

// v := the value of a put by code of length (a text's length; a binary value's bytes). False,
// with n := kNameTooLong for a text too long for its form or its value space or kTooLong for a
// binary value given in fewer bytes than its size, when it cannot be put.
bool value_of_put(const StoreKey& k, const void* value, int length, PutForm form, StoreValue& v,
                  int& n);

// Memory-mode get of the entry of a table code after record n into buffer (size bytes).
// Returns the value length (0 for code 100, whose entries hold nothing the callers can read)
// with n := the entry's record number; 0 with n := kNotFound when there is none, or with
// n := kNameTooLong when the value does not fit. A text that does not fit is reported to
// too_long (its length and size) when given.
using TooLong = void (*)(int length, int size);
int table_get(const MemTable& t, const StoreKeys& keys, int& n, int code, void* buffer, int size,
              TooLong too_long);

// The writer through which a table's changes go to the store's file (records in place, appended
// or marked deleted, the file emptied).
MemWriter table_writer(KeyedStore& store, const StoreKeys& keys);

// A fixed-field get: get (a string-form get into a buffer and its size) into a buffer one
// longer than out, then out := the value, blank-padded; all blanks when n is not positive.
template <class Get>
void fixed_get(const int& n, std::span<char> out, Get get);

// The table as the dumps print it: a title line with the file name and the entry count, then
// one line per entry.
std::string table_dump(const MemTable& t, const StoreKeys& keys, std::string_view file);

// ---- template definitions

void blank_padded(int n, std::span<char> out, std::string_view got);

template <class Get>
void fixed_get(const int& n, std::span<char> out, Get get) {
  std::string tmp(out.size() + 1, '\0');
  const int len = get(tmp.data(), static_cast<int>(tmp.size()));
  const size_t got = len > 0 ? std::min(static_cast<size_t>(len), out.size()) : 0;
  blank_padded(n, out, std::string_view(tmp.data(), got));
}

}  // namespace sys::detail
