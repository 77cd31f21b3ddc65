// A whole run of the Z-level program over generated level streams: L levels of C square
// pockets (on a grid, 30 mm apart) of P points each, cut by a bull-nose of radius 3 (corner 1)
// with a stepover of 2.5, over a polyline base of 4 mm tiles: the part's top at 0 and the
// pockets' floors below the last level. No plunge
// point is given, so the first pocket of each level is entered by a ramp; the others are
// reached by links over the stock and the part.
//  - BM_Run: the level loop of the program as it runs (the stock grid made and filled, the
//    stream read, each level ordered, linked and written with its sweeps and tool heights,
//    the tool path closed); items are the points of the stream.
//  - BM_ReadAndWrite: the baseline in the same run: the same stream read level by level into
//    the contour model, and the same tool path written line by line through the same writer.
// Both are linear in L x C x P; the arguments are L, C, P.
// Where the run's time goes: the bench is linked with the stock grid's sweeps and queries and
// the tool heights wrapped (ld --wrap), and BM_Run reports their shares of its time, and the
// rest (ordering, linking, flattening, writing) over the baseline's time measured right after,
// all in the thread's CPU time.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <time.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cam/polyline_base.h"
#include "cam/tool_heights.h"
#include "sys/environment.h"
#include "sys/numbered_units.h"
#include "tests/support/cam_fixtures.h"
#include "tests/support/drill_fixtures.h"
#include "tests/support/level_stream_fixtures.h"
#include "tests/support/part_model_fixtures.h"
#include "tests/support/zone_sandbox.h"
#include "zlevel/contour_model.h"
#include "zlevel/cutter_models.h"
#include "zlevel/level_loading.h"
#include "zlevel/level_stream.h"
#include "zlevel/operation_settings.h"
#include "zlevel/operation_setup.h"
#include "zlevel/stock_grid.h"
#include "zlevel/toolpath_file.h"
#include "zlevel/zlevel_run.h"

// ---- Time spent in the services the run calls, through the linker's wrapping.

namespace {

struct Spent {
  double sweeps = 0, queries = 0, heights = 0;  // seconds
};
Spent spent;

// The thread's CPU time in seconds: the machine may be shared, and waiting is no cost of the run.
double cpu_seconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

class Timed {
 public:
  explicit Timed(double& into) : into_(into), start_(cpu_seconds()) {}
  ~Timed() { into_ += cpu_seconds() - start_; }

 private:
  double& into_;
  double start_;
};

}  // namespace

extern "C" {
void __real__ZN6zlevel10sweep_pathEiPKfS1_S1_i(int, const float*, const float*, const float*, int);
void __real__ZN6zlevel13sweep_segmentEffffffi(float, float, float, float, float, float, int);
float __real__ZN6zlevel16max_height_alongEfffff(float, float, float, float, float);
float __real__ZN6zlevel21max_height_under_toolEfff(float, float, float);
void __real__ZN3cam6zoutptEfffRfRi(float, float, float, float&, int&);
void __real__ZN3cam6zoutsgEfffffRfRSt6vectorINS_9ToolPointESaIS2_EERi(float, float, float, float, float, float&,
                                                                     std::vector<cam::ToolPoint>&, int&);

void __wrap__ZN6zlevel10sweep_pathEiPKfS1_S1_i(int n, const float* x, const float* y, const float* z, int c) {
  Timed t(spent.sweeps);
  __real__ZN6zlevel10sweep_pathEiPKfS1_S1_i(n, x, y, z, c);
}
void __wrap__ZN6zlevel13sweep_segmentEffffffi(float x1, float y1, float z1, float x2, float y2, float z2, int c) {
  Timed t(spent.sweeps);
  __real__ZN6zlevel13sweep_segmentEffffffi(x1, y1, z1, x2, y2, z2, c);
}
float __wrap__ZN6zlevel16max_height_alongEfffff(float x1, float y1, float x2, float y2, float r) {
  Timed t(spent.queries);
  return __real__ZN6zlevel16max_height_alongEfffff(x1, y1, x2, y2, r);
}
float __wrap__ZN6zlevel21max_height_under_toolEfff(float x, float y, float r) {
  Timed t(spent.queries);
  return __real__ZN6zlevel21max_height_under_toolEfff(x, y, r);
}
void __wrap__ZN3cam6zoutptEfffRfRi(float x, float y, float a, float& z, int& flag) {
  Timed t(spent.heights);
  __real__ZN3cam6zoutptEfffRfRi(x, y, a, z, flag);
}
void __wrap__ZN3cam6zoutsgEfffffRfRSt6vectorINS_9ToolPointESaIS2_EERi(float x1, float y1, float x2, float y2, float a,
                                                                     float& step, std::vector<cam::ToolPoint>& p,
                                                                     int& n) {
  Timed t(spent.heights);
  __real__ZN3cam6zoutsgEfffffRfRSt6vectorINS_9ToolPointESaIS2_EERi(x1, y1, x2, y2, a, step, p, n);
}
}

