#pragma once
// The segmented layout of unformatted sequential files: the file begins with 0x4B; a record
// is one or more blocks, each a length byte, the data and the same length byte again; a block
// is at most 128 data bytes, and a full block after which the record continues carries 0x81
// at both ends; closing a file that was written appends 0x82.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

constexpr std::uint8_t kSegHeader = 0x4B;
constexpr std::uint8_t kSegContinued = 0x81;
constexpr std::uint8_t kSegTrailer = 0x82;
constexpr std::size_t kSegBlock = 128;

// Random access to the bytes of a file, or of memory.
class ByteStore {
 public:
  virtual ~ByteStore() = default;
  virtual std::int64_t size() const = 0;
  // Reads n bytes at pos; false when they are not all there or the host fails.
  virtual bool read(std::int64_t pos, void* dst, std::size_t n) = 0;
  // Writes n bytes at pos, growing the store; false when the host fails.
  virtual bool write(std::int64_t pos, const void* src, std::size_t n) = 0;
  virtual void truncate(std::int64_t n) = 0;
};

class MemoryStore : public ByteStore {
 public:
  MemoryStore() = default;
  explicit MemoryStore(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  std::int64_t size() const override { return static_cast<std::int64_t>(bytes_.size()); }
  bool read(std::int64_t pos, void* dst, std::size_t n) override;
  bool write(std::int64_t pos, const void* src, std::size_t n) override;
  void truncate(std::int64_t n) override;
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

// 0 when the store is empty or begins with the header byte, else kIoErrLayout.
int seg_check_header(ByteStore& store, std::string& message);

// Reads the record whose first block is at pos (1 or more): up to want bytes of its data go to
// dst, length := its whole length, pos := the position after it. Returns 0; kIoEnd at the
// trailer or the end of the data (pos unchanged); kIoErrLayout for a broken block.
int seg_read(ByteStore& store, std::int64_t& pos, std::uint8_t* dst, std::size_t want,
             std::size_t& length, std::string& message);

// Moves pos back to the first block of the record before it (nothing at the first record).
// Returns 0 or kIoErrLayout.
int seg_back(ByteStore& store, std::int64_t& pos, std::string& message);

// Writes one record at pos (the header first when the store is empty) and cuts the store
// after it; pos := the position after it. Returns 0 or kIoErrSystem.
int seg_write(ByteStore& store, std::int64_t& pos, const std::uint8_t* data, std::size_t n);

}  // namespace platform
