/*
 * Checks the boxes computed over a part: from the points of its entities, from the boxes stored
 * with them, and after a change of computation frame. Each test builds a small part model, writes
 * it to the sandbox zone and compares the result with limits that can be read off the points.
 * Entities are numbered from 10 in the order they are added. Points that must be ignored are given
 * extreme coordinates, so counting one by mistake moves a limit visibly. The last tests cover the
 * range of field 7 and the switching of groups by code.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "cam/part_boxes.h"
#include "cam/part_model.h"
#include "cam/tests/part_zone.h"
#include "sys/record_files.h"
#include "tests/support/part_model_fixtures.h"

namespace {

using camtest::Box;
using camtest::PartZone;
using testkit::FaceList;
using testkit::PartModel;
using testkit::Point3f;

// Minima start above and maxima below any real coordinate, so the first point counted sets both.
constexpr Box kReset = {9999999.0f, -9999999.0f, 9999999.0f, -9999999.0f, 9999999.0f, -9999999.0f};

class PartBoxes : public PartZone {
 protected:
  // Runs boxpar and returns the box. The box starts at zero and the status at -100, a value no
  // test expects, so an output left unwritten shows.
  Box part(int mode, int expected_status = 0) {
    Box b{};
    int status = -100;
    cam::boxpar(mode, b, status);
    EXPECT_EQ(status, expected_status);
    EXPECT_EQ(sys::fb_open_count(), 0);  // the part base is left closed
    return b;
  }
  // A part of two entities in use, one of them stock, and one switched off.
  PartModel two_and_stock() {
    PartModel m;
    const int a = m.add_entity();
    const int stock = m.add_entity(1, 1, 0, cam::kCodeStock);
    const int off = m.add_entity(1, cam::kStateOff);
    m.add_points(a, PartModel::kVisu, {{0, 0, 0}, {10, 5, 2}});
    m.add_points(stock, PartModel::kVisu, {{-5, -5, -1}, {20, 15, 8}});
    m.add_points(off, PartModel::kVisu, {{-100, -100, -100}});
    return m;
  }
};

TEST_F(PartBoxes, StockCountsInModeTwoOnly) {
  two_and_stock().write(box);
  // Mode 1 leaves out the stock, mode 2 takes it in; neither reaches -100, which belongs to the
  // entity switched off.
  EXPECT_EQ(part(1), (Box{0, 10, 0, 5, 0, 2}));
  EXPECT_EQ(part(2), (Box{-5, 20, -5, 15, -1, 8}));
}

TEST_F(PartBoxes, UndefinedPointsAreSkippedOnXAndZOnly) {
  PartModel m;
  const int e = m.add_entity();
  m.add_points(e, PartModel::kVisu, {{1, 1, 1}, {5.0f, 99999.0f, 1.0f}, {5.0f, 1.0f, 99999.0f}, {99999.0f, 0, 0}});
  m.write(box);
  // The second point counts although its y is 99999, which becomes the Y maximum. The last two are
  // dropped whole for their z and x; otherwise the last would pull the Y and Z minima down to 0.
  EXPECT_EQ(part(2), (Box{1, 5, 1, 99999.0f, 1, 1}));
}

TEST_F(PartBoxes, FaceBlocks) {
  PartModel m;
  const int e = m.add_entity();
  std::vector<Point3f> grid;
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 3; ++i) grid.push_back({float(i), float(j), float(i + j)});
  m.add_faces(e, FaceList().grid(3, 2, grid).runs(2, {{{-4, 0, 0}}, {{0, 9, 0}, {0, 0, -7}}}));
  m.write(box);
  // The grid spans X 0 to 2, Y 0 to 1 and Z 0 to 3. The runs then push X down to -4, Y up to 9 and
  // Z down to -7, so each kind of block sets some of the limits.
  EXPECT_EQ(part(2), (Box{-4, 2, 0, 9, -7, 3}));
}

TEST_F(PartBoxes, GridBlockAddsItsSixPoints) {
  PartModel m;
  const int e = m.add_entity();
  // The sixth point holds all three maxima, so reading one point too few loses them; reading one
  // too many would bring in the 50s of the next list.
  const std::vector<Point3f> six = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {7, 8, 9}};
  m.add_faces(e, FaceList().grid(3, 2, six));
  // Points after the list (the next list) must not count.
  const int f = m.add_entity(1, cam::kStateOff);
  m.add_faces(f, FaceList().runs(2, {{{50, 50, 50}}}));
  m.write(box);
  EXPECT_EQ(part(2), (Box{0, 7, 0, 8, 0, 9}));
}

TEST_F(PartBoxes, LastListsEndAtTheEndOfTheirFiles) {
  PartModel m;
  const int e = m.add_entity();
  m.add_points(e, PartModel::kVisu, {{1, 2, 3}, {4, 5, 6}});
  m.add_faces(e, FaceList().runs(4, {{{-1, -2, -3}}}).open_end());
  m.write(box);
  EXPECT_EQ(part(2), (Box{-1, 4, -2, 5, -3, 6}));
  // A grid whose counts claim more points than the file has stops at its end as well.
  PartModel broken;
  const int b = broken.add_entity();
  broken.add_faces(b, FaceList().open_end());
  // The first two records are the block's header and its counts, not points. The counts multiply
  // to 10^12, more than a 32-bit integer holds, so the end of the file has to bound the reading.
  broken.append_raw(PartModel::kFace, {{1, 0, 0}, {1000000, 1000000, 0}, {3, 3, 3}});
  broken.write(box);
  EXPECT_EQ(part(2), (Box{3, 3, 3, 3, 3, 3}));
}

TEST_F(PartBoxes, NothingInUseGivesTheResetBox) {
  PartModel m;
  m.add_entity();  // no lists at all
  const int off = m.add_entity(1, cam::kStateOff);
  m.add_points(off, PartModel::kVisu, {{1, 1, 1}});
  m.write(box);
  EXPECT_EQ(part(2), kReset);
}

TEST_F(PartBoxes, MissingPartModelIsReported) {
  EXPECT_EQ(part(2, 1), (Box{0, 0, 0, 0, 0, 0}));  // a process that never computed a box
  two_and_stock().write(box);
  const Box real = part(2);
  // The model is forgotten before its file goes, so the next call has to open the catalogue again
  // and fails.
  cam::reset_part_model();
  std::filesystem::remove(box.zone() / "basepart.bas");
  EXPECT_EQ(part(2, 1), real);  // the running box as it was
}

TEST_F(PartBoxes, ResultsAreInTheComputationFrame) {
  two_and_stock().write(box);
  define_calcul(100, 0, -10, true);
  // Model point p is T^-1 (p - t) in the computation frame: (x, y, z) -> (y, 100 - x, z + 10).
  EXPECT_EQ(part(1), (Box{0, 5, 90, 100, 10, 12}));
  Box e{};
  cam::boxent(10, e);
  EXPECT_EQ(e, (Box{0, 5, 90, 100, 10, 12}));
}

TEST_F(PartBoxes, StoredBoxes) {
  PartModel m = two_and_stock();
  m.set_box(10, {0, 10, 0, 5, 0, 2});
  m.set_box(11, {-5, 20, -5, 15, -1, 8});
  m.set_box(12, {-100, 100, -100, 100, -100, 100});  // switched off
  const int nolist = m.add_entity();
  m.set_box(nolist, {-50, 50, -50, 50, -50, 50});    // no list in field 8
  const int undefined = m.add_entity();
  m.add_points(undefined, PartModel::kVisu, {{0, 0, 0}});
  // This entity has a list, but its box begins with the undefined value -99999; counted, it would
  // become the X minimum.
  m.set_box(undefined, {-99999.0f, 0, 0, 0, 0, 0});
  m.write(box);
  Box b{};
  cam::boxdim(1, b);
  EXPECT_EQ(b, (Box{0, 10, 0, 5, 0, 2}));
  cam::boxdim(2, b);
  EXPECT_EQ(b, (Box{-5, 20, -5, 15, -1, 8}));
  define_calcul(0, 0, 5, false);
  cam::boxdim(1, b);
  // The frame's origin lies at Z = 5, so the stored 0 to 2 becomes -5 to -3.
  EXPECT_EQ(b, (Box{0, 10, 0, 5, -5, -3}));
  EXPECT_EQ(sys::fb_open_count(), 0);
  cam::reset_part_model();
  std::filesystem::remove(box.zone() / "basepart.bas");
  cam::boxdim(2, b);
  EXPECT_EQ(b, (Box{999999.0f, -999999.0f, 999999.0f, -999999.0f, 999999.0f, -999999.0f}));
}

TEST_F(PartBoxes, RangeOfFieldSeven) {
  PartModel m;
  for (float v : {3.0f, -2.0f, 8.0f}) {
    const int e = m.add_entity(1, 1, 0, 0, v);
    m.add_points(e, PartModel::kVisu, {{0, 0, 0}});
  }
  const int stock = m.add_entity(1, 1, 0, cam::kCodeStock, 100.0f);
  m.add_points(stock, PartModel::kVisu, {{0, 0, 0}});
  m.add_entity(1, 1, 0, 0, -50.0f);  // no list
  m.write(box);
  float lo = 0, hi = 0;
  cam::mnxch7(lo, hi);
  // The stock's 100 and the -50 of the entity without a list are both outside the range, so
  // neither counts.
  EXPECT_EQ(lo, -2.0f);
  EXPECT_EQ(hi, 8.0f);
  cam::reset_part_model();
  std::filesystem::remove(box.zone() / "basepart.bas");
  cam::mnxch7(lo, hi);
  EXPECT_EQ(lo, 99999.0f);
  EXPECT_EQ(hi, -99999.0f);
}

TEST_F(PartBoxes, GroupsSwitchedOffAndOn) {
  PartModel m;
  for (int code : {6999, 7000, 7500, 7999, 8000}) m.add_entity(1, 1, code);
  m.write(box);
  // The catalogue is open for reading when the group is switched: the writes still go through.
  int status = -100;
  cam::opnbas(status);
  cam::offgrp(7);
  std::array<float, 12> r{};
  // Group 7 is the codes 7000 to 7999, entities 11 to 13. Their field 3 goes from 1 to 3, while
  // the neighbours 6999 and 8000 keep 1.
  const float expected[] = {1, 3, 3, 3, 1};
  for (int e = 10; e <= 14; ++e) {
    cam::lirbas(e, r, status);
    EXPECT_EQ(r[2], expected[e - 10]) << e;
  }
  // Field 7 is written while the group is off, and the value must still reach its three entities.
  cam::ecrgr7(7, 1.5f);
  cam::ongrp(7);
  cam::fertou();
  for (int e = 10; e <= 14; ++e) {
    cam::lirbas(e, r, status);
    EXPECT_EQ(r[2], 1.0f) << e;
    EXPECT_EQ(r[6], e == 10 || e == 14 ? 0.0f : 1.5f) << e;
  }
}

}  // namespace
