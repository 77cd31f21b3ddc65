// Fuzz target for the small files of the operation set-up: any bytes as a level file, a drill
// point file and a box file. The readers must never crash or hang, give only finite numbers,
// and a box they widen must come out ordered.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/fuzz_installation.h"
#include "zlevel/operation_setup.h"

namespace {

std::string g_dir;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  if (g_dir.empty()) g_dir = testkit::make_fuzz_installation("[var]\n", false);
  const std::string in = g_dir + "/in.txt";
  std::FILE* f = std::fopen(in.c_str(), "wb");
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);

  float z_step = 1.0f;
  if (zlevel::read_level_file(in, z_step) == 0 && !std::isfinite(z_step)) std::abort();

  std::vector<zlevel::FramePoint> points;
  zlevel::read_drill_points(in, points);
  for (const auto& p : points)
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) std::abort();

  zlevel::BoxFileRanges r;
  if (zlevel::read_box_file(in, r) == 0) {
    float xmin = 0, xmax = 1, ymin = 0, ymax = 1;
    zlevel::widen_by_box_file(r, xmin, xmax, ymin, ymax);
    if (!(xmin <= xmax) || !(ymin <= ymax)) std::abort();
  }
  return 0;
}
