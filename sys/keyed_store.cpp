/*
 * Keeps small typed values as records of a sequential file, looked up by two key characters and
 * deleted by overwriting the status character in place. The record operations share one path:
 * open, work on unit_, then close, which carries the first negative status back to the caller in
 * n. While the store is held, open only refreshes the lock and close does nothing, so unit and
 * lock last across calls. Writers must own the lock, while readers go on without it. Reserved
 * records marked 'x' stay hidden from key searches until put fills them.
 */
#include "sys/keyed_store.h"

#include <algorithm>
#include <cstring>

#include "platform/os_bridge.h"
#include "sys/directories.h"
#include "sys/record_files.h"
#include "sys/status_codes.h"

namespace sys::detail {
namespace {

bool live(const RawRecord& r) { return !r.values.empty() && r.values[0] != 'X' && r.values[0] != 'x'; }

bool has_key(const RawRecord& r, const char* key) {
  return r.values.size() >= 3 && live(r) && r.values[1] == static_cast<std::uint8_t>(key[0]) &&
         r.values[2] == static_cast<std::uint8_t>(key[1]);
}

// The value locations of a record of kind k after its status and key.
struct Locations {
  char status = ' ';
  char k0 = ' ', k1 = ' ';
  char text[256] = {};
  std::int32_t ints[2] = {0, 0};
  float reals[4] = {0, 0, 0, 0};
  std::vector<void*> list;

