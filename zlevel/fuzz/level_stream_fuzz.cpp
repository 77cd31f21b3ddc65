// Reads arbitrary bytes as a level stream, level by level, and orders, links and writes the
// small levels as the run does: nothing may crash, hang or overrun.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/fuzz_scratch.h"
#include "zlevel/contour_linking.h"
#include "zlevel/contour_ordering.h"
#include "zlevel/cutter_models.h"
#include "zlevel/level_loading.h"
#include "zlevel/level_stream.h"
#include "zlevel/level_writing.h"
#include "zlevel/operation_settings.h"
#include "zlevel/path_writer.h"
#include "zlevel/stock_grid.h"
#include "zlevel/toolpath_file.h"

namespace {

// A scratch directory for the stream and the linking's niv1.res, removed at exit.
const std::string& scratch_dir() {
  static const std::string dir = testkit::make_fuzz_dir("kvn_fuzz_levels");
  return dir;
}

// The linking writes niv1.res in the current directory: the scratch one while it runs (the
// fuzzer's own paths stay relative to where it was started).
class InScratchDir {
 public:
  InScratchDir() {
    if (::getcwd(previous_, sizeof previous_) == nullptr || ::chdir(scratch_dir().c_str()) != 0) std::abort();
  }
  ~InScratchDir() {
    if (::chdir(previous_) != 0) std::abort();
  }

 private:
  char previous_[4096];
};

// Levels of the size and extent of real parts; larger or wilder ones are only loaded, so
// that a run stays within the fuzzer's time limit.
bool small_level(const zlevel::Niveau& level) {
  if (level.count() > 16) return false;
  int curves = 0;
  for (int i = 0; i < level.count(); ++i) {
    const zlevel::Contour& c = *level.get(i);
    curves += c.count();
    for (int j = 0; j < c.count(); ++j)
      for (int k = 0; k < c.get(j)->count(); ++k) {
        const zlevel::Point2& p = *c.get(j)->get(k);
        if (!(std::fabs(p.x) <= 1e4f && std::fabs(p.y) <= 1e4f)) return false;
      }
  }
  return curves <= 64 && std::fabs(level.z()) <= 1e4f;
}

// The stock grid over (0, 100) x (0, 100) with its top at 10, and a bull-nose of radius 3: the
// grid is made anew for every input, the cutter once.
int writing_tools() {
  static const int cutter = [] {
    zlevel::set_grid_step(1.0f);
    return zlevel::create_cutter(1.0f, 3.0f, 40.0f, 0.1f);
  }();
  if (cutter < 0 || zlevel::create_grid(1.0f, 0, 100, 0, 100, 8.5f, -20) != 0) std::abort();
  zlevel::fill_grid_box(10);
  return cutter;
}

zlevel::LevelInputs level_inputs(int first_level) {
  zlevel::LevelInputs in;
  in.stepover = 2.0f;
  in.tool_radius = 3.0f;
  in.corner_radius = 1.0f;
  in.approach_height = 2.0f;
  in.safety_distance = 5.0f;
  in.lead_length = 1.0f;
  in.arc_size = 1.0f;
  in.z_step = 1.0f;
  in.sub_step = 0.5f;
  in.ramp_angle = 3.0f;
  in.first_level = first_level;
  in.box = {0, 100, 0, 100};
  return in;
}

std::uint32_t word(const std::uint8_t* b, bool big) {
  return big ? std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3]
             : std::uint32_t{b[3]} << 24 | std::uint32_t{b[2]} << 16 | std::uint32_t{b[1]} << 8 | b[0];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  const std::string name = scratch_dir() + "/ugv.bin";
  // A byte-order word that is neither form of 256 ends the program by design.
  if (size >= 4 && word(data, false) != 256 && word(data, true) != 256) return 0;
  std::FILE* out = std::fopen(name.c_str(), "wb");
  if (out == nullptr) std::abort();
  if (size > 0) std::fwrite(data, 1, size, out);
  std::fclose(out);

  zlevel::operation_settings().tool_radius = 3.0f;
  InScratchDir here;
  zlevel::ToolpathFile path;
  if (path.create("path.res") != 0) std::abort();
  zlevel::PathWriter writer(path, writing_tools());
  zlevel::LevelCarry carry;
  int first_level = 1;
  std::FILE* stream = zlevel::open_stream(name, "r+b");
  zlevel::Niveau level, residual;
  zlevel::LevelEnd end;
  while (zlevel::read_level(stream, level, residual, &end) == 1) {
    if (small_level(level)) {
      const float stepover = 2.0f;
      std::vector<int> order;
      zlevel::order_contours(level, order, stepover);
      zlevel::rebuild_level(level, order);
      zlevel::WritingSequence sequence;
      if (level.count() > 2)
        zlevel::link_contours(level, sequence, stepover, stepover, 0.0f, 0.0f);
      else
        zlevel::link_few_contours(level, sequence, stepover, 1.0f);
      for (int i : sequence)
        if (i < 0 || i >= level.count()) std::abort();
      zlevel::Niveau scratch;
      zlevel::collect_boundary_contours(level, scratch);
      zlevel::snap_entry_starts(level, scratch, stepover);
      scratch.clear();
      zlevel::collect_following_contours(level, scratch);
      zlevel::snap_entry_starts(level, scratch, stepover);
      zlevel::write_level(writer, level, sequence, level_inputs(first_level), carry);
      first_level = 0;
    }
    level.clear();
    residual.clear();
  }
  if (stream != nullptr) std::abort();  // read_level closes the stream at its end
  path.close();
  (void)zlevel::level_end_warning(end, 1);
  return 0;
}
