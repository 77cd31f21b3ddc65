#pragma once
// Writers and readers for the unformatted sequential files of the suite (pass files, section
// files), made byte by byte without the library's own code: the file begins with 0x4B; a record
// is blocks of a length byte, at most 128 data bytes and the same length byte again (0x81 at
// both ends of a full block that the record continues after); a closed file ends with 0x82.
// Values are little-endian 4-byte words.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testkit {

// One record's data bytes.
using Record = std::vector<std::uint8_t>;

// A record of little-endian 4-byte reals or integers.
Record real_record(const std::vector<float>& values);
Record word_record(const std::vector<std::int32_t>& values);

// The bytes of a segmented file holding records in order; closed adds the trailer byte.
std::string segmented_bytes(const std::vector<Record>& records, bool closed = true);

// The records of a segmented file, or nothing when its bytes break the layout (a trailer
// is optional; nothing may follow it).
std::optional<std::vector<Record>> segmented_records(const std::string& bytes);

// The 4-byte reals of a record (a length that is not a multiple of 4 drops the rest).
std::vector<float> record_reals(const Record& record);
std::int32_t record_word(const Record& record, std::size_t index);

// A pass file: a header record (a value, the direction flag and any further words), then
// point and separator records of three reals.
class PassFile {
 public:
  PassFile& header(float value, std::int32_t flag, const std::vector<std::int32_t>& more = {});
  PassFile& point(float x, float y, float z = 0.0f);
  PassFile& separator();
  // A record as it stands, for broken files.
  PassFile& raw(const Record& record);
  const std::vector<Record>& records() const { return records_; }
  std::string bytes(bool closed = true) const { return segmented_bytes(records_, closed); }
  void write(const std::filesystem::path& file, bool closed = true) const;

 private:
  std::vector<Record> records_;
};

// What a pass file holds, read back record by record.
struct PassPoint {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  bool separator() const { return x >= 99998.0f; }
};

struct PassHeader {
  float value = 0.0f;
  std::int32_t flag = 0;
  std::vector<std::int32_t> extra;  // bandraster writes one more 0
};

struct PassContents {
  PassHeader header;
  std::vector<PassPoint> records;  // every record after the header, separators included
  bool trailer = false;            // the file was closed (ends with 0x82)
  std::string error;               // a broken layout, a header shorter than 8 bytes, a record not of 12
};
PassContents read_pass_file(const std::string& bytes);

// The pass file of what was read, to be written again.
PassFile pass_file_of(const PassContents& contents);

// A section file of the stock model: a header record (a word copied unchanged and the
// orientation flag), then per section a record of its coordinate, point records (a, z) and an
// end record.
class SectionFile {
 public:
  SectionFile& header(std::int32_t h1, std::int32_t flag);
  SectionFile& section(float u, const std::vector<std::pair<float, float>>& points,
                       bool end_record = true);
  SectionFile& raw(const Record& record);
  const std::vector<Record>& records() const { return records_; }
  std::string bytes(bool closed = true) const { return segmented_bytes(records_, closed); }
  void write(const std::filesystem::path& file, bool closed = true) const;

 private:
  std::vector<Record> records_;
};

}  // namespace testkit
