// The program as the driving application runs it: a work zone and its $TMP, the binary started
// with no arguments in a working folder of its own; its tool path, its console, the run marker
// and the error log, and the stock it leaves (piece.res) against an independent model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/cam_fixtures.h"
#include "tests/support/drill_fixtures.h"
#include "tests/support/level_stream_fixtures.h"
#include "tests/support/part_model_fixtures.h"
#include "tests/support/sample_jobs.h"
#include "tests/support/tool_height_oracle.h"
#include "tests/support/zlevel_sample.h"
#include "tests/support/zone_sandbox.h"

namespace {

namespace fs = std::filesystem;
using testkit::LevelStreamWriter;
using testkit::Point3f;
using testkit::ToolpathMove;

constexpr int kLink = -1001, kApproach = -1002, kCut = -1003, kBreak = -1004;
constexpr float kSep = 99999.0f;
const std::string kSetUpLines = " *** numtool : 12  *** \n *** rayon :      2.000  rayon de coin :      0.500 *** \n";
const std::string kHeader = "     2.000         0         0     0\r\n";

std::string lines(const std::vector<ToolpathMove>& m) { return testkit::toolpath_lines(m); }

class Zlevel : public ::testing::Test {
 protected:
  testkit::ZoneSandbox box;
  fs::path cwd = box.root() / "cwd";
  testkit::ParameterFile par;
  testkit::PartModel part;
  std::optional<testkit::PolylineBase> base;
  LevelStreamWriter stream;
  std::optional<std::string> stream_bytes;  // written instead of stream when set
  bool stream_missing = false;
  bool plunge_file = true;

  void SetUp() override {
    testkit::write_minimal_environment(box);
    box.set_env("KVNUNITS", "mm");
    fs::create_directories(cwd);
    // Tool 12: a bull-nose of radius 2 and corner 0.5; stepover 1.5, Z step 1, top offset 0.5,
    // safety 5, approach 3, ramps of 5 degrees, link arcs of 1.
    par.set(2, 12).set(3, 0.5f).set(4, 2).set(7, 1.5f).set(9, 0.05f).set(10, 0.5f).set(18, 5).set(19, 1)
        .set(20, 3).set(42, 5).set(105, 1);
    part.add_points(part.add_entity(), testkit::PartModel::kVisu, {{0, 0, -5}, {40, 20, 0}});
    testkit::write_box_file(box, 0, 40, 0, 20);
  }

  testkit::ChildResult run() {
    par.write(box.tmp() / "outil.par");
    part.write(box);
    if (base) base->write(box);
    if (stream_missing)
      fs::remove(box.tmp() / "ugv.bin");
    else if (stream_bytes)
      box.write(box.tmp() / "ugv.bin", *stream_bytes);
    else
      stream.write(box.tmp() / "ugv.bin");
    if (plunge_file)
      box.write(box.zone() / "outil12.per", testkit::drill_point_file({{0, 0, 0}}));
    else
      fs::remove(box.zone() / "outil12.per");
    return box.run("zlevel", cwd);
  }
  std::string toolpath() const { return box.read(box.zone() / "outil12.res"); }
  std::vector<ToolpathMove> moves() const { return testkit::parse_toolpath(toolpath()).moves; }
  bool marker() const { return box.exists(box.tmp() / "erreur.tmp"); }
  std::vector<std::string> stray_files() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(box.zone()))
      if (e.path().filename().string().find(".new") != std::string::npos) out.push_back(e.path().filename().string());
    return out;
  }
  // The run ended normally: status 0, the marker gone, no error log, no scratch file.
  void expect_normal_end(const testkit::ChildResult& r, const std::string& what = "") const {
    EXPECT_TRUE(r.exited() && r.status == 0) << what << " status " << r.status << "\n" << r.out << r.err;
    EXPECT_FALSE(marker()) << what;
    EXPECT_FALSE(box.exists(box.tmp() / "kvnerror.prg")) << what;
    EXPECT_TRUE(stray_files().empty()) << what;
  }
};

// The lead-in arc of length 0.75 onto (x, y, z) along +X: its points at t = 1/4, 1/2, 3/4.
std::vector<ToolpathMove> lead_in_along_x(float x, float y, float z) {
  return {{x - 0.686f, y, z + 0.475f, kApproach}, {x - 0.516f, y, z + 0.234f, kApproach},
          {x - 0.275f, y, z + 0.064f, kApproach}};
}

