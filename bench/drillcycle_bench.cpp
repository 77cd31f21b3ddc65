// The drilling generator over N holes at fixed pseudo-random positions in a square of 1000 mm,
// plain drilling, no tool drops (the zone's part check switch is set). Each run is measured
// beside a baseline in the same run: the same tool path (the same moves of every hole in the
// same order) written line by line into a tool path file, the least any generator costs.
//  - BM_DrillHoles: drill_holes, which visits the holes in nearest-neighbour order (a search
//    over every hole left per hole, so quadratic in N); items are holes.
//  - BM_WriteToolpath: the same tool path written from a table of its moves; items are holes.
// Both copy the hole table first, as drill_holes marks the holes it visits.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "drillcycle/cycle_generators.h"
#include "drillcycle/drill_job.h"
#include "drillcycle/pass_files.h"
#include "sys/environment.h"
#include "sys/tool_names.h"
#include "tests/support/cam_fixtures.h"
#include "tests/support/drill_fixtures.h"
#include "tests/support/zone_sandbox.h"

namespace {

struct Zone {
  std::unique_ptr<testkit::ZoneSandbox> box;
  Zone() : box(std::make_unique<testkit::ZoneSandbox>()) {
    testkit::write_minimal_environment(*box);
    box->set_env("KVNUNITS", "mm");
    box->apply_env_here();
    sys::reset_environment_state();
    testkit::KeyedStoreFile().put_int("CN", 1).write(box->zone() / "zone.inf");
  }
};

Zone& zone() {
  static Zone z;
  return z;
}

drillcycle::DrillJob plain_job() {
  drillcycle::DrillJob j;
  j.numtool = 1;
  j.radius = 2;
  j.approach = 1;
  j.clearance = 5;
  j.top_z = 10;
  j.safe_z = 15;
  j.cycle_type = drillcycle::kPlainDrilling;
  return j;
}

drillcycle::HoleTable holes(int n) {
  std::mt19937 random(12345);
  std::uniform_real_distribution<float> at(0.0f, 1000.0f);
  drillcycle::HoleTable table;
  for (int i = 0; i < n; ++i) table.push_back({at(random), at(random), 10, 4});
  return table;
}

void BM_DrillHoles(benchmark::State& state) {
  zone();
  const auto table = holes(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto job = plain_job();
    auto copy = table;
    drillcycle::drill_holes(job, copy);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_WriteToolpath(benchmark::State& state) {
  zone();
  const auto table = holes(static_cast<int>(state.range(0)));
  // The tool path of the generator, read back as the moves to write.
  auto job = plain_job();
  auto copy = table;
  drillcycle::drill_holes(job, copy);
  const auto path = testkit::parse_toolpath(zone().box->read(zone().box->zone() / "outil1.res"));
  if (!path.ok) state.SkipWithError("no tool path");
  const std::string name = sys::tool_file_path(1, ".res");
  for (auto _ : state) {
    auto again = table;
    benchmark::DoNotOptimize(again.data());
    drillcycle::MoveFile out = drillcycle::open_toolpath(name);
    drillcycle::write_res_header(out, 2);
    for (const auto& m : path.moves) drillcycle::write_res_move(out, m.x, m.y, m.z, m.code);
    drillcycle::close_toolpath(out);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void Counts(benchmark::internal::Benchmark* b) {
  for (int n : {100, 300, 1000, 3000, 10000}) b->Arg(n);
  b->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_DrillHoles)->Apply(Counts);
BENCHMARK(BM_WriteToolpath)->Apply(Counts);
