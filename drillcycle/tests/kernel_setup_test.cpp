// The kernel's set-up: the tool values, the tool-centre points, the element tables built from
// grids, polylines and point lists, the entities it takes, and the lists it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "drillcycle/kernel_tables.h"
#include "drillcycle/tests/kernel_test_support.h"
#include "platform/unit_io.h"
#include "sys/run_marker.h"
#include "sys/status_codes.h"
#include "tests/support/drill_fixtures.h"

namespace {

using drillcycle::kernel_tool;
using kerneltest::KernelTest;
using testkit::FaceBlocks;
using testkit::Point3f;
using testkit::SurfaceNode;

std::vector<SurfaceNode> flat(int columns, int rows, float z = 0.0f) {
  return testkit::plane_grid(0, 0, 0.5f, columns, rows, 0, 0, z);
}

TEST_F(KernelTest, ToolValuesFromTheParameters) {
  struct Case {
    const char* what;
    float p3, p4, p10, p17;
    float corner, flat, total, floor_height;
    int floor_switch;
    // 2 acos((rf + rc - t) / (rf + rc)) in degrees, t = 0.002 below a total radius of 3, else
    // 0.005 (no entity, so no allowance of the part).
    double angle_step;
  } cases[] = {
      {"ball", 2, 2, 0, -99999, 2, 0, 2, -99997, 0, 5.125117},
      {"radius 0: no flat part", 1.5f, 0, 0, -9000, 1.5f, 0, 1.5f, -8998.5f, 1, 5.918140},
      {"torus with an allowance", 1, 4, 0.5f, 3, 1.5f, 3, 4.5f, 4, 1, 5.402398},
      {"a negative allowance: the corner radius 0, the total keeps the sum", 1, 3, -1.5f, -9001, 0, 2, 1.5f, -9000, 0,
       5.125117},
  };
  for (const Case& c : cases) {
    forget();
    params.set(3, c.p3).set(4, c.p4).set(10, c.p10).set(17, c.p17);
    set_up();
    const drillcycle::KernelTool& t = kernel_tool();
    EXPECT_FLOAT_EQ(t.corner, c.corner) << c.what;
    EXPECT_FLOAT_EQ(t.flat, c.flat) << c.what;
    EXPECT_FLOAT_EQ(t.total, c.total) << c.what;
    EXPECT_FLOAT_EQ(t.floor_height, c.floor_height) << c.what;
    EXPECT_EQ(t.floor_switch, c.floor_switch) << c.what;
    EXPECT_NEAR(t.angle_step, c.angle_step, 1e-4) << c.what;
    EXPECT_FLOAT_EQ(t.half_angle_step, t.angle_step / 2) << c.what;
    // The window widened by 100 on every side.
    EXPECT_EQ(t.window, (drillcycle::Box4{-1100, 1100, -1100, 1100})) << c.what;
  }
  // The kernel names itself in later reports.
  const std::string name(sys::kvnsccs().data(), 80);
  EXPECT_EQ(name.substr(0, name.find_last_not_of(' ') + 1), drillcycle::kKernelIdentification);
}

TEST_F(KernelTest, AllowancesOfThePartSetTheAngularStep) {
  // The smallest allowance of the faces read, raised to 0 when positive, and the largest, at
  // least the smallest; the largest widens the ball of radius 2 the angular step is taken on.
  struct Case {
    const char* what;
    std::vector<float> allowances;
    float least, greatest;
    double angle_step;
  } cases[] = {
      {"no face", {}, 0, 0, 5.125117},
      {"a positive allowance: the smallest is 0", {0.5f}, 0, 0.5f, 4.583968},
      {"both signs", {0.5f, -0.25f}, -0.25f, 0.5f, 4.583968},
      {"a negative allowance only: the largest is the smallest", {-0.25f}, -0.25f, -0.25f, 5.479046},
  };
  for (const Case& c : cases) {
    forget();
    part = testkit::PartModel();
    for (float o : c.allowances) testkit::add_face_entity(part, FaceBlocks().grid(11, 11, flat(11, 11)), o);
    set_up();
    EXPECT_FLOAT_EQ(kernel_tool().least_allowance, c.least) << c.what;
    EXPECT_FLOAT_EQ(kernel_tool().greatest_allowance, c.greatest) << c.what;
    EXPECT_NEAR(kernel_tool().angle_step, c.angle_step, 1e-4) << c.what;
  }
}

TEST_F(KernelTest, ToolCentrePoints) {
  struct Case {
    const char* what;
    float r, rf;
    std::array<float, 3> p, n, expected;
  } cases[] = {
      {"up the normal", 2, 0, {1, 2, 3}, {0, 0.6f, 0.8f}, {1, 3.2f, 4.6f}},
      {"a downward normal is turned up", 2, 0, {1, 2, 3}, {0, -0.6f, -0.8f}, {1, 3.2f, 4.6f}},
      {"sideways by the flat radius", 1, 2, {0, 0, 0}, {0.6f, 0, 0.8f}, {0.6f + 2, 0, 0.8f}},
      {"a vertical normal moves nothing sideways", 1, 2, {0, 0, 0}, {0, 0, 1}, {0, 0, 1}},
      {"a horizontal normal: not moved", 2, 1, {1, 1, 1}, {1, 0, 0.00005f}, {1, 1, 1}},
      {"nearly horizontal, pointing to -x: turned to +x", 1, 0, {0, 0, 0}, {-0.6f, -0.5f, 0.0005f},
       {0.6f, 0.5f, 0.0005f}},
      {"an undefined point stays", 2, 0, {99999, 0, 0}, {0, 0, 1}, {99999, 0, 0}},
  };
  for (const Case& c : cases) {
    float p[3] = {c.p[0], c.p[1], c.p[2]};
    float n[3] = {c.n[0], c.n[1], c.n[2]};
    drillcycle::tool_centre_point(p, n, c.r, c.rf, 1.0f);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i], c.expected[i], 1e-5) << c.what << " " << i;
  }
}

