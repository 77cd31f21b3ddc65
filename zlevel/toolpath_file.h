#pragma once
// Lines of the toolpath text file (".res"): a header line, point lines and separator lines in
// fixed columns, each ended by CR LF.
#include <cstdio>
#include <string>

#include "sys/markers.h"

namespace zlevel {

// Codes of the last field of a point line.
constexpr int kCodeLink = -1001;
constexpr int kCodeApproach = -1002;
constexpr int kCodeCut = -1003;
constexpr int kCodeBreak = -1004;
constexpr int kCodeEndPolyline = sys::kEndPolylineCode;
constexpr int kCodeGridDump = -1010;

// "%10.3f%10d%10d%6d" with value and three zeros.
std::string toolpath_header(float value);

// "%10.3f%10.3f%10.3f%6d" with the point and its code.
std::string toolpath_point(float x, float y, float z, int code);

// A point line of sys::kSeparator three times and code.
std::string toolpath_separator(int code);

// Writes one line to an open file; 0, or -1 when the write fails.
int write_toolpath_line(std::FILE* file, const std::string& line);

}  // namespace zlevel
