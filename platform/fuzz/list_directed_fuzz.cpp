// The list-directed reader on arbitrary text: lines are records, and the first byte picks
// the kinds of the items to read. No input may crash it or make it loop.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/list_directed.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::uint8_t pick = data[0];
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::size_t at = 0;
  platform::RecordSource source = [&](std::string& rec) {
    if (at > text.size()) return platform::kIoEnd;
    std::size_t nl = text.find('\n', at);
    if (nl == std::string_view::npos) nl = text.size();
    rec.assign(text.substr(at, nl - at));
    at = nl + 1;
    return platform::kIoOk;
  };
  int i[3] = {0, 0, 0};
  float f[3] = {0, 0, 0};
  double d = 0;
  char t[5];
  std::vector<platform::InItem> items;
  for (int k = 0; k < 4; ++k) {
    switch ((pick >> (2 * k)) & 3) {
      case 0: items.emplace_back(std::span<int>(i)); break;
      case 1: items.emplace_back(std::span<float>(f)); break;
      case 2: items.emplace_back(d); break;
      default: items.emplace_back(std::span<char>(t)); break;
    }
  }
  std::string msg;
  platform::list_read(platform::InItems(std::span<const platform::InItem>(items)), source, msg);
  return 0;
}
