// Fuzz target for the NC program decoder and the conversion behind it: any text must decode
// without a crash, every decoded value must be finite, and every conversion that succeeds must
// give commands of the device's language ending with the end command.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "utils/rolandpost/nc_decoder.h"
#include "utils/rolandpost/roland_post.h"
#include "utils/rolandpost/tests/command_syntax.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  rolandpost::Modal modal;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t end = text.find('\n', from);
    if (end == std::string_view::npos) end = text.size();
    const rolandpost::Decoded d = rolandpost::decode_line(text.substr(from, end - from), modal);
    if (d == rolandpost::Decoded::block &&
        !(std::isfinite(modal.g) && std::isfinite(modal.x) && std::isfinite(modal.y) &&
          std::isfinite(modal.z) && std::isfinite(modal.f)))
      std::abort();
    from = end + 1;
  }

  rolandpost::Placement scaled;
  scaled.ex = 2.5f;
  scaled.ty = -40.0f;
  for (const rolandpost::Placement& placement : {rolandpost::Placement{}, scaled}) {
    std::vector<std::string> out;
    if (rolandpost::convert_text(text, placement, out) != rolandpost::Outcome::ok) continue;
    if (out.empty() || out.back() != rolandpost::kEndCommand) std::abort();
    for (const std::string& line : out) {
      const std::string fault = rolandtest::check_command_line(line);
      if (!fault.empty()) {
        std::fprintf(stderr, "bad command '%s': %s\n", line.c_str(), fault.c_str());
        std::abort();
      }
    }
  }
  return 0;
}
