/*
 * Turns one MCU of B, G, R pixels into level-shifted Y, Cb and Cr blocks in a single pass, summing
 * three table entries per component instead of multiplying. The tables hold 16 fraction bits,
 * which the shift removes after the sum.
 */
#include "codec/ColorConvert.h"

#include "codec/McuGather.h"

namespace orvo {

void ConvertMcu(const int32_t (&colorTables)[kColorTableCount][256], const uint8_t* mcuPixels,
                int32_t (&blocks)[kBlocksPerMcu][64]) {
  const int32_t* const rToY = colorTables[kRToY];
  const int32_t* const gToY = colorTables[kGToY];
  const int32_t* const bToY = colorTables[kBToY];
  const int32_t* const rToCb = colorTables[kRToCb];
  const int32_t* const gToCb = colorTables[kGToCb];
  const int32_t* const bToCb = colorTables[kBToCb];
  const int32_t* const rToCr = colorTables[kRToCr];
  const int32_t* const gToCr = colorTables[kGToCr];
  const int32_t* const bToCr = colorTables[kBToCr];

  for (int r = 0; r < kMcuSize; ++r) {
    const uint8_t* pixel = mcuPixels + r * kMcuPitch;
    for (int c = 0; c < kMcuSize; ++c, pixel += 3) {
      const int b = pixel[0];
      const int g = pixel[1];
      const int red = pixel[2];
      // The sums are never negative (the smallest chroma sum is 65535), so >> 16 is a plain floor.
      const int32_t y = ((rToY[red] + gToY[g] + bToY[b]) >> 16) - 128;
      // Quadrant picks the block, the remainders the place in it: r = 9, c = 3 goes to block 2,
      // index 8 * 1 + 3 = 11.
      blocks[(r >= 8 ? 2 : 0) + (c >= 8 ? 1 : 0)][8 * (r % 8) + (c % 8)] = y;
      if ((r & 1) == 0 && (c & 1) == 0) {
        // Halved coordinates fill one 8 x 8 block from the whole MCU: r = 6, c = 10 gives 8 * 3 +
        // 5 = 29.
        const int at = 8 * (r / 2) + (c / 2);
        blocks[kCbBlock][at] = ((rToCb[red] + gToCb[g] + bToCb[b]) >> 16) - 128;
        blocks[kCrBlock][at] = ((rToCr[red] + gToCr[g] + bToCr[b]) >> 16) - 128;
      }
    }
  }
}

}  // namespace orvo