namespace {

constexpr float kRadius = 3, kCorner = 1, kStepover = 2.5f, kSpacing = 30, kHalfSide = 10;

struct Job {
  int levels = 0, contours = 0, points = 0;
  int side = 0;  // pockets per row
  std::string stream, toolpath;
  std::vector<testkit::ToolpathMove> moves;  // the tool path of one run
};

struct Bench {
  std::unique_ptr<testkit::ZoneSandbox> box;
  int cutter = -1;
  Job job;
  Bench() : box(std::make_unique<testkit::ZoneSandbox>()) {
    testkit::write_minimal_environment(*box);
    box->set_env("KVNUNITS", "mm");
    box->apply_env_here();
    sys::reset_environment_state();
    std::filesystem::current_path(box->root());  // the display files of the linking go there
    // The grid step of the tool and stepover, with which the cutter is prepared.
    zlevel::set_grid_step(zlevel::grid_step(zlevel::kGridStepSeed, kRadius, kStepover));
    cutter = zlevel::create_cutter(kCorner, kRadius, 100, 0.1f);
  }
};

Bench& bench() {
  static Bench b;
  return b;
}

std::string pocket_stream(int levels, int contours, int points, int side) {
  testkit::LevelStreamWriter s;
  const int per_side = points / 4;
  for (int l = 0; l < levels; ++l) {
    s.level(-1.0f - static_cast<float>(l), 1);
    for (int c = 0; c < contours; ++c) {
      const float cx = kSpacing * static_cast<float>(c % side + 1), cy = kSpacing * static_cast<float>(c / side + 1);
      const float corners[5][2] = {{cx - kHalfSide, cy - kHalfSide}, {cx + kHalfSide, cy - kHalfSide},
                                   {cx + kHalfSide, cy + kHalfSide}, {cx - kHalfSide, cy + kHalfSide},
                                   {cx - kHalfSide, cy - kHalfSide}};
      s.contour().status(1);
      for (int k = 0; k < 4; ++k)
        for (int i = 0; i < per_side; ++i) {
          const float a = static_cast<float>(i) / per_side, b = static_cast<float>(i + 1) / per_side;
          const float* p = corners[k];
          const float* q = corners[k + 1];
          s.curve({{p[0] + a * (q[0] - p[0]), p[1] + a * (q[1] - p[1])}, {p[0] + b * (q[0] - p[0]), p[1] + b * (q[1] - p[1])}});
        }
      s.tolerance(0.05f);
    }
    s.level_end();
  }
  return s.bytes();
}

// The settings, the stream and the polyline base of a job; the grid is made by each run.
void prepare(Job& job, int levels, int contours, int points) {
  Bench& b = bench();
  job = Job{};
  job.levels = levels, job.contours = contours, job.points = points;
  job.side = 1;
  while (job.side * job.side < contours) ++job.side;
  const int rows = (contours + job.side - 1) / job.side;
  const float width = kSpacing * static_cast<float>(job.side + 1), height = kSpacing * static_cast<float>(rows + 1);
  const float floor = -2.0f - static_cast<float>(levels);

  zlevel::OperationSettings& s = zlevel::operation_settings();
  s = zlevel::OperationSettings{};
  s.numtool = 1, s.corner_radius = kCorner, s.tool_radius = kRadius, s.stepover = kStepover;
  s.z_step = 1, s.ramp_angle = 3, s.safety_distance = 10, s.top_offset = 0.5f, s.grid_margin_extra = 1;
  s.lead_length = kStepover / 2, s.param20 = 2, s.param9 = 0.05f;
  s.xmin = 0, s.xmax = width, s.ymin = 0, s.ymax = height, s.zmin = floor, s.zmax = 0;
  s.top_z = 1.5f;
  s.cutter_index = b.cutter;

  // The part: its top at 0, the pockets (the tool centre's squares widened by the radius) down
  // to the floor.
  auto in_pocket = [&](float x, float y) {
    for (int c = 0; c < contours; ++c) {
      const float cx = kSpacing * static_cast<float>(c % job.side + 1), cy = kSpacing * static_cast<float>(c / job.side + 1);
      if (std::fabs(x - cx) < kHalfSide + kRadius && std::fabs(y - cy) < kHalfSide + kRadius) return true;
    }
    return false;
  };
  std::vector<testkit::BaseFacet> tiles;
  for (float y = 0; y < height; y += 4)
    for (float x = 0; x < width; x += 4) {
      const float z = in_pocket(x + 2, y + 2) ? floor : 0.0f;
      tiles.push_back(testkit::polygon_facet({{x, y, z}, {x + 4, y, z}, {x + 4, y + 4, z}, {x, y + 4, z}}));
    }
  testkit::PolylineBase base;
  base.add_row(10, tiles);
  base.write(*b.box);
  cam::reset_polyline_base();
  cam::reset_tool_heights();
  const int unit = sys::lunlib();
  int status = 0;
  cam::chgbas(unit, unit + 1, status);
  if (status == 0) cam::iniout(kCorner, kRadius - kCorner, 1);

  job.stream = (b.box->tmp() / "ugv.bin").string();
  b.box->write(job.stream, pocket_stream(levels, contours, points, job.side));
  job.toolpath = (b.box->zone() / "outil1.res").string();
}

// Standard output goes to /dev/null while the program prints its progress lines.
class QuietConsole {
 public:
  QuietConsole() : saved_(dup(1)) {
    std::fflush(stdout);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
  }
  ~QuietConsole() {
    std::fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
  }

