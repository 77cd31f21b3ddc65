/*
 * Runs zlevel::load_parameters on a work zone written to disk and checks the settings, stock grid,
 * cutter, frames, messages and files it leaves behind. A test edits the fixture's inputs, then
 * run_set_up writes them out and runs the set-up in a child process, where the test's check runs
 * too. Failures seen in the child reach the parent only as an exit status and captured output,
 * which set_up turns into a test failure. Inputs keep their values from one case to the next, so
 * each case sets whatever it depends on. The rules for the grid step, box file, drill points and
 * file copy are also called directly in the test's own process.
 */
#include "zlevel/operation_setup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cam/part_boxes.h"
#include "cam/part_model.h"
#include "cam/polyline_base.h"
#include "cam/tool_heights.h"
#include "cam/tool_parameters.h"
#include "cam/units.h"
#include "platform/os_bridge.h"
#include "platform/unit_io.h"
#include "sys/environment.h"
#include "sys/frames.h"
#include "sys/record_files.h"
#include "sys/status_codes.h"
#include "tests/support/cam_fixtures.h"
#include "tests/support/child_process.h"
#include "tests/support/part_model_fixtures.h"
#include "tests/support/tool_height_oracle.h"
#include "tests/support/zone_sandbox.h"
#include "zlevel/cutter_models.h"
#include "zlevel/operation_settings.h"
#include "zlevel/stock_grid.h"

namespace {

namespace fs = std::filesystem;
using testkit::Point3f;
using zlevel::OperationSettings;

// A frame file in the 4x4 form: slot coordinates -> model frame is a shift by (dx, dy, dz).
std::string shift_frame(float dx, float dy, float dz) {
  char text[400];
  // The second matrix is the inverse of the first, which for a pure shift only means negated
  // offsets: a shift of (10, 20, 0) is undone by (-10, -20, 0). The format %g keeps six
  // significant digits, enough for the round shifts used here.
  std::snprintf(text, sizeof text,
                "1\r\n1 0 0 %g\r\n0 1 0 %g\r\n0 0 1 %g\r\n0 0 0 1\r\n"
                "1 0 0 %g\r\n0 1 0 %g\r\n0 0 1 %g\r\n0 0 0 1\r\n",
                dx, dy, dz, -dx, -dy, -dz);
  return text;
}

// Names that come back from the set-up are in the system's form and have to be converted before
// they can be compared with fs::path strings.
std::string host(const std::string& system_name) { return platform::host_path(system_name); }

struct Outputs {
  std::string toolpath, stream;
  // The tests expect 0 or 1 in these flags, so -1 exposes a flag that the set-up never wrote.
  int plunge = -1, level = -1;
};

// A work zone holding what the set-up reads: the current operation's parameters, the view
// file of tool 12, a part whose box is (0, 40) x (0, 20) x (-5, 10) and a box file that
// leaves it. Each set-up runs in a child with every process-wide state of a new process.
class OperationSetup : public ::testing::Test {
 protected:
  // Has to stay ahead of zone, tmp and cwd, whose initialisers call it; members are initialised in
  // the order they are declared.
  testkit::ZoneSandbox box;
  fs::path zone = box.zone(), tmp = box.tmp(), cwd = box.root() / "cwd";
  testkit::ParameterFile par;
  std::optional<std::string> par_bytes;  // written instead of par when set
  bool par_missing = false;
  testkit::PartModel part;
  std::optional<std::string> view = shift_frame(0, 0, 0);
  std::optional<std::string> box_file = "0 40\r\n0 20\r\n";

  void SetUp() override {
    testkit::write_minimal_environment(box);
    box.set_env("KVNUNITS", "mm");
    fs::create_directories(cwd);
    // The default tool is flat with radius 2, stepover 1.5, top offset 0.5, safety distance 5 and
    // Z step 1. With the part reaching up to 10, the top Z is 10 + 1 + 0.5 = 11.5 until a test
    // changes one of these.
    par.set(2, 12).set(3, 0).set(4, 2).set(7, 1.5f).set(10, 0.5f).set(18, 5).set(19, 1);
    // Two opposite corners are enough to span the part box.
    part.add_points(part.add_entity(), testkit::PartModel::kVisu, {{0, 0, -5}, {40, 20, 10}});
  }

  // The file with these bytes, or no file.
  void put(const fs::path& file, const std::optional<std::string>& bytes) const {
    // Removing the file matters in loops over cases: a case without a file must not find the one
    // written by the case before it.
    if (bytes)
      box.write(file, *bytes);
    else
      fs::remove(file);
  }

