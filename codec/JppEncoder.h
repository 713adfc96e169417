// CJppEncoder: a 24-bit bottom-up bitmap to a JPP stream.
//
// A JPP stream is six bytes, width, height and quality (16-bit little-endian each), followed by
// the coded data of a baseline JPEG scan with everything a JPEG file would announce implied: the
// Annex K tables scaled by that quality, the four Annex K Huffman tables, 16 x 16 MCUs of
// Y0 Y1 Y2 Y3 Cb Cr. The MCU rows follow the bitmap's memory order (the bottom of the picture
// first); 0xFF bytes are not stuffed, the last byte is padded with 0-bits, and nothing follows it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/EncoderCore.h"

namespace orvo {

inline constexpr int kJppHeaderSize = 6;

// The largest stream Encode can produce for an image of this size (header, the worst case of
// every block, the padding byte); 0 for a size Encode refuses.
size_t MaxJppStreamSize(int32_t width, int32_t height);

class CJppEncoder : public CEncoderCore {
 public:
  // Builds the tables for this quality; the quality goes into the header unchanged.
  explicit CJppEncoder(uint16_t quality);
  CJppEncoder(uint16_t quality, const CodecOptions& options) : CJppEncoder(quality) { SetOptions(options); }

  // Encodes the bitmap whose bottom row starts at source (3 bytes per pixel, blue, green, red,
  // rows padded to a multiple of 4 bytes) into output, which holds capacity bytes. *outputLength
  // follows the stream as it grows. Returns false when
  //  - source, output or outputLength is null, width or height exceeds 65535, or capacity cannot
  //    hold the header: nothing is written and *outputLength is left as it was;
  //  - width, the row stride or height is not positive: the header is written, length 6;
  //  - a block cannot be coded or the stream would not fit in capacity bytes (or in an int):
  //    the output holds a partial stream, never a byte past capacity.
  // The bytes of the area after the stream may be overwritten (the vector paths store eight
  // bytes at a time); the stream itself never depends on them.
  bool Encode(const uint8_t* source, uint8_t* output, int32_t imageWidth, int32_t imageHeight, int* outputLength,
              size_t capacity);

  // Codes one gathered MCU at output + *outputLength (where the stream ends) and adds the bytes
  // written to *outputLength.
  bool EncodeMcu(const uint8_t* mcuPixels, int* outputLength);
  // The same stream from rows made a band at a time, in memory order (stream row 0 the bottom row
  // of the bitmap), on one thread; the same results.
  bool Encode(const ScanBands& bands, uint8_t* output, int32_t imageWidth, int32_t imageHeight, int* outputLength,
              size_t capacity);

 private:
  bool EncodeFrom(const uint8_t* source, const ScanBands* bands, uint8_t* output, int32_t imageWidth,
                  int32_t imageHeight, int* outputLength, size_t capacity);
};

}  // namespace orvo
