// The drilling program with its projection kernel, as the driving application runs it: the
// part check switch CN of zone.inf decides whether the kernel is set up and the tool dropped
// (CN 0 or absent) or the holes keep their loaded tops (any other value).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "drillcycle/tests/program_fixture.h"
#include "tests/support/cam_fixtures.h"
#include "tests/support/drill_fixtures.h"
#include "tests/support/kernel_fixtures.h"
#include "tests/support/zone_sandbox.h"

namespace {

namespace fs = std::filesystem;
using testkit::FaceBlocks;
using testkit::Point3f;

constexpr int R = -1001, C = -1003;
const std::string kKernelName = "@(#)proj61b\t2.2 4/15/99 KORVEN VERSION";

class KernelProgram : public drilltest::DrillProgram {
 public:
  testkit::PartModel part;
  void SetUp() override {
    DrillProgram::SetUp();
    box.set_env("CFGPATH", (box.home() / "config").string());
    // Tool 1: corner radius (and Z offset) 0.5, radius 2, so a flat part of 1.5; plain
    // drilling 6 deep with an approach of 1 and a clearance of 5; no floor.
    params.set(2, 1).set(3, 0.5f).set(4, 2).set(7, 1).set(9, 0.05f).set(13, -1000).set(14, 1000).set(15, -1000)
        .set(16, 1000).set(17, -99999).set(18, 5).set(19, 2).set(20, 1).set(34, 1).set(38, 6).set(41, 6).set(78, 2);
  }
  testkit::ChildResult run() {
    part.write(box);
    return run_program();
  }
  // The tops and bottoms of the cycles (the rapid before each cutting feed, and the feed).
  std::vector<std::pair<float, float>> cycles() const {
    std::vector<std::pair<float, float>> out;
    const auto m = moves();
    for (size_t i = 1; i < m.size(); ++i)
      if (m[i].code == C && m[i - 1].code == R) out.push_back({m[i - 1].z, m[i].z});
    return out;
  }
  // A flat face at z over x and y from -10 to 10 (model frame), shifted by dx.
  void flat_part(float z, float dx = 0) {
    testkit::add_face_entity(part, FaceBlocks().grid(41, 41, testkit::plane_grid(dx - 10, -10, 0.5f, 41, 41, 0, 0, z)));
  }
};

TEST_F(KernelProgram, ThePartCheckSwitchDecidesWhetherTheToolIsDropped) {
  // Holes at z 10 over a face at z 5: the kernel holds the tool's reference point at 5 plus the
  // corner radius, and the cycle starts the approach above that; without it the cycle starts
  // at the loaded top (10 + the Z offset). The bottom is the loaded one either way.
  struct Case {
    const char* what;
    std::optional<int> check;
    float top;
    bool kernel;
  } cases[] = {
      {"CN 0: the kernel", 0, 5.5f + 1, true},
      {"no CN: the kernel", std::nullopt, 5.5f + 1, true},
      {"CN 1: the loaded tops", 1, 10.5f, false},
      {"CN -3: the loaded tops", -3, 10.5f, false},
  };
  flat_part(5);
  holes({{0, 0, 10}, {3, 4, 10}});
  for (const Case& c : cases) {
    for (const char* f : {"tec.tmp", "ftp3.tmp", "cer.tmp"}) fs::remove(box.tmp() / f);
    zone_info(c.check);
    auto r = run();
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(cycles(), (std::vector<std::pair<float, float>>{{c.top, 4.5f}, {c.top, 4.5f}})) << c.what;
    // The kernel's scratch files, and the progress bar of its face reading.
    EXPECT_EQ(box.exists(box.tmp() / "tec.tmp"), c.kernel) << c.what;
    EXPECT_EQ(box.exists(box.tmp() / "cer.tmp"), c.kernel) << c.what;
    EXPECT_EQ(r.out.find(" 10-20-30-40-50-60-70-80-90-100%") != std::string::npos, c.kernel) << c.what << r.out;
    EXPECT_FALSE(box.exists(box.tmp() / "erreur.tmp")) << c.what;
    EXPECT_FALSE(box.exists(box.tmp() / "kvnerror.prg")) << c.what;
  }
}

TEST_F(KernelProgram, AMissingConfigurationFileIsPassedOver) {
  // config.kvn is looked for on the installation's CFG path: missing there it reads as
  // absent; with the path itself undefined the expansion warns of it once, and the run still
  // goes on with no prompt and drops as before.
  struct Case {
    const char* what;
    bool path;
    bool warned;
  } cases[] = {{"the path defined, no file", true, false}, {"no CFG path", false, true}};
  flat_part(5);
  holes({{0, 0, 10}});
  zone_info(0);
  for (const Case& c : cases) {
    if (c.path)
      box.set_env("CFGPATH", (box.home() / "config").string());
    else
      box.unset_env("CFGPATH");
    auto r = run();
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(cycles(), (std::vector<std::pair<float, float>>{{6.5f, 4.5f}})) << c.what;
    const std::string warning = "Undefined path : '?CFG'";
    const std::size_t at = r.err.find(warning);
    EXPECT_EQ(at != std::string::npos, c.warned) << c.what << "\n" << r.err;
    if (at != std::string::npos) {
      EXPECT_EQ(r.err.find(warning, at + 1), std::string::npos) << c.what;
    }
    EXPECT_EQ((r.out + r.err).find("File name missing"), std::string::npos) << c.what;
    EXPECT_FALSE(box.exists(box.tmp() / "kvnerror.prg")) << c.what;
  }
}

TEST_F(KernelProgram, PartAndHolesMeetInTheComputationFrame) {
  // The computation frame is the model frame moved by 100 in X: the holes and the part's points
  // both go through it; a sloped face z = 0.1 x - 10 in the model frame, z = 0.1 x' in it.
  box.write(box.zone() / "outil1.mul", testkit::tool_view_file(100, 0, 0));
  testkit::add_face_entity(part, FaceBlocks().grid(41, 41, testkit::plane_grid(90, -10, 0.5f, 41, 41, 0.1, 0, -10)));
  holes({{100, 0, 10}, {104, 0, 10}});
  zone_info(0);
  run();
  // The plane of the tool centres: the face moved by the corner radius along its normal
  // (0.5 sqrt(1.01) up) and by the flat radius sideways (1.5 x 0.1 up), then the approach.
  auto top = [](float x) { return static_cast<float>(0.1 * x + 0.5 * std::sqrt(1.01) + 1.5 * 0.1 + 1.0); };
  const auto c = cycles();
  ASSERT_EQ(c.size(), 2u);
  EXPECT_NEAR(c[0].first, top(0), 2e-3);
  EXPECT_NEAR(c[1].first, top(4), 2e-3);
}

TEST_F(KernelProgram, BoringTopsFromDropsOnCircles) {
  // Circular boring with the Z source 2: the top is the highest drop on circles about the hole;
  // a face at 5 that rises to 7 beyond x = 3 (a step under the hole's circles).
  params.set(78, 1).set(101, 2);
  std::vector<testkit::SurfaceNode> nodes;
  for (int r = 0; r < 41; ++r)
    for (int c = 0; c < 41; ++c) {
      const float x = -10 + 0.5f * c;
      nodes.push_back({{x, -10 + 0.5f * r, x < 3 ? 5.0f : 7.0f}, {0, 0, 1}});
    }
  testkit::add_face_entity(part, FaceBlocks().grid(41, 41, nodes));
  holes({{0, 0, 10}});
  zone_info(0);
  run();
  const auto m = moves();
  ASSERT_GE(m.size(), 3u);
  // The approach: a rapid over the hole to the safe Z, then down to the top plus the approach.
  // The final circle (radius 4) reaches x = 4: the tool centre over the step at 7.5.
  EXPECT_NEAR(m[1].z, 7.5f + 1, 1e-4);
}

TEST_F(KernelProgram, ABrokenFaceListStopsTheRunNamingTheKernel) {
  // A grid that promises more nodes than the file holds.
  testkit::add_face_entity(part, FaceBlocks().raw({{1, 0, 0}, {5, 5, 0}, {0, 0, 0}, {0, 0, 1}}).open_end());
  holes({{0, 0, 10}});
  zone_info(0);
  box.write(box.zone() / "outil1.res", "old tool path");
  auto r = run();
  EXPECT_EQ(r.status, 0);
  const std::string report = " Error number  -23 : Cannot read the face list of entity 10 in baseusis.bas";
  EXPECT_NE(r.out.find(report + "\n in program : " + kKernelName + "\nStop - Program terminated.\n"), std::string::npos)
      << r.out;
  // The marker was taken at the start, under the program's own name.
  EXPECT_EQ(box.read(box.tmp() / "erreur.tmp"), " @(#)cycl_per\t1.23 10/29/99 KORVEN VERSION\r\n");
  EXPECT_EQ(box.read(box.tmp() / "kvnerror.prg"),
            " 7/ 3/2000 - 14: 5: 9\r\n" + report + "\r\n in program : " + kKernelName + "\r\n");
  EXPECT_EQ(box.read(box.zone() / "outil1.res"), "old tool path");
}

TEST_F(KernelProgram, TheDebugSwitchPrintsTheKernelsTrace) {
  flat_part(5);
  holes({{0, 0, 10}});
  zone_info(0);
  box.write(box.zone() / "dbug.tmp", "");
  auto r = run();
  EXPECT_EQ(cycles(), (std::vector<std::pair<float, float>>{{6.5f, 4.5f}}));
  for (const char* line : {" @(#)proj61b\t2.2 4/15/99 VERSION\n", " unit ouvert", " fin lecture des c p 0\n",
                           " nb de el    16 80000\n", " nb de cy    0\n", " debut inter surface16 80000\n", " ki nkk"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
}

TEST_F(KernelProgram, TooManyActiveIntervalsStopTheRun) {
  // 60001 polylines stacked 0.01 apart, each crossing the drop plane of the hole twice: at the
  // hole every one of their intervals is active.
  std::vector<std::vector<testkit::SurfaceNode>> lines;
  const float s2 = std::sqrt(0.5f);
  auto node = [s2](float u, float v, float z) { return testkit::SurfaceNode{{s2 * (v + u), s2 * (v - u), z}, {0, 0, 1}}; };
  for (int k = 0; k < 60001; ++k) {
    const float z = 0.01f * k;
    lines.push_back({node(-1, -1, z), node(1, 0, z), node(-1, 1, z)});
  }
  testkit::add_face_entity(part, FaceBlocks().polylines(lines));
  holes({{0, 0, 1000}});
  zone_info(0);
  auto r = run();
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find(" chr\n  nu     60001                  to many points call your support\n"
                       " try to reduce the radius\n"),
            std::string::npos)
      << r.out.substr(r.out.size() > 600 ? r.out.size() - 600 : 0);
  EXPECT_NE(r.out.find(" Error number  100 : lpoint\n in program : " + kKernelName), std::string::npos);
  EXPECT_TRUE(box.exists(box.tmp() / "erreur.tmp"));
}

}  // namespace