// The first link of the run to (x, y) on a start along +X at z: from the safety height over
// the lead-in start down to the approach height, then by the arc at feed.
std::vector<ToolpathMove> first_link(float x, float y, float z) {
  std::vector<ToolpathMove> m = {{kSep, kSep, kSep, kBreak},
                                 {x - 0.75f, y, z + 5, kLink},
                                 {x - 0.75f, y, z + 3, kLink},
                                 {x - 0.75f, y, z + 0.75f, kApproach}};
  for (const ToolpathMove& p : lead_in_along_x(x, y, z)) m.push_back(p);
  m.push_back({x, y, z, kApproach});
  return m;
}

std::vector<ToolpathMove> cat(std::vector<ToolpathMove> a, const std::vector<ToolpathMove>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(Zlevel, ASingleOpenContourByteForByte) {
  // A line, then a quadratic curve through (20, 8), flattened within 0.05 at t = k / 8.
  stream.level(-1).contour().status(1).curve({{5, 5}, {15, 5}}).curve({{15, 5}, {20, 8}, {25, 5}}).tolerance(0.05f)
      .level_end();
  std::vector<ToolpathMove> pass = {{5, 5, -1, kCut}, {15, 5, -1, kCut}};
  for (int k = 1; k <= 8; ++k) {
    const float t = k / 8.0f;
    pass.push_back({15 + 10 * t, 5 + 6 * t * (1 - t), -1, kCut});
  }
  // The final retract: a lead of 0.75 on along the last segment, at the top of the stock
  // (0 + Z step 1 + offset 0.5) plus the safety distance.
  const std::string expected = kHeader + lines(cat(cat(first_link(5, 5, -1), pass), {{25.664f, 4.651f, 6.5f, kLink}}));
  for (bool plunge : {true, false}) {
    plunge_file = plunge;
    const auto r = run();
    expect_normal_end(r);
    EXPECT_EQ(toolpath(), expected) << "plunge point file " << plunge;
    EXPECT_EQ(r.out, kSetUpLines + "\n   Calculation in progress ...  Level 1 \r\n\n");
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(box.exists(cwd / "piece.mul"));  // no view file, no message either
    EXPECT_FALSE(box.exists(cwd / "niv1.res"));   // levels of fewer than three contours
    EXPECT_FALSE(box.exists(cwd / "piece.res"));
  }
}

TEST_F(Zlevel, AnEmptyStreamGivesTheHeaderAndTheFinalLine) {
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"the byte-order word only", LevelStreamWriter().bytes()},
      {"the other byte order's word only", LevelStreamWriter(true).bytes()},
      {"no byte at all", ""},
  };
  for (const auto& c : cases) {
    stream_bytes = c.bytes;
    const auto r = run();
    expect_normal_end(r, c.what);
    EXPECT_EQ(toolpath(), kHeader + "     0.000     0.000     6.500 -1001\r\n") << c.what;
    EXPECT_EQ(r.out, kSetUpLines + "\n\n\n") << c.what;
  }
}

// Two nested squares over three levels, with the stream written in either byte order.
LevelStreamWriter nested_squares(bool big_endian) {
  LevelStreamWriter s(big_endian);
  for (float z : {-1.0f, -2.0f, -3.0f}) {
    s.level(z).plunge(0, 0).square(20, 10, 6, 1, 0.05f).square(20, 10, 4.5f, 1, 0.05f).level_end();
  }
  return s;
}

TEST_F(Zlevel, TheOtherByteOrderGivesTheSameToolPath) {
  stream = nested_squares(false);
  expect_normal_end(run());
  const std::string little = toolpath();
  stream = nested_squares(true);
  expect_normal_end(run());
  EXPECT_EQ(toolpath(), little);
  EXPECT_GT(moves().size(), 30u);
}

