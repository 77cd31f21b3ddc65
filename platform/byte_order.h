#pragma once
// Values of the binary files in a stated byte order, whatever the host's: 16-, 32- and 64-bit
// integers and single and double precision reals, stored into and loaded from raw bytes. The
// suite's files are little-endian; record files of the other order are read and written too.
// The value's type is always named at the call (put_value<std::int16_t>(...)), so that a
// literal never picks the width.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace platform {

enum class ByteOrder { little, big };

namespace detail {

template <class T>
using BitsOf = std::conditional_t<sizeof(T) == 2, std::uint16_t,
                                  std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>;

template <class T>
constexpr bool kFileValue = std::is_arithmetic_v<T> &&
                            (sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);

}  // namespace detail

// Stores v at p in order. Reals travel as their IEEE bits, so that every value, NaN payloads
// included, comes back.
template <class T>
inline void put_value(std::uint8_t* p, std::type_identity_t<T> v, ByteOrder order) {
  static_assert(detail::kFileValue<T>, "a 16-, 32- or 64-bit integer, a float or a double");
  constexpr std::size_t n = sizeof(T);
  const auto bits = std::bit_cast<detail::BitsOf<T>>(v);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t shift = 8 * (order == ByteOrder::little ? i : n - 1 - i);
    p[i] = static_cast<std::uint8_t>(bits >> shift);
  }
}

// The value of type T stored at p in order.
template <class T>
inline T get_value(const std::uint8_t* p, ByteOrder order) {
  static_assert(detail::kFileValue<T>, "a 16-, 32- or 64-bit integer, a float or a double");
  using Bits = detail::BitsOf<T>;
  constexpr std::size_t n = sizeof(T);
  Bits bits = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t shift = 8 * (order == ByteOrder::little ? i : n - 1 - i);
    bits = static_cast<Bits>(bits | static_cast<Bits>(static_cast<Bits>(p[i]) << shift));
  }
  return std::bit_cast<T>(bits);
}

}  // namespace platform
