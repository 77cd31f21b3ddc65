#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "drillcycle/kernel_setup.h"
#include "drillcycle/tests/base_test_support.h"
#include "sys/frames.h"
#include "tests/support/child_process.h"
#include "tests/support/tool_height_oracle.h"

// Drops onto the windowed base against the exact drop of the fixture kit: the tool resting on
// the facets, its vertex and edge contacts taken exactly; and the floor, cap and short-segment
// rules of the drops.
namespace {

using drilltest::Facets;
using testkit::Point3f;

// The part's edge spheres: the corner radius, at least 1.0; the sampling step along the edges
// from the reach R + corner, at least 2.0.
struct ToolCase {
  const char* name;
  float corner, flat;
  double sphere() const { return std::max(corner, 1.0f); }
  double step() const {
    const double r = std::max(flat + corner, 2.0f);
    return 0.5 * std::sqrt(r * r - (r - 0.5) * (r - 0.5));
  }
  // How far below the exact drop a drop may find the tool. Samples lie within half a step of
  // any point of an edge; where the spheres are larger than the corner by that much (and by
  // the 0.002 that the torus reach leaves out at its rim) they hold the tool at least as high
  // as the edge does. Otherwise a sample half a step from the contact holds it lower by
  // d - sqrt(d^2 - (step / 2)^2), d the contact's height above the sample (taken as at least
  // half the sphere radius: no contact lower on the tool's side in these parts), and one at
  // the rim of the torus reach by up to sqrt(rs^2 - (rs - 0.002)^2).
  double below() const {
    const double h = step() / 2, rs = sphere();
    if (rs - corner >= h + 0.002) return 1e-4;
    const double d = rs / 2;
    double t = d - std::sqrt(d * d - h * h) + 1e-4;
    if (flat > 0) t += std::sqrt(rs * rs - (rs - 0.002) * (rs - 0.002));
    return t;
  }
};

constexpr ToolCase kTools[] = {
    {"ball 3", 3.0f, 0.0f},           {"ball 0.4", 0.4f, 0.0f},         {"flat end 4", 0.0f, 4.0f},
    {"bull-nose 0.5, 3", 0.5f, 3.0f}, {"bull-nose 1.5, 3", 1.5f, 3.0f},
};

// z = 0.5 x + 0.2 y + 1 over [-15, 15]^2.
Facets tilted() {
  const auto z = [](float x, float y) { return 0.5f * x + 0.2f * y + 1.0f; };
  return {testkit::polygon_facet(
      {{-15, -15, z(-15, -15)}, {15, -15, z(15, -15)}, {15, 15, z(15, 15)}, {-15, 15, z(-15, 15)}})};
}

// A ridge of height 4 along Y over a floor: two roof facets and the floor around them.
Facets ridge() {
  return {testkit::polygon_facet({{-6, -12, 0}, {0, -12, 4}, {0, 12, 4}, {-6, 12, 0}}),
          testkit::polygon_facet({{0, -12, 4}, {6, -12, 0}, {6, 12, 0}, {0, 12, 4}}),
          testkit::polygon_facet({{-14, -14, 0}, {-6, -14, 0}, {-6, 14, 0}, {-14, 14, 0}}),
          testkit::polygon_facet({{6, -14, 0}, {14, -14, 0}, {14, 14, 0}, {6, 14, 0}})};
}

// splitmix64, for the same bumpy terrain on every platform.
struct Random {
  std::uint64_t state;
  float next(float lo, float hi) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return lo + (hi - lo) * static_cast<float>((z ^ (z >> 31)) >> 40) / 16777216.0f;
  }
};

