#pragma once
// Values of the binary files in a stated byte order, whatever the host's: 16-, 32- and 64-bit
// integers and single and double precision reals, stored into and loaded from raw bytes. The
// suite's files are little-endian; record files of the other order are read and written too.
#include <bit>
#include <cstddef>
#include <cstdint>

namespace platform {

enum class ByteOrder { little, big };

namespace detail {

template <class U>
inline void put_bits(std::uint8_t* p, U v, ByteOrder order) {
  constexpr std::size_t n = sizeof(U);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t shift = 8 * (order == ByteOrder::little ? i : n - 1 - i);
    p[i] = static_cast<std::uint8_t>(v >> shift);
  }
}

template <class U>
inline U get_bits(const std::uint8_t* p, ByteOrder order) {
  constexpr std::size_t n = sizeof(U);
  U v = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t shift = 8 * (order == ByteOrder::little ? i : n - 1 - i);
    v = static_cast<U>(v | static_cast<U>(static_cast<U>(p[i]) << shift));
  }
  return v;
}

}  // namespace detail

inline void put_u16(std::uint8_t* p, std::uint16_t v, ByteOrder order) {
  detail::put_bits(p, v, order);
}
inline std::uint16_t get_u16(const std::uint8_t* p, ByteOrder order) {
  return detail::get_bits<std::uint16_t>(p, order);
}
inline void put_i16(std::uint8_t* p, std::int16_t v, ByteOrder order) {
  put_u16(p, static_cast<std::uint16_t>(v), order);
}
inline std::int16_t get_i16(const std::uint8_t* p, ByteOrder order) {
  return static_cast<std::int16_t>(get_u16(p, order));
}

inline void put_u32(std::uint8_t* p, std::uint32_t v, ByteOrder order) {
  detail::put_bits(p, v, order);
}
inline std::uint32_t get_u32(const std::uint8_t* p, ByteOrder order) {
  return detail::get_bits<std::uint32_t>(p, order);
}
inline void put_i32(std::uint8_t* p, std::int32_t v, ByteOrder order) {
  put_u32(p, static_cast<std::uint32_t>(v), order);
}
inline std::int32_t get_i32(const std::uint8_t* p, ByteOrder order) {
  return static_cast<std::int32_t>(get_u32(p, order));
}

inline void put_u64(std::uint8_t* p, std::uint64_t v, ByteOrder order) {
  detail::put_bits(p, v, order);
}
inline std::uint64_t get_u64(const std::uint8_t* p, ByteOrder order) {
  return detail::get_bits<std::uint64_t>(p, order);
}

// Reals travel as their IEEE bits, so that every value, NaN payloads included, comes back.
inline void put_f32(std::uint8_t* p, float v, ByteOrder order) {
  put_u32(p, std::bit_cast<std::uint32_t>(v), order);
}
inline float get_f32(const std::uint8_t* p, ByteOrder order) {
  return std::bit_cast<float>(get_u32(p, order));
}
inline void put_f64(std::uint8_t* p, double v, ByteOrder order) {
  put_u64(p, std::bit_cast<std::uint64_t>(v), order);
}
inline double get_f64(const std::uint8_t* p, ByteOrder order) {
  return std::bit_cast<double>(get_u64(p, order));
}

}  // namespace platform
