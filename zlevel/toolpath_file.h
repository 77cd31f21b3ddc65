#pragma once
// Lines of the toolpath text file (".res"): a header line, point lines and separator lines in
// fixed columns, each ended by CR LF, and a writer of such files.
#include <cstdio>
#include <string>
#include <string_view>

#include "sys/markers.h"

namespace zlevel {

// Codes of the last field of a point line.
constexpr int kCodeLink = -1001;
constexpr int kCodeApproach = -1002;
constexpr int kCodeCut = -1003;
constexpr int kCodeBreak = -1004;
constexpr int kCodeEndPolyline = sys::kEndPolylineCode;
constexpr int kCodeGridDump = -1010;
// Further display classes of the debug dumps, and the points of the polyline base display.
constexpr int kCodeDisplay1 = -1011;
constexpr int kCodeDisplay2 = -1012;
constexpr int kCodeDisplay3 = -1013;
constexpr int kCodeBasePoint = -2;

// "%10.3f%10d%10d%6d" with value and three zeros.
std::string toolpath_header(float value);

// "%10.3f%10.3f%10.3f%6d" with the point and its code.
std::string toolpath_point(float x, float y, float z, int code);

// A point line of sys::kSeparator three times and code.
std::string toolpath_separator(int code);

// Writes one line to an open file; 0, or -1 when the write fails.
int write_toolpath_line(std::FILE* file, const std::string& line);

// A toolpath text file being written. create() writes a temporary file beside the target and
// renames it over the target at close(), so a file that is replaced is never seen half
// written; an exit of the program before close() removes the temporary and leaves the target
// as it was. append() adds lines at the end of a file, creating it with a header line when it
// does not exist yet.
class ToolpathFile {
 public:
  ToolpathFile() = default;
  ~ToolpathFile() { close(); }
  ToolpathFile(const ToolpathFile&) = delete;
  ToolpathFile& operator=(const ToolpathFile&) = delete;

  // Both return 0, or sys::kFileMissing when the file cannot be opened or created (the
  // object stays closed). A file already open is closed first.
  int create(std::string_view path);
  int append(std::string_view path, float header_value);

  bool is_open() const { return file_ != nullptr; }

  void header(float value) { put(toolpath_header(value)); }
  void point(float x, float y, float z, int code) { put(toolpath_point(x, y, z, code)); }
  void separator(int code) { put(toolpath_separator(code)); }

  // 0, sys::kWriteError when a line could not be written or the file not closed or renamed
  // (a created file then leaves the target as it was); 0 when nothing is open.
  int close();

  // Closes without keeping anything: a created file's temporary is removed (the target stays
  // as it was); lines appended so far stay.
  void discard();

 private:
  void put(const std::string& line);

  std::FILE* file_ = nullptr;
  std::string target_;     // the file named by the caller
  std::string temporary_;  // where create() writes; empty for append()
  bool failed_ = false;
};

}  // namespace zlevel
