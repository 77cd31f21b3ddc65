/*
 * Checks the thinning of point lists and the linking of chains within them. A list is three
 * parallel vectors of x, y and z, in which a point with 99999 in each coordinate separates one
 * chain from the next. Small helpers turn arrays of points into such vectors, run the routine,
 * which changes them in place, and turn the result back for comparison. Tables cover the single
 * rules, while random walks check the thinning against conditions worked out here independently.
 */
#include "bandraster/point_chains.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

using P = std::array<float, 3>;
// Real coordinates must stay well below this: the random test takes x above 90000 for a separator.
constexpr float kSep = 99999.0f;
constexpr P kSepPoint = {kSep, kSep, kSep};

// Holds the points in the form the routines work on. After a call the vectors may be shorter or
// longer; points() goes by the length of x, so y and z must have kept pace with it.
struct Lists {
  std::vector<float> x, y, z;
  explicit Lists(const std::vector<P>& points) {
    for (const P& p : points) x.push_back(p[0]), y.push_back(p[1]), z.push_back(p[2]);
  }
  std::vector<P> points() const {
    std::vector<P> out;
    for (std::size_t i = 0; i < x.size(); ++i) out.push_back({x[i], y[i], z[i]});
    return out;
  }
};

std::vector<P> thinned(const std::vector<P>& points, float tolerance) {
  Lists l(points);
  bandraster::thin_polyline_angle(l.x, l.y, l.z, tolerance);
  return l.points();
}

// Each point is computed from the start rather than from the one before, so rounding errors do not
// add up along the line.
std::vector<P> line_of(int n, P start, P step) {
  std::vector<P> out;
  for (int i = 0; i < n; ++i) out.push_back({start[0] + i * step[0], start[1] + i * step[1], start[2] + i * step[2]});
  return out;
}

// The second list should start one step past the corner, as the callers arrange, or the corner
// would appear twice and form an edge of length zero.
std::vector<P> joined(std::vector<P> a, const std::vector<P>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The angles are radians, 0.5236 for 30 degrees and 0.349 for 20. The turn rows use a tolerance of
// 10, far above any distance in them, so a point in the middle can stay only because of its turn.
// In the row for a point off the chord, (2, 0) lies 0.199 from the chord to (3, 0.3), above the
// tolerance of 0.1, and is kept.
TEST(PointChains, ThinningKeepsTurnsAndSeparators) {
  const float c30 = std::cos(0.5236f), s30 = std::sin(0.5236f), c20 = std::cos(0.349f), s20 = std::sin(0.349f);
  struct Case {
    std::string what;
    std::vector<P> in;
    float tolerance;
    std::vector<int> kept;  // indices of the input
  } cases[] = {
      {"straight: every 20th and the last", line_of(45, {0, 0, 0}, {0.5f, 0.25f, 0.1f}), 0.0001f, {0, 20, 40, 44}},
      {"a turn of 30 degrees within the tolerance",
       joined(line_of(6, {0, 0, 0}, {1, 0, 0}), line_of(5, {5 + c30, s30, 0}, {c30, s30, 0})),
       10,
       {0, 5, 10}},
      {"a turn of 20 degrees",
       joined(line_of(6, {0, 0, 0}, {1, 0, 0}), line_of(5, {5 + c20, s20, 0}, {c20, s20, 0})),
       10,
       {0, 10}},
      {"a turn after an edge shorter than 0.01", {{0, 0, 0}, {1, 0, 0}, {1.005f, 0, 0}, {1.005f, 1, 0}}, 10, {0, 3}},
      {"a turn after an edge of 0.01", {{0, 0, 0}, {1, 0, 0}, {1.011f, 0, 0}, {1.011f, 1, 0}}, 10, {0, 2, 3}},
      {"a point off the chord", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0.3f, 0}, {4, 0.6f, 0}}, 0.1f, {0, 2, 4}},
      {"a separator and its neighbours",
       joined(joined(line_of(3, {0, 0, 0}, {1, 0, 0}), {kSepPoint}), line_of(3, {5, 0, 0}, {1, 0, 0})),
       1,
       {0, 2, 3, 4, 6}},
      {"two separators",
       {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, kSepPoint, kSepPoint, {5, 0, 0}, {6, 0, 0}, {7, 0, 0}},
       1,
       {0, 2, 3, 4, 5, 7}},
      {"a separator first", {kSepPoint, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 1, {0, 1, 3}},
      {"two points", {{0, 0, 0}, {5, 0, 0}}, 1, {0, 1}},
  };
  for (const Case& c : cases) {
    std::vector<P> want;
    for (int i : c.kept) want.push_back(c.in[static_cast<std::size_t>(i)]);
    // Compares for exact equality, as thinning may only leave points out and never move one.
    EXPECT_EQ(thinned(c.in, c.tolerance), want) << c.what;
  }
}

