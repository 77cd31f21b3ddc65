/*
 * Keeps the records of a store file as a vector of entries, changes them in memory and writes the
 * differences back through functions the caller supplies. load decodes raw records; put and remove
 * mark what they touch in each entry's state and in the table's flags; flush turns those marks
 * into appends, rewrites, deletions or a new file. The position in the vector is the record number
 * less one, so entries are freed in place instead of being erased one by one. Numbers passed in
 * and out are record numbers, while find returns an index.
 */
#include "sys/memory_table.h"

#include <algorithm>
#include <cstring>

#include "platform/byte_order.h"
#include "sys/record_format.h"
#include "sys/status_codes.h"

namespace sys::detail {
namespace {

// Decodes the value after status and key; false when the bytes do not hold it.
bool decode(const RawRecord& r, ValueKind kind, StoreValue& v) {
  const std::vector<std::uint8_t>& b = r.values;
  // A record starts with a status byte and two key characters; the value follows.
  const size_t at = 3;
  auto need = [&](size_t n) { return b.size() >= at + n; };
  const platform::ByteOrder order = file_order(r.swapped);
  switch (kind) {
    case ValueKind::Text: {
      if (!need(1)) return false;
      // The length byte counts the characters after it, and both must fit in the record before the
      // text is copied.
      const size_t n = b[at];
      if (!need(1 + n)) return false;
      std::string t(b.begin() + at + 1, b.begin() + at + 1 + n);
      if (!t.empty() && t[0] == '\x01') t.clear();
      while (!t.empty() && t.back() == '\x01') t.pop_back();
      v.text = t;
      return true;
    }
    case ValueKind::Int:
      if (!need(4)) return false;
      v.ints[0] = platform::get_value<std::int32_t>(&b[at], order);
      return true;
    case ValueKind::Real:
      if (!need(4)) return false;
      v.reals[0] = platform::get_value<float>(&b[at], order);
      return true;
    case ValueKind::Int2:
      if (!need(8)) return false;
      v.ints[0] = platform::get_value<std::int32_t>(&b[at], order);
      v.ints[1] = platform::get_value<std::int32_t>(&b[at + 4], order);
      return true;
    case ValueKind::Place:
      if (!need(20)) return false;
      v.ints[0] = platform::get_value<std::int32_t>(&b[at], order);
      for (int i = 0; i < 4; ++i)
        v.reals[i] = platform::get_value<float>(&b[at + 4 + 4 * i], order);
      return true;
  }
  return false;
}

bool all_free(const std::vector<MemEntry>& e) {
  // A record of no known key is content too: its file must not go.
  return std::none_of(e.begin(), e.end(),
                      [](const MemEntry& x) { return x.has_value || x.code == kUnknownCode; });
}

void free_entry(MemEntry& e) {
  // The old code is saved before it is overwritten, because flush must name it when it deletes the
  // record. An entry marked -2 keeps that mark, since the file holds no record for it yet.
  e.last_code = e.code;
  if (e.state != -2) e.state = e.code;
  e.code = kFreeCode;
  e.has_value = false;
  e.value = StoreValue{};
}

}  // namespace

int value_need(const StoreKey& key, int text_length) {
  return key.kind == ValueKind::Text ? text_space(text_length) + 1 : key.size;
}

void MemTable::load(const std::vector<RawRecord>& records, const MemKeys& keys) {
  entries.clear();
  entries.reserve(records.size());
  for (const RawRecord& r : records) {
    MemEntry e;
    // The three bytes of status and key do not count as value space.
    e.space = std::max(0, static_cast<int>(r.values.size()) - 3);
    if (r.body_length > kMaxLoadedBody || r.values.size() < 3) {
      e.code = kUnknownCode;
    } else if (r.values[0] == 'X' || r.values[0] == 'x') {
      e.code = kFreeCode;
    } else {
      e.code = keys.code_of(static_cast<char>(r.values[1]), static_cast<char>(r.values[2]));
      if (e.code != kFreeCode && e.code != kUnknownCode) {
        const StoreKey* k = keys.key_of(e.code);
        // A known key with another layout or too few value bytes is treated like an unknown
        // record, so get and put never see a half-decoded value.
        if (k == nullptr || r.format != k->layout || !decode(r, k->kind, e.value))
          e.code = kUnknownCode;
        else
          e.has_value = true;
      }
    }
    // Deleted and unreadable records get an entry too; leaving one out would shift the number of
    // those after it.
    entries.push_back(std::move(e));
  }
  loaded = true;
  changed = false;
}

void MemTable::clear() {
  entries.clear();
  loaded = false;
  changed = false;
  emptied = false;
}

int MemTable::find(int& n, int code) const {
  // n is the record number of the last hit and therefore the index of the next entry. With n = 0
  // and a match at index 2, the result is 2 and n becomes 3, so the next call goes on at index 3.
  // A miss leaves n alone.
  const int from = std::max(n, 0);
  if (from >= static_cast<int>(entries.size())) return kNotFound;
  for (int i = from; i < static_cast<int>(entries.size()); ++i) {
    if (entries[i].code == code) {
      n = i + 1;
      return i;
    }
  }
  return kNotFound;
}

int MemTable::put(int& n, int code, const StoreValue& v, int length, const StoreKey& key) {
  if (code == kUnknownCode) return kMismatch;
  const int need = value_need(key, length);
  int target = n;
  if (target < 0) {
    // With n = -2 and fitting free entries at indexes 1 and 4, the second one is taken and target
    // becomes 5. When there are too few, target stays 0 and the value is appended.
    int wanted = -target;
    target = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
      const MemEntry& e = entries[i];
      if (e.code == kFreeCode && e.space >= need && --wanted == 0) {
        target = static_cast<int>(i) + 1;
        break;
      }
    }
  }
  if (target > static_cast<int>(entries.size())) target = 0;
  if (target >= 1 && need > entries[target - 1].space) return kTooLong;
  MemEntry fresh;
  // e refers either to the chosen entry or to the local one, which is copied into the vector once
  // its state is set.
  MemEntry& e = target >= 1 ? entries[target - 1] : fresh;
  e.code = code;
  e.value = v;
  e.value.status = ' ';
  e.has_value = true;
  // A reused entry takes on the space of its new value, and later puts are measured against that
  // instead of the former size.
  e.space = key.kind == ValueKind::Text ? need : key.size;
  // An entry not yet in the file stays an addition, whatever happens to it before the write.
  if (target >= 1) {
    if (e.state != -2) e.state = code;
  } else {
    e.state = -2;
    entries.push_back(fresh);
    target = static_cast<int>(entries.size());
  }
  changed = true;
  return n = target;
}

