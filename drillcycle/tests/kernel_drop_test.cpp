// The kernel's drops against independent answers: analytic heights of the tool over planes and
// spheres, the exact torus drop of the fixture kit over a facet, and a dense search along the
// polylines of point lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "drillcycle/tests/kernel_test_support.h"
#include "tests/support/drill_fixtures.h"
#include "tests/support/tool_height_oracle.h"

namespace {

using kerneltest::KernelTest;
using testkit::FaceBlocks;
using testkit::Point3f;
using testkit::SurfaceNode;

// The exact height of a torus tool (corner rc, flat rf) whose axis is at (x, y) over a polyline
// of points: the highest z + profile along it, by a dense search (every 1/2000 of each edge).
double polyline_drop(const std::vector<Point3f>& points, double x, double y, double rc, double rf) {
  double best = -99999.0;
  auto at = [&](double px, double py, double pz) {
    const double d = std::hypot(px - x, py - y);
    if (d > rf + rc) return;
    const double h = d <= rf ? rc : std::sqrt(rc * rc - (d - rf) * (d - rf));
    best = std::max(best, pz + h);
  };
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Point3f& p = points[i];
    if (p.x >= 90000.0f) continue;
    at(p.x, p.y, p.z);
    if (i + 1 == points.size() || points[i + 1].x >= 90000.0f) continue;
    const Point3f& q = points[i + 1];
    for (int k = 1; k < 2000; ++k) {
      const double t = k / 2000.0;
      at(p.x + t * (q.x - p.x), p.y + t * (q.y - p.y), p.z + t * (q.z - p.z));
    }
  }
  return best;
}

// Where the drops are asked: off the grid nodes, on them, and on cell diagonals.
const std::vector<std::pair<float, float>> kPlaces = {{0.3f, 0.7f}, {0.0f, 0.0f}, {-2.25f, 1.5f},
                                                      {3.1f, -2.9f}, {1.0f, 1.0f}, {-0.4f, -3.6f}};

struct ToolCase {
  const char* what;
  float p3, p4;
};
const ToolCase kTools[] = {{"ball of radius 2", 2, 2}, {"torus, corner 1 and flat 2", 1, 3}, {"flat end of radius 1.5", 0, 1.5f}};

TEST_F(KernelTest, FlatGridHoldsTheToolAtItsCornerRadius) {
  for (const ToolCase& t : kTools) {
    forget();
    part = testkit::PartModel();
    tool(t.p3, t.p4);
    testkit::add_face_entity(part, FaceBlocks().grid(21, 21, testkit::plane_grid(-10, -10, 1, 21, 21, 0, 0, 5)));
    set_up();
    for (auto [x, y] : kPlaces) EXPECT_FLOAT_EQ(drop(x, y), 5.0f + t.p3) << t.what << " at " << x << ", " << y;
  }
}

TEST_F(KernelTest, TiltedPlaneExactly) {
  // z = 0.3 x - 0.2 y + 1 against the exact drop of the torus onto the plane as one facet.
  const double a = 0.3, b = -0.2, c = 1.0;
  const std::vector<testkit::BaseFacet> facet = {testkit::polygon_facet(
      {{-12, -12, float(a * -12 + b * -12 + c)}, {12, -12, float(a * 12 + b * -12 + c)},
       {12, 12, float(a * 12 + b * 12 + c)}, {-12, 12, float(a * -12 + b * 12 + c)}})};
  for (const ToolCase& t : kTools) {
    forget();
    part = testkit::PartModel();
    tool(t.p3, t.p4);
    testkit::add_face_entity(part, FaceBlocks().grid(41, 41, testkit::plane_grid(-10, -10, 0.5f, 41, 41, a, b, c)));
    set_up();
    const double rf = t.p4 - t.p3;
    for (auto [x, y] : kPlaces) {
      const testkit::Drop exact = testkit::exact_drop(facet, x, y, {t.p3, rf});
      // The tool centres of a plane lie on a plane, and its sections are exact: only the
      // rounding of single precision (a few units of the last place) stays. (No tool centre
      // lies within 0.001 of these drops' planes, where the section would move it across.)
      EXPECT_NEAR(drop(x, y), exact.z, 2e-6) << t.what << " at " << x << ", " << y;
    }
  }
}

