#pragma once
// The stores of the stock section filter: the points of the whole model, numbered from 1 in
// file order, and the buffer of the current section's neighbours. Each holds its first points in
// memory and the rest as records of a direct-access scratch file, so a model of any size fits.
#include <vector>

namespace stockfilter {

struct StockPoint {
  float a, z;
};

// Points held in memory before the scratch files take over; the program's values are
// 3000000 (model) and 39999 (neighbours).
struct StoreLimits {
  int model_points = 3000000;
  int neighbour_points = 39999;
};

// Points numbered from 1: up to memory_points in memory, point n beyond them as record n of
// the direct-access file on unit (two reals per record). Failures of the scratch file end the
// program with a message and exit status 1.
class PagedPoints {
 public:
  PagedPoints(int memory_points, int unit) : memory_(memory_points), unit_(unit) {}
  int count() const { return count_; }
  void clear() { count_ = 0; points_.clear(); }
  void append(StockPoint p);
  StockPoint get(int n) const;

 private:
  int memory_;
  int unit_;
  int count_ = 0;
  std::vector<StockPoint> points_;
};

}  // namespace stockfilter