int MemTable::remove(int& n, int code) {
  if (code == kFreeCode) {
    entries.clear();
    // An emptied table counts as loaded even if no records were read, since its content is now
    // known.
    loaded = true;
    changed = true;
    emptied = true;
    return n = 0;
  }
  if (code == kUnknownCode) return kMismatch;
  if (n <= 0) {
    for (MemEntry& e : entries)
      if (e.code == code) free_entry(e);
    changed = true;
    n = 0;
  } else {
    if (n > static_cast<int>(entries.size())) return kReadError;
    MemEntry& e = entries[n - 1];
    if (e.code == kFreeCode) {
      n = 0;
    } else if (e.code != code) {
      return kMismatch;
    } else {
      free_entry(e);
      changed = true;
    }
  }
  // Once nothing but free entries remain, flush deletes the file instead of marking records one by
  // one.
  if (all_free(entries)) emptied = true;
  return n;
}

int MemTable::find_free(int need, bool exact) const {
  int best = 0;
  // Starting at -1 lets a free entry without any value space still win the search for the largest;
  // among equals the first stays.
  int best_space = -1;
  for (size_t i = 0; i < entries.size(); ++i) {
    const MemEntry& e = entries[i];
    if (e.code != kFreeCode) continue;
    if (need == 0) {
      if (e.space > best_space) {
        best_space = e.space;
        best = static_cast<int>(i) + 1;
      }
    } else if (exact ? e.space == need : e.space >= need) {
      return static_cast<int>(i) + 1;
    }
  }
  return best;
}

