#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <vector>

#include "cam/polyline_base.h"
#include "cam/tests/part_zone.h"
#include "sys/frames.h"
#include "tests/support/cam_fixtures.h"
#include "tests/support/part_model_fixtures.h"

namespace {

using camtest::PartZone;
using testkit::BaseFacet;
using testkit::PolylineBase;

std::vector<BaseFacet> unit_squares(int n, float z = 0.0f) {
  std::vector<BaseFacet> f;
  for (int i = 0; i < n; ++i) {
    const float x = static_cast<float>(i);
    f.push_back(testkit::polygon_facet({{x, 0, z}, {x + 1, 0, z}, {x + 1, 1, z}, {x, 1, z}}));
  }
  return f;
}

class Base : public PartZone {
 protected:
  cam::BaseRow row(int i) {
    cam::BaseRow r;
    cam::lirind(i, r);
    return r;
  }
  // The facets of a row as lirpol walks them.
  std::vector<std::vector<float>> facets(int i) {
    const cam::BaseRow r = row(i);
    std::vector<std::vector<float>> out;
    std::vector<float> points;
    std::array<float, 3> normal{};
    int index = r.start;
    while (r.start != 0 && index < r.end) {
      int count = -1;
      cam::lirpol(points, count, index, normal);
      points.resize(static_cast<size_t>(3 * count));
      out.push_back(points);
    }
    return out;
  }
};

TEST_F(Base, LoadsRowsAndFacets) {
  testkit::write_zone_units(box, 2.5f);
  PolylineBase b;
  b.add_row(10, unit_squares(2, 3.0f), 0.4f, 7);
  b.add_row(11, {testkit::polygon_facet({{0, 0, 0}, {4, 0, 2}, {4, 4, 2}})});
  b.write(box);
  testkit::catalogue_of(2).write(box);
  apply();
  ASSERT_EQ(load_base(), 0);
  EXPECT_EQ(cam::base_last_row(), 3);
  const cam::BaseRow r = row(2);
  EXPECT_EQ(r.start, 1);
  EXPECT_EQ(r.end, b.row_range(2)[1]);
  EXPECT_EQ(r.box, (std::array<float, 6>{0, 2, 0, 1, 3, 3}));
  EXPECT_FLOAT_EQ(r.length, 1.0f);  // 0.4 times the unit scale
  EXPECT_EQ(r.tag, 7);
  EXPECT_EQ(r.entity, 10);
  const auto f = facets(2);
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[1], (std::vector<float>{1, 0, 3, 2, 0, 3, 2, 1, 3, 1, 1, 3, 1, 0, 3}));
  ASSERT_EQ(facets(3).size(), 1u);
  float v = 0;
  cam::lirres(v, 1);
  EXPECT_EQ(v, 5.0f);  // the first facet's point count
  int n = 0;
  cam::lirnbr(n, b.row_range(3)[0]);
  EXPECT_EQ(n, 4);
  cam::lirres(v, b.value_count() + 1);
  EXPECT_EQ(v, 0.0f);
  EXPECT_FLOAT_EQ(cam::base_tolerance(), 0.06f);
}

TEST_F(Base, MissingOrEmptyFilesGiveAnEmptyBase) {
  testkit::catalogue_of(1).write(box);
  EXPECT_EQ(load_base(), 1);  // no files
  PolylineBase b;
  b.add_row(10, unit_squares(1));
  b.dim_file().write(box.zone() / "base.dim");
  EXPECT_EQ(load_base(), 1);  // no base.res
  testkit::RealRecordFile(15).write(box.zone() / "base.dim");
  b.res_file().write(box.zone() / "base.res");
  EXPECT_EQ(load_base(), 1);  // no K
  PolylineBase one;
  one.set_last_row(1).write(box);
  EXPECT_EQ(load_base(), 1);
  EXPECT_EQ(cam::base_last_row(), 0);
  b.set_last_row(50).write(box);  // more rows claimed than the file holds
  EXPECT_EQ(load_base(), 1);
  EXPECT_EQ(cam::base_last_row(), 0);
  b.set_last_row(2).write(box);
  EXPECT_EQ(load_base(), 0);
  EXPECT_EQ(cam::base_last_row(), 2);
}

TEST_F(Base, RowsOfEntitiesNotInUseAreDisabled) {
  PolylineBase b;
  b.add_row(10, unit_squares(1));
  b.add_row(11, unit_squares(1));
  b.add_row(10, unit_squares(1));
  b.add_row(500, unit_squares(1));  // no such entity, after one in use
  b.add_row(10, unit_squares(1));
  b.add_row(3, unit_squares(1));    // a header record, not an entity
  b.write(box);
  testkit::PartModel m = testkit::catalogue_of(2);
  m.set_field(11, 3, static_cast<float>(cam::kStateOff));
  m.write(box);
  EXPECT_EQ(load_base(), 0);  // the status of the last catalogue read, entity 10's
  const int expected[] = {1, 0, 1, 0, 1, 0};
  for (int i = 2; i <= 7; ++i) EXPECT_EQ(row(i).start != 0, expected[i - 2] != 0) << "row " << i;
  EXPECT_EQ(row(8).start, 0);  // outside 2 to K
  EXPECT_EQ(row(1).start, 0);
}

