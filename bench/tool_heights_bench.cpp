// Tool heights over the polyline base. The base is a triangulated terrain of 2 mm cells in
// rows of 8 x 8 cells (128 facets, one entity each), written to a work zone and loaded with
// chgbas; the tool is a bull-nose of corner 0.3 r and flat radius 0.7 r. Each query is
// measured beside the test oracle on the same facets and the same positions in the same run:
// the highest of p.z plus the tool's profile over densely sampled facet points, with a box
// test that skips the facets out of reach.
//  - BM_PointHeight / BM_PointOracle: zoutpt at fixed pseudo-random positions; items are
//    queries. Arguments: facets (2 n^2 for n cells a side) and the tool radius.
//  - BM_SegmentHeights / BM_SegmentOracle: zoutsg along a 150 mm segment with a step of 1;
//    items are the heights returned (the oracle is asked at the same points).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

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
struct Loaded {
  std::unique_ptr<testkit::ZoneSandbox> box;
  std::vector<BaseFacet> facets;
  int cells = 0;
};
Loaded g_loaded;

const std::vector<BaseFacet>& load(int cells) {
  if (g_loaded.cells == cells) return g_loaded.facets;
  cam::reset_tool_heights();
  cam::reset_polyline_base();
  cam::reset_part_model();
  sys::fb_close_all();
  g_loaded = Loaded{};
  g_loaded.box = std::make_unique<testkit::ZoneSandbox>();
  testkit::write_minimal_environment(*g_loaded.box);
  g_loaded.box->set_env("KVNUNITS", "mm");
  g_loaded.box->apply_env_here();
  sys::reset_environment_state();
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
      g_loaded.facets.insert(g_loaded.facets.end(), row.begin(), row.end());
    }
  base.write(*g_loaded.box);
  testkit::catalogue_of(1).write(*g_loaded.box);
  int status = 0;
  cam::chgbas(3, 4, status);
  if (status != 0) std::abort();
  g_loaded.cells = cells;
  return g_loaded.facets;
}

int cells_of(benchmark::State& state) { return static_cast<int>(std::lround(std::sqrt(state.range(0) / 2.0))); }

// Query positions spread over the terrain, away from its border.
std::vector<std::array<float, 2>> positions(int cells, int n) {
  std::vector<std::array<float, 2>> p;
  std::uint32_t s = 12345;
  const float side = cells * kCell;
  for (int i = 0; i < n; ++i) {
    s = s * 1664525u + 1013904223u;
    const float u = static_cast<float>(s >> 8) / 16777216.0f;
    s = s * 1664525u + 1013904223u;
    const float v = static_cast<float>(s >> 8) / 16777216.0f;
    p.push_back({side * (0.1f + 0.8f * u), side * (0.1f + 0.8f * v)});
  }
  return p;
}

void set_tool(float r) { cam::iniout(0.3f * r, 0.7f * r, 0); }

const testkit::OracleSampling kSampling{0.05f, 0.1f, 180};

void BM_PointHeight(benchmark::State& state) {
  const int cells = cells_of(state);
  load(cells);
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
  state.SetItemsProcessed(state.iterations());
  state.counters["facets"] = static_cast<double>(2 * cells * cells);
}

void BM_PointOracle(benchmark::State& state) {
  const int cells = cells_of(state);
  const auto& facets = load(cells);
  const float r = static_cast<float>(state.range(1));
  const auto at = positions(cells, 64);
  size_t k = 0;
  for (auto _ : state) {
    const auto& p = at[k++ % at.size()];
    benchmark::DoNotOptimize(testkit::oracle_height(facets, p[0], p[1], 0.3f * r, 0.7f * r, kSampling));
  }
  state.SetItemsProcessed(state.iterations());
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

void BM_SegmentOracle(benchmark::State& state) {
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
    for (const auto& p : points)
      benchmark::DoNotOptimize(testkit::oracle_height(facets, p.x, p.y, 0.3f * r, 0.7f * r, kSampling));
    items += points.size();
  }
  state.SetItemsProcessed(static_cast<int64_t>(items));
}

void Arguments(benchmark::internal::Benchmark* b) {
  for (int facets : {512, 2048, 8192, 32768})
    for (int r : {1, 5, 20}) b->Args({facets, r});
}

BENCHMARK(BM_PointHeight)->Apply(Arguments);
BENCHMARK(BM_PointOracle)->Apply(Arguments);
BENCHMARK(BM_SegmentHeights)->Apply(Arguments)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SegmentOracle)->Apply(Arguments)->Unit(benchmark::kMillisecond);

}  // namespace
