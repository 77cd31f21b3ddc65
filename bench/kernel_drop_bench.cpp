// The projection kernel's single-point drop (the drop of the drilling generators) against the
// number of elements it holds, beside a brute-force drop over the same tool centres in the
// same run. The part is a wavy surface z = sin(x / 7) cos(y / 5) over a square of N cells of
// 1 mm, given either as N grid blocks of 3 x 3 nodes (one patch each) or as N polyline blocks
// of one closed contour round each cell at its centre's height (one strip each). A ball of
// radius 2; drops at fixed pseudo-random places over the square; items are drops.
//  - BM_KernelDrop/<kind>/<N>: kernel_point_drop (kind 0 grids, 1 polylines). Every drop
//    asks the bin index for the elements that can meet its segment, cuts those under it, then
//    samples the profile along 1.4 mm: nearly constant in N.
//  - BM_BruteDrop/<kind>/<N>: the height under the same place from every cell of every grid
//    (its two triangles) or from every contour's crossings with the drop's plane, with no box
//    to skip any: linear in the number of nodes.
// The elements are built in memory (set_kernel_tool and the list readers over generated
// records), so no file is read in the timed loop or before it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "drillcycle/kernel_setup.h"
#include "drillcycle/kernel_tables.h"
#include "drillcycle/segment_drop.h"
#include "sys/status_codes.h"

namespace {

struct P3 {
  float x, y, z;
};

double height(double x, double y) { return std::sin(x / 7) * std::cos(y / 5); }
void normal(double x, double y, float n[3]) {
  const double gx = std::cos(x / 7) / 7 * std::cos(y / 5), gy = -std::sin(x / 7) * std::sin(y / 5) / 5;
  const double l = std::sqrt(gx * gx + gy * gy + 1);
  n[0] = static_cast<float>(-gx / l);
  n[1] = static_cast<float>(-gy / l);
  n[2] = static_cast<float>(1 / l);
}

// The part of N cells, its records for the kernel and its tool centres for the brute force.
struct Part {
  int side = 0;
  std::vector<P3> records;
  std::vector<std::vector<P3>> centres;  // per element: 9 grid nodes row by row, or a contour
  std::vector<std::pair<float, float>> places;
};

constexpr float kCorner = 2.0f;

Part make_part(int kind, int n) {
  Part part;
  part.side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
  int made = 0;
  for (int j = 0; j < part.side && made < n; ++j) {
    for (int i = 0; i < part.side && made < n; ++i, ++made) {
      std::vector<P3> nodes;
      part.records.push_back({kind == 0 ? 1.0f : 2.0f, 0, 0});
      if (kind == 0) {
        part.records.push_back({3, 3, 0});
        for (int r = 0; r < 3; ++r)
          for (int c = 0; c < 3; ++c) nodes.push_back({i + 0.5f * c, j + 0.5f * r, 0});
      } else {
        part.records.push_back({5, 0, 0});
        for (auto [dx, dy] : {std::pair{0.f, 0.f}, {1.f, 0.f}, {1.f, 1.f}, {0.f, 1.f}, {0.f, 0.f}}) nodes.push_back({i + dx, j + dy, 0});
      }
      const float level = static_cast<float>(height(i + 0.5, j + 0.5));
      for (P3& p : nodes) {
        p.z = kind == 0 ? static_cast<float>(height(p.x, p.y)) : level;
        float nn[3];
        if (kind == 0) {
          normal(p.x, p.y, nn);
        } else {
          nn[0] = nn[1] = 0;
          nn[2] = 1;
        }
        part.records.push_back(p);
        part.records.push_back({nn[0], nn[1], nn[2]});
        float q[3] = {p.x, p.y, p.z};
        drillcycle::tool_centre_point(q, nn, kCorner, 0.0f, 1.0f);
        p = {q[0], q[1], q[2]};
      }
      if (kind == 1) part.records.push_back({0, 0, 0});
      part.centres.push_back(nodes);
    }
  }
  part.records.push_back({99998, 0, 0});
  std::mt19937 random(4711);
  std::uniform_real_distribution<float> at(1.0f, static_cast<float>(part.side) - 1.0f);
  for (int k = 0; k < 64; ++k) part.places.push_back({at(random), at(random)});
  return part;
}

void load(const Part& part) {
  drillcycle::reset_kernel();
  drillcycle::set_kernel_tool(kCorner, kCorner, 0, -99999, 0, 0);
  drillcycle::kernel_tool().window = {-1e6f, 1e6f, -1e6f, 1e6f};
  const drillcycle::ListRecordReader read = [&part](int r, float& x, float& y, float& z) {
    if (r < 1 || r > static_cast<int>(part.records.size())) return sys::kNotFound;
    const P3& p = part.records[static_cast<std::size_t>(r - 1)];
    x = p.x;
    y = p.y;
    z = p.z;
    return 0;
  };
  drillcycle::read_face_list(read, 1, 0.0f, 1.0f);
  drillcycle::start_point_pieces();
}

// The highest tool centre over (x, y): every triangle of every grid cell containing it.
float brute_grid(const Part& part, float x, float y) {
  float best = -99999.0f;
  auto triangle = [&](const P3& a, const P3& b, const P3& c) {
    const float d = (b.y - c.y) * (a.x - c.x) + (c.x - b.x) * (a.y - c.y);
    if (d == 0) return;
    const float l1 = ((b.y - c.y) * (x - c.x) + (c.x - b.x) * (y - c.y)) / d;
    const float l2 = ((c.y - a.y) * (x - c.x) + (a.x - c.x) * (y - c.y)) / d;
    const float l3 = 1 - l1 - l2;
    if (l1 < 0 || l2 < 0 || l3 < 0) return;
    best = std::max(best, l1 * a.z + l2 * b.z + l3 * c.z);
  };
  for (const auto& g : part.centres) {
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < 2; ++c) {
        const P3 &a = g[static_cast<std::size_t>(3 * r + c)], &b = g[static_cast<std::size_t>(3 * r + c + 1)];
        const P3 &d = g[static_cast<std::size_t>(3 * r + c + 3)], &e = g[static_cast<std::size_t>(3 * r + c + 4)];
        triangle(a, b, e);
        triangle(a, e, d);
      }
  }
  return best;
}

