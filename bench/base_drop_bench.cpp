// The drilling program's tool drops onto its windowed copy of the polyline base (dropbp at a
// hole, dropbs along the link between two holes), beside the exact drop of the fixture kit
// (tests/support/tool_height_oracle.h) on the same facets and positions in the same run. The
// base is a rippled terrain of 1.5 mm cells split into two triangles each, in rows of 10 x 10
// cells (200 facets, one entity), written to a work zone and copied with inibase over a window
// that holds it all. The tool is a bull-nose of corner 0.3 r and flat radius 0.7 r.
//  - BM_HoleDrop / BM_HoleExact: one drop at 64 pseudo-random positions in turn; items are
//    drops. `in_reach` is the mean number of facets whose box meets the tool's reach there.
//  - BM_LinkDrop / BM_LinkExact: the highest drop along links of 10 mm about such positions;
//    the exact one brute force, every 0.1 mm along the link. Items are links.
// Arguments: facets (2 n^2 for n cells a side, 512 to 49928) and the tool radius r (1, 3, 8:
// the largest tool still fits on the smallest terrain, 24 mm a side).
// The benchmarks run base by base, so that each base is written and copied once.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/bench_terrain.h"
#include "cam/part_model.h"
#include "drillcycle/base_drop.h"
#include "drillcycle/base_window.h"
#include "sys/environment.h"
#include "sys/frames.h"
#include "sys/record_files.h"
#include "tests/support/cam_fixtures.h"
#include "tests/support/part_model_fixtures.h"
#include "tests/support/tool_height_oracle.h"
#include "tests/support/zone_sandbox.h"

