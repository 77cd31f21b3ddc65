// rolandpost on large NC programs: the conversion of one file of N lines (decoding, the speed
// and move commands, the command file written through a temporary file and renamed) beside a
// baseline that reads the same NC bytes and writes the same command bytes with the C library in
// the same run. Both grow linearly with N; items per second are NC lines per second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/same_bytes_baseline.h"
#include "utils/rolandpost/roland_post.h"

namespace {

namespace fs = std::filesystem;

struct Scratch {
  fs::path dir;
  Scratch() {
    char templ[] = "/tmp/kvn_roland_bench_XXXXXX";
    dir = ::mkdtemp(templ);
  }
  ~Scratch() { fs::remove_all(dir); }
  std::string file(const char* leaf) const { return (dir / leaf).string(); }
};

// A pocketing program: moves over a 200 x 150 area at a few depths and feeds, a comment line
// every 50 lines.
void write_program(const std::string& name, int lines) {
  std::ofstream out(name, std::ios::binary);
  char line[96];
  for (int i = 0; i < lines; ++i) {
    if (i % 50 == 0) {
      out << "(pass " << i / 50 << ")\r\n";
      continue;
    }
    std::snprintf(line, sizeof line, "N%d G%d X%.3f Y%.3f Z%.2f F%d\r\n", i, i % 17 == 0 ? 0 : 1,
                  (i * 37 % 20000) * 0.01, (i * 53 % 15000) * 0.01, -0.5 * (i % 7), 5 + i % 13);
    out << line;
  }
}

void BM_ConvertFile(benchmark::State& state) {
  Scratch s;
  const int n = static_cast<int>(state.range(0));
  write_program(s.file("part.iso"), n);
  for (auto _ : state)
    if (!rolandpost::convert_file(s.file("part.iso"), s.file("part.rol"), {})) state.SkipWithError("failed");
  state.counters["rol_bytes"] = static_cast<double>(fs::file_size(s.file("part.rol")));
  state.SetItemsProcessed(state.iterations() * n);
  state.SetComplexityN(n);
}

void BM_ReadWriteSameBytes(benchmark::State& state) {
  Scratch s;
  const int n = static_cast<int>(state.range(0));
  write_program(s.file("part.iso"), n);
  rolandpost::convert_file(s.file("part.iso"), s.file("part.rol"), {});
  const std::size_t out_bytes = fs::file_size(s.file("part.rol"));
  for (auto _ : state)
    benchmark::DoNotOptimize(read_and_write_same_bytes(s.file("part.iso"), s.file("copy.rol"), out_bytes));
  state.SetItemsProcessed(state.iterations() * n);
  state.SetComplexityN(n);
}

}  // namespace

BENCHMARK(BM_ConvertFile)->RangeMultiplier(8)->Range(1 << 10, 1 << 19)->Complexity(benchmark::oN);
BENCHMARK(BM_ReadWriteSameBytes)->RangeMultiplier(8)->Range(1 << 10, 1 << 19)->Complexity(benchmark::oN);
