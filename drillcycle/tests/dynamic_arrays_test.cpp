/*
 * Checks the tables of reals and integers through their free functions: a table is allocated,
 * filled by row and column, then allocated again, grown or freed, and its row count, held state
 * and values are read back. The byte limit is set apart from the tables, so the fixture resets the
 * shared state after each test.
 */
#include "drillcycle/dynamic_arrays.h"

#include <gtest/gtest.h>

#include <cstdint>

// The kernel's zeroed tables: rows from 1, zero at every allocation, and allocations that
// cannot be had told apart from those that can.
namespace {

using drillcycle::IntArray;
using drillcycle::RealArray;

class DynamicArrays : public ::testing::Test {
 protected:
  void TearDown() override { drillcycle::reset_dynamic_arrays(); }
};

TEST_F(DynamicArrays, RowsFromOneZeroedAtEveryAllocation) {
  RealArray reals;
  ASSERT_TRUE(drillcycle::alorea(reals, 7, 3));
  EXPECT_EQ(reals.rows(), 3);
  for (int r = 1; r <= 3; ++r)
    for (int c = 1; c <= 7; ++c) reals.at(r, c) = static_cast<float>(10 * r + c);
  // Row r, value c is value (r - 1) n + c - 1 of the block.
  EXPECT_EQ(reals.row(2)[0], 21.0f);
  // Row 1 has 7 values, so index 13 runs on into row 2: (2 - 1) * 7 + 7 - 1 = 13, which holds 10 *
  // 2 + 7 = 27.
  EXPECT_EQ(reals.row(1)[13], 27.0f);
  ASSERT_TRUE(drillcycle::alorea(reals, 2, 4));
  for (int r = 1; r <= 4; ++r) EXPECT_EQ(reals.at(r, 1) + reals.at(r, 2), 0.0f) << r;

  IntArray ints;
  ASSERT_TRUE(drillcycle::aloint(ints, 2, 2));
  ints.at(2, 2) = -5;
  ASSERT_TRUE(ints.grow(5));
  EXPECT_EQ(ints.rows(), 5);
  EXPECT_EQ(ints.at(2, 2), -5);
  EXPECT_EQ(ints.at(5, 2), 0);
}

TEST_F(DynamicArrays, AllocationsThatCannotBeHad) {
  struct Case {
    const char* what;
    int n, count;
    std::int64_t limit;
    bool ok;
  } cases[] = {
      {"within the limit", 7, 10, 280, true},
      {"a byte past the limit", 7, 10, 279, false},
      {"no values per row", 0, 10, -1, false},
      {"a negative count", 3, -1, -1, false},
      {"no rows", 3, 0, -1, true},
      {"more than the process can address", 2147483647, 2147483647, -1, false},
  };
  for (const Case& c : cases) {
    drillcycle::set_dynamic_array_limit(c.limit);
    RealArray reals;
    // A one-value table is held first, so a refused request must also give up the earlier table:
    // held() turns false and rows() 0.
    ASSERT_TRUE(drillcycle::alorea(reals, 1, 1));
    EXPECT_EQ(drillcycle::alorea(reals, c.n, c.count), c.ok) << c.what;
    EXPECT_EQ(reals.held(), c.ok) << c.what;
    EXPECT_EQ(reals.rows(), c.ok ? c.count : 0) << c.what;
  }
  // A growth past the limit leaves the table as it was.
  drillcycle::set_dynamic_array_limit(16);
  IntArray ints;
  ASSERT_TRUE(drillcycle::aloint(ints, 1, 4));
  ints.at(4, 1) = 9;
  // Four rows of one 4-byte integer fill the 16 bytes; a fifth would need 20.
  EXPECT_FALSE(ints.grow(5));
  EXPECT_EQ(ints.rows(), 4);
  EXPECT_EQ(ints.at(4, 1), 9);
}

TEST_F(DynamicArrays, FreeingATableThatHoldsNothing) {
  RealArray reals;
  drillcycle::frerea(reals);
  EXPECT_FALSE(reals.held());
  ASSERT_TRUE(drillcycle::alorea(reals, 1, 3));
  drillcycle::frerea(reals);
  EXPECT_FALSE(reals.held());
  EXPECT_EQ(reals.rows(), 0);
  IntArray ints;
  drillcycle::freint(ints);
  EXPECT_FALSE(ints.held());
}

}  // namespace
