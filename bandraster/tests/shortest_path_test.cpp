/*
 * Checks a shortest-path search through a cloud of points in which a link may be no longer than a
 * limit that grows from dmin towards dmax. The expected path holds point numbers from 1,
 * right-aligned behind zeros, and a length of 0 also stands for ends that no chain connects. Small
 * clouds have answers worked out by hand, random ones are compared with an all-pairs search. Calls
 * that print run in a child process, whose output is then compared.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "bandraster/shortest_path.h"
#include "tests/support/child_process.h"

namespace {

using namespace maths;

struct Cloud {
  std::vector<float> x, y, z;
  void add(float px, float py, float pz = 0) {
    x.push_back(px);
    y.push_back(py);
    z.push_back(pz);
  }
};

TEST(ShortestPath, SmallClouds) {
  Cloud pair, chain, stepping, apart, single;
  pair.add(0, 0);
  pair.add(1, 0);
  for (int i = 0; i < 4; ++i) chain.add(static_cast<float>(i), 0);
  chain.add(1, 5);  // off the way
  chain.add(4, 0, 0);
  // This cloud needs links of 2 but its case starts at dmin 1. With the step as the random test
  // computes it, 2 / 4 = 0.5, the limits run 1, 1.5, 2 and the third round connects the ends.
  stepping.add(0, 0);
  stepping.add(2, 0);
  stepping.add(4, 0);
  apart.add(0, 0);
  apart.add(3, 0);
  apart.add(100, 0);
  single.add(7, 7);
  struct Case {
    const char* what;
    const Cloud& cloud;
    float dmin, dmax;
    float length;
    std::vector<int> path;
  } cases[] = {
      {"two points closer than dmin", pair, 2, 5, 1, {1, 2}},
      {"along a chain, right-aligned", chain, 1.2f, 2, 4, {0, 1, 2, 3, 4, 6}},
      {"links allowed only in a later round", stepping, 1, 3, 4, {1, 2, 3}},
      {"no chain within any limit", apart, 1, 10, 0, {0, 0, 0}},
      {"one point", single, 1, 2, 0, {1}},
      {"an empty range of limits", pair, 5, 1, 0, {0, 0}},
  };
  for (const Case& c : cases) {
    // The stale 42 must be gone afterwards, even when no path is found.
    std::vector<int> path = {42};
    EXPECT_FLOAT_EQ(shortest_path(c.dmin, c.dmax, c.cloud.x, c.cloud.y, c.cloud.z, path), c.length) << c.what;
    EXPECT_EQ(path, c.path) << c.what;
  }
}

// Against Floyd-Warshall in double precision: the first limit that connects the ends gives
// the length, and the path returned uses links within that limit and adds up to it.
TEST(ShortestPath, RandomCloudsAgainstAllPairs) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> coord(0, 20);
  for (int round = 0; round < 20; ++round) {
    Cloud c;
    const int n = 30 + round * 7;
    for (int i = 0; i < n; ++i) c.add(coord(rng), coord(rng), coord(rng) * 0.2f);
    const float dmin = 2.0f + 0.1f * static_cast<float>(round), dmax = 8;
    const auto link = [&](int i, int j) {
      return std::hypot(static_cast<double>(c.x[i] - c.x[j]), static_cast<double>(c.y[i] - c.y[j]),
                        static_cast<double>(c.z[i] - c.z[j]));
    };
    double want = 0;
    float limit_used = 0;
    // These limits have to match the search's own rounds, since a wider limit can give a shorter
    // path. In round 0 the step is 6 / 4 = 1.5 and up to five limits are tried: 2, 3.5, 5, 6.5 and
    // 8.
    const float step = std::max((dmax - dmin) / 4, 0.2f);
    float limit = dmin;
    for (int r = 0; r < static_cast<int>((dmax - dmin + step) / step); ++r, limit += step) {
      std::vector<double> dist(static_cast<std::size_t>(n * n), std::numeric_limits<double>::infinity());
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
          if (i == j || link(i, j) <= limit) dist[i * n + j] = i == j ? 0 : link(i, j);
      for (int k = 0; k < n; ++k)
        for (int i = 0; i < n; ++i)
          for (int j = 0; j < n; ++j) dist[i * n + j] = std::min(dist[i * n + j], dist[i * n + k] + dist[k * n + j]);
      if (std::isfinite(dist[n - 1])) {
        want = dist[n - 1];
        limit_used = limit;
        break;
      }
    }
    std::vector<int> path;
    const float got = shortest_path(dmin, dmax, c.x, c.y, c.z, path);
    EXPECT_NEAR(got, want, 1e-3 * std::max(1.0, want)) << round;
    // Without a connection the path holds only zeros, and the scan for its first entry below would
    // run past the end.
    if (want == 0) continue;
    ASSERT_EQ(path.back(), n);
    std::size_t k = 0;
    while (path[k] == 0) ++k;
    EXPECT_EQ(path[k], 1);
    double sum = 0;
    for (; k + 1 < path.size(); ++k) {
      const double l = link(path[k] - 1, path[k + 1] - 1);
      EXPECT_LE(l, limit_used + 1e-4);
      sum += l;
    }
    EXPECT_NEAR(sum, want, 1e-3 * std::max(1.0, want)) << round;
  }
}

TEST(ShortestPath, MoreThan300PointsStop) {
  const auto r = testkit::run_in_child([] {
    std::vector<float> v(301, 0.0f);
    std::vector<int> path;
    shortest_path(1, 2, v, v, v, path);
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, " n > 300\n");
}

TEST(ShortestPath, CursorUp) {
  const auto r = testkit::run_in_child([] { cursor_up(); });
  // The escape sequence moves the cursor up two lines and the newline takes it down one.
  EXPECT_EQ(r.out, " \x1b[2A\n");
}

}  // namespace
