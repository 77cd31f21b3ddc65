// Existence tests list the whole directory and match every name as a pattern, so their cost
// grows linearly with the number of entries. The baseline is a plain read of the same
// directory, measured in the same run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/os_bridge.h"
#include "sys/directories.h"

namespace {

namespace fs = std::filesystem;

struct Dir {
  fs::path path;
  explicit Dir(int entries) {
    char templ[] = "/tmp/kvn_bench_XXXXXX";
    path = ::mkdtemp(templ);
    for (int i = 0; i < entries; ++i) std::fclose(std::fopen((path / ("outil" + std::to_string(i) + ".res")).c_str(), "w"));
  }
  ~Dir() { fs::remove_all(path); }
};

void BM_FileExists(benchmark::State& state) {
  Dir d(static_cast<int>(state.range(0)));
  std::string name = platform::system_path(d.path.string()) + "\\OUTIL7.RES";
  for (auto _ : state) benchmark::DoNotOptimize(sys::file_exists(name));
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
}

void BM_PlainListing(benchmark::State& state) {
  Dir d(static_cast<int>(state.range(0)));
  std::string name = platform::system_path(d.path.string());
  for (auto _ : state) benchmark::DoNotOptimize(platform::list_directory(name).size());
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_FileExists)->RangeMultiplier(4)->Range(16, 4096)->Complexity();
BENCHMARK(BM_PlainListing)->RangeMultiplier(4)->Range(16, 4096)->Complexity();

}  // namespace
