/*
 * Formats drilling inputs as CR LF text with snprintf and parses toolpath text back with sscanf.
 * The ToolLimitsFile methods append to one string and return the object, so calls chain and their
 * order is the order in the file. The parser reports failure through the ok flag of its result,
 * not by an exception.
 */
#include "tests/support/drill_fixtures.h"

#include <cstdio>
#include <sstream>

namespace testkit {

std::string drill_point_file(const std::vector<Point3f>& holes) {
  std::string out;
  char line[128];
  for (const Point3f& h : holes) {
    std::snprintf(line, sizeof line, "%.4f %.4f %.4f\r\n", h.x, h.y, h.z);
    out += line;
  }
  return out;
}

ToolLimitsFile& ToolLimitsFile::segment(const Point3f& start, const Point3f& end) {
  char line[256];
  std::snprintf(line, sizeof line, "1 0 0 0 LINE\r\n%.4f %.4f %.4f\r\n%.4f %.4f %.4f\r\n", start.x, start.y,
                start.z, end.x, end.y, end.z);
  text_ += line;
  return *this;
}

ToolLimitsFile& ToolLimitsFile::polygon(const std::vector<Point3f>& corners) {
  // The remainder closes the outline: with 4 corners, i = 3 joins corner 3 to corner 0. An empty
  // list adds nothing.
  for (size_t i = 0; i < corners.size(); ++i) segment(corners[i], corners[(i + 1) % corners.size()]);
  return *this;
}

ToolLimitsFile& ToolLimitsFile::raw(const std::string& text) {
  text_ += text;
  return *this;
}

std::string tool_view_file(float dx, float dy, float dz) {
  char text[512];
  // The second matrix carries the opposite shift and so undoes the first: dx = 5 gives 5 in one
  // and -5 in the other.
  std::snprintf(text, sizeof text,
                "1\r\n1 0 0 %g\r\n0 1 0 %g\r\n0 0 1 %g\r\n0 0 0 1\r\n"
                "1 0 0 %g\r\n0 1 0 %g\r\n0 0 1 %g\r\n0 0 0 1\r\n"
                "-1000 1000\r\n-1000 1000\r\n",
                dx, dy, dz, -dx, -dy, -dz);
  return text;
}

Toolpath parse_toolpath(const std::string& bytes) {
  Toolpath path;
  std::istringstream in(bytes);
  std::string line;
  if (!std::getline(in, line)) return path;
  int a, b, c;
  // The three integers are read only to check that they are there; their values are dropped.
  if (std::sscanf(line.c_str(), "%f %d %d %d", &path.header, &a, &b, &c) != 4) return path;
  while (std::getline(in, line)) {
    ToolpathMove m;
    // A bad or blank line stops the reading with ok still false, but the moves before it stay in
    // the result.
    if (std::sscanf(line.c_str(), "%f %f %f %d", &m.x, &m.y, &m.z, &m.code) != 4) return path;
    path.moves.push_back(m);
  }
  path.ok = true;
  return path;
}

std::string toolpath_lines(const std::vector<ToolpathMove>& moves) {
  std::string out;
  char line[128];
  for (const ToolpathMove& m : moves) {
    std::snprintf(line, sizeof line, "%10.3f%10.3f%10.3f%6d\r\n", m.x, m.y, m.z, m.code);
    out += line;
  }
  return out;
}

}  // namespace testkit
