// Fuzz target for the windowed copy of the polyline base and the drops onto it: any bytes
// become the reals of a part catalogue, base.dim and base.res (each a well-formed record file,
// so that the content and not the header is explored); then the copy is built over a window
// and the tool dropped at holes, along links and sampled along a segment. Whatever the values,
// nothing may crash, hang or read past a file or a table.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cam/part_model.h"
#include "drillcycle/base_drop.h"
#include "drillcycle/base_window.h"
#include "drillcycle/kernel_setup.h"
#include "sys/record_files.h"
#include "tests/support/fuzz_installation.h"
#include "tests/support/fuzz_record_files.h"

namespace {

std::string zone_dir;

// A zone apart from $TMP (the copy refuses a $TMP that is the zone); the failure pause reads
// an empty input and the progress bar writes nowhere.
void setup() {
  zone_dir = testkit::make_fuzz_installation("[var]\nKVNUNITS = mm\n[path]\nENV =\n", false);
  const std::string tmp = zone_dir + "/tmp";
  if (::mkdir(tmp.c_str(), 0755) != 0) std::abort();
  ::setenv("KVNZONE", zone_dir.c_str(), 1);
  ::setenv("KVNTMPDIR", tmp.c_str(), 1);
  if (std::freopen("/dev/null", "r", stdin) == nullptr || std::freopen("/dev/null", "w", stdout) == nullptr)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  if (zone_dir.empty()) setup();
  // Three record counts (one byte each), then the reals of the files in turn.
  struct File {
    const char* name;
    int fields;
  } files[] = {{"basepart.bas", 12}, {"base.dim", 15}, {"base.res", 1}};
  if (size < 3) return 0;
  std::vector<float> reals((size - 3) / 4);
  if (!reals.empty()) std::memcpy(reals.data(), data + 3, reals.size() * 4);
  size_t at = 0;
  for (int k = 0; k < 3; ++k) {
    // base.res takes the rest.
    const size_t want =
        k == 2 ? reals.size() : static_cast<size_t>(data[k]) * static_cast<size_t>(files[k].fields);
    const size_t take = std::min(want, reals.size() - at);
    testkit::write_fuzz_real_file(zone_dir + "/" + files[k].name, files[k].fields, reals.data() + at, take);
    at += take;
  }

  drillcycle::inibase(0.5f, 2.0f, -50.0f, 60.0f, -40.0f, 45.0f);
  drillcycle::set_kernel_tool(0.5f, 2.5f, 0.0f, -3.5f, 0.0f, 0.0f);  // a floor at -3
  float z = 0;
  for (float x : {-10.0f, 0.0f, 3.5f, 40.0f}) drillcycle::dropbp(x, 0.5f * x, 0.2f, z);
  drillcycle::dropbs(-30.0f, -20.0f, 35.0f, 25.0f, z, 1e6f, 0.0f);
  drillcycle::dropbs(1.0f, 1.0f, 1.0f, 1.005f, z, 10.0f, -0.3f);
  std::vector<cam::ToolPoint> points;
  int count = 0;
  drillcycle::dropsm(-5.0f, 2.0f, 7.0f, -3.0f, z, 1e6f, 0.0f, 0.7f, points, count);
  drillcycle::inibase(0.0f, 0.0f, -1e30f, 1e30f, -1e30f, 1e30f);
  drillcycle::dropbp(2.0f, 3.0f, 0.0f, z);

  drillcycle::reset_base_window();
  drillcycle::reset_base_drop();
  drillcycle::reset_kernel();
  cam::reset_part_model();
  sys::fb_close_all();
  return 0;
}