 private:
  int saved_;
};

void run_once(const Job& job) {
  const zlevel::OperationSettings& s = zlevel::operation_settings();
  const float margin = 2.5f * s.tool_radius + s.grid_margin_extra;
  zlevel::create_grid(zlevel::get_grid_step(), s.xmin, s.xmax, s.ymin, s.ymax, margin, s.zmin);
  zlevel::fill_grid_box(s.top_z);
  zlevel::ToolpathFile out;
  out.create(job.toolpath);
  out.header(s.tool_radius);
  std::FILE* stream = zlevel::open_stream(job.stream, "r+b");
  const zlevel::LevelsWritten done = zlevel::write_levels(stream, out, 0, 0);
  out.point(done.carry.last_x, done.carry.last_y, s.top_z + s.safety_distance, zlevel::kCodeLink);
  out.close();
}

Job& job_for(const benchmark::State& state) {
  Job& job = bench().job;
  const int l = static_cast<int>(state.range(0)), c = static_cast<int>(state.range(1)), p = static_cast<int>(state.range(2));
  if (job.levels != l || job.contours != c || job.points != p) {
    prepare(job, l, c, p);
    QuietConsole quiet;
    run_once(job);
    job.moves = testkit::parse_toolpath(bench().box->read(job.toolpath)).moves;
  }
  return job;
}

void counters(benchmark::State& state, const Job& job) {
  state.SetItemsProcessed(state.iterations() * job.levels * job.contours * job.points);
  state.counters["moves"] = static_cast<double>(job.moves.size());
}

// The baseline: the stream read into the contour model, the same tool path written.
void read_and_write(const Job& job) {
  std::FILE* stream = zlevel::open_stream(job.stream, "r+b");
  zlevel::Niveau level, residual;
  while (zlevel::read_level(stream, level, residual) == 1) {
    benchmark::DoNotOptimize(level.count());
    level.clear();
    residual.clear();
  }
  zlevel::ToolpathFile out;
  out.create(job.toolpath);
  out.header(kRadius);
  for (const testkit::ToolpathMove& m : job.moves) out.point(m.x, m.y, m.z, m.code);
  out.close();
}

double seconds_of(const std::function<void()>& f, int times) {
  const double start = cpu_seconds();
  for (int i = 0; i < times; ++i) f();
  return (cpu_seconds() - start) / times;
}

void BM_Run(benchmark::State& state) {
  Job& job = job_for(state);
  QuietConsole quiet;
  spent = Spent{};
  const double start = cpu_seconds();
  for (auto _ : state) run_once(job);
  const double run = (cpu_seconds() - start) / static_cast<double>(state.iterations());
  const double n = static_cast<double>(state.iterations());
  const double sweeps = spent.sweeps / n, queries = spent.queries / n, heights = spent.heights / n;
  const double floor = seconds_of([&] { read_and_write(job); }, 5);
  counters(state, job);
  state.counters["sweeps"] = sweeps / run;
  state.counters["grid_queries"] = queries / run;
  state.counters["tool_heights"] = heights / run;
  state.counters["run_x_floor"] = run / floor;
  state.counters["rest_x_floor"] = (run - sweeps - queries - heights) / floor;
}

void BM_ReadAndWrite(benchmark::State& state) {
  Job& job = job_for(state);
  for (auto _ : state) read_and_write(job);
  counters(state, job);
}

void Jobs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"levels", "contours", "points"});
  for (int k : {1, 4, 16}) b->Args({4 * k, 4, 256});
  for (int k : {4, 16}) b->Args({4, 4 * k, 256});
  for (int k : {4, 16}) b->Args({4, 4, 256 * k});
  b->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_Run)->Apply(Jobs);
BENCHMARK(BM_ReadAndWrite)->Apply(Jobs);
