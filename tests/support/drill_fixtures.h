#pragma once
// Writers for the inputs of the drilling program, made without the program's own code: drill
// point files (outil<N>.per), tool limits files (outil<N>.lim) and tool view files
// (outil<N>.mul), and a reader of the toolpath text files it writes.
#include <string>
#include <vector>

#include "tests/support/part_model_fixtures.h"

namespace testkit {

// One hole per line, "x y z" with four decimals, CR LF ends.
std::string drill_point_file(const std::vector<Point3f>& holes);

// A tool limits file: segments of a header (four numbers and a word), a start point and an end
// point, as the driving application writes them.
class ToolLimitsFile {
 public:
  ToolLimitsFile& segment(const Point3f& start, const Point3f& end);
  // The segments around the corners, the last one back to the first corner.
  ToolLimitsFile& polygon(const std::vector<Point3f>& corners);
  // Text appended as it stands (a broken segment, say).
  ToolLimitsFile& raw(const std::string& text);
  const std::string& bytes() const { return text_; }

 private:
  std::string text_;
};

// A tool view file in the 4x4 form whose frame is the model frame moved by (dx, dy, dz) (a
// point of the model frame has coordinates less the shift in it), then the window lines.
std::string tool_view_file(float dx, float dy, float dz);

// A toolpath text file read back: the header's value and every point line.
struct ToolpathMove {
  float x = 0, y = 0, z = 0;
  int code = 0;
};
struct Toolpath {
  bool ok = false;  // the header and every line parsed
  float header = 0;
  std::vector<ToolpathMove> moves;
};
Toolpath parse_toolpath(const std::string& bytes);

// The toolpath lines of moves, as the suite's writers print them ("%10.3f%10.3f%10.3f%6d", CR LF).
std::string toolpath_lines(const std::vector<ToolpathMove>& moves);

}  // namespace testkit
