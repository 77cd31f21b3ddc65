// The segmented-layout reader on arbitrary bytes: every record is read and stepped back over
// without a crash, and the records that read cleanly come out the same after a rewrite.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/segmented_layout.h"
#include "platform/unit_items.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platform::MemoryStore store(std::vector<std::uint8_t>(data, data + size));
  std::string msg;
  if (platform::seg_check_header(store, msg) != 0) return 0;
  // The first byte after the header chooses how much of each record a read asks for.
  std::size_t want = size > 1 ? data[1] % 200 : 0;
  std::vector<std::uint8_t> buf(want);
  std::vector<std::vector<std::uint8_t>> records;
  std::vector<std::int64_t> starts;
  std::int64_t pos = 1;
  bool clean = true;
  while (true) {
    std::size_t length = 0;
    std::int64_t start = pos;
    int st = platform::seg_read(store, pos, buf.data(), want, length, msg);
    if (st == platform::kIoEnd) break;
    if (st != 0) {
      clean = false;
      break;
    }
    if (pos <= start) __builtin_trap();  // a read that does not move on would loop for ever
    starts.push_back(start);
    records.emplace_back(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(std::min(want, length)));
    if (length > static_cast<std::size_t>(size)) __builtin_trap();
  }
  // Backspace from the end walks the same record starts in reverse.
  for (std::size_t k = starts.size(); k-- > 0;) {
    if (platform::seg_back(store, pos, msg) != 0) __builtin_trap();
    if (pos != starts[k]) __builtin_trap();
  }
  if (!clean || want == 0) return 0;
  platform::MemoryStore copy;
  std::int64_t wpos = 0;
  for (const auto& r : records) platform::seg_write(copy, wpos, r.data(), r.size());
  std::int64_t rpos = 1;
  for (const auto& r : records) {
    std::size_t length = 0;
    std::vector<std::uint8_t> back(want);
    if (platform::seg_read(copy, rpos, back.data(), want, length, msg) != 0) __builtin_trap();
    if (length != r.size() || !std::equal(r.begin(), r.end(), back.begin())) __builtin_trap();
  }
  return 0;
}
