// Format texts built at run time (a digit put into a row format, for one): any text either
// parses or is refused, and a parsed one writes and reads without a crash or an endless loop.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/format_edit.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view all(reinterpret_cast<const char*>(data), size);
  std::size_t split = all.find('\n');
  std::string_view fmt = all.substr(0, split);
  std::string_view input = split == std::string_view::npos ? std::string_view() : all.substr(split + 1);
  platform::ParsedFormat f;
  std::string msg;
  if (platform::parse_format(fmt, f, msg) != 0) return 0;
  int records = 0;
  auto sink = [&](std::string_view) { return ++records > 1000 ? platform::kIoErrRecordEnd : 0; };
  platform::format_write(f, {1, 2.5f, "abc", -7, 1e300, 3}, sink, msg);
  int a = 0, b = 0;
  float x = 0;
  double y = 0;
  std::string s(8, ' ');
  int given = 0;
  auto source = [&](std::string& rec) {
    if (++given > 1000) return platform::kIoEnd;
    rec.assign(input);
    return 0;
  };
  platform::format_read(f, {a, x, s, b, y}, source, msg);
  return 0;
}
