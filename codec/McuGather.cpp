/*
 * Copies the part of an MCU that lies inside the picture, then pads it to full size from its own
 * edge pixels.
 */
#include "codec/McuGather.h"

#include <cstring>

namespace orvo {

void GatherMcu(const uint8_t* streamRow0, ptrdiff_t streamStride, int width, int height, int mcuRow, int mcuColumn,
               uint8_t* mcuPixels) {
  const int x0 = kMcuSize * mcuColumn;
  const int y0 = kMcuSize * mcuRow;
  // At width 20, column 1 starts at 16 and keeps w = 4. The MCU must overlap the picture, since
  // padding needs w and h at least 1.
  const int w = x0 + kMcuSize > width ? width - x0 : kMcuSize;
  const int h = y0 + kMcuSize > height ? height - y0 : kMcuSize;

  for (int j = 0; j < h; ++j) {
    const uint8_t* src = streamRow0 + static_cast<ptrdiff_t>(y0 + j) * streamStride + 3 * static_cast<ptrdiff_t>(x0);
    uint8_t* dst = mcuPixels + j * kMcuPitch;
    std::memcpy(dst, src, 3 * static_cast<size_t>(w));
    const uint8_t* last = dst + 3 * (w - 1);
    for (int c = w; c < kMcuSize; ++c) std::memcpy(dst + 3 * c, last, 3);
  }
  // Runs after the columns are padded, so the copied row is already complete.
  for (int j = h; j < kMcuSize; ++j) {
    std::memcpy(mcuPixels + j * kMcuPitch, mcuPixels + (h - 1) * kMcuPitch, kMcuPitch);
  }
}

}  // namespace orvo
