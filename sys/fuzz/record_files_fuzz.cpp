// Opens arbitrary bytes as a sequential and as a direct record file, reads through every
// reading path and appends in update mode: nothing may crash, hang, overrun or stay open.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sys/record_fields.h"
#include "sys/record_files.h"
#include "tests/support/fuzz_scratch.h"

namespace {

void write_file(const std::string& name, const std::uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(name.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

void read_fields() {
  char c[8];
  std::int32_t i[4];
  float r[4];
  double d[2];
  std::int16_t w[2];
  int l[2];
  for (int k = 0; k < 16; ++k) {
    int st = 0;
    st |= sys::fbgetcn(c);
    st |= sys::fbgetin(i);
    st |= sys::fbgetrn(r);
    st |= sys::fbgetdn(d);
    st |= sys::fbgetwn(w);
    st |= sys::fbgetln(l);
    st |= sys::fbgets(c);
    if (st == 0) break;
  }
}

void sequential(const std::string& name) {
  int unit = 0, st = 0;
  sys::fbopens(unit, name, 1, st);
  if (st == 0) {
    for (int k = 0; k < 64 && sys::fbrdn(unit, st) == 0; ++k) read_fields();
    for (int n = 1; n <= 8; ++n) {
      char status = 0, k0 = 0, k1 = 0, text[256];
      std::int32_t v[2];
      void* locs[] = {&status, &k0, &k1, text};
      sys::rwseq_read(unit, n, "001C 002C 001S ", st, locs);
      void* locs2[] = {&status, &k0, &k1, &v[0], &v[1]};
      sys::rwseq_read(unit, n, "001C 002C 002I ", st, locs2);
      int size = 0;
      sys::rwseq_value_size(unit, n, size);
      sys::RawRecord raw;
      sys::rwseq_raw(unit, n, raw);
    }
    sys::rwseq_end(unit, st);
    sys::fb_close(unit);
  }
  // Update mode walks to the end and appends: the bad file must be refused or stay readable.
  unit = 0;
  sys::fbopens(unit, name, 3, st);
  if (st == 0) {
    char status = ' ', k0 = 'Z', k1 = 'Z';
    const char* text = "fuzz";
    const void* locs[] = {&status, &k0, &k1, text};
    int n = 0;
    sys::rwseq_write(unit, n, "001C 002C 001S ", st, locs);
    n = 1;
    sys::rwseq_write(unit, n, "001C 002C 001S ", st, locs);
    sys::fbwrn(unit, st);  // appended after the chain the header names
    sys::fbputi(7);
    sys::fbputs("x");
    sys::fb_close(unit);
  }
}

void direct(const std::string& name, const char* layout) {
  int unit = 0, st = 0;
  sys::fbopend(unit, name, 1, layout, st);
  if (st != 0) return;
  sys::fbrdd(unit, 0, st);
  if (st == 0) read_fields();
  for (int n = 1; n <= 16 && sys::fbrdn(unit, st) == 0; ++n) read_fields();
  sys::fbrdd(unit, 3, st);
  sys::fb_close(unit);
  // Update mode: a record appended, one filled after a gap, record 0 rewritten.
  unit = 0;
  sys::fbopend(unit, name, 3, layout, st);
  if (st != 0) return;
  sys::fbwrn(unit, st);
  const std::int32_t i[2] = {1, 2};
  const float r[2] = {1.5f, 2.5f};
  sys::fbputin(i);
  sys::fbputrn(r);
  const long long gap = sys::fb_record_count(unit) + 3LL;
  sys::fbwrd(unit, static_cast<int>(std::min<long long>(gap, 2147483647)), st);
  sys::fbputc('c');
  sys::fbwrd(unit, 0, st);
  sys::fbputd(0.5);
  sys::fb_close(unit);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  static const char* layouts[] = {"15R", "1I", "2C,1I,3R", "1D,1W,1L"};
  static const std::string name = testkit::make_fuzz_dir("kvn_fuzz_records") + "/in.rec";
  write_file(name, data, size);
  sequential(name);
  write_file(name, data, size);
  direct(name, layouts[size % 4]);
  // Every close closes, whatever failed before it: a unit left open would hold its
  // descriptor for the rest of the run.
  if (sys::fb_open_count() != 0) std::abort();
  return 0;
}