// The highest contour whose crossings with the plane of the drop (direction (1, 1)) pair into
// an interval over (x, y).
float brute_contours(const Part& part, float x, float y) {
  const float s = std::sqrt(0.5f);
  const float u0 = s * (x - y), v0 = s * (x + y);
  float best = -99999.0f;
  std::vector<float> v;
  for (const auto& c : part.centres) {
    v.clear();
    for (std::size_t k = 0; k + 1 < c.size(); ++k) {
      const float ua = s * (c[k].x - c[k].y), ub = s * (c[k + 1].x - c[k + 1].y);
      if ((ua - u0) * (ub - u0) >= 0) continue;
      const float t = (u0 - ua) / (ub - ua);
      v.push_back(s * (c[k].x + c[k].y) + t * (s * (c[k + 1].x + c[k + 1].y) - s * (c[k].x + c[k].y)));
    }
    std::sort(v.begin(), v.end());
    for (std::size_t k = 0; k + 1 < v.size(); k += 2)
      if (v[k] <= v0 && v0 <= v[k + 1]) best = std::max(best, c[0].z);
  }
  return best;
}

void BM_KernelDrop(benchmark::State& state) {
  const Part part = make_part(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  load(part);
  std::size_t k = 0;
  double sum = 0;
  for (auto _ : state) {
    const auto [x, y] = part.places[k++ % part.places.size()];
    const float z = drillcycle::kernel_point_drop(x, y);
    sum += z;
    benchmark::DoNotOptimize(z);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["elements"] = drillcycle::patch_count() + drillcycle::strip_count();
  // How far the kernel's answer lies from the brute force's where both find the part (a
  // check, not a figure).
  double worst = 0;
  for (auto [x, y] : part.places) {
    const float b = state.range(0) == 0 ? brute_grid(part, x, y) : brute_contours(part, x, y);
    const float z = drillcycle::kernel_point_drop(x, y);
    if (b > -90000.0f && z < 90000.0f) worst = std::max(worst, std::fabs(static_cast<double>(z) - b));
  }
  state.counters["max_diff"] = worst;
  benchmark::DoNotOptimize(sum);
  drillcycle::reset_kernel();
}

void BM_BruteDrop(benchmark::State& state) {
  const Part part = make_part(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  std::size_t k = 0;
  for (auto _ : state) {
    const auto [x, y] = part.places[k++ % part.places.size()];
    const float z = state.range(0) == 0 ? brute_grid(part, x, y) : brute_contours(part, x, y);
    benchmark::DoNotOptimize(z);
  }
  state.SetItemsProcessed(state.iterations());
}

void sizes(benchmark::internal::Benchmark* b) {
  for (int kind : {0, 1})
    for (int n : {500, 2000, 5000, 20000, 50000}) b->Args({kind, n});
}

BENCHMARK(BM_KernelDrop)->Apply(sizes);
BENCHMARK(BM_BruteDrop)->Apply(sizes);

}  // namespace