  void write_inputs() {
    // par_missing wins over par_bytes, and par_bytes wins over par.
    put(tmp / "outil.par", par_missing ? std::nullopt : par_bytes ? par_bytes : par.bytes());
    // The name is fixed to tool 12 without a version; a test with another tool number writes its
    // own view file.
    put(zone / "outil12.mul", view);
    put(tmp / "ugv.dim", box_file);
    part.write(box);
  }

  // Direct calls in the test process may leave state behind, and the child must not start from it.
  // A module that gains process-wide state used by the set-up needs its reset added here.
  static void forget_state() {
    sys::reset_environment_state();
    sys::fb_close_all();
    platform::close_all_units();
    cam::reset_units_cache();
    cam::reset_parameter_labels();
    cam::reset_tool_heights();
    cam::reset_polyline_base();
    cam::reset_part_model();
    cam::reset_running_box();
    sys::reset_frames();
    zlevel::free_grid();
    zlevel::reset_operation_settings();
  }

  // The set-up in a child, then check there; the inputs are written first.
  testkit::ChildResult run_set_up(const std::function<void(const Outputs&, const OperationSettings&)>& check = {}) {
    write_inputs();
    return testkit::run_in_child([&] {
      // The environment has to be in place before load_parameters, which finds its directories
      // through KVNZONE and KVNTMPDIR.
      box.apply_env_here();
      forget_state();
      // The set-up writes piece.mul into the current directory. Only the child moves there, so the
      // test process keeps its own.
      fs::current_path(cwd);
      Outputs o;
      zlevel::load_parameters(zlevel::kGridStepSeed, o.toolpath, o.stream, o.plunge, o.level);
      if (check) check(o, zlevel::operation_settings());
      // std::_Exit does not flush stdio buffers, so without this line the failure messages printed
      // by the check could be lost.
      std::fflush(stdout);
      // The parent cannot see expectations that failed in the child. Status 3 carries them over
      // and stays distinct from the 255 that the set-up gives when it cannot make the grid or the
      // cutter.
      if (::testing::Test::HasFailure()) std::_Exit(3);
    });
  }