TEST_F(KernelTest, SphereCapWithinOneHundredth) {
  // A sphere of radius 10 about (0, 0, -5), sampled every 0.25: the tool centres lie on the
  // sphere of radius 10 + rc, moved out by rf.
  const double R = 10, cz = -5;
  for (const ToolCase& t : kTools) {
    forget();
    part = testkit::PartModel();
    tool(t.p3, t.p4);
    testkit::add_face_entity(part, FaceBlocks().grid(49, 49, testkit::sphere_grid(-6, -6, 0.25f, 49, 49, 0, 0, cz, R)));
    set_up();
    const double rc = t.p3, rf = t.p4 - t.p3;
    for (auto [x, y] : kPlaces) {
      const double rho = std::hypot(x, y);
      const double exact = rho <= rf ? cz + R + rc : cz + std::sqrt((R + rc) * (R + rc) - (rho - rf) * (rho - rf));
      EXPECT_NEAR(drop(x, y), exact, 0.01) << t.what << " at " << x << ", " << y;
    }
  }
}

TEST_F(KernelTest, PointListsWithinTheBiasOfTheToolModel) {
  // Points every 0.1 along a sloped line and a bend; a long sloped edge that becomes a tube.
  std::vector<Point3f> line;
  for (int i = 0; i <= 60; ++i) line.push_back({-3.0f + 0.1f * i, 0.5f, 0.05f * i});
  line.push_back({99999, 99999, 99999});
  for (int i = 0; i <= 30; ++i) line.push_back({1.0f, -3.0f + 0.1f * i, 1.0f - 0.02f * i});
  const std::vector<Point3f> tube_edge = {{-6, 3, 0}, {6, 3, 2}};
  struct Case {
    const char* what;
    float p3, p4, allowance;
    std::vector<Point3f> points;
    std::vector<std::pair<float, float>> places;
    double low, high;  // the kernel's height minus the exact one
  } cases[] = {
      // The height table of a ball stands 0.002 below at the contact and the samples of an
      // edge lie one step apart.
      {"ball over points", 2, 2, 0, line, {{0, 0.6f}, {-1.2f, 0.1f}, {1.1f, -1.5f}, {0.95f, 0.4f}}, -0.008, 0.001},
      // A piece with an allowance: its spheres are 0.012 larger, which lifts the tool by 0.012
      // over a point and by a little more beside it.
      {"ball over points with an allowance", 2, 2, 0.5f, line, {{0, 0.6f}, {-1.2f, 0.4f}, {-2.5f, 0.55f}}, 0.005, 0.015},
      // A torus stands 0.015 below over its flat part and its corner.
      {"torus over points", 1, 2.5f, 0, line, {{0, 0.6f}, {-1.2f, 0.1f}, {1.1f, -1.5f}}, -0.02, 0.0},
      // A flat end of radius 4 (corner 0.5) stands on a point 3.1 ahead along the drop, and on
      // it from 3 across the drop: farther than the piece's radius and its 1.0 reach, within
      // the flat radius.
      {"a wide flat end beside a point", 0.5f, 4, 0, {{2.2f, 2.2f, 0}}, {{0, 0}, {4.3213f, 0.0787f}}, -0.02, 0.0},
      // The tube of a long edge lies 0.015 outside it, less the chords of its directions.
      {"ball over a long edge", 2, 2, 0, tube_edge, {{0, 3.2f}, {-2, 2.5f}, {3, 3.0f}}, 0.01, 0.016},
  };
  for (const Case& c : cases) {
    forget();
    part = testkit::PartModel();
    tool(c.p3, c.p4);
    testkit::add_point_list_entity(part, c.points, c.allowance);
    set_up();
    const double rc = c.p3 + c.allowance, rf = c.p4 - c.p3;
    for (auto [x, y] : c.places) {
      const double exact = polyline_drop(c.points, x, y, rc, rf);
      const double got = drop(x, y);
      EXPECT_GE(got - exact, c.low) << c.what << " at " << x << ", " << y;
      EXPECT_LE(got - exact, c.high) << c.what << " at " << x << ", " << y;
    }
  }
}

TEST_F(KernelTest, StripsOfPolylines) {
  // Level contours of a sphere of radius 10 about (0, 0, -5) every 0.02 in z near its top,
  // offset as face points with their normals: the tool rests on the highest contour that
  // spans it, so the height is that of the sphere within the contours' spacing.
  const double R = 10, cz = -5;
  std::vector<std::vector<SurfaceNode>> contours;
  for (int k = 0; k < 60; ++k) {
    const double z = R - 0.02 * k, rho = std::sqrt(R * R - z * z);
    std::vector<SurfaceNode> c;
    for (int i = 0; i <= 72; ++i) {
      const double a = 2 * M_PI * i / 72;
      const double x = rho * std::cos(a), y = rho * std::sin(a);
      c.push_back({{float(x), float(y), float(cz + z)}, {float(x / R), float(y / R), float(z / R)}});
    }
    contours.push_back(c);
  }
  testkit::add_face_entity(part, FaceBlocks().polylines(contours));
  set_up();
  for (auto [x, y] : std::vector<std::pair<float, float>>{{0.3f, 0.7f}, {-1.1f, 0.2f}, {0.5f, -1.3f}}) {
    const double exact = cz + std::sqrt(12.0 * 12.0 - (x * x + y * y));
    EXPECT_NEAR(drop(x, y), exact, 0.05) << x << ", " << y;
  }
}

