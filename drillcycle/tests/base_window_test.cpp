#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "drillcycle/tests/base_test_support.h"
#include "platform/console.h"
#include "sys/frames.h"
#include "tests/support/child_process.h"

// The windowed copy of the polyline base: which rows it takes, the facets it holds in the
// computation frame, its scratch files and the failures that leave it empty.
namespace {

using drillcycle::BaseWindowRow;
using drilltest::Facets;
using drilltest::TestWindow;
using testkit::Point3f;

const std::string kFailure =
    " erreur dans inibase\nPause - Please enter a blank line (to continue) or a DOS command.\n";

// A square facet over [x0, x0 + 10] x [0, 10] at height z.
Facets square_at(float x0, float z) {
  return {testkit::polygon_facet({{x0, 0, z}, {x0 + 10, 0, z}, {x0 + 10, 10, z}, {x0, 10, z}})};
}

// The facets of the copy, row by row, as (normal, points).
std::vector<std::vector<std::vector<float>>> copied_rows() {
  std::vector<std::vector<std::vector<float>>> rows;
  for (int i = 1; i <= drillcycle::window_row_count(); ++i) {
    BaseWindowRow row;
    drillcycle::lirwin(i, row);
    rows.emplace_back();
    int position = row.start;
    while (position < row.end) {
      std::vector<float> points;
      std::array<float, 3> normal{};
      int count = 0;
      drillcycle::lirfcm(points, count, position, normal);
      std::vector<float> facet(normal.begin(), normal.end());
      facet.insert(facet.end(), points.begin(), points.end());
      rows.back().push_back(facet);
    }
  }
  return rows;
}

std::vector<float> flat_facet(const testkit::BaseFacet& f) {
  std::vector<float> v{f.normal.x, f.normal.y, f.normal.z};
  for (const Point3f& p : f.points) v.insert(v.end(), {p.x, p.y, p.z});
  return v;
}

class BaseWindow : public drilltest::BaseZone {
 protected:
  // Runs the build in a child (the failures pause on its input) and returns what it printed
  // and the row count it left.
  testkit::ChildResult build_in_child(const std::function<void()>& before = [] {}) {
    return testkit::run_in_child(
        [&] {
          before();
          build(0.5f, 2.0f);
          platform::con_write("rows " + std::to_string(drillcycle::window_row_count()) + "\n");
        },
        "\n");
  }
};

TEST_F(BaseWindow, TakesTheRowsInUseWhoseBoxMeetsTheWindow) {
  // Rows over x from 0, 50 and 0 again; the third's entity is switched off in the catalogue.
  testkit::PolylineBase b;
  b.add_row(10, square_at(0, 1));
  b.add_row(11, square_at(50, 2));
  b.add_row(12, square_at(0, 3));
  b.write(box);
  testkit::PartModel catalogue = testkit::catalogue_of(3);
  catalogue.set_field(12, 3, 3);
  catalogue.write(box);
  struct Case {
    const char* what;
    TestWindow window;
    std::vector<float> heights;  // of the rows copied, in order
  } cases[] = {
      {"the first row only", {-5, 20, -5, 20}, {1}},
      {"both rows in use", {-5, 70, 5, 6}, {1, 2}},
      {"a window touching the second row's box", {50, 55, 10, 12}, {2}},
      {"a window between the rows", {20, 40, -5, 20}, {}},
      {"a window beside all rows", {-5, 70, 11, 20}, {}},
  };
  for (const Case& c : cases) {
    build(0.5f, 2.0f, c.window);
    std::vector<float> heights;
    for (const auto& row : copied_rows()) {
      ASSERT_EQ(row.size(), 1u) << c.what;
      heights.push_back(row[0][5]);
    }
    EXPECT_EQ(heights, c.heights) << c.what;
    if (c.heights.empty()) {
      std::vector<float> points;
      std::array<float, 3> normal{};
      int count = -1, position = 1;
      drillcycle::lirfcm(points, count, position, normal);
      EXPECT_EQ(count, 0) << c.what;
    }
  }
  // The copy keeps the row's facets as the base holds them (count, normal, points), one after
  // the other from position 1.
  build(0.5f, 2.0f, {-5, 70, 5, 6});
  BaseWindowRow first, second;
  drillcycle::lirwin(1, first);
  drillcycle::lirwin(2, second);
  EXPECT_EQ(first.start, 1);
  EXPECT_EQ(first.end, 20);
  EXPECT_EQ(second.start, 20);
  EXPECT_EQ(second.end, 39);
  EXPECT_EQ(copied_rows()[1][0], flat_facet(square_at(50, 2)[0]));
  EXPECT_EQ(second.box, (std::array<float, 6>{50, 60, 0, 10, 2, 2}));
}

TEST_F(BaseWindow, ConvertsIntoTheComputationFrame) {
  // Unit scale 2: the computation frame is the model frame moved by 100 in X, in units of 2.
  testkit::KeyedStoreFile().put_real("EC", 2.0f).write(box.zone() / "zone.inf");
  box.write(box.zone() / "view.mul", testkit::tool_view_file(100, 0, 0));
  ASSERT_EQ(sys::rep_define_scaled(3, 2.0, (box.zone() / "view.mul").string()), 0);
  testkit::PolylineBase b;
  const Facets tilted = {testkit::polygon_facet({{100, 0, 0}, {110, 0, 0}, {110, 10, 5}})};
  b.add_row(10, tilted, 0.75f);
  const int far = b.add_row(11, square_at(200, 0));
  b.override_field(far, 1, 0.0f);  // no facets: start 0
  write_base(b, 2);

  build(0.5f, 2.0f, {-1, 1, -1, 1});
  ASSERT_EQ(drillcycle::window_row_count(), 1);
  BaseWindowRow row;
  drillcycle::lirwin(1, row);
  EXPECT_EQ(row.box, (std::array<float, 6>{0, 20, 0, 20, 0, 10}));
  EXPECT_FLOAT_EQ(row.length, 1.5f);  // field 9 times the unit scale
  const std::vector<float> facet = copied_rows()[0][0];
  const testkit::Point3f n = tilted[0].normal;
  const std::vector<float> expected = {n.x, n.y, n.z, 0, 0, 0, 20, 0, 0, 20, 20, 10, 0, 0, 0};
  ASSERT_EQ(facet.size(), expected.size());
  for (size_t k = 0; k < facet.size(); ++k) EXPECT_NEAR(facet[k], expected[k], 1e-5) << k;

  // The source rows as read: the second with start 0.
  BaseWindowRow source;
  drillcycle::lirrow(far, source);
  EXPECT_EQ(source.start, 0);
  EXPECT_EQ(source.box, (std::array<float, 6>{200, 210, 0, 10, 0, 0}));
}

TEST_F(BaseWindow, SourceRowsAsTheBaseStoresThem) {
  testkit::PolylineBase b;
  std::vector<testkit::BaseFacet> many;
  for (int k = 0; k < 60; ++k) many.push_back(square_at(static_cast<float>(k), 0)[0]);
  const int large = b.add_row(10, many, 0.25f);  // ends past 1000: packed pairs
  const int off = b.add_row(11, square_at(0, 1));
  b.packed_indices();
  b.write(box);
  testkit::PartModel catalogue = testkit::catalogue_of(2);
  catalogue.set_field(11, 3, 3);
  catalogue.write(box);
  build(0.5f, 2.0f);
  const auto range = b.row_range(large);
  BaseWindowRow row;
  drillcycle::lirrow(large, row);
  EXPECT_EQ(row.start, range[0]);
  EXPECT_EQ(row.end, range[1]);
  EXPECT_GT(row.end, 1000);
  EXPECT_FLOAT_EQ(row.length, 0.25f);
  drillcycle::lirrow(off, row);
  EXPECT_EQ(row.start, 0);
  drillcycle::lirrow(99, row);
  EXPECT_EQ(row.end, 0);
  // The packed row is copied whole.
  ASSERT_EQ(drillcycle::window_row_count(), 1);
  EXPECT_EQ(copied_rows()[0].size(), 60u);
}

TEST_F(BaseWindow, RowsThatShareTheirFacetsAreBothCopied) {
  // The copy holds both rows, more values than base.res, which sized it.
  Facets many;
  for (int k = 0; k < 20; ++k) many.push_back(square_at(static_cast<float>(k), static_cast<float>(k))[0]);
  testkit::PolylineBase b;
  const int first = b.add_row(10, many);
  b.repeat_row(first, 11);
  b.repeat_row(first, 12);
  write_base(b, 3);
  build(0.5f, 2.0f);
  const auto rows = copied_rows();
  ASSERT_EQ(rows.size(), 3u);
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), many.size());
    for (size_t k = 0; k < many.size(); ++k) EXPECT_EQ(row[k], flat_facet(many[k]));
  }
}

