#pragma once
// The memory table of the keyed stores' memory modes: every record of one store file loaded
// into entries (entry i stands for record i + 1), gets, puts and deletes served from it, and the
// changes written back through the store. Internal to the zone store and the toolpath files.
#include <functional>
#include <string>
#include <vector>

#include "sys/keyed_store.h"

namespace sys::detail {

constexpr int kFreeCode = -1;
constexpr int kUnknownCode = 100;  // a record of no key of the table: kept, never written back
constexpr int kMaxLoadedBody = 299;

struct MemEntry {
  int code = kFreeCode;
  int space = 0;     // value space in bytes
  int state = -1;    // -1 unchanged, -2 added, else the code to write back
  bool has_value = false;
  int last_code = kFreeCode;  // the code a freed entry held
  StoreValue value;
};

// What the table needs to know of a store's keys.
struct MemKeys {
  // The key row of code, or nullptr.
  std::function<const StoreKey*(int code)> key_of;
  // The code of a record's two key characters: a named key, a number 0 to 99, kFreeCode for
  // "??", kUnknownCode for anything else.
  std::function<int(char k0, char k1)> code_of;
};

// Copies the text of a table entry into buffer (size characters, a NUL after the text when
// there is room). Returns the text's length, or kNameTooLong when it does not fit (nothing copied).
int copy_entry_text(const std::string& text, void* buffer, int size);

// The keys of a store whose table holds the named keys 1 to named (codes 101 to 100 + named)
// and, at row numbered, the two-digit numbered entries 0 to 99.
MemKeys keys_of_table(const StoreKey* table, int named, int numbered);

// How the table writes itself back.
struct MemWriter {
  std::function<int(int n, int code, const StoreValue& v)> write;  // n 0: append
  std::function<int(int n, int code)> remove;
  std::function<int()> delete_file;
};

class MemTable {
 public:
  std::vector<MemEntry> entries;
  bool loaded = false;
  bool changed = false;
  bool emptied = false;

  // Fills the table from the store's records.
  void load(const std::vector<RawRecord>& records, const MemKeys& keys);
  void clear();

  // The entry of code after record n (n < 0 counts as 0). Returns its index and sets n to its
  // record number, or kNotFound.
  int find(int& n, int code) const;
  // Puts a value of length (texts) into entry n (0: a new entry, < 0: the (-n)-th free entry
  // with room). Returns n, or kTooLong no room in entry n, kMismatch for the unknown code.
  int put(int& n, int code, const StoreValue& v, int length, const StoreKey& key);
  // Frees entries: code -1 the whole table, n 0 every entry of code, else entry n. Returns n
  // (0 for a free entry n), kReadError beyond the table, kMismatch an entry of another code.
  int remove(int& n, int code);
  // The first free entry whose space holds need (exact: equals it; need 0: the largest).
  // Returns its record number or 0.
  int find_free(int need, bool exact) const;
  // size := the value space of entry n (n < 1: the first), or size and n := kNotFound beyond
  // the table.
  void space(int& n, int& size) const;
  // Writes every change back. Returns 0 or the first negative status.
  int flush(const MemWriter& w);
};

// Value bytes a put of kind needs (texts: their value space and the length byte).
int value_need(const StoreKey& key, int text_length);

}  // namespace sys::detail