// The distance of q from the segment ab, or infinity when its foot falls outside it; for a
// chord shorter than 0.01, the distance from a.
double segment_gap(const P& q, const P& a, const P& b) {
  double d[3], w[3], dd = 0, dw = 0;
  for (int k = 0; k < 3; ++k) d[k] = b[k] - a[k], w[k] = q[k] - a[k], dd += d[k] * d[k], dw += d[k] * w[k];
  // t is the foot's place along the chord as a fraction: with a at 0, b at (4, 0, 0) and q at (1,
  // 3, 0) it is 4 / 16 = 0.25, and the gap is 3.
  const double t = dd > 0.0001 ? dw / dd : 0;
  // The small slack lets a foot at an end pass despite rounding. Infinity makes the caller's upper
  // bound fail.
  if (t < -1e-6 || t > 1 + 1e-6) return INFINITY;
  double gap = 0;
  for (int k = 0; k < 3; ++k) gap += (w[k] - t * d[k]) * (w[k] - t * d[k]);
  return std::sqrt(gap);
}

// Random walks with separators: the first and last points, every separator with its
// neighbours and every sharp turn are kept, no two kept points lie more than 20 apart, and
// every point left out lies within the tolerance of the chord between the kept points around it.
TEST(PointChains, ThinningLeavesOutOnlyPointsNearTheChord) {
  // The fixed seed makes a failing walk repeatable with the same library, so the walk number in
  // the message is enough to find it again.
  std::mt19937 rng(17);
  std::uniform_real_distribution<float> step(-0.2f, 1.0f), turn(-0.15f, 0.15f);
  std::uniform_int_distribution<int> coin(0, 60);
  for (int walk = 0; walk < 40; ++walk) {
    std::vector<P> in;
    P at = {0, 0, 0};
    float heading = 0;
    for (int i = 0; i < 400; ++i) {
      // One chance in 61, so a walk of 400 gets six or seven separators on average. They can also
      // come first, last or in a row, and the walk goes on from the same place afterwards.
      if (coin(rng) == 0) {
        in.push_back(kSepPoint);
        continue;
      }
      // A sharp turn is 1.2 radians, about 69 degrees; the others are at most 0.15 and stay far
      // from the limit between keeping and dropping.
      heading += coin(rng) < 3 ? 1.2f : turn(rng);
      const float len = std::fabs(step(rng));
      at = {at[0] + len * std::cos(heading), at[1] + len * std::sin(heading), at[2] + turn(rng)};
      in.push_back(at);
    }
    const float tolerance = walk % 2 == 0 ? 0.05f : 0.3f;
    const std::vector<P> out = thinned(in, tolerance);
    // Finds the input index of each output point by walking both lists once. If thinning moved or
    // reordered a point, j would stop there and the sizes would differ.
    std::vector<std::size_t> kept;
    for (std::size_t i = 0, j = 0; i < in.size() && j < out.size(); ++i)
      if (in[i] == out[j]) kept.push_back(i), ++j;
    // Everything below indexes through kept, so the test cannot go on with an incomplete match.
    ASSERT_EQ(kept.size(), out.size()) << walk;
    EXPECT_EQ(kept.front(), 0u);
    EXPECT_EQ(kept.back(), in.size() - 1);
    std::vector<bool> is_kept(in.size(), false);
    for (std::size_t k : kept) is_kept[k] = true;
    auto separator = [&](std::size_t i) { return in[i][0] > 90000; };
    for (std::size_t i = 0; i < in.size(); ++i) {
      if (separator(i)) {
        EXPECT_TRUE(is_kept[i] && (i == 0 || is_kept[i - 1]) && (i + 1 == in.size() || is_kept[i + 1]))
            << walk << " " << i;
      } else if (i > 0 && i + 1 < in.size() && !separator(i - 1) && !separator(i + 1)) {
        // u and v are the edges into and out of point i; the turn is judged by their cosine.
        double u[3], v[3], uu = 0, vv = 0, uv = 0;
        for (int k = 0; k < 3; ++k) u[k] = in[i][k] - in[i - 1][k], v[k] = in[i + 1][k] - in[i][k];
        for (int k = 0; k < 3; ++k) uu += u[k] * u[k], vv += v[k] * v[k], uv += u[k] * v[k];
        // Both limits leave a margin, so borderline cases are not judged: edges must be a little
        // over 0.01 long, and the cosine below 0.899 means a turn of more than about 26 degrees.
        if (uu > 0.0101 * 0.0101 && vv > 0.0101 * 0.0101 && uv / std::sqrt(uu * vv) < 0.899) {
          EXPECT_TRUE(is_kept[i]) << walk << " " << i;
        }
      }
    }
    for (std::size_t k = 0; k + 1 < kept.size(); ++k) {
      EXPECT_LE(kept[k + 1] - kept[k], 20u);
      // No chord here spans a separator, since separators and their neighbours were just checked
      // to be kept.
      for (std::size_t q = kept[k] + 1; q < kept[k + 1]; ++q)
        EXPECT_LE(segment_gap(in[q], in[kept[k]], in[kept[k + 1]]), tolerance + 1e-5) << walk << " " << q;
    }
  }
}

