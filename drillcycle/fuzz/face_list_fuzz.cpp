// Fuzz target for the kernel's readers of the part's lists: any bytes as the records of a list
// file (three little-endian reals each), read as a face list of baseusis.bas and as a point
// list of baseusib.bas, then the tool dropped onto what they gave. Whatever the records, the
// readers must never crash, hang or overrun, every element's chain must hold the nodes its
// counts promise, and a drop must end with a height.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "drillcycle/kernel_setup.h"
#include "drillcycle/kernel_tables.h"
#include "drillcycle/segment_drop.h"
#include "platform/byte_order.h"
#include "sys/status_codes.h"

namespace {

struct Record {
  float v[3];
};

float real_at(const std::uint8_t* p) { return platform::get_value<float>(p, platform::ByteOrder::little); }

// Every node of an element's chain can be read, and the chain of a strip ends.
void check_elements() {
  using namespace drillcycle;
  for (int n = 1; n <= patch_count(); ++n) {
    const PatchElement e = patch(n);
    const long long nodes = static_cast<long long>(e.count1) * (e.count2 > 0 ? e.count2 : 1);
    if (e.count1 < 0 || e.count2 < 0 || nodes > 10000000) std::abort();
    ChainNode at = e.first;
    for (long long k = 0; k < nodes; ++k) {
      if (at == kNoChainNode) std::abort();
      float x, y, z;
      cpoint_get3(at, x, y, z, at);
    }
  }
  for (int n = 1; n <= strip_count(); ++n) {
    ChainNode at = strip(n).first;
    for (int guard = 0;; ++guard) {
      if (guard > 10000000 || at == kNoChainNode) std::abort();
      std::int32_t count = 0;
      cpoint_get1(at, count, at);
      if (count == 0) break;
      for (std::int32_t k = 0; k < count; ++k) {
        float x, y, z;
        if (at == kNoChainNode) std::abort();
        cpoint_get3(at, x, y, z, at);
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  using namespace drillcycle;
  if (size < 2) return 0;
  // The first byte picks the tool and the allowance, the second the first record.
  const std::uint8_t tool = data[0];
  const int first = 1 + data[1] % 4;
  std::vector<Record> records;
  for (size_t at = 2; at + 12 <= size; at += 12) records.push_back({{real_at(data + at), real_at(data + at + 4), real_at(data + at + 8)}});
  const ListRecordReader read = [&records](int n, float& x, float& y, float& z) {
    if (n < 1 || n > static_cast<int>(records.size())) return sys::kNotFound;
    const Record& r = records[static_cast<std::size_t>(n - 1)];
    x = r.v[0];
    y = r.v[1];
    z = r.v[2];
    return 0;
  };

  // The tool's tables are built only when the tool changes: they cost more than a run.
  static int last_tool = -1;
  const float allowance = tool & 8 ? 0.25f : 0.0f;
  if ((tool & 31) != last_tool) {
    last_tool = tool & 31;
    const float corner = static_cast<float>(tool % 4) * 0.75f;
    const float radius = tool & 4 ? corner + 1.5f : 0.0f;
    set_kernel_tool(corner, radius, 0.0f, tool & 16 ? 0.0f : -99999.0f, 0.0f, allowance);
    kernel_tool().window = {-1e6f, 1e6f, -1e6f, 1e6f};
  }
  clear_kernel_elements();
  cpoint_free();

  const int face = read_face_list(read, first, allowance, 1.0f);
  if (face != 0 && face != sys::kBadFormat && face != sys::kNotFound) std::abort();
  start_point_pieces();
  if (read_point_list(read, first, allowance) != 0) std::abort();
  check_elements();

  // Drops at the middle of the first elements' boxes and at the origin.
  std::vector<std::pair<float, float>> places = {{0.0f, 0.0f}};
  for (int n = 1; n <= patch_count() && places.size() < 4; ++n) {
    const Box4 b = patch(n).box;
    const float x = (b[0] + b[1]) / 2, y = (b[2] + b[3]) / 2;
    if (std::isfinite(x) && std::isfinite(y) && std::fabs(x) < 1e5f && std::fabs(y) < 1e5f) places.push_back({x, y});
  }
  for (auto [x, y] : places) {
    const float z = kernel_point_drop(x, y);
    (void)z;
  }
  return 0;
}