TEST_F(KernelTest, GridsCutIntoPatches) {
  struct Case {
    const char* what;
    int columns, rows;
    std::vector<std::pair<int, int>> patches;  // nodes per run, runs
  } cases[] = {
      {"11 x 11: one patch", 11, 11, {{11, 11}}},
      {"12 x 12: the full patch, the last rows, the last columns", 12, 12, {{11, 11}, {12, 2}, {2, 12}}},
      {"21 x 21: four full patches", 21, 21, {{11, 11}, {11, 11}, {11, 11}, {11, 11}}},
      {"a single row: none", 30, 1, {}},
      {"2 to 10 rows: the whole grid", 30, 4, {{30, 4}}},
      {"11 rows, 5 columns: the whole grid as the last columns", 5, 11, {{5, 11}}},
      // The node arrays of the part model's writer held 200 x 200; larger grids are cut alike.
      {"more than 200 columns", 250, 2, {{250, 2}}},
  };
  for (const Case& c : cases) {
    forget();
    part = testkit::PartModel();
    testkit::add_face_entity(part, FaceBlocks().grid(c.columns, c.rows, flat(c.columns, c.rows)));
    set_up();
    ASSERT_EQ(drillcycle::patch_count(), static_cast<int>(c.patches.size())) << c.what;
    for (std::size_t i = 0; i < c.patches.size(); ++i) {
      const drillcycle::PatchElement e = drillcycle::patch(static_cast<int>(i) + 1);
      EXPECT_EQ(std::make_pair(e.count1, e.count2), c.patches[i]) << c.what << " patch " << i + 1;
      EXPECT_EQ(e.kind, 0);
      EXPECT_EQ(e.radius, 0.0f);
    }
    EXPECT_EQ(drillcycle::first_point_piece(), drillcycle::patch_count() + 1) << c.what;
  }
  // The wide grid is dropped on as any other.
  EXPECT_FLOAT_EQ(drop(100.2f, 0.3f), 2.0f);
}

TEST_F(KernelTest, PatchBoxesAreTheirNodesWidenedByOne) {
  testkit::add_face_entity(part, FaceBlocks().grid(12, 12, flat(12, 12)));
  set_up();
  // The full patch: nodes 0 to 10 of both directions, every 0.5, moved by nothing sideways.
  EXPECT_EQ(drillcycle::patch(1).box, (drillcycle::Box4{-1, 6, -1, 6}));
  EXPECT_EQ(drillcycle::patch(2).box, (drillcycle::Box4{-1, 6.5f, 4, 6.5f}));
  EXPECT_EQ(drillcycle::patch(3).box, (drillcycle::Box4{4, 6.5f, -1, 6.5f}));
}

