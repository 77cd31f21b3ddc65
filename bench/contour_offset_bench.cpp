// The contour offset of the band library (cur11s) against the number of input vertices,
// each case beside a baseline over the same contours in the same run: moving every side by
// the offset distance (offset_segment), the least any offset must do. Items are input
// vertices.
//  - BM_OffsetWavy / BM_MoveSidesWavy: one closed wavy contour r = 30 + 3 sin(9 t) of N
//    vertices (100 to 9000; a contour of more than 9975 sides passes the moved outline's
//    limit of 19950 points), offset by 1.
//  - BM_OffsetPlate / BM_MoveSidesPlate: a plate of 20 x 16 with 12 square islands of side 2,
//    13 contours of N / 13 vertices each spread evenly along their sides (100 to 100000),
//    offset by 0.5. Dense vertices keep the offsets below the 20000 gathered points that the
//    routine accepts, so the plate reaches 100000 input vertices.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bandraster/contour_offset.h"

namespace {

using namespace maths;

struct Input {
  std::vector<float> x, y;
  void point(double px, double py) {
    x.push_back(static_cast<float>(px));
    y.push_back(static_cast<float>(py));
  }
  void end() { point(99999, 99999); }
};

Input wavy(int n) {
  Input in;
  for (int i = 0; i <= n; ++i) {
    const double a = 2 * M_PI * (i % n) / n, r = 30 + 3 * std::sin(9 * a);
    in.point(r * std::cos(a), r * std::sin(a));
  }
  in.end();
  return in;
}

// A rectangle with n vertices spread along its sides, counter-clockwise or clockwise.
void rectangle(Input& in, double x0, double y0, double w, double h, int n, bool ccw) {
  const double perimeter = 2 * (w + h);
  for (int i = 0; i <= n; ++i) {
    double s = perimeter * (i % n) / n;
    if (!ccw) s = perimeter - s;
    if (s >= perimeter) s -= perimeter;
    if (s < w)
      in.point(x0 + s, y0);
    else if (s < w + h)
      in.point(x0 + w, y0 + (s - w));
    else if (s < 2 * w + h)
      in.point(x0 + w - (s - w - h), y0 + h);
    else
      in.point(x0, y0 + h - (s - 2 * w - h));
  }
  in.end();
}

Input plate(int n) {
  Input in;
  const int per = std::max(n / 13, 8);
  rectangle(in, 0, 0, 20, 16, per, true);
  for (const double ix : {2.5, 7.0, 11.5, 16.0})
    for (const double iy : {2.5, 7.0, 11.5}) rectangle(in, ix, iy, 2, 2, per, false);
  return in;
}

void offset(benchmark::State& state, const Input& in, float d) {
  std::vector<float> xo, yo;
  int m = 0;
  for (auto _ : state) {
    m = cur11s(d, in.x, in.y, xo, yo);
    benchmark::DoNotOptimize(xo.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(in.x.size()));
  state.counters["vertices"] = static_cast<double>(in.x.size());
  state.counters["out_points"] = m;
}

void move_sides(benchmark::State& state, const Input& in, float d) {
  std::vector<Point2> moved(2 * in.x.size());
  for (auto _ : state) {
    for (std::size_t i = 0; i + 1 < in.x.size(); ++i)
      offset_segment(1, {in.x[i], in.y[i]}, {in.x[i + 1], in.y[i + 1]}, d, moved[2 * i], moved[2 * i + 1]);
    benchmark::DoNotOptimize(moved.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(in.x.size()));
}

void BM_OffsetWavy(benchmark::State& state) { offset(state, wavy(static_cast<int>(state.range(0))), 1); }
void BM_MoveSidesWavy(benchmark::State& state) { move_sides(state, wavy(static_cast<int>(state.range(0))), 1); }
void BM_OffsetPlate(benchmark::State& state) { offset(state, plate(static_cast<int>(state.range(0))), 0.5f); }
void BM_MoveSidesPlate(benchmark::State& state) {
  move_sides(state, plate(static_cast<int>(state.range(0))), 0.5f);
}

BENCHMARK(BM_OffsetWavy)->Arg(100)->Arg(300)->Arg(1000)->Arg(3000)->Arg(9000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveSidesWavy)->Arg(100)->Arg(300)->Arg(1000)->Arg(3000)->Arg(9000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OffsetPlate)->Arg(100)->Arg(300)->Arg(1000)->Arg(3000)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveSidesPlate)->Arg(100)->Arg(300)->Arg(1000)->Arg(3000)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
