// The unit I/O runtime on the files the suite writes most: toolpath lines through the format
// "(3F10.3,I6)", point records in the segmented layout, and list-directed point lines read
// back. Each grows linearly with the number of lines or records N; its baseline is the C
// library doing the same job on the same bytes in the same run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/unit_io.h"

namespace {

namespace fs = std::filesystem;

// A directory of its own for one benchmark run, held by the object's lifetime: mkdtemp replaces
// the X's in templ with a unique suffix, hence the writable array. Copying one would have two
// destructors removing the same directory.
struct Scratch {
  fs::path dir;
  Scratch() {
    char templ[] = "/tmp/kvn_unitio_bench_XXXXXX";
    dir = ::mkdtemp(templ);
  }
  // Takes whatever is still inside along, such as the pt.res that the read benchmarks leave there.
  ~Scratch() { fs::remove_all(dir); }
  std::string file(const char* leaf) const { return (dir / leaf).string(); }
};

// Repeats every 1000 indices and runs from 0.0625 to 124.9375 (i = 999). All values are multiples
// of 1/16, so a float holds them exactly, and at most seven characters are printed with three
// decimals.
float coord(int i) { return static_cast<float>(i % 1000) * 0.125f + 0.0625f; }

void BM_FormattedLines(benchmark::State& state) {
  Scratch s;
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    platform::open_unit(17, s.file("sec.res"));
    for (int i = 0; i < n; ++i)
      platform::write_fmt(17, "(3F10.3,I6)", {coord(i), coord(i + 7), coord(i + 13), -1003});
    // Removing the file here makes each iteration create it anew, so creation and removal are part
    // of the measured time, as in the printf baseline.
    platform::close_unit(17, platform::CloseStatus::remove);
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.SetComplexityN(n);
}

void BM_FormattedLinesPrintf(benchmark::State& state) {
  Scratch s;
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    std::FILE* f = std::fopen(s.file("sec.res").c_str(), "wb");
    // A line is 3 x 10 + 6 characters plus CR and LF, 38 bytes, so 512 lines make 19456 bytes.
    for (int i = 0; i < n; ++i)
      std::fprintf(f, "%10.3f%10.3f%10.3f%6d\r\n", coord(i), coord(i + 7), coord(i + 13), -1003);
    std::fclose(f);
    std::remove(s.file("sec.res").c_str());
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.SetComplexityN(n);
}

// One item is a record both written and read back, since the two loops run over the same unit
// within each iteration.
void BM_SegmentedRecords(benchmark::State& state) {
  Scratch s;
  const int n = static_cast<int>(state.range(0));
  platform::OpenSpec unf{platform::OpenStatus::unknown, platform::Access::sequential,
                         platform::Form::unformatted, 0};
  for (auto _ : state) {
    platform::open_unit(11, s.file("outil.xxx"), unf);
    for (int i = 0; i < n; ++i) platform::write_unf(11, {coord(i), coord(i + 1), 0.0f});
    platform::rewind_unit(11);
    float x, y, z;
    for (int i = 0; i < n; ++i) platform::read_unf(11, {x, y, z});
    // Only the last record's values are still held here; using them keeps the reads' results alive
    // for the optimizer.
    benchmark::DoNotOptimize(x + y + z);
    platform::close_unit(11, platform::CloseStatus::remove);
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.SetComplexityN(n);
}

void BM_SegmentedRecordsStdio(benchmark::State& state) {
  Scratch s;
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    std::FILE* f = std::fopen(s.file("outil.xxx").c_str(), "w+b");
    std::fputc(0x4B, f);
    for (int i = 0; i < n; ++i) {
      float v[3] = {coord(i), coord(i + 1), 0.0f};
      // The 12 is the payload's length, three floats of 4 bytes, and stands before and after it. A
      // record thus takes 14 bytes and the whole file 14 n + 2, or 7170 for n = 512.
      std::fputc(12, f);
      std::fwrite(v, 4, 3, f);
      std::fputc(12, f);
    }
    std::fputc(0x82, f);
    // C requires a repositioning between writing and reading on a stream opened for update; this
    // one also flushes the records.
    std::rewind(f);
    // Skips the leading 0x4B, so that the loop starts at a length byte. The closing 0x82 is left
    // unread.
    std::fgetc(f);
    float v[3];
    for (int i = 0; i < n; ++i) {
      std::fgetc(f);
      if (std::fread(v, 4, 3, f) != 3) break;
      std::fgetc(f);
    }
    benchmark::DoNotOptimize(v[0] + v[1] + v[2]);
    std::fclose(f);
    std::remove(s.file("outil.xxx").c_str());
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.SetComplexityN(n);
}

// Called before the timed loop, so that only reading is measured. The widths leave at least three
// blanks before each coordinate and one before the code, which is what separates the values for
// both readers.
void write_points(const std::string& name, int n) {
  std::FILE* f = std::fopen(name.c_str(), "wb");
  for (int i = 0; i < n; ++i)
    std::fprintf(f, "%10.3f%10.3f%10.3f%6d\r\n", coord(i), coord(i + 7), coord(i + 13), -1003);
  std::fclose(f);
}

void BM_ListDirectedRead(benchmark::State& state) {
  Scratch s;
  const int n = static_cast<int>(state.range(0));
  write_points(s.file("pt.res"), n);
  for (auto _ : state) {
    platform::open_unit(20, s.file("pt.res"), {platform::OpenStatus::old_file});
    float x, y, z;
    int code;
    for (int i = 0; i < n; ++i) platform::read_list(20, {x, y, z, code});
    benchmark::DoNotOptimize(x + y + z + static_cast<float>(code));
    // Closed without the remove status, unlike the writing benchmarks: the next iteration opens
    // the same file as an existing one.
    platform::close_unit(20);
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.SetComplexityN(n);
}

void BM_ListDirectedReadScanf(benchmark::State& state) {
  Scratch s;
  const int n = static_cast<int>(state.range(0));
  write_points(s.file("pt.res"), n);
  for (auto _ : state) {
    std::FILE* f = std::fopen(s.file("pt.res").c_str(), "rb");
    float x, y, z;
    int code;
    // The conversions skip leading white space, so the CR and LF of one line are consumed by the
    // first %f of the next.
    for (int i = 0; i < n; ++i)
      if (std::fscanf(f, "%f %f %f %d", &x, &y, &z, &code) != 4) break;
    benchmark::DoNotOptimize(x + y + z + static_cast<float>(code));
    std::fclose(f);
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.SetComplexityN(n);
}

}  // namespace

// The sizes are 512, 4096 and 32768; the linear fit takes them from SetComplexityN.
BENCHMARK(BM_FormattedLines)->RangeMultiplier(8)->Range(512, 32768)->Complexity(benchmark::oN);
BENCHMARK(BM_FormattedLinesPrintf)->RangeMultiplier(8)->Range(512, 32768)->Complexity(benchmark::oN);
BENCHMARK(BM_SegmentedRecords)->RangeMultiplier(8)->Range(512, 32768)->Complexity(benchmark::oN);
BENCHMARK(BM_SegmentedRecordsStdio)->RangeMultiplier(8)->Range(512, 32768)->Complexity(benchmark::oN);
BENCHMARK(BM_ListDirectedRead)->RangeMultiplier(8)->Range(512, 32768)->Complexity(benchmark::oN);
BENCHMARK(BM_ListDirectedReadScanf)->RangeMultiplier(8)->Range(512, 32768)->Complexity(benchmark::oN);
