/*
 * Lays records out as length-framed blocks in a ByteStore and finds them again from either side.
 * seg_write splits a record into blocks, seg_read walks them forward, and seg_back walks them from
 * the end, which works because a block repeats its length byte after its data. The position
 * belongs to the caller and passes from call to call. seg_read and seg_back work on a copy and
 * change the caller's position only when they return 0.
 */
#include "platform/segmented_layout.h"

#include <algorithm>
#include <cstring>

#include "platform/unit_items.h"

namespace platform {

bool MemoryStore::read(std::int64_t pos, void* dst, std::size_t n) {
  // Comparing n with the bytes left, rather than pos + n with the size, avoids overflow. Reading 0
  // bytes exactly at the end succeeds.
  if (pos < 0 || pos > size() || static_cast<std::size_t>(size() - pos) < n) return false;
  if (n > 0) std::memcpy(dst, bytes_.data() + pos, n);
  return true;
}

bool MemoryStore::write(std::int64_t pos, const void* src, std::size_t n) {
  if (pos < 0) return false;
  std::size_t end = static_cast<std::size_t>(pos) + n;
  // A position past the end leaves a gap, which is filled with zeros.
  if (end > bytes_.size()) bytes_.resize(end, 0);
  if (n > 0) std::memcpy(bytes_.data() + pos, src, n);
  return true;
}

void MemoryStore::truncate(std::int64_t n) {
  if (n >= 0 && static_cast<std::size_t>(n) < bytes_.size()) bytes_.resize(static_cast<std::size_t>(n));
}

namespace {

int byte_at(ByteStore& s, std::int64_t pos) {
  std::uint8_t b;
  // -1 lies outside 0 to 255, so a failed read cannot be taken for a byte.
  return s.read(pos, &b, 1) ? b : -1;
}

int broken(std::string& message, std::int64_t pos, const char* why) {
  message = "broken record at byte " + std::to_string(pos) + ": " + why;
  return kIoErrLayout;
}

}  // namespace

int seg_check_header(ByteStore& store, std::string& message) {
  if (store.size() == 0) return 0;
  if (byte_at(store, 0) == kSegHeader) return 0;
  message = "not an unformatted sequential file (first byte is not 0x4B)";
  return kIoErrLayout;
}

int seg_read(ByteStore& store, std::int64_t& pos, std::uint8_t* dst, std::size_t want,
             std::size_t& length, std::string& message) {
  std::int64_t p = pos;
  std::int64_t size = store.size();
  length = 0;
  std::uint8_t block[kSegBlock];
  for (bool first = true;; first = false) {
    if (p >= size) {
      if (first) return kIoEnd;  // written without its trailer: the data end here
      return broken(message, p, "the file ends inside the record");
    }
    int lead = byte_at(store, p);
    if (lead < 0) return broken(message, p, "cannot be read");
    if (lead == kSegTrailer && first) return kIoEnd;
    std::size_t n;
    if (lead == kSegContinued)
      n = kSegBlock;
    else if (lead <= static_cast<int>(kSegBlock))
      n = static_cast<std::size_t>(lead);
    else
      return broken(message, p, "bad block length");
    if (size - p < static_cast<std::int64_t>(n) + 2)
      return broken(message, p, "the file ends inside a block");
    if (!store.read(p + 1, block, n)) return broken(message, p, "cannot be read");
    if (byte_at(store, p + 1 + static_cast<std::int64_t>(n)) != lead)
      return broken(message, p, "the length bytes of a block differ");
    // length keeps counting after dst is full. With want = 100 and a 200-byte record, the first
    // block copies 100 and the second only raises length from 128 to 200.
    if (length < want) {
      std::size_t take = std::min(n, want - length);
      std::memcpy(dst + length, block, take);
    }
    length += n;
    p += static_cast<std::int64_t>(n) + 2;
    if (lead != kSegContinued) break;
  }
  pos = p;
  return 0;
}

int seg_back(ByteStore& store, std::int64_t& pos, std::string& message) {
  if (pos <= 1) return 0;
  std::int64_t p = pos;
  int tail = byte_at(store, p - 1);
  if (tail < 0 || tail > static_cast<int>(kSegBlock))
    return broken(message, p - 1, "no record ends here");
  // A 5-byte record at 1 fills bytes 1 to 7, so from pos 8 the start is 8 - 2 - 5 = 1.
  std::int64_t start = p - 2 - tail;
  if (start < 1 || byte_at(store, start) != tail)
    return broken(message, p - 1, "the length bytes of a block differ");
  p = start;
  // A last block ends in 0 to 128, so 0x81 just before p means that the same record began earlier.
  while (p > 1 && byte_at(store, p - 1) == kSegContinued) {
    start = p - 2 - static_cast<std::int64_t>(kSegBlock);
    if (start < 1 || byte_at(store, start) != kSegContinued)
      return broken(message, p - 1, "the length bytes of a block differ");
    p = start;
  }
  pos = p;
  return 0;
}

int seg_write(ByteStore& store, std::int64_t& pos, const std::uint8_t* data, std::size_t n) {
  std::vector<std::uint8_t> out;
  out.reserve(n + 2 * (n / kSegBlock + 1) + 1);
  if (pos <= 0) {
    pos = 0;
    out.push_back(kSegHeader);
  }
  std::size_t done = 0;
  // The strict comparison leaves a full last block at exact multiples: 256 bytes become one 0x81
  // block and one of length 128. An empty record becomes two zero bytes.
  while (n - done > kSegBlock) {
    out.push_back(kSegContinued);
    out.insert(out.end(), data + done, data + done + kSegBlock);
    out.push_back(kSegContinued);
    done += kSegBlock;
  }
  std::uint8_t last = static_cast<std::uint8_t>(n - done);
  out.push_back(last);
  if (n > done) out.insert(out.end(), data + done, data + n);
  out.push_back(last);
  // Cutting first drops the old records and any trailer beyond pos.
  store.truncate(pos);
  if (!store.write(pos, out.data(), out.size())) return kIoErrSystem;
  pos += static_cast<std::int64_t>(out.size());
  return 0;
}

}  // namespace platform
