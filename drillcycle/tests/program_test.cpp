#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "drillcycle/tests/program_fixture.h"
#include "sys/toolpath_info.h"
#include "tests/support/cam_fixtures.h"
#include "tests/support/drill_fixtures.h"
#include "tests/support/part_model_fixtures.h"
#include "tests/support/zone_sandbox.h"

// The program as the driving application runs it: a work zone and its $TMP, the binary started
// with no arguments; its tool path, the stored safety height, the run marker and the error log.
namespace {

namespace fs = std::filesystem;
using testkit::Point3f;
using testkit::ToolpathMove;

constexpr int R = -1001, C = -1003;
const std::string kName = "@(#)cycl_per\t1.23 10/29/99 KORVEN VERSION";

class Program : public drilltest::DrillProgram {
 public:
  void SetUp() override {
    DrillProgram::SetUp();
    // Tool 1: radius 2, clearance 5, peck step 2 with a retract of 0.5, approach 1, depth 6,
    // plain drilling; a bore of radius 6 with a radial step of 1 and a tolerance of 0.05.
    params.set(2, 1).set(4, 2).set(7, 1).set(9, 0.05f).set(17, -99999).set(18, 5).set(19, 2).set(20, 1)
        .set(34, 1).set(38, 6).set(41, 6).set(78, 2).set(79, 0.5f);
    zone_info(1);
  }
  testkit::ChildResult run(const fs::path& cwd = {}) { return run_program(cwd); }
  bool marker() const { return box.exists(box.tmp() / "erreur.tmp"); }
  // The zone holds no scratch file of an unfinished tool path or pass.
  std::vector<std::string> stray_files() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(box.zone())) {
      const std::string n = e.path().filename().string();
      if (n.find(".new") != std::string::npos || n.ends_with(".tmp")) out.push_back(n);
    }
    return out;
  }
  // A text with "@zone/" and "@tmp/" replaced by those folders in the system's form of names.
  std::string system_names(std::string text) const {
    for (auto [tag, dir] : {std::pair{std::string("@zone/"), box.zone()}, std::pair{std::string("@tmp/"), box.tmp()}}) {
      std::string name = dir.string() + "/";
      std::replace(name.begin(), name.end(), '/', '\\');
      if (auto at = text.find(tag); at != std::string::npos) text.replace(at, tag.size(), name);
    }
    return text;
  }
  std::string entry41() {
    box.apply_env_here();
    std::array<char, 40> text{};
    int n = 0;
    sys::jnlget(1, n, 41, text);
    std::string s(text.data(), text.size());
    return n > 0 ? s.substr(0, s.find_last_not_of(' ') + 1) : "(none)";
  }
  // The tops and bottoms of the cycles (the rapid before each cutting feed, and the feed).
  std::vector<std::pair<float, float>> cycles() const {
    std::vector<std::pair<float, float>> out;
    const auto m = moves();
    for (size_t i = 1; i < m.size(); ++i)
      if (m[i].code == C && m[i - 1].code == R) out.push_back({m[i - 1].z, m[i].z});
    return out;
  }
};

TEST_F(Program, PlainDrillingByteForByte) {
  // The computation frame is the model frame moved by 100 in X; a Z offset of 0.5.
  box.write(box.zone() / "outil1.mul", testkit::tool_view_file(100, 0, 0));
  params.set(3, 0.5f);
  holes({{100, 0, 10}, {110, 0, 12}, {105, 8, 9}});
  auto r = run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  // Tops + 0.5, bottoms 6 below; safe Z 12.5 + 5; links at the higher top + (5 - 1 - 0.5) / 2;
  // (5, 8) is nearer to the first hole than (10, 0).
  const std::vector<ToolpathMove> expected = {
      {0, 0, 17.5f, R},  {0, 0, 10.5f, R},   {0, 0, 4.5f, C},    {0, 0, 12.25f, R},
      {5, 8, 12.25f, R}, {5, 8, 9.5f, R},    {5, 8, 3.5f, C},    {5, 8, 14.25f, R},
      {10, 0, 14.25f, R}, {10, 0, 12.5f, R}, {10, 0, 6.5f, C},   {10, 0, 17.5f, R},
  };
  EXPECT_EQ(toolpath(), "     2.000         0         0     0\r\n" + testkit::toolpath_lines(expected));
  // The safety height for the driving application.
  EXPECT_EQ(box.read(box.zone() / "outil1.zma"), " 17.5\r\n");
  EXPECT_EQ(entry41(), " 17.5   outil.zma");
  EXPECT_FALSE(marker());
  EXPECT_FALSE(box.exists(box.tmp() / "kvnerror.prg"));
  EXPECT_TRUE(stray_files().empty());
}

