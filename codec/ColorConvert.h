// BGR to YCbCr conversion of one MCU, with the level shift and 4:2:0 chroma decimation.
#pragma once

#include <cstdint>

#include "codec/Tables.h"

namespace orvo {

// The six component blocks of one MCU, natural order: 0..3 Y (top-left, top-right, bottom-left,
// bottom-right), 4 Cb, 5 Cr.
inline constexpr int kBlocksPerMcu = 6;
inline constexpr int kCbBlock = 4;
inline constexpr int kCrBlock = 5;

// Converts the 16 x 16 MCU pixel buffer into the six blocks, samples level-shifted to -128..127
// (T.81 A.3.1). Each chroma sample is that of the first pixel (even row, even column) of its
// 2 x 2 group; the group's other three pixels do not contribute to it.
void ConvertMcu(const int32_t (&colorTables)[kColorTableCount][256], const uint8_t* mcuPixels,
                int32_t (&blocks)[kBlocksPerMcu][64]);

}  // namespace orvo