  // The same for a set-up that must go through.
  void set_up(const std::function<void(const Outputs&, const OperationSettings&)>& check, const std::string& what = "") {
    // The child's whole output goes into the message, because that is where the failed
    // expectations of the check were printed.
    const testkit::ChildResult r = run_set_up(check);
    EXPECT_TRUE(r.exited() && r.status == 0) << what << "\nstatus " << r.status << " signal " << r.signal
                                             << "\n" << r.out << r.err;
  }
};

TEST_F(OperationSetup, SettingsFromTheParameters) {
  // Nearly every parameter gets a value of its own, so that two settings read from each other's
  // line would show up.
  par.set(2, 30012).set(3, 1).set(4, 4).set(7, 2).set(9, 0.25f).set(10, 0.5f).set(18, 5).set(19, 1.5f)
      .set(20, 0.75f).set(42, 7).set(79, 0.3f).set(103, 2).set(104, 3).set(105, 0.6f);
  // Without outil12.mul, the frame can only be loaded from outil12.3.mul. The check on
  // kFrameLoaded therefore proves that 30012 was split into tool 12 and version 3, while numtool
  // keeps the full number.
  view.reset();
  box.write(zone / "outil12.3.mul", shift_frame(0, 0, 0));
  const auto r = run_set_up([](const Outputs& o, const OperationSettings& s) {
    EXPECT_EQ(s.numtool, 30012);
    EXPECT_EQ(s.corner_radius, 1.0f);
    EXPECT_EQ(s.tool_radius, 4.0f);
    EXPECT_EQ(s.stepover, 2.0f);
    EXPECT_EQ(s.lead_length, 1.0f);
    EXPECT_EQ(s.param9, 0.25f);
    EXPECT_EQ(s.top_offset, 0.5f);
    EXPECT_EQ(s.safety_distance, 5.0f);
    EXPECT_EQ(s.z_step, 1.5f);
    EXPECT_EQ(s.param20, 0.75f);
    EXPECT_EQ(s.ramp_angle, 7.0f);
    EXPECT_EQ(s.sub_step, 0.3f);
    EXPECT_EQ(s.param103, 2.0f);
    EXPECT_EQ(s.param104, 3.0f);
    EXPECT_EQ(s.grid_margin_extra, 0.6f);
    EXPECT_EQ(s.xmin, 0.0f);
    EXPECT_EQ(s.xmax, 40.0f);
    EXPECT_EQ(s.ymin, 0.0f);
    EXPECT_EQ(s.ymax, 20.0f);
    EXPECT_EQ(s.zmin, -5.0f);
    EXPECT_EQ(s.zmax, 10.0f);
    // The top lies one Z step and the top offset above the part: 10 + 1.5 + 0.5 = 12.
    EXPECT_EQ(s.top_z, 10.0f + 1.5f + 0.5f);
    EXPECT_EQ(s.plunge_x, zlevel::kDefaultPlungeX);
    EXPECT_EQ(s.plunge_y, zlevel::kDefaultPlungeY);
    EXPECT_EQ(o.plunge, 0);
    EXPECT_EQ(o.level, 0);
    // The tool's files are those of the version.
    EXPECT_EQ(sys::rep_flags(3) & sys::kFrameLoaded, sys::kFrameLoaded);
    EXPECT_EQ(host(o.toolpath), (fs::path(std::getenv("KVNZONE")) / "outil12.3.res").string());
    EXPECT_EQ(host(o.stream), (fs::path(std::getenv("KVNTMPDIR")) / "ugv.bin").string());

    // The grid: step 1, margin 2.5 radii + parameter 105 around the part box, the box at the
    // top Z and the margin at the part's lowest Z.
    const zlevel::StockGrid& g = zlevel::stock_grid();
    EXPECT_EQ(g.step, 1.0f);
    // The margin is 2.5 x 4 + 0.6 = 10.6 and the origin lies 1 beyond it, at -11.6.
    EXPECT_FLOAT_EQ(g.ox, 0.0f - (2.5f * 4 + 0.6f + 1.0f));
    EXPECT_FLOAT_EQ(g.oy, 0.0f - (2.5f * 4 + 0.6f + 1.0f));
    // The first point is the middle of the part box and the second is the grid's origin, out in
    // the margin; the heights expected there are 12 and -5.
    EXPECT_EQ(zlevel::max_height_under_tool(20, 10, 0.1f), s.top_z);
    EXPECT_EQ(zlevel::max_height_under_tool(g.ox, g.oy, 0.1f), s.zmin);

    // The cutter stands from the part's lowest Z to the top Z.
    const zlevel::CutterMesh* c = zlevel::cutter_at(s.cutter_index);
    ASSERT_NE(c, nullptr);
    // The height is 12 - (-5) = 17.
    EXPECT_EQ(c->pts[0].z, s.top_z - s.zmin);
  });
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // The output is compared as a whole, so any additional console line fails the test.
  EXPECT_EQ(r.out, " *** numtool : 30012  *** \n *** rayon :      4.000  rayon de coin :      1.000 *** \n");
  EXPECT_EQ(r.err, "");
}

// Parameter 2 is cut to an integer, 12.9 giving tool 12. When parameter 4 is 0 the tool radius is
// taken from the corner radius, here 3.
TEST_F(OperationSetup, ToolNumberAndRadii) {
  struct Case {
    const char* what;
    float p2, p3, p4;
    int numtool;
    float radius;
    const char* radius_line;
  } cases[] = {
      {"ball end (parameter 4 of 0)", 12.9f, 3, 0, 12, 3.0f,
       " *** rayon :      3.000  rayon de coin :      3.000 *** \n"},
      {"bull-nose", 12, 1, 4, 12, 4.0f, " *** rayon :      4.000  rayon de coin :      1.000 *** \n"},
      {"flat", 12, 0, 2.5f, 12, 2.5f, " *** rayon :      2.500  rayon de coin :      0.000 *** \n"},
  };
  for (const Case& c : cases) {
    par.set(2, c.p2).set(3, c.p3).set(4, c.p4);
    const auto r = run_set_up([&](const Outputs&, const OperationSettings& s) {
      EXPECT_EQ(s.numtool, c.numtool) << c.what;
      EXPECT_EQ(s.tool_radius, c.radius) << c.what;
      EXPECT_EQ(s.corner_radius, c.p3) << c.what;
      // The cutter is made from the parameters as read.
      const float height = s.top_z - s.zmin;
      // The kind has to be chosen from the raw parameters. For the ball end the settings hold a
      // tool radius of 3 while parameter 4 is 0, so going by the settings would pick a bull-nose
      // with corner and radius both 3.
      auto same = c.p3 == 0   ? zlevel::make_flat_cutter(c.p4, height, 0.1f)
                  : c.p4 == 0 ? zlevel::make_ball_cutter(c.p3, height, 0.1f)
                              : zlevel::make_bull_cutter(c.p3, c.p4, height, 0.1f);
      const zlevel::CutterMesh* made = zlevel::cutter_at(s.cutter_index);
      ASSERT_TRUE(made != nullptr && same != nullptr) << c.what;
      EXPECT_EQ(made->nFacets, same->nFacets) << c.what;
      EXPECT_EQ(made->pts.back().z, same->pts.back().z) << c.what;
    });
    EXPECT_EQ(r.status, 0) << c.what << "\n" << r.out << r.err;
    EXPECT_EQ(r.out, " *** numtool : 12  *** \n" + std::string(c.radius_line)) << c.what;
  }
}

// The seed is 1. A radius not above the seed gives a step of half the radius, and a step that is
// then not below the stepover becomes a quarter of the stepover. Radius 0.8 with stepover 0.3 goes
// through both: 0.8 / 2 = 0.4 is not below 0.3, so the step is 0.3 / 4 = 0.075.
TEST_F(OperationSetup, GridStep) {
  struct Case {
    float radius, stepover, step;
  } cases[] = {
      {0.8f, 0.5f, 0.4f},    // the radius rule only
      {5, 2, 1.0f},          // neither rule
      {0.8f, 0.3f, 0.075f},  // both rules
      {1.0f, 3, 0.5f},       // a radius equal to the seed is not above it
      {3, 1.0f, 0.25f},      // nor a stepover equal to the step
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zlevel::grid_step(zlevel::kGridStepSeed, c.radius, c.stepover), c.step)
        << c.radius << " " << c.stepover;
    // The same values then go through the parameter file, which shows that the set-up feeds the
    // rule with parameters 4 and 7.
    par.set(3, 0).set(4, c.radius).set(7, c.stepover);
    set_up([&](const Outputs&, const OperationSettings&) { EXPECT_EQ(zlevel::get_grid_step(), c.step); },
           "radius " + std::to_string(c.radius));
  }
}