// Triangles over cells of 2.5, heights a smooth hill plus noise of up to 1.
Facets bumpy() {
  Random random{77};
  constexpr int n = 10;
  float z[n + 1][n + 1];
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i)
      z[j][i] = 3.0f * std::sin(i * 0.5f) * std::cos(j * 0.4f) + random.next(-1.0f, 1.0f);
  Facets f;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const auto p = [&](int a, int b) { return Point3f{a * 2.5f - 12.5f, b * 2.5f - 12.5f, z[b][a]}; };
      f.push_back(testkit::polygon_facet({p(i, j), p(i + 1, j), p(i + 1, j + 1)}));
      f.push_back(testkit::polygon_facet({p(i, j), p(i + 1, j + 1), p(i, j + 1)}));
    }
  return f;
}

struct Part {
  const char* name;
  Facets (*make)();
};
const Part kParts[] = {{"flat", [] { return drilltest::square(20, 2); }},
                       {"tilted", tilted},
                       {"ridge", ridge},
                       {"bumpy", bumpy}};

// The exact drops at the positions of a drop along the segment from (x1, y1) to (x2, y2),
// every 0.005 (0.02 on segments longer than 1) and at both ends: the highest for the tool, and the highest
// for the tool that meets edges as the part's spheres.
struct ExactAlong {
  testkit::Drop tool;
  double spheres = testkit::kDropNothing;
};
ExactAlong exact_along(const Facets& f, float x1, float y1, float x2, float y2, const ToolCase& t) {
  ExactAlong out;
  const double length = std::hypot(x2 - x1, y2 - y1);
  const int n = static_cast<int>(length / (length > 1 ? 0.02 : 0.005)) + 1;
  for (int i = 0; i <= n; ++i) {
    const double x = x1 + (x2 - x1) * i / n, y = y1 + (y2 - y1) * i / n;
    const testkit::Drop d = testkit::exact_drop(f, x, y, {t.corner, t.flat});
    if (d.z > out.tool.z) out.tool = d;
    out.spheres = std::max(out.spheres, testkit::exact_drop(f, x, y, {t.corner, t.flat, t.sphere()}).z);
  }
  return out;
}

class BaseDrop : public drilltest::BaseZone {
 protected:
  void load(const std::vector<Facets>& rows, float corner, float flat, float offset = 0.0f) {
    write_base(rows, offset);
    build(corner, flat);
  }
  static float at(float x, float y, float allowance = 0.0f) {
    float z = 1234.0f;
    drillcycle::dropbp(x, y, allowance, z);
    return z;
  }
  static float along(float x1, float y1, float x2, float y2, float cap = 1e6f, float allowance = 0.0f) {
    float z = 1234.0f;
    drillcycle::dropbs(x1, y1, x2, y2, z, cap, allowance);
    return z;
  }
  // The drop found against the exact drops along its segment: not below the tool's by more
  // than the sampling lets it, not above the spheres' (the ball's circles stand up to 0.002
  // higher); over a facet with no edge within the spheres' reach, the facet's height itself.
  static void expect_exact(const Facets& f, float x1, float y1, float x2, float y2, float z,
                           const ToolCase& t, const std::string& what) {
    const ExactAlong e = exact_along(f, x1, y1, x2, y2, t);
    if (e.spheres <= testkit::kDropNothing) {
      EXPECT_LT(z, -90000.0f) << what << ": nothing under the tool";  // the floor may add to it
      return;
    }
    EXPECT_GE(z, e.tool.z - t.below()) << what << " exact " << e.tool.z;
    EXPECT_LE(z, e.spheres + 0.003) << what << " with the spheres " << e.spheres;
    if (e.tool.contact == testkit::Contact::facet && x1 == x2 && y2 - y1 < 0.05f &&
        !testkit::edge_in_band(f, x1, y1, -1.0, t.flat + t.sphere() + 0.05)) {
      EXPECT_NEAR(z, e.tool.z, 1e-3) << what;
    }
  }
};

