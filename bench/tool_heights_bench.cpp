// Tool heights over the polyline base, against the exact drop of the fixture kit
// (tests/support/tool_height_oracle.h) on the same facets and positions in the same run. The
// base is a triangulated terrain of 2 mm cells in rows of 8 x 8 cells (128 facets, one entity
// each, 16 values of base.res per facet), written to a work zone and loaded with chgbas; the
// tool is a bull-nose of corner 0.3 r and flat radius 0.7 r. The exact drop tests every
// facet's box against the tool's reach, then takes the vertex, edge and facet contacts of
// those that meet it.
//  - BM_PointHeight / BM_PointExact: one height at 64 pseudo-random positions in turn; items
//    are drops. `in_reach` is the mean number of facets whose box meets the tool's reach at
//    those positions, `per_facet` the time of a drop over it.
//  - BM_SegmentHeights / BM_SegmentExact: zoutsg along a 150 mm segment (less on the small
//    terrains) with a step of 1; items are the heights returned (the exact drop is asked at the
//    same points).
// Arguments: facets (2 n^2 for n cells a side; 131072 facets hold 2097152 values, past the
// 1500000 of a fixed cache) and the tool radius r. The benchmarks run base by base, so that
// each base is written and loaded once.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_terrain.h"
#include "cam/part_model.h"
#include "cam/polyline_base.h"
#include "cam/tool_heights.h"
#include "sys/environment.h"
#include "sys/frames.h"
#include "sys/record_files.h"
#include "tests/support/cam_fixtures.h"
#include "tests/support/part_model_fixtures.h"
#include "tests/support/tool_height_oracle.h"
#include "tests/support/zone_sandbox.h"

