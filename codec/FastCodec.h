// The vectorised encoder and decoder loops. Each is built once per instruction set (FastSse2.cpp,
// FastAvx2.cpp) from FastCodec.inl; the encoders and decoders call them through the functions
// below, which pick the build for a CodecPath. Every loop computes exactly what the reference
// code computes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/CodecPath.h"
#include "codec/Tables.h"

struct HuffDecodeTable;

// One scan of the encoder: all MCUs, then the flush of the last byte.
struct FastEncodeJob {
  const uint8_t* row0 = nullptr;  // stream row 0 (the encoder's row order)
  ptrdiff_t stride = 0;           // from one stream row to the next, negative for picture order
  int width = 0;
  int height = 0;
  const uint16_t* lumDivisor = nullptr;
  const uint16_t* chromDivisor = nullptr;
  const HuffEncodeTable* dcLum = nullptr;
  const HuffEncodeTable* acLum = nullptr;
  const HuffEncodeTable* dcChrom = nullptr;
  const HuffEncodeTable* acChrom = nullptr;
  uint8_t* out = nullptr;      // first coded byte
  uint8_t* end = nullptr;      // end of the output area
  bool jpeg = true;            // JPEG: 0xFF stuffed, last byte padded with 1-bits; JPP: neither, 0-bits
  uint8_t* written = nullptr;  // on success: one past the last coded byte
};

// Codes the scan. False when a block cannot be coded or the output area is too small; the
// output is then incomplete and the caller codes the scan again with the reference code, which
// reports exactly where and how it fails.
bool FastEncodeScan(CodecPath path, FastEncodeJob& job);

// One scan of a decoder, for streams without restart intervals.
struct FastDecodeJob {
  const uint8_t* data = nullptr;  // first entropy-coded byte
  int32_t length = 0;             // bytes from data to the end of the input
  bool jpeg = true;               // JPEG: 0xFF 0x00 is 0xFF and a marker ends the data; JPP: raw bytes
  int width = 0;
  int height = 0;
  int mcuSize = 16;                      // 16: Y0 Y1 Y2 Y3 Cb Cr; 8: Y Cb Cr
  uint8_t* pixelRows = nullptr;          // bottom-up 24-bit rows
  bool topDown = false;                  // stream row y into memory row y (JPP) instead of height - 1 - y
  const uint16_t* lumDequant = nullptr;  // prescaled multipliers
  const uint16_t* chromDequant = nullptr;
  const HuffDecodeTable* dcLum = nullptr;
  const HuffDecodeTable* acLum = nullptr;
  const HuffDecodeTable* dcChrom = nullptr;
  const HuffDecodeTable* acChrom = nullptr;
};

// Decodes the whole scan into the bitmap; false, having done nothing, when no vector build of the
// path runs on this processor.
bool FastDecodeScan(CodecPath path, const FastDecodeJob& job);

namespace fast_sse2 {
bool EncodeScan(FastEncodeJob& job);
void DecodeScan(const FastDecodeJob& job);
}  // namespace fast_sse2
namespace fast_avx2 {
bool EncodeScan(FastEncodeJob& job);
void DecodeScan(const FastDecodeJob& job);
}  // namespace fast_avx2
