// The band program as the driving application runs it: a work zone and its temporary
// directory with the radius and the boundary, the program started with no arguments, its
// files and console checked.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "bandraster/band_run.h"
#include "tests/support/cam_fixtures.h"
#include "tests/support/entity_files.h"
#include "tests/support/pass_files.h"
#include "tests/support/zone_sandbox.h"

namespace {

using testkit::EntityFile;
using testkit::PassContents;
using testkit::PassPoint;

constexpr double kPi = 3.14159265358979323846;
const char* const kStop = "Stop - Program terminated.\n";

struct Interval {
  double a, b;
};

class BandProgram : public ::testing::Test {
 protected:
  testkit::ZoneSandbox box;
  void SetUp() override {
    testkit::write_minimal_environment(box);
    box.set_env("KVN_FIXED_CLOCK", "2000-03-07 14:05:09");
  }
  testkit::ChildResult run(const std::string& radius, const std::string& boundary) {
    box.write(box.tmp() / "rayon", radius);
    box.write(box.tmp() / "c0", boundary);
    return box.run("bandraster");
  }
  std::string tmp(const std::string& name) const { return box.read(box.tmp() / name); }
  bool has(const std::string& name) const { return box.exists(box.tmp() / name); }
  PassContents pass(const std::string& name) const {
    const std::string bytes = tmp(name);
    PassContents p = testkit::read_pass_file(bytes);
    EXPECT_EQ(p.error, "") << name;
    EXPECT_TRUE(p.trailer) << name;
    // The file is in the one layout its records give.
    EXPECT_EQ(testkit::pass_file_of(p).bytes(), bytes) << name;
    return p;
  }
  // The writes of a run that nothing may have made.
  void expect_no_output() const {
    for (const char* f : {"opt01", "dmax.dat", "indice.dat", "diff1.res", "diff2.res"}) EXPECT_FALSE(has(f)) << f;
  }
  // A frame file moving points by (dx, dy, 0) one way and back the other.
  void write_frame(float dx, float dy) {
    auto row = [](float a, float b, float c, float d) {
      return std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + " " + std::to_string(d) + "\n";
    };
    box.write(box.tmp() / "bin.trn", "frame\n" + row(1, 0, 0, dx) + row(0, 1, 0, dy) + row(0, 0, 1, 0) +
                                         row(0, 0, 0, 1) + row(1, 0, 0, -dx) + row(0, 1, 0, -dy) +
                                         row(0, 0, 1, 0) + row(0, 0, 0, 1));
  }
};

// The intervals of the band of radius 1 around the square [0, 10]^2 on the line at v.
std::vector<Interval> square_band(double v) {
  if (v < 0) return {{-std::sqrt(1 - v * v), 10 + std::sqrt(1 - v * v)}};
  if (v <= 1) return {{-1, 11}};
  if (v < 9) return {{-1, 1}, {9, 11}};
  if (v <= 10) return {{-1, 11}};
  const double d = v - 10;
  return {{-std::sqrt(1 - d * d), 10 + std::sqrt(1 - d * d)}};
}

const std::string kSquare = "5 1 22 0.0\n0 0 0\n10 0 0\n10 10 0\n0 10 0\n0 0 0\n";

// The intervals of a pass file in order, each with its line coordinate; checks the record
// pattern (separator, two ends on one line, separator) and that z is 0.
std::vector<std::pair<double, Interval>> intervals_of(const PassContents& p, int axis) {
  std::vector<std::pair<double, Interval>> out;
  const auto& r = p.records;
  EXPECT_EQ(r.size() % 4, 0u);
  for (std::size_t i = 0; i + 3 < r.size(); i += 4) {
    EXPECT_TRUE(r[i].separator() && r[i + 3].separator()) << i;
    EXPECT_EQ(r[i].x, 99999.0f);
    EXPECT_EQ(r[i].y, 99999.0f);
    EXPECT_EQ(r[i].z, 99999.0f);
    EXPECT_EQ(r[i + 3].z, 99999.0f);
    const PassPoint& s = r[i + 1];
    const PassPoint& e = r[i + 2];
    EXPECT_EQ(s.z, 0.0f);
    EXPECT_EQ(e.z, 0.0f);
    if (axis == 1) {
      EXPECT_EQ(s.x, e.x);
      out.push_back({s.x, {s.y, e.y}});
    } else {
      EXPECT_EQ(s.y, e.y);
      out.push_back({s.y, {s.x, e.x}});
    }
  }
  return out;
}

TEST_F(BandProgram, TheBandOfASquareInBothPassFiles) {
  auto r = run("1.0\n", kSquare);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(has("erreur.tmp"));
  EXPECT_FALSE(has("kvnerror.prg"));
  EXPECT_FALSE(has("rayon"));  // consumed

  const double step = 2 * std::sqrt(1 - 0.98 * 0.98);
  const std::string opt = tmp("opt01");
  ASSERT_EQ(opt.substr(0, 1), " ");
  ASSERT_EQ(opt.substr(opt.size() - 2), "\r\n");
  EXPECT_NEAR(std::strtod(opt.c_str(), nullptr), step, 1e-6);
  EXPECT_EQ(tmp("dmax.dat"), " 0.02 10\r\n");
  EXPECT_EQ(tmp("indice.dat"), " 1\r\n");

  for (int axis : {1, 2}) {
    SCOPED_TRACE(axis);
    const PassContents p = pass(axis == 1 ? "diff1.res" : "diff2.res");
    EXPECT_EQ(p.header.value, 1.0f);
    EXPECT_EQ(p.header.flag, 0);
    EXPECT_EQ(p.header.extra, (std::vector<std::int32_t>{0}));
    // 31 lines from -0.98: ten with one interval (within r of a side across them), 21 with two.
    std::vector<std::pair<double, Interval>> want;
    for (int k = 0; k < 31; ++k) {
      const double v = -0.98 + k * step;
      for (const Interval& i : square_band(v)) want.push_back({v, i});
    }
    const auto got = intervals_of(p, axis);
    ASSERT_EQ(got.size(), want.size());
    EXPECT_EQ(got.size(), 52u);
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i].first, want[i].first, 1e-5) << i;
      EXPECT_NEAR(got[i].second.a, want[i].second.a, 1e-5) << i;
      EXPECT_NEAR(got[i].second.b, want[i].second.b, 1e-5) << i;
    }
  }
}

