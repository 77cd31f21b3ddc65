#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "drillcycle/tests/program_fixture.h"
#include "tests/support/cam_fixtures.h"
#include "tests/support/drill_fixtures.h"
#include "tests/support/part_model_fixtures.h"
#include "tests/support/zone_sandbox.h"

// The drilling program over a part's polyline base, as the driving application runs it: zone
// key CN 0 and the hole tops from the base (Z source 1), so that the kernel's set-up makes the
// windowed copy and the tool is dropped onto it at every hole and along every link.
namespace {

using testkit::Point3f;

constexpr int R = -1001, C = -1003;

class DrillingOverTheBase : public drilltest::DrillProgram {
 protected:
  void SetUp() override {
    DrillProgram::SetUp();
    // Tool 1: corner radius and Z offset 0.5, radius 2 (a flat part of 1.5); plain drilling 6
    // deep from the tops of the base (Z source 1), an approach of 1 and a clearance of 5; the
    // kernel's window wide enough for every part here.
    params.set(2, 1).set(3, 0.5f).set(4, 2).set(13, -1000).set(14, 1000).set(15, -1000).set(16, 1000);
    params.set(17, -99999).set(18, 5).set(20, 1).set(38, 6).set(78, 2).set(101, 1);
  }
  // A floor at 0 over [-40, 60] x [-20, 40], a plateau at 10 over [0, 20]^2 and a ridge at 30
  // along x = 30; the part model's box reaches to top.
  void write_part(float top = 30) {
    const std::vector<std::vector<testkit::BaseFacet>> rows = {
        {testkit::polygon_facet({{-40, -20, 0}, {60, -20, 0}, {60, 40, 0}, {-40, 40, 0}})},
        {testkit::polygon_facet({{0, 0, 10}, {20, 0, 10}, {20, 20, 10}, {0, 20, 10}})},
        {testkit::polygon_facet({{29, -20, 0}, {30, -20, 30}, {30, 40, 30}, {29, 40, 0}}),
         testkit::polygon_facet({{30, -20, 30}, {31, -20, 0}, {31, 40, 0}, {30, 40, 30}})},
    };
    testkit::PolylineBase b;
    for (size_t i = 0; i < rows.size(); ++i) b.add_row(10 + static_cast<int>(i), rows[i]);
    b.write(box);
    testkit::PartModel part = testkit::catalogue_of(3);
    part.add_points(12, testkit::PartModel::kVisu, {{29, -20, 0}, {30, 40, top}});
    part.write(box);
  }
  testkit::ChildResult run(const std::vector<Point3f>& at) {
    holes(at);
    return run_program();
  }
  // (x, z) of every move.
  std::vector<std::pair<float, float>> path() const {
    std::vector<std::pair<float, float>> out;
    for (const auto& m : moves()) out.push_back({m.x, m.z});
    return out;
  }
  // The tops of the cycles: the rapid before each cutting feed.
  std::vector<float> tops() const {
    std::vector<float> out;
    const auto m = moves();
    for (size_t i = 1; i < m.size(); ++i)
      if (m[i].code == C) out.push_back(m[i - 1].z);
    return out;
  }
};

TEST_F(DrillingOverTheBase, TopsAndLinksFromTheBase) {
  zone_info(0);
  // Holes on the floor, on the plateau and beyond the ridge, written at height 0 (their tops
  // 0.5 with the Z offset, their bottoms 6 below). Tops: the corner centre of the tool resting
  // on the part with the approach as allowance (corner 0.5 + 1). Safe Z: the part's top + 5.
  // Links at the highest drop along them, at most the safe Z, + (5 - 1 - 0.5) / 2.
  struct Case {
    const char* what;
    float part_top;
    float safe, over_ridge;
  } cases[] = {
      {"a link over the ridge", 30, 35, 33.25f},
      {"the drop over the ridge capped at the safe Z of a lower part box", 20, 25, 26.75f},
  };
  for (const Case& c : cases) {
    write_part(c.part_top);
    const auto r = run({{-20, 10, 0}, {10, 10, 0}, {45, 10, 0}});
    EXPECT_EQ(r.status, 0) << c.what;
    // The progress bars of the kernel's set-up, the copy's among them.
    EXPECT_NE(r.out.find(" 10-20-30-40-50-60-70-80-90-100%"), std::string::npos) << r.out;
    EXPECT_FALSE(box.exists(box.tmp() / "erreur.tmp")) << c.what;
    EXPECT_FALSE(box.exists(box.tmp() / "kvnerror.prg")) << c.what;
    EXPECT_TRUE(box.exists(box.tmp() / "base.dim")) << c.what;
    const std::vector<std::pair<float, float>> expected = {
        {-20, c.safe},      {-20, 1.5f},        {-20, -5.5f},  // the floor hole
        {-20, 13.25f},      {10, 13.25f},                      // over the plateau's edge
        {10, 11.5f},        {10, -5.5f},                       // the plateau hole
        {10, c.over_ridge}, {45, c.over_ridge},                // over the ridge
        {45, 1.5f},         {45, -5.5f},        {45, c.safe},
    };
    const auto p = path();
    ASSERT_EQ(p.size(), expected.size()) << c.what << "\n" << box.read(box.zone() / "outil1.res");
    for (size_t i = 0; i < p.size(); ++i) {
      EXPECT_FLOAT_EQ(p[i].first, expected[i].first) << c.what << " " << i;
      EXPECT_NEAR(p[i].second, expected[i].second, 2e-3) << c.what << " " << i;
    }
    const auto m = moves();
    EXPECT_EQ(m[2].code, C);
    EXPECT_EQ(m[3].code, R);
  }
}

TEST_F(DrillingOverTheBase, FloorAndPartCheckSwitch) {
  // A hole off the part at (100, 100), loaded at 8 (top 8.5), and the plateau hole. With the
  // part check switch on no drop is made; a floor of parameter 17 holds the tool where nothing
  // else does, and raises it where the part lies lower; a found top below the loaded one gives
  // the loaded top plus the approach.
  write_part();
  struct Case {
    const char* what;
    int check;
    float floor;
    std::vector<float> tops;
  } cases[] = {
      {"no floor: nothing under the first hole", 0, -99999, {8.5f, 11.5f}},
      {"the part check switch on", 1, -99999, {8.5f, 0.5f}},
      {"a floor above both", 0, 20, {21.5f, 21.5f}},
      {"a floor below the first hole's top", 0, 5, {9.5f, 11.5f}},
  };
  for (const Case& c : cases) {
    zone_info(c.check);
    params.set(17, c.floor);
    const auto r = run({{100, 100, 8}, {10, 10, 0}});
    EXPECT_EQ(r.status, 0) << c.what;
    // The copy is made only with the part check switch 0.
    EXPECT_EQ(box.exists(box.tmp() / "base.res"), c.check == 0) << c.what;
    const auto t = tops();
    ASSERT_EQ(t.size(), c.tops.size()) << c.what;
    for (size_t i = 0; i < t.size(); ++i) EXPECT_NEAR(t[i], c.tops[i], 2e-3) << c.what << " " << i;
    std::filesystem::remove(box.tmp() / "base.res");
  }
}

}  // namespace
