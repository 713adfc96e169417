// Bytes per row of a device-independent bitmap: rows are padded to four bytes.
#pragma once

#include <cstdint>

constexpr std::uint64_t DibRowStride(std::uint64_t width, unsigned bitsPerPixel) {
  return (width * bitsPerPixel + 31) / 32 * 4;
}