// The Z step is the third number of the file, wherever the lines break, and what follows it is
// ignored. The flag tells only that the file exists, so it is 1 for a short file as well.
TEST_F(OperationSetup, LevelFile) {
  struct Case {
    const char* what;
    std::optional<std::string> file;
    float z_step;
    int present;
  } cases[] = {
      {"none", std::nullopt, 1.0f, 0},
      {"one line", "0 0 2.5\r\n", 2.5f, 1},
      {"over lines", "10.0\r\n8.0\n2.5\r\n7.0\r\n", 2.5f, 1},
      {"short: the parameter's Z step stays", "10.0 8.0\r\n", 1.0f, 1},
  };
  for (const Case& c : cases) {
    put(zone / "outil12.niv", c.file);
    set_up(
        [&](const Outputs& o, const OperationSettings& s) {
          EXPECT_EQ(s.z_step, c.z_step) << c.what;
          // The top Z has to follow the Z step of the level file, not the parameter: 10 + 2.5 +
          // 0.5 = 13 against 11.5 when the parameter's step stays.
          EXPECT_EQ(s.top_z, 10.0f + c.z_step + 0.5f) << c.what;
          EXPECT_EQ(o.level, c.present) << c.what;
        },
        c.what);
  }
}

// The box file's rule alone, on the part box (0, 40) x (0, 20).
TEST_F(OperationSetup, BoxFileRule) {
  // One wider range is enough to replace all four bounds. In the first case X spans 70 against 40,
  // so Y becomes 5 to 15 although that is narrower than 0 to 20. A range exactly as wide as the
  // box does not count, and a reversed pair is put in ascending order.
  struct Case {
    const char* what;
    std::optional<std::string> file;
    int status;
    std::array<float, 4> box;
  } cases[] = {
      {"wider in X, narrower in Y: both replaced", "-10 60\r\n5 15\r\n", sys::kOk, {-10, 60, 5, 15}},
      {"pairs the other way round", "60 -10\n15 5\n", sys::kOk, {-10, 60, 5, 15}},
      {"wider in Y only", "0 40\r\n-1 21\r\n", sys::kOk, {0, 40, -1, 21}},
      {"narrower", "1 39\r\n1 19\r\n", sys::kOk, {0, 40, 0, 20}},
      {"as wide", "40 0\r\n20 0\r\n", sys::kOk, {0, 40, 0, 20}},
      {"three numbers", "-10 60\r\n5\r\n", sys::kReadError, {0, 40, 0, 20}},
      {"a word", "-10 60\r\n5 abc\r\n", sys::kReadError, {0, 40, 0, 20}},
      {"not finite", "-10 inf\r\n5 15\r\n", sys::kReadError, {0, 40, 0, 20}},
      {"missing", std::nullopt, sys::kFileMissing, {0, 40, 0, 20}},
  };
  const fs::path name = tmp / "ugv.dim";
  for (const Case& c : cases) {
    put(name, c.file);
    zlevel::BoxFileRanges r;
    std::array<float, 4> b = {0, 40, 0, 20};
    ASSERT_EQ(zlevel::read_box_file(name.string(), r), c.status) << c.what;
    // The ranges are applied only after a successful read; after a failed one the box must stay at
    // 0 40 0 20.
    if (c.status == sys::kOk) zlevel::widen_by_box_file(r, b[0], b[1], b[2], b[3]);
    EXPECT_EQ(b, c.box) << c.what;
  }
}

