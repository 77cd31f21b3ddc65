#pragma once
// The tool path of a run as its writers put it down: point and separator lines into the
// toolpath file, the cutting moves collected in batches that are swept through the stock grid
// with the run's cutter, and the last two points written, which give the end of the path and
// the direction of its last segment.
#include <vector>

#include "zlevel/toolpath_file.h"

namespace zlevel {

// Where the path written so far ends: the last point and the unit XY direction of the segment
// that led there ((0, 0) when that segment has no XY length).
struct PathEnd {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  float dx = 0.0f, dy = 0.0f;
};

// Points of one sweep batch at most; a full batch is swept and the next one starts from its
// last point, so that no segment of a long pass is left out of the grid.
constexpr int kSweepBatch = 9999;

class PathWriter {
 public:
  PathWriter(ToolpathFile& file, int cutter) : file_(file), cutter_(cutter) {}

  // A point line with its code; cutting moves that lower the stock go through cut().
  void point(float x, float y, float z, int code);
  void separator(int code);
  // A cutting move (-1003), collected for the sweep.
  void cut(float x, float y, float z);
  // Sweeps the collected cutting moves through the grid and empties the batch.
  void sweep_batch();

  // The end of the path: the last point line written and the direction from the one before.
  PathEnd end() const;
  int cutter() const { return cutter_; }

 private:
  void remember(float x, float y, float z);

  ToolpathFile& file_;
  int cutter_;
  float last_[3] = {0.0f, 0.0f, 0.0f};
  float before_[3] = {0.0f, 0.0f, 0.0f};
  std::vector<float> xs_, ys_, zs_;
};

}  // namespace zlevel