TEST_F(Program, PeckDrillingEndToEnd) {
  params.set(78, 4).set(38, 3);
  holes({{0, 0, 10}});
  run();
  // From 10 to 7 by 2: one peck with its full retract, then the bottom.
  EXPECT_EQ(toolpath(), "     2.000         0         0     0\r\n" +
                            testkit::toolpath_lines({{0, 0, 15, R}, {0, 0, 10, R}, {0, 0, 8, C}, {0, 0, 10, R},
                                                     {0, 0, 8.5f, R}, {0, 0, 7, C}, {0, 0, 15, R}}));
}

TEST_F(Program, TheRadiusIsParameterThreeWithoutParameterFour) {
  params.set(3, 1.5f).set(4, 0);
  holes({{0, 0, 10}});
  run();
  EXPECT_EQ(toolpath().substr(0, 38), "     1.500         0         0     0\r\n");
}

TEST_F(Program, LimitContoursKeepTheHolesInside) {
  // Holes and contours are compared as written, before the frame moves the holes.
  box.write(box.zone() / "outil1.mul", testkit::tool_view_file(100, 0, 0));
  params.set(40, 1);
  const std::string square = testkit::ToolLimitsFile().polygon({{100, 0, 0}, {120, 0, 0}, {120, 20, 0}, {100, 20, 0}}).bytes();
  struct Case {
    const char* what;
    std::string limits;
    std::vector<float> drilled;  // X of the holes drilled, in the computation frame
  } cases[] = {
      {"inside, on a vertex, outside", square, {5, 20}},
      {"nested contours", testkit::ToolLimitsFile().polygon({{130, 0, 0}, {140, 0, 0}, {140, 10, 0}}).bytes() + square,
       {5, 20}},
      {"a file without a complete segment: no hole", "1 0 0 0 LINE\r\n100 0 0\r\n", {}},
  };
  for (const Case& c : cases) {
    box.write(box.zone() / "outil1.lim", c.limits);
    holes({{105, 5, 10}, {125, 5, 10}, {120, 20, 10}, {110, -1, 10}});
    run();
    std::vector<float> drilled;
    const auto m = moves();
    for (size_t i = 1; i < m.size(); ++i)
      if (m[i].code == C) drilled.push_back(m[i].x);
    EXPECT_EQ(drilled, c.drilled) << c.what;
  }
}

TEST_F(Program, FloorRule) {
  struct Case {
    const char* what;
    float cycle_type, floor;
    std::pair<float, float> cycle;
  } cases[] = {
      {"no floor", 2, -99999, {10.5f, 4.5f}},
      {"a floor above the bottom raises it", 2, 6, {10.5f, 6.5f}},
      {"a floor above the top raises the top with it", 2, 12, {12.5f, 12.5f}},
      {"a floor below the bottom", 2, 1, {10.5f, 4.5f}},
  };
  for (const Case& c : cases) {
    params.set(3, 0.5f).set(78, c.cycle_type).set(17, c.floor);
    holes({{0, 0, 10}});
    run();
    EXPECT_EQ(cycles(), (std::vector<std::pair<float, float>>{c.cycle})) << c.what;
  }
  // Circular boring has no floor rule: the levels go down the depth of 6.
  params.set(78, 1).set(17, 6);
  holes({{0, 0, 10}});
  run();
  EXPECT_NEAR(moves()[moves().size() - 2].z, 4.5f, 1e-6);
}

TEST_F(Program, ZModesOfParametersSixtyAndOneHundredAndNine) {
  struct Case {
    const char* what;
    float z_source, z_mode;
    std::optional<int> check;
    float safe_z;
    std::pair<float, float> cycle;
  } cases[] = {
      // Mode height 20, Z offset 0.5.
      {"Z source 1 and mode 6: every top at the mode height, the bottom from the file", 1, 6, 1, 25.5f, {20.5f, 4.5f}},
      {"the same with drops: the approach over it", 1, 6, 0, 25.5f, {21.5f, 4.5f}},
      {"Z source 2 and mode 6: the safe Z from the mode height, the top raised", 2, 6, 1, 25.5f, {21.5f, 4.5f}},
      {"mode 7 raises the safe Z only", 0, 7, 1, 25.5f, {10.5f, 4.5f}},
      {"mode 6 alone does nothing", 0, 6, 1, 15.5f, {10.5f, 4.5f}},
  };
  for (const Case& c : cases) {
    zone_info(c.check);
    params.set(3, 0.5f).set(101, c.z_source).set(60, c.z_mode).set(109, 20);
    holes({{0, 0, 10}});
    run();
    ASSERT_FALSE(moves().empty()) << c.what;
    EXPECT_EQ(moves()[0].z, c.safe_z) << c.what;
    EXPECT_EQ(cycles(), (std::vector<std::pair<float, float>>{c.cycle})) << c.what;
  }
}

