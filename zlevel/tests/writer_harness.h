#pragma once
// The writers of a level run in a child process (the cutter table and the stock grid are
// process-wide): a grid over the part box with the stock at its top, the cutter of the tool,
// and a tool path file that the test reads back as moves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/drill_fixtures.h"
#include "zlevel/cutter_models.h"
#include "zlevel/level_writing.h"
#include "zlevel/link_moves.h"
#include "zlevel/path_writer.h"
#include "zlevel/stock_grid.h"
#include "zlevel/toolpath_file.h"

namespace writers {

using testkit::ToolpathMove;
using zlevel::PathWriter;

constexpr int kLink = -1001, kApproach = -1002, kCut = -1003, kBreak = -1004;

struct Tool {
  float corner = 0.5f, radius = 2.0f;
};

struct Stock {
  zlevel::PartBox box{0.0f, 40.0f, 0.0f, 20.0f};
  float zmin = -5.0f, top = 5.0f, step = 1.0f;
};

// The link inputs of a run with that tool on the first level.
inline zlevel::LinkInputs link_inputs(const Tool& tool = {}) {
  zlevel::LinkInputs in;
  in.tool_radius = tool.radius;
  in.corner_radius = tool.corner;
  in.approach_height = 1.0f;
  in.safety_distance = 5.0f;
  in.lead_length = 0.75f;
  in.arc_size = 1.0f;
  in.diameter = 2.0f * tool.radius;
  in.first_level = 1;
  in.tolerance = 0.01f;
  in.z_step = 1.0f;
  in.top_offset = 0.0f;
  in.grid_step = 1.0f;
  return in;
}

class Harness {
 public:
  Harness() : dir_(testkit::make_temp_dir("kvn_writers")) {}
  ~Harness() { std::filesystem::remove_all(dir_); }
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  Tool tool;
  Stock stock;

  // Runs body in a child with the grid and the cutter made; checks made in body count. The
  // moves written, or none when the child failed.
  std::vector<ToolpathMove> run(const std::function<void(PathWriter&)>& body) {
    const std::filesystem::path file = dir_ / "path.res";
    std::filesystem::remove(file);
    const Stock s = stock;
    const Tool t = tool;
    const testkit::ChildResult r = testkit::run_in_child([&] {
      const float margin = 2.5f * t.radius + 1.0f;
      if (zlevel::create_grid(s.step, s.box.xmin, s.box.xmax, s.box.ymin, s.box.ymax, margin, s.zmin) != 0)
        std::_Exit(4);
      zlevel::fill_grid_box(s.top);
      const int cutter = zlevel::create_cutter(t.corner, t.radius, s.top - s.zmin, 0.1f);
      if (cutter < 0) std::_Exit(5);
      zlevel::ToolpathFile f;
      if (f.create(file.string()) != 0) std::_Exit(6);
      f.header(t.radius);
      PathWriter out(f, cutter);
      body(out);
      if (f.close() != 0) std::_Exit(7);
      std::fflush(stdout);
      if (::testing::Test::HasFailure()) std::_Exit(3);
    });
    EXPECT_TRUE(r.exited() && r.status == 0) << "status " << r.status << " signal " << r.signal << "\n" << r.out << r.err;
    if (!r.exited() || r.status != 0) return {};
    std::string bytes;
    std::FILE* in = std::fopen(file.c_str(), "rb");
    if (in == nullptr) return {};
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0) bytes.append(chunk, n);
    std::fclose(in);
    const testkit::Toolpath path = testkit::parse_toolpath(bytes);
    EXPECT_TRUE(path.ok);
    return path.moves;
  }

 private:
  std::filesystem::path dir_;
};

// The heights of the cutting passes: the Z of each run of cutting moves at one height that
// holds at least min_points points, in order.
inline std::vector<float> pass_heights(const std::vector<ToolpathMove>& moves, size_t min_points = 3) {
  std::vector<float> out;
  size_t i = 0;
  while (i < moves.size()) {
    size_t j = i;
    while (j < moves.size() && moves[j].code == kCut && moves[j].z == moves[i].z) ++j;
    if (j - i >= min_points) out.push_back(moves[i].z);
    i = j > i ? j : i + 1;
  }
  return out;
}

inline bool near(float a, float b, float tol = 0.0015f) { return std::fabs(a - b) <= tol; }

}  // namespace writers