TEST_F(Zlevel, AMissingStreamStopsTheRunAndTheNextOne) {
  box.write(box.zone() / "outil12.res", "an earlier tool path\r\n");
  stream_missing = true;
  auto r = run();
  EXPECT_TRUE(r.exited());
  EXPECT_EQ(r.status, 255);
  std::string name = (box.tmp() / "ugv.bin").string();
  std::replace(name.begin(), name.end(), '/', '\\');
  EXPECT_EQ(r.out, kSetUpLines + "*** Cannot open file " + name + " in mode r+b.\n");
  EXPECT_TRUE(marker());
  EXPECT_EQ(box.read(box.tmp() / "erreur.tmp").substr(0, 38), " @(#)main\t1.8 02/09/00 KORVEN VERSION\r");
  EXPECT_EQ(toolpath(), "an earlier tool path\r\n");  // left as it was
  EXPECT_TRUE(stray_files().empty());

  // The marker stops the next run before it does anything.
  stream_missing = false;
  stream.level(-1).square(20, 10, 5).level_end();
  r = run();
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find(" A previous error has been detected. Previous program was:"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("@(#)main"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("numtool"), std::string::npos);
  EXPECT_EQ(toolpath(), "an earlier tool path\r\n");
  EXPECT_TRUE(marker());
}

TEST_F(Zlevel, AToolPathThatCannotBeCreatedStopsTheRun) {
  // The zone's folder does not exist: nothing of the part, and no tool path can be made there.
  stream.level(-1).square(20, 10, 5).level_end();
  const fs::path missing = box.root() / "no_zone";
  box.set_env("KVNZONE", missing.string());
  const auto r = run();
  EXPECT_EQ(r.status, 255);
  std::string name = (missing / "outil12.res").string();
  std::replace(name.begin(), name.end(), '/', '\\');
  const std::string tail = "*** Cannot open file " + name + " in mode w+.\n";
  ASSERT_GE(r.out.size(), tail.size()) << r.out;
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << r.out;
  EXPECT_TRUE(marker());
  EXPECT_FALSE(fs::exists(missing));
}

TEST_F(Zlevel, AClosedBoundarySquareAtSeveralDepths) {
  // Status -2, geometry type 1: passes a sub-step of 0.5 apart from the top of the slice down.
  par.set(79, 0.5f);
  stream.level(-1).square(20, 10, 5, -2, 0.05f).level_end();
  auto round = [](float z) {
    return std::vector<ToolpathMove>{{15, 5, z, kCut}, {25, 5, z, kCut}, {25, 15, z, kCut}, {15, 15, z, kCut}, {15, 5, z, kCut}};
  };
  const auto r = run();
  expect_normal_end(r);
  EXPECT_EQ(toolpath(), kHeader + lines(cat(cat(cat(first_link(15, 5, -0.5f), round(-0.5f)), round(-1)),
                                              {{15, 4.25f, 6.5f, kLink}})));
}

TEST_F(Zlevel, ZigZagPassesOfAnOpenBoundary) {
  par.set(79, 0.5f);
  stream.level(-1).contour().status(-2).curve({{15, 5}, {25, 5}}).curve({{25, 5}, {25, 15}}).tolerance(0.05f).level_end();
  const std::vector<ToolpathMove> passes = {{15, 5, -0.5f, kCut}, {25, 5, -0.5f, kCut}, {25, 15, -0.5f, kCut},
                                            {25, 15, -1, kCut},   {25, 5, -1, kCut},     {15, 5, -1, kCut}};
  const auto r = run();
  expect_normal_end(r);
  // The tool leaves the boundary pass 0.5 along its last direction.
  EXPECT_EQ(toolpath(), kHeader + lines(cat(cat(first_link(15, 5, -0.5f), passes), {{14.5f, 5, 6.5f, kLink}})));
}

TEST_F(Zlevel, TheRampLoopOfGeometryType3) {
  // A closed status -1 boundary on a level of geometry type 3: entered at the top of the slice,
  // down at 5 degrees along the contour (tan(5 x 3.14 / 180) x 10 = 0.874 on the first side),
  // round at the level, and the sides it ramped down once more at the level (the second, on
  // which it reached the level, among them).
  stream.level(-1, 3).square(20, 10, 5, -1, 0.05f).level_end();
  const std::vector<ToolpathMove> loop = {{15, 5, 0, kCut},   {25, 5, -0.874f, kCut}, {25, 15, -1, kCut},
                                          {15, 15, -1, kCut}, {15, 5, -1, kCut},      {25, 5, -1, kCut},
                                          {25, 15, -1, kCut}};
  const auto r = run();
  expect_normal_end(r);
  EXPECT_EQ(toolpath(), kHeader + lines(cat(cat(first_link(15, 5, 0), loop), {{25, 15.75f, 6.5f, kLink}})));
}

TEST_F(Zlevel, WithoutAPlungePointEachLevelIsEnteredByARamp) {
  // Three round offsets a stepover apart, joined inwards, on two levels: the first contour of
  // each level, its loop and the join into the next offset, is ridden down from the top of its
  // slice instead of being plunged into.
  plunge_file = false;
  par.set(7, 2);
  auto circle = [&](float r) {
    const float k = 0.5523f * r, cx = 20, cy = 10;
    stream.contour().status(1);
    stream.curve({{cx + r, cy}, {cx + r, cy + k}, {cx + k, cy + r}, {cx, cy + r}});
    stream.curve({{cx, cy + r}, {cx - k, cy + r}, {cx - r, cy + k}, {cx - r, cy}});
    stream.curve({{cx - r, cy}, {cx - r, cy - k}, {cx - k, cy - r}, {cx, cy - r}});
    stream.curve({{cx, cy - r}, {cx + k, cy - r}, {cx + r, cy - k}, {cx + r, cy}});
    stream.tolerance(0.05f);
  };
  for (float z : {-1.0f, -2.0f}) {
    stream.level(z);
    for (float r : {9.0f, 7.0f, 5.0f}) circle(r);
    stream.level_end();
  }
  expect_normal_end(run());
  const auto m = moves();
  std::vector<float> first_cut, lowest;
  for (size_t i = 0; i < m.size(); ++i) {
    if (m[i].code == kBreak) {
      size_t k = i + 1;
      while (k < m.size() && m[k].code != kCut) ++k;
      ASSERT_LT(k, m.size());
      first_cut.push_back(m[k].z), lowest.push_back(1e9f);
    }
    if (m[i].code == kCut && !lowest.empty()) lowest.back() = std::fmin(lowest.back(), m[i].z);
  }
  ASSERT_EQ(first_cut.size(), 2u) << toolpath();
  EXPECT_GT(first_cut[0], -1 + 0.5f) << toolpath();
  EXPECT_GT(first_cut[1], -2 + 0.5f) << toolpath();
  EXPECT_EQ(lowest, (std::vector<float>{-1, -2}));
}

TEST_F(Zlevel, OpenContoursThatEndOnThePartBoxAreExtendedBeyondIt) {
  // Status 0 from the left side of the box to the right one: R = 2 out along each side's normal.
  stream.level(-1).contour().status(0).curve({{0.2f, 10}, {20, 10}}).curve({{20, 10}, {39.8f, 10}}).tolerance(0.05f)
      .level_end();
  const std::vector<ToolpathMove> pass = {
      {-1.8f, 10, -1, kCut}, {0.2f, 10, -1, kCut}, {20, 10, -1, kCut}, {39.8f, 10, -1, kCut}, {41.8f, 10, -1, kCut}};
  auto r = run();
  expect_normal_end(r);
  EXPECT_EQ(toolpath(), kHeader + lines(cat(cat(first_link(-1.8f, 10, -1), pass), {{42.55f, 10, 6.5f, kLink}})));

  // An open status -1 boundary starts from outside the nearest side when nothing of the part
  // lies there, and where the part is, as it stands.
  stream = LevelStreamWriter();
  stream.level(-1).contour().status(-1).curve({{5, 10}, {20, 10}}).tolerance(0.05f).level_end();
  r = run();
  expect_normal_end(r);
  auto m = moves();
  ASSERT_GT(m.size(), 9u);
  EXPECT_TRUE(m[8].x == 3 && m[8].y == 10 && m[8].code == kCut) << toolpath();
  base.emplace();
  base->add_row(10, {testkit::polygon_facet({{0, 0, -5}, {10, 0, -5}, {10, 20, -5}, {0, 20, -5}})});
  part = testkit::catalogue_of(1);
  part.add_points(10, testkit::PartModel::kVisu, {{0, 0, -5}, {40, 20, 0}});
  r = run();
  expect_normal_end(r);
  m = moves();
  ASSERT_GT(m.size(), 9u);
  EXPECT_TRUE(m[8].x == 5 && m[8].y == 10 && m[8].code == kCut) << toolpath();
}

// The first pass of each level of a closed status -2 boundary with a sub-step of 0.5.
TEST_F(Zlevel, ZStepsFromTheLevelFileAndTheSubStep) {
  par.set(79, 0.5f);
  part = testkit::PartModel();
  part.add_points(part.add_entity(), testkit::PartModel::kVisu, {{0, 0, -5}, {40, 20, 12}});
  testkit::write_level_file(testkit::tool_file(box, 12, ".niv"), 0, 0, 2);
  // Z steps 2 (the file's), 2, 0.4 (below the sub-step: none from there on), 2, and a level
  // above the previous one, which keeps the Z step.
  for (float z : {10.0f, 8.0f, 7.6f, 5.6f, 6.0f}) stream.level(z).square(20, 10, 5, -2, 0.05f).level_end();
  const auto r = run();
  expect_normal_end(r);
  std::vector<float> heights;
  const auto m = moves();
  for (size_t i = 1; i < m.size(); ++i)
    if (m[i].code == kCut && (m[i - 1].code != kCut || m[i - 1].z != m[i].z)) heights.push_back(m[i].z);
  EXPECT_EQ(heights, (std::vector<float>{11.5f, 11, 10.5f, 10, 9.5f, 9, 8.5f, 8, 7.6f, 5.6f, 6}));
}

TEST_F(Zlevel, TheFirstPassIsNeverBelowTheLevel) {
  // A sub-step of 1.5 in a slice of 1 on the first level.
  par.set(79, 1.5f);
  stream.level(-1).square(20, 10, 5, -2, 0.05f).level_end();
  stream.level(-2).square(20, 10, 5, -2, 0.05f).level_end();
  expect_normal_end(run());
  float lowest_first = 0;
  for (const ToolpathMove& p : moves())
    if (p.code == kCut && p.z > -1.5f) lowest_first = std::fmin(lowest_first, p.z);
  EXPECT_EQ(lowest_first, -1.0f);
}

TEST_F(Zlevel, AStreamCutInsideALevelKeepsTheLevelsBeforeItAndSaysSo) {
  LevelStreamWriter whole;
  whole.level(-1).square(20, 10, 5, 1, 0.05f).level_end();
  stream_bytes = whole.bytes();
  expect_normal_end(run());
  const std::string one_level = toolpath();

  const struct {
    const char* what;
    std::string tail;
  } cases[] = {
      {"short record", LevelStreamWriter().level(-2).square(20, 10, 5).bytes().substr(4) + "p\x01\x02"},
      {"unknown record", LevelStreamWriter().level(-2).square(20, 10, 5).bytes().substr(4) + "x"},
      {"no end of level", LevelStreamWriter().level(-2).square(20, 10, 5).bytes().substr(4)},
  };
  for (const auto& c : cases) {
    stream_bytes = whole.bytes() + c.tail;
    const auto r = run();
    expect_normal_end(r, c.what);
    EXPECT_EQ(toolpath(), one_level) << c.what;
    EXPECT_EQ(r.out, kSetUpLines + "\n   Calculation in progress ...  Level 1 \r\n\n *** Warning : the level stream ends"
                                   " inside level 2 (" + c.what + "); the tool path holds the levels before it. \n")
        << c.what;
  }
}

// The link onto a later level passes beside a block of the part; it crosses at the height of
// the tool over the block, whose corner and flat radius are those of the operation's tool.
TEST_F(Zlevel, LinksClearThePartWithTheToolOfTheOperation) {
  const struct {
    const char* what;
    float corner, radius;   // parameters 3 and 4
    float gap;              // from the link's line to the block
    float length;           // of the part along the link
    float a, b, c, d;       // level 1 cuts y = 10 from a to b, level 2 from c to d
    float block;            // the block's middle in X
  } cases[] = {
      {"ball", 3, 0, 2.5f, 40, 2, 38, 5, 2, 20},
      {"bull-nose", 1, 4, 3.8f, 40, 2, 38, 5, 2, 20},
      // The block lies more than 4000 samples of 1 along the link.
      {"ball, a link of more than 4000 samples", 3, 0, 2.5f, 4200, 4190, 2, 4180, 4190, 4100},
  };
  for (const auto& c : cases) {
    const float edge = 10 + c.gap;
    const std::vector<testkit::BaseFacet> facets = {testkit::polygon_facet(
        {{c.block - 2, edge, 5}, {c.block + 2, edge, 5}, {c.block + 2, edge + 4, 5}, {c.block - 2, edge + 4, 5}})};
    base.emplace();
    base->add_row(10, facets);
    part = testkit::catalogue_of(1);
    part.add_points(10, testkit::PartModel::kVisu, {{0, 0, -10}, {c.length, 20, 0}});
    testkit::write_box_file(box, 0, c.length, 0, 20);
    par.set(3, c.corner).set(4, c.radius).set(10, 0);
    stream = LevelStreamWriter();
    stream.level(-1).contour().status(1).curve({{c.a, 10}, {c.b, 10}}).tolerance(0.05f).level_end();
    stream.level(-2).contour().status(1).curve({{c.c, 10}, {c.d, 10}}).tolerance(0.05f).level_end();
    const auto r = run();
    EXPECT_EQ(r.status, 0) << c.what << r.out;
    const auto m = moves();
    size_t second = 0;
    for (size_t i = 1; i < m.size(); ++i)
      if (m[i].code == kBreak) second = i;
    ASSERT_GT(second, 1u) << c.what;
    const float height = m[second - 1].z - 3;  // less the approach height
    const float flat = (c.radius == 0 ? c.corner : c.radius) - c.corner;
    const double exact = testkit::exact_drop(facets, c.block, 10, {c.corner, flat}).z;
    const double inflated =
        testkit::exact_drop(facets, c.block, 10, {c.corner, flat, std::max(c.corner + 0.06f, 0.2f)}).z;
    const double whole = testkit::exact_drop(facets, c.block, 10, {c.corner, c.radius == 0 ? c.corner : c.radius}).z;
    EXPECT_GE(height, exact - 0.01) << c.what << " (the whole radius flat: " << whole << ")";
    EXPECT_LE(height, inflated + 0.01) << c.what << " (the whole radius flat: " << whole << ")";
  }
}

TEST_F(Zlevel, AParameterFileThatCannotBeReadIsAnErrorReport) {
  stream.level(-1).square(20, 10, 5).level_end();
  fs::remove(box.tmp() / "outil.par");
  par.write(box.root() / "elsewhere.par");
  part.write(box);
  stream.write(box.tmp() / "ugv.bin");
  const auto r = box.run("zlevel", cwd);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find(" *** The following error(s) occurred ***"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" Error number  -21 : Cannot open the parameter file "), std::string::npos) << r.out;
  EXPECT_TRUE(marker());
  EXPECT_NE(box.read(box.tmp() / "kvnerror.prg").find("Error number  -21"), std::string::npos);
  EXPECT_FALSE(box.exists(box.zone() / "outil12.res"));
  EXPECT_FALSE(box.exists(box.tmp() / "outil.res"));
}