void MemTable::space(int& n, int& size) const {
  const int i = std::max(n, 1) - 1;
  if (i >= static_cast<int>(entries.size())) {
    size = n = kNotFound;
    return;
  }
  size = entries[static_cast<size_t>(i)].space;
}

int MemTable::flush(const MemWriter& w) {
  int first = 0;
  // Remembers the first failure but lets the remaining entries be tried.
  auto keep = [&](int st) {
    if (st < 0 && first == 0) first = st;
    return st >= 0;
  };
  if (emptied) {
    // The file goes first; what the table still holds is written anew, in table order, so
    // that entry i is again record i + 1.
    keep(w.delete_file());
    // Freed entries drop out here and the numbers close up: if records 1 and 2 were freed and
    // entry 3 holds a value, it becomes record 1.
    std::vector<MemEntry> rest;
    for (MemEntry& e : entries)
      if (e.has_value || e.code == kUnknownCode) rest.push_back(e);
    entries.clear();
    for (MemEntry& e : rest) {
      if (e.code == kUnknownCode) continue;  // never written back
      if (keep(w.write(0, e.code, e.value))) e.state = -1;
      entries.push_back(e);
    }
    emptied = entries.empty();
    if (first == 0) changed = false;
    return first;
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    MemEntry& e = entries[i];
    if (e.state == -1 || e.code == kUnknownCode) continue;
    const int n = static_cast<int>(i) + 1;
    int st = 0;
    if (!e.has_value) {
      if (e.state == -2) {
        // An addition freed before it reached the file: a deleted record keeps the numbering.
        StoreValue gone;
        gone.status = 'X';
        st = w.write(0, e.last_code, gone);
      } else {
        st = w.remove(n, e.last_code);
      }
    } else {
      // Additions are appended in table order, which gives them the record numbers that put
      // returned.
      st = w.write(e.state == -2 ? 0 : n, e.code, e.value);
    }
    // A failed entry keeps its mark, and changed stays set, so the next flush tries it again.
    if (keep(st)) e.state = -1;
  }
  if (first == 0) changed = false;
  return first;
}

int copy_entry_text(const std::string& text, void* buffer, int size) {
  const int len = static_cast<int>(text.size());
  if (len > size) return kNameTooLong;
  std::memcpy(buffer, text.data(), static_cast<size_t>(len));
  // A text of exactly size characters gets no NUL: "abcd" in a buffer of 4 is copied whole, and
  // the caller must rely on the returned length.
  if (len < size) static_cast<char*>(buffer)[len] = '\0';
  return len;
}

// The functions capture the table's address, not its rows, so the table must outlive them. With
// named = 5, codes 101 to 105 map to rows 1 to 5 and codes 0 to 99 share row numbered.
MemKeys keys_of_table(const StoreKey* table, int named, int numbered) {
  MemKeys k;
  k.key_of = [=](int code) -> const StoreKey* {
    if (code >= 0 && code <= 99) return &table[numbered];
    if (code >= 101 && code <= 100 + named) return &table[code - 100];
    return nullptr;
  };
  k.code_of = [=](char a, char b) {
    if (a == '?' && b == '?') return kFreeCode;
    // Named keys are tried before digits, so a named key made of two digits would hide that
    // number; otherwise "07" gives 7.
    for (int i = 1; i <= named; ++i)
      if (table[i].key[0] == a && table[i].key[1] == b) return 100 + i;
    if (a >= '0' && a <= '9' && b >= '0' && b <= '9') return (a - '0') * 10 + (b - '0');
    return kUnknownCode;
  };
  return k;
}

}  // namespace sys::detail
