/*
 * Keeps a table of numbered units, sixteen descriptors to a block, and opens and closes record
 * files on them. An open call claims a descriptor through prepare_unit, reads or writes the file
 * header, works out pos and recno, and sets open once nothing can fail any more; a failure after
 * the stream is requested goes through fail_open, which frees the descriptor. fb_close goes the
 * other way: pending record, header, fclose, reset. The exit handler registered with the first
 * block closes what is still open.
 */
#include "sys/record_files.h"

#include <sys/types.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <list>
#include <memory>
#include <new>

#include "platform/byte_order.h"
#include "platform/exit_handlers.h"
#include "platform/os_bridge.h"
#include "sys/expansion.h"
#include "sys/record_unit.h"
#include "sys/status_codes.h"
#include "sys/text_helpers.h"

namespace sys {
namespace detail {
namespace {

constexpr int kBlockUnits = 16;
constexpr size_t kMaxName = 127;

// Blocks are held by pointer, so a descriptor's address stays valid while further blocks are
// added. d[i] serves unit 16k + i + 1: unit 20 is block 1, index 3.
struct Block {
  int k = 0;  // covers the units 16k + 1 to 16k + 16
  std::array<FbDescriptor, kBlockUnits> d;
};

struct RecordUnits {
  std::list<std::unique_ptr<Block>> blocks;  // newest first
  // Survives fb_close_all, so blocks made after it do not register the handler a second time.
  bool handler_registered = false;
  int current = 0;  // the unit selected by the last positioning call
};
RecordUnits record_units;

Block* find_block(int k) {
  for (auto& b : record_units.blocks)
    if (b->k == k) return b.get();
  return nullptr;
}

Block* add_block(int k) {
  std::unique_ptr<Block> b(new (std::nothrow) Block);
  if (!b) return nullptr;
  b->k = k;
  Block* raw = b.get();
  record_units.blocks.push_front(std::move(b));
  if (!record_units.handler_registered) {
    record_units.handler_registered = true;
    platform::register_exit_handler(&fb_close_all);
  }
  return raw;
}

}  // namespace

// Adds the block of a unit seen for the first time, so even a query on an unused unit allocates
// sixteen descriptors. nullptr means a unit below 1 or no memory. Unit 16 gives block 0, index 15,
// and unit 17 gives block 1, index 0.
FbDescriptor* descriptor(int unit) {
  if (unit < 1) return nullptr;
  const int k = (unit - 1) / kBlockUnits;
  Block* b = find_block(k);
  if (b == nullptr) b = add_block(k);
  if (b == nullptr) return nullptr;
  return &b->d[(unit - 1) % kBlockUnits];
}

int current_unit() { return record_units.current; }
void set_current_unit(int unit) { record_units.current = unit; }

// Unlike descriptor(), this adds no block: with no unit selected, or its block gone, the result is
// nullptr.
FbDescriptor* current() {
  if (record_units.current < 1) return nullptr;
  const int k = (record_units.current - 1) / kBlockUnits;
  Block* b = find_block(k);
  return b != nullptr ? &b->d[(record_units.current - 1) % kBlockUnits] : nullptr;
}

// Callers compare the count returned with n to detect a short file. The seek before the transfer
// also meets the C rule that a stream open for update is repositioned between a write and a read.
std::size_t read_at(FbDescriptor& d, std::int64_t offset, void* data, std::size_t n) {
  if (d.stream == nullptr || offset < 0) return 0;
  if (::fseeko(d.stream, static_cast<off_t>(offset), SEEK_SET) != 0) return 0;
  return std::fread(data, 1, n, d.stream);
}

std::size_t write_at(FbDescriptor& d, std::int64_t offset, const void* data, std::size_t n) {
  if (d.stream == nullptr || offset < 0) return 0;
  // Set before the seek, so that even a failed write makes fb_close write the header back.
  d.changed = true;
  if (::fseeko(d.stream, static_cast<off_t>(offset), SEEK_SET) != 0) return 0;
  return std::fwrite(data, 1, n, d.stream);
}

bool grow(std::vector<std::uint8_t>& buf, std::size_t n) {
  if (buf.size() >= n) return true;
  try {
    buf.resize(n);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace detail

using detail::FbDescriptor;
using detail::grow;

namespace {

// The string-form name: trailing blanks and control characters are no content.
std::string cut_name(std::string_view name) {
  // The cast makes bytes above 127 compare as large values; as negative chars they would be cut
  // off like blanks.
  size_t n = name.size();
  while (n > 0 && static_cast<unsigned char>(name[n - 1]) <= ' ') --n;
  return std::string(name.substr(0, n));
}

// Closes the stream if there is one, so the pointer must be null or still open. The other fields
// return to their defaults, and a status meant to last is stored afterwards.
void reset(FbDescriptor& d) {
  if (d.stream != nullptr) std::fclose(d.stream);
  d = FbDescriptor{};
}

// Closes a stream opened by a failing open and frees the descriptor again.
int fail_open(FbDescriptor& d, int status) {
  reset(d);
  return status;
}

// Reads and checks the header at offset 0. Returns 0, kReadError, kBadMagic.
int read_header(FbDescriptor& d) {
  std::uint8_t b[kHeaderSize];
  if (detail::read_at(d, 0, b, kHeaderSize) != static_cast<size_t>(kHeaderSize)) return kReadError;
  int st = decode_header(b, d.header, d.swapped);
  if (st != 0) return st;
  const FileHeader& h = d.header;
  // Offsets and counts drive every later seek: a header that cannot be true is refused.
  if (h.first < kHeaderSize || h.count < 0 || h.count > detail::kMaxRecords ||
      h.last < kHeaderSize)
    return kBadMagic;
  if (h.sequential() && h.last < h.first) return kBadMagic;
  return 0;
}

// The size of the open file, or -1 when it cannot be told.
std::int64_t file_size(FbDescriptor& d) {
  if (::fseeko(d.stream, 0, SEEK_END) != 0) return -1;
  return static_cast<std::int64_t>(::ftello(d.stream));
}

// A file opened for update must hold every byte its header counts (direct: every record;
// sequential: the chain up to the end of its last record): writing after a short one would
// hide the records lost behind new ones. Returns 0 or kReadError.
int check_whole(FbDescriptor& d, std::int64_t end) {
  return file_size(d) >= end ? 0 : kReadError;
}

int write_header(FbDescriptor& d) {
  const auto b = encode_header(d.header, d.swapped);
  return detail::write_at(d, 0, b.data(), b.size()) == b.size() ? 0 : kWriteError;
}

// Turns unit into a closed, freshly reset descriptor. For unit 0 the number found is stored at
// once, so a later failure of the open still leaves it in the caller's variable.
int prepare_unit(int& unit, FbDescriptor*& d) {
  if (unit == 0) {
    const int u = fb_free_unit();
    if (u < 1) return kBadUnit;
    unit = u;
  }
  d = detail::descriptor(unit);
  if (d == nullptr) return kBadUnit;
  // Tested before reset, which would close the stream of a file in use.
  if (d->open) return kUnitOpen;
  reset(*d);
  return 0;
}


// The name a fixed-field caller gives, expanded and normalised within size characters; a
// result still holding a ',' names a path list and is resolved in it. An undefined name in
// that last step is accepted once no list is left. Returns 0 or the resolution's code.
int resolve_name(std::string_view name, size_t size, std::string& out) {
  std::vector<char> buf(size, ' ');
  int st = 0;
  expnam(name, buf, st);  // its status is not used: a name with substitutes is still a name
  out = std::string(trimmed(std::string_view(buf.data(), buf.size())));
  if (out.find(',') == std::string::npos) return 0;
  std::fill(buf.begin(), buf.end(), ' ');
  rechfic(out, buf, st);
  // kUndefinedName is let through here and judged below by the text in buf: without a ',' it is a
  // usable name, with one the list is still unresolved.
  if (st != 0 && st != kUndefinedName) return st;
  out = std::string(trimmed(std::string_view(buf.data(), buf.size())));
  if (st == kUndefinedName && out.find(',') != std::string::npos) return st;
  return 0;
}

}  // namespace

// Finding a unit does not reserve it: until a file is opened on it, a second call can return the
// same number.
int fb_free_unit() {
  auto& list = detail::record_units.blocks;
  for (auto& b : list) {
    for (int i = 0; i < detail::kBlockUnits; ++i)
      if (!b->d[i].open) return b->k * detail::kBlockUnits + i + 1;
  }
  // Blocks are made on demand, so their numbers can have gaps. With blocks 0 and 2 full, k becomes
  // 1 and the unit is 17.
  int k = 0;
  while (detail::find_block(k) != nullptr) ++k;
  if (detail::add_block(k) == nullptr) return kNoMemory;
  return k * detail::kBlockUnits + 1;
}

int fbopens(int& unit, std::string_view name_in, int mode, int& status) {
  const std::string name = cut_name(name_in);
  if (name.size() > detail::kMaxName) return status = kWrongMode;
  FbDescriptor* d = nullptr;
  int st = prepare_unit(unit, d);
  if (st != 0) return status = st;
  if (mode < 1 || mode > 3) return status = detail::note(*d, kWrongMode);
  d->name = name;
  d->mode = mode;
  if (mode == 1 || mode == 3) {
    d->stream = platform::open_stream(name, mode == 1 ? "rb" : "r+b");
    if (d->stream == nullptr) return status = fail_open(*d, kFileMissing);
    st = read_header(*d);
    if (st == 0 && !d->header.sequential()) st = kWrongMode;
    if (st != 0) return status = fail_open(*d, st);
    d->format.clear();
    if (mode == 1) {
      d->pos = d->header.first;
      d->recno = 0;
    } else {
      d->recno = d->header.count;
      if (d->header.count == 0) {
        d->pos = d->header.first;
        d->tail_body = 0;
      } else {
        std::uint8_t rh[4];
        if (detail::read_at(*d, d->header.last, rh, 4) != 4)
          return status = fail_open(*d, kReadError);
        d->last_header[0] = platform::get_value<std::uint16_t>(rh, file_order(d->swapped));
        d->last_header[1] = platform::get_value<std::uint16_t>(rh + 2, file_order(d->swapped));
        // Read as signed, a stored length above 32767 turns negative and is refused.
        const int len = static_cast<std::int16_t>(d->last_header[0]);
        if (len < 0) return status = fail_open(*d, kReadError);
        d->tail_body = len;
        d->last_body = len;
        // The end of the last record, where the next one goes: with last 160 and a body of 20
        // bytes, 160 + 4 + 20 = 184.
        d->pos = static_cast<std::int64_t>(d->header.last) + 4 + len;
      }
      if (check_whole(*d, d->pos) != 0) return status = fail_open(*d, kReadError);
    }
  } else {
    d->stream = platform::open_stream(name, "w+b");
    if (d->stream == nullptr) return status = fail_open(*d, kFileMissing);
    d->swapped = false;
    d->header = new_sequential_header();
    if (write_header(*d) != 0) return status = fail_open(*d, kWriteError);
    d->pos = kHeaderSize;
    d->recno = 0;
  }
  if (!grow(d->buf, kRecordZeroSize)) return status = fail_open(*d, kNoMemory);
  // Set after the last step that can fail, since fb_free_unit, fb_close and the exit handler go by
  // this flag.
  d->open = true;
  d->pending = false;
  detail::set_current_unit(unit);
  return status = detail::note(*d, 0);
}

int fbopend(int& unit, std::string_view name_in, int mode, std::string_view format_in,
            int& status) {
  const std::string name = cut_name(name_in);
  if (name.size() > detail::kMaxName) return status = kWrongMode;
  std::string format;
  int reclen = 0;
  // Checked before the unit is claimed and before mode 2 removes the old file, so a bad format
  // text leaves both untouched.
  int st = normalise_direct_layout(trimmed(format_in), format, reclen);
  if (st != 0) return status = st;
  FbDescriptor* d = nullptr;
  st = prepare_unit(unit, d);
  if (st != 0) return status = st;
  if (mode < 1 || mode > 3) return status = detail::note(*d, kWrongMode);
  d->name = name;
  d->mode = mode;
  d->format = format;
  d->reclen = reclen;
  if (mode == 2) platform::remove_file(name);
  bool created = false;
  // After the removal in mode 2 this open normally fails and leads to the creation below; a file
  // that could not be removed opens here and is checked like an existing one.
  d->stream = platform::open_stream(name, mode == 1 ? "rb" : "r+b");
  if (d->stream == nullptr) {
    if (mode == 1) return status = fail_open(*d, kFileMissing);
    d->stream = platform::open_stream(name, "w+b");
    if (d->stream == nullptr) return status = fail_open(*d, kFileMissing);
    created = true;
  }
  if (created) {
    d->swapped = false;
    d->header = new_direct_header(static_cast<int>(format.size()));
    // Format text, its NUL and 128 zero bytes as record zero. For "003I 001D " that is 10 + 1 +
    // 128 = 139 bytes from offset 160, so first is 171 and the file ends at 299.
    std::vector<std::uint8_t> rest(format.size() + 1 + kRecordZeroSize, 0);
    std::memcpy(rest.data(), format.data(), format.size());
    if (write_header(*d) != 0 ||
        detail::write_at(*d, kHeaderSize, rest.data(), rest.size()) != rest.size()) {
      return status = fail_open(*d, kWriteError);
    }
    d->recno = 0;
  } else {
    st = read_header(*d);
    if (st == 0 && d->header.sequential()) st = kWrongMode;
    if (st == 0 && d->header.format_flag != 0) {
      std::uint8_t stored[kFormatField];
      if (detail::read_at(*d, kHeaderSize, stored, kFormatField) !=
          static_cast<size_t>(kFormatField)) {
        st = kReadError;
      } else {
        const void* nul = std::memchr(stored, 0, kFormatField);
        if (nul == nullptr) {
          st = kBadFormat;
        } else {
          const size_t len = static_cast<const std::uint8_t*>(nul) - stored;
          // The whole stored text must match: a longer one would mean another record length.
          if (std::string_view(reinterpret_cast<const char*>(stored), len) != format)
            st = kMismatch;
          else if (d->header.first < kHeaderSize + static_cast<int>(len) + 1) st = kBadMagic;
        }
      }
    }
    if (st == 0 && mode != 1)  // mode 2 too, when it could not delete the file
      st = check_whole(*d, detail::direct_offset(*d, d->header.count + 1));
    if (st != 0) return status = fail_open(*d, st);
    d->recno = mode == 1 ? 0 : d->header.count;
  }
  // With first 171, reclen 20 and 5 records counted, an update starts at 171 + 128 + 100 = 399.
  // The product is formed in 64 bits because it can exceed an int.
  d->pos = static_cast<std::int64_t>(d->header.first) + kRecordZeroSize +
           static_cast<std::int64_t>(d->recno) * reclen;
  if (!grow(d->buf, std::max(reclen, kRecordZeroSize)) || !grow(d->templ, reclen))
    return status = fail_open(*d, kNoMemory);
  std::vector<LayoutItem> items;
  parse_normalised_layout(format, kDirectLetters, items);
  size_t off = 0;
  for (const auto& it : items) {
    // templ becomes one record with its fields at their fill values, in the file's byte order. For
    // "003I 001D " the integers take bytes 0 to 11 and the double starts at 12.
    store_fill(d->templ.data() + off, it.letter, it.count, d->swapped);
    off += static_cast<size_t>(it.count) * letter_width(it.letter);
  }
  d->items = items;
  d->open = true;
  d->pending = false;
  detail::set_current_unit(unit);
  return status = detail::note(*d, 0);
}

int fb_close(int unit) {
  FbDescriptor* d = detail::descriptor(unit);
  if (d == nullptr) return kBadUnit;
  if (!d->open) return detail::note(*d, kNotOpen);
  // The file is closed and the unit freed whatever fails; the first failure is returned.
  int st = d->pending ? detail::write_pending(*d) : 0;
  // The pending record comes first, so that whatever it does to the header or to changed is seen
  // here.
  if (d->mode != 1 && d->changed) {
    d->header.flag152 = 1;
    d->header.flag153 = 1;
    int hst = write_header(*d);
    if (hst == 0 && d->direct() && d->header.format_flag != 0 &&
        detail::write_at(*d, kHeaderSize, d->format.data(), d->format.size()) !=
            d->format.size()) {
      hst = kWriteError;
    }
    if (std::fflush(d->stream) != 0) hst = kWriteError;
    if (st == 0) st = hst;
  }
  const int rc = std::fclose(d->stream);
  // Cleared so that reset does not close the stream a second time.
  d->stream = nullptr;
  if (rc != 0 && d->mode != 1 && st == 0) st = kWriteError;
  reset(*d);
  if (detail::current_unit() == unit) detail::set_current_unit(0);
  // Stored after reset, which would wipe it, so that fb_last_status can report the close.
  d->last_status = st;
  return st;
}

void fb_close_all() {
  auto& list = detail::record_units.blocks;
  for (auto& b : list) {
    for (int i = 0; i < detail::kBlockUnits; ++i) {
      FbDescriptor& d = b->d[i];
      if (!d.open) continue;
      d.header.closed_by_handler = 1;
      // Makes fb_close write the header even if nothing else was written, so that the mark reaches
      // the file; a file opened in mode 1 still skips it.
      d.changed = true;
      // The block is already in the list, so the lookup inside fb_close adds none while the loop
      // runs over it.
      fb_close(b->k * detail::kBlockUnits + i + 1);
    }
  }
  list.clear();
  detail::set_current_unit(0);
}

void fbunit(int& unit, int& status) {
  const int u = fb_free_unit();
  if (u < 1) {
    unit = 0;
    status = u < 0 ? u : kBadUnit;
  } else {
    unit = u;
    status = 0;
  }
}

void fbclos(int unit, int& status) { status = fb_close(unit); }

int wfbopend(int& unit, std::string_view name, int mode, std::string_view format, int& status) {
  std::string file;
  status = resolve_name(name, 384, file);
  if (status != 0) return status;
  // fbopend applies its own limit of 127 characters to the resolved name, whatever room the
  // expansion had.
  return fbopend(unit, file, mode, format, status);
}

void wfbdel(std::string_view name, int& status) {
  std::string file;
  status = resolve_name(name, 383, file);
  if (status != 0) return;
  if (platform::remove_file(file) != 0) status = kFileMissing;
}

int fb_last_status(int unit) {
  // An unused unit gets its descriptor here and yields the default status; kBadUnit is left for
  // units below 1 or a failed allocation.
  FbDescriptor* d = detail::descriptor(unit);
  return d != nullptr ? d->last_status : kBadUnit;
}

int fb_record_count(int unit) {
  FbDescriptor* d = detail::descriptor(unit);
  if (d == nullptr) return kBadUnit;
  return d->open ? d->header.count : kNotOpen;
}

void reset_record_files() {
  fb_close_all();
  // Also clears handler_registered, so the next block registers the handler again.
  detail::record_units = detail::RecordUnits{};
}

int fb_open_count() {
  int n = 0;
  for (auto& b : detail::record_units.blocks)
    for (auto& d : b->d) n += d.open ? 1 : 0;
  return n;
}

}  // namespace sys
