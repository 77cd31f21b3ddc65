/*
 * Checks the in-place range sorts: triri orders a float key array and carries an int payload
 * along, while tri2r and tri3r order flat arrays of 2-real and 3-real records by one coordinate.
 * Ranges are 1-based with both ends included. The fixed cases pin exact results, tie order among
 * them; the random case checks only that the range is sorted, that its pairs survive and that keys
 * outside it stay put.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "cam/sorts.h"

namespace {

TEST(Sorts, TieOrderOfEqualKeys) {
  std::vector<float> keys = {2, 2, 2, 1};
  std::vector<int> payload = {1, 2, 3, 4};
  cam::triri(keys, payload, 1, 4);
  EXPECT_EQ(keys, (std::vector<float>{1, 2, 2, 2}));
  // The sort is not stable: the equal keys carry payloads 1, 2, 3 in and 3, 1, 2 out. A stable
  // sort put in its place would fail here.
  EXPECT_EQ(payload, (std::vector<int>{4, 3, 1, 2}));
}

TEST(Sorts, SmallRangesAndSubranges) {
  std::vector<float> keys = {5, 3};
  std::vector<int> v = {1, 2};
  cam::triri(keys, v, 1, 2);
  EXPECT_EQ(v, (std::vector<int>{2, 1}));
  // Only lo..hi move; a range of one or an inverted range stays.
  keys = {9, 8, 7, 6, 5};
  v = {1, 2, 3, 4, 5};
  cam::triri(keys, v, 2, 4);
  EXPECT_EQ(keys, (std::vector<float>{9, 6, 7, 8, 5}));
  EXPECT_EQ(v, (std::vector<int>{1, 4, 3, 2, 5}));
  cam::triri(keys, v, 3, 3);
  cam::triri(keys, v, 4, 2);
  cam::triri(keys, v, 1, 6);  // past the arrays: refused
  EXPECT_EQ(keys, (std::vector<float>{9, 6, 7, 8, 5}));
}

TEST(Sorts, RecordsStayWhole) {
  std::vector<float> r3 = {3, 10, 100, 1, 20, 200, 3, 30, 300, 2, 40, 400};
  cam::tri3r(r3, 1, 4, 1);
  EXPECT_EQ(r3[0], 1);
  EXPECT_EQ(r3[1], 20);
  EXPECT_EQ(r3[2], 200);
  // Each record's third value is ten times its second, so a record torn apart by the sort breaks
  // the ratio.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(r3[3 * i + 2], 10 * r3[3 * i + 1]) << i;
  std::vector<float> r2 = {1, 9, 2, 8, 3, 7};
  cam::tri2r(r2, 1, 3, 2);
  EXPECT_EQ(r2, (std::vector<float>{3, 7, 2, 8, 1, 9}));
  cam::tri2r(r2, 1, 3, 3);  // no coordinate 3 in 2-real records
  EXPECT_EQ(r2, (std::vector<float>{3, 7, 2, 8, 1, 9}));
}

TEST(Sorts, RandomRangesAgainstAReferenceOnTheMultiset) {
  std::mt19937 rng(12345);
  for (int trial = 0; trial < 300; ++trial) {
    int n = 1 + static_cast<int>(rng() % 200);
    int distinct = 1 + static_cast<int>(rng() % 20);  // many ties
    std::vector<float> keys(n);
    std::vector<int> v(n);
    for (int i = 0; i < n; ++i) {
      keys[i] = static_cast<float>(rng() % distinct) - 5.5f;
      v[i] = i;
    }
    int lo = 1 + static_cast<int>(rng() % n);
    // hi falls in lo..n, so the range is neither empty nor past the arrays: n = 200 and lo = 150
    // give 150 to 200.
    int hi = lo + static_cast<int>(rng() % (n - lo + 1));
    std::vector<std::pair<float, int>> before;
    for (int i = lo - 1; i < hi; ++i) before.emplace_back(keys[i], v[i]);
    std::vector<float> outside_before(keys);
    cam::triri(keys, v, lo, hi);
    EXPECT_TRUE(std::is_sorted(keys.begin() + lo - 1, keys.begin() + hi)) << trial;
    std::vector<std::pair<float, int>> after;
    for (int i = lo - 1; i < hi; ++i) after.emplace_back(keys[i], v[i]);
    // Ordering both lists by key and payload removes the tie order, which the reference does not
    // predict.
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(before, after) << trial;  // pairs moved together, nothing lost or doubled
    for (int i = 0; i < n; ++i) {
      if (i < lo - 1 || i >= hi) {
        EXPECT_EQ(keys[i], outside_before[i]);
      }
    }
  }
}

}  // namespace