TEST_F(KernelTest, StripThatCrossesTheSectionAnOddNumberOfTimesGivesNothing) {
  // A polyline at z = 3 that crosses the drop plane through (0, 0) three times (an open
  // zigzag), beside a square one that crosses it twice at z = 1.
  auto node = [](float x, float y, float z) { return SurfaceNode{{x, y, z}, {0, 0, 1}}; };
  const std::vector<SurfaceNode> zigzag = {node(-2, 1, 3), node(1, -2, 3), node(1.5f, 2.5f, 3), node(3, -1, 3)};
  const std::vector<SurfaceNode> square = {node(-3, -3, 1), node(3, -3, 1), node(3, 3, 1), node(-3, 3, 1), node(-3, -3, 1)};
  testkit::add_face_entity(part, FaceBlocks().polylines({zigzag, square}));
  set_up();
  EXPECT_FLOAT_EQ(drop(0, 0), 1.0f + 2.0f);
}

TEST_F(KernelTest, CrossingsOfAStripThatAlmostMeetAreDropped) {
  // A polyline round the drop point at z = 1 with a spike up to z = 5 whose two crossings of
  // the drop plane lie 0.001 apart: both are dropped, the two crossings left make one level
  // interval. Kept, they would pair into intervals rising to the spike.
  const float s2 = std::sqrt(0.5f);
  auto node = [s2](float u, float v, float z) { return SurfaceNode{{s2 * (v + u), s2 * (v - u), z}, {0, 0, 1}}; };
  const std::vector<SurfaceNode> line = {node(-1, -3, 1),     node(1, -3, 1),     node(1, 0.5f, 5), node(-1, 0.501f, 5),
                                         node(1, 0.502f, 5), node(1, 3, 1),      node(-1, 3, 1)};
  testkit::add_face_entity(part, FaceBlocks().polylines({line}));
  set_up();
  EXPECT_FLOAT_EQ(drop(0, 0), 1.0f + 2.0f);
}

TEST_F(KernelTest, AStripPolylineMayCrossTheSectionMoreThanFiveHundredTimes) {
  // A zigzag at z = 1 along the drop plane of (0, 0) (direction (1, 1)), crossing it 600
  // times: the crossings pair into intervals of 0.05 with gaps of 0.05; the one over the drop
  // point is that of crossings 551 and 552.
  const float s2 = std::sqrt(0.5f);
  std::vector<SurfaceNode> zigzag;
  for (int k = 0; k <= 600; ++k) {
    const float along = -27.545f + 0.05f * k, across = k % 2 == 0 ? 0.5f : -0.5f;
    zigzag.push_back({{s2 * (along + across), s2 * (along - across), 1}, {0, 0, 1}});
  }
  testkit::add_face_entity(part, FaceBlocks().polylines({zigzag}));
  set_up();
  EXPECT_FLOAT_EQ(drop(0, 0), 3.0f);
}

TEST_F(KernelTest, NothingUnderTheToolAndTheFloor) {
  testkit::add_face_entity(part, FaceBlocks().grid(11, 11, testkit::plane_grid(0, 0, 1, 11, 11, 0, 0, 0)));
  struct Case {
    const char* what;
    float floor;
    float expected;
  } cases[] = {
      {"no floor: no contact", -99999, 99999},
      {"a floor of -5 (the corner radius on it)", -5, -3},
  };
  for (const Case& c : cases) {
    forget();
    params.set(17, c.floor);
    set_up();
    EXPECT_FLOAT_EQ(drop(50, 50), c.expected) << c.what;
    // Over the part the floor does not lower the tool.
    EXPECT_FLOAT_EQ(drop(5, 5), 2.0f) << c.what;
  }
  // A floor above the part lifts the tool to it.
  forget();
  params.set(17, 4);
  set_up();
  EXPECT_FLOAT_EQ(drop(5, 5), 6.0f);
}

TEST_F(KernelTest, AllowanceOfTheEntityAndThePart) {
  // Field 7 of a face entity times the unit scale adds to the corner radius; parameter 10 adds
  // to it for every entity.
  testkit::add_face_entity(part, FaceBlocks().grid(11, 11, testkit::plane_grid(0, 0, 1, 11, 11, 0, 0, 0)), 0.5f);
  params.set(10, 0.25f);
  set_up();
  EXPECT_FLOAT_EQ(drop(5.2f, 4.6f), 2.0f + 0.25f + 0.5f);
}

