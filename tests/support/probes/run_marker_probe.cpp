// A program that uses the run marker and the error log as the suite's programs do, started by
// the tests in a work-zone sandbox with no arguments. What it does comes from the variable
// KVN_PROBE: steps separated by ';', each a verb and its fields separated by ':':
//   ini:<mode>:<name>   trtini          deb:<mode>   trtdeb
//   msg:<text>          trtmsg          err:<number>:<text>   trterr
//   fin                 trtfin          end          trtend
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/console.h"
#include "sys/run_marker.h"

namespace {

std::vector<std::string> split(const std::string& s, char sep, size_t max_parts) {
  std::vector<std::string> parts;
  size_t from = 0;
  while (parts.size() + 1 < max_parts) {
    size_t at = s.find(sep, from);
    if (at == std::string::npos) break;
    parts.push_back(s.substr(from, at - from));
    from = at + 1;
  }
  parts.push_back(s.substr(from));
  return parts;
}

}  // namespace

int main() {
  const char* steps = std::getenv("KVN_PROBE");
  for (const std::string& step : split(steps != nullptr ? steps : "", ';', 100)) {
    const auto f = split(step, ':', 3);
    const std::string& verb = f[0];
    if (verb == "ini" && f.size() == 3) {
      sys::trtini(std::atoi(f[1].c_str()), f[2]);
    } else if (verb == "deb" && f.size() == 2) {
      sys::trtdeb(std::atoi(f[1].c_str()));
    } else if (verb == "msg" && f.size() >= 2) {
      sys::trtmsg(f.size() == 3 ? f[1] + ":" + f[2] : f[1]);
    } else if (verb == "err" && f.size() == 3) {
      sys::trterr(std::atoi(f[1].c_str()), f[2]);
    } else if (verb == "fin") {
      sys::trtfin();
    } else if (verb == "end") {
      sys::trtend();
    } else if (!verb.empty()) {
      platform::con_error("run_marker_probe: bad step '" + step + "'\n");
      return 2;
    }
  }
  return 0;
}