TEST_F(BandProgram, AnEmptyBoundaryLeavesOnlyTheHeaders) {
  const std::string header_only = testkit::PassFile().header(2.5f, 0, {0}).bytes();
  ASSERT_EQ(header_only.size(), 16u);
  for (const std::string boundary : {"", "1 1 100 0\n2.0\n"}) {
    auto r = run("2.5\n", boundary);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(tmp("diff1.res"), header_only);
    EXPECT_EQ(tmp("diff2.res"), header_only);
    EXPECT_TRUE(has("opt01"));
    EXPECT_EQ(tmp("dmax.dat"), " 0.02 200\r\n");
  }
}

TEST_F(BandProgram, ScaleRecordsAndFileFormsGiveTheSameBand) {
  ASSERT_EQ(run("1.0\n", kSquare).status, 0);
  const std::string x = tmp("diff1.res"), y = tmp("diff2.res");
  const std::string half = "1 1 100 0\n2\n5 1 22 0\n0 0 0\n5 0 0\n5 5 0\n0 5 0\n0 0 0\n";
  const std::string polyline2d = "5,1,2,0.0\r\n0,0\r\n10,0\r\n10,10\r\n0,10\r\n0,0\r\n";
  for (const std::string& boundary : {half, polyline2d}) {
    SCOPED_TRACE(boundary);
    run("1.0\n", boundary);
    EXPECT_EQ(tmp("diff1.res"), x);
    EXPECT_EQ(tmp("diff2.res"), y);
  }
}

