/*
 * Builds and parses segmented record files in memory for the tests. PassFile and SectionFile
 * append raw records in call order without checking them, so the header call has to come first;
 * the block framing is added only when bytes or write is called. Reading runs the other way:
 * segmented_records strips the framing, then read_pass_file interprets the words as a header and
 * points, and pass_file_of turns the result back into a writer.
 */
#include "tests/support/pass_files.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace testkit {
namespace {

constexpr std::uint8_t kHeader = 0x4B;
// One above the largest length byte, 0x80, so a full last block and a continued one stay distinct.
constexpr std::uint8_t kContinued = 0x81;
constexpr std::uint8_t kTrailer = 0x82;
constexpr std::size_t kBlock = 128;

void put_word(Record& r, std::uint32_t w) {
  // Shifting puts the low byte first whatever the host's byte order: 0x01020304 becomes 04 03 02
  // 01.
  for (int k = 0; k < 4; ++k) r.push_back(static_cast<std::uint8_t>(w >> (8 * k)));
}

// Does no bounds check: the caller must make sure that at + 4 does not exceed the record's size.
std::uint32_t get_word(const Record& r, std::size_t at) {
  std::uint32_t w = 0;
  for (int k = 0; k < 4; ++k) w |= static_cast<std::uint32_t>(r[at + k]) << (8 * k);
  return w;
}

void write_file(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

}  // namespace

Record real_record(const std::vector<float>& values) {
  Record r;
  for (float v : values) {
    std::uint32_t w;
    // Copies the bit pattern rather than converting the value, so 1.0f is stored as 0x3F800000.
    std::memcpy(&w, &v, 4);
    put_word(r, w);
  }
  return r;
}

Record word_record(const std::vector<std::int32_t>& values) {
  Record r;
  for (std::int32_t v : values) put_word(r, static_cast<std::uint32_t>(v));
  return r;
}

std::string segmented_bytes(const std::vector<Record>& records, bool closed) {
  std::string out(1, static_cast<char>(kHeader));
  for (const Record& r : records) {
    std::size_t at = 0;
    // The test comes last so that an empty record still gets one block, two zero length bytes with
    // nothing between.
    do {
      const std::size_t n = std::min(kBlock, r.size() - at);
      // A record of 300 bytes gives blocks of 128, 128 and 44 marked 0x81, 0x81 and 0x2C; one of
      // exactly 128 gives a single block marked 0x80.
      const bool more = at + n < r.size();
      const char mark = static_cast<char>(more ? kContinued : n);
      out += mark;
      out.append(reinterpret_cast<const char*>(r.data()) + at, n);
      out += mark;
      at += n;
    } while (at < r.size());
  }
  if (closed) out += static_cast<char>(kTrailer);
  return out;
}

std::optional<std::vector<Record>> segmented_records(const std::string& bytes) {
  std::vector<Record> records;
  if (bytes.empty()) return records;
  if (static_cast<std::uint8_t>(bytes[0]) != kHeader) return std::nullopt;
  std::size_t at = 1;
  Record current;
  bool open = false;
  while (at < bytes.size()) {
    const auto mark = static_cast<std::uint8_t>(bytes[at]);
    // A trailer counts only between records. Inside a continued record 0x82 is taken as a length
    // of 130 and rejected below.
    if (mark == kTrailer && !open) {
      if (at + 1 != bytes.size()) return std::nullopt;
      return records;
    }
    const std::size_t n = mark == kContinued ? kBlock : mark;
    // The size test must precede the read of the closing mark, which lies at + n + 1 and has to be
    // within the bytes.
    if (n > kBlock || at + n + 2 > bytes.size() ||
        static_cast<std::uint8_t>(bytes[at + n + 1]) != mark)
      return std::nullopt;
    current.insert(current.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at + 1),
                   bytes.begin() + static_cast<std::ptrdiff_t>(at + 1 + n));
    at += n + 2;
    open = mark == kContinued;
    if (!open) {
      records.push_back(std::move(current));
      // A moved-from vector has unspecified contents, so it is emptied before the next record
      // gathers its blocks.
      current.clear();
    }
  }
  // The bytes ended after a continued block, so the record's last block is absent.
  if (open) return std::nullopt;
  return records;
}

