#pragma once
// What the benchmarks over a polyline base share: a fresh work zone applied to the process,
// pseudo-random positions over a terrain, and the number of facets within a tool's reach of
// them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "sys/environment.h"
#include "tests/support/cam_fixtures.h"
#include "tests/support/part_model_fixtures.h"
#include "tests/support/zone_sandbox.h"

namespace benchkit {

// A new work zone in millimetres whose environment is this process's.
inline std::unique_ptr<testkit::ZoneSandbox> fresh_zone() {
  auto box = std::make_unique<testkit::ZoneSandbox>();
  testkit::write_minimal_environment(*box);
  box->set_env("KVNUNITS", "mm");
  box->apply_env_here();
  sys::reset_environment_state();
  return box;
}

// n positions in the square [margin, side - margin]^2, the same in every run for a seed.
inline std::vector<std::array<float, 2>> spread_positions(float side, float margin, int n,
                                                          std::uint32_t seed) {
  std::vector<std::array<float, 2>> p;
  std::uint32_t s = seed;
  for (int i = 0; i < n; ++i) {
    s = s * 1664525u + 1013904223u;
    const float u = static_cast<float>(s >> 8) / 16777216.0f;
    s = s * 1664525u + 1013904223u;
    const float v = static_cast<float>(s >> 8) / 16777216.0f;
    p.push_back({margin + (side - 2 * margin) * u, margin + (side - 2 * margin) * v});
  }
  return p;
}

// The mean number of facets whose box meets the disc of radius reach around the positions,
// counted once per base size and reach.
inline double facets_in_reach(const std::vector<testkit::BaseFacet>& facets,
                              const std::vector<std::array<float, 2>>& at, float reach) {
  static std::map<std::pair<size_t, float>, double> counted;
  const auto key = std::make_pair(facets.size(), reach);
  if (const auto it = counted.find(key); it != counted.end()) return it->second;
  double total = 0;
  for (const auto& p : at)
    for (const testkit::BaseFacet& f : facets) {
      float x0 = 1e30f, x1 = -1e30f, y0 = 1e30f, y1 = -1e30f;
      for (const auto& q : f.points)
        x0 = std::min(x0, q.x), x1 = std::max(x1, q.x), y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
      const float dx = std::max({x0 - p[0], 0.0f, p[0] - x1}), dy = std::max({y0 - p[1], 0.0f, p[1] - y1});
      if (dx * dx + dy * dy <= reach * reach) total += 1;
    }
  return counted[key] = total / static_cast<double>(at.size());
}

// Items are drops; `in_reach` the facets in reach of the tool at the positions, `per_facet` the
// time of a drop over them.
inline void report_reach(benchmark::State& state, const std::vector<testkit::BaseFacet>& facets,
                         const std::vector<std::array<float, 2>>& at, float reach) {
  const double in_reach = facets_in_reach(facets, at, reach);
  state.SetItemsProcessed(state.iterations());
  state.counters["in_reach"] = in_reach;
  state.counters["per_facet"] = benchmark::Counter(static_cast<double>(state.iterations()) * in_reach,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace benchkit