TEST_F(KernelTest, AZoneOfUnitScaleTwoDropsTwiceAsHigh) {
  // With the unit scale 2 the computation frame is twice the model's, and the tool's lengths
  // and the entity's allowance come in twice too: every drop at a place twice as far out is
  // twice as high. The face's normals must come out of the frame at their unit length.
  box.write(box.zone() / "outil1.mul", testkit::tool_view_file(0, 0, 0));
  testkit::add_face_entity(part, FaceBlocks().grid(21, 21, testkit::plane_grid(-10, -10, 1, 21, 21, 0.1, 0.3, 5)), 0.25f);
  const std::vector<std::pair<float, float>> places = {{0, 0}, {1.5f, 1}, {-3, 2.5f}};
  std::vector<float> unit;
  for (float scale : {1.0f, 2.0f}) {
    forget();
    testkit::write_zone_units(box, scale);
    set_up();
    for (std::size_t i = 0; i < places.size(); ++i) {
      const float z = drop(scale * places[i].first, scale * places[i].second);
      if (scale == 1.0f) {
        unit.push_back(z);
      } else {
        EXPECT_NEAR(z, 2 * unit[i], 1e-5) << places[i].first << ", " << places[i].second;
      }
    }
  }
}

// A face with a step of height 1 where the coordinate along its columns (x) or its rows (y)
// reaches `at`: nodes every 0.25 across the step and every 0.5 along it.
std::vector<SurfaceNode> step_grid(bool across_x, float x0, float y0, int across, int along, float at) {
  std::vector<SurfaceNode> nodes;
  for (int r = 0; r < (across_x ? along : across); ++r)
    for (int c = 0; c < (across_x ? across : along); ++c) {
      const float x = x0 + (across_x ? 0.25f : 0.5f) * c, y = y0 + (across_x ? 0.5f : 0.25f) * r;
      nodes.push_back({{x, y, (across_x ? x : y) < at ? 0.0f : 1.0f}, {0, 0, 1}});
    }
  return nodes;
}

// The profile of a segment drop with the step of the point drop and the span limit 1.
struct SegmentProfile {
  std::vector<drillcycle::DropPoint> points;
  float zmax = -99999.0f;
};
SegmentProfile segment_drop(float x1, float y1, float x2, float y2) {
  SegmentProfile p;
  int count = 0;
  drillcycle::projseg(x1, y1, x2, y2, 0.01f, 1.0f, p.zmax, p.points, count);
  EXPECT_EQ(count, static_cast<int>(p.points.size()));
  return p;
}

TEST_F(KernelTest, DropsFarFromTheOriginEnd) {
  // Only X and Z mark undefined points, so a part may lie 200 m out in Y, where the reals along
  // a drop in Y are 0.016 apart, more than the profile's finest step: the walk and its
  // refinement over a step of the part still end. The step at y = 200005.
  testkit::add_face_entity(part, FaceBlocks().grid(21, 41, step_grid(false, 0, 200000, 41, 21, 200005)));
  params.set(15, 199000).set(16, 201000);
  set_up();
  const SegmentProfile p = segment_drop(5, 200002, 5, 200008);
  ASSERT_GE(p.points.size(), 2u);
  EXPECT_FLOAT_EQ(p.points.front().z, 2.0f);
  EXPECT_FLOAT_EQ(p.points.back().z, 3.0f);
}

TEST_F(KernelTest, SegmentProfileFollowsAStep) {
  // A step of height 1 at x = 5 across a flat grid: along the segment the profile runs at the
  // ball's height, climbs over the edge's circle and stays up; its points keep increasing v
  // and it ends at the segment's end.
  testkit::add_face_entity(part, FaceBlocks().grid(41, 21, step_grid(true, 0, -5, 41, 21, 5)));
  set_up();
  const SegmentProfile p = segment_drop(0, 0, 10, 0);
  const auto& points = p.points;
  ASSERT_GE(points.size(), 3u);
  EXPECT_FLOAT_EQ(points.front().x, 0);
  EXPECT_FLOAT_EQ(points.back().x, 10);
  EXPECT_FLOAT_EQ(points.front().z, 2.0f);
  EXPECT_FLOAT_EQ(points.back().z, 3.0f);
  EXPECT_FLOAT_EQ(p.zmax, 3.0f);
  for (std::size_t i = 1; i < points.size(); ++i) EXPECT_GT(points[i].x, points[i - 1].x);
  // The grid's cells join the two levels with a slope from x = 4.75 to 5: the tool centres rise
  // over it between 4.75 and 5 and stay at 2 before, 3 after.
  for (const auto& p : points) {
    if (p.x < 4.7f) {
      EXPECT_NEAR(p.z, 2.0f, 1e-4) << p.x;
    } else if (p.x > 5.05f) {
      EXPECT_NEAR(p.z, 3.0f, 1e-4) << p.x;
    }
  }
}

}  // namespace
