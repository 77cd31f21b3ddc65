// Writes the sample job of the Z-level program into a folder (samples/jobs/zlevel of the
// repository when none is given), as the fixture kit makes it.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/support/zlevel_sample.h"

int main(int argc, char** argv) {
  const std::filesystem::path root = argc > 1 ? argv[1] : "samples/jobs/zlevel";
  for (const auto& [name, bytes] : testkit::zlevel_sample_files()) {
    const std::filesystem::path file = root / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::fprintf(stderr, "make_zlevel_sample: cannot write %s\n", file.c_str());
      return 1;
    }
  }
  return 0;
}
