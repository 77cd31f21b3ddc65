// Fuzz target for the entity file reader: any bytes as a boundary file, sampled into points
// as the band program reads $TMP/c0, and read again entity by entity with the block readers
// (composite curves and surfaces included), each block curve or surface evaluated and freed.
// A read error is the reader's own stop; whatever the bytes, nothing may crash, hang or leak.
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "bandraster/band_run.h"
#include "bandraster/curve_sampler.h"
#include "bandraster/entity_eval.h"
#include "bandraster/entity_reader.h"
#include "bandraster/entity_stops.h"
#include "bandraster/entity_store.h"
#include "bandraster/surface_eval.h"
#include "platform/unit_io.h"
#include "tests/support/fuzz_installation.h"

namespace {

struct Stopped : std::runtime_error {
  using std::runtime_error::runtime_error;
};

void throwing_stop(const std::string& what) { throw Stopped(what); }

std::string fuzz_file;

void setup() {
  const std::string dir = testkit::make_fuzz_installation("[var]\n[path]\nENV =\n", true);
  fuzz_file = dir + "/c0";
  bandraster::set_entity_stop_hook(throwing_stop);
  // The readers show offending lines on the console; the fuzzer reports on standard error.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::perror("stdout");
}

void evaluate_block(int a) {
  const int type = bandraster::btbtyp(a);
  if (type == bandraster::kTypeRevolution || type == bandraster::kTypeRuled) {
    for (int k = 0; k <= 4; ++k)
      for (int j = 0; j <= 2; ++j) bandraster::evsurf(a, static_cast<float>(k) / 4.0f, static_cast<float>(j), j == 0, true);
    return;
  }
  float t0 = 0, t1 = 1;
  bandraster::block_range(a, t0, t1);
  if (type == bandraster::kTypeComposite) t0 = 0, t1 = bandraster::store_word(a + 3);
  for (int k = 0; k <= 4; ++k) bandraster::evcrb(a, t0 + (t1 - t0) * static_cast<float>(k) / 4.0f);
}

void read_blocks() {
  constexpr int unit = 21;
  if (platform::open_unit(unit, fuzz_file, {platform::OpenStatus::old_file}, platform::Handle::all) != 0) return;
  for (int entity = 0; entity < 200; ++entity) {
    int count = 0, rows = 0, type = 0, end = 0;
    float value = 0.0f;
    bandraster::litete(unit, count, rows, type, value, end);
    if (end != 0) break;
    int a = 0;
    if (type == bandraster::kTypeRevolution || type == bandraster::kTypeRuled)
      a = bandraster::lisrfa(unit, type, value);
    else if (type == bandraster::kTypeComposite)
      a = bandraster::liccmp(unit, count);
    else
      a = bandraster::licorb(unit, count, rows, type, value);
    if (a > 0) {
      evaluate_block(a);
      bandraster::libblc(a);
    } else {
      for (float t : {0.0f, 0.5f, 1.0f}) bandraster::crbxyz(type, t);
    }
  }
}

void forget() {
  platform::close_all_units();
  bandraster::reset_entity_store();
  bandraster::reset_current_curve();
  bandraster::reset_surface_eval();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  if (fuzz_file.empty()) setup();
  std::FILE* f = std::fopen(fuzz_file.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  try {
    std::vector<bandraster::CurvePoint> points;
    bandraster::trtcrv(1.0f, fuzz_file, bandraster::kBoundaryCapacity, points, 0.01f);
  } catch (const Stopped&) {
  }
  forget();
  try {
    read_blocks();
  } catch (const Stopped&) {
  }
  forget();
  return 0;
}