TEST_F(KernelTest, PolylinesGatheredIntoStrips) {
  // 30 polylines of 40 nodes (41 nodes each with their count): a strip closes before a polyline
  // once it holds 1001 nodes, so the first takes 25 polylines and the second the rest.
  std::vector<std::vector<SurfaceNode>> lines;
  for (int k = 0; k < 30; ++k) {
    std::vector<SurfaceNode> line;
    for (int i = 0; i < 40; ++i) line.push_back({{0.1f * i, 0.1f * k, 0}, {0, 0, 1}});
    lines.push_back(line);
  }
  // A second block far beyond the window gives no strip.
  std::vector<SurfaceNode> far;
  for (int i = 0; i < 5; ++i) far.push_back({{5000.0f + i, 5000, 0}, {0, 0, 1}});
  testkit::add_face_entity(part, FaceBlocks().polylines(lines).polylines({far}));
  set_up();
  ASSERT_EQ(drillcycle::strip_count(), 2);
  // Boxes of the tool centres, widened by 0.2.
  EXPECT_EQ(drillcycle::strip(1).box, (drillcycle::Box4{-0.2f, 3.9f + 0.2f, -0.2f, 2.4f + 0.2f}));
  EXPECT_NEAR(drillcycle::strip(2).box[2], 2.5f - 0.2f, 1e-6);
}

TEST_F(KernelTest, StripsAndPiecesCloseAtTheirBounds) {
  // A strip closes before a polyline once it holds 1001 nodes (its count nodes included), not
  // at 1000.
  auto line = [](int n, float y) {
    std::vector<SurfaceNode> l;
    for (int i = 0; i < n; ++i) l.push_back({{0.01f * i, y, 0}, {0, 0, 1}});
    return l;
  };
  struct StripCase {
    const char* what;
    int first_nodes;
    int strips;
  } strip_cases[] = {
      {"1000 nodes before the second polyline: one strip", 999, 1},
      {"1001 nodes before the second polyline: two strips", 1000, 2},
  };
  for (const StripCase& c : strip_cases) {
    forget();
    part = testkit::PartModel();
    testkit::add_face_entity(part, FaceBlocks().polylines({line(c.first_nodes, 0), line(5, 1)}));
    set_up();
    EXPECT_EQ(drillcycle::strip_count(), c.strips) << c.what;
  }
  // A separator that finds 200 nodes in a piece is kept; the next one, past 200, closes it and
  // is not kept, and the one after that begins no piece.
  std::vector<Point3f> points;
  for (int i = 0; i < 200; ++i) points.push_back({0.01f * i, 0, 0});
  for (int i = 0; i < 3; ++i) points.push_back({99999, 99999, 99999});
  for (int i = 0; i < 5; ++i) points.push_back({0.01f * i, 1, 0});
  forget();
  part = testkit::PartModel();
  testkit::add_point_list_entity(part, points);
  set_up();
  ASSERT_EQ(drillcycle::patch_count(), 2);
  EXPECT_EQ(drillcycle::patch(1).count1, 201);
  EXPECT_EQ(drillcycle::patch(2).count1, 5);
}

TEST_F(KernelTest, PointListsGatheredIntoPieces) {
  // 450 points: a piece closes at the first separator after more than 200 nodes, which it does
  // not keep; a separator where a piece would begin is skipped.
  std::vector<Point3f> points = {{99999, 99999, 99999}};
  for (int i = 0; i < 450; ++i) {
    points.push_back({0.05f * i, 0, 0});
    if (i % 50 == 49) points.push_back({99999, 99999, 99999});
  }
  testkit::add_point_list_entity(part, points);
  testkit::add_point_list_entity(part, {{1, 1, 1}, {2, 1, 1}}, 0.25f);
  set_up();
  // Pieces: points 0-199 with the 3 separators among them (203 nodes: the separator after
  // point 199 closes it), points 200-399 likewise, points 400-449 and the last separator; then
  // the piece of the second entity.
  ASSERT_EQ(drillcycle::patch_count(), 4);
  EXPECT_EQ(drillcycle::first_point_piece(), 1);
  const drillcycle::PatchElement a = drillcycle::patch(1), b = drillcycle::patch(2), c = drillcycle::patch(4);
  EXPECT_EQ(a.count1, 203);
  EXPECT_EQ(b.count1, 203);
  EXPECT_EQ(drillcycle::patch(3).count1, 51);
  EXPECT_EQ(c.count1, 2);
  EXPECT_EQ(a.kind, 0);
  EXPECT_EQ(c.kind, 10);
  EXPECT_FLOAT_EQ(a.radius, 2.0f);
  EXPECT_FLOAT_EQ(c.radius, 2.25f);
  // The box grown by the radius (and the flat radius, 0) and by the table's 1.0.
  EXPECT_NEAR(a.box[0], -3.0f, 1e-5);
  EXPECT_NEAR(a.box[1], 0.05f * 199 + 3.0f, 1e-4);
  EXPECT_NEAR(c.box[3], 1 + 2.25f + 1, 1e-5);
}

