#pragma once
// Whole numbers as files store them, in either byte order. The caller has made sure the bytes
// are there.

#include <cstddef>
#include <cstdint>

namespace platform {

// The Bytes (at most 4) at Data as a little-endian number: the first byte is the lowest.
constexpr uint32_t ReadLittleEndian(const uint8_t* data, std::size_t bytes) {
  uint32_t value = 0;
  for (std::size_t k = 0; k < bytes; ++k) value |= uint32_t{data[k]} << (8 * k);
  return value;
}

// The Bytes (at most 4) at Data as a big-endian number: the first byte is the highest.
constexpr uint32_t ReadBigEndian(const uint8_t* data, std::size_t bytes) {
  uint32_t value = 0;
  for (std::size_t k = 0; k < bytes; ++k) value = value << 8 | data[k];
  return value;
}

}  // namespace platform
