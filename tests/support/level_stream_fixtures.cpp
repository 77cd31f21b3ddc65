/*
 * Assembles a tagged binary stream in memory, and writes it and two small text files to disk. The
 * constructor fixes the byte order and puts in the leading word; after that each item is a
 * one-character tag followed by 32-bit values, all passing through word(), the one place that
 * knows the byte order. The calls chain and append in the order they are made, and nothing checks
 * that order, so a test can also build a broken stream.
 */
#include "tests/support/level_stream_fixtures.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace testkit {

// The leading 256 tells the byte orders apart: its bytes are 00 01 00 00 in little endian and 00
// 00 01 00 in big endian.
LevelStreamWriter::LevelStreamWriter(bool big_endian) : big_endian_(big_endian) { word(256); }

LevelStreamWriter& LevelStreamWriter::tag(char t) {
  bytes_ += t;
  return *this;
}

LevelStreamWriter& LevelStreamWriter::word(std::uint32_t w) {
  for (int i = 0; i < 4; ++i) {
    // Shifts give the same bytes on any host. In big endian i = 0 takes the top byte (shift 24),
    // in little endian the lowest (shift 0).
    const int shift = big_endian_ ? 8 * (3 - i) : 8 * i;
    bytes_ += static_cast<char>((w >> shift) & 0xffu);
  }
  return *this;
}

LevelStreamWriter& LevelStreamWriter::real(float v) {
  std::uint32_t w;
  // Copies the bit pattern, not the value: 1.0f becomes 0x3f800000. The bytes then follow the
  // chosen order like those of an integer.
  std::memcpy(&w, &v, sizeof w);
  return word(w);
}

LevelStreamWriter& LevelStreamWriter::level(float z, std::int32_t geometry_type) {
  return tag('n').real(z).integer(geometry_type);
}
LevelStreamWriter& LevelStreamWriter::plunge(float x, float y) { return tag('b').real(x).real(y); }
LevelStreamWriter& LevelStreamWriter::contour(std::int32_t type, std::int32_t v1) {
  // v1 goes into the stream before type, the reverse of the parameter order; residual() does the
  // same.
  return tag('c').integer(v1).integer(type);
}
LevelStreamWriter& LevelStreamWriter::residual(std::int32_t type, std::int32_t v1) {
  return tag('r').integer(v1).integer(type);
}
LevelStreamWriter& LevelStreamWriter::status(std::int32_t s) { return tag('d').integer(s); }
LevelStreamWriter& LevelStreamWriter::point(float x, float y) { return tag('p').real(x).real(y); }
LevelStreamWriter& LevelStreamWriter::curve_end(std::int32_t v) { return tag('m').integer(v); }
LevelStreamWriter& LevelStreamWriter::tolerance(float t) { return tag('f').real(t); }
LevelStreamWriter& LevelStreamWriter::level_end(float v, std::int32_t i) { return tag('e').real(v).integer(i); }

LevelStreamWriter& LevelStreamWriter::curve(const std::vector<XY>& points) {
  for (const XY& p : points) point(p.x, p.y);
  return curve_end();
}

LevelStreamWriter& LevelStreamWriter::polygon(const std::vector<XY>& corners, std::int32_t status_value,
                                              float tol, std::int32_t type) {
  contour(type);
  status(status_value);
  // Each edge is a curve of its own with two points, so a corner is written twice: four corners
  // give 4 curves and 8 points. The last edge returns to corner 0.
  for (size_t i = 0; i < corners.size(); ++i) curve({corners[i], corners[(i + 1) % corners.size()]});
  return tolerance(tol);
}

LevelStreamWriter& LevelStreamWriter::square(float cx, float cy, float h, std::int32_t status_value, float tol) {
  // h is half the side, and the corners run counter-clockwise from the lower left: centre (10, 10)
  // with h = 5 spans 5 to 15 both ways.
  return polygon({{cx - h, cy - h}, {cx + h, cy - h}, {cx + h, cy + h}, {cx - h, cy + h}}, status_value, tol);
}

LevelStreamWriter& LevelStreamWriter::raw(const std::string& b) {
  bytes_ += b;
  return *this;
}

void LevelStreamWriter::write(const std::filesystem::path& file) const {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes_.data(), static_cast<std::streamsize>(bytes_.size()));
  // A failed open also makes the write fail, so this one check reports a missing folder too.
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::filesystem::path tool_file(const ZoneSandbox& box, int numtool, const std::string& extension) {
  if (numtool == 0) return box.tmp() / ("outil" + extension);
  // The last four digits name the tool and the rest becomes a suffix: 30012 gives n = 12 and m =
  // 3, so "outil12.3" before the extension, while 12 gives plain "outil12".
  const int n = numtool % 10000, m = numtool / 10000;
  std::string name = "outil" + std::to_string(n);
  if (m != 0) name += "." + std::to_string(m);
  return box.zone() / (name + extension);
}

namespace {

std::string line_of(const std::vector<float>& values) {
  std::string line;
  char buf[64];
  for (float v : values) {
    // Only the first value goes without a leading space: {0, 60} becomes "0.0000 60.0000" and CR
    // LF.
    std::snprintf(buf, sizeof buf, "%s%.4f", line.empty() ? "" : " ", static_cast<double>(v));
    line += buf;
  }
  return line + "\r\n";
}

void write_text(const std::filesystem::path& file, const std::string& text) {
  // Binary mode keeps the CR LF of line_of() unchanged, and an older file of the same name is
  // emptied first.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace

void write_box_file(const ZoneSandbox& box, float x1, float x2, float y1, float y2) {
  // The x range and the y range each get a line of their own, in the order the values are passed;
  // they are not sorted.
  write_text(box.tmp() / "ugv.dim", line_of({x1, x2}) + line_of({y1, y2}));
}

void write_level_file(const std::filesystem::path& file, float first, float second, float z_step) {
  write_text(file, line_of({first, second, z_step}));
}

}  // namespace testkit