namespace {

using testkit::BaseFacet;

constexpr float kSide = 1.5f;
constexpr int kRowCells = 10;
constexpr float kLink = 10.0f;

float ripples(float x, float y) { return 3.0f * std::sin(x / 7.0f) * std::sin(y / 9.0f) + 0.05f * y; }

struct CopiedTerrain {
  std::unique_ptr<testkit::ZoneSandbox> box;
  std::vector<BaseFacet> facets;
  int cells = 0;
  float tool = -1.0f;  // the radius of the copy's tool
};
CopiedTerrain copied_terrain;

const std::vector<BaseFacet>& copy_for(int cells, float r) {
  CopiedTerrain& t = copied_terrain;
  if (t.cells != cells) {
    drillcycle::reset_base_window();
    drillcycle::reset_base_drop();
    cam::reset_part_model();
    sys::fb_close_all();
    t = CopiedTerrain{};
    t.box = benchkit::fresh_zone();
    testkit::PolylineBase base;
    for (int rj = 0; rj < cells; rj += kRowCells)
      for (int ri = 0; ri < cells; ri += kRowCells) {
        std::vector<BaseFacet> row;
        for (int j = rj; j < std::min(cells, rj + kRowCells); ++j)
          for (int i = ri; i < std::min(cells, ri + kRowCells); ++i) {
            const auto p = [](int a, int b) {
              return testkit::Point3f{a * kSide, b * kSide, ripples(a * kSide, b * kSide)};
            };
            row.push_back(testkit::polygon_facet({p(i, j), p(i + 1, j), p(i, j + 1)}));
            row.push_back(testkit::polygon_facet({p(i + 1, j), p(i + 1, j + 1), p(i, j + 1)}));
          }
        base.add_row(10, row);
        t.facets.insert(t.facets.end(), row.begin(), row.end());
      }
    base.write(*t.box);
    testkit::catalogue_of(1).write(*t.box);
    t.cells = cells;
  }
  if (t.tool != r) {
    const float side = cells * kSide;
    drillcycle::inibase(0.3f * r, 0.7f * r, -100, side + 100, -100, side + 100);
    if (drillcycle::window_row_count() == 0) std::abort();
    t.tool = r;
  }
  return t.facets;
}

int cells_of(const benchmark::State& state) {
  return static_cast<int>(std::lround(std::sqrt(static_cast<double>(state.range(0)) / 2.0)));
}

testkit::DropTool tool_of(float r) { return {0.3 * r, 0.7 * r}; }

// Positions spread over the terrain, the tool's reach and 2 mm away from its border.
std::vector<std::array<float, 2>> positions(int cells, float r, int n) {
  const float side = cells * kSide;
  return benchkit::spread_positions(side, std::min(r + 2.0f, 0.45f * side), n, 2024);
}

// Links of 10 mm about centres spread over the terrain, their ends the tool's reach and 2 mm
// away from its border (the links meet in its middle on the smallest terrains), turning by a
// golden angle from one to the next.
std::vector<std::array<float, 4>> links(int cells, float r, int n) {
  std::vector<std::array<float, 4>> out;
  const auto at = positions(cells, r, n);
  const float side = cells * kSide, middle = side / 2, h = kLink / 2;
  const float room = middle - h - std::min(r + 2.0f, 0.45f * side),
              reach = middle - std::min(r + 2.0f, 0.45f * side);
  const float spread = reach > 0 ? std::clamp(room / reach, 0.0f, 1.0f) : 0.0f;
  for (int i = 0; i < n; ++i) {
    const float a = 2.39996f * static_cast<float>(i);
    const float cx = middle + (at[static_cast<size_t>(i)][0] - middle) * spread;
    const float cy = middle + (at[static_cast<size_t>(i)][1] - middle) * spread;
    out.push_back({cx - h * std::cos(a), cy - h * std::sin(a), cx + h * std::cos(a), cy + h * std::sin(a)});
  }
  return out;
}

// Drops at the hole positions in turn; drop(facets, x, y, r) gives the height.
template <class Drop>
void hole_drops(benchmark::State& state, Drop drop) {
  const int cells = cells_of(state);
  const float r = static_cast<float>(state.range(1));
  const auto& facets = copy_for(cells, r);
  const auto at = positions(cells, r, 64);
  size_t k = 0;
  for (auto _ : state) {
    const auto& p = at[k++ % at.size()];
    benchmark::DoNotOptimize(drop(facets, p[0], p[1], r));
  }
  benchkit::report_reach(state, facets, at, r);
}

// Drops along the links in turn; drop(facets, link, r) gives the height.
template <class Drop>
void link_drops(benchmark::State& state, Drop drop) {
  const int cells = cells_of(state);
  const float r = static_cast<float>(state.range(1));
  const auto& facets = copy_for(cells, r);
  const auto l = links(cells, r, 16);
  size_t k = 0;
  for (auto _ : state) benchmark::DoNotOptimize(drop(facets, l[k++ % l.size()], r));
  state.SetItemsProcessed(state.iterations());
}

void BM_HoleDrop(benchmark::State& state) {
  hole_drops(state, [](const auto&, float x, float y, float) {
    float z = 0;
    drillcycle::dropbp(x, y, 0.0f, z);
    return z;
  });
}

void BM_HoleExact(benchmark::State& state) {
  hole_drops(state, [](const auto& facets, float x, float y, float r) {
    return testkit::exact_drop(facets, x, y, tool_of(r)).z;
  });
}

void BM_LinkDrop(benchmark::State& state) {
  link_drops(state, [](const auto&, const std::array<float, 4>& s, float) {
    float z = 0;
    drillcycle::dropbs(s[0], s[1], s[2], s[3], z, 1e6f, 0.0f);
    return z;
  });
}

void BM_LinkExact(benchmark::State& state) {
  link_drops(state, [](const auto& facets, const std::array<float, 4>& s, float r) {
    const int n = static_cast<int>(std::hypot(s[2] - s[0], s[3] - s[1]) / 0.1f) + 1;
    double best = testkit::kDropNothing;
    for (int i = 0; i <= n; ++i)
      best = std::max(best, testkit::exact_drop(facets, s[0] + (s[2] - s[0]) * i / n,
                                                s[1] + (s[3] - s[1]) * i / n, tool_of(r))
                                .z);
    return best;
  });
}

const bool registered = [] {
  struct Entry {
    const char* name;
    void (*fn)(benchmark::State&);
    bool milliseconds;
  } entries[] = {{"BM_HoleDrop", BM_HoleDrop, false},
                 {"BM_HoleExact", BM_HoleExact, false},
                 {"BM_LinkDrop", BM_LinkDrop, false},
                 {"BM_LinkExact", BM_LinkExact, true}};
  for (int facets : {512, 2048, 8192, 32768, 49928})
    for (int r : {1, 3, 8})
      for (const Entry& e : entries) {
        auto* b = benchmark::RegisterBenchmark(e.name, e.fn)->Args({facets, r});
        if (e.milliseconds) b->Unit(benchmark::kMillisecond);
      }
  return true;
}();

}  // namespace