TEST_F(KernelTest, EntitiesTaken) {
  // Faces of stock (code 3) are never read; point lists of stock only with the stock marker,
  // the others only without it. Entities off (state 2) or of type 2 are left out.
  auto grid = [] { return FaceBlocks().grid(11, 11, flat(11, 11)); };
  testkit::add_face_entity(part, grid());                       // taken
  testkit::add_face_entity(part, grid(), 0, 3);                 // stock: never
  const int off = testkit::add_face_entity(part, grid());
  part.set_field(off, 3, 2);
  const int type2 = testkit::add_face_entity(part, grid());
  part.set_field(type2, 1, 2);
  testkit::add_point_list_entity(part, {{0, 0, 0}, {1, 0, 0}});     // part point list
  testkit::add_point_list_entity(part, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 0, 3);  // stock point list
  struct Case {
    const char* what;
    bool stock;
    int nodes;
  } cases[] = {{"without the marker", false, 2}, {"with the stock marker", true, 3}};
  for (const Case& c : cases) {
    forget();
    std::filesystem::remove(box.tmp() / "usibrut.tmp");
    if (c.stock) box.write(box.tmp() / "usibrut.tmp", "");
    set_up();
    EXPECT_EQ(kernel_tool().stock, c.stock) << c.what;
    ASSERT_EQ(drillcycle::patch_count(), 2) << c.what;  // one grid patch, one piece
    EXPECT_EQ(drillcycle::first_point_piece(), 2) << c.what;
    EXPECT_EQ(drillcycle::patch(2).count1, c.nodes) << c.what;
  }
}

TEST_F(KernelTest, EntitiesOutsideTheWindowAreNotRead) {
  // The window of the tool view file (times the unit scale) replaces parameters 13 to 16; an
  // entity is read when its box meets it widened by 100, then by rc + rf + allowance + 2.
  std::string view = testkit::tool_view_file(0, 0, 0);
  view.replace(view.find("-1000 1000\r\n-1000 1000"), 22, " 0.0 10.0\r\n 0.0 10.0");
  box.write(box.zone() / "outil1.mul", view);
  testkit::add_face_entity(part, FaceBlocks().grid(11, 11, testkit::plane_grid(113, 0, 0.1f, 11, 11, 0, 0, 0)));
  testkit::add_face_entity(part, FaceBlocks().grid(11, 11, testkit::plane_grid(115, 0, 0.1f, 11, 11, 0, 0, 0)));
  set_up();
  EXPECT_EQ(kernel_tool().window, (drillcycle::Box4{-100, 110, -100, 110}));
  // The first reaches 113 < 110 + 2 + 2: read; the second starts at 115: not.
  EXPECT_EQ(drillcycle::patch_count(), 1);
}

TEST_F(KernelTest, AToolWithoutSizeStillHasDirections) {
  // Radius 0, no flat part, no allowance: the angular step cannot be computed (acos of -inf);
  // the direction table then holds the two end directions, and a long point-list edge still
  // becomes a tube.
  tool(0, 0);
  testkit::add_point_list_entity(part, {{-5, 0, 0}, {5, 0, 1}});
  set_up();
  EXPECT_TRUE(std::isnan(kernel_tool().angle_step));
  EXPECT_EQ(kernel_tool().sines.size(), 2u);
  const float z = drop(0, 0);
  EXPECT_NEAR(z, 0.5f, 0.02f);
}

TEST_F(KernelTest, TheConfigurationValue) {
  struct Case {
    const char* what;
    const char* file;  // none: no file
    float p17;
    float value;
  } cases[] = {
      {"no file: absent", nullptr, -99999, 0},
      {"the second value", " 1.5\r\n 2.5\r\n", -99999, 2.5f},
      {"one value only", " 1.5\r\n", -99999, 0},
      {"the floor switch on: 0", " 1.5\r\n 2.5\r\n", 0, 0},
  };
  for (const Case& c : cases) {
    forget();
    std::filesystem::remove(box.home() / "config" / "config.kvn");
    if (c.file != nullptr) box.write(box.home() / "config" / "config.kvn", c.file);
    params.set(17, c.p17);
    set_up();
    EXPECT_FLOAT_EQ(kernel_tool().config_value, c.value) << c.what;
  }
}