std::vector<P> linked(const std::vector<P>& points, float tolerance) {
  Lists l(points);
  bandraster::link_chains(l.x, l.y, l.z, tolerance);
  return l.points();
}

TEST(PointChains, ChainsAreLinkedAtTheirNearestEnds) {
  // The gaps are 0.004 from a1 to b0 and 0.002 from a1 to c0, so c0 wins when both are on offer. A
  // join keeps the group's own end and drops the point that met it, which is why b0 is absent from
  // the joined results. Gaps add up the coordinate differences: 0.006 + 0.006 = 0.012 is over
  // 0.01, although the straight distance is only 0.0085.
  const P a0 = {0, 0, 0}, a1 = {1, 0, 0}, b0 = {1.004f, 0, 0}, b1 = {2, 0, 0}, c0 = {1.002f, 0, 0}, c1 = {1, 1, 0};
  struct Case {
    std::string what;
    std::vector<P> in;
    float tolerance;
    std::vector<P> out;
  } cases[] = {
      {"end to start", {a0, a1, kSepPoint, b0, b1}, 0.01f, {a0, a1, b1, kSepPoint}},
      {"end to end: reversed", {a0, a1, kSepPoint, b1, b0, kSepPoint}, 0.01f, {a0, a1, b1, kSepPoint}},
      {"the nearest first",
       {a0, a1, kSepPoint, b0, b1, kSepPoint, c0, c1},
       0.01f,
       {a0, a1, c1, kSepPoint, b0, b1, kSepPoint}},
      {"apart", {a0, a1, kSepPoint, b0, b1}, 0.003f, {a0, a1, kSepPoint, b0, b1, kSepPoint}},
      {"the sum of the differences",
       {a0, a1, kSepPoint, {1.006f, 0.006f, 0}, b1},
       0.01f,
       {a0, a1, kSepPoint, {1.006f, 0.006f, 0}, b1, kSepPoint}},
      {"a group grows at its end only", {b0, b1, kSepPoint, a0, a1}, 0.01f, {b0, b1, kSepPoint, a0, a1, kSepPoint}},
      {"a point alone", {a0, a1, kSepPoint, c0, kSepPoint, b0, b1}, 0.01f, {a0, a1, b1, kSepPoint}},
      {"separators in a row",
       {kSepPoint, a0, a1, kSepPoint, kSepPoint, b0, b1, kSepPoint},
       0.01f,
       {a0, a1, b1, kSepPoint}},
      {"nothing", {}, 0.01f, {}},
      {"separators only", {kSepPoint, kSepPoint}, 0.01f, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(linked(c.in, c.tolerance), c.out) << c.what;
  // A list of 30000 points and more keeps them all, the last one too, and the separators
  // added after the groups lengthen it.
  std::vector<P> full = line_of(30000, {0, 0, 0}, {1, 0, 0});
  full.push_back(kSepPoint);
  full.push_back({50000, 0, 0});
  const std::vector<P> out = linked(full, 0.01f);
  // 30000 points, a separator and one more point make 30002; the closing separator is the 30003rd.
  ASSERT_EQ(out.size(), 30003u);
  EXPECT_EQ(out[29999], (P{29999, 0, 0}));
  EXPECT_EQ(out[30001], (P{50000, 0, 0}));
  EXPECT_EQ(out.back(), kSepPoint);
}

// Closing also moves the first point onto the last, so the ring starts and ends with identical
// coordinates: (0, 0, 0) becomes (0, 0.003, 0).
TEST(PointChains, AGroupThatComesBackToItsStartIsClosed) {
  // The four sides of a square in a muddled order and directions, the corners 0.003 apart.
  const std::vector<P> in = {{0, 0, 0},       {10, 0, 0},      kSepPoint, {0.003f, 10, 0}, {10, 10, 0},   kSepPoint,
                             {10, 0.003f, 0}, {10, 9.997f, 0}, kSepPoint, {0, 9.997f, 0},  {0, 0.003f, 0}};
  EXPECT_EQ(linked(in, 0.01f),
            (std::vector<P>{{0, 0.003f, 0}, {10, 0, 0}, {10, 9.997f, 0}, {0.003f, 10, 0}, {0, 0.003f, 0}, kSepPoint}));
  // The closing test takes a gap of the tolerance itself, where the growth takes only less.
  EXPECT_EQ(linked({{0, 0, 0}, {10, 0, 0}, kSepPoint, {10.25f, 0, 0}, {0.5f, 0, 0}}, 0.5f),
            (std::vector<P>{{0.5f, 0, 0}, {10, 0, 0}, {0.5f, 0, 0}, kSepPoint}));
  // Here the gap between the chains is 10.5 - 10 = 0.5, exactly the tolerance, so they stay apart;
  // 0.5 has an exact binary form, so rounding does not blur the comparison.
  EXPECT_EQ(linked({{0, 0, 0}, {10, 0, 0}, kSepPoint, {10.5f, 0, 0}, {0.5f, 0, 0}}, 0.5f),
            (std::vector<P>{{0, 0, 0}, {10, 0, 0}, kSepPoint, {10.5f, 0, 0}, {0.5f, 0, 0}, kSepPoint}));
  // A single chain that closes on itself is left as it is.
  const std::vector<P> ring = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0.002f, 0, 0}};
  // The ends are 0.002 apart, within the tolerance, yet only the final separator is added.
  std::vector<P> want = ring;
  want.push_back(kSepPoint);
  EXPECT_EQ(linked(ring, 0.01f), want);
}

}  // namespace
