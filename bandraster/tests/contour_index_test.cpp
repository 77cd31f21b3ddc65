/*
 * Holds ContourIndex to the answers of the plain routines that scan a whole contour. Random
 * contours and queries go to both, and flags and foot points must agree exactly, with no
 * tolerance, so the index may save work but not change a result. The visiting methods may report
 * extra segments, but must not miss one that the crossing test accepts. The random generators have
 * fixed seeds, so a failing query comes back on the next run, and adding or removing a draw
 * changes all the data after it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "bandraster/contour_index.h"
#include "bandraster/contour_offset.h"
#include "bandraster/contour_tests.h"

namespace {

using namespace maths;

struct Contour {
  std::vector<float> x, y;
};

// Wavy closed contours with vertices on shared x values (0.0005 apart in runs), so that the
// inside test's moves of the point add up, and a few long sides.
Contour wavy(std::mt19937& rng, int n) {
  std::uniform_real_distribution<float> u(0, 1);
  Contour c;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * M_PI * i / n;
    const double r = 10 + 3 * std::sin(5 * a) + u(rng);
    float px = static_cast<float>(r * std::cos(a)), py = static_cast<float>(r * std::sin(a));
    // Neighbours that round to the same whole number end up at x, x + 0.0005 and x + 0.001.
    if (i % 7 < 3) px = std::round(px) + 0.0005f * static_cast<float>(i % 7);
    if (i % 23 == 0) px *= 1.6f;
    c.x.push_back(px);
    c.y.push_back(py);
  }
  // The first point is repeated to close the contour, so n sides have n + 1 points and segment j
  // runs from point j to j + 1.
  c.x.push_back(c.x.front());
  c.y.push_back(c.y.front());
  return c;
}

TEST(ContourIndex, AnswersAsThePlainTests) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> coord(-20, 20);
  for (int round = 0; round < 8; ++round) {
    const Contour c = wavy(rng, 40 + 60 * round);
    const ContourIndex index(c.x, c.y);
    for (int q = 0; q < 1200; ++q) {
      // Query points: anywhere, on a vertex's x, and next to the contour.
      Point2 p{coord(rng), coord(rng)};
      const std::size_t v = static_cast<std::size_t>(q) % c.x.size();
      if (q % 3 == 1) p.x = c.x[v];
      // At most 0.3 from the vertex along each axis, since coord / 20 lies between -1 and 1.
      if (q % 3 == 2) p = {c.x[v] + 0.3f * (coord(rng) / 20), c.y[v] + 0.3f * (coord(rng) / 20)};
      for (const int mode : {0, 1})
        ASSERT_EQ(index.inside(mode, p), point_in_contour(mode, p, c.x, c.y)) << p.x << ", " << p.y;
      for (const float d : {0.3f, 1.0f, 2.5f}) {
        // The foot is compared even when nothing is near, so the index must also leave the same
        // value as near_contour in that case. With several sides in reach, near_contour takes the
        // first in order, not the closest, and the index has to pick the same one.
        Point2 fi, fp;
        ASSERT_EQ(index.near(0.01f, p, d, fi), near_contour(0.01f, c.x, c.y, p, d, fp));
        ASSERT_EQ(fi.x, fp.x);
        ASSERT_EQ(fi.y, fp.y);
      }
      const Point2 b{p.x + coord(rng) / 4, p.y + coord(rng) / 4};
      for (const float dd : {0.5f, 1.5f}) {
        // Only receives segment_clear's second result; band_meets has no counterpart to compare.
        float angle;
        ASSERT_EQ(index.band_meets(dd, p, b), segment_clear(dd, c.x, c.y, p, b, angle) == 1);
      }
      // Every segment that the crossing test accepts is visited, in order.
      std::vector<std::size_t> up, down;
      const SegmentBox box = segment_box(p, b);
      index.each_near(box, [&](std::size_t j) { up.push_back(j); });
      index.each_near_down_to(box, v / 2, [&](std::size_t j) { down.push_back(j); });
      // The binary search below relies on this order.
      ASSERT_TRUE(std::is_sorted(up.begin(), up.end()));
      ASSERT_TRUE(std::is_sorted(down.rbegin(), down.rend()));
      for (std::size_t j = 0; j + 1 < c.x.size(); ++j) {
        Point2 x;
        if (segment_intersection(p, b, {c.x[j], c.y[j]}, {c.x[j + 1], c.y[j + 1]}, x) == 1) {
          ASSERT_TRUE(std::binary_search(up.begin(), up.end(), j)) << j;
          // The lower bound is inclusive: with v = 9 the walk ends at segment 4, so an accepted
          // segment 4 must be in the list and an accepted segment 3 must not.
          ASSERT_EQ(std::find(down.begin(), down.end(), j) != down.end(), j >= v / 2) << j;
        }
      }
    }
  }
}

// Random polylines at every scale from 1 to 100000, near the origin or far from it, with
// shared x and y values, repeated points, separators and points that are no number; queries
// anywhere, on vertices and sides, and just beside a vertex's x.
TEST(ContourIndex, AnswersAsThePlainTestsAtAnyScale) {
  std::mt19937 rng(41);
  std::uniform_real_distribution<float> u(0, 1);
  const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  for (int round = 0; round < 300; ++round) {
    const float scale = std::pow(10.0f, 5 * u(rng));
    // Even rounds start at 0, odd ones at three times the scale with alternating sign: at scale
    // 1000, round 1 covers 3000 to 4000 and round 3 covers -3000 to -2000.
    const float base = (round % 2 ? 3 * scale : 0) * (round % 4 < 2 ? 1 : -1);
    Contour c;
    const int n = 3 + static_cast<int>(pick(30));
    for (int i = 0; i < n; ++i) {
      float px = base + scale * u(rng), py = base + scale * u(rng);
      // When both this and the next line copy, the point repeats the one before it.
      if (i > 0 && pick(4) == 0) px = c.x.back();
      if (i > 0 && pick(4) == 0) py = c.y.back();
      if (i > 1 && pick(6) == 0) px = c.x[pick(static_cast<std::size_t>(i))];
      // Both coordinates at 99999 make a separator. This comes after the copies above so that they
      // cannot overwrite it, while a later point may still copy just one of its coordinates.
      if (pick(25) == 0) px = py = 99999;
      if (pick(40) == 0) px = 99990;
      if (pick(30) == 0) (pick(2) ? px : py) = NAN;
      c.x.push_back(px);
      c.y.push_back(py);
    }
    // Even rounds stay open, so the index cannot count on a closed contour.
    if (round % 2) {
      c.x.push_back(c.x.front());
      c.y.push_back(c.y.front());
    }
    const ContourIndex index(c.x, c.y);
    for (int q = 0; q < 60; ++q) {
      // w wraps to 0 after the last vertex, which keeps it a valid subscript.
      const std::size_t v = pick(c.x.size()), w = (v + 1) % c.x.size();
      Point2 p{base + scale * u(rng), base + scale * u(rng)};
      const float t = u(rng);
      // Remainder 0 has no case and keeps the random point.
      switch (q % 5) {
        case 1: p.x = c.x[v]; break;
        case 2: p = {c.x[v], c.y[v]}; break;
        case 3: p = {c.x[v] + t * (c.x[w] - c.x[v]), c.y[v] + t * (c.y[w] - c.y[v])}; break;
        // The cast to int comes before the subtraction, as an unsigned 0 - 2 would wrap. The shift
        // is between -0.001 and 0.001.
        case 4: p.x = c.x[v] + static_cast<float>(static_cast<int>(pick(5)) - 2) * 0.0005f; break;
      }
      // For q = 12 the point is vertex v and b is vertex w, so the query lies exactly on a side of
      // the contour.
      const Point2 b = q % 3 ? Point2{p.x + scale * (u(rng) - 0.5f), p.y + scale * (u(rng) - 0.5f)}
                             : Point2{c.x[w], c.y[w]};
      for (const int mode : {0, 1}) ASSERT_EQ(index.inside(mode, p), point_in_contour(mode, p, c.x, c.y));
      for (const float d : {scale * 0.01f, scale * 0.1f, 1.0f}) {
        Point2 fi, fp;
        ASSERT_EQ(index.near(0.01f, p, d, fi), near_contour(0.01f, c.x, c.y, p, d, fp));
        ASSERT_EQ(fi.x, fp.x);
        ASSERT_EQ(fi.y, fp.y);
      }
      for (const float dd : {scale * 0.01f, scale * 0.05f, 1.5f}) {
        float angle;
        ASSERT_EQ(index.band_meets(dd, p, b), segment_clear(dd, c.x, c.y, p, b, angle) == 1) << round << " " << q;
      }
      std::vector<std::size_t> up, down;
      index.each_near(segment_box(p, b), [&](std::size_t j) { up.push_back(j); });
      // The box is built with its ends swapped here, which must make no difference to the segments
      // found.
      index.each_near_down_to(segment_box(b, p), v / 2, [&](std::size_t j) { down.push_back(j); });
      for (std::size_t j = 0; j + 1 < c.x.size(); ++j) {
        const Point2 c1{c.x[j], c.y[j]}, c2{c.x[j + 1], c.y[j + 1]};
        Point2 x;
        // Rounding can make the crossing test accept a pair in one direction only, so a segment
        // accepted either way has to be visited.
        if (segment_intersection(p, b, c1, c2, x) == 1 || segment_intersection(c2, c1, b, p, x) == 1) {
          ASSERT_TRUE(std::binary_search(up.begin(), up.end(), j)) << round << " " << q << " " << j;
          ASSERT_EQ(std::find(down.begin(), down.end(), j) != down.end(), j >= v / 2) << round << " " << q << " " << j;
        }
      }
    }
  }
}

TEST(ContourIndex, SeparatorsAndFarPoints) {
  const std::vector<float> x = {0, 10, 10, 0, 0, 99999, 2, 4, 4, 2};
  const std::vector<float> y = {0, 0, 10, 10, 0, 99999, 2, 2, 3e6f, 2};
  const ContourIndex index(x, y);
  // (3, 50) is above the square but inside the second contour, whose slanted side passes x = 3 at
  // about y = 1.5e6.
  for (const Point2 p : {Point2{5, 5}, Point2{3, 2.5f}, Point2{3, 50}, Point2{-1, 5}}) {
    EXPECT_EQ(index.inside(0, p), point_in_contour(0, p, x, y));
    Point2 fg, fp;
    EXPECT_EQ(index.near(0.01f, p, 1, fg), near_contour(0.01f, x, y, p, 1, fp));
    EXPECT_EQ(fg.x, fp.x);
    float angle;
    EXPECT_EQ(index.band_meets(1, p, {p.x + 3, p.y + 1}), segment_clear(1, x, y, p, {p.x + 3, p.y + 1}, angle) == 1);
  }
  // A side from a corner of a link's band to a point that is no number: the crossing test
  // finds the shared corner, and a point whose x is no number is no separator.
  Point2 corner, other;
  offset_segment(1, {0, 0}, {10, 0}, 1.0f - 0.02f, corner, other);
  const std::vector<float> nx = {corner.x, NAN, 20, 30}, ny = {corner.y, 5, 20, 20};
  float angle;
  // Makes sure that the plain test reports a hit, so that the next check compares against a real
  // one. The side at y = 20 is far from the link; the hit comes from a side with the NAN point,
  // which the index must not drop although comparisons with NAN are false.
  ASSERT_EQ(segment_clear(1, nx, ny, {0, 0}, {10, 0}, angle), 1);
  EXPECT_TRUE(ContourIndex(nx, ny).band_meets(1, {0, 0}, {10, 0}));
}

}  // namespace