TEST_F(OperationSetup, BoxFileThroughTheSetUp) {
  box_file = "60 -10\r\n15 5\r\n";
  set_up([](const Outputs&, const OperationSettings& s) {
    EXPECT_EQ(s.xmin, -10.0f);
    EXPECT_EQ(s.xmax, 60.0f);
    EXPECT_EQ(s.ymin, 5.0f);
    EXPECT_EQ(s.ymax, 15.0f);
    // The box file holds only X and Y, so the Z range still comes from the part.
    EXPECT_EQ(s.zmin, -5.0f);
    EXPECT_EQ(s.zmax, 10.0f);
    float x1, x2, y1, y2;
    // The grid is built on the replaced box, and the values returned are that box without the
    // margin around it.
    zlevel::get_grid_box(x1, x2, y1, y2);
    EXPECT_EQ(x1, -10.0f);
    EXPECT_EQ(y2, 15.0f);
  });

  // Missing or short: the part box, and a warning.
  for (const std::optional<std::string>& file : {std::optional<std::string>{}, std::optional<std::string>{"1 2 3"}}) {
    box_file = file;
    const auto r = run_set_up([](const Outputs&, const OperationSettings& s) {
      EXPECT_EQ(s.xmin, 0.0f);
      EXPECT_EQ(s.xmax, 40.0f);
      EXPECT_EQ(s.ymax, 20.0f);
    });
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // The path in the middle of the warning depends on the zone, so the text is matched in two
    // pieces.
    EXPECT_NE(r.err.find("cannot read the box of the level stream in "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("ugv.dim: the part box is kept"), std::string::npos) << r.err;
  }
}

// Numbers are taken in threes regardless of line ends. The first triple that is incomplete, not a
// number or not finite ends the reading; the points before it are kept and the status is still
// kOk.
TEST_F(OperationSetup, DrillPointFile) {
  struct Case {
    const char* what;
    std::optional<std::string> file;
    std::vector<Point3f> points;
  } cases[] = {
      {"lines", "1 2 3\r\n4 5 6\r\n", {{1, 2, 3}, {4, 5, 6}}},
      {"item by item", "1 2\n3 4.5 5 6", {{1, 2, 3}, {4.5f, 5, 6}}},
      {"up to a broken triple", "1 2 3\n4 5\n", {{1, 2, 3}}},
      {"up to a word", "1 2 3\n4 x 6\n7 8 9\n", {{1, 2, 3}}},
      {"up to a value that is not finite", "1 2 3\nnan 5 6\n7 8 9\n", {{1, 2, 3}}},
      {"empty", "", {}},
  };
  const fs::path name = zone / "outil12.per";
  for (const Case& c : cases) {
    box.write(name, *c.file);
    // The leftover point must be gone after the call, whether the file gives points, is empty or,
    // as checked at the end, does not exist.
    std::vector<zlevel::FramePoint> got = {{9, 9, 9}};
    ASSERT_EQ(zlevel::read_drill_points(name.string(), got), sys::kOk) << c.what;
    ASSERT_EQ(got.size(), c.points.size()) << c.what;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].x, c.points[i].x) << c.what << " " << i;
      EXPECT_EQ(got[i].y, c.points[i].y) << c.what << " " << i;
      EXPECT_EQ(got[i].z, c.points[i].z) << c.what << " " << i;
    }
  }
  std::vector<zlevel::FramePoint> got = {{9, 9, 9}};
  EXPECT_EQ(zlevel::read_drill_points((zone / "outil99.per").string(), got), sys::kFileMissing);
  EXPECT_TRUE(got.empty());
}

