#include "drillcycle/element_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "drillcycle/segment_drop.h"

namespace {

using namespace drillcycle;

// The exact test of the drops: in the segment's frame the box holds U and meets [V1, V2].
bool meets(const Box4& box, float x1, float y1, float x2, float y2) {
  const SegmentFrame f = segframe(x1, y1, x2, y2);
  float u, v1, v2;
  tosegframe(f, x1, y1, u, v1);
  tosegframe(f, x2, y2, u, v2);
  const Box4 b = boxtoseg(f, box);
  return b[0] <= u && u <= b[1] && b[2] <= v2 && b[3] >= v1;
}

TEST(ElementIndex, HandsOutEveryElementThatMeetsASegment) {
  // Boxes of many sizes (a few huge, a few empty) and segments of every direction and length:
  // every element the exact test takes is a candidate, and the candidates come in order.
  std::mt19937 random(99);
  std::uniform_real_distribution<float> at(-50, 50), size(0, 3), huge(0, 80), unit(0, 1);
  std::vector<Box4> boxes;
  for (int i = 0; i < 3000; ++i) {
    const float x = at(random), y = at(random);
    const float w = i % 100 == 0 ? huge(random) : size(random), h = i % 97 == 0 ? huge(random) : size(random);
    boxes.push_back(i % 211 == 0 ? Box4{x, x - 1, y, y + 1} : Box4{x, x + w, y, y + h});
  }
  ElementIndex index;
  index.build(5, 5 + static_cast<int>(boxes.size()) - 1, [&](int n) { return boxes[static_cast<std::size_t>(n - 5)]; });
  std::vector<int> got;
  for (int q = 0; q < 2000; ++q) {
    const float x1 = at(random), y1 = at(random);
    const float length = q % 3 == 0 ? 1.5f * unit(random) : q % 3 == 1 ? 20 * unit(random) : 1.414f;
    const float a = 6.2831853f * unit(random);
    const float x2 = x1 + length * std::cos(a), y2 = y1 + length * std::sin(a);
    index.candidates({std::min(x1, x2), std::max(x1, x2), std::min(y1, y2), std::max(y1, y2)}, got);
    // In increasing number, each once.
    ASSERT_EQ(std::adjacent_find(got.begin(), got.end(), std::greater_equal<int>()), got.end());
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      if (!meets(boxes[i], x1, y1, x2, y2)) continue;
      ASSERT_TRUE(std::binary_search(got.begin(), got.end(), static_cast<int>(i) + 5))
          << "box " << i << " for the segment from " << x1 << ", " << y1 << " to " << x2 << ", " << y2;
    }
    // A point drop asks for few.
    if (q % 3 == 2) {
      EXPECT_LT(got.size(), 200u);
    }
  }
}

}  // namespace

namespace {

TEST(ElementIndex, BoxesAtTheEndsOfTheReals) {
  // Boxes whose extent passes the largest real (a damaged part) are still handed out.
  const std::vector<drillcycle::Box4> boxes = {{-3e38f, 3e38f, 0, 1}, {0, 1, -3e38f, 3e38f}, {2, 3, 2, 3}, {3e38f, 3.4e38f, 0, 1}};
  drillcycle::ElementIndex index;
  index.build(1, 4, [&](int n) { return boxes[static_cast<std::size_t>(n - 1)]; });
  std::vector<int> got;
  index.candidates({2.5f, 3.5f, 2.5f, 3.5f}, got);
  for (int n : {1, 2, 3}) EXPECT_TRUE(std::binary_search(got.begin(), got.end(), n)) << n;
}

}  // namespace
