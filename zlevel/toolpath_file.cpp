#include "zlevel/toolpath_file.h"

#include "sys/reports.h"

namespace zlevel {

std::string toolpath_header(float value) {
  return sys::format_text("%10.3f%10d%10d%6d\r\n", static_cast<double>(value), 0, 0, 0);
}

std::string toolpath_point(float x, float y, float z, int code) {
  return sys::format_text("%10.3f%10.3f%10.3f%6d\r\n", static_cast<double>(x),
                          static_cast<double>(y), static_cast<double>(z), code);
}

std::string toolpath_separator(int code) {
  return toolpath_point(sys::kSeparator, sys::kSeparator, sys::kSeparator, code);
}

int write_toolpath_line(std::FILE* file, const std::string& line) {
  return std::fwrite(line.data(), 1, line.size(), file) == line.size() ? 0 : -1;
}

}  // namespace zlevel
