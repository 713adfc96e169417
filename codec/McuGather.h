// Gathering one 16 x 16 minimum coded unit (MCU) of 24-bit pixels from the source rows.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvo {

// The MCU pixel buffer: 16 rows of 16 pixels, 3 bytes each in the order blue, green, red.
inline constexpr int kMcuSize = 16;
inline constexpr int kMcuPitch = 3 * kMcuSize;
inline constexpr int kMcuPixelBytes = kMcuSize * kMcuPitch;

// Row stride of a 24-bit bitmap of the given width: 3 * width rounded up to a multiple of 4.
inline int32_t RowStride(uint16_t width) { return ((static_cast<int32_t>(width) + 1) * 3) / 4 * 4; }

// Fills mcuPixels with MCU (mcuRow, mcuColumn) of a width x height picture whose stream row y
// (the encoder's row order) starts at streamRow0 + y * streamStride; a negative stride takes a
// bottom-up bitmap in picture order. Where the MCU passes the right or bottom edge, the last
// valid column and row are repeated; no pixel outside the picture is read.
void GatherMcu(const uint8_t* streamRow0, ptrdiff_t streamStride, int width, int height, int mcuRow, int mcuColumn,
               uint8_t* mcuPixels);

}  // namespace orvo
