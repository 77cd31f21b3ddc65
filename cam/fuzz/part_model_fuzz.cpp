// Fuzz target for the part model and polyline base readers: any bytes become the reals of a
// catalogue, its basevisu and baseface lists, base.dim and base.res (each a well-formed
// record file, so that the content and not the header is explored); then the part boxes are
// taken, the base loaded and the tool dropped on it at points and along segments. Whatever
// the values, nothing may crash, hang or read past a file or a table.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cam/part_boxes.h"
#include "cam/part_model.h"
#include "cam/polyline_base.h"
#include "cam/tool_heights.h"
#include "sys/environment.h"
#include "sys/record_files.h"
#include "sys/reports.h"
#include "tests/support/fuzz_installation.h"
#include "tests/support/fuzz_record_files.h"

namespace {

std::string g_dir;

void setup() { g_dir = testkit::make_fuzz_installation("[var]\nKVNUNITS = mm\n[path]\nENV =\n", true); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  if (g_dir.empty()) setup();
  // Five record counts (one byte each), then the reals of the files in turn.
  struct File {
    const char* name;
    int fields;
  } files[] = {{"basepart.bas", 12}, {"basevisu.bas", 3}, {"baseface.bas", 3}, {"base.dim", 15}, {"base.res", 1}};
  if (size < 5) return 0;
  std::vector<float> reals((size - 5) / 4);
  if (!reals.empty()) std::memcpy(reals.data(), data + 5, reals.size() * 4);
  size_t at = 0;
  for (int k = 0; k < 5; ++k) {
    const size_t want = static_cast<size_t>(data[k]) * static_cast<size_t>(files[k].fields);
    const size_t take = std::min(want, reals.size() - at);
    testkit::write_fuzz_real_file(g_dir + "/" + files[k].name, files[k].fields, reals.data() + at, take);
    at += take;
  }

  std::array<float, 6> b{};
  int status = 0;
  cam::boxpar(1, b, status);
  cam::boxpar(2, b, status);
  cam::boxdim(2, b);
  float lo = 0, hi = 0;
  cam::mnxch7(lo, hi);
  cam::fertou();

  cam::chgbas(3, 4, status);
  cam::iniout(1.5f, 2.0f, 0);
  float z = 0;
  int flag = 0;
  for (float x : {-10.0f, 0.0f, 3.5f, 40.0f}) cam::zoutpt(x, 0.5f * x, 0.2f, z, flag);
  std::vector<cam::ToolPoint> points;
  int count = 0;
  float step = 2.0f;
  cam::zoutsg(-30.0f, -20.0f, 35.0f, 25.0f, 0.0f, step, points, count);
  cam::zoutsg(1.0f, 1.0f, 1.0f, 1.005f, -3.0f, step, points, count);
  std::array<float, 3> p{};
  float d = 0;
  int entity = 0;
  cam::ptpbas(1.0f, 2.0f, 3.0f, 5.0f, d, entity, p);

  cam::reset_tool_heights();
  cam::reset_polyline_base();
  cam::reset_part_model();
  cam::reset_running_box();
  sys::fb_close_all();
  return 0;
}
