// The residual-peak passes in the program's run: a level of two pockets with a residual set of
// every kind of pass, the tool path it writes and the stock it leaves (the grid dump piece.res).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/cam_fixtures.h"
#include "tests/support/drill_fixtures.h"
#include "tests/support/level_stream_fixtures.h"
#include "tests/support/part_model_fixtures.h"
#include "tests/support/zone_sandbox.h"
#include "zlevel/cutter_models.h"

namespace {

namespace fs = std::filesystem;
using testkit::LevelStreamWriter;
using testkit::ToolpathMove;
using testkit::XY;

constexpr int kCut = -1003;
constexpr float kLevelZ = -1;
// How far the grid may stand below the level's floor: the rasterising of the faceted cutter.
constexpr float kStockTolerance = 0.01f;
// The part box, where the grid starts at the stock's top (outside it at the part's bottom).
constexpr float kPartXmax = 60, kPartYmax = 30;

// Tool 12, a bull-nose of radius 2 and corner 1 (flat w = 1), stepover 2.5, on a block of 60 x
// 30 whose stock stands at 1.5 (top 0, Z step 1, offset 0.5); the level at Z -1 cuts down to -2.
class PeakRun : public ::testing::Test {
 protected:
  testkit::ZoneSandbox box;
  fs::path cwd = box.root() / "cwd";
  testkit::ParameterFile par;
  float corner = 1, radius = 2;

  void SetUp() override {
    testkit::write_minimal_environment(box);
    box.set_env("KVNUNITS", "mm");
    fs::create_directories(cwd);
    par.set(2, 12).set(3, 1).set(4, 2).set(7, 2.5f).set(9, 0.05f).set(10, 0.5f).set(18, 5).set(19, 1).set(20, 3)
        .set(42, 5).set(105, 1);
    testkit::PartModel part;
    part.add_points(part.add_entity(), testkit::PartModel::kVisu, {{0, 0, -5}, {60, 30, 0}});
    part.write(box);
    testkit::write_box_file(box, 0, 60, 0, 30);
    box.write(box.zone() / "outil12.per", testkit::drill_point_file({{0, 0, 0}}));
    box.write(cwd / "debug", "");
  }

  // The level: a square pocket (7..23 x 7..23) and an octagonal one (37..53 x 7..23), both
  // counter-clockwise, with the residual contours that residual() writes.
  testkit::ChildResult run(const std::function<void(LevelStreamWriter&)>& residual) {
    LevelStreamWriter s;
    s.level(kLevelZ).plunge(0, 0);
    s.square(15, 15, 8, 1, 0.05f);
    s.polygon({{41, 7}, {49, 7}, {53, 11}, {53, 19}, {49, 23}, {41, 23}, {37, 19}, {37, 11}}, 1, 0.05f);
    residual(s);
    s.level_end();
    s.write(box.tmp() / "ugv.bin");
    par.write(box.tmp() / "outil.par");
    const auto r = box.run("zlevel", cwd);
    EXPECT_TRUE(r.exited() && r.status == 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Calculation in progress ...  Level 1 \r"), std::string::npos) << r.out;
    EXPECT_FALSE(box.exists(box.tmp() / "erreur.tmp"));
    EXPECT_FALSE(box.exists(box.tmp() / "kvnerror.prg"));
    // Parameter 104 belongs to a cut-out form of the bump that the run never takes.
    EXPECT_FALSE(box.exists(cwd / "pt.res"));
    return r;
  }

  // Where the level leaves the stock: its Z less the depth of the faceted cutter's lowest point
  // (the corner for a bull-nose; a ball's lowest ring of facets for a ball end).
  float floor_z() const {
    const auto mesh = radius == corner ? zlevel::make_ball_cutter(corner, 10, 0.1f)
                                       : zlevel::make_bull_cutter(corner, radius, 10, 0.1f);
    float bottom = 0;
    for (const zlevel::Point3& p : mesh->pts) bottom = std::min(bottom, p.z);
    return kLevelZ + bottom;
  }

  std::vector<ToolpathMove> moves() const {
    const auto path = testkit::parse_toolpath(box.read(box.zone() / "outil12.res"));
    EXPECT_TRUE(path.ok);
    return path.moves;
  }

  // The grid dump: node heights by their coordinates in thousandths.
  std::map<std::pair<long, long>, float> stock() const {
    std::map<std::pair<long, long>, float> nodes;
    for (const ToolpathMove& p : testkit::parse_toolpath(box.read(cwd / "piece.res")).moves)
      if (p.x < 90000) nodes[{std::lround(p.x * 1000), std::lround(p.y * 1000)}] = p.z;
    return nodes;
  }
  static bool in_part(float x, float y) { return x >= 0 && x <= kPartXmax && y >= 0 && y <= kPartYmax; }

  // The tool path against the stock it leaves: no move below the level and no node of the part
  // box below the level's floor; with a flat of 0.75 or more, the node nearest to every cutting
  // move at the level lies under the flat, so the grid stands there at the floor.
  void expect_path_on_the_stock(const std::map<std::pair<long, long>, float>& nodes) const {
    const float floor = floor_z();
    for (const ToolpathMove& p : moves()) {
      if (p.x > 90000) continue;
      EXPECT_GE(p.z, kLevelZ) << p.x << "," << p.y << " code " << p.code;
      if (p.code != kCut || p.z != kLevelZ || radius - corner < 0.75f || !in_part(p.x, p.y)) continue;
      EXPECT_NEAR(node(nodes, static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y))), floor,
                  kStockTolerance)
          << "under the move to " << p.x << "," << p.y;
    }
    for (const auto& [at, z] : nodes) {
      if (!in_part(at.first / 1000.0f, at.second / 1000.0f)) continue;
      EXPECT_GE(z, floor - kStockTolerance) << at.first / 1000.0 << "," << at.second / 1000.0;
    }
  }

