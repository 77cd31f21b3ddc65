/*
 * Formats the fixed-column lines of a toolpath file and writes them so that a replaced target
 * changes only when the new file is complete. Creating opens a temporary and enters the object in
 * a process-wide list; closing takes it off the list and renames the temporary, while discarding
 * deletes it. An exit handler discards whatever is still listed. A non-empty temporary name is
 * what tells a created file from an appended one.
 */
#include "zlevel/toolpath_file.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/exit_handlers.h"
#include "platform/os_bridge.h"
#include "sys/reports.h"
#include "sys/status_codes.h"

namespace zlevel {
namespace {

// The files being created, whose temporaries an exit before their close takes away: the
// target then stays as it was. It mirrors the objects open at any time, so it needs no reset.
struct FilesBeingCreated {
  // The pointers are not owned; an object must leave the list before it goes away, which close()
  // in its destructor sees to.
  std::vector<ToolpathFile*> files;
};
FilesBeingCreated files_being_created;

void discard_files_being_created() {
  // The list is moved out first because discard() erases from the shared list, which would upset a
  // loop running over it.
  const std::vector<ToolpathFile*> files = std::move(files_being_created.files);
  files_being_created.files.clear();
  for (ToolpathFile* f : files) f->discard();
}

void forget_file_being_created(ToolpathFile* f) {
  auto& files = files_being_created.files;
  files.erase(std::remove(files.begin(), files.end(), f), files.end());
}

}  // namespace

// The widths are minimums: 999999.999 still fills 10 characters, while 1000000.000 takes 11 and
// shifts the columns after it.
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
  // The process number keeps two processes that write the same target from sharing a temporary.
  temporary_ = target_ + "." + std::to_string(platform::process_id()) + ".new";
  file_ = platform::open_stream(temporary_, "wb");
  failed_ = false;
  if (file_ == nullptr) return sys::kFileMissing;
  platform::register_exit_handler(discard_files_being_created);
  files_being_created.files.push_back(this);
  return sys::kOk;
}

int ToolpathFile::append(std::string_view path, float header_value) {
  close();
  target_ = std::string(path);
  temporary_.clear();
  // This has to be asked before opening, because mode "ab" creates a file that does not exist.
  const bool existed = platform::path_exists(target_);
  file_ = platform::open_stream(target_, "ab");
  failed_ = false;
  if (file_ == nullptr) return sys::kFileMissing;
  if (!existed) header(header_value);
  return sys::kOk;
}

void ToolpathFile::put(const std::string& line) {
  // A failed write is only remembered here and reported by close(); with no file open the line is
  // dropped.
  if (file_ != nullptr && write_toolpath_line(file_, line) != 0) failed_ = true;
}

void ToolpathFile::discard() {
  if (file_ == nullptr) return;
  if (!temporary_.empty()) forget_file_being_created(this);
  std::fclose(file_);
  file_ = nullptr;
  if (!temporary_.empty()) platform::remove_file(temporary_);
  temporary_.clear();
}

int ToolpathFile::close() {
  if (file_ == nullptr) return sys::kOk;
  if (!temporary_.empty()) forget_file_being_created(this);
  bool ok = !failed_;
  // fclose stands first so that the file is closed even after a failed write; it can also fail
  // itself when the last buffered bytes are flushed.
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
