/*
 * Moves typed values between callers and a buffer held per open unit, and carries that buffer to
 * or from the file as one record. A positioning call makes its unit current, writes out a record
 * still pending there, and then prepares the buffer; field calls then act on that current unit
 * through a cursor and, where the file keeps format texts, a walk over the format items. Direct
 * records are found by number, while sequential records form a chain of four-byte headers that is
 * followed from the first record. The layout-driven calls bypass the cursor and transfer a whole
 * sequential record in one call. The descriptor is the shared state, so its count, position and
 * tail length must change together with the file.
 */
#include "sys/record_fields.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/byte_order.h"
#include "sys/record_files.h"
#include "sys/record_unit.h"
#include "sys/status_codes.h"

namespace sys {

using detail::FbDescriptor;
using detail::direct_offset;
using detail::grow;
using detail::note;

namespace detail {
namespace {

// Appends a sequential record at off, the end of the chain: the format text and its NUL (when
// the file keeps format texts) and n value bytes, chained to the last record; the header's
// count and last offset and the position follow it. Returns 0, kTooLong (a body past its
// largest length, or no room in the header words) or kWriteError.
int append_record(FbDescriptor& d, std::int64_t off, const std::string& fmt,
                  const std::uint8_t* values, size_t n) {
  // The body is format text, NUL and values. A text of 2 characters with 8 value bytes gives 3 + 8
  // = 11 body bytes, and 15 bytes in the file with the record header.
  const bool with_fmt = d.header.format_flag != 0;
  const size_t fmt_bytes = with_fmt ? fmt.size() + 1 : 0;
  const size_t body = fmt_bytes + n;
  if (body > static_cast<size_t>(kMaxSequentialBody)) return kTooLong;
  if (!room_for_record(d, off)) return kTooLong;
  std::vector<std::uint8_t> out(4 + body, 0);
  // The second header word holds the body length of the record before, which links the chain
  // backwards; the first record stores 0. This relies on tail_body describing the present last
  // record.
  const std::uint16_t prev = d.header.count > 0 ? static_cast<std::uint16_t>(d.tail_body) : 0;
  const platform::ByteOrder order = file_order(d.swapped);
  platform::put_value<std::uint16_t>(out.data(), static_cast<std::uint16_t>(body), order);
  platform::put_value<std::uint16_t>(out.data() + 2, prev, order);
  // The NUL after the text is not copied: the vector starts out zeroed, and the values begin one
  // byte further on.
  if (with_fmt) std::memcpy(out.data() + 4, fmt.data(), fmt.size());
  if (n > 0) std::memcpy(out.data() + 4 + fmt_bytes, values, n);
  if (write_at(d, off, out.data(), out.size()) != out.size()) return kWriteError;
  // Count, last offset and tail length change only after the full write, so a short write leaves
  // the descriptor describing the old chain.
  d.header.last = static_cast<std::int32_t>(off);
  d.header.count += 1;
  d.tail_body = static_cast<int>(body);
  d.last_header[0] = static_cast<std::uint16_t>(body);
  d.last_header[1] = prev;
  d.last_body = static_cast<int>(body);
  d.pos = off + static_cast<std::int64_t>(out.size());
  d.recno = d.header.count;
  return 0;
}

}  // namespace

// Writes the record that fbwrn or fbwrd started, if there is one. On a failure pending stays set,
// so the record is kept and the next positioning call tries it again.
int write_pending(FbDescriptor& d) {
  if (!d.pending) return 0;
  if (d.direct()) {
    // Record 0 is marked by recno -1 and has its own size; the other direct records are written
    // whole, including bytes the caller did not put.
    const size_t n = d.recno == -1 ? kRecordZeroSize : static_cast<size_t>(d.reclen);
    // Only a record just past the count extends the file: with 5 records, number 6 is appended and
    // number 3 is a rewrite that leaves the count alone. Record 0 gives -2 here and so is not
    // counted.
    const bool appended = d.recno - 1 == d.header.count;
    if (appended && !direct_room(d, d.recno)) return kTooLong;
    if (write_at(d, d.rec_pos, d.buf.data(), n) != n) return kWriteError;
    if (appended) {
      d.header.count += 1;
      d.header.last += d.reclen;
    }
    d.pos = d.rec_pos + static_cast<std::int64_t>(n);
    d.pending = false;
    return 0;
  }
  // The sequential buffer holds values only, and limit is the number put so far. The format text
  // comes from the builder, which collected it during the puts.
  const int st = append_record(d, d.rec_pos, d.builder.text(), d.buf.data(), d.limit);
  if (st != 0) return st;
  d.pending = false;
  d.builder.clear();
  return 0;
}

}  // namespace detail

namespace {


// The descriptor of a positioning call: selects it as the current unit.
int select(int unit, FbDescriptor*& d) {
  // The current unit changes only once the descriptor is known to be open, so a failed call leaves
  // later field calls on the unit selected before.
  d = detail::descriptor(unit);
  if (d == nullptr) return kBadUnit;
  if (!d->open) return note(*d, kNotOpen);
  detail::set_current_unit(unit);
  return 0;
}

// Puts the walk back before the first format item, as its position belongs to one record's values.
void start_walk(FbDescriptor& d) { d.walk = detail::FormatWalk{}; }

// Loads the buffer of a direct record to be written with the fill values.
void load_template(FbDescriptor& d) {
  // The fill values go in first, so fields the caller leaves out keep them. limit is the full
  // record length from the start, unlike a sequential record, where it grows with the puts.
  std::copy(d.templ.begin(), d.templ.end(), d.buf.begin());
  d.cursor = 0;
  d.limit = static_cast<size_t>(d.reclen);
  d.reading = false;
  start_walk(d);
}

// End of the chain, where the next record goes.
std::int64_t chain_end(const FbDescriptor& d) {
  // With the last header at 100 and a last body of 20 bytes, the next header goes to 100 + 4 + 20
  // = 124. tail_body must therefore be up to date before this is asked.
  if (d.header.count == 0) return d.header.first;
  return static_cast<std::int64_t>(d.header.last) + 4 + d.tail_body;
}

// Reads the record header at off; len := the body length as the chain code handles it.
int read_record_header(FbDescriptor& d, std::int64_t off, int& len, std::uint16_t* raw = nullptr) {
  std::uint8_t rh[4];
  const size_t got = detail::read_at(d, off, rh, 4);
  if (got != 4) return kReadError;
  const std::uint16_t a = platform::get_value<std::uint16_t>(rh, file_order(d.swapped));
  if (raw != nullptr) {
    raw[0] = a;
    raw[1] = platform::get_value<std::uint16_t>(rh + 2, file_order(d.swapped));
  }
  // The length word is taken as signed: 65535 becomes -1. Callers treat a negative length as no
  // record, and must test for it before using len as a size.
  len = static_cast<std::int16_t>(a);
  return 0;
}

// The format text at the start of a sequential body: it must end within the body and within
// its 64-byte field.
int body_format(const std::uint8_t* body, size_t len, std::string& fmt) {
  // The search stops at the shorter of body and field, so a text without a NUL is reported as
  // kBadFormat rather than read past its end.
  const size_t room = std::min(len, static_cast<size_t>(kFormatField));
  const void* nul = std::memchr(body, 0, room);
  if (nul == nullptr) return kBadFormat;
  fmt.assign(reinterpret_cast<const char*>(body), static_cast<const std::uint8_t*>(nul) - body);
  return 0;
}

// Reads the body of the sequential record whose header is at off into d.buf and sets up the
// walk over its format text.
int read_body(FbDescriptor& d, std::int64_t off, int len) {
  // len must not be negative here, since it is turned into an unsigned size; the callers have
  // ruled that out.
  if (!grow(d.buf, static_cast<size_t>(len))) return kNoMemory;
  // The whole buffer is overwritten, not just len bytes, so nothing of a longer earlier record
  // remains behind the new body.
  std::fill(d.buf.begin(), d.buf.end(), static_cast<std::uint8_t>('*'));
  if (len > 0 && detail::read_at(d, off + 4, d.buf.data(), len) != static_cast<size_t>(len))
    return kReadError;
  d.limit = static_cast<size_t>(len);
  d.cursor = 0;
  d.format.clear();
  d.items.clear();
  if (d.header.format_flag != 0) {
    int st = body_format(d.buf.data(), len, d.format);
    if (st == 0) st = parse_normalised_layout(d.format, kSequentialLetters, d.items);
    if (st != 0) return st;
    // Values start after the text and its NUL: a text of 5 characters puts the cursor at 6.
    // Without format texts it stays at 0.
    d.cursor = d.format.size() + 1;
  }
  d.reading = true;
  start_walk(d);
  return 0;
}

// Finds the unit a field call acts on. No current unit and a closed one both give nullptr with
// kNotOpen.
FbDescriptor* field_unit(int& st) {
  FbDescriptor* d = detail::current();
  if (d == nullptr || !d->open) {
    st = kNotOpen;
    return nullptr;
  }
  st = 0;
  return d;
}

// Moves w over n values of letter in the format text: kRecordFull past its last item,
// kMismatch for another letter, count_code when the item holds fewer values.
int advance(const FbDescriptor& d, char letter, int n, int count_code, detail::FormatWalk& w) {
  // The next item is taken only when the present one is used up, so one call cannot span two
  // items. With an item of 3 I, a call for 2 leaves 1, and another call for 2 then gives
  // count_code.
  if (w.remaining == 0) {
    if (w.item >= d.items.size()) return kRecordFull;
    w.letter = d.items[w.item].letter;
    w.remaining = d.items[w.item].count;
    ++w.item;
  }
  if (w.letter != letter) return kMismatch;
  if (w.remaining < n) return count_code;
  w.remaining -= n;
  return 0;
}

using Encoder = void (*)(std::uint8_t* p, const void* v, int i, bool swapped);

// Common path of the puts. n must be at least 1, because the width of a value is found by dividing
// by it.
int put_values(char letter, int n, size_t bytes, const void* v, Encoder enc) {
  int st = 0;
  FbDescriptor* d = field_unit(st);
  if (d == nullptr) return st;
  if (!d->pending) return note(*d, kWrongMode);
  // Walk and builder are changed as copies and stored back only at the end, so a refused put
  // leaves the record as it was and the caller may go on with another one.
  detail::FormatWalk w = d->walk;
  LayoutBuilder builder = d->builder;
  if (d->direct() && !d->record_zero()) {
    // A direct record has a fixed layout, so each put must match the next item. A sequential
    // record has no layout yet, and its puts build one up in the builder.
    if (d->header.format_flag != 0) {
      st = advance(*d, letter, n, kTooLong, w);
      if (st != 0) return note(*d, st);
    }
    if (d->cursor + bytes > static_cast<size_t>(d->reclen)) return note(*d, kRecordFull);
  } else if (d->record_zero()) {
    // Only 128 bytes of record 0 go to the file: more would be lost unseen.
    if (d->cursor + bytes > static_cast<size_t>(kRecordZeroSize)) return note(*d, kRecordFull);
  } else {
    if (d->header.format_flag != 0) {
      st = builder.add(letter, n);
      if (st != 0) return note(*d, st);
    }
    // The format text shares the body with the values, so its closed length and NUL count against
    // the largest body. A put can be refused because of a longer text as well as its own bytes.
    const size_t fmt = d->header.format_flag != 0 ? builder.closed_length() + 1 : 0;
    if (fmt + d->cursor + bytes > static_cast<size_t>(kMaxSequentialBody))
      return note(*d, kTooLong);
    if (!grow(d->buf, d->cursor + bytes)) return note(*d, kNoMemory);
  }
  // Three doubles give 24 / 3 = 8 bytes each. A string comes with n = 1, so its width is the whole
  // stored string and the encoder runs once.
  const size_t width = bytes / static_cast<size_t>(n);
  for (int i = 0; i < n; ++i) enc(d->buf.data() + d->cursor + i * width, v, i, d->swapped);
  d->cursor += bytes;
  // For a sequential record this raises the number of value bytes to be written; for a direct
  // record limit is already the record length.
  d->limit = std::max(d->limit, d->cursor);
  d->walk = w;
  d->builder = builder;
  return note(*d, 0);
}

using Decoder = void (*)(const std::uint8_t* p, void* v, int i, bool swapped);

// Common path of the gets, with n at least 1 as for the puts. The walk is again a copy, so a
// refused get moves neither cursor nor walk and can be repeated with the right letter or count.
int get_values(char letter, int n, size_t bytes, void* v, Decoder dec) {
  int st = 0;
  FbDescriptor* d = field_unit(st);
  if (d == nullptr) return st;
  if (!d->reading) return note(*d, kWrongMode);
  detail::FormatWalk w = d->walk;
  // Record 0 has no format items, so only its size is checked and values of any letter can be
  // taken from it.
  if (d->record_zero()) {
    if (d->cursor + bytes > static_cast<size_t>(kRecordZeroSize)) return note(*d, kRecordFull);
  } else {
    if (d->header.format_flag != 0) {
      // Asking for more values than the item has left is a kMismatch on reading, where the puts
      // report kTooLong.
      st = advance(*d, letter, n, kMismatch, w);
      if (st != 0) return note(*d, st);
    }
    if (d->cursor + bytes > d->limit) return note(*d, kRecordFull);
  }
  const size_t width = bytes / static_cast<size_t>(n);
  for (int i = 0; i < n; ++i) dec(d->buf.data() + d->cursor + i * width, v, i, d->swapped);
  d->cursor += bytes;
  d->walk = w;
  return note(*d, 0);
}

// Only the lowest bit counts: 3 is stored as 1, but 2 is stored as 0.
void enc_l(std::uint8_t* p, const void* v, int i, bool) {
  *p = (static_cast<const int*>(v)[i] & 1) != 0 ? 1 : 0;
}
// Any byte other than 0 reads as 1, so the caller sees only 0 or 1 whatever the file holds.
void dec_l(const std::uint8_t* p, void* v, int i, bool) {
  static_cast<int*>(v)[i] = *p != 0 ? 1 : 0;
}
void enc_c(std::uint8_t* p, const void* v, int i, bool) {
  *p = static_cast<std::uint8_t>(static_cast<const char*>(v)[i]);
}
void dec_c(const std::uint8_t* p, void* v, int i, bool) {
  static_cast<char*>(v)[i] = static_cast<char>(*p);
}
// The numeric codecs convert between the machine's value and the file's byte order. v must point
// to an array of exactly the codec's type, since the index i steps by that type.
void enc_w(std::uint8_t* p, const void* v, int i, bool s) {
  platform::put_value<std::int16_t>(p, static_cast<const std::int16_t*>(v)[i], file_order(s));
}
void dec_w(const std::uint8_t* p, void* v, int i, bool s) {
  static_cast<std::int16_t*>(v)[i] = platform::get_value<std::int16_t>(p, file_order(s));
}
void enc_i(std::uint8_t* p, const void* v, int i, bool s) {
  platform::put_value<std::int32_t>(p, static_cast<const std::int32_t*>(v)[i], file_order(s));
}
void dec_i(const std::uint8_t* p, void* v, int i, bool s) {
  static_cast<std::int32_t*>(v)[i] = platform::get_value<std::int32_t>(p, file_order(s));
}
void enc_r(std::uint8_t* p, const void* v, int i, bool s) {
  platform::put_value<float>(p, static_cast<const float*>(v)[i], file_order(s));
}
void dec_r(const std::uint8_t* p, void* v, int i, bool s) {
  static_cast<float*>(v)[i] = platform::get_value<float>(p, file_order(s));
}
void enc_d(std::uint8_t* p, const void* v, int i, bool s) {
  platform::put_value<double>(p, static_cast<const double*>(v)[i], file_order(s));
}
void dec_d(const std::uint8_t* p, void* v, int i, bool s) {
  static_cast<double*>(v)[i] = platform::get_value<double>(p, file_order(s));
}


// The codec of a fixed-width field letter; nullptr for any other letter.
Encoder encoder_of(char letter) {
  // S has no entry because its width depends on the text; the layout loops deal with it before
  // they ask for a codec.
  switch (letter) {
    case 'C': return enc_c;
    case 'L': return enc_l;
    case 'W': return enc_w;
    case 'I': return enc_i;
    case 'R': return enc_r;
    case 'D': return enc_d;
    default: return nullptr;
  }
}

Decoder decoder_of(char letter) {
  switch (letter) {
    case 'C': return dec_c;
    case 'L': return dec_l;
    case 'W': return dec_w;
    case 'I': return dec_i;
    case 'R': return dec_r;
    case 'D': return dec_d;
    default: return nullptr;
  }
}

int n_of(size_t n) { return static_cast<int>(n); }

}  // namespace

// Starts a record without writing it: the bytes reach the file at the next flush, and a direct
// record that extends the file or a sequential one is counted only then.
int fbwrn(int unit, int& status) {
  FbDescriptor* d = nullptr;
  int st = select(unit, d);
  if (st != 0) return status = st;
  if (d->mode == 1) return status = note(*d, kWrongMode);
  // The flush must come before the new number and offset are worked out, because it can raise the
  // count and move the end of the chain.
  st = detail::write_pending(*d);
  if (st != 0) return status = note(*d, st);
  // A record that could never be written is not started.
  if (d->direct()) {
    // After record 7 comes 8; after record 0 (recno -1) or with no record yet it is 1. If that
    // record exists already, it is rewritten from the fill values, not from its old contents.
    const int next = d->recno < 1 ? 1 : d->recno + 1;
    if (!detail::direct_room(*d, next)) return status = note(*d, kTooLong);
    d->rec_pos = direct_offset(*d, next);
    d->recno = next;
    load_template(*d);
  } else {
    if (!detail::room_for_record(*d, chain_end(*d))) return status = note(*d, kTooLong);
    // A sequential write goes to the end of the chain, whichever record was read last.
    d->rec_pos = chain_end(*d);
    d->recno = d->header.count + 1;
    d->cursor = 0;
    d->limit = 0;
    d->reading = false;
    // Text left from an earlier record would become part of this one's format.
    d->builder.clear();
  }
  d->pending = true;
  return status = note(*d, 0);
}

// Starts record n of a direct file. An existing record is not loaded first: fields not put again
// end up with the fill values.
int fbwrd(int unit, int n, int& status) {
  FbDescriptor* d = nullptr;
  int st = select(unit, d);
  if (st != 0) return status = st;
  if (!d->direct() || d->mode == 1) return status = note(*d, kWrongMode);
  st = detail::write_pending(*d);
  if (st != 0) return status = note(*d, st);
  if (n < 0) return status = note(*d, kNotFound);
  if (n == 0) {
    // Record 0 starts as zero bytes instead of fill values and lies at header.first. It is written
    // at its full size however little is put.
    std::fill(d->buf.begin(), d->buf.begin() + kRecordZeroSize, 0);
    d->rec_pos = d->header.first;
    d->recno = -1;
    d->cursor = 0;
    d->limit = kRecordZeroSize;
    d->reading = false;
    d->pending = true;
    return status = note(*d, 0);
  }
  // Room for n is checked before the gap is filled, so a number that cannot fit adds no records.
  if (!detail::direct_room(*d, n)) return status = note(*d, kTooLong);
  // The file never has holes: the gap is filled with records of fill values.
  while (d->header.count + 1 < n) {
    // With 3 records and n = 6, records 4 and 5 are written here and counted one by one; a failure
    // part way leaves the count right for those written. Record 6 itself stays pending.
    const std::int64_t off = direct_offset(*d, d->header.count + 1);
    if (detail::write_at(*d, off, d->templ.data(), d->reclen) != static_cast<size_t>(d->reclen))
      return status = note(*d, kWriteError);
    d->header.count += 1;
    d->header.last += d->reclen;
  }
  d->rec_pos = direct_offset(*d, n);
  d->recno = n;
  load_template(*d);
  d->pending = true;
  return status = note(*d, 0);
}

namespace {

// Loads a direct record and readies it for the gets. The caller checks n against the count; recno
// and position change only after a full read.
int read_direct(FbDescriptor& d, int n) {
  if (n == 0) {
    if (detail::read_at(d, d.header.first, d.buf.data(), kRecordZeroSize) !=
        static_cast<size_t>(kRecordZeroSize))
      return kReadError;
    // With recno -1, a following fbrdn goes on with record 1.
    d.recno = -1;
    d.limit = kRecordZeroSize;
    d.pos = static_cast<std::int64_t>(d.header.first) + kRecordZeroSize;
  } else {
    const std::int64_t off = direct_offset(d, n);
    if (detail::read_at(d, off, d.buf.data(), d.reclen) != static_cast<size_t>(d.reclen))
      return kReadError;
    d.recno = n;
    d.limit = static_cast<size_t>(d.reclen);
    d.pos = off + d.reclen;
  }
  d.cursor = 0;
  d.reading = true;
  start_walk(d);
  return 0;
}

// Reads the sequential record whose header is at d.pos and moves past it.
int read_sequential_next(FbDescriptor& d) {
  // The count decides where the chain ends, so bytes lying after the last record are not taken for
  // another one.
  if (d.recno >= d.header.count) return kNotFound;
  std::uint8_t rh[4];
  const size_t got = detail::read_at(d, d.pos, rh, 4);
  // No bytes at all means the end of the file; one to three bytes are a broken header and a read
  // error.
  if (got == 0) return kNotFound;
  if (got != 4) return kReadError;
  d.last_header[0] = platform::get_value<std::uint16_t>(rh, file_order(d.swapped));
  d.last_header[1] = platform::get_value<std::uint16_t>(rh + 2, file_order(d.swapped));
  const int len = static_cast<std::int16_t>(d.last_header[0]);
  if (len < 0) return kNotFound;
  const int st = read_body(d, d.pos, len);
  if (st != 0) return st;
  d.last_body = len;
  // Position and number move only once the body is in, so a failed read leaves the file at the
  // same record. From a header at 100 with a body of 20, the next is at 124.
  d.pos += 4 + len;
  d.recno += 1;
  return 0;
}

}  // namespace

// Reads forward from the unit's present record. A record still pending is written first and
// becomes that present record, so reading straight after an append gives kNotFound.
int fbrdn(int unit, int& status) {
  FbDescriptor* d = nullptr;
  int st = select(unit, d);
  if (st != 0) return status = st;
  st = detail::write_pending(*d);
  if (st != 0) return status = note(*d, st);
  if (d->direct()) {
    const int next = d->recno < 1 ? 1 : d->recno + 1;
    if (next > d->header.count) return status = note(*d, kNotFound);
    st = read_direct(*d, next);
  } else {
    st = read_sequential_next(*d);
  }
  return status = note(*d, st);
}

int fbrdd(int unit, int n, int& status) {
  FbDescriptor* d = nullptr;
  int st = select(unit, d);
  if (st != 0) return status = st;
  if (!d->direct()) return status = note(*d, kWrongMode);
  st = detail::write_pending(*d);
  if (st != 0) return status = note(*d, st);
  // The count is compared after the flush, so a record just put can be read back at once.
  if (n < 0 || n > d->header.count) return status = note(*d, kNotFound);
  return status = note(*d, read_direct(*d, n));
}

namespace {

// The field calls of one letter take n values of it from v, or put them there.
template <class T>
int put_n(char letter, const T* v, size_t n, Encoder enc) {
  const size_t bytes = static_cast<size_t>(letter_width(letter)) * n;
  // An empty run returns 0 without looking at the unit, even when none is open, and keeps a zero
  // count away from the division in put_values.
  return n == 0 ? 0 : put_values(letter, n_of(n), bytes, v, enc);
}

template <class T>
int get_n(char letter, T* v, size_t n, Decoder dec) {
  const size_t bytes = static_cast<size_t>(letter_width(letter)) * n;
  // An empty run succeeds here as well, leaving cursor and walk where they are.
  return n == 0 ? 0 : get_values(letter, n_of(n), bytes, v, dec);
}

}  // namespace

// Defines four calls for a letter: for suffix i these are fbputi, fbgeti, fbputin and fbgetin. The
// single forms pass the address of their one value as a run of length 1.
#define KVN_FIELD_CALLS(suffix, letter, type, enc, dec)                                          \
  int fbput##suffix(type v) { return put_n(letter, &v, 1, enc); }                                \
  int fbget##suffix(type& v) { return get_n(letter, &v, 1, dec); }                               \
  int fbput##suffix##n(std::span<const type> v) { return put_n(letter, v.data(), v.size(), enc); } \
  int fbget##suffix##n(std::span<type> v) { return get_n(letter, v.data(), v.size(), dec); }
KVN_FIELD_CALLS(l, 'L', int, enc_l, dec_l)
KVN_FIELD_CALLS(w, 'W', std::int16_t, enc_w, dec_w)
KVN_FIELD_CALLS(i, 'I', std::int32_t, enc_i, dec_i)
KVN_FIELD_CALLS(r, 'R', float, enc_r, dec_r)
KVN_FIELD_CALLS(d, 'D', double, enc_d, dec_d)
#undef KVN_FIELD_CALLS

int fbputc(char v) { return put_n('C', &v, 1, enc_c); }
int fbgetc(char& v) { return get_n('C', &v, 1, dec_c); }
// Characters are taken as they are, trailing blanks included, and no length is stored; fbputs is
// the call that trims and keeps one.
int fbputcn(std::string_view v) { return put_n('C', v.data(), v.size(), enc_c); }
int fbgetcn(std::span<char> v) { return get_n('C', v.data(), v.size(), dec_c); }

namespace {

// A stored string: one length byte and at most 255 characters, which together fill the 256 bytes.
struct SBytes {
  std::uint8_t b[256];
};

// Copies the length byte and as many characters as it says. The index and byte order play no part,
// as there is one string per call and it is made of single bytes.
void enc_s(std::uint8_t* p, const void* v, int, bool) {
  const auto* s = static_cast<const std::uint8_t*>(v);
  std::memcpy(p, s, 1 + s[0]);
}

}  // namespace

int fbputs(std::string_view text) {
  int st = 0;
  FbDescriptor* d = field_unit(st);
  if (d == nullptr) return st;
  // The length is tested before trimming, so 256 blanks are refused although nothing of them would
  // be stored.
  if (text.size() > 255) return note(*d, kTooLong);
  size_t n = text.size();
  while (n > 0 && static_cast<unsigned char>(text[n - 1]) <= ' ') --n;
  SBytes s;
  // A text of "AB" and two blanks is stored as 3 bytes: the length 2, then A and B. A blank text
  // is a single 0 byte.
  s.b[0] = static_cast<std::uint8_t>(n);
  std::memcpy(s.b + 1, text.data(), n);
  return put_values('S', 1, 1 + n, &s, enc_s);
}

// Does its own checks instead of calling get_values, because the number of bytes to take is known
// only once the length byte has been read.
int fbgets(std::span<char> text) {
  int st = 0;
  FbDescriptor* d = field_unit(st);
  if (d == nullptr) return st;
  if (!d->reading) return note(*d, kWrongMode);
  detail::FormatWalk w = d->walk;
  if (!d->record_zero() && d->header.format_flag != 0) {
    st = advance(*d, 'S', 1, kMismatch, w);
    if (st != 0) return note(*d, st);
  }
  const size_t room = d->record_zero() ? kRecordZeroSize : d->limit;
  // The length byte must lie within the record before it is used, and then the text it announces
  // must fit as well.
  if (d->cursor + 1 > room) return note(*d, kRecordFull);
  const size_t n = d->buf[d->cursor];
  if (d->cursor + 1 + n > room) return note(*d, kRecordFull);
  const size_t k = std::min(n, text.size());
  std::memcpy(text.data(), d->buf.data() + d->cursor + 1, k);
  std::fill(text.begin() + k, text.end(), ' ');
  // The cursor passes the whole stored string even when it was cut, so the next get starts at the
  // next value. With 10 characters stored and room for 8, it moves by 11 and the result is
  // kTooLong.
  d->cursor += 1 + n;
  d->walk = w;
  return note(*d, n > text.size() ? kTooLong : 0);
}

int rwseq_format(std::string_view text, std::string& result) {
  const int st = normalise_sequential_layout(text, result);
  // Works without a current unit too; when there is one, the result also becomes its last status.
  if (FbDescriptor* d = detail::current(); d != nullptr) note(*d, st);
  return st;
}

namespace {

// Walks the chain to record n; off := its header's offset, len := its body length. kNotFound
// past the chain or for a record whose header gives no body.
int seek_record(FbDescriptor& d, int n, std::int64_t& off, int& len) {
  if (n < 1 || n > d.header.count) return kNotFound;
  off = d.header.first;
  int st = read_record_header(d, off, len);
  if (st != 0) return st;
  int r = 1;
  // Each header gives the distance to the next: bodies of 10 and 20 bytes put record 3 at first +
  // 14 + 24. An empty or negative body before record n ends the walk, while record n itself may be
  // empty. The cost is one header read per record passed.
  while (r != n && len > 0) {
    off += 4 + len;
    st = read_record_header(d, off, len);
    if (st != 0) return st;
    ++r;
  }
  if (r != n || len < 0) return kNotFound;
  return 0;
}

int select_sequential(int unit, FbDescriptor*& d) {
  int st = select(unit, d);
  if (st != 0) return st;
  if (d->direct()) return note(*d, kWrongMode);
  // A pending record is not yet in the chain, so it has to be written before the chain is walked
  // or counted.
  st = detail::write_pending(*d);
  if (st != 0) return note(*d, st);
  return 0;
}

// select_sequential, then seek_record to record n. Returns the status; a failed seek is kept
// as the unit's last status.
int select_record(int unit, int n, FbDescriptor*& d, std::int64_t& off, int& len) {
  const int st = select_sequential(unit, d);
  if (st != 0) return st;
  const int seek = seek_record(*d, n, off, len);
  return seek != 0 ? note(*d, seek) : 0;
}

}  // namespace

int rwseq_seek(int unit, int n, int& status) {
  FbDescriptor* d = nullptr;
  std::int64_t off = 0;
  int len = 0;
  int st = select_record(unit, n, d, off, len);
  if (st != 0) return status = st;
  // The buffer is enlarged before the position moves, so running out of memory leaves the unit
  // where it was.
  if (!grow(d->buf, static_cast<size_t>(len))) return status = note(*d, kNoMemory);
  d->pos = off;
  d->recno = n - 1;  // the next record read is record n
  return status = note(*d, 0);
}

int rwseq_read(int unit, int n, std::string_view layout, int& status,
               std::span<void* const> locations) {
  FbDescriptor* d = nullptr;
  std::int64_t off = 0;
  int len = 0;
  int st = select_record(unit, n, d, off, len);
  if (st != 0) return status = st;
  st = read_body(*d, off, len);
  if (st != 0) return status = note(*d, st);
  // The position moves before the layout is compared. After a kBadFormat the file stands behind
  // record n, and its values can still be taken with field calls.
  d->pos = off + 4 + len;
  d->recno = n;
  d->last_body = len;
  // The texts are compared character by character, so the caller must pass the layout in
  // normalised form, as rwseq_format gives it.
  if (d->header.format_flag == 0 || layout != d->format) return status = note(*d, kBadFormat);
  std::vector<LayoutItem> items;
  st = parse_normalised_layout(layout, kSequentialLetters, items);
  if (st != 0) return status = note(*d, st);
  size_t next = 0;
  // A local cursor is used and stored only on full success. After an error some locations may
  // already be filled, while field calls would start again at the first value.
  size_t cur = d->cursor;
  const bool sw = d->swapped;
  for (const auto& it : items) {
    for (int k = 0; k < it.count; ++k) {
      // Too few locations stop the transfer at the first value without one; locations beyond the
      // last value are left untouched.
      if (next >= locations.size()) return status = note(*d, kTooLong);
      void* loc = locations[next++];
      const std::uint8_t* p = d->buf.data() + cur;
      if (it.letter == 'S') {
        if (cur + 1 > d->limit) return status = note(*d, kRecordFull);
        const size_t sn = *p;
        if (cur + 1 + sn > d->limit) return status = note(*d, kRecordFull);
        // The location needs room for the text and its NUL, up to 256 bytes, as no size is passed
        // along to check against.
        std::memcpy(loc, p + 1, sn);
        static_cast<char*>(loc)[sn] = '\0';
        cur += 1 + sn;
        continue;
      }
      const size_t w = static_cast<size_t>(letter_width(it.letter));
      if (cur + w > d->limit) return status = note(*d, kRecordFull);
      Decoder dec = decoder_of(it.letter);
      if (dec == nullptr) return status = note(*d, kBadFormat);
      dec(p, loc, 0, sw);
      cur += w;
    }
  }
  d->cursor = cur;
  return status = note(*d, 0);
}

namespace {

// Encodes the values of a layout from their locations.
int encode_values(const std::vector<LayoutItem>& items, std::span<const void* const> locations,
                  bool sw, std::vector<std::uint8_t>& out) {
  size_t next = 0;
  for (const auto& it : items) {
    for (int k = 0; k < it.count; ++k) {
      // The values so far exist only in out, so running short of locations has not changed the
      // file.
      if (next >= locations.size()) return kTooLong;
      const void* loc = locations[next++];
      if (it.letter == 'S') {
        const char* s = static_cast<const char*>(loc);
        const size_t all = std::strlen(s);
        if (all > 255) return kTooLong;
        size_t n = all;
        while (n > 0 && s[n - 1] == '\x01') --n;
        // The length byte leaves out the trailing \x01 characters, but they are still stored: "AB"
        // followed by two of them gives a length of 2 and then 4 characters, 5 bytes in all.
        out.push_back(static_cast<std::uint8_t>(n));
        out.insert(out.end(), s, s + all);
        continue;
      }
      const size_t at = out.size();
      out.resize(at + static_cast<size_t>(letter_width(it.letter)));
      // The pointer is taken after the resize, which may have moved the storage.
      std::uint8_t* p = out.data() + at;
      Encoder enc = encoder_of(it.letter);
      if (enc == nullptr) return kBadFormat;
      enc(p, loc, 0, sw);
    }
  }
  return 0;
}

// Works out the last offset and tail length from the chain itself and stores them in the
// descriptor. An append relies on both, for its own offset and for the backward length in its
// header.
int walk_to_end(FbDescriptor& d) {
  if (d.header.count == 0) {
    d.pos = d.header.first;
    d.tail_body = 0;
    d.recno = 0;
    return 0;
  }
  std::int64_t off = d.header.first;
  int len = 0;
  for (int r = 1; r <= d.header.count; ++r) {
    const int st = read_record_header(d, off, len);
    if (st != 0) return st;
    // Stricter than seek_record: a record without at least one body byte stops the walk, even the
    // last one.
    if (len < 1) return kNotFound;
    // The offset stays on the last header instead of passing it, since header.last must point
    // there.
    if (r < d.header.count) off += 4 + len;
  }
  d.header.last = static_cast<std::int32_t>(off);
  d.tail_body = len;
  d.pos = off + 4 + len;
  d.recno = d.header.count;
  return 0;
}

}  // namespace

int rwseq_write(int unit, int& n, std::string_view layout, int& status,
                std::span<const void* const> locations) {
  FbDescriptor* d = detail::descriptor(unit);
  if (d == nullptr) return status = kBadUnit;
  if (!d->open) return status = note(*d, kNotOpen);
  detail::set_current_unit(unit);
  if (d->mode == 1 || d->direct()) return status = note(*d, kWrongMode);
  int st = detail::write_pending(*d);
  if (st != 0) return status = note(*d, st);
  std::string fmt;
  st = normalise_sequential_layout(layout, fmt);
  std::vector<LayoutItem> items;
  if (st == 0) st = parse_normalised_layout(fmt, kSequentialLetters, items);
  if (st != 0) return status = note(*d, st);
  std::vector<std::uint8_t> vals;
  // Layout and values are fully checked and encoded before record n or the end of the chain is
  // touched, so a bad layout or a missing location leaves the stored records alone.
  st = encode_values(items, locations, d->swapped, vals);
  if (st != 0) return status = note(*d, st);

  if (n < 1) {
    st = walk_to_end(*d);
    // The walk has just set the position to the end of the chain, which is where append_record
    // must write.
    if (st == 0) st = detail::append_record(*d, d->pos, fmt, vals.data(), vals.size());
    if (st != 0) return status = note(*d, st);
    n = d->header.count;
    return status = note(*d, 0);
  }

  const bool with_fmt = d->header.format_flag != 0;
  const size_t fmt_bytes = with_fmt ? fmt.size() + 1 : 0;
  std::int64_t off = 0;
  int len = 0;
  st = seek_record(*d, n, off, len);
  if (st == 0) st = read_body(*d, off, len);
  if (st != 0) return status = note(*d, st);
  // Rewriting needs a file with format texts and a new text as long as the old one, so that the
  // values begin at the same place; the new text then replaces the old.
  if (d->format.size() != fmt.size() || !with_fmt) return status = note(*d, kMismatch);
  // A body of 30 bytes with a text of 5 characters leaves 30 - 6 = 24 bytes for values; 25 would
  // be refused.
  const size_t space = static_cast<size_t>(len) - fmt_bytes;
  if (vals.size() > space) return status = note(*d, kTooLong);
  // The record keeps its body length: exactly the body is written, the new values ended by a
  // NUL when room is left and the old bytes after them kept.
  std::vector<std::uint8_t> body(d->buf.begin(), d->buf.begin() + len);
  std::memcpy(body.data(), fmt.data(), fmt.size());
  std::memcpy(body.data() + fmt_bytes, vals.data(), vals.size());
  if (vals.size() < space) body[fmt_bytes + vals.size()] = 0;
  // Only the body is written. Its length is unchanged, so the record's own header and the backward
  // length in the next one still hold.
  if (detail::write_at(*d, off + 4, body.data(), body.size()) != body.size())
    return status = note(*d, kWriteError);
  d->pos = off + 4 + len;
  d->recno = n;
  // The buffer still contains the old body, so gets are refused until a record is read again.
  d->reading = false;
  return status = note(*d, 0);
}

int rwseq_end(int unit, int& status) {
  FbDescriptor* d = nullptr;
  int st = select_sequential(unit, d);
  if (st != 0) return status = st;
  return status = note(*d, walk_to_end(*d));
}

// Finds the size without loading the values, and leaves the unit so that the next sequential read
// gives record n.
int rwseq_value_size(int unit, int n, int& result) {
  FbDescriptor* d = nullptr;
  std::int64_t off = 0;
  int len = 0;
  int st = select_record(unit, n, d, off, len);
  if (st != 0) return result = st;
  d->pos = off;
  d->recno = n - 1;
  if (d->header.format_flag == 0) return result = len - 3;
  std::uint8_t head[kFormatField];
  // Only the start of the body that can hold the format text is read, into a local array, so the
  // unit's buffer keeps its contents.
  const size_t want = std::min(static_cast<size_t>(len), static_cast<size_t>(kFormatField));
  if (detail::read_at(*d, off + 4, head, want) != want) return result = note(*d, kReadError);
  std::string fmt;
  st = body_format(head, want, fmt);
  if (st != 0) return result = note(*d, st);
  note(*d, 0);
  // The 4 is the NUL and the three bytes left out: a body of 30 with a text of 5 characters gives
  // 30 - 5 - 4 = 21.
  return result = len - static_cast<int>(fmt.size()) - 4;
}

// Copies a whole record out for the caller. The buffer is loaded on the way, so field calls can
// also take its values afterwards.
int rwseq_raw(int unit, int n, RawRecord& out) {
  FbDescriptor* d = nullptr;
  int st = select_sequential(unit, d);
  if (st != 0) return st;
  std::int64_t off = 0;
  int len = 0;
  if (n >= 1) {
    st = seek_record(*d, n, off, len);
  } else {
    // The following record is read straight from the present position, without walking the chain
    // from its start, which keeps a pass over the whole file linear.
    n = d->recno + 1;
    if (n > d->header.count) st = kNotFound;
    off = d->pos;
    if (st == 0) st = read_record_header(*d, off, len);
  }
  if (st == 0 && len < 0) st = kNotFound;
  if (st == 0) st = read_body(*d, off, len);
  if (st != 0) return note(*d, st);
  d->pos = off + 4 + len;
  d->recno = n;
  out.number = n;
  out.offset = off;
  out.body_length = len;
  out.format = d->format;
  // read_body has left the cursor on the first value, so this cuts off the format text and its
  // NUL, if there are any.
  out.values.assign(d->buf.begin() + d->cursor, d->buf.begin() + len);
  out.swapped = d->swapped;
  return note(*d, 0);
}

// Reads the record first to learn where its values lie and how many there are. The file is left
// after that record, as with rwseq_raw.
int rwseq_patch(int unit, int n, int off, const void* bytes, int length) {
  FbDescriptor* d = detail::descriptor(unit);
  if (d == nullptr) return kBadUnit;
  if (!d->open) return note(*d, kNotOpen);
  if (d->mode == 1 || d->direct()) return note(*d, kWrongMode);
  RawRecord r;
  int st = rwseq_raw(unit, n, r);
  if (st != 0) return st;
  // Negative arguments are ruled out first, because the sum is formed in an unsigned type where
  // they would turn into huge values.
  if (off < 0 || length < 0 || static_cast<size_t>(off) + length > r.values.size())
    return note(*d, kRecordFull);
  // Body length less value count is the space of the format text and NUL. A header at 100, a body
  // of 30 and 24 values put value offset 2 at 100 + 4 + 6 + 2 = 112.
  const std::int64_t at = r.offset + 4 + (r.body_length - static_cast<int>(r.values.size())) + off;
  // Only the file changes: the unit's buffer keeps the bytes as read, so the record must be read
  // again to see the new ones.
  if (detail::write_at(*d, at, bytes, length) != static_cast<size_t>(length))
    return note(*d, kWriteError);
  return note(*d, 0);
}

}  // namespace sys
