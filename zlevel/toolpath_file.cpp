#include "zlevel/toolpath_file.h"

#include "platform/os_bridge.h"
#include "sys/reports.h"
#include "sys/status_codes.h"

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

int ToolpathFile::create(std::string_view path) {
  close();
  target_ = std::string(path);
  temporary_ = target_ + "." + std::to_string(platform::process_id()) + ".new";
  file_ = platform::open_stream(temporary_, "wb");
  failed_ = false;
  return file_ != nullptr ? sys::kOk : sys::kFileMissing;
}

int ToolpathFile::append(std::string_view path, float header_value) {
  close();
  target_ = std::string(path);
  temporary_.clear();
  const bool existed = platform::path_exists(target_);
  file_ = platform::open_stream(target_, "ab");
  failed_ = false;
  if (file_ == nullptr) return sys::kFileMissing;
  if (!existed) header(header_value);
  return sys::kOk;
}

void ToolpathFile::put(const std::string& line) {
  if (file_ != nullptr && write_toolpath_line(file_, line) != 0) failed_ = true;
}

int ToolpathFile::close() {
  if (file_ == nullptr) return sys::kOk;
  bool ok = !failed_;
  ok = std::fclose(file_) == 0 && ok;
  file_ = nullptr;
  if (!temporary_.empty()) {
    if (ok && platform::rename_file(temporary_, target_) != 0) ok = false;
    if (!ok) platform::remove_file(temporary_);
    temporary_.clear();
  }
  return ok ? sys::kOk : sys::kWriteError;
}

}  // namespace zlevel