TEST_F(Base, TheLastCatalogueReadGivesTheStatus) {
  PolylineBase b;
  b.add_row(10, unit_squares(1));
  b.add_row(500, unit_squares(1));
  b.write(box);
  testkit::catalogue_of(1).write(box);
  EXPECT_EQ(load_base(), 1);
  EXPECT_NE(row(2).start, 0);
}

TEST_F(Base, MissingCatalogueDisablesEveryRow) {
  PolylineBase b;
  b.add_row(10, unit_squares(1));
  b.add_row(11, unit_squares(1));
  b.write(box);
  EXPECT_EQ(load_base(), 1);
  EXPECT_EQ(row(2).start, 0);
  EXPECT_EQ(row(3).start, 0);
}

TEST_F(Base, PackedStartAndEnd) {
  PolylineBase b;
  b.add_row(10, unit_squares(60));   // 1140 values: the end is a pair
  b.add_row(10, unit_squares(2));    // start and end both pairs
  b.packed_indices().write(box);
  testkit::catalogue_of(1).write(box);
  ASSERT_EQ(load_base(), 0);
  EXPECT_EQ(row(2).start, 1);
  EXPECT_EQ(row(2).end, b.row_range(2)[1]);
  EXPECT_EQ(row(3).start, b.row_range(3)[0]);
  EXPECT_EQ(row(3).end, b.value_count() + 1);
  EXPECT_EQ(facets(3).size(), 2u);
  // -5, 7 stands for 5007.
  PolylineBase c;
  c.add_row(10, unit_squares(300));
  c.override_field(2, 1, -5.0f).override_field(2, 12, 7.0f).write(box);
  ASSERT_EQ(load_base(), 0);
  EXPECT_EQ(row(2).start, 5007);
}

TEST_F(Base, RowsAboveTheCacheReadFromTheFile) {
  PolylineBase b;
  b.add_row(10, unit_squares(1), 0.5f, 3);
  for (int i = 3; i <= 10001; ++i) b.repeat_row(2, 10);
  b.repeat_row(2, 11);  // row 10002, its entity switched off
  b.repeat_row(2, 10);  // row 10003
  b.write(box);
  testkit::write_zone_units(box, 2.0f);
  testkit::PartModel m = testkit::catalogue_of(2);
  m.set_field(11, 3, static_cast<float>(cam::kStateOff));
  m.write(box);
  apply();
  ASSERT_EQ(load_base(), 0);
  EXPECT_EQ(cam::base_last_row(), 10003);
  const cam::BaseRow low = row(2), high = row(10001);
  EXPECT_EQ(high.start, low.start);
  EXPECT_EQ(high.end, low.end);
  EXPECT_EQ(high.box, low.box);
  EXPECT_EQ(high.length, low.length);
  EXPECT_FLOAT_EQ(high.length, 1.0f);
  EXPECT_EQ(high.tag, 3);
  EXPECT_EQ(row(10000).start, 1);
  EXPECT_EQ(row(10002).start, 0);
  EXPECT_EQ(row(10003).start, 1);  // not the state of the entity read before it
}

TEST_F(Base, ValuesFarIntoALargeBase) {
  // 93751 facets of 16 values: 1500016 values, the last facet across index 1500000.
  std::vector<BaseFacet> f;
  for (int i = 0; i < 93751; ++i) {
    const float x = static_cast<float>(i);
    f.push_back({{0, 0, 1}, {{x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0}, {x, 0, 0}}});
  }
  PolylineBase b;
  b.add_row(10, f);
  b.write(box);
  testkit::catalogue_of(1).write(box);
  ASSERT_EQ(load_base(), 0);
  std::vector<float> points;
  std::array<float, 3> normal{};
  int count = 0, index = 1500001;
  cam::lirpol(points, count, index, normal);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(index, 1500017);
  EXPECT_EQ(points[0], 93750.0f);
  EXPECT_EQ(points[3], 93751.0f);
  float v = 0;
  cam::lirres(v, 1500014);  // the last point's x
  EXPECT_EQ(v, 93750.0f);
}