// A list of records as the part model's list file gives them; past its end sys::kNotFound.
drillcycle::ListRecordReader records_of(const std::vector<Point3f>& records) {
  return [records](int n, float& x, float& y, float& z) {
    if (n < 1 || n > static_cast<int>(records.size())) return sys::kNotFound;
    const Point3f& p = records[static_cast<std::size_t>(n - 1)];
    x = p.x;
    y = p.y;
    z = p.z;
    return 0;
  };
}

TEST_F(KernelTest, FaceListsThatCannotBeTrue) {
  drillcycle::set_kernel_tool(2, 2, 0, -99999, 0, 0);
  const std::vector<SurfaceNode> nodes = flat(3, 3);
  struct Case {
    const char* what;
    std::vector<Point3f> records;
    int status;
  } cases[] = {
      {"a whole grid", FaceBlocks().grid(3, 3, nodes).records(), 0},
      {"the end of the file after a block: the end of the list", FaceBlocks().grid(3, 3, nodes).open_end().records(), 0},
      {"the end of the file inside a grid", FaceBlocks().raw({{1, 0, 0}, {3, 3, 0}, {0, 0, 0}, {0, 0, 1}}).records(),
       sys::kNotFound},
      {"a grid larger than the file", FaceBlocks().raw({{1, 0, 0}, {1e9f, 1e9f, 0}}).open_end().records(), sys::kNotFound},
      {"a negative grid count", FaceBlocks().raw({{1, 0, 0}, {-3, 3, 0}}).records(), sys::kBadFormat},
      {"a negative polyline count", FaceBlocks().raw({{2, 0, 0}, {-1, 0, 0}}).records(), sys::kBadFormat},
      {"a polyline cut short", FaceBlocks().raw({{2, 0, 0}, {4, 0, 0}, {0, 0, 0}, {0, 0, 1}}).open_end().records(),
       sys::kNotFound},
      {"a polyline block without its 0 at the end of the file", FaceBlocks().raw({{2, 0, 0}, {1, 0, 0}, {0, 0, 0}, {0, 0, 1}}).open_end().records(), 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(drillcycle::read_face_list(records_of(c.records), 1, 0.0f, 1.0f), c.status) << c.what;
  }
}

TEST_F(KernelTest, ScratchFilesTakeTheElementsBeyondTheMemoryPart) {
  // The same part with the memory parts cut to a few elements: the elements and contacts
  // beyond go through tec.tmp, ftp3.tmp and cer.tmp, and every drop is the same.
  testkit::add_face_entity(part, FaceBlocks().grid(31, 31, testkit::sphere_grid(-7.5f, -7.5f, 0.5f, 31, 31, 0, 0, -5, 12)));
  std::vector<Point3f> points;
  for (int i = 0; i < 300; ++i) points.push_back({-7.5f + 0.05f * i, 0.2f, 6.9f});
  testkit::add_point_list_entity(part, points);
  std::vector<std::vector<SurfaceNode>> lines;
  for (int k = 0; k < 40; ++k) {
    std::vector<SurfaceNode> line;
    for (int i = 0; i <= 40; ++i) line.push_back({{-10.0f + 0.5f * i, -5.0f + 0.25f * k, 6.95f}, {0, 0, 1}});
    lines.push_back(line);
  }
  testkit::add_face_entity(part, FaceBlocks().polylines(lines));
  const std::vector<std::pair<float, float>> places = {{0, 0}, {-3.3f, 0.1f}, {2.2f, -1.7f}, {4, 4}, {-6, 3}};
  set_up();
  std::vector<float> in_memory;
  for (auto [x, y] : places) in_memory.push_back(drop(x, y));
  const int patches = drillcycle::patch_count(), strips = drillcycle::strip_count();

  forget();
  drillcycle::set_kernel_memory_parts({3, 1, 5});
  set_up();
  EXPECT_EQ(drillcycle::patch_count(), patches);
  EXPECT_EQ(drillcycle::strip_count(), strips);
  for (std::size_t i = 0; i < places.size(); ++i)
    EXPECT_EQ(drop(places[i].first, places[i].second), in_memory[i]) << places[i].first << ", " << places[i].second;
  platform::close_all_units();
  // Records of 48, 20 and 20 bytes numbered by element or contact.
  EXPECT_EQ(std::filesystem::file_size(box.tmp() / "tec.tmp"), static_cast<std::uintmax_t>(patches) * 48);
  EXPECT_EQ(std::filesystem::file_size(box.tmp() / "ftp3.tmp"), static_cast<std::uintmax_t>(strips) * 20);
  EXPECT_GT(std::filesystem::file_size(box.tmp() / "cer.tmp"), 5u * 20);
}

}  // namespace
