#pragma once
// Byte images of record files for the tests and fuzz targets, written out from the file layout
// by hand and independent of the library's encoders: values in either byte order, the 160-byte
// header, the chained records of a sequential file, the format text, record 0 and fixed-length
// records of a direct file, and the keyed records of the zone and toolpath stores. Header-only,
// so that the fuzz targets, which are built without the fixture kit, use it too.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace testkit {

// The bytes of the low `bytes` bytes of v, little-endian or (big) big-endian.
inline std::string word_bytes(std::uint64_t v, int bytes, bool big) {
  std::string s(static_cast<size_t>(bytes), '\0');
  for (int i = 0; i < bytes; ++i) {
    const int at = big ? bytes - 1 - i : i;
    s[static_cast<size_t>(at)] = static_cast<char>((v >> (8 * i)) & 0xff);
  }
  return s;
}

inline std::string le16(std::int32_t v) {
  return word_bytes(static_cast<std::uint32_t>(v), 2, false);
}
inline std::string be16(std::int32_t v) {
  return word_bytes(static_cast<std::uint32_t>(v), 2, true);
}
inline std::string le32(std::int64_t v) {
  return word_bytes(static_cast<std::uint64_t>(v), 4, false);
}
inline std::string be32(std::int64_t v) {
  return word_bytes(static_cast<std::uint64_t>(v), 4, true);
}

inline std::string real_bytes(float v, bool big) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, 4);
  return word_bytes(bits, 4, big);
}
inline std::string lef(float v) { return real_bytes(v, false); }

// The file base header: magic, words 4 to 20, 128 bytes of creator text, then the flags.
struct HeaderImage {
  bool big = false;
  std::int64_t last = 160;   // word 8
  std::int64_t first = 160;  // word 12
  std::int64_t count = 0;    // word 16
  bool direct = false;
  int closed = 0;  // byte 156: closed by the exit handler
};

inline std::string header_bytes(const HeaderImage& h) {
  auto word = [&h](std::int64_t v) { return word_bytes(static_cast<std::uint64_t>(v), 4, h.big); };
  std::string out = h.big ? "NVRK" : "KRVN";
  out += word(-1) + word(h.last) + word(h.first) + word(h.count) + word(0);
  out += std::string(128, '\0');
  out += std::string{1, 1, static_cast<char>(h.direct ? 0 : 1), 1, static_cast<char>(h.closed), 0,
                     0, 0};
  return out;
}

// A sequential record as it lies in the file: its body length, the body length of the record
// before it (0 for the first), then the body.
inline std::string sequential_record(const std::string& body, int previous, bool big = false) {
  return word_bytes(body.size(), 2, big) +
         word_bytes(static_cast<std::uint32_t>(previous), 2, big) + body;
}

// A whole sequential file of the given bodies (each its format text, the NUL and the values),
// with the header's count and last offset and the chain words worked out.
class SequentialImage {
 public:
  explicit SequentialImage(bool big = false) : big_(big) {}
  SequentialImage& add(const std::string& body) {
    bodies_.push_back(body);
    return *this;
  }
  int count() const { return static_cast<int>(bodies_.size()); }
  std::string bytes() const {
    std::string records;
    std::int64_t offset = 160, last = 160;
    int previous = 0;
    for (const std::string& body : bodies_) {
      last = offset;
      records += sequential_record(body, previous, big_);
      previous = static_cast<int>(body.size());
      offset += 4 + static_cast<std::int64_t>(body.size());
    }
    return header_bytes({.big = big_, .last = last, .count = count()}) + records;
  }

 private:
  bool big_;
  std::vector<std::string> bodies_;
};

// A whole direct file: the header, the normalised format text (as "003R ") and its NUL,
// record 0 (128 bytes, zeros unless given) and the records, each record_length bytes.
class DirectImage {
 public:
  DirectImage(std::string format, int record_length, bool big = false)
      : format_(std::move(format)), length_(record_length), big_(big) {}
  DirectImage& record_zero(const std::string& bytes) {
    zero_ = bytes;
    zero_.resize(128, '\0');
    return *this;
  }
  // Adds a record, padded with zero bytes or cut to the record length.
  DirectImage& add(std::string record) {
    record.resize(static_cast<size_t>(length_), '\0');
    records_ += record;
    ++count_;
    return *this;
  }
  int count() const { return count_; }
  std::string bytes() const {
    const std::int64_t first = 160 + static_cast<std::int64_t>(format_.size()) + 1;
    const std::int64_t last = first + 128 + static_cast<std::int64_t>(count_) * length_;
    return header_bytes(
               {.big = big_, .last = last, .first = first, .count = count_, .direct = true}) +
           format_ + '\0' + zero_ + records_;
  }

 private:
  std::string format_;
  int length_;
  bool big_;
  std::string zero_ = std::string(128, '\0');
  std::string records_;
  int count_ = 0;
};

// Bodies of the keyed stores' records: the layout text, the status character, the two key
// characters and the value. A text takes its value space ((length div 80 + 1) x 80 bytes,
// padded with \x01) after its length byte.
inline std::string keyed_text_body(const std::string& key, const std::string& text,
                                   char status = ' ') {
  const size_t space = (text.size() / 80 + 1) * 80;
  return std::string("001C 002C 001S \0", 16) + status + key + static_cast<char>(text.size()) +
         text + std::string(space - text.size(), '\x01');
}
inline std::string keyed_int_body(const std::string& key, std::int32_t value, char status = ' ') {
  return std::string("001C 002C 001I \0", 16) + status + key + le32(value);
}
inline std::string keyed_real_body(const std::string& key, float value, char status = ' ') {
  return std::string("001C 002C 001R \0", 16) + status + key + lef(value);
}

}  // namespace testkit
