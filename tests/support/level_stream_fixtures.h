#pragma once
// Writers for the inputs that the producer of the level stream hands the Z-level program,
// made byte by byte without the program's own code: the level stream ($TMP/ugv.bin) in
// either byte order, its box file ($TMP/ugv.dim) and the tool's level file (.niv). The
// plunge point file (.per) has the layout of the drilling program's point file
// (drill_point_file, drill_fixtures.h).
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/zone_sandbox.h"

namespace testkit {

struct XY {
  float x, y;
};

// A level stream: the byte-order word 256, then records of a tag byte and 4-byte words, all
// in the chosen byte order. Ints are given as ints; nothing is checked.
class LevelStreamWriter {
 public:
  explicit LevelStreamWriter(bool big_endian = false);

  LevelStreamWriter& level(float z, std::int32_t geometry_type = 1);      // 'n'
  LevelStreamWriter& plunge(float x, float y);                            // 'b'
  LevelStreamWriter& contour(std::int32_t type = 0, std::int32_t v1 = 0);  // 'c'
  LevelStreamWriter& residual(std::int32_t type = 0, std::int32_t v1 = 0); // 'r'
  LevelStreamWriter& status(std::int32_t s);                              // 'd'
  LevelStreamWriter& point(float x, float y);                             // 'p'
  LevelStreamWriter& curve_end(std::int32_t v = 0);                       // 'm'
  LevelStreamWriter& tolerance(float t);                                  // 'f'
  LevelStreamWriter& level_end(float v = 0.0f, std::int32_t i = 0);       // 'e'

  // One curve: its points then 'm'.
  LevelStreamWriter& curve(const std::vector<XY>& points);
  // A closed polygon as one straight curve per side ('p', 'p', 'm' each), after 'c' and, when
  // given, 'd'; then 'f' with the tolerance (which ends no further curve).
  LevelStreamWriter& polygon(const std::vector<XY>& corners, std::int32_t status, float tolerance,
                             std::int32_t type = 0);
  // An axis-aligned square of half side h around (cx, cy), counter-clockwise from its lower
  // left corner, as polygon does.
  LevelStreamWriter& square(float cx, float cy, float h, std::int32_t status = 1, float tolerance = 0.1f);

  // Raw bytes appended as they stand (a bad tag, a short payload).
  LevelStreamWriter& raw(const std::string& bytes);

  const std::string& bytes() const { return bytes_; }
  void write(const std::filesystem::path& file) const;

 private:
  LevelStreamWriter& tag(char t);
  LevelStreamWriter& word(std::uint32_t w);
  LevelStreamWriter& real(float v);
  LevelStreamWriter& integer(std::int32_t v) { return word(static_cast<std::uint32_t>(v)); }

  bool big_endian_;
  std::string bytes_;
};

// Path of a tool file of the sandbox: $KVNZONE/outil<n>[.<m>]<extension> for numtool = m *
// 10000 + n, $TMP/outil<extension> for numtool 0.
std::filesystem::path tool_file(const ZoneSandbox& box, int numtool, const std::string& extension);

// $TMP/ugv.dim: the X range then the Y range, two values a line, CR LF ends.
void write_box_file(const ZoneSandbox& box, float x1, float x2, float y1, float y2);

// A level file: its three values on one line (the third is the Z step), CR LF end.
void write_level_file(const std::filesystem::path& file, float first, float second, float z_step);

}  // namespace testkit
