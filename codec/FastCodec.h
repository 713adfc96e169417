// The vectorised encoder and decoder loops. Each is built once per instruction set (FastSse2.cpp,
// FastSse41.cpp, FastAvx2.cpp, FastPortable.cpp) from FastCodec.inl (one file per stage); the encoders and decoders
// call them through the functions below, which pick the build for a CodecPath. Every loop computes exactly what the
// reference code computes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/CodecPath.h"
#include "codec/Tables.h"

namespace orvo {

struct HuffDecodeTable;

// MCU rows [firstRow, lastRow) of an encoder's scan, continuing from the given predictors and
// pending bits and handing them back for the next row; the last byte is not flushed.
struct FastEncodeJob {
  const uint8_t* row0 = nullptr;  // stream row 0 (the encoder's row order)
  ptrdiff_t stride = 0;           // from one stream row to the next, negative for picture order
  int width = 0;
  int height = 0;
  int firstRow = 0;
  int lastRow = 0;
  const uint16_t* lumDivisor = nullptr;
  const uint16_t* chromDivisor = nullptr;
  const HuffEncodeTable* dcLum = nullptr;
  const HuffEncodeTable* acLum = nullptr;
  const HuffEncodeTable* dcChrom = nullptr;
  const HuffEncodeTable* acChrom = nullptr;
  int32_t dcPred[3] = {0, 0, 0};  // in and out: Y, Cb, Cr
  // In and out: the pending bits as CBitWriter holds them (left-aligned below bit 24, 0..7 bits).
  uint32_t bitBuffer = 0;
  int32_t bitCount = 0;
  uint8_t* out = nullptr;  // in: the next coded byte; out: one past the last coded byte
  uint8_t* end = nullptr;  // end of the output area
  bool jpeg = true;        // JPEG: 0xFF stuffed; JPP: bytes as they are
};

// Codes the rows. False when a block cannot be coded or the output area is too small; the output
// and the job's state are then incomplete and the caller codes again with the reference code,
// which reports exactly where and how it fails.
bool FastEncodeScan(CodecPath path, FastEncodeJob& job);

// The bit reader of the vector decoders between two runs of MCU rows. It yields the bits of the
// reference readers: for JPEG the data with every 0xFF 0x00 taken as 0xFF, up to the first marker;
// for JPP every byte; after that 0-bits, which padBits counts.
struct FastReaderState {
  const uint8_t* cursor = nullptr;  // next byte
  const uint8_t* end = nullptr;     // end of the input
  uint64_t accumulator = 0;         // the low `bits` bits are unread, the next one the highest
  int bits = 0;
  bool stopped = false;  // at a marker: no more data
  uint64_t padBits = 0;  // 0-bits supplied past the data; more than `bits` means some were used
};

// The entropy-coded data of one restart interval: from the byte after its RSTn (or the scan's
// start) to the marker that ends it (for the last one, the end of the input).
struct FastInterval {
  const uint8_t* begin = nullptr;
  const uint8_t* end = nullptr;
};

// MCU rows [firstRow, lastRow) of a decoder's scan, continuing from the reader and the predictors
// and handing them on to the next rows.
struct FastDecodeJob {
  FastReaderState* reader = nullptr;  // in and out
  int32_t dcPred[3] = {0, 0, 0};      // in and out: Y, Cb, Cr
  bool jpeg = true;                   // JPEG: 0xFF 0x00 is 0xFF and a marker ends the data; JPP: raw bytes
  int width = 0;
  int height = 0;
  int firstRow = 0;
  int lastRow = 0;
  int firstColumn = 0;  // the first MCU of firstRow
  int endColumn = 0;    // row lastRow - 1 ends before this MCU; 0: at the row's end
  // A stream with restart intervals (T.81 E.2.4), its markers in order: after restartsToGo MCUs,
  // and then every restartInterval MCUs, the predictors are 0 again and the reader starts on the
  // data of intervals[nextInterval++]. 0: no restart intervals.
  int restartInterval = 0;
  int restartsToGo = 0;
  const FastInterval* intervals = nullptr;
  int nextInterval = 0;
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

// Decodes the rows into the bitmap; false, having done nothing, when no vector build of the path
// runs on this processor.
bool FastDecodeScan(CodecPath path, FastDecodeJob& job);

namespace fast_sse2 {
bool EncodeScan(FastEncodeJob& job);
void DecodeScan(FastDecodeJob& job);
}  // namespace fast_sse2
namespace fast_sse41 {
bool EncodeScan(FastEncodeJob& job);
void DecodeScan(FastDecodeJob& job);
}  // namespace fast_sse41
namespace fast_avx2 {
bool EncodeScan(FastEncodeJob& job);
void DecodeScan(FastDecodeJob& job);
}  // namespace fast_avx2
namespace fast_portable {
bool EncodeScan(FastEncodeJob& job);
void DecodeScan(FastDecodeJob& job);
}  // namespace fast_portable

}  // namespace orvo
