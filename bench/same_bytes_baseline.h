#pragma once
// The baseline of the program benchmarks: the input file read and as many bytes as the program
// wrote written, in blocks of 64 KiB with the C library. Returns the bytes read.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

inline std::size_t read_and_write_same_bytes(const std::string& from, const std::string& to, std::size_t out_bytes) {
  std::vector<char> buffer(1 << 16);
  std::size_t total = 0, n;
  std::FILE* in = std::fopen(from.c_str(), "rb");
  while ((n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0) total += n;
  std::fclose(in);
  std::FILE* out = std::fopen(to.c_str(), "wb");
  for (std::size_t left = out_bytes; left > 0; left -= n) {
    n = std::min(left, buffer.size());
    std::fwrite(buffer.data(), 1, n, out);
  }
  std::fclose(out);
  return total;
}