TEST_F(BaseWindow, ScratchFilesAreCreatedEmpty) {
  write_base({square_at(0, 0)});
  box.write(box.tmp() / "base.dim", "an older file");
  build(0.5f, 2.0f);
  drillcycle::reset_base_window();  // closes them
  struct Case {
    const char* name;
    std::string format;
  } cases[] = {{"base.dim", "002I 007R "}, {"base.res", "001R "}};
  for (const Case& c : cases) {
    const std::string bytes = box.read(box.tmp() / c.name);
    ASSERT_EQ(bytes.size(), 160 + c.format.size() + 1 + 128) << c.name;
    EXPECT_EQ(bytes.substr(0, 4), "KRVN") << c.name;
    std::int32_t count = -1;
    std::memcpy(&count, bytes.data() + 16, 4);
    EXPECT_EQ(count, 0) << c.name;
    EXPECT_EQ(bytes.substr(160, c.format.size() + 1), c.format + '\0') << c.name;
  }
}

TEST_F(BaseWindow, FailuresLeaveTheCopyEmpty) {
  const auto facets = [] {
    Facets f;
    for (int k = 0; k < 10; ++k) f.push_back(square_at(static_cast<float>(10 * k), 0)[0]);
    return f;
  }();
  struct Case {
    const char* what;
    std::function<void(testkit::PolylineBase&)> spoil;
    std::function<void()> before = [] {};
  } cases[] = {
      {"no base.dim", [this](testkit::PolylineBase&) { std::filesystem::remove(box.zone() / "base.dim"); }},
      {"no base.res", [this](testkit::PolylineBase&) { std::filesystem::remove(box.zone() / "base.res"); }},
      {"a last row of 1", [this](testkit::PolylineBase& b) { b.set_last_row(1).write(box); }},
      {"a last row that base.dim does not hold",
       [this](testkit::PolylineBase& b) { b.set_last_row(40).write(box); }},
      {"a base.res whose header claims values it does not hold",
       [this](testkit::PolylineBase& b) {
         const std::string bytes = b.res_file().bytes();
         box.write(box.zone() / "base.res", bytes.substr(0, bytes.size() - 40));
       }},
      {"no memory for the copy", [](testkit::PolylineBase&) {},
       [] { drillcycle::set_dynamic_array_limit(100); }},
  };
  for (const Case& c : cases) {
    testkit::PolylineBase b;
    b.add_row(10, facets);
    write_base(b, 1);
    std::filesystem::remove(box.tmp() / "base.dim");
    c.spoil(b);
    const auto r = build_in_child(c.before);
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_NE(r.out.find(kFailure + "rows 0\n"), std::string::npos) << c.what << ": " << r.out;
  }
}