// ---- The stock the run leaves

// The tool's profile: how far below its reference point the tool reaches at a horizontal
// distance d from its axis (none beyond its radius).
struct Profile {
  double corner, flat;
  double below(double d) const {
    if (d <= flat) return corner;
    if (d >= flat + corner) return -1e9;
    return std::sqrt(corner * corner - (d - flat) * (d - flat));
  }
  double radius() const { return flat + corner; }
};

// The stock as a grid of heights, lowered by the cutting moves of a tool path: each move that
// does not rise, taken in small steps.
class StockModel {
 public:
  // Nodes from (x0, y0) to (x1, y1); those nearest to the part box and inside them at the top
  // of the stock, the others at the part's lowest Z, as the set-up fills them.
  StockModel(double x0, double y0, double x1, double y1, double step, const testkit::Box6& part, double top)
      : x0_(x0), y0_(y0), step_(step), w_(static_cast<int>((x1 - x0) / step + 0.5) + 1),
        h_(static_cast<int>((y1 - y0) / step + 0.5) + 1), z_(static_cast<size_t>(w_ * h_), part[4]) {
    auto nearest = [&](double v, double o) { return static_cast<int>(std::floor((v - o) / step + 0.5)); };
    for (int j = nearest(part[2], y0); j <= nearest(part[3], y0); ++j)
      for (int i = nearest(part[0], x0); i <= nearest(part[1], x0); ++i)
        if (i >= 0 && i < w_ && j >= 0 && j < h_) z_[static_cast<size_t>(j * w_ + i)] = top;
  }

