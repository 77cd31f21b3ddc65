// The stock height grid of the Z-level engine: creating and filling it, and sweeping cutter
// meshes through it. Each sweep is measured beside a baseline over the same nodes in the same
// run: a plain minimum of every node of the move's band with a constant, the least any
// lowering of those nodes must cost.
//  - BM_CreateFill / BM_PlainFill: nodes per second against the node count (the grid's bytes
//    and the resident memory after it are reported); both grow linearly.
//  - BM_SweepShort / BM_BandShort: a closed path of 250 segments of 0.5 mm; items are segments.
//  - BM_SweepLong / BM_BandLong: one straight 80 mm move; items are nodes of the band.
// Sweep arguments: shape (0 flat, 1 ball, 2 bull-nose with corner 0.3 r), radius, and the
// grid step as 1 / 2^k.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "zlevel/cutter_models.h"
#include "zlevel/stock_grid.h"

namespace {

using namespace zlevel;

double resident_mb() {
  long pages = 0, resident = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1e6;
}

void BM_CreateFill(benchmark::State& state) {
  const float side = static_cast<float>(std::sqrt(static_cast<double>(state.range(0))));
  double rss = 0;
  for (auto _ : state) {
    create_grid(1.0f, 0, side - 1, 0, side - 1, -1, -10.0f);
    fill_grid_box(5.0f);
    benchmark::DoNotOptimize(stock_grid().heights.get());
    rss = resident_mb();
    free_grid();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
  state.counters["grid_MB"] = 4.0 * static_cast<double>(state.range(0)) / 1e6;
  state.counters["rss_MB"] = rss;
}

void BM_PlainFill(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    std::unique_ptr<float[]> h(new float[n]);
    std::fill(h.get(), h.get() + n, -10.0f);
    std::fill(h.get(), h.get() + n, 5.0f);
    benchmark::DoNotOptimize(h.get());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_CreateFill)->RangeMultiplier(4)->Range(1 << 12, 1 << 24)->Complexity(benchmark::oN);
BENCHMARK(BM_PlainFill)->RangeMultiplier(4)->Range(1 << 12, 1 << 24)->Complexity(benchmark::oN);

// ---------------------------------------------------------------------------------------

struct Path {
  std::vector<float> xs, ys, zs;
};

Path short_path() {
  Path p;
  const int n = 250;  // 250 chords of about 0.5 mm on a circle of radius 20
  for (int k = 0; k <= n; ++k) {
    double a = 2 * M_PI * k / n;
    p.xs.push_back(static_cast<float>(20 * std::cos(a)));
    p.ys.push_back(static_cast<float>(20 * std::sin(a)));
    p.zs.push_back(0.0f);
  }
  return p;
}

Path long_path() { return Path{{-40.0f, 40.0f}, {-5.0f, 5.0f}, {0.0f, 0.0f}}; }

// Runs of nodes within r + step of each segment of the path: what the baseline lowers.
struct Span {
  int row, begin, end;
};

std::vector<Span> band(const Path& p, float r) {
  const StockGrid& g = stock_grid();
  const double reach = r + g.step;
  std::vector<Span> spans;
  for (size_t s = 0; s + 1 < p.xs.size(); ++s) {
    double x1 = p.xs[s], y1 = p.ys[s], x2 = p.xs[s + 1], y2 = p.ys[s + 1];
    int j0 = std::max(0, static_cast<int>(std::floor((std::min(y1, y2) - reach - g.oy) / g.step)));
    int j1 = std::min(g.height - 1, static_cast<int>(std::ceil((std::max(y1, y2) + reach - g.oy) / g.step)));
    for (int j = j0; j <= j1; ++j) {
      double y = g.oy + j * static_cast<double>(g.step);
      int begin = -1, end = -1;
      int i0 = std::max(0, static_cast<int>(std::floor((std::min(x1, x2) - reach - g.ox) / g.step)));
      int i1 = std::min(g.width - 1, static_cast<int>(std::ceil((std::max(x1, x2) + reach - g.ox) / g.step)));
      for (int i = i0; i <= i1; ++i) {
        double x = g.ox + i * static_cast<double>(g.step);
        double dx = x2 - x1, dy = y2 - y1, l2 = dx * dx + dy * dy;
        double t = l2 > 0 ? std::clamp(((x - x1) * dx + (y - y1) * dy) / l2, 0.0, 1.0) : 0.0;
        double ex = x - x1 - t * dx, ey = y - y1 - t * dy;
        if (ex * ex + ey * ey <= reach * reach) {
          if (begin < 0) begin = i;
          end = i + 1;
        }
      }
      if (begin >= 0) spans.push_back({j, begin, end});
    }
  }
  return spans;
}

long long band_nodes(const std::vector<Span>& spans) {
  long long n = 0;
  for (const Span& s : spans) n += s.end - s.begin;
  return n;
}

struct Setup {
  std::unique_ptr<CutterMesh> mesh;
  Path path;
  float radius;
};

Setup prepare(const benchmark::State& state, bool long_moves) {
  Setup s;
  int shape = static_cast<int>(state.range(0));
  s.radius = static_cast<float>(state.range(1));
  float step = 1.0f / static_cast<float>(1 << state.range(2));
  s.path = long_moves ? long_path() : short_path();
  auto [xmin, xmax] = std::minmax_element(s.path.xs.begin(), s.path.xs.end());
  auto [ymin, ymax] = std::minmax_element(s.path.ys.begin(), s.path.ys.end());
  create_grid(step, *xmin, *xmax, *ymin, *ymax, s.radius + 2, 10.0f);
  s.mesh = shape == 0   ? make_flat_cutter(s.radius, 20, 0.1f)
           : shape == 1 ? make_ball_cutter(s.radius, 20, 0.1f)
                        : make_bull_cutter(0.3f * s.radius, s.radius, 20, 0.1f);
  return s;
}

void sweep_bench(benchmark::State& state, bool long_moves) {
  Setup s = prepare(state, long_moves);
  Path& p = s.path;
  int n = static_cast<int>(p.xs.size());
  sweep_mesh_path(*s.mesh, n, p.xs.data(), p.ys.data(), p.zs.data());  // warm the pages
  double before = resident_mb();
  for (auto _ : state) {
    sweep_mesh_path(*s.mesh, n, p.xs.data(), p.ys.data(), p.zs.data());
    benchmark::ClobberMemory();
  }
  state.counters["rss_growth_MB"] = resident_mb() - before;
  state.counters["facets"] = s.mesh->nFacets;
  if (long_moves) {
    state.SetItemsProcessed(state.iterations() * band_nodes(band(p, s.radius)));
  } else {
    state.SetItemsProcessed(state.iterations() * (n - 1));
  }
  free_grid();
}

void band_bench(benchmark::State& state, bool long_moves) {
  Setup s = prepare(state, long_moves);
  std::vector<Span> spans = band(s.path, s.radius);
  const StockGrid& g = stock_grid();
  float* h = g.heights.get();
  const size_t w = static_cast<size_t>(g.width);
  for (auto _ : state) {
    for (const Span& sp : spans) {
      float* row = h + static_cast<size_t>(sp.row) * w;
      for (int i = sp.begin; i < sp.end; ++i) row[i] = std::min(row[i], -1.0f);
    }
    benchmark::ClobberMemory();
  }
  if (long_moves) {
    state.SetItemsProcessed(state.iterations() * band_nodes(spans));
  } else {
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(s.path.xs.size() - 1));
  }
  free_grid();
}

void BM_SweepShort(benchmark::State& state) { sweep_bench(state, false); }
void BM_BandShort(benchmark::State& state) { band_bench(state, false); }
void BM_SweepLong(benchmark::State& state) { sweep_bench(state, true); }
void BM_BandLong(benchmark::State& state) { band_bench(state, true); }

void sweep_args(benchmark::internal::Benchmark* b) {
  for (int shape : {0, 1, 2})
    for (int radius : {1, 5, 20, 50})
      for (int k : {0, 2, 4}) b->Args({shape, radius, k});
  b->ArgNames({"shape", "radius", "step_log2inv"})->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_SweepShort)->Apply(sweep_args);
BENCHMARK(BM_BandShort)->Apply(sweep_args);
BENCHMARK(BM_SweepLong)->Apply(sweep_args);
BENCHMARK(BM_BandLong)->Apply(sweep_args);

}  // namespace