TEST_F(Base, DamagedCountsStayWithinTheFile) {
  PolylineBase b;
  b.add_row(10, unit_squares(2));
  b.add_row(10, unit_squares(1));
  b.override_field(3, 2, 5000.0f);  // end beyond base.res
  b.write(box);
  testkit::catalogue_of(1).write(box);
  ASSERT_EQ(load_base(), 0);
  EXPECT_EQ(row(3).start, 0);
  EXPECT_NE(row(2).start, 0);

  // A point count running past the file, and a negative one: the walk ends at the file's end.
  for (float count : {1000.0f, -3.0f}) {
    PolylineBase c;
    c.add_row(10, unit_squares(3));
    c.write(box);
    std::vector<float> values = c.values();
    values[19] = count;  // the second facet's count
    testkit::RealRecordFile res(1);
    for (float v : values) res.add({v});
    res.write(box.zone() / "base.res");
    ASSERT_EQ(load_base(), 0);
    const auto f = facets(2);
    ASSERT_EQ(f.size(), 2u) << count;
    EXPECT_TRUE(f[1].empty());
  }

  // An end index far below the range in the last row (damaged or hostile): no overflow, and
  // the base holds no values, so every row is disabled.
  PolylineBase e;
  e.add_row(10, unit_squares(1));
  e.override_field(2, 2, -0.5f);  // a packed end whose low part is far out of range
  e.override_field(2, 13, -3.0e9f);
  e.write(box);
  ASSERT_EQ(load_base(), 0);
  EXPECT_EQ(row(2).start, 0);

  // A base.res shorter than the index says: the rows reaching past it are disabled.
  PolylineBase d;
  d.add_row(10, unit_squares(1));
  d.add_row(10, unit_squares(1));
  d.truncate_values(25).write(box);
  ASSERT_EQ(load_base(), 0);
  EXPECT_NE(row(2).start, 0);
  EXPECT_EQ(row(3).start, 0);
}

TEST_F(Base, LineCrossings) {
  struct Case {
    std::vector<float> polygon;  // closed
    float u;
    std::vector<cam::Interval> intervals;
  } cases[] = {
      // A square through its centre: one interval.
      {{0, 0, 1, 2, 0, 1, 2, 2, 3, 0, 2, 3, 0, 0, 1}, 1.0f, {{0, 1, 2, 3}}},
      // A vertex on the line is moved by 0.001 and counted once.
      {{1, 0, 0, 2, 1, 0, 1, 2, 0, 0, 1, 0, 1, 0, 0}, 1.0f, {{0.001f, 0, 1.999f, 0}}},
      // Outside the polygon.
      {{0, 0, 0, 2, 0, 0, 2, 2, 0, 0, 0, 0}, 5.0f, {}},
      // Two crossings closer than 0.002 are dropped together.
      {{0, 0, 0, 2, 0, 0, 2, 0.001f, 0, 0, 0.001f, 0, 0, 0, 0}, 1.0f, {}},
      // A break (third coordinate 99999) stops the segments through it: an odd count.
      {{0, 0, 0, 2, 0, 0, 99999, 99999, 99999, 0, 2, 0, 0, 0, 0}, 1.0f, {}},
  };
  for (auto& c : cases) {
    std::vector<cam::Interval> got;
    cam::intpol(c.polygon, static_cast<int>(c.polygon.size() / 3), c.u, got);
    ASSERT_EQ(got.size(), c.intervals.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i].y1, c.intervals[i].y1, 1e-5);
      EXPECT_NEAR(got[i].z1, c.intervals[i].z1, 1e-5);
      EXPECT_NEAR(got[i].y2, c.intervals[i].y2, 1e-5);
      EXPECT_NEAR(got[i].z2, c.intervals[i].z2, 1e-5);
    }
  }
  // Without moving points: a vertex on the line or next to it crosses where it stands.
  const struct {
    std::vector<float> polygon;
    float u;
    std::vector<cam::Interval> intervals;
  } unmoved[] = {
      {{1, 0, 0, 2, 1, 0, 1, 2, 4, 0, 1, 0, 1, 0, 0}, 1.0f, {{0, 0, 2, 4}}},
      {{1, 0, 0, 2, 1, 0, 1, 2, 4, 0, 1, 0, 1, 0, 0}, 1.0005f, {{0.0005f, 0, 1.9995f, 3.998f}}},
      {{1, 0, 0, 2, 1, 0, 1, 2, 4, 0, 1, 0, 1, 0, 0}, 0.0f, {}},  // touching at a vertex
      {{0, 0, 0, 2, 0, 0, 99999, 99999, 99999, 0, 2, 0, 0, 0, 0}, 1.0f, {}},
  };
  for (const auto& c : unmoved) {
    std::vector<cam::Interval> got;
    cam::intpol_exact(c.polygon, static_cast<int>(c.polygon.size() / 3), c.u, got);
    ASSERT_EQ(got.size(), c.intervals.size()) << c.u;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i].y1, c.intervals[i].y1, 1e-5) << c.u;
      EXPECT_NEAR(got[i].z1, c.intervals[i].z1, 1e-5) << c.u;
      EXPECT_NEAR(got[i].y2, c.intervals[i].y2, 1e-5) << c.u;
      EXPECT_NEAR(got[i].z2, c.intervals[i].z2, 1e-5) << c.u;
    }
  }

  float z = -99999.0f;
  cam::zmxint({{0, 1, 2, 3}, {5, 10, 5.0005f, 20}}, 1.0f, z);
  EXPECT_FLOAT_EQ(z, 2.0f);
  cam::zmxint({{0, 1, 2, 3}, {5, 10, 5.0005f, 20}}, 5.0002f, z);
  EXPECT_EQ(z, 20.0f);  // a short interval gives its larger end
}

