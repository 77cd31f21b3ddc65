#pragma once
// The keyed-store core shared by the work-zone store (zone.inf) and the toolpath information
// files (outil<n>.inf): sequential record files whose records each hold a status character
// (blank live, "X" deleted, "x" deleted and reserved), two key characters and one value, opened
// under a lock file for each operation or held open across operations. Internal to those two
// stores.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sys/record_fields.h"
#include "sys/store_lock.h"

namespace sys::detail {

enum class ValueKind { Text, Int, Real, Int2, Place };

// One row of a store's key table.
struct StoreKey {
  const char* key;     // two characters ("" for a numbered entry)
  const char* layout;  // normalised record layout
  ValueKind kind;
  int size;            // value size of the memory mode
};

// A value of any kind. Place: ints[0] the type, reals X, Y, Zmax, Zmin.
struct StoreValue {
  char status = ' ';  // status character written by a put
  std::string text;
  std::int32_t ints[2] = {0, 0};
  float reals[4] = {0, 0, 0, 0};
};

// Value space of a text of length characters: (length div 80 + 1) x 80.
inline int text_space(int length) { return (length / 80 + 1) * 80; }

class KeyedStore {
 public:
  // Builds the names of the file and of its lock; called at every open. Returns 0, kUndefinedName
  // (a substitute stands in the names) or the code of a name that cannot be built.
  std::function<int(std::string& info, std::string& lock)> names;
  // Called once, the first time names are built (after the first record unit exists, so that
  // the handler registered here runs before the record files' own).
  std::function<void()> first_use;

  // Each operation opens the file, works and closes it, unless the store is held. n is the
  // record number on input and on output the record found or written (>= 1), 0 or a negative
  // code; each returns n.
  int get(const StoreKey& k, const char* key, int& n, StoreValue& v);
  int put(const StoreKey& k, const char* key, int& n, const StoreValue& v);
  int remove(const StoreKey& k, const char* key, int& n);
  int find(const char* key, int& n);
  // n := value bytes of record n after its status and key, or the negative code.
  int size(int& n, int& size);
  // Marks every record after record n deleted; n := 0 or the negative code.
  int remove_from(int& n);
  // Deletes the file itself under its lock (ending a hold). Returns 0 or the negative code.
  int delete_file();
  // Removes the file and, while held, creates it anew empty, keeping the hold and its lock.
  // Returns 0 or the negative code.
  int clear_file();
  // Reads every record (for the memory modes). Returns 0 or the negative code.
  int read_all(std::vector<RawRecord>& out);

  // Hold: the file stays open and locked until release(). Returns 0 or the negative code.
  int hold();
  int release();
  bool held() const { return held_; }
  // True while this process has taken the lock of the file named last.
  bool locked() const { return lock_.taken(); }
  // Ends a hold and removes a lock still held (exit handler).
  void shutdown();

 private:
  enum class Intent { Read, Write };
  int open(Intent intent);
  int close(int status);
  int open_file(Intent intent);
  int find_open(const char* key, int after, int& found);
  int find_free_open(const StoreKey& k, int need, int from, int& found);

  int unit_ = 0;
  int mode_ = 0;
  bool open_ = false;
  bool held_ = false;
  bool put_done_ = false;
  bool named_ = false;
  std::string info_;
  std::string lock_name_;
  StoreLock lock_;
};

}  // namespace sys::detail
