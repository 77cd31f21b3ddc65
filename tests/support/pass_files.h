#pragma once
// Pass files (the interval end points of bandraster, read and written by pathclip), made and
// read byte by byte without the suite's own code: unformatted sequential files in the
// segmented layout (first byte 0x4B; each record one or more blocks of a length byte, at most
// 128 data bytes and the same length byte again, 0x81 at both ends of a full block after which
// the record goes on; 0x82 after the last record), holding a header record (a real value, an
// integer flag and, for bandraster, one more integer) and records of three reals.
#include <cstdint>
#include <string>
#include <vector>

namespace testkit {

// The records of a segmented file.
struct SegmentedFile {
  std::vector<std::string> records;  // the data bytes of each record
  bool trailer = false;              // the file ends with 0x82
  std::string error;                 // what breaks the layout; empty when it holds
};
SegmentedFile parse_segmented(const std::string& bytes);

// The bytes of a segmented file holding records (with the closing 0x82 when trailer is set).
std::string segmented_bytes(const std::vector<std::string>& records, bool trailer = true);

// Little-endian 4-byte words.
std::string le_real(float v);
std::string le_int(std::int32_t v);
float real_word(const std::string& record, std::size_t index);
std::int32_t int_word(const std::string& record, std::size_t index);

struct PassPoint {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  bool separator() const { return x >= 99998.0f; }
};
PassPoint pass_separator();

struct PassHeader {
  float value = 0.0f;
  std::int32_t flag = 0;
  std::vector<std::int32_t> extra;  // bandraster writes one more 0
};

struct PassFile {
  PassHeader header;
  std::vector<PassPoint> records;  // every record after the header, separators included
  bool trailer = false;
  std::string error;  // layout errors, a header shorter than 8 bytes, a record not of 12

  // The runs of points between separator records (empty runs left out); a run that no
  // separator ends is left out as well when closed_only is set.
  std::vector<std::vector<PassPoint>> passes(bool closed_only = false) const;
};
PassFile parse_pass_file(const std::string& bytes);

std::string pass_file_bytes(const PassHeader& header, const std::vector<PassPoint>& records, bool trailer = true);

// The records of intervals as bandraster writes them: a separator, the two ends and a
// separator for each pair of points.
std::vector<PassPoint> interval_records(const std::vector<std::pair<PassPoint, PassPoint>>& intervals);

}  // namespace testkit
