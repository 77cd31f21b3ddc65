#pragma once
// The open-file descriptor behind a file base unit, shared by the opening and closing calls
// and the record and field calls. Internal to the record-file services: callers use
// record_files.h and record_fields.h.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "sys/record_format.h"

namespace sys::detail {

// Where the field calls stand in a record's format text. A call works on a copy and keeps it
// only when it succeeds.
struct FormatWalk {
  std::size_t item = 0;  // index of the next item
  char letter = 0;       // letter of the current item (0: none yet)
  int remaining = 0;     // values the current item still holds
};

struct FbDescriptor {
  bool open = false;
  bool swapped = false;
  bool pending = false;
  int mode = 0;  // 1 read, 2 create, 3 update
  std::string name;
  std::FILE* stream = nullptr;
  FileHeader header;

  std::int64_t pos = 0;  // file position of the next record (sequential: of its header)
  int recno = 0;         // current record number (direct: -1 for record 0)

  // Sequential chain state: body length of the last record of the chain, and the record last
  // read or written.
  int tail_body = 0;
  std::uint16_t last_header[2] = {0, 0};
  int last_body = 0;

  // The record being built or read.
  std::vector<std::uint8_t> buf;
  std::size_t cursor = 0;
  std::size_t limit = 0;   // end of the readable values (body length or record length)
  bool reading = false;    // buf holds a record read (field gets), else one being built
  std::int64_t rec_pos = 0;  // offset of the pending record (sequential: its header)
  int pending_recno = 0;
  bool rewrite = false;      // the pending sequential record replaces one in place
  int rewrite_body = 0;      // body length of the record it replaces

  // Direct files: record length and the record of fill values.
  int reclen = 0;
  std::vector<std::uint8_t> templ;

  // Format text and the walk over it.
  std::string format;
  std::vector<LayoutItem> items;
  FormatWalk walk;
  LayoutBuilder builder;  // sequential records built value by value

  int last_status = 0;
  // Something was written to the file since it was opened (or the exit handler marked its
  // header): the header goes back at the close. A file left unchanged keeps its bytes.
  bool changed = false;

  bool direct() const { return !header.sequential(); }
  bool record_zero() const { return direct() && recno == -1; }
};

// The descriptor of unit, creating its block when needed; nullptr for unit < 1 or when no
// memory is left.
FbDescriptor* descriptor(int unit);

// The unit selected by the last positioning call (0: none) and its descriptor.
int current_unit();
void set_current_unit(int unit);
FbDescriptor* current();

// Reads or writes n bytes at offset; returns the bytes transferred.
std::size_t read_at(FbDescriptor& d, std::int64_t offset, void* data, std::size_t n);
std::size_t write_at(FbDescriptor& d, std::int64_t offset, const void* data, std::size_t n);

// Writes the record being built, if any. Returns 0, kWriteError on a short write,
// kBadFormat/kTooLong for a bad layout or body.
int write_pending(FbDescriptor& d);

// Grows buf to n bytes at least; false when no memory is left.
bool grow(std::vector<std::uint8_t>& buf, std::size_t n);

// The record count and the offsets are 32-bit header words: a file never holds more records
// than this, so that a record number one past the count still fits.
constexpr std::int32_t kMaxRecords = 2147483646;

// True when one more record fits the header words: the count, and end, the largest offset the
// record brings (direct: its end and header word 8 after it; sequential: its header's offset).
inline bool room_for_record(const FbDescriptor& d, std::int64_t end) {
  return d.header.count < kMaxRecords && end <= 2147483647;
}

// Offset of record n >= 1 of a direct file.
inline std::int64_t direct_offset(const FbDescriptor& d, int n) {
  return static_cast<std::int64_t>(d.header.first) + kRecordZeroSize +
         static_cast<std::int64_t>(n - 1) * d.reclen;
}

// True when record n of a direct file can be written: an existing record, or a new one (and the
// records of the gap before it) with room for them in the header words.
inline bool direct_room(const FbDescriptor& d, int n) {
  if (n <= d.header.count) return true;
  const std::int64_t added = static_cast<std::int64_t>(n) - d.header.count;
  const std::int64_t end =
      std::max(direct_offset(d, n) + d.reclen, std::int64_t{d.header.last} + added * d.reclen);
  return n <= kMaxRecords && end <= 2147483647;
}

// Records the status as the unit's last status and returns it.
inline int note(FbDescriptor& d, int status) {
  d.last_status = status;
  return status;
}

}  // namespace sys::detail
