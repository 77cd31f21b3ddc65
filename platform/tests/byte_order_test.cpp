/*
 * Checks put_value and get_value for integers and reals in both byte orders, mostly against bytes
 * written out as literals. Because the expected bytes do not come from the functions themselves, a
 * mistake made alike in writing and reading would still show. Integer cases run from a table,
 * while sign handling and the bit patterns of reals have tests of their own.
 */
#include "platform/byte_order.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using platform::ByteOrder;
using Bytes = std::vector<std::uint8_t>;

Bytes reversed(Bytes b) { return Bytes(b.rbegin(), b.rend()); }

// Each value with its little-endian bytes, written out by hand; the big-endian bytes are the
// same reversed.
TEST(ByteOrder, IntegersInBothOrders) {
  // Values are held in 64 bits and narrowed to the width under test, so one table serves three
  // types.
  struct Case {
    std::uint64_t value;
    int width;
    Bytes little;
  } cases[] = {
      {0x1234, 2, {0x34, 0x12}},
      {0xFFFE, 2, {0xFE, 0xFF}},
      {0x12345678, 4, {0x78, 0x56, 0x34, 0x12}},
      {0x80000001, 4, {0x01, 0x00, 0x00, 0x80}},
      {0x0102030405060708, 8, {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}},
  };
  for (const Case& c : cases) {
    for (ByteOrder order : {ByteOrder::little, ByteOrder::big}) {
      const Bytes want = order == ByteOrder::little ? c.little : reversed(c.little);
      // No expected byte is 0xAA, so a byte that put_value leaves unwritten makes the comparison
      // fail.
      Bytes got(static_cast<size_t>(c.width), 0xAA);
      std::uint64_t back = 0;
      if (c.width == 2) {
        platform::put_value<std::uint16_t>(got.data(), static_cast<std::uint16_t>(c.value), order);
        // The read starts from the expected bytes and not from got, so a wrong write cannot hide a
        // wrong read.
        back = platform::get_value<std::uint16_t>(want.data(), order);
      } else if (c.width == 4) {
        platform::put_value<std::uint32_t>(got.data(), static_cast<std::uint32_t>(c.value), order);
        back = platform::get_value<std::uint32_t>(want.data(), order);
      } else {
        platform::put_value<std::uint64_t>(got.data(), c.value, order);
        back = platform::get_value<std::uint64_t>(want.data(), order);
      }
      const bool little = order == ByteOrder::little;
      EXPECT_EQ(got, want) << std::hex << c.value << (little ? " little" : " big");
      EXPECT_EQ(back, c.value) << std::hex << c.value << (little ? " little" : " big");
    }
  }
}

TEST(ByteOrder, SignedIntegersKeepTheirSign) {
  std::uint8_t b[4];
  platform::put_value<std::int16_t>(b, -2, ByteOrder::little);
  EXPECT_EQ(Bytes(b, b + 2), (Bytes{0xFE, 0xFF}));
  EXPECT_EQ(platform::get_value<std::int16_t>(b, ByteOrder::little), -2);
  // The bytes FE FF taken in the other order are 0xFEFF, which is -257 as a signed 16-bit value.
  EXPECT_EQ(platform::get_value<std::int16_t>(b, ByteOrder::big),
            static_cast<std::int16_t>(0xFEFF));
  platform::put_value<std::int32_t>(b, std::numeric_limits<std::int32_t>::min(), ByteOrder::big);
  EXPECT_EQ(Bytes(b, b + 4), (Bytes{0x80, 0x00, 0x00, 0x00}));
  EXPECT_EQ(platform::get_value<std::int32_t>(b, ByteOrder::big),
            std::numeric_limits<std::int32_t>::min());
  platform::put_value<std::int32_t>(b, -1, ByteOrder::little);
  // All four bytes of -1 are 0xFF, so either order gives the same value.
  EXPECT_EQ(platform::get_value<std::int32_t>(b, ByteOrder::big), -1);
}

// Reals are their IEEE bits in the stated order; a NaN keeps its payload and a negative zero
// its sign.
TEST(ByteOrder, RealsTravelAsTheirBits) {
  struct Case {
    float f;
    Bytes little;
  } singles[] = {
      {1.0f, {0x00, 0x00, 0x80, 0x3F}},
      {-2.5f, {0x00, 0x00, 0x20, 0xC0}},
      {std::numeric_limits<float>::max(), {0xFF, 0xFF, 0x7F, 0x7F}},
      {-0.0f, {0x00, 0x00, 0x00, 0x80}},
  };
  // For example, -2.5 is -1.25 times 2, which gives the bits 0xC0200000 and the little-endian
  // bytes 00 00 20 C0.
  for (const Case& c : singles) {
    std::uint8_t b[4];
    platform::put_value<float>(b, c.f, ByteOrder::little);
    EXPECT_EQ(Bytes(b, b + 4), c.little) << c.f;
    platform::put_value<float>(b, c.f, ByteOrder::big);
    EXPECT_EQ(Bytes(b, b + 4), reversed(c.little)) << c.f;
    const float back = platform::get_value<float>(b, ByteOrder::big);
    // Comparing bytes keeps the sign of -0.0 under test, since == holds between -0.0 and 0.0.
    EXPECT_EQ(std::memcmp(&back, &c.f, 4), 0) << c.f;
  }

  std::uint8_t d[8];
  platform::put_value<double>(d, 1.0, ByteOrder::little);
  EXPECT_EQ(Bytes(d, d + 8), (Bytes{0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
  platform::put_value<double>(d, -0.1, ByteOrder::big);
  EXPECT_EQ(Bytes(d, d + 8), (Bytes{0xBF, 0xB9, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9A}));
  EXPECT_EQ(platform::get_value<double>(d, ByteOrder::big), -0.1);

  const std::uint8_t nan[4] = {0x01, 0x00, 0xA0, 0x7F};  // a signalling NaN with payload 0x200001
  std::uint8_t again[4];
  platform::put_value<float>(again, platform::get_value<float>(nan, ByteOrder::little),
                             ByteOrder::little);
  // A NaN is unequal even to itself, so only its bytes can be compared. They also show whether the
  // quiet bit was set on the way.
  EXPECT_EQ(Bytes(again, again + 4), Bytes(nan, nan + 4));
}

}  // namespace