  static float node(const std::map<std::pair<long, long>, float>& nodes, int x, int y) {
    const auto it = nodes.find({x * 1000L, y * 1000L});
    EXPECT_TRUE(it != nodes.end()) << x << "," << y;
    return it == nodes.end() ? 99999.0f : it->second;
  }
};

// One residual contour of straight curves through the points.
void residual_contour(LevelStreamWriter& s, const std::vector<XY>& points) {
  s.residual().status(1);
  for (size_t i = 1; i < points.size(); ++i) s.curve({points[i - 1], points[i]});
  s.tolerance(0.05f);
}

// Peaks between the passes of the octagonal pocket, which the linking puts second: a point
// 2 inside its bottom and a segment inside its lower right chamfer get bumps; a point, a
// segment and a bend away from both pockets become passes of their own.
void every_kind(LevelStreamWriter& s) {
  residual_contour(s, {{45, 9}, {45, 9}});
  residual_contour(s, {{48, 8}, {49, 9.5f}, {50, 11}});
  residual_contour(s, {{5, 27}, {5, 27}});
  residual_contour(s, {{30, 3}, {30, 15}, {30, 27}});
  residual_contour(s, {{55, 3}, {59, 15}, {55, 27}});
}

TEST_F(PeakRun, EveryKindOfPassClearsItsPeakAndNothingBelowTheLevel) {
  const struct {
    const char* what;
    int x, y;
  } peaks[] = {
      {"the point of the bump", 45, 9},        {"the far end of the segment of the bump", 50, 11},
      {"the point of its own", 5, 27},         {"the middle of the segment of its own", 30, 15},
      {"the bend of the polyline", 59, 15},
  };
  ASSERT_FLOAT_EQ(floor_z(), kLevelZ - corner);
  // Without the residual set the peaks stand: beyond the flat of every pass.
  run([](LevelStreamWriter&) {});
  auto nodes = stock();
  for (const auto& p : peaks) EXPECT_GT(node(nodes, p.x, p.y), floor_z() + 0.5f) << "without: " << p.what;

  run(every_kind);
  const auto m = moves();
  // Each pass where it belongs: out to the point pulled back by 2w/3, to the segment's far end
  // pulled back by w/2, the passes of their own from w before their start.
  const struct {
    const char* what;
    float x, y;
  } through[] = {
      {"bump to the point", 45, 9 - 2.0f / 3},
      {"bump to the segment", 50 - 0.5f / std::sqrt(5.0f), 11 - 1 / std::sqrt(5.0f)},
      {"point pass: start", 4, 26},
      {"point pass: end", 5, 27},
      {"segment pass: start, from its end nearer to the path", 30, 28},
      {"segment pass: end", 30, 3},
      {"polyline: start", 55 - 1 / std::sqrt(10.0f), 3 - 3 / std::sqrt(10.0f)},
      {"polyline: bend", 59, 15},
      {"polyline: end", 55, 27},
  };
  for (const auto& t : through) {
    bool found = false;
    for (const ToolpathMove& p : m)
      found = found || (p.code == kCut && std::fabs(p.x - t.x) < 0.002f && std::fabs(p.y - t.y) < 0.002f &&
                        p.z == kLevelZ);
    EXPECT_TRUE(found) << t.what;
  }

  // The stock: every peak down to the level's floor, and nothing below it.
  nodes = stock();
  ASSERT_EQ(nodes.size(), 65u * 35u);  // the part box widened by the radius, step 1
  for (const auto& p : peaks) EXPECT_NEAR(node(nodes, p.x, p.y), floor_z(), kStockTolerance) << p.what;
  expect_path_on_the_stock(nodes);
}

TEST_F(PeakRun, ABallEndToolHasNoFlat) {
  // Parameter 4 at 0: the radius is the corner's, w = 0. A point pass is a plunge onto the
  // point, and the bend of the residual polyline is followed exactly.
  par.set(4, 0);
  radius = corner;
  run(every_kind);
  const std::string path = box.read(box.zone() / "outil12.res");
  EXPECT_EQ(path.find("nan"), std::string::npos);
  const auto m = moves();
  int at_point = 0, at_bend = 0;
  for (const ToolpathMove& p : m) {
    if (p.code != kCut || p.z != kLevelZ) continue;
    at_point += p.x == 5 && p.y == 27 ? 1 : 0;
    at_bend += p.x == 59 && p.y == 15 ? 1 : 0;
  }
  EXPECT_EQ(at_point, 2);  // the pass of no length: its start and its end
  EXPECT_EQ(at_bend, 1);
  const auto nodes = stock();
  EXPECT_NEAR(node(nodes, 5, 27), floor_z(), kStockTolerance);
  EXPECT_NEAR(node(nodes, 59, 15), floor_z(), kStockTolerance);
  expect_path_on_the_stock(nodes);
}

}  // namespace
