// CJpegEncoder: a 24-bit bottom-up bitmap to a complete baseline JPEG (JFIF) stream in memory.
//
// The stream: SOI, APP0 (JFIF 1.01, 300 dpi), DQT tables 0 and 1, SOF0 (Y 2 x 2 with table 0,
// Cb and Cr 1 x 1 with table 1), the four Annex K Huffman tables, SOS, one interleaved scan of
// 16 x 16 MCUs (Y0 Y1 Y2 Y3 Cb Cr) from the top row of the picture, EOI. The headers take
// kJpegHeaderSize bytes and depend only on the quality and the image size.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/EncoderCore.h"
#include "codec/Markers.h"
#include "codec/Tables.h"

namespace orvo {

inline constexpr int kJpegHeaderSize = 623;

// The largest stream Encode can produce for an image of this size (headers, the worst case of
// every block with every byte stuffed, the padding byte and EOI); 0 for a size Encode refuses.
// An output area of this size is always enough.
size_t MaxJpegStreamSize(int32_t width, int32_t height);

class CJpegEncoder : public CEncoderCore {
 public:
  uint8_t lumDqt[64];  // the scaled quantization values of the DQT segments, natural order
  uint8_t chromDqt[64];
  // BITS and HUFFVAL behind dcLumTable, acLumTable, dcChromTable and acChromTable, for DHT.
  HuffSpec dcLumSpec;
  HuffSpec acLumSpec;
  HuffSpec dcChromSpec;
  HuffSpec acChromSpec;

  // Builds every table for this quality; any value is accepted (0 counts as 1, above 100 as 100).
  explicit CJpegEncoder(uint16_t quality);
  CJpegEncoder(uint16_t quality, const CodecOptions& options) : CJpegEncoder(quality) { SetOptions(options); }

  // Encodes the bitmap whose bottom row starts at source (3 bytes per pixel, blue, green, red,
  // rows padded to a multiple of 4 bytes) into output, which holds capacity bytes. On success
  // stores the stream length in *outputLength and returns true. Returns false, leaving
  // *outputLength as it was, when
  //  - source, output or outputLength is null, width or height exceeds 65535, or capacity cannot
  //    hold the headers: nothing is written;
  //  - width, the row stride or height is not positive (a top-down bitmap has a negative height):
  //    the headers are written;
  //  - a block cannot be coded or the stream would not fit in capacity bytes (or in an int):
  //    the output holds a partial stream, never a byte past capacity.
  // The bytes of the area after the stream may be overwritten (the vector paths store eight
  // bytes at a time); the stream itself never depends on them.
  bool Encode(const uint8_t* source, uint8_t* output, int32_t imageWidth, int32_t imageHeight, int* outputLength,
              size_t capacity);
  // The same stream from rows made a band at a time, in picture order (stream row 0 the top row of
  // the picture), on one thread; the same results.
  bool Encode(const ScanBands& bands, uint8_t* output, int32_t imageWidth, int32_t imageHeight, int* outputLength,
              size_t capacity);

  // Marker segments, written at bitWriter.outCursor; the caller has checked the room for all of them.
  void WriteHeaders();
  void WriteSoi();
  void WriteApp0();
  void WriteDqt(int table);
  void WriteSof(uint8_t markerCode);
  void WriteDht(int tableClass, int tableId);
  void WriteSos();

 private:
  bool EncodeFrom(const uint8_t* source, const ScanBands* bands, uint8_t* output, int32_t imageWidth,
                  int32_t imageHeight, int* outputLength, size_t capacity);
  // EOI after the scan and the stream's length.
  bool FinishStream(uint8_t* output, int* outputLength);
  void PutByte(uint8_t byte) { *bitWriter.outCursor++ = byte; }
  void PutWord(uint16_t word) {
    PutByte(static_cast<uint8_t>(word >> 8));
    PutByte(static_cast<uint8_t>(word & 0xFF));
  }
  void PutMarker(uint8_t code) {
    PutByte(marker::kPrefix);
    PutByte(code);
  }
};

}  // namespace orvo
