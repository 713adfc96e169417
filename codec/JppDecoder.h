// CJppDecoder: OrvoJpegLib's reader of JPP streams: a six-byte header (width, height, quality,
// each 16-bit little-endian) and then the coded data of a baseline scan with every table implied:
// quantization tables from the quality, the standard Huffman tables of T.81 Annex K, 16 x 16 MCUs
// of Y0 Y1 Y2 Y3 Cb Cr, no byte stuffing, no markers. Rows come in the stream in the memory
// order of a bottom-up bitmap.
//
// Use: construct, ReadHeader, and only if it returned true allocate the bitmap from the width and
// height it gave and call Decode once with data + 6.
#pragma once

#include <cstdint>

#include "codec/DecoderCore.h"

namespace orvo {

class CJppDecoder : public CDecoderCore {
 public:
  static constexpr int kHeaderLength = 6;

  CJppDecoder() = default;
  explicit CJppDecoder(const CodecOptions& options) { SetOptions(options); }
  virtual ~CJppDecoder() = default;

  // Reads the header and builds the tables. *headerLength is always 6. True with *widthOut and
  // *heightOut set; false (no message, the two not written) for a zero size or a stream shorter
  // than its header.
  bool ReadHeader(const uint8_t* data, int32_t length, int* widthOut, int* heightOut, int* headerLength);
  // Decodes the stream into 24-bit rows (B, G, R, each row padded to 4 bytes), stream row y into
  // memory row y. False only for a null pointer; InputCut() then tells whether the stream ended
  // before the picture's data did.
  bool Decode(const uint8_t* entropyData, uint8_t* pixelRows);
  // The next MCU into 16 x 16 pixels (B, G, R; rows 48 bytes apart). Always true.
  bool DecodeMcu(uint8_t* pixels) override;

 protected:
  void FillBitBuffer() override;
  void InitTables();

  uint16_t quality = 0;
  uint16_t scale = 0;
};

}  // namespace orvo