  // The pointers must follow the order of the record layout: status, two key characters, then the
  // value. They point into this object itself, so a copy's list would still refer to the original.
  explicit Locations(ValueKind kind) {
    list = {&status, &k0, &k1};
    switch (kind) {
      case ValueKind::Text:
        list.push_back(text);
        break;
      case ValueKind::Int:
        list.push_back(&ints[0]);
        break;
      case ValueKind::Real:
        list.push_back(&reals[0]);
        break;
      case ValueKind::Int2:
        list.push_back(&ints[0]);
        list.push_back(&ints[1]);
        break;
      case ValueKind::Place:
        list.push_back(&ints[0]);
        for (float& r : reals) list.push_back(&r);
        break;
    }
  }
};

}  // namespace

int KeyedStore::open_file(Intent intent) {
  const int unit = fb_free_unit();
  if (unit < 1) return kBadUnit;
  const int nst = names(info_, lock_name_);
  // The flag is set before the call, so an open made from within first_use would not call it
  // again.
  if (!named_) {
    named_ = true;
    if (first_use) first_use();
  }
  if (nst != 0 && nst != kUndefinedName) return nst;
  int mode = 0;
  if (intent == Intent::Read) {
    // Nothing to read: neither the file nor its lock is created.
    if (file_exists(info_) == 0) return kNotFound;
    lock_.take(lock_name_);  // a reader goes on without the lock
    mode = 1;
  } else {
    // Existence is tested only once the lock is owned, so a file another writer created during the
    // wait is opened with mode 3, not 2.
    const int lst = lock_.take(lock_name_);
    if (lst != 0) return lst;  // nothing is written without the lock
    mode = file_exists(info_) != 0 ? 3 : 2;
  }
  int st = 0;
  int u = unit;
  fbopens(u, info_, mode, st);
  if (st != 0) {
    lock_.release();
    // A file that vanishes between the existence test and the open counts as not found for a
    // reader.
    return intent == Intent::Read && st == kFileMissing ? kNotFound : st;
  }
  unit_ = u;
  mode_ = mode;
  open_ = true;
  return 0;
}

int KeyedStore::open(Intent intent) {
  if (held_) {
    // When the refresh fails, the unit is closed and the whole hold is set up again. If that fails
    // too, the store is no longer held.
    if (!lock_.refresh()) {
      release();
      return hold();
    }
    return 0;
  }
  return open_file(intent);
}

int KeyedStore::close(int status) {
  if (held_ || !open_) return status;
  const int count = fb_record_count(unit_);
  const int cst = fb_close(unit_);
  open_ = false;
  // Opening for writing creates a missing file, so a remove on an absent store would leave an
  // empty one behind. It is deleted here, before the lock is given up. put_done_ prevents this
  // once a put has opened the file.
  if (cst == 0 && count == 0 && !put_done_ && mode_ != 1 && lock_.held())
    platform::remove_file(info_);
  put_done_ = false;
  lock_.release();
  return status >= 0 && cst < 0 ? cst : status;
}

int KeyedStore::hold() {
  if (held_) return 0;
  const int st = open_file(Intent::Write);
  if (st != 0) return st;
  held_ = true;
  return 0;
}

int KeyedStore::release() {
  if (!held_) return 0;
  // Must be cleared first, because close returns at once while the store is held.
  held_ = false;
  return close(0);
}

void KeyedStore::shutdown() {
  if (held_) release();
  if (open_) close(0);
  lock_.release();
}

int KeyedStore::find_open(const char* key, int after, int& found) {
  found = 0;
  const int count = fb_record_count(unit_);
  RawRecord r;
  // The search starts behind the given record: after = 4 begins at record 5, and 0 or less begins
  // at 1. Only the first read names its record; later ones pass 0 to continue in sequence.
  const int first = std::max(after, 0) + 1;
  for (int n = first; n <= count; ++n) {
    if (rwseq_raw(unit_, n == first ? n : 0, r) != 0) return kNotFound;
    if (has_key(r, key)) {
      found = n;
      return 0;
    }
  }
  return kNotFound;
}

int KeyedStore::find_free_open(const StoreKey& k, int need, int from, int& found) {
  found = 0;
  const int count = fb_record_count(unit_);
  const int first = std::max(from, 1);
  RawRecord r;
  for (int n = first; n <= count; ++n) {
    const int st = rwseq_raw(unit_, n == first ? n : 0, r);
    if (st != 0) return st;
    // Only 'X' qualifies, so a record already reserved with 'x' is not handed out twice. The 3
    // bytes deducted are the status and key: a need of 81 takes a record of at least 84 value
    // bytes.
    if (r.format == k.layout && !r.values.empty() && r.values[0] == 'X' &&
        static_cast<int>(r.values.size()) - 3 >= need) {
      const char mark = 'x';
      const int pst = rwseq_patch(unit_, n, 0, &mark, 1);
      if (pst != 0) return pst;
      found = n;
      return 0;
    }
  }
  // Finding no free record is not an error; put then writes with target 0.
  return 0;
}

int KeyedStore::get(const StoreKey& k, const char* key, int& n, StoreValue& v) {
  int st = open(Intent::Read);
  if (st != 0) return n = st;
  int found = 0;
  if (n >= 1 && n > fb_record_count(unit_)) {
    st = kNotFound;
  } else {
    st = find_open(key, n, found);
  }
  if (st == 0) {
    Locations loc(k.kind);
    rwseq_read(unit_, found, k.layout, st, loc.list);
    if (st == 0) {
      // Strips the padding put added: "abc" was stored with 77 bytes of \x01 behind it and comes
      // back with length 3. Trailing \x01 characters of the original text are lost as well.
      // v.status is left as the caller set it.
      size_t len = std::strlen(loc.text);
      while (len > 0 && loc.text[len - 1] == '\x01') --len;
      if (loc.text[0] == '\x01') len = 0;
      v.text.assign(loc.text, len);
      std::copy(loc.ints, loc.ints + 2, v.ints);
      std::copy(loc.reals, loc.reals + 4, v.reals);
    }
  }
  st = close(st);
  return n = st < 0 ? st : found;
}

int KeyedStore::put(const StoreKey& k, const char* key, int& n, const StoreValue& v) {
  int need = k.kind == ValueKind::Text ? 0 : k.kind == ValueKind::Int2 ? 8 :
             k.kind == ValueKind::Place ? 20 : 4;
  std::string padded;
  if (k.kind == ValueKind::Text) {
    // Space grows in steps of 80, so 239 characters take 240 bytes and 240 would take 320, which
    // is refused. The longest stored text thus leaves room for a terminator in the 256-byte buffer
    // get reads into.
    const int space = text_space(static_cast<int>(v.text.size()));
    if (space > 256) return n = kNameTooLong;
    padded = v.text;
    padded.resize(space, '\x01');
    need = space + 1;
  }
  int st = open(Intent::Write);
  if (st != 0) return n = st;
  put_done_ = true;
  int target = n;
  // A negative n asks for reuse: -12 looks for a deleted record from 12 onwards. Zero or a
  // positive n goes to the write unchanged.
  if (target < 0) st = find_free_open(k, need, -target, target);
  if (st == 0) {
    Locations loc(k.kind);
    loc.status = v.status;
    loc.k0 = key[0];
    loc.k1 = key[1];
    std::copy(v.ints, v.ints + 2, loc.ints);
    std::copy(v.reals, v.reals + 4, loc.reals);
    std::vector<const void*> list(loc.list.begin(), loc.list.end());
    if (k.kind == ValueKind::Text) list[3] = padded.c_str();
    rwseq_write(unit_, target, k.layout, st, list);
  }
  st = close(st);
  return n = st < 0 ? st : target;
}

int KeyedStore::remove(const StoreKey& k, const char* key, int& n) {
  int st = open(Intent::Write);
  if (st != 0) return n = st;
  const int count = fb_record_count(unit_);
  const char mark = 'X';
  // Without a record number, every live record with the key is marked, duplicates included.
  if (n <= 0) {
    if (count == 0) st = kReadError;  // the first record cannot be read
    RawRecord r;
    for (int i = 1; st == 0 && i <= count; ++i) {
      if (rwseq_raw(unit_, i == 1 ? 1 : 0, r) != 0) break;
      if (has_key(r, key)) st = rwseq_patch(unit_, i, 0, &mark, 1);
    }
    st = close(st);
    return n = st < 0 ? st : 0;
  }
  Locations loc(k.kind);
  rwseq_read(unit_, n, k.layout, st, loc.list);
  // A record already deleted or reserved counts as success and stays as it is, without a key
  // check.
  if (st == 0 && loc.status != 'X' && loc.status != 'x') {
    if (loc.k0 == key[0] && loc.k1 == key[1])
      st = rwseq_patch(unit_, n, 0, &mark, 1);
    else
      st = kMismatch;
  }
  st = close(st);
  return n = st < 0 ? st : n;
}

int KeyedStore::find(const char* key, int& n) {
  int st = open(Intent::Read);
  if (st != 0) return n = st;
  int found = 0;
  // Passing the last result back in n moves on to the next record with the same key.
  st = find_open(key, n, found);
  st = close(st);
  return n = st < 0 ? st : found;
}

int KeyedStore::size(int& n, int& size) {
  int st = open(Intent::Read);
  if (st == 0) {
    rwseq_value_size(unit_, n, size);
    st = close(size < 0 ? size : 0);
  } else {
    size = st;
  }
  if (size < 0) n = size;
  return n;
}

int KeyedStore::remove_from(int& n) {
  int st = open(Intent::Write);
  if (st != 0) return n = st;
  const int count = fb_record_count(unit_);
  const char mark = 'X';
  RawRecord r;
  // With n = 3 and five records, 4 and 5 are marked; n = 0 marks them all. Reserved records become
  // 'X' too and so can be reused.
  const int first = std::max(n, 0) + 1;
  for (int i = first; i <= count; ++i) {
    if (rwseq_raw(unit_, i == first ? i : 0, r) != 0) break;
    if (!r.values.empty() && rwseq_patch(unit_, i, 0, &mark, 1) != 0) {
      st = kWriteError;
      break;
    }
  }
  st = close(st);
  return n = st < 0 ? st : 0;
}

int KeyedStore::delete_file() {
  // The hold must end before the lock is taken afresh below. A file that is already absent still
  // gives 0.
  if (held_) release();
  if (open_) close(0);
  const int nst = names(info_, lock_name_);
  if (nst != 0 && nst != kUndefinedName) return nst;
  const int lst = lock_.take(lock_name_);
  if (lst != 0) return lst;
  int st = 0;
  if (file_exists(info_) != 0 && platform::remove_file(info_) != 0) st = kFileMissing;
  lock_.release();
  return st;
}

int KeyedStore::clear_file() {
  if (!held_) return delete_file();
  // The lock is kept throughout, so no other writer can step in between removal and re-creation.
  int st = fb_close(unit_);
  if (platform::remove_file(info_) != 0 && file_exists(info_) != 0) st = kFileMissing;
  int u = unit_;
  int ost = 0;
  fbopens(u, info_, 2, ost);
  if (ost != 0) {
    // The hold cannot go on without its file.
    held_ = false;
    open_ = false;
    lock_.release();
    return ost;
  }
  mode_ = 2;
  return st;
}

int KeyedStore::read_all(std::vector<RawRecord>& out) {
  out.clear();
  int st = open(Intent::Read);
  if (st == kNotFound) return 0;
  if (st != 0) return st;
  const int count = fb_record_count(unit_);
  for (int i = 1; i <= count; ++i) {
    RawRecord r;
    st = rwseq_raw(unit_, i == 1 ? 1 : 0, r);
    if (st != 0) {
      // kNotFound from open means an empty store and gives 0, so the same code in mid-file is
      // changed to keep it an error. Records read before the failure stay in out.
      st = st == kNotFound ? kReadError : st;
      break;
    }
    out.push_back(std::move(r));
  }
  return close(st);
}

}  // namespace sys::detail