TEST_F(BaseDrop, PointDropsAgainstTheExactDrop) {
  const float xs[] = {-17.5f, -11.0f, -6.2f, -3.0f, 0.0f, 0.9f, 4.4f, 6.1f, 9.7f, 16.3f};
  int contacts[4] = {};
  for (const Part& p : kParts) {
    const Facets f = p.make();
    for (const ToolCase& t : kTools) {
      load({f}, t.corner, t.flat);
      for (float x : xs)
        for (float y : xs) {
          const float z = at(x, y);
          expect_exact(
              f, x, y, x, y + 0.02f, z, t,
              std::string(p.name) + " " + t.name + " at " + std::to_string(x) + ", " + std::to_string(y));
          ++contacts[static_cast<int>(testkit::exact_drop(f, x, y, {t.corner, t.flat}).contact)];
        }
    }
  }
  for (testkit::Contact c :
       {testkit::Contact::none, testkit::Contact::vertex, testkit::Contact::edge, testkit::Contact::facet})
    EXPECT_GT(contacts[static_cast<int>(c)], 0) << "contact " << static_cast<int>(c);
}

TEST_F(BaseDrop, SegmentDropsAgainstTheExactDrop) {
  struct Segment {
    float x1, y1, x2, y2;
  } segments[] = {{-18, -16, 17, 15}, {-3, 2, 4, 2.5f}, {16, -9, -16, -8}};
  for (const Part& p : kParts) {
    const Facets f = p.make();
    for (const ToolCase& t : kTools) {
      load({f}, t.corner, t.flat);
      for (const Segment& s : segments)
        expect_exact(f, s.x1, s.y1, s.x2, s.y2, along(s.x1, s.y1, s.x2, s.y2), t,
                     std::string(p.name) + " " + t.name + " from " + std::to_string(s.x1) + ", " +
                         std::to_string(s.y1));
    }
  }
}

TEST_F(BaseDrop, KnownHeights) {
  struct Case {
    const char* what;
    float corner, flat, offset, allowance, x, y, z;
  } cases[] = {
      {"a ball of corner 3 over a horizontal facet at 0", 3, 0, 0, 0, 0, 0, 3},
      {"the allowance adds to the corner", 3, 0, 0, 0.5f, 0, 0, 3.5f},
      {"the row length lifts the facets", 3, 0, 2, 0, 0, 0, 5},
      {"a flat end over the middle of the facet", 0, 4, 0, 0, 0, 0, 0},
      {"a flat end whose edge spheres (1.0) reach the facet's edge", 0, 4, 0, 0, 19.5f, 0, 1},
      {"a flat end whose rim passes the corner: the side of its sphere", 0, 4, 0, 0, 23, 23.5f,
       std::sqrt(1.0f - (std::sqrt(21.25f) - 4) * (std::sqrt(21.25f) - 4))},
      // The spheres reach past the flat end, but the samples are taken within its own reach.
      {"a flat end beside the facet, beyond its reach", 0, 4, 0, 0, 24.8f, 0, -99999},
      {"nothing under the tool", 0, 4, 0, 0, 30, 0, -99999},
  };
  for (const Case& c : cases) {
    load({drilltest::square(20, 0)}, c.corner, c.flat, c.offset);
    EXPECT_NEAR(along(c.x, c.y, c.x, c.y + 0.02f, 1e6f, c.allowance), c.z, 2e-3) << c.what;
  }
}

TEST_F(BaseDrop, OffsetVertexNextToTheSection) {
  // A steep facet (z = 10 x) whose corner at y = -10, once offset for the tool, lies within
  // 0.001 of the section: the facet alone holds the tool there, at its plane.
  const Facets f = {testkit::polygon_facet({{0, -10, 0}, {10, 10, 100}, {-10, 10, -100}})};
  for (const ToolCase& t : {ToolCase{"ball", 1, 0}, ToolCase{"bull-nose", 1, 2}}) {
    load({f}, t.corner, t.flat);
    const Point3f n = f[0].normal;
    const float corner_x = t.corner * n.x + (t.flat > 0 ? t.flat * n.x / std::hypot(n.x, n.y) : 0.0f);
    for (float d : {-0.0009f, -0.0004f, 0.0f, 0.0005f, 0.0009f})
      for (float y : {-5.0f, 0.0f, 5.0f}) {
        const testkit::Drop exact = testkit::exact_drop(f, corner_x + d, y, {t.corner, t.flat});
        ASSERT_EQ(exact.contact, testkit::Contact::facet);
        EXPECT_NEAR(at(corner_x + d, y), exact.z, 1e-4) << t.name << " " << d << " at " << y;
      }
  }
}

