#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "bandraster/contour_sorts.h"

namespace {

using namespace maths;

std::vector<float> shuffled(std::size_t n, unsigned seed) {
  std::vector<float> v(n);
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> pick(0, static_cast<int>(n / 3) + 1);  // many equal keys
  for (float& f : v) f = static_cast<float>(pick(rng));
  return v;
}

TEST(ContourSorts, InsertionKeepsTheOrderOfEqualKeys) {
  std::vector<float> v = {3, 1, 2, 1, 3, 1};
  std::vector<int> k = {1, 2, 3, 4, 5, 6};
  sort_insertion_keyed(v, k);
  EXPECT_EQ(v, (std::vector<float>{1, 1, 1, 2, 3, 3}));
  EXPECT_EQ(k, (std::vector<int>{2, 4, 6, 3, 1, 5}));

  std::vector<float> plain = shuffled(200, 7), want = plain;
  std::stable_sort(want.begin(), want.end());
  sort_insertion(plain);
  EXPECT_EQ(plain, want);
}

TEST(ContourSorts, ShellSort) {
  // 32767 lies just below a power of two: its pass count is one more than the halvings that
  // keep the gap above 0, and a pass with a gap of 0 would never end.
  for (const std::size_t n : {0u, 1u, 2u, 3u, 17u, 1000u, 32767u}) {
    std::vector<float> v = shuffled(n, static_cast<unsigned>(n)), want = v;
    std::vector<int> k(n);
    std::iota(k.begin(), k.end(), 0);
    const std::vector<float> before = v;
    std::sort(want.begin(), want.end());
    sort_shell_keyed(v, k);
    EXPECT_EQ(v, want) << n;
    for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(before[static_cast<std::size_t>(k[i])], v[i]) << n;
    std::vector<float> plain = before;
    sort_shell(plain);
    EXPECT_EQ(plain, want) << n;
  }
  std::vector<float> two = {2, 1};
  std::vector<int> k = {1, 2};
  sort_shell_keyed(two, k);
  EXPECT_EQ(k, (std::vector<int>{2, 1}));
  // Equal keys are swapped too (v[j] >= v[j + gap]).
  two = {1, 1};
  sort_shell_keyed(two, k);
  EXPECT_EQ(k, (std::vector<int>{1, 2}));
}

TEST(ContourSorts, ByDistance) {
  std::vector<float> x = {5, -1, 0, 3, 1}, y = {0, 0, 2, 4, 0};
  sort_by_distance({0, 0}, x, y);
  // Distances 5, 1, 2, 5, 1: ties keep their order.
  EXPECT_EQ(x, (std::vector<float>{-1, 1, 0, 5, 3}));
  EXPECT_EQ(y, (std::vector<float>{0, 0, 2, 0, 4}));
}

}  // namespace
