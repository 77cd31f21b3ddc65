#pragma once
// For fuzz targets: direct record files of reals, so that a target explores the content of the
// part model's files and not their headers. Header-only: fuzz targets link no test library.
#include <cstdio>
#include <string>

#include "tests/support/record_image.h"

namespace testkit {

// The file path: a direct record file of `fields` reals per record holding the first count
// values (whole records only).
inline void write_fuzz_real_file(const std::string& path, int fields, const float* values, size_t count) {
  char format[8];
  std::snprintf(format, sizeof format, "%03dR ", fields);
  DirectImage image(format, 4 * fields);
  const size_t records = count / static_cast<size_t>(fields);
  for (size_t r = 0; r < records; ++r) {
    std::string record;
    for (int k = 0; k < fields; ++k)
      record += lef(values[r * static_cast<size_t>(fields) + static_cast<size_t>(k)]);
    image.add(record);
  }
  const std::string out = image.bytes();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return;
  std::fwrite(out.data(), 1, out.size(), f);
  std::fclose(f);
}

}  // namespace testkit