TEST_F(BaseDrop, AnAllowanceBeyondTheCornerRadius) {
  // A ball of corner 1 with the allowance -1.5: the facets are offset by -0.5 and cut with the
  // section, while the windows of the drop, of margin -0.5, hold no edge sample. A strip 0.6
  // wide at 5 lies right under the hole and across the short segments, in a row that also holds
  // a floor at 0: the strip holds the tool at 4.5, however narrow it is.
  const Facets row = {testkit::polygon_facet({{-2, -0.3f, 5}, {2, -0.3f, 5}, {2, 0.3f, 5}, {-2, 0.3f, 5}}),
                      drilltest::square(20, 0)[0]};
  load({row}, 1, 0);
  EXPECT_NEAR(at(0, 0, -1.5f), 4.5f, 1e-4);
  EXPECT_NEAR(along(0, 0.05f, 0, -0.05f, 1e6f, -1.5f), 4.5f, 1e-4);
  EXPECT_NEAR(at(0, 10, -1.5f), -0.5f, 1e-4);
}

TEST_F(BaseDrop, FloorAndCapRules) {
  load({drilltest::square(20, 2)}, 3, 0);  // a ball at 5 over the square
  // The kernel's floor: parameter 17 plus the corner radius (1 here), its switch on from -9000.
  struct Case {
    const char* what;
    float x, parameter17, allowance, z;
  } cases[] = {
      // The floor height -99998 still stands above "nothing", and still means no contact.
      {"nothing under the tool, no floor", 40, -99999, 0, -99998},
      {"nothing under the tool: allowance + floor height", 40, 0, 0.5f, 1.5f},
      {"the same with the switch off", 40, -9500, 0.5f, -9498.5f},
      {"a floor above the part raises the drop", 0, 6, 0.5f, 7.5f},
      {"a floor below the part", 0, 0, 0.5f, 5.5f},
      {"a floor below the part with the switch off", 0, -9500, 0.5f, 5.5f},
  };
  for (const Case& c : cases) {
    drillcycle::set_kernel_tool(1, 2, 0, c.parameter17, 0, 0);
    EXPECT_NEAR(at(c.x, 0, c.allowance), c.z, 1e-4) << c.what;
  }
  // A drop along a segment is capped, also over nothing.
  EXPECT_NEAR(along(-10, 0, 10, 0, 100), 5, 1e-4);
  EXPECT_FLOAT_EQ(along(-10, 0, 10, 0, 4.25f), 4.25f);
  EXPECT_FLOAT_EQ(along(40, 0, 50, 0, -100000), -100000);
}

TEST_F(BaseDrop, ShortSegmentsFollowX) {
  // A step of height 6 at x = 0.9 beside a ball of corner 0.4 (edge spheres of 1.0): a
  // segment shorter than 0.01 at x = -0.5 is the one to x = 0.5, whose end meets the step's
  // edge; the drop at the point alone does not.
  const Facets step = {testkit::polygon_facet({{-20, -20, 0}, {0.9f, -20, 0}, {0.9f, 20, 0}, {-20, 20, 0}}),
                       testkit::polygon_facet({{0.9f, -20, 6}, {20, -20, 6}, {20, 20, 6}, {0.9f, 20, 6}})};
  load({step}, 0.4f, 0);
  EXPECT_NEAR(along(-0.5f, 0, -0.5f, 0.02f), 0.4f, 1e-4);
  const float short_one = along(-0.5f, 0, -0.5f, 0.005f);
  EXPECT_GT(short_one, 6.5f);
  EXPECT_EQ(short_one, along(-0.5f, 0, 0.5f, 0.005f));
  EXPECT_EQ(along(-1.7f, 3, -1.7f, 3), along(-1.7f, 3, -0.7f, 3));
}