TEST_F(Base, SmallTransforms) {
  cam::Matrix3 none{};
  none[0] = cam::kNoMatrix;
  std::array<float, 3> out;
  cam::mulmat(1, 2, 3, out, none);
  EXPECT_EQ(out, (std::array<float, 3>{1, 2, 3}));
  cam::multrn(1, 2, 3, out, none);
  EXPECT_EQ(out, (std::array<float, 3>{1, 2, 3}));
  cam::Matrix3 m;
  cam::matdir(1, 1, 4, 5, m);  // direction (0.6, 0.8)
  cam::mulmat(0.6f, 0.8f, 7, out, m);
  EXPECT_NEAR(out[0], 0.0f, 1e-6);
  EXPECT_NEAR(out[1], 1.0f, 1e-6);
  EXPECT_EQ(out[2], 7.0f);
  std::array<float, 3> back;
  cam::multrn(out[0], out[1], out[2], back, m);
  EXPECT_NEAR(back[0], 0.6f, 1e-6);
  EXPECT_NEAR(back[1], 0.8f, 1e-6);
  cam::Matrix3 t;
  cam::mattrn(m, t);
  EXPECT_EQ(t[1], m[3]);
  // The plane frame of a tilted normal: the normal, then two axes in the plane.
  const std::array<float, 3> n = {0.6f, 0.0f, 0.8f};
  cam::matpla(n, m);
  cam::mattrn(m, t);
  cam::mulmat(n[0], n[1], n[2], out, t);
  EXPECT_NEAR(out[0], 1.0f, 1e-6);
  EXPECT_NEAR(out[1], 0.0f, 1e-6);
  EXPECT_NEAR(out[2], 0.0f, 1e-6);
}

TEST_F(Base, ToolFrameAndSlotOneConversions) {
  box.write(box.zone() / "outil12.mul", frame_file(10, 0, 0, false));
  testkit::write_zone_units(box, 2.0f);
  apply();
  cam::Matrix3 m{};
  cam::lirmul(12, m);
  EXPECT_EQ(m[0], cam::kNoMatrix);
  EXPECT_NE(sys::rep_flags(3) & sys::kFrameLoaded, 0);
  float x, y, z;
  cam::trfpt1(12, 0, 0, x, y, z, m);
  EXPECT_FLOAT_EQ(x, 4.0f);  // (12 - 10) times the scale 2
  std::array<float, 3> v;
  cam::trfvc1({0, 0, 1}, v, m);
  EXPECT_FLOAT_EQ(v[2], 1.0f);  // scaled by the frame, divided by the unit scale
}

TEST_F(Base, NearestPoint) {
  PolylineBase b;
  b.add_row(10, {testkit::polygon_facet({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}})});
  b.add_row(11, {testkit::polygon_facet({{20, 0, 5}, {30, 0, 5}, {30, 10, 5}})});
  b.write(box);
  testkit::catalogue_of(2).write(box);
  ASSERT_EQ(load_base(), 0);
  float d = 0;
  int entity = -1;
  std::array<float, 3> p{};
  cam::ptpbas(4, 6, 3, 1, d, entity, p);  // above the interior: the foot
  EXPECT_FLOAT_EQ(d, 3.0f);
  EXPECT_EQ(entity, 10);
  EXPECT_EQ(p, (std::array<float, 3>{4, 6, 0}));
  cam::ptpbas(11, 5, 0, 2, d, entity, p);  // beside the square: its edge
  EXPECT_FLOAT_EQ(d, 1.0f);
  EXPECT_EQ(entity, 10);
  EXPECT_NEAR(p[0], 10.0f, 1e-5);
  EXPECT_NEAR(p[1], 5.0f, 1e-5);
  cam::ptpbas(28, 2, 6, 1, d, entity, p);
  EXPECT_FLOAT_EQ(d, 1.0f);
  EXPECT_EQ(entity, 11);
  cam::ptpbas(100, 100, 0, 1, d, entity, p);
  EXPECT_EQ(d, 999999.0f);
  EXPECT_EQ(entity, 0);
}

}  // namespace
