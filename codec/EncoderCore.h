// What the two encoders share: tables built from the quality, the coder state, and the per-MCU
// pipeline (colour conversion, forward DCT, quantization, Huffman coding).
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/BitWriter.h"
#include "codec/CodecOptions.h"
#include "codec/CodecPath.h"
#include "codec/CodecStatus.h"
#include "codec/ColorConvert.h"
#include "codec/McuGather.h"
#include "codec/Tables.h"

namespace orvo {

// Streams hold width and height in 16 bits.
inline constexpr int32_t kMaxImageDimension = 65535;

// Number of MCUs of a width x height picture, 0 for a size the encoders refuse.
size_t McuCount(int32_t width, int32_t height);

// The source rows of one scan in the encoder's row order: stream row y starts at row0 + y * stride.
// JPEG takes a bottom-up bitmap in picture order (row0 the top row, a negative stride), JPP in
// memory order.
struct ScanSource {
  const uint8_t* row0 = nullptr;
  ptrdiff_t stride = 0;
  int width = 0;
  int height = 0;

  int McuRows() const { return (height + 15) / 16; }
  int McuColumns() const { return (width + 15) / 16; }
};

// The rows of a scan made a band at a time by the caller, for pictures held in another form than
// 24-bit rows: fill(context, firstRow, count, buffer) writes stream rows [firstRow, firstRow +
// count) as 24-bit rows (B, G, R, RowStride apart) at buffer, which holds bandRows of them.
// bandRows is a positive multiple of 16, so that every band but the last is whole MCU rows.
struct ScanBands {
  void (*fill)(const void* context, int firstRow, int count, uint8_t* buffer) = nullptr;
  const void* context = nullptr;
  uint8_t* buffer = nullptr;
  int bandRows = 16;
};

class CEncoderCore {
 public:
  uint16_t quality;    // as given to the constructor; 0 and values above 100 stay unchanged
  uint16_t scale = 0;  // the percentage scale factor S of the quality rule
  int32_t ColorTables[kColorTableCount][256];
  uint16_t lumDivisor[64];  // natural order
  uint16_t chromDivisor[64];
  HuffEncodeTable dcLumTable;
  HuffEncodeTable acLumTable;
  HuffEncodeTable dcChromTable;
  HuffEncodeTable acChromTable;
  uint16_t width = 0;
  uint16_t height = 0;
  int32_t dcPred[3] = {0, 0, 0};  // Y (shared by the four luminance blocks), Cb, Cr
  CBitWriter bitWriter;           // bitBuffer, bitCount and the output position
  // Which implementation codes the MCUs; every path writes the same bytes.
  CodecPath codecPath = DefaultCodecPath();

  // The path, thread count and pool of this object, before Encode; without them the process's.
  void SetOptions(const CodecOptions& options) {
    codecPath = options.path;
    codecThreads = options.threads;
    codecPool = options.pool;
  }
  CodecOptions Options() const { return {codecPath, codecThreads, codecPool}; }

  // Divides a DCT block in place: blocks 0..3 by lumDivisor, 4 and 5 by chromDivisor.
  void Quantize(int32_t* coefficients, int blockIndex) const;
  // Codes one quantized block with the tables and predictor of its component.
  bool EncodeBlock(const int32_t* coefficients, int blockIndex);
  // Converts, transforms, quantizes and codes the six blocks of one gathered MCU. Fails as soon as
  // one block cannot be coded or the output area is full.
  bool EncodeMcu(const uint8_t* mcuPixels);

  // Clears the predictors and the bit accumulator and points the output at [begin, end).
  void StartScan(uint8_t* begin, uint8_t* end, bool stuffing);

  // The whole scan of both encoders: StartScan on [begin, end), every MCU row, then the padded
  // last byte (JPEG: 1-bits, stuffed; JPP: 0-bits). The vector code of codecPath runs first; when
  // it cannot finish, the scan is coded again by the reference loop, which fails in its own way.
  // bitWriter.outCursor ends after the last coded byte written. False when a block cannot be
  // coded or the output area is too small.
  bool EncodeScan(const ScanSource& source, uint8_t* begin, uint8_t* end, bool jpeg);
  // The same scan from rows made a band at a time (one thread): the bytes of EncodeScan on the
  // whole picture, with no second whole picture held.
  bool EncodeScanInBands(const ScanBands& bands, int imageWidth, int imageHeight, uint8_t* begin, uint8_t* end,
                         bool jpeg);

  // MCU rows [firstRow, lastRow) of the scan, each from its left MCU, continuing from dcPred and
  // bitWriter as they stand and leaving them as the next row needs them; no flush. A range of
  // rows thus codes exactly the bits that the same rows give inside the whole scan.
  //  - EncodeMcuRows: the reference pipeline (GatherMcu, EncodeMcu).
  //  - FastMcuRows: the vector code of codecPath; false when codecPath is Reference or the code
  //    could not finish (a block without code, output area too small), and dcPred and bitWriter
  //    are then not reliable.
  bool EncodeMcuRows(const ScanSource& source, int firstRow, int lastRow);
  bool FastMcuRows(const ScanSource& source, int firstRow, int lastRow);

  // After Encode: ok, or why it failed (encodeRefused, noPicture, outputFull).
  CodecStatus Status() const { return status; }

 protected:
  explicit CEncoderCore(uint16_t encoderQuality) : quality(encoderQuality) {}

  // The status of an Encode that returned `coded`, told from its arguments: the refusals are
  // those Encode checks before coding (pointers, sizes); an area too small for the headers or
  // the stream is outputFull, which a larger area mends.
  static CodecStatus EncodeStatus(bool coded, bool havePointers, int32_t width, int32_t height, size_t capacity,
                                  size_t headerSize);

  CodecStatus status = CodecStatus::ok;
  // The rest of the options (see SetOptions).
  int codecThreads = 0;
  CThreadPool* codecPool = nullptr;

  // Builds the tables of the quality in the order colour, quantization, Huffman (DC lum, AC lum,
  // DC chrom, AC chrom). lumDqt and chromDqt receive the DQT values when not null.
  void BuildTables(uint8_t* lumDqt, uint8_t* chromDqt);
};

}  // namespace orvo