TEST_F(BaseDrop, HeightsInTheComputationFrame) {
  // The part lies at x from 80 to 120 in the model frame, the computation frame 100 further.
  box.write(box.zone() / "view.mul", testkit::tool_view_file(100, 0, 0));
  ASSERT_EQ(sys::rep_define(3, (box.zone() / "view.mul").string()), 0);
  load({testkit::translated(tilted(), 100, 0, 0)}, 3, 0);
  const Facets f = tilted();
  for (float x : {-9.0f, 0.0f, 7.5f})
    expect_exact(f, x, 1, x, 1.02f, at(x, 1), kTools[0], "at " + std::to_string(x));
}

TEST_F(BaseDrop, ManyRowsAndAWideWindow) {
  // The bumpy part in one row per facet beside copies of it far away: the same drops.
  const Facets f = bumpy();
  std::vector<Facets> rows;
  for (const auto& facet : f) rows.push_back({facet});
  for (float dx : {300.0f, -400.0f}) rows.push_back(testkit::translated(f, dx, 250, 0));
  load(rows, 0.5f, 3);
  const float single = at(1.3f, -2.2f), segment = along(-10, -9, 8, 11);
  drilltest::BaseZone::forget_base();
  load({f}, 0.5f, 3);
  EXPECT_EQ(at(1.3f, -2.2f), single);
  EXPECT_EQ(along(-10, -9, 8, 11), segment);
}

TEST_F(BaseDrop, SampledAlongASegment) {
  load({ridge()}, 3, 0);
  std::vector<cam::ToolPoint> points;
  float highest = 0;
  int count = 0;
  drillcycle::dropsm(-10, 1, 10, 1, highest, 1e6f, 0, 0.5f, points, count);
  ASSERT_EQ(count, 42);  // 20 / 0.5 + 2
  ASSERT_EQ(points.size(), 42u);
  float top = -1e9f;
  for (const auto& p : points) {
    EXPECT_NEAR(p.y, 1, 1e-5);
    const double exact = testkit::exact_drop(ridge(), p.x, p.y, {3, 0}).z;
    EXPECT_GE(p.z, exact - kTools[0].below()) << p.x;
    EXPECT_LE(p.z, exact + 0.003) << p.x;
    top = std::max(top, p.z);
  }
  EXPECT_NEAR(points.front().x, -10, 1e-5);
  EXPECT_NEAR(points.back().x, 10, 1e-5);
  EXPECT_EQ(highest, top);
  drillcycle::dropsm(-10, 1, 10, 1, highest, 5, 0, 0.5f, points, count);
  EXPECT_EQ(highest, 5);
  drillcycle::dropsm(-10, 1, 10, 1, highest, 1e6f, 0, 0, points, count);
  EXPECT_EQ(count, 2);
}

TEST_F(BaseDrop, DumpOfTheWindowedBase) {
  load({drilltest::square(1, 0)}, 3, 0);
  const auto r = testkit::run_in_child([&] {
    if (::chdir(box.tmp().c_str()) == 0) drillcycle::ecrwb(31, 0.5f, 0);
  });
  EXPECT_EQ(r.out, " -1.0 1.0 -1.0 1.0 1 20\n");
  const std::string lines[] = {"     2.000         0         0     0", "    -1.000    -1.000     0.500 -1003",
                               "     1.000    -1.000     0.500 -1003", "     1.000     1.000     0.500 -1003",
                               "    -1.000     1.000     0.500 -1003", "    -1.000    -1.000     0.500 -1003",
                               " 99999.000 99999.000 99999.000  9999"};
  std::string expected;
  for (const std::string& l : lines) expected += l + "\r\n";
  EXPECT_EQ(box.read(box.tmp() / "outil900.res"), expected);
}

}  // namespace