  double at(int i, int j) const { return z_[static_cast<size_t>(j * w_ + i)]; }
  double x(int i) const { return x0_ + i * step_; }
  double y(int j) const { return y0_ + j * step_; }
  int width() const { return w_; }
  int height() const { return h_; }

  // f(node, bottom of the tool there, nearest distance to the move) for every node within the
  // tool's reach of the move.
  template <class F>
  void under(const ToolpathMove& a, const ToolpathMove& b, const Profile& tool, F f) const {
    const double len = std::hypot(b.x - a.x, b.y - a.y) + std::fabs(b.z - a.z);
    const int n = static_cast<int>(len / 0.05) + 1;
    const double r = tool.radius();
    const int i0 = std::max(0, static_cast<int>((std::min(a.x, b.x) - r - x0_) / step_));
    const int i1 = std::min(w_ - 1, static_cast<int>((std::max(a.x, b.x) + r - x0_) / step_) + 1);
    const int j0 = std::max(0, static_cast<int>((std::min(a.y, b.y) - r - y0_) / step_));
    const int j1 = std::min(h_ - 1, static_cast<int>((std::max(a.y, b.y) + r - y0_) / step_) + 1);
    for (int j = j0; j <= j1; ++j)
      for (int i = i0; i <= i1; ++i) {
        double lowest = 1e9, nearest = 1e9;
        for (int k = 0; k <= n; ++k) {
          const double t = static_cast<double>(k) / n;
          const double d = std::hypot(a.x + t * (b.x - a.x) - x(i), a.y + t * (b.y - a.y) - y(j));
          lowest = std::min(lowest, a.z + t * (b.z - a.z) - tool.below(d));
          nearest = std::min(nearest, d);
        }
        if (nearest <= r + 0.2) f(i, j, lowest, nearest);
      }
  }
  void cut(const ToolpathMove& a, const ToolpathMove& b, const Profile& tool) {
    under(a, b, tool, [&](int i, int j, double bottom, double) {
      double& z = z_[static_cast<size_t>(j * w_ + i)];
      z = std::min(z, bottom);
    });
  }

