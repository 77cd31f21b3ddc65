// Fuzz target for the text files of a drilling job: any bytes as a tool limits file and as a
// drill point file, and every hole tested against every contour. Whatever the bytes, the
// readers must never crash, hang or overrun, every contour begins with a point, and every hole
// read is finite.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "drillcycle/drill_job.h"
#include "drillcycle/point_in_contour.h"
#include "tests/support/fuzz_scratch.h"
#include "zlevel/operation_setup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  static const std::string name = testkit::make_fuzz_dir("kvn_fuzz_job") + "/job.txt";
  std::FILE* f = std::fopen(name.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);

  bool opened = false;
  const drillcycle::LimitContours contours = drillcycle::read_limit_contours(name, opened);
  if (!opened) std::abort();
  for (const auto& c : contours)
    if (c.count() < 2 || c.x.size() != c.y.size()) std::abort();
  std::vector<zlevel::FramePoint> holes;
  if (zlevel::read_drill_points(name, holes) != 0) std::abort();
  for (const auto& h : holes) {
    if (!std::isfinite(h.x) || !std::isfinite(h.y) || !std::isfinite(h.z)) std::abort();
    const int inside = drillcycle::point_in_contours(h.x, h.y, contours);
    if (inside != 0 && inside != 1) std::abort();
  }
  return 0;
}
