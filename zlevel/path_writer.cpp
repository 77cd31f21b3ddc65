/*
 * Sends path lines to the file, tracks the last two points, and queues cuts for the stock sweep.
 * Cuts stay queued until the batch fills or sweep_batch() is called, so the last ones need that
 * call.
 */
#include "zlevel/path_writer.h"

#include "zlevel/curve_geometry.h"
#include "zlevel/stock_grid.h"

namespace zlevel {

void PathWriter::remember(float x, float y, float z) {
  // Shift before overwriting, or both points would match and end() would lose its direction.
  before_[0] = last_[0], before_[1] = last_[1], before_[2] = last_[2];
  last_[0] = x, last_[1] = y, last_[2] = z;
}

void PathWriter::point(float x, float y, float z, int code) {
  file_.point(x, y, z, code);
  remember(x, y, z);
}

// Leaves the last two points alone, so end() can measure across a separator.
void PathWriter::separator(int code) { file_.separator(code); }

void PathWriter::cut(float x, float y, float z) {
  point(x, y, z, kCodeCut);
  if (xs_.size() >= static_cast<size_t>(kSweepBatch)) {
    // The next batch starts where this one ended.
    const float bx = xs_.back(), by = ys_.back(), bz = zs_.back();
    sweep_batch();
    xs_.push_back(bx), ys_.push_back(by), zs_.push_back(bz);
  }
  xs_.push_back(x), ys_.push_back(y), zs_.push_back(z);
}

void PathWriter::sweep_batch() {
  if (!xs_.empty()) sweep_path(static_cast<int>(xs_.size()), xs_.data(), ys_.data(), zs_.data(), cutter_);
  xs_.clear(), ys_.clear(), zs_.clear();
}

PathEnd PathWriter::end() const {
  PathEnd e;
  e.x = last_[0], e.y = last_[1], e.z = last_[2];
  e.dx = last_[0] - before_[0];
  e.dy = last_[1] - before_[1];
  // A last move of (3, 4) gives (0.6, 0.8).
  unit2(e.dx, e.dy);
  return e;
}

}  // namespace zlevel