TEST_F(BandProgram, AFrameFileMovesTheBand) {
  ASSERT_EQ(run("1.0\n", kSquare).status, 0);
  const PassContents plain = pass("diff1.res");
  write_frame(10, 20);  // the computation frame: model coordinates less (10, 20)
  ASSERT_EQ(run("1.0\n", kSquare).status, 0);
  const PassContents moved = pass("diff1.res");
  ASSERT_EQ(moved.records.size(), plain.records.size());
  for (std::size_t i = 0; i < plain.records.size(); ++i) {
    const PassPoint& a = plain.records[i];
    const PassPoint& b = moved.records[i];
    if (a.separator()) {
      EXPECT_TRUE(b.separator());
      continue;
    }
    EXPECT_NEAR(b.x, a.x - 10, 1e-4) << i;
    EXPECT_NEAR(b.y, a.y - 20, 1e-4) << i;
  }
}

// Checks that every interval end of both files lies at distance r from a boundary whose
// distance function is given (within the sampling's chord tolerance and r + 0.01).
template <class Distance>
void expect_band(const PassContents& x, const PassContents& y, double r, Distance distance, std::size_t at_least) {
  std::size_t ends = 0;
  for (int axis : {1, 2}) {
    for (const auto& [v, i] : intervals_of(axis == 1 ? x : y, axis)) {
      for (double e : {i.a, i.b}) {
        const double d = axis == 1 ? distance(v, e) : distance(e, v);
        EXPECT_NEAR(d, r + 0.005, 0.017) << axis << " line " << v << " at " << e;
        ++ends;
      }
    }
  }
  EXPECT_GE(ends, at_least);
}

TEST_F(BandProgram, HandWrittenArcsNurbsAndPolylines) {
  auto circle = [](double x, double y) { return std::fabs(std::hypot(x, y) - 5.0); };
  // A full circle of radius 5 as one arc, given as the user's CAD writes it.
  auto r = run("1.0\n",
               "1 1 14 0.0\n"
               "0.0 6.2831853\n"
               "5.0\n"
               "0.0 0.0 0.0\n"
               "1.0 0.0 0.0\n"
               "0.0 1.0 0.0\n"
               "0.0 0.0 1.0\n"
               "0.0 0.0 0.0\n");
  EXPECT_EQ(r.out, "");
  expect_band(pass("diff1.res"), pass("diff2.res"), 1.0, circle, 100);

  // The same circle as a rational quadratic NURBS of four spans.
  run("1.0\n",
      "9 1 9 0.0\n"
      "5 0 0 1\n5 5 0 0.70710678\n0 5 0 1\n-5 5 0 0.70710678\n-5 0 0 1\n"
      "-5 -5 0 0.70710678\n0 -5 0 1\n5 -5 0 0.70710678\n5 0 0 1\n"
      "2\n"
      "1\n"
      "0.0 1.0\n"
      "knots\n"
      "12\n"
      "0 0 0 0.25 0.25 0.5 0.5 0.75 0.75 1 1 1\n"
      "end\n");
  expect_band(pass("diff1.res"), pass("diff2.res"), 1.0, circle, 100);

  // A slot: two half circles of radius 3 joined by two straight sides, four entities that meet
  // end to end.
  run("0.5\n",
      "1 1 14 0\n1.5707963 4.712389\n3\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n0 0 0\n"
      "2 1 2 0\n0 -3\n10 -3\n"
      "1 1 14 0\n-1.5707963 1.5707963\n3\n10 0 0\n1 0 0\n0 1 0\n0 0 1\n0 0 0\n"
      "2 1 2 0\n10 3\n0 3\n");
  auto slot = [](double x, double y) {
    const double t = std::clamp(x / 10.0, 0.0, 1.0);
    return std::fabs(std::hypot(x - 10 * t, y) - 3.0);
  };
  expect_band(pass("diff1.res"), pass("diff2.res"), 0.5, slot, 150);
}