 private:
  double x0_, y0_, step_;
  int w_, h_;
  std::vector<double> z_;
};

bool cutting_move(const ToolpathMove& a, const ToolpathMove& b) {
  return a.code == kCut && b.code == kCut && a.x < 90000 && b.x < 90000 && b.z <= a.z + 1e-4f;
}

// The grid dump piece.res: its header, then rows and columns of (x, y, height, -1010), each
// ended by a separator of code 9999. Returns the nodes by their coordinates.
std::map<std::pair<long, long>, float> read_grid_dump(const std::string& bytes, size_t& polylines) {
  std::map<std::pair<long, long>, float> nodes;
  const auto dump = testkit::parse_toolpath(bytes);
  EXPECT_TRUE(dump.ok);
  EXPECT_EQ(dump.header, 99999.0f);
  polylines = 0;
  for (const ToolpathMove& p : dump.moves) {
    if (p.x > 90000) {
      EXPECT_EQ(p.code, 9999);
      ++polylines;
      continue;
    }
    EXPECT_EQ(p.code, -1010);
    nodes[{std::lround(p.x * 1000), std::lround(p.y * 1000)}] = p.z;
  }
  return nodes;
}

// Compares the grid dump with the stock model of the same nodes: nodes under the tool's edge
// (where the faceted cutter and the grid's rounding decide) are left out.
void expect_stock_as_cut(const std::map<std::pair<long, long>, float>& nodes, const std::vector<ToolpathMove>& m,
                         const Profile& tool, const testkit::Box6& part, double top, double step) {
  ASSERT_FALSE(nodes.empty());
  double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
  for (const auto& [at, z] : nodes) {
    x0 = std::min(x0, at.first / 1000.0), x1 = std::max(x1, at.first / 1000.0);
    y0 = std::min(y0, at.second / 1000.0), y1 = std::max(y1, at.second / 1000.0);
  }
  // The dump covers the part box widened by the tool radius.
  const double r = tool.radius();
  EXPECT_NEAR(x0, part[0] - r, step / 2 + 1e-6);
  EXPECT_NEAR(x1, part[1] + r, step / 2 + 1e-6);
  EXPECT_NEAR(y0, part[2] - r, step / 2 + 1e-6);
  EXPECT_NEAR(y1, part[3] + r, step / 2 + 1e-6);
  StockModel model(x0, y0, x1, y1, step, part, top);
  // Under the rim of the tool its side is steep: a small shift of the faceted cutter there
  // changes the height a lot, so those nodes are left out.
  std::vector<char> near_edge(static_cast<size_t>(model.width() * model.height()), 0);
  for (size_t k = 1; k < m.size(); ++k) {
    if (!cutting_move(m[k - 1], m[k])) continue;
    model.cut(m[k - 1], m[k], tool);
    model.under(m[k - 1], m[k], tool, [&](int i, int j, double, double d) {
      if (d > tool.radius() - 0.4) near_edge[static_cast<size_t>(j * model.width() + i)] = 1;
    });
  }
  int compared = 0, lowered = 0;
  double worst = 0;
  for (int j = 0; j < model.height(); ++j)
    for (int i = 0; i < model.width(); ++i) {
      const auto it = nodes.find({std::lround(model.x(i) * 1000), std::lround(model.y(j) * 1000)});
      ASSERT_TRUE(it != nodes.end()) << model.x(i) << "," << model.y(j);
      if (near_edge[static_cast<size_t>(j * model.width() + i)] != 0) continue;
      ++compared;
      if (model.at(i, j) < top - 0.01 && model.at(i, j) > part[4]) ++lowered;
      worst = std::max(worst, std::fabs(it->second - model.at(i, j)));
      EXPECT_NEAR(it->second, model.at(i, j), 0.12) << "node " << model.x(i) << "," << model.y(j);
    }
  EXPECT_GT(compared, model.width() * model.height() / 2);
  EXPECT_GT(lowered, 100);
  ::testing::Test::RecordProperty("worst_stock_difference", std::to_string(worst));
}

