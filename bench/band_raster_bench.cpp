// The band raster of bandraster on a large circle at a small radius (r = 0.5, the step of the
// program: 0.28), the circle a polygon of 1 mm sides, so that its length, its segment count
// and the number of raster lines all grow with the circle's radius R (the argument, in mm).
//  - BM_BandRaster: both passes into the in-memory lists; items are interval end points.
//  - BM_BandRasterFiles: both passes into two pass files through the unit I/O runtime, as the
//    program writes them; items are end points.
//  - BM_WriteRecords: the baseline of the files: the same number of records written through
//    the unit I/O runtime with nothing computed.
//  - BM_AllSegments: the baseline of the sweep: every line tested against every segment of the
//    boundary (capsule cuts only, no union), the work that the sorted segment list and the
//    window of first cuts avoid; items are end points of the real raster, for comparison.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bandraster/band_raster.h"
#include "bandraster/band_run.h"
#include "platform/unit_io.h"

namespace {

using bandraster::BandPoint;

constexpr float kRadius = 0.5f;

struct Circle {
  std::vector<float> x, y;
  float box[4];
};

Circle circle(double r) {
  Circle c;
  const int n = std::max(64, static_cast<int>(2 * M_PI * r));
  for (int i = 0; i <= n; ++i) {
    c.x.push_back(static_cast<float>(r * std::cos(2 * M_PI * i / n)));
    c.y.push_back(static_cast<float>(r * std::sin(2 * M_PI * i / n)));
  }
  c.box[0] = c.box[2] = static_cast<float>(-r);
  c.box[1] = c.box[3] = static_cast<float>(r);
  return c;
}

std::size_t run_raster(const Circle& c, int unit_x, int unit_y, std::vector<BandPoint>& xs, std::vector<BandPoint>& ys) {
  bandraster::band_raster(static_cast<int>(c.x.size()), c.x.data(), c.y.data(), c.box[0], c.box[1], c.box[2], c.box[3],
                          kRadius, bandraster::raster_step(kRadius), unit_x, unit_y, xs, ys);
  return xs.size() + ys.size();
}

// End points of the raster of c (counted once, for the items of the file benchmarks).
std::size_t end_points(const Circle& c) {
  std::vector<BandPoint> xs, ys;
  return run_raster(c, 0, 0, xs, ys);
}

void report(benchmark::State& state, const Circle& c, std::size_t points) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * points));
  state.SetComplexityN(state.range(0));
  state.counters["segments"] = static_cast<double>(c.x.size() - 1);
  state.counters["points"] = static_cast<double>(points);
}

void BM_BandRaster(benchmark::State& state) {
  const Circle c = circle(static_cast<double>(state.range(0)));
  std::vector<BandPoint> xs, ys;
  std::size_t points = 0;
  for (auto _ : state) points = run_raster(c, 0, 0, xs, ys);
  report(state, c, points);
}

void open_pass_files() {
  platform::OpenSpec spec;
  spec.status = platform::OpenStatus::unknown;
  spec.form = platform::Form::unformatted;
  platform::open_unit(12, "/tmp/kvn_band_bench_x.res", spec);
  platform::open_unit(14, "/tmp/kvn_band_bench_y.res", spec);
  platform::rewind_unit(12);
  platform::rewind_unit(14);
  bandraster::write_pass_header(12, kRadius);
  bandraster::write_pass_header(14, kRadius);
}

void close_pass_files() {
  platform::close_unit(12, platform::CloseStatus::remove);
  platform::close_unit(14, platform::CloseStatus::remove);
}

void BM_BandRasterFiles(benchmark::State& state) {
  const Circle c = circle(static_cast<double>(state.range(0)));
  std::vector<BandPoint> xs, ys;
  for (auto _ : state) {
    open_pass_files();
    run_raster(c, 12, 14, xs, ys);
    close_pass_files();
  }
  report(state, c, end_points(c));
}

void BM_WriteRecords(benchmark::State& state) {
  const Circle c = circle(static_cast<double>(state.range(0)));
  const std::size_t points = end_points(c);
  for (auto _ : state) {
    open_pass_files();
    // Two separators and two ends per interval, half of them in each file.
    for (std::size_t i = 0; i < points; ++i) {
      const int unit = i % 2 == 0 ? 12 : 14;
      platform::write_unf(unit, {99999.0f, 99999.0f, 99999.0f});
      platform::write_unf(unit, {static_cast<float>(i), 1.0f, 0.0f});
    }
    close_pass_files();
  }
  report(state, c, points);
}

void BM_AllSegments(benchmark::State& state) {
  const Circle c = circle(static_cast<double>(state.range(0)));
  const float step = bandraster::raster_step(kRadius);
  const int lines = static_cast<int>((2 * c.box[1] + 2 * kRadius) / step);
  std::vector<BandPoint> cuts;
  for (auto _ : state) {
    std::size_t hits = 0;
    for (int pass = 0; pass < 2; ++pass) {
      float v = c.box[0] - kRadius + 0.02f;
      for (int l = 0; l < lines; ++l, v += step) {
        for (std::size_t k = 0; k + 1 < c.x.size(); ++k) {
          if (pass == 0)
            bandraster::capsule_line_cuts(kRadius, v, -1e4f, v, 1e4f, c.x[k], c.y[k], c.x[k + 1], c.y[k + 1], cuts);
          else
            bandraster::capsule_line_cuts(kRadius, -1e4f, v, 1e4f, v, c.x[k], c.y[k], c.x[k + 1], c.y[k + 1], cuts);
          hits += cuts.size();
        }
      }
    }
    benchmark::DoNotOptimize(hits);
  }
  report(state, c, end_points(c));
}

BENCHMARK(BM_BandRaster)->RangeMultiplier(2)->Range(25, 800)->Complexity();
BENCHMARK(BM_BandRasterFiles)->RangeMultiplier(2)->Range(25, 800)->Complexity();
BENCHMARK(BM_WriteRecords)->RangeMultiplier(2)->Range(25, 800)->Complexity();
BENCHMARK(BM_AllSegments)->RangeMultiplier(2)->Range(25, 800)->Complexity();

}  // namespace
