/*
 * Moves values between callers' buffers, the memory table and the keyed store, with a store's key
 * table deciding the kind and size of each value. Puts turn a buffer into a StoreValue, gets copy
 * one back out, and table_writer passes table changes on to the file. Through most of this, n
 * carries a record number in and either a record number or a negative status out, so callers must
 * test n and not just the returned length.
 */
#include "sys/store_front.h"

#include <algorithm>
#include <cstring>

#include "platform/exit_handlers.h"
#include "sys/reports.h"
#include "sys/status_codes.h"
#include "sys/text_helpers.h"
#include "sys/toolpath_info.h"

namespace sys::detail {

// Stores callbacks and opens nothing itself. The zone directory and both names are worked out anew
// whenever names is called, so a change of zone is followed from then on.
void place_in_zone(KeyedStore& store, std::function<std::string()> file,
                   std::function<std::string()> lock, void (*exit)()) {
  store.names = [file = std::move(file), lock = std::move(lock)](std::string& info,
                                                                   std::string& lock_name) {
    const std::string dir(trimmed(zone_dir()));
    const int st = store_file_name(dir, file(), info);
    const int lst = store_file_name(dir, lock(), lock_name);
    // Both names are always built; when both fail, the status of the data file's name wins.
    return st != 0 ? st : lst;
  };
  store.first_use = [exit] { platform::register_exit_handler(exit); };
}

// Writes exactly two characters and no closing NUL. Code 101 takes the key of row 1; code 7 gives
// "07". An unnamed code must not be negative, or the results are not digits.
void StoreKeys::chars(int code, char out[2]) const {
  if (is_named(code)) {
    out[0] = rows[code - 100].key[0];
    out[1] = rows[code - 100].key[1];
  } else {
    const int d = code % 100;
    out[0] = static_cast<char>('0' + d / 10);
    out[1] = static_cast<char>('0' + d % 10);
  }
}

// The buffer must hold the full size of the kind, since nothing is checked here; table_get
// compares sizes beforehand. Copying bytes lets the buffer have any alignment. A text is left to
// the caller, and nothing is written for it.
void value_to_bytes(const StoreKey& k, const StoreValue& v, void* buffer) {
  auto* b = static_cast<unsigned char*>(buffer);
  switch (k.kind) {
    case ValueKind::Int:
      std::memcpy(b, v.ints, 4);
      break;
    case ValueKind::Int2:
      std::memcpy(b, v.ints, 8);
      break;
    case ValueKind::Real:
      std::memcpy(b, v.reals, 4);
      break;
    case ValueKind::Place:
      std::memcpy(b, &v.ints[0], 4);
      std::memcpy(b + 4, v.reals, 16);
      break;
    case ValueKind::Text:
      break;
  }
}

void value_from_bytes(const StoreKey& k, const void* buffer, StoreValue& v) {
  const auto* b = static_cast<const unsigned char*>(buffer);
  switch (k.kind) {
    case ValueKind::Int:
      std::memcpy(v.ints, b, 4);
      break;
    case ValueKind::Int2:
      std::memcpy(v.ints, b, 8);
      break;
    case ValueKind::Real:
      std::memcpy(v.reals, b, 4);
      break;
    case ValueKind::Place:
      std::memcpy(&v.ints[0], b, 4);
      std::memcpy(v.reals, b + 4, 16);
      break;
    case ValueKind::Text:
      break;
  }
}

// On success n is left alone; on failure v is left alone. In the table form a binary value's
// length is ignored, so value must point to all the bytes of its kind.
bool value_of_put(const StoreKey& k, const void* value, int length, PutForm form, StoreValue& v,
                  int& n) {
  int st = 0;
  if (k.kind != ValueKind::Text) {
    if (form != PutForm::table && length < k.size) st = kTooLong;
    else value_from_bytes(k, value, v);
  } else if ((form == PutForm::fixed && length >= 240) || text_space(length) > 256) {
    st = kNameTooLong;
  } else {
    // A negative length gives an empty text.
    v.text.assign(static_cast<const char*>(value), static_cast<size_t>(std::max(length, 0)));
  }
  if (st != 0) n = st;
  return st == 0;
}

// The search works on a copy of n, which is stored back only with a result. Passing the returned n
// in again goes on to the next entry of the same code, until n comes back negative.
int table_get(const MemTable& t, const StoreKeys& keys, int& n, int code, void* buffer, int size,
              TooLong too_long) {
  int found = n;
  const int i = t.find(found, code);
  if (i < 0) {
    // A negative index is itself the status handed to the caller.
    n = i;
    return 0;
  }
  // Such an entry counts as found, so n still moves on to it, but the caller gets only an empty
  // text.
  if (code == kUnknownCode) {
    if (size > 0) static_cast<char*>(buffer)[0] = '\0';
    n = found;
    return 0;
  }
  const MemEntry& e = t.entries[static_cast<size_t>(i)];
  const StoreKey& k = keys.row(code);
  if (k.kind == ValueKind::Text) {
    const int len = copy_entry_text(e.value.text, buffer, size);
    if (len < 0) {
      if (too_long != nullptr) too_long(static_cast<int>(e.value.text.size()), size);
      n = kNameTooLong;
      return 0;
    }
    n = found;
    return len;
  }
  // A binary value that does not fit gives the same status as a long text, but too_long is not
  // called for it.
  if (k.size > size) {
    n = kNameTooLong;
    return 0;
  }
  value_to_bytes(k, e.value, buffer);
  n = found;
  return k.size;
}

// The callbacks hold the store by reference and the key table by a copy that still points to its
// rows, so both store and rows must outlive the writer. Each returns r as the store call leaves
// it, starting from n.
MemWriter table_writer(KeyedStore& store, const StoreKeys& keys) {
  MemWriter w;
  w.write = [&store, keys](int n, int code, const StoreValue& v) {
    char chars[2];
    keys.chars(code, chars);
    int r = n;
    store.put(keys.row(code), chars, r, v);
    return r;
  };
  w.remove = [&store, keys](int n, int code) {
    char chars[2];
    keys.chars(code, chars);
    int r = n;
    store.remove(keys.row(code), chars, r);
    return r;
  };
  w.delete_file = [&store] { return store.clear_file(); };
  return w;
}

// When n is not positive, got is ignored and out is blanked, so a failed get does not leave an
// earlier value behind.
void blank_padded(int n, std::span<char> out, std::string_view got) {
  if (n <= 0) {
    std::fill(out.begin(), out.end(), ' ');
    return;
  }
  set_fixed(out, got);
}

std::string table_dump(const MemTable& t, const StoreKeys& keys, std::string_view file) {
  const auto& e = t.entries;
  std::string out = format_text("\n%s : %d records\n\n", std::string(file).c_str(),
                                static_cast<int>(e.size()));
  for (size_t i = 0; i < e.size(); ++i) {
    const int idx = static_cast<int>(i) + 1;
    const MemEntry& x = e[i];
    const StoreValue& v = x.value;
    // Free entries keep their line, so the printed index stays the entry's position in the table,
    // counted from 1. The number of bytes is shown only when the entry still has space.
    if (x.code == kFreeCode) {
      out += x.space == 0 ? format_text("[%3d]  --  : -\n", idx)
                          : format_text("[%3d]  --  : (%d bytes)\n", idx, x.space);
      continue;
    }
    if (x.code >= 0 && x.code <= 99) {
      out += format_text("[%3d] '%.2d' : %s\n", idx, x.code, v.text.c_str());
      continue;
    }
    // Codes that are neither numbered nor named are printed with their number and no value; this
    // also keeps them from the key row lookup below.
    if (!keys.is_named(x.code)) {
      out += format_text("[%3d] '%s' (%d)\n", idx, "??", x.code);
      continue;
    }
    const StoreKey& k = keys.row(x.code);
    switch (k.kind) {
      case ValueKind::Text:
        out += format_text("[%3d] '%s' : %s\n", idx, k.key, v.text.c_str());
        break;
      case ValueKind::Int:
        out += format_text("[%3d] '%s' : %d\n", idx, k.key, v.ints[0]);
        break;
      case ValueKind::Real:
        out += format_text("[%3d] '%s' : %.4f\n", idx, k.key, static_cast<double>(v.reals[0]));
        break;
      case ValueKind::Int2:
        out += format_text("[%3d] '%s' : %d %d\n", idx, k.key, v.ints[0], v.ints[1]);
        break;
      case ValueKind::Place:
        out += format_text("[%3d] '%s' : type %d, X = %.4f, Y = %.4f, Zmax = %.4f, Zmin = %.4f\n",
                           idx, k.key, v.ints[0], static_cast<double>(v.reals[0]),
                           static_cast<double>(v.reals[1]), static_cast<double>(v.reals[2]),
                           static_cast<double>(v.reals[3]));
        break;
    }
  }
  return out;
}

}  // namespace sys::detail