// The plunge point is the first point of the file, moved into the computation frame, which is
// the view frame at the unit scale; the lengths of the parameters take the scale too.
TEST_F(OperationSetup, PlungePointAndUnitScale) {
  // With a scale of 2 and the view shifted by (10, 20), the point (1, 2) becomes ((1 - 10) x 2, (2
  // - 20) x 2) = (-18, -36). The tool radius goes from 2 to 4 and the stepover from 1.5 to 3,
  // whereas the default plunge point is neither moved nor scaled.
  testkit::write_zone_units(box, 2.0f);
  view = shift_frame(10, 20, 0);
  par.set(3, 0).set(4, 2);
  struct Case {
    const char* what;
    std::optional<std::string> file;
    int present;
    float x, y;
  } cases[] = {
      {"two points", "1 2 3\r\n4 5 6\r\n", 1, (1 - 10) * 2.0f, (2 - 20) * 2.0f},
      {"none", std::nullopt, 0, zlevel::kDefaultPlungeX, zlevel::kDefaultPlungeY},
      {"no point in it", "1 2\r\n", 0, zlevel::kDefaultPlungeX, zlevel::kDefaultPlungeY},
  };
  for (const Case& c : cases) {
    put(zone / "outil12.per", c.file);
    set_up(
        [&](const Outputs& o, const OperationSettings& s) {
          // Unlike the level file, a drill point file that exists but holds no complete point
          // counts as absent.
          EXPECT_EQ(o.plunge, c.present) << c.what;
          EXPECT_FLOAT_EQ(s.plunge_x, c.x) << c.what;
          EXPECT_FLOAT_EQ(s.plunge_y, c.y) << c.what;
          EXPECT_EQ(s.tool_radius, 4.0f) << c.what;
          EXPECT_EQ(s.stepover, 3.0f) << c.what;
        },
        c.what);
  }
}

TEST_F(OperationSetup, ViewFileCopiedByteForByte) {
  // Long lines, both line ends, no end on the last line.
  const std::string further = "window line\n" + std::string(200, 'w') + "\r\nlast";
  view = shift_frame(0, 0, 0) + further;
  // If the copy were written over the old file without shortening it, the tail of dots would
  // remain and the comparison would fail.
  box.write(cwd / "piece.mul", "an old copy that is longer than the new one" + std::string(500, '.'));
  // There is no check to run in the child; the set-up only has to end with status 0.
  set_up({});
  EXPECT_EQ(box.read(cwd / "piece.mul"), *view);
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(cwd)) ++entries;
  EXPECT_EQ(entries, 1);  // no scratch file left

  // Without a view file: no copy, no message, and the computation frame stays undefined.
  fs::remove(cwd / "piece.mul");
  view.reset();
  const auto r = run_set_up([](const Outputs&, const OperationSettings&) {
    // The flag is tested as a bit of its own, so other flags of frame 3 do not matter here.
    EXPECT_EQ(sys::rep_flags(3) & sys::kFrameLoaded, 0);
  });
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_FALSE(fs::exists(cwd / "piece.mul"));
  EXPECT_EQ(r.out, " *** numtool : 12  *** \n *** rayon :      2.000  rayon de coin :      0.000 *** \n");
  EXPECT_EQ(r.err, "");
}

TEST_F(OperationSetup, CopyThatCannotBeMade) {
  box.write(cwd / "source", "bytes\r\n");
  EXPECT_EQ(zlevel::copy_file_bytes((cwd / "missing").string(), (cwd / "copy").string()), sys::kFileMissing);
  EXPECT_FALSE(fs::exists(cwd / "copy"));
  EXPECT_EQ(zlevel::copy_file_bytes((cwd / "source").string(), (cwd / "no_dir" / "copy").string()),
            sys::kWriteError);
  // A target that cannot be replaced stays as it was, and no scratch file is left.
  fs::create_directories(cwd / "a_directory" / "inside");
  // A directory that is not empty cannot be replaced by a file, which makes the last step of the
  // copy fail after the source has been read.
  EXPECT_EQ(zlevel::copy_file_bytes((cwd / "source").string(), (cwd / "a_directory").string()), sys::kWriteError);
  EXPECT_TRUE(fs::exists(cwd / "a_directory" / "inside"));
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(cwd)) ++entries;
  // The two entries are source and a_directory; the iterator does not go down into subdirectories.
  EXPECT_EQ(entries, 2);
}