std::vector<float> record_reals(const Record& record) {
  std::vector<float> out;
  for (std::size_t at = 0; at + 4 <= record.size(); at += 4) {
    const std::uint32_t w = get_word(record, at);
    float v;
    std::memcpy(&v, &w, 4);
    out.push_back(v);
  }
  return out;
}

std::int32_t record_word(const Record& record, std::size_t index) {
  return static_cast<std::int32_t>(get_word(record, index * 4));
}

PassFile& PassFile::header(float value, std::int32_t flag, const std::vector<std::int32_t>& more) {
  Record r = real_record({value});
  std::vector<std::int32_t> words{flag};
  words.insert(words.end(), more.begin(), more.end());
  const Record rest = word_record(words);
  r.insert(r.end(), rest.begin(), rest.end());
  records_.push_back(std::move(r));
  return *this;
}

PassFile& PassFile::point(float x, float y, float z) {
  records_.push_back(real_record({x, y, z}));
  return *this;
}

PassFile& PassFile::separator() { return point(99999.0f, 99999.0f, 99999.0f); }

PassFile& PassFile::raw(const Record& record) {
  records_.push_back(record);
  return *this;
}

void PassFile::write(const std::filesystem::path& file, bool closed) const {
  write_file(file, bytes(closed));
}

SectionFile& SectionFile::header(std::int32_t h1, std::int32_t flag) {
  records_.push_back(word_record({h1, flag}));
  return *this;
}

SectionFile& SectionFile::section(float u, const std::vector<std::pair<float, float>>& points,
                                  bool end_record) {
  records_.push_back(real_record({u}));
  for (const auto& [a, z] : points) records_.push_back(real_record({a, z}));
  // Has the same two-word size as a point record, so only its values mark the end.
  if (end_record) records_.push_back(real_record({99999.0f, 99999.0f}));
  return *this;
}

SectionFile& SectionFile::raw(const Record& record) {
  records_.push_back(record);
  return *this;
}

void SectionFile::write(const std::filesystem::path& file, bool closed) const {
  write_file(file, bytes(closed));
}

PassContents read_pass_file(const std::string& bytes) {
  PassContents p;
  const std::optional<std::vector<Record>> records = segmented_records(bytes);
  if (!records) {
    p.error = "the bytes break the segmented layout";
    return p;
  }
  // No block ends with 0x82, so a last byte of 0x82 in a good layout is the trailer.
  p.trailer = !bytes.empty() && static_cast<std::uint8_t>(bytes.back()) == kTrailer;
  // The size test protects the reads of words 0 and 1 below, and the multiple of 4 leaves no
  // partial word.
  if (records->empty() || (*records)[0].size() < 8 || (*records)[0].size() % 4 != 0) {
    p.error = "no header record of two words or more";
    return p;
  }
  const Record& h = (*records)[0];
  p.header.value = record_reals(h)[0];
  p.header.flag = record_word(h, 1);
  for (std::size_t i = 2; i < h.size() / 4; ++i) p.header.extra.push_back(record_word(h, i));
  for (std::size_t r = 1; r < records->size(); ++r) {
    const Record& rec = (*records)[r];
    if (rec.size() != 12) {
      // Numbers records from 1 with the header as the first. Points read before the bad record
      // stay in p.records.
      p.error = "record " + std::to_string(r + 1) + " holds " + std::to_string(rec.size()) + " bytes";
      return p;
    }
    const std::vector<float> v = record_reals(rec);
    p.records.push_back({v[0], v[1], v[2]});
  }
  return p;
}

// Separators go back as ordinary points with their stored values. The trailer flag and error are
// not carried over; whether the file is closed is chosen when it is written.
PassFile pass_file_of(const PassContents& contents) {
  PassFile f;
  f.header(contents.header.value, contents.header.flag, contents.header.extra);
  for (const PassPoint& r : contents.records) f.point(r.x, r.y, r.z);
  return f;
}

}  // namespace testkit