namespace {

using testkit::BaseFacet;

constexpr float kCell = 2.0f;
constexpr int kPatch = 8;

float terrain(float x, float y) { return 5.0f * std::sin(x / 15.0f) * std::cos(y / 20.0f) + 0.02f * x; }

// The zone and the facets of the base loaded last, kept while the arguments stay.
struct LoadedTerrain {
  std::unique_ptr<testkit::ZoneSandbox> box;
  std::vector<BaseFacet> facets;
  int cells = 0;
};
LoadedTerrain loaded_terrain;

const std::vector<BaseFacet>& load(int cells) {
  LoadedTerrain& t = loaded_terrain;
  if (t.cells == cells) return t.facets;
  cam::reset_tool_heights();
  cam::reset_polyline_base();
  cam::reset_part_model();
  sys::fb_close_all();
  t = LoadedTerrain{};
  t.box = benchkit::fresh_zone();
  testkit::PolylineBase base;
  const int patches = (cells + kPatch - 1) / kPatch;
  for (int pj = 0; pj < patches; ++pj)
    for (int pi = 0; pi < patches; ++pi) {
      std::vector<BaseFacet> row;
      for (int j = pj * kPatch; j < std::min(cells, (pj + 1) * kPatch); ++j)
        for (int i = pi * kPatch; i < std::min(cells, (pi + 1) * kPatch); ++i) {
          const float x0 = i * kCell, y0 = j * kCell, x1 = x0 + kCell, y1 = y0 + kCell;
          const testkit::Point3f a{x0, y0, terrain(x0, y0)}, b{x1, y0, terrain(x1, y0)},
              c{x1, y1, terrain(x1, y1)}, d{x0, y1, terrain(x0, y1)};
          row.push_back(testkit::polygon_facet({a, b, c}));
          row.push_back(testkit::polygon_facet({a, c, d}));
        }
      base.add_row(10, row);
      t.facets.insert(t.facets.end(), row.begin(), row.end());
    }
  base.write(*t.box);
  testkit::catalogue_of(1).write(*t.box);
  int status = 0;
  cam::chgbas(3, 4, status);
  if (status != 0) std::abort();
  t.cells = cells;
  return t.facets;
}

int cells_of(benchmark::State& state) { return static_cast<int>(std::lround(std::sqrt(state.range(0) / 2.0))); }

// Query positions spread over the terrain, away from its border.
std::vector<std::array<float, 2>> positions(int cells, int n) {
  const float side = cells * kCell;
  return benchkit::spread_positions(side, 0.1f * side, n, 12345);
}

testkit::DropTool tool_of(float r) { return {0.3 * r, 0.7 * r}; }
void set_tool(float r) { cam::iniout(0.3f * r, 0.7f * r, 0); }


void BM_PointHeight(benchmark::State& state) {
  const int cells = cells_of(state);
  const auto& facets = load(cells);
  const float r = static_cast<float>(state.range(1));
  set_tool(r);
  const auto at = positions(cells, 64);
  size_t k = 0;
  for (auto _ : state) {
    const auto& p = at[k++ % at.size()];
    float z = 0;
    int flag = 0;
    cam::zoutpt(p[0], p[1], 0.0f, z, flag);
    benchmark::DoNotOptimize(z);
  }
  benchkit::report_reach(state, facets, at, r);
}

void BM_PointExact(benchmark::State& state) {
  const int cells = cells_of(state);
  const auto& facets = load(cells);
  const float r = static_cast<float>(state.range(1));
  const auto at = positions(cells, 64);
  size_t k = 0;
  for (auto _ : state) {
    const auto& p = at[k++ % at.size()];
    benchmark::DoNotOptimize(testkit::exact_drop(facets, p[0], p[1], tool_of(r)).z);
  }
  benchkit::report_reach(state, facets, at, r);
}

// The segment of both segment benchmarks: 150 mm across the terrain's middle.
std::array<float, 4> segment(int cells) {
  const float side = cells * kCell;
  const float cx = side / 2, cy = side / 2, h = std::min(75.0f, side * 0.4f);
  return {cx - h * 0.8f, cy - h * 0.6f, cx + h * 0.8f, cy + h * 0.6f};
}

void BM_SegmentHeights(benchmark::State& state) {
  const int cells = cells_of(state);
  load(cells);
  set_tool(static_cast<float>(state.range(1)));
  const auto s = segment(cells);
  std::vector<cam::ToolPoint> points;
  size_t items = 0;
  for (auto _ : state) {
    float step = 1.0f;
    int count = 0;
    cam::zoutsg(s[0], s[1], s[2], s[3], 0.0f, step, points, count);
    items += static_cast<size_t>(count);
    benchmark::DoNotOptimize(points.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(items));
}

void BM_SegmentExact(benchmark::State& state) {
  const int cells = cells_of(state);
  const auto& facets = load(cells);
  const float r = static_cast<float>(state.range(1));
  set_tool(r);
  const auto s = segment(cells);
  std::vector<cam::ToolPoint> points;
  float step = 1.0f;
  int count = 0;
  cam::zoutsg(s[0], s[1], s[2], s[3], 0.0f, step, points, count);
  size_t items = 0;
  for (auto _ : state) {
    for (const auto& p : points) benchmark::DoNotOptimize(testkit::exact_drop(facets, p.x, p.y, tool_of(r)).z);
    items += points.size();
  }
  state.SetItemsProcessed(static_cast<int64_t>(items));
}

// Base by base, each benchmark over the tool radii.
const bool registered = [] {
  struct Entry {
    const char* name;
    void (*fn)(benchmark::State&);
    bool milliseconds;
  } entries[] = {{"BM_PointHeight", BM_PointHeight, false},
                 {"BM_PointExact", BM_PointExact, false},
                 {"BM_SegmentHeights", BM_SegmentHeights, true},
                 {"BM_SegmentExact", BM_SegmentExact, true}};
  for (int facets : {512, 8192, 32768, 131072})
    for (const Entry& e : entries)
      for (int r : {1, 5, 20}) {
        auto* b = benchmark::RegisterBenchmark(e.name, e.fn)->Args({facets, r});
        if (e.milliseconds) b->Unit(benchmark::kMillisecond);
      }
  return true;
}();

}  // namespace
