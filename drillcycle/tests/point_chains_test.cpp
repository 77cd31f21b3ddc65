/*
 * Checks a store of numbered nodes, each with three values and the number of the next node, handed
 * out from blocks allocated as needed. The tests add nodes, keep the numbers they get back and
 * read values and links through them. The store outlives a single test, so the fixture resets it
 * before and after each one.
 */
#include "drillcycle/point_chains.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

using namespace drillcycle;

class PointChains : public ::testing::Test {
 protected:
  void SetUp() override { reset_point_chains(); }
  void TearDown() override { reset_point_chains(); }
};

TEST_F(PointChains, BlocksGrowAndLinkInOrder) {
  std::vector<ChainNode> nodes;
  for (int i = 0; i < 5001; ++i) {
    ChainNode n = kNoChainNode;
    cpoint_add3(static_cast<float>(i), 1.5f, -2.0f, n);
    nodes.push_back(n);
  }
  // The 5001st node starts a second block and follows the 5000th.
  EXPECT_EQ(cpoint_block_count(), 2);
  float a, b, c;
  ChainNode next = kNoChainNode;
  cpoint_get3(nodes[4999], a, b, c, next);
  EXPECT_EQ(a, 4999.0f);
  EXPECT_EQ(next, nodes[5000]);
  // Walking from the first node gives every value in order.
  ChainNode at = nodes[0];
  for (int i = 0; i < 5001; ++i) {
    ASSERT_NE(at, kNoChainNode) << i;
    cpoint_get3(at, a, b, c, next);
    ASSERT_EQ(a, static_cast<float>(i));
    ASSERT_EQ(b, 1.5f);
    ASSERT_EQ(c, -2.0f);
    at = next;
  }
  // The nodes of a block are linked before they are handed out, and hold zeros; the block's
  // last node has no next.
  cpoint_get3(at, a, b, c, next);
  EXPECT_EQ(a, 0.0f);
  EXPECT_EQ(next, at + 1);
  // Numbers run on within a block: nodes[5000] is the first of 5000, so + 4999 is the last.
  cpoint_get3(nodes[5000] + 4999, a, b, c, next);
  EXPECT_EQ(next, kNoChainNode);
}

TEST_F(PointChains, ValuesAsRealsOrIntegers) {
  ChainNode count = kNoChainNode, point = kNoChainNode;
  cpoint_add1(std::int32_t{7}, count);
  cpoint_add3(1.0f, 2.0f, 3.0f, point);
  std::int32_t n = 0;
  ChainNode next = kNoChainNode;
  cpoint_get1(count, n, next);
  EXPECT_EQ(n, 7);
  EXPECT_EQ(next, point);
  std::array<std::int32_t, 4> raw{};
  cpoint_get_int(point, raw);
  EXPECT_EQ(raw[0], 0x3f800000);  // 1.0f
  EXPECT_EQ(raw[2], 0x40400000);  // 3.0f
  EXPECT_EQ(raw[3], point + 1);
  float v[3], w[3], z[3];
  // Follows the links over two nodes. Index 0 is the count node, whose integer is no meaningful
  // real, so only index 1, the point, is compared.
  cpoint_get_n(count, v, w, z, 2, next);
  EXPECT_EQ(v[1], 1.0f);
  EXPECT_EQ(z[1], 3.0f);
  EXPECT_EQ(next, point + 1);
}

TEST_F(PointChains, RewindHandsTheNodesOutAgain) {
  std::vector<ChainNode> first;
  for (int i = 0; i < 3; ++i) {
    ChainNode n;
    cpoint_add3(static_cast<float>(i), 10.0f + i, 20.0f + i, n);
    first.push_back(n);
  }
  cpoint_rewind();
  ChainNode n;
  cpoint_add1(99.0f, n);
  EXPECT_EQ(n, first[0]);
  // Values 2 and 3 of the reused node are those it held.
  float a, b, c;
  ChainNode next;
  cpoint_get3(n, a, b, c, next);
  EXPECT_EQ(a, 99.0f);
  EXPECT_EQ(b, 10.0f);
  EXPECT_EQ(c, 20.0f);
  cpoint_add3(5, 5, 5, n);
  EXPECT_EQ(n, first[1]);
  EXPECT_EQ(cpoint_block_count(), 1);
}

TEST_F(PointChains, BlockSizesMayChangeAndFreeStartsAgain) {
  cpoint_set_block(3);
  std::vector<ChainNode> nodes;
  for (int i = 0; i < 4; ++i) {
    ChainNode n;
    cpoint_add3(static_cast<float>(i), 0, 0, n);
    nodes.push_back(n);
  }
  // The new size applies from the next block on. Nodes 4 and 5 still fill the second block of 3,
  // and 6 to 9 go into a third block.
  cpoint_set_block(100);
  for (int i = 4; i < 10; ++i) {
    ChainNode n;
    cpoint_add3(static_cast<float>(i), 0, 0, n);
    nodes.push_back(n);
  }
  EXPECT_EQ(cpoint_block_count(), 3);
  for (int i = 0; i < 10; ++i) {
    float a, b, c;
    ChainNode next;
    cpoint_get3(nodes[static_cast<std::size_t>(i)], a, b, c, next);
    EXPECT_EQ(a, static_cast<float>(i));
  }
  cpoint_free();
  EXPECT_EQ(cpoint_block_count(), 0);
  // A number of a freed block reads as nothing.
  float a = 1, b = 1, c = 1;
  // Starting values differ from the expected ones, so a read that left its outputs untouched would
  // fail the checks.
  ChainNode next = 5;
  cpoint_get3(nodes[5], a, b, c, next);
  EXPECT_EQ(a, 0.0f);
  EXPECT_EQ(next, kNoChainNode);
  ChainNode n;
  cpoint_add3(1, 2, 3, n);
  // Numbering starts again after a free, so a number kept from before can name a new node.
  EXPECT_EQ(n, nodes[0]);
}

// With blocks of one node every add needs a new table entry, so the process must end within the
// loop. The death test runs it in a child, which leaves this process's store as it was.
TEST_F(PointChains, AFullBlockTableEndsTheProcess) {
  EXPECT_EXIT(
      {
        cpoint_set_block(1);
        ChainNode n;
        for (int i = 0; i < kChainBlockTable; ++i) cpoint_add1(std::int32_t{i}, n);
      },
      ::testing::ExitedWithCode(254), "^cpoint: table overflow\\(99999 > 100000\\)\n$");
}

}  // namespace