TEST_F(Program, UnitScale) {
  // EC 2: every length of the parameters doubled; the holes through the frame, which carries
  // the scale.
  zone_info(1, 2.0f);
  box.write(box.zone() / "outil1.mul", testkit::tool_view_file(0, 0, 0));
  params.set(3, 0.5f);
  holes({{1, 2, 3}});
  run();
  EXPECT_EQ(toolpath(), "     4.000         0         0     0\r\n" +
                            testkit::toolpath_lines({{2, 4, 17, R}, {2, 4, 7, R}, {2, 4, -5, C}, {2, 4, 17, R}}));
  EXPECT_EQ(box.read(box.zone() / "outil1.zma"), " 17.0\r\n");
}

TEST_F(Program, ThePartTopRaisesTheSafeZ) {
  testkit::PartModel part;
  const int e = part.add_entity();
  part.add_points(e, testkit::PartModel::kVisu, {{0, 0, 0}, {10, 10, 30}});
  part.write(box);
  holes({{0, 0, 10}});
  run();
  EXPECT_EQ(moves()[0].z, 35);
  EXPECT_EQ(box.read(box.zone() / "outil1.zma"), " 35.0\r\n");
}

TEST_F(Program, RampBoringRaisesTheClearance) {
  // The clearance 4 is below approach + peck step (1 + 4): it becomes 4 + 1 + 4.
  params.set(78, 2).set(42, 30).set(18, 4).set(19, 4);
  holes({{0, 0, 10}});
  run();
  EXPECT_EQ(moves()[0].z, 19);
  EXPECT_EQ(box.read(box.zone() / "outil1.zma"), " 19.0\r\n");
  // Not below it: unchanged.
  params.set(18, 5);
  run();
  EXPECT_EQ(moves()[0].z, 15);
}

TEST_F(Program, BoringKeepsItsPassInMemory) {
  // A file named tmp.res in the current directory is no business of the program's: a link
  // there is neither followed nor replaced.
  box.write(box.zone() / "victim.txt", "keep");
  fs::create_symlink(box.zone() / "victim.txt", box.zone() / "tmp.res");
  params.set(78, 1).set(38, 5);
  holes({{0, 0, 10}, {20, 0, 10}});
  auto r = run();
  EXPECT_EQ(r.status, 0);
  EXPECT_GT(moves().size(), 500u);
  EXPECT_EQ(box.read(box.zone() / "victim.txt"), "keep");
  EXPECT_TRUE(fs::is_symlink(box.zone() / "tmp.res"));
  EXPECT_TRUE(stray_files().empty());
  EXPECT_FALSE(marker());
}

TEST_F(Program, NoHoleGivesTheHeaderOnly) {
  for (float type : {1.0f, 2.0f}) {
    params.set(78, type);
    holes({});
    run();
    EXPECT_EQ(toolpath(), "     2.000         0         0     0\r\n");
  }
}

TEST_F(Program, MoreHolesThanTheOriginalTable) {
  std::vector<Point3f> many;
  for (int i = 0; i < 10050; ++i) many.push_back({static_cast<float>(i % 100), static_cast<float>(i / 100), 10});
  holes(many);
  run();
  EXPECT_EQ(cycles().size(), 10050u);
}

