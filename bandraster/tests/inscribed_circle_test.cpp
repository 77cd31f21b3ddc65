#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "bandraster/contour_tests.h"
#include "bandraster/inscribed_circle.h"
#include "bandraster/tests/contour_fixtures.h"
#include "bandraster/tests/contour_oracle.h"
#include "tests/support/child_process.h"

namespace {

using namespace maths;

using fixtures::Poly;
using fixtures::rect;

// The circle found must lie in the region and touch its contours: r is the centre's distance
// from them, measured independently.
void expect_touching(const Circle& c, const Poly& region) {
  const auto cs = oracle::split(region.x, region.y);
  const oracle::P centre{c.centre.x, c.centre.y};
  EXPECT_TRUE(oracle::inside(centre, cs));
  EXPECT_NEAR(c.r, oracle::distance(centre, cs), 1e-4);
}

// Points first .. last - 1 of a floor that steps forward 1 and back 0.5 as it rises.
void add_floor(Poly& p, int first, int last) {
  for (int k = first; k < last; ++k)
    p.add(0.5f * static_cast<float>(k / 2) + (k % 2 ? 1.0f : 0.0f), 0.01f * static_cast<float>(k));
}

TEST(InscribedCircle, Square) {
  const Poly sq = rect(-5, -5, 5, 5);
  const Circle c = inscribed_circle(sq.x, sq.y);
  EXPECT_NEAR(c.centre.x, 0, 0.06);
  EXPECT_NEAR(c.centre.y, 0, 0.06);
  EXPECT_GT(c.r, 4.95f);
  EXPECT_LE(c.r, 5.0f);
  expect_touching(c, sq);
}

TEST(InscribedCircle, LShape) {
  const Poly l{{0, 10, 10, 4, 4, 0, 0}, {0, 0, 4, 4, 10, 10, 0}};
  const Circle c = inscribed_circle(l.x, l.y);
  // The largest circle sits in the corner, on the diagonal, touching both outer sides and the
  // inner corner (4, 4): r = 4 sqrt(2) / (1 + sqrt(2)). The polar grid comes within a step.
  const float best = 4 * std::sqrt(2.0f) / (1 + std::sqrt(2.0f));
  EXPECT_LE(c.r, best + 1e-4f);
  EXPECT_GT(c.r, best - 0.25f);
  EXPECT_LT(c.centre.x, 4);
  EXPECT_LT(c.centre.y, 4);
  expect_touching(c, l);
}

TEST(InscribedCircle, RegionWithAnIsland) {
  Poly region = rect(-10, -10, 10, 10);
  region.append(rect(-2, -2, 2, 2));
  const std::vector<int> ends = {5, 10};
  const Circle c = inscribed_circle_islands(region.x, region.y, ends);
  // The middle is in the island. The largest circles sit in the corners of the ring, on a
  // diagonal, touching two outer sides and the island's corner: 10 - c = sqrt(2) (c - 2).
  const float corner = (10 + 2 * std::sqrt(2.0f)) / (1 + std::sqrt(2.0f));
  EXPECT_LE(c.r, 10 - corner + 1e-4f);
  EXPECT_GT(c.r, 10 - corner - 0.3f);
  EXPECT_GT(std::fabs(c.centre.x), 2);
  EXPECT_GT(std::fabs(c.centre.y), 2);
  Poly separated = rect(-10, -10, 10, 10);
  separated.add(99999, 99999);
  separated.append(rect(-2, -2, 2, 2));
  expect_touching(c, separated);
}

TEST(InscribedCircle, NoRegion) {
  const std::vector<float> two = {0, 1};
  EXPECT_EQ(inscribed_circle(two, two).r, kNoCircle);
  const Circle c = inscribed_circle_islands(two, two, std::vector<int>{2});
  EXPECT_EQ(c.r, kNoCircle);
  EXPECT_EQ(c.centre.x, 0);
  EXPECT_EQ(c.centre.y, 0);
}

TEST(InscribedCircle, ContourThatNoToleranceSimplifiesEnds) {
  // A floor that steps forward 1 and back 0.5 over and over: every chord across a step has a
  // point beyond its end, so the corridor pass keeps all 600 points whatever the tolerance.
  Poly p;
  add_floor(p, 0, 600);
  p.add(151, 30);
  p.add(0, 30);
  p.add(0, 0);
  const Circle c = inscribed_circle(p.x, p.y);
  EXPECT_GT(c.r, 11);
  EXPECT_LT(c.r, 15);
  expect_touching(c, p);
}

TEST(InscribedCircle, ToleranceGrowsPastTheContoursBox) {
  // A stepping floor closed at the top, a separator, then a small triangle. The separator
  // lies 141000 from the chord that would pass over it, from the corner (0, 100) to the
  // triangle's first point: only a tolerance that large leaves it out, and with it the 499th
  // point. The tolerance must grow that far, not stop at the box's size. The points that
  // give the box stay, so the search over the points left agrees.
  Poly p;
  p.add(0, 100);
  add_floor(p, 1, 494);
  p.add(100, 1);
  p.add(100, 100);
  p.add(0, 100);
  p.add(99999, 99999);
  p.add(60, 40);
  p.add(70, 40);
  p.add(70, 50);
  p.add(60, 40);
  const std::vector<float> z(p.x.size(), 0.0f);
  std::vector<float> wx, wy, wz;
  simplify_polyline(141.5f, p.x, p.y, z, wx, wy, wz);
  ASSERT_EQ(wx.size(), 499u) << "beyond the box's diagonal";
  simplify_polyline(150000, p.x, p.y, z, wx, wy, wz);
  ASSERT_EQ(wx.size(), 498u);
  ASSERT_EQ(std::count(wx.begin(), wx.end(), 99999.0f), 0);
  wx.push_back(wx.front());
  wy.push_back(wy.front());
  const Circle want = inscribed_circle_islands(wx, wy, std::vector<int>{static_cast<int>(wx.size())});
  const Circle c = inscribed_circle(p.x, p.y);
  EXPECT_EQ(c.r, want.r);
  EXPECT_EQ(c.centre.x, want.centre.x);
  EXPECT_EQ(c.centre.y, want.centre.y);
}

TEST(InscribedCircle, LongContourSimplifiedUntilSmallEnough) {
  // 1200 points of spikes 0.5 high: only a tolerance above their height brings the contour
  // below 498 points, so the inscribed circle reaches into the spikes' band.
  Poly p;
  for (int i = 0; i <= 1200; ++i) {
    const double a = 2 * M_PI * (i % 1200) / 1200;
    const double r = i % 2 ? 9.5 : 10;
    p.add(static_cast<float>(r * std::cos(a)), static_cast<float>(r * std::sin(a)));
  }
  const Circle c = inscribed_circle(p.x, p.y);
  EXPECT_NEAR(c.centre.x, 0, 0.2);
  EXPECT_NEAR(c.centre.y, 0, 0.2);
  EXPECT_GT(c.r, 9.4f);
  EXPECT_LT(c.r, 10);
}

TEST(InscribedCircle, TooManyPointsStop) {
  const auto r = testkit::run_in_child([] {
    std::vector<float> x(5001), y(5001);
    for (int i = 0; i < 5001; ++i) {
      x[i] = std::cos(static_cast<float>(i) * 0.001f);
      y[i] = std::sin(static_cast<float>(i) * 0.001f);
    }
    inscribed_circle(x, y);
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "nn > 5000\n");
}

}  // namespace
