// CJpegDecoder: OrvoJpegLib's reader of baseline, Huffman-coded, three-component YCbCr JPEG files
// held whole in memory, with luma sampled 2 x 2 (16 x 16 MCUs of Y0 Y1 Y2 Y3 Cb Cr) or 1 x 1
// (8 x 8 MCUs of Y Cb Cr) and chroma 1 x 1, one interleaved scan, optional restart intervals.
//
// Use: construct, ReadHeader, and only if it returned true allocate the bitmap from the width and
// height it gave and call Decode once with data + headerLength.
#pragma once

#include <cstdint>

#include "codec/DecoderCore.h"

namespace orvo {

// One component of the frame header (T.81 B.2.2).
struct FrameComponent {
  int32_t id;          // Ci
  int32_t index;       // position in the frame header
  int32_t hSamp;       // Hi
  int32_t vSamp;       // Vi
  int32_t quantTable;  // Tqi
};

class CJpegDecoder : public CDecoderCore {
 public:
  CJpegDecoder() = default;
  explicit CJpegDecoder(const CodecOptions& options) { SetOptions(options); }
  virtual ~CJpegDecoder() = default;

  // Walks the markers from SOI to the first scan header and builds the decoding tables. On success
  // *widthOut and *heightOut hold the picture size and *headerLength the offset of the first
  // entropy-coded byte. On failure returns false; the outputs are then not reliable.
  bool ReadHeader(const uint8_t* data, int32_t length, int* widthOut, int* heightOut, int* headerLength);
  // Decodes the scan into bottom-up 24-bit rows (B, G, R, each row padded to 4 bytes). False only
  // for a null pointer; damaged data gives a wrong picture, never an early stop, and InputCut()
  // then tells whether the data ended before the picture's did.
  bool Decode(const uint8_t* entropyData, uint8_t* pixelRows);

  // The next MCU of the scan into mcuSize x mcuSize pixels (B, G, R; rows mcuSize * 3 apart),
  // after the restart marker when an interval ends. Always true.
  bool DecodeMcu(uint8_t* pixels) override;
  // At an interval boundary: finds the marker that ends the interval's data and consumes it when
  // it is the expected RSTn; a wrong one resynchronises the intervals by its number, so that the
  // data after it lands in its own interval. True when a marker was consumed.
  bool ProcessRestart();
  // The marker at inCursor: its code (the byte after 0xFF) or -1 when no 0xFF stands there. Fill
  // bytes are not skipped.
  int NextMarker();

 protected:
  void FillBitBuffer() override;
  void FindCutMarker() override;
  // The next byte of entropy-coded data, or -1 at a marker (then pendingMarker) or the end.
  int NextDataByte();

  bool ParseMarkers(const uint8_t* data, int* widthOut, int* heightOut, int* headerLength);
  bool ReadSof();
  bool ReadDht();
  bool ReadDqt();
  bool ReadDri();
  bool ReadSos();
  bool SkipSegment();
  void InitTables();
  // The layout this decoder is built for: three components, Y 1 x 1 or 2 x 2, chroma 1 x 1,
  // 8-bit samples, the fixed table assignment, one interleaved scan, all tables defined.
  bool MatchesFixedLayout() const;

  // Header reading: every read first checks that the bytes are there (bytesLeft counts the bytes
  // from inCursor to the end of the file while the header is parsed).
  bool Have(int32_t count) const { return count <= bytesLeft; }
  uint8_t TakeByte();
  uint16_t TakeWord();  // big-endian

  int32_t precision = 0;
  int32_t componentCount = 0;
  int32_t restartInterval = 0;
  int32_t restartsToGo = 0;
  int32_t pendingMarker = 0;
  int32_t nextRestartNumber = 0;
  FrameComponent components[3] = {};

  // What the scan header and the table segments said, for MatchesFixedLayout.
  int32_t scanComponentCount = 0;
  int32_t scanSelector[3] = {};  // Csj
  int32_t scanTables[3] = {};    // Tdj << 4 | Taj
  int32_t spectralStart = 0;     // Ss
  int32_t spectralEnd = 0;       // Se
  int32_t approximation = 0;     // Ah << 4 | Al
  bool lumQuantDefined = false;
  bool chromQuantDefined = false;
  bool dcLumDefined = false;
  bool acLumDefined = false;
  bool dcChromDefined = false;
  bool acChromDefined = false;
};

}  // namespace orvo