TEST_F(Program, Refusals) {
  struct Case {
    const char* what;
    std::function<void(Program&)> prepare;
    int number;        // the error number: a status code for the files, 100 for the cycles
    std::string text;  // the error's text; "@zone/" and "@tmp/" stand for those folders
  } cases[] = {
      {"no parameter file", [](Program& p) { fs::remove(p.box.tmp() / "outil.par"); }, -21,
       "Cannot open the parameter file @tmp/outil.par"},
      {"a parameter file that cannot be read", [](Program& p) { p.params.set_line(5, "   letters   :   5"); }, -31,
       "Cannot read the parameter file @tmp/outil.par"},
      {"a parameter file of zeros", [](Program& p) { p.params = testkit::ParameterFile(); }, -31,
       "No tool parameters in the parameter file @tmp/outil.par"},
      {"a tool number beyond the integers", [](Program& p) { p.params.set(2, 1e10f); }, -31,
       "Bad tool number in the parameter file @tmp/outil.par"},
      {"no drill point file", [](Program& p) { fs::remove(p.box.zone() / "outil1.per"); }, -21,
       "Cannot open the drill point file @zone/outil1.per"},
      {"no tool limits file", [](Program& p) { p.params.set(40, 1); }, -21,
       "Cannot open the tool limits file @zone/outil1.lim"},
      {"a peck step of 0", [](Program& p) { p.params.set(78, 3).set(19, 0); }, 100, "Peck step must be greater than 0"},
      {"a negative peck step", [](Program& p) { p.params.set(78, 4).set(19, -1); }, 100,
       "Peck step must be greater than 0"},
      {"boring with a peck step of 0", [](Program& p) { p.params.set(78, 1).set(19, 0); }, 100,
       "Peck step must be greater than 0"},
      {"ramp boring with a peck step of 0", [](Program& p) { p.params.set(42, 30).set(19, 0); }, 100,
       "Peck step must be greater than 0"},
      {"a tool as wide as the hole", [](Program& p) { p.params.set(78, 1).set(4, 6); }, 100,
       "Tool too large for the hole"},
      {"a final circle below half the tolerance", [](Program& p) { p.params.set(42, 30).set(4, 5.99f); }, 100,
       "Tool too large for the hole"},
      {"a radial step of 0", [](Program& p) { p.params.set(78, 1).set(7, 0); }, 100,
       "Radial step must be greater than 0"},
      {"a chord tolerance of 0", [](Program& p) { p.params.set(78, 1).set(9, 0); }, 100,
       "Too many moves in one cycle"},
  };
  for (const Case& c : cases) {
    fs::remove(box.tmp() / "erreur.tmp");
    fs::remove(box.tmp() / "kvnerror.prg");
    box.write(box.zone() / "outil1.res", "old tool path");
    params = testkit::ParameterFile();
    SetUp();
    holes({{0, 0, 10}});
    params.write(box.tmp() / "outil.par");
    c.prepare(*this);
    const std::string number = " Error number " + std::string(c.number == 100 ? " 100" : " " + std::to_string(c.number));
    const std::string text = number + " : " + system_names(c.text);
    if (box.exists(box.tmp() / "outil.par")) params.write(box.tmp() / "outil.par");
    auto r = box.run("drillcycle");
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(r.out, "  *** The following error(s) occurred ***\n 7/ 3/2000 - 14: 5: 9\n" + text + "\n in program : " + kName +
                         "\nStop - Program terminated.\n")
        << c.what;
    EXPECT_EQ(box.read(box.tmp() / "erreur.tmp"), " " + kName + "\r\n") << c.what;
    EXPECT_EQ(box.read(box.tmp() / "kvnerror.prg"),
              " 7/ 3/2000 - 14: 5: 9\r\n" + text + "\r\n in program : " + kName + "\r\n")
        << c.what;
    EXPECT_EQ(toolpath(), "old tool path") << c.what;
    EXPECT_TRUE(stray_files().empty()) << c.what;
  }
}

TEST_F(Program, ARunAfterAnErrorIsRefused) {
  box.write(box.tmp() / "erreur.tmp", " zlevel\r\n");
  holes({{0, 0, 10}});
  auto r = run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "  A previous error has been detected. Previous program was:\n  -  zlevel\nStop - Program terminated.\n");
  EXPECT_FALSE(box.exists(box.zone() / "outil1.res"));
  EXPECT_EQ(box.read(box.tmp() / "erreur.tmp"), " zlevel\r\n");
}

TEST_F(Program, AToolPathThatCannotBePutInPlace) {
  // A directory where the tool path goes: the moves cannot replace it.
  fs::create_directories(box.zone() / "outil1.res");
  holes({{0, 0, 10}});
  auto r = run();
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Cannot write file "), std::string::npos) << r.out;
  EXPECT_TRUE(marker());
  EXPECT_TRUE(fs::is_directory(box.zone() / "outil1.res"));
  EXPECT_TRUE(stray_files().empty());
}

}  // namespace