TEST_F(Zlevel, TheDebugSwitchDumpsTheStockAsTheToolPathCutIt) {
  stream = nested_squares(false);
  auto r = run();
  expect_normal_end(r);
  EXPECT_FALSE(box.exists(cwd / "piece.res"));
  EXPECT_EQ(r.out.find("PIECE.RES"), std::string::npos);

  box.write(cwd / "debug", "");
  r = run();
  expect_normal_end(r);
  EXPECT_NE(r.out.find("\n\n   CREATION de PIECE.RES...  \n"), std::string::npos) << r.out;
  ASSERT_TRUE(box.exists(cwd / "piece.res"));
  size_t polylines = 0;
  const auto nodes = read_grid_dump(box.read(cwd / "piece.res"), polylines);
  // The part box widened by the tool radius, at the grid step 1: 45 x 25 nodes, rows then columns.
  EXPECT_EQ(nodes.size(), 45u * 25u);
  EXPECT_EQ(polylines, 25u + 45u);
  expect_stock_as_cut(nodes, moves(), {0.5, 1.5}, {0, 40, 0, 20, -5, 0}, 1.5, 1);
}

// ---- The sample job

class SampleJob : public Zlevel {
 protected:
  void SetUp() override {
    testkit::write_minimal_environment(box);
    box.set_env("KVNUNITS", "mm");
    fs::create_directories(cwd);
    for (const auto& [name, bytes] : testkit::zlevel_sample_files()) box.write(box.root() / name, bytes);
  }
  testkit::ChildResult run_sample() { return box.run("zlevel", cwd); }
  std::vector<ToolpathMove> sample_moves() const {
    return testkit::parse_toolpath(box.read(box.zone() / "outil2.res")).moves;
  }
};