TEST_F(BandProgram, ACompositeCurveIsNoBoundaryCurve) {
  auto r = run("1.0\n", EntityFile().composite({EntityFile().segment(0, 1, {0, 0, 0}, {10, 0, 0})}).text());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, " Fatal error in calpoc : \n type de courbe 15 inconnu\n Program terminated.\n" + std::string(kStop));
  expect_no_output();
}

TEST_F(BandProgram, ABadHeaderIsReportedAndLeavesTheMarker) {
  auto r = run("1.0\n", "5 1 22 0\n0 0 0\n10 0 0\n10 10 0\n0 10 0\n0 0 0\nnot a header\n");
  EXPECT_EQ(r.status, 0);
  const std::string name = "@(#)offsetc\t1.2 4/26/99  VERSION";
  EXPECT_EQ(r.out,
            "    Software error in subroutine li15 \n"
            "   whilst reading surface.dat or kvn file  \n"
            "  Software error in subroutine li15\n"
            "  *** The following error(s) occurred ***\n"
            " 7/ 3/2000 - 14: 5: 9\n"
            " Error number    0 : \n"
            " in program : " +
                name + "\n" + kStop);
  EXPECT_EQ(tmp("erreur.tmp"), " " + name + "\r\n");
  EXPECT_EQ(tmp("kvnerror.prg"), "  Software error in subroutine li15\r\n 7/ 3/2000 - 14: 5: 9\r\n Error number    0 : \r\n"
                                 " in program : " + name + "\r\n");
  expect_no_output();
}

TEST_F(BandProgram, RadiiOfAHundredthOrLessAreRefusedBeforeAnyOutput) {
  for (const std::string radius : {"0.01\n", "0.005\n", "-1.0\n", "0\n", "NaN\n", "Infinity\n", "", "one\n"}) {
    SCOPED_TRACE(radius);
    std::filesystem::remove(box.tmp() / "erreur.tmp");
    std::filesystem::remove(box.tmp() / "kvnerror.prg");
    auto r = run(radius, kSquare);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find(" Error number  100 : rayon : radius not above 0.01\n"), std::string::npos) << r.out;
    EXPECT_TRUE(has("erreur.tmp"));
    EXPECT_FALSE(has("rayon"));
    EXPECT_NE(tmp("kvnerror.prg").find("Error number  100 : rayon : radius not above 0.01\r\n"), std::string::npos);
    expect_no_output();
  }
  // Just above it the band is drawn.
  auto r = run("0.0105\n", kSquare);
  EXPECT_EQ(r.out, "");
  EXPECT_GT(tmp("diff1.res").size(), 16u);
}

TEST_F(BandProgram, ABoundarySoFarOutThatItsLinesCannotMoveIsRefusedBeforeAnyOutput) {
  // At r = 0.1 the step is 0.12: 5e6 from the origin, where floats lie 0.5 apart, a step no
  // longer moves a line, and every line of the pass would be written at the first one's place.
  struct Case {
    std::string name, boundary;
    float frame_dx;
    bool refused;
  } cases[] = {
      {"far out in -X", "3 1 22 0\n-5e6 0 0\n-4999990 0 0\n-4999990 5 0\n", 0, true},
      {"far out in Y", "3 1 22 0\n0 5e6 0\n10 5e6 0\n10 5000005 0\n", 0, true},
      {"a frame that moves it far out", kSquare, 5e6f, true},
      {"far, but its lines still apart", "3 1 22 0\n-1e6 0 0\n-999990 0 0\n-999990 5 0\n", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* f : {"erreur.tmp", "kvnerror.prg", "bin.trn", "opt01", "dmax.dat", "indice.dat", "diff1.res",
                          "diff2.res"})
      std::filesystem::remove(box.tmp() / f);
    if (c.frame_dx != 0) write_frame(c.frame_dx, 0);
    auto r = run("0.1\n", c.boundary);
    EXPECT_EQ(r.status, 0);
    if (!c.refused) {
      EXPECT_EQ(r.out, "");
      const auto lines = intervals_of(pass("diff1.res"), 1);
      ASSERT_GT(lines.size(), 50u);
      for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_GT(lines[i].first, lines[i - 1].first) << i;
      continue;
    }
    EXPECT_NE(r.out.find(" Error number  100 : c0 : boundary too large for the raster step\n"), std::string::npos)
        << r.out;
    EXPECT_TRUE(has("erreur.tmp"));
    EXPECT_NE(tmp("kvnerror.prg").find("Error number  100 : c0 : boundary too large for the raster step\r\n"),
              std::string::npos);
    expect_no_output();
  }
}