TEST_F(BaseWindow, TheValueCountIsBoundedByBaseRes) {
  // Row K claims a billion values; the copy is sized by the values base.res holds, so a limit
  // of a megabyte is enough, and the facets within the file are copied.
  drillcycle::set_dynamic_array_limit(1 << 20);
  testkit::PolylineBase b;
  b.add_row(10, square_at(0, 1));
  const int last = b.add_row(11, square_at(20, 2));
  b.override_field(last, 2, 1e9f);
  write_base(b, 2);
  build(0.5f, 2.0f);
  const auto rows = copied_rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (std::vector<std::vector<float>>{flat_facet(square_at(0, 1)[0])}));
  EXPECT_EQ(rows[1], (std::vector<std::vector<float>>{flat_facet(square_at(20, 2)[0])}));
}

TEST_F(BaseWindow, RefusedWhenTheTemporaryDirectoryIsTheZone) {
  write_base({square_at(0, 0)});
  std::filesystem::create_directory_symlink(box.zone(), box.root() / "zone_link");
  const std::string dim = box.read(box.zone() / "base.dim"), res = box.read(box.zone() / "base.res");
  for (const std::filesystem::path& tmp : {box.zone(), box.root() / "zone_link"}) {
    box.set_env("KVNTMPDIR", tmp.string());
    box.apply_env_here();
    const auto r = build_in_child();
    EXPECT_EQ(r.status, 0) << tmp;
    EXPECT_NE(r.out.find(" *** The following error(s) occurred ***"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("The temporary directory is the zone directory"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("rows "), std::string::npos) << tmp;
    EXPECT_TRUE(box.exists(box.zone() / "kvnerror.prg")) << tmp;
    EXPECT_EQ(box.read(box.zone() / "base.dim"), dim) << tmp;
    EXPECT_EQ(box.read(box.zone() / "base.res"), res) << tmp;
    std::filesystem::remove(box.zone() / "kvnerror.prg");
  }
}

}  // namespace
