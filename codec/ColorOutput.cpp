// YCbCr to BGR (JFIF conversion, 16 fraction bits) of one MCU, with the chroma of the 16 x 16
// layout replicated over 2 x 2 pixels.

#include "codec/DecoderCore.h"

namespace orvo {

void CDecoderCore::BuildYccTables() {
  // R = Y + 1.402 Cr', G = Y - 0.34414 Cb' - 0.71414 Cr', B = Y + 1.772 Cb', with Cb' = Cb - 128
  // and Cr' = Cr - 128. The R and B terms are rounded here; the two G terms stay in 16 fraction
  // bits (the half for rounding is in cbToG) and are shifted after they are added.
  for (int i = 0; i < 256; ++i) {
    const int32_t x = i - 128;
    crToR[i] = (CrToRStep * x + 32768) >> 16;
    crToG[i] = CrToGStep * x;
    cbToB[i] = (CbToBStep * x + 32768) >> 16;
    cbToG[i] = CbToGStep * x + 32768;  // plus one half
  }
}

void CDecoderCore::ConvertMcuToBgr(const uint8_t* samples, uint8_t* pixels) const {
  const int n = mcuSize;
  const bool subsampled = n == 16;  // four Y blocks and one Cb and Cr sample per 2 x 2 pixels
  const uint8_t* cbBlock = samples + 64 * (blocksPerMcu - 2);
  const uint8_t* crBlock = samples + 64 * (blocksPerMcu - 1);
  // clamp(v) for v from -256 to 639.
  const uint8_t* clamp = rangeLimit + 256;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      int y;
      int c;
      if (subsampled) {
        y = samples[64 * (2 * (i >> 3) + (j >> 3)) + (i & 7) * 8 + (j & 7)];
        c = (i >> 1) * 8 + (j >> 1);
      } else {
        y = samples[i * 8 + j];
        c = i * 8 + j;
      }
      const int cb = cbBlock[c];
      const int cr = crBlock[c];
      uint8_t* pixel = pixels + (i * n + j) * 3;
      pixel[0] = clamp[y + cbToB[cb]];
      pixel[1] = clamp[y + ((cbToG[cb] + crToG[cr]) >> 16)];
      pixel[2] = clamp[y + crToR[cr]];
    }
  }
}

}  // namespace orvo