// Names longer than 80 characters are used whole (the frame table keeps its own limit of 127).
TEST_F(OperationSetup, LongNamesAreNotCut) {
  const size_t root = box.root().string().size();
  // Keeps the unsigned subtraction below from wrapping: the suffix has 17 characters, so the
  // padding is 98 - root, at least 39.
  ASSERT_LT(root, 60u);
  // The view file's path comes to 116 characters whatever the root: with a root of 40 the padding
  // is 58, and 40 + 1 + 58 + 17 = 116. That is well over 80 and still under the frame table's 127.
  const std::string deep(115 - root - std::string("/zone/outil12.mul").size(), 'd');
  zone = box.root() / deep / "zone";
  tmp = box.root() / deep / "tmp";
  fs::create_directories(zone);
  fs::create_directories(tmp);
  // The members decide where write_inputs puts the files and the variables decide where the set-up
  // looks for them, so both must name the same directories.
  box.set_env("KVNZONE", zone.string());
  box.set_env("KVNTMPDIR", tmp.string());
  box_file = "-1 41\r\n-2 22\r\n";
  box.write(zone / "outil12.niv", "0 0 2.5\r\n");
  set_up([&](const Outputs& o, const OperationSettings& s) {
    EXPECT_GT(o.toolpath.size(), 100u);
    EXPECT_EQ(host(o.toolpath), (zone / "outil12.res").string());
    EXPECT_EQ(host(o.stream), (tmp / "ugv.bin").string());
    EXPECT_EQ(sys::rep_flags(3) & sys::kFrameLoaded, sys::kFrameLoaded);  // the view file
    EXPECT_EQ(o.level, 1);
    EXPECT_EQ(s.z_step, 2.5f);
    EXPECT_EQ(s.xmin, -1.0f);  // the box file
    EXPECT_EQ(s.ymax, 22.0f);
  });
}

// A parameter file that cannot be read is an error report: the console lines, the error log,
// the run marker left for the next program; nothing else is done.
TEST_F(OperationSetup, ParameterFileThatCannotBeRead) {
  // The error number depends on the cause: -21 for a file that does not open, -31 for a value that
  // cannot be used, -42 for a line that is too long. The tool number 1e30 is a valid float but
  // does not fit an int.
  struct Case {
    const char* what;
    std::optional<std::string> bytes;
    const char* number_line;
  } cases[] = {
      {"missing", std::nullopt, " Error number  -21 : Cannot open the parameter file "},
      {"a word for a value", testkit::ParameterFile().set(2, 12).set(4, 2).set_line(3, "   radius").bytes(),
       " Error number  -31 : Cannot read the parameter file "},
      {"a line too long", testkit::ParameterFile().set(2, 12).set(4, 2).set_line(5, std::string(120, '1')).bytes(),
       " Error number  -42 : Cannot read the parameter file "},
      {"a tool number out of range", testkit::ParameterFile().set(2, 1e30f).set(4, 2).bytes(),
       " Error number  -31 : Bad tool number in the parameter file "},
  };
  for (const Case& c : cases) {
    // Files from the previous case have to go first, or the existence checks below would pass on
    // them.
    fs::remove(tmp / "erreur.tmp");
    fs::remove(tmp / "kvnerror.prg");
    fs::remove(cwd / "piece.mul");
    par_missing = !c.bytes;
    par_bytes = c.bytes;
    const auto r = run_set_up();
    // The child ends with status 0 even so, which leaves the messages and files as the only signs
    // of the failure.
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_NE(r.out.find(" *** The following error(s) occurred ***"), std::string::npos) << c.what << r.out;
    EXPECT_NE(r.out.find(std::string(c.number_line)), std::string::npos) << c.what << r.out;
    // The tool number line belongs to a set-up that has read its parameters, so its absence shows
    // that the run stopped before that.
    EXPECT_EQ(r.out.find("numtool"), std::string::npos) << c.what;
    EXPECT_TRUE(fs::exists(tmp / "erreur.tmp")) << c.what;
    const std::string log = box.read(tmp / "kvnerror.prg");
    EXPECT_NE(log.find(std::string(c.number_line)), std::string::npos) << c.what << log;
    EXPECT_NE(log.find("outil.par\r\n"), std::string::npos) << c.what << log;
    EXPECT_FALSE(fs::exists(cwd / "piece.mul")) << c.what;
  }
}

