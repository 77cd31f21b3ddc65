// pathclip on large pass files: the clipping driver (pass file read record by record, the
// crossings of each line with the contours, the kept pieces written to $TMP/outil.xxx) beside a
// baseline that reads the same pass file bytes and writes the same output bytes with the C
// library in the same run. Arguments: the number of passes (lines of constant X, 64 points
// each) and the number of contour sides (a ring of two polygons). Both grow linearly with the
// passes; the clipping also with the sides (every line is cut with every side). Items per
// second are pass points per second.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/same_bytes_baseline.h"
#include "platform/unit_io.h"
#include "utils/pathclip/clip_program.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPointsPerPass = 64;

struct Scratch {
  fs::path dir;
  Scratch() {
    char templ[] = "/tmp/kvn_pathclip_bench_XXXXXX";
    dir = ::mkdtemp(templ);
    ::setenv("KVNTMPDIR", dir.c_str(), 1);
  }
  ~Scratch() { fs::remove_all(dir); }
  std::string file(const char* leaf) const { return (dir / leaf).string(); }
};

// A ring: an outer polygon of radius 45 and an inner one of radius 15, sides / 2 sides each.
pathclip::Contours ring(int sides) {
  pathclip::Contours c;
  for (float radius : {45.0f, 15.0f}) {
    const int n = sides / 2;
    for (int k = 0; k <= n; ++k) {
      const double a = 2.0 * M_PI * (k % n) / n;
      c.x.push_back(static_cast<float>(radius * std::cos(a)));
      c.y.push_back(static_cast<float>(radius * std::sin(a)));
    }
    c.ends.push_back(static_cast<int>(c.x.size()));
  }
  return c;
}

void write_passes(const std::string& name, int passes) {
  platform::open_unit(30, name, {.status = platform::OpenStatus::unknown, .form = platform::Form::unformatted});
  platform::write_unf(30, {1.0f, 0, 0});
  for (int p = 0; p < passes; ++p) {
    const float x = -50.0f + 100.0f * (static_cast<float>(p) + 0.5f) / static_cast<float>(passes);
    platform::write_unf(30, {99999.0f, 99999.0f, 99999.0f});
    for (int i = 0; i < kPointsPerPass; ++i)
      platform::write_unf(30, {x, -50.0f + 100.0f * static_cast<float>(i) / (kPointsPerPass - 1), 0.1f * i});
    platform::write_unf(30, {99999.0f, 99999.0f, 99999.0f});
  }
  platform::close_unit(30);
}

void BM_ClipPassFile(benchmark::State& state) {
  Scratch s;
  const int passes = static_cast<int>(state.range(0));
  const pathclip::Contours contours = ring(static_cast<int>(state.range(1)));
  write_passes(s.file("pass"), passes);
  for (auto _ : state) pathclip::outil(contours, "pass");
  state.counters["out_bytes"] = static_cast<double>(fs::file_size(s.file("outil.xxx")));
  state.SetItemsProcessed(state.iterations() * passes * kPointsPerPass);
  state.SetComplexityN(passes);
}

void BM_ReadWriteSameBytes(benchmark::State& state) {
  Scratch s;
  const int passes = static_cast<int>(state.range(0));
  write_passes(s.file("pass"), passes);
  pathclip::outil(ring(static_cast<int>(state.range(1))), "pass");
  const std::size_t out_bytes = fs::file_size(s.file("outil.xxx"));
  for (auto _ : state)
    benchmark::DoNotOptimize(read_and_write_same_bytes(s.file("pass"), s.file("copy.xxx"), out_bytes));
  state.SetItemsProcessed(state.iterations() * passes * kPointsPerPass);
  state.SetComplexityN(passes);
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int passes : {256, 2048, 16384})
    for (int sides : {16, 256}) b->Args({passes, sides});
}

}  // namespace

BENCHMARK(BM_ClipPassFile)->Apply(Sizes);
BENCHMARK(BM_ReadWriteSameBytes)->Apply(Sizes);