TEST_F(BandProgram, ABoundaryThatOverflowsItsListIsRefusedBeforeAnyOutput) {
  // A zigzag keeps every corner: one point each, the separator after them.
  auto zigzag = [](int n) {
    std::vector<testkit::Xyz> p;
    for (int i = 0; i < n; ++i) p.push_back({0.5 * i, (i % 2) * 3.0, 0});
    return EntityFile().polyline3d(p).text();
  };
  auto r = run("1.0\n", zigzag(9900));
  EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;
  EXPECT_GT(intervals_of(pass("diff1.res"), 1).size(), 9000u);

  for (const char* f : {"opt01", "dmax.dat", "indice.dat", "diff1.res", "diff2.res"}) std::filesystem::remove(box.tmp() / f);
  r = run("1.0\n", zigzag(10100));
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find(" Error number  100 : c0 : more than 10000 boundary points\n"), std::string::npos) << r.out;
  EXPECT_TRUE(has("erreur.tmp"));
  EXPECT_NE(tmp("kvnerror.prg").find("Error number  100 : c0 : more than 10000 boundary points\r\n"), std::string::npos);
  expect_no_output();
}

TEST_F(BandProgram, MissingInputsStopPlainly) {
  // No radius: nothing is read or written.
  box.write(box.tmp() / "c0", kSquare);
  auto r = box.run("bandraster");
  EXPECT_EQ(r.out, kStop);
  expect_no_output();
  EXPECT_TRUE(has("c0"));

  // No boundary, or one that cannot be opened as a file: the radius is consumed, nothing
  // written.
  std::filesystem::remove(box.tmp() / "c0");
  box.write(box.tmp() / "rayon", "1.0\n");
  r = box.run("bandraster");
  EXPECT_EQ(r.out, kStop);
  EXPECT_FALSE(has("rayon"));
  expect_no_output();

  std::filesystem::create_directories(box.tmp() / "c0");
  box.write(box.tmp() / "rayon", "1.0\n");
  r = box.run("bandraster");
  EXPECT_EQ(r.out, kStop);
  expect_no_output();
  EXPECT_FALSE(has("erreur.tmp"));
}

TEST_F(BandProgram, TheStepAndItsPointCount) {
  struct Case {
    std::string radius;
    double step;
    std::string dmax;
  } cases[] = {
      {"1.0", 2 * std::sqrt(1 - 0.98 * 0.98), " 0.02 10\r\n"},
      {"10", 1.0, " 0.02 200\r\n"},
      {"0.1", 2 * std::sqrt(0.01 - 0.08 * 0.08), " 0.02 5\r\n"},
  };
  for (const Case& c : cases) {
    run(c.radius + "\n", "");
    EXPECT_NEAR(std::strtod(tmp("opt01").c_str(), nullptr), c.step, 1e-6) << c.radius;
    EXPECT_EQ(tmp("dmax.dat"), c.dmax) << c.radius;
  }
  EXPECT_EQ(bandraster::raster_points(0.5f), 200);
  EXPECT_EQ(bandraster::raster_points(0.4999f), 10);
  EXPECT_EQ(bandraster::raster_points(0.2f), 10);
  EXPECT_EQ(bandraster::raster_points(0.1999f), 5);
  EXPECT_EQ(bandraster::raster_step(1000.0f), 1.0f);
}

}  // namespace
