#pragma once
// For fuzz targets: direct record files of reals written byte by byte (little-endian, the
// 160-byte header, the format record and record 0), so that a target explores the content of
// the files and not their headers. Header-only: fuzz targets link no test library.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace testkit {

inline void fuzz_le32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}

// The file path: a direct record file of `fields` reals per record holding the first count
// values (whole records only).
inline void write_fuzz_real_file(const std::string& path, int fields, const float* values, size_t count) {
  char format[8];
  std::snprintf(format, sizeof format, "%03dR ", fields);
  const std::uint32_t records = static_cast<std::uint32_t>(count / static_cast<size_t>(fields));
  const std::uint32_t first = 160u + static_cast<std::uint32_t>(std::strlen(format)) + 1u;
  std::string out = "KRVN";
  fuzz_le32(out, 0xffffffffu);
  fuzz_le32(out, first + 128u + records * 4u * static_cast<std::uint32_t>(fields));
  fuzz_le32(out, first);
  fuzz_le32(out, records);
  fuzz_le32(out, 0);
  out += std::string(128, '\0');
  out += std::string{1, 1, 0, 1, 0, 0, 0, 0};
  out += std::string(format) + '\0';
  out += std::string(128, '\0');
  for (size_t i = 0; i < records * static_cast<size_t>(fields); ++i) {
    std::uint32_t bits;
    std::memcpy(&bits, &values[i], 4);
    fuzz_le32(out, bits);
  }
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return;
  std::fwrite(out.data(), 1, out.size(), f);
  std::fclose(f);
}

}  // namespace testkit