// A radius of 0 halves to a grid step of 0, for which no grid can be made. A corner radius of 3
// cannot fit on a tool of radius 2, so there the cutter fails.
TEST_F(OperationSetup, GridOrCutterThatCannotBeMade) {
  struct Case {
    const char* what;
    float corner, radius;
    const char* message;
  } cases[] = {
      {"no radius: grid step 0", 0, 0, " Pb lors de la creation de la grille \n "},
      {"corner above the radius", 3, 2, " Pb lors de la creation de l'outil \n "},
  };
  for (const Case& c : cases) {
    par.set(3, c.corner).set(4, c.radius);
    const auto r = run_set_up();
    EXPECT_TRUE(r.exited()) << c.what;
    EXPECT_EQ(r.status, 255) << c.what << r.out << r.err;
    // Guards the substr below, whose start would wrap around and throw if the output were shorter
    // than the message.
    ASSERT_GE(r.out.size(), std::string(c.message).size()) << c.what;
    // Only the end of the output is compared, as other console lines may come before the message.
    EXPECT_EQ(r.out.substr(r.out.size() - std::string(c.message).size()), c.message) << c.what;
  }
}

// The tool-height queries are prepared for the tool of the operation: over the edge of a
// square at z = 0 the heights are those of its torus, with the corner radius and a flat radius
// of radius - corner (none for a ball), and not those of a torus with the whole radius flat.
TEST_F(OperationSetup, ToolHeightsOverAKnownFacet) {
  const std::vector<testkit::BaseFacet> facets = {
      testkit::polygon_facet({{-10, -10, 0}, {10, -10, 0}, {10, 10, 0}, {-10, 10, 0}})};
  testkit::PolylineBase base;
  base.add_row(10, facets);
  base.write(box);
  part = testkit::catalogue_of(1);
  part.add_points(10, testkit::PartModel::kVisu, {{-10, -10, 0}, {10, 10, 0}});
  // Exactly as wide as the part box, so it leaves the box unchanged.
  box_file = "-10 10\r\n-10 10\r\n";

  struct Case {
    const char* what;
    float corner, radius;  // parameters 3 and 4
    // Distances of the tool axis past the edge x = 10: -9 is over the facet, 2.9 and 3.9 are just
    // within reach of the tool, and 3.5 and 4.5 are out of reach. With the whole radius flat the
    // bull-nose would reach 4 + 1 = 5 and still touch at 4.5.
    std::vector<float> beyond_edge;
  } cases[] = {
      {"ball", 3, 0, {-9.0f, 1.0f, 2.0f, 2.9f, 3.5f}},
      {"bull-nose", 1, 4, {-9.0f, 1.0f, 3.5f, 3.9f, 4.5f}},
  };
  constexpr float kTolerance = 0.06f;  // the base's tool-height tolerance
  constexpr float kSlack = 0.01f;
  for (const Case& c : cases) {
    par.set(3, c.corner).set(4, c.radius).set(7, 1);
    set_up(
        [&](const Outputs&, const OperationSettings& s) {
          // For the ball this is 3 - 3 = 0 and for the bull-nose 4 - 1 = 3. At 3.5 beyond the edge
          // the bull-nose has its corner centre 0.5 past the edge, so it sinks by 1 - sqrt(1 -
          // 0.25), about 0.13; with a flat radius of 4 it would not sink at all.
          const float flat = s.tool_radius - s.corner_radius;
          // The upper bound uses a corner enlarged by the tolerance, 3.06 for the ball and 1.06
          // for the bull-nose; the floor of 0.2 applies to neither.
          const float sphere = std::max(c.corner + kTolerance, 0.2f);
          for (float d : c.beyond_edge) {
            const float x = 10 + d;
            // Neither 1234 nor -1 is an expected result, so a query that writes nothing back
            // fails.
            float z = 1234.0f;
            int flag = -1;
            cam::zoutpt(x, 0, 0, z, flag);
            EXPECT_EQ(flag, 0);
            const double exact = testkit::exact_drop(facets, x, 0, {c.corner, flat}).z;
            const double inflated = testkit::exact_drop(facets, x, 0, {c.corner, flat, sphere}).z;
            const double whole = testkit::exact_drop(facets, x, 0, {c.corner, s.tool_radius}).z;
            const std::string at = std::string(c.what) + " at " + std::to_string(d) + " beyond the edge";
            // When even the enlarged tool touches nothing there is no band to compare with, and
            // the query must return exactly kNoHeight.
            if (inflated <= testkit::kDropNothing) {
              EXPECT_EQ(z, cam::kNoHeight) << at << " (whole radius flat: " << whole << ")";
              continue;
            }
            // The height may lie anywhere between the exact drop and that of the enlarged corner,
            // with 0.01 of slack at both ends.
            EXPECT_GE(z, exact - kSlack) << at;
            EXPECT_LE(z, inflated + kSlack) << at << " (whole radius flat: " << whole << ")";
          }
        },
        c.what);
  }
}

}  // namespace