TEST_F(SampleJob, TheShippedFilesAreTheGeneratorsOwn) {
  const auto differing = testkit::files_differing_from(testkit::shipped_sample_job("zlevel"), testkit::zlevel_sample_files());
  for (const auto& name : differing) ADD_FAILURE() << name << " differs from what make_zlevel_sample writes";
}

// Four levels of a pocket with an island and a second pocket: every level starts with one
// break, every move at link height that does not rise (the crossings and the rapid descents
// over the lead-in starts) stays above the stock that is left, and the run ends
// above the top of the stock by the safety distance.
TEST_F(SampleJob, EveryLevelStartsWithABreakAndEveryLinkClearsTheStock) {
  const auto r = run_sample();
  EXPECT_TRUE(r.exited() && r.status == 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Level 4 \r\n\n"), std::string::npos) << r.out;
  const auto m = sample_moves();
  ASSERT_GT(m.size(), 100u);
  EXPECT_EQ(std::count_if(m.begin(), m.end(), [](const ToolpathMove& p) { return p.code == kBreak; }), 4);
  // The level of each break is the one cut after it.
  std::vector<float> level_after_break;
  for (size_t i = 0; i < m.size(); ++i)
    if (m[i].code == kBreak) {
      for (size_t k = i + 1; k < m.size(); ++k)
        if (m[k].code == kApproach || m[k].code == kCut) {
          level_after_break.push_back(m[k].z);
          break;
        }
    }
  ASSERT_EQ(level_after_break.size(), 4u);
  for (size_t i = 1; i < 4; ++i) EXPECT_LT(level_after_break[i], level_after_break[i - 1]);
  // The top of the stock: part top 0 + Z step 2 + offset 0.5; safety 10.
  EXPECT_TRUE(m.back().z == 12.5f && m.back().code == kLink) << m.back().z;

  const Profile tool{1, 2};
  StockModel stock(-5, -5, 85, 45, 0.5, {0, 80, 0, 40, -10, 0}, 2.5);
  int crossings = 0;  // and descents
  for (size_t k = 1; k < m.size(); ++k) {
    const ToolpathMove &a = m[k - 1], &b = m[k];
    if (cutting_move(a, b)) stock.cut(a, b, tool);
    if (a.code != kLink || b.code != kLink || a.x > 90000 || b.x > 90000 || b.z > a.z) continue;
    ++crossings;
    stock.under(a, b, tool, [&](int i, int j, double bottom, double) {
      EXPECT_GE(bottom, stock.at(i, j) - 0.01) << "link " << k << " at z " << a.z << " over " << stock.x(i) << ","
                                                << stock.y(j);
    });
  }
  EXPECT_GE(crossings, 6);
}

TEST_F(SampleJob, ThePieceDumpMatchesTheStockModel) {
  box.write(cwd / "debug", "");
  const auto r = run_sample();
  EXPECT_TRUE(r.exited() && r.status == 0) << r.out << r.err;
  size_t polylines = 0;
  const auto nodes = read_grid_dump(box.read(cwd / "piece.res"), polylines);
  expect_stock_as_cut(nodes, sample_moves(), {1, 2}, {0, 80, 0, 40, -10, 0}, 2.5, 1);
}

}  // namespace
