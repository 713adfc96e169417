// What OrvoJpegLib's JPEG and JPP decoders share: the tables built when a header has been read,
// Huffman symbol and coefficient-block decoding, the dequantizing inverse DCT and the YCbCr to
// BGR conversion of one MCU, and the MCU loop over the scan. The two decoders differ in their
// headers, their bit readers (FillBitBuffer), the restart step of DecodeMcu and the row order.
//
// Pipeline of one MCU: DecodeBlock (Huffman, T.81 F.2.2) -> InverseDct (with dequantization)
// -> ConvertMcuToBgr (chroma replicated over 2 x 2 pixels in the 16 x 16 layout).
#pragma once

#include <cstdint>

#include "codec/CodecOptions.h"
#include "codec/CodecPath.h"
#include "codec/CodecStatus.h"
#include "codec/DecodedRows.h"
#include "codec/FastCodec.h"
#include "codec/HuffmanDecoder.h"

namespace orvo {

class CDecoderCore {
 public:
  // Buffers of one MCU, held by the caller of the MCU decoding.
  static constexpr int kMaxBlocksPerMcu = 6;
  static constexpr int kMaxMcuSize = 16;
  static constexpr int kSampleBufferSize = kMaxBlocksPerMcu * 64;
  static constexpr int kPixelBufferSize = kMaxMcuSize * kMaxMcuSize * 3;

  // Which implementation decodes the scan; every path gives the same pixels.
  CodecPath codecPath = DefaultCodecPath();
  // Told which rows of the bitmap are final as Decode goes (unset: nothing is told).
  DecodedRowsHook decodedRows;

  // The path, thread count and pool of this object, before Decode; without them the process's.
  void SetOptions(const CodecOptions& options) {
    codecPath = options.path;
    codecThreads = options.threads;
    codecPool = options.pool;
  }
  CodecOptions Options() const { return {codecPath, codecThreads, codecPool}; }

  // Table builders, run once per object after the header.
  void BuildRangeLimitTable();
  void BuildYccTables();
  // Quantization steps (natural order) to the inverse DCT's multipliers, in place.
  static void BuildDequantTable(uint16_t (&table)[64]);

  // Huffman decoding of the next symbol: 8-bit look-ahead, else the bit-by-bit search from
  // `length` bits (1 or 9).
  int DecodeHuffman(const HuffDecodeTable& table);
  int DecodeHuffmanSlow(const HuffDecodeTable& table, int length);
  // Block `blockIndex` of the current MCU into `coefficients` (quantized, natural order).
  void DecodeBlock(int16_t (&coefficients)[64], int blockIndex);
  // Dequantizes and transforms one block into 8 rows of 8 samples at `out`.
  void InverseDct(const int16_t (&coefficients)[64], uint8_t* out, int blockIndex) const;
  // The MCU's blocks (sample buffer, 64 bytes per block) to mcuSize x mcuSize pixels B, G, R.
  void ConvertMcuToBgr(const uint8_t* samples, uint8_t* pixels) const;
  // The next MCU of the scan into mcuSize x mcuSize pixels (B, G, R; rows mcuSize * 3 apart).
  virtual bool DecodeMcu(uint8_t* pixels) = 0;

  // After Decode: true when the picture needed data the input did not hold, that is when some
  // MCU used bits the reader made up past the end of the data or past a marker that ended it
  // (for JPEG any marker but a restart marker of a stream with restart intervals; what those
  // cost is a lost interval, not a cut). The bits that pad the last byte are never used.
  bool InputCut() const { return inputCut; }
  // With InputCut(): true when the data ran out at a marker, not at the end of the input, so the
  // input may be whole in length (a marker inside the scan, or damaged codes that read on to EOI).
  bool InputCutAtMarker() const { return inputCut && cutAtMarker; }
  // After ReadHeader: the notes met on the way and the refusal, if any, in the order met.
  const CodecReport& Report() const { return report; }

  int McuRows() const { return (height + mcuSize - 1) / mcuSize; }
  // After ReadHeader: the fewest bits the coded data of the whole picture can take (every MCU at
  // its shortest: each block's shortest DC code with its magnitude bits and shortest AC code with
  // its). Data of fewer bits cannot hold the picture: it ends before the picture does.
  uint64_t FewestScanBits() const;

  // A scan decoded in ranges of MCU rows: StartScan with the first entropy-coded byte, the rows
  // in order (DecodeMcuRows, FastMcuRows), then EndScan, with the vector reader if the last rows
  // were decoded with it, for InputCut(). Decode does all of this for the whole scan.
  void StartScan(const uint8_t* entropyData);
  void EndScan() {
    CheckInputCut();
    FindCutMarker();
  }
  void EndScan(const FastReaderState& reader) {
    if (reader.padBits > static_cast<uint64_t>(reader.bits)) inputCut = true;
    FindCutMarker();
  }

  // MCU rows [firstRow, lastRow) of the scan with the reference code, continuing from the bit
  // reader and the predictors as they stand: stream row y into memory row y (topDown) or
  // height - 1 - y of the bottom-up bitmap at pixelRows.
  void DecodeMcuRows(uint8_t* pixelRows, bool topDown, int firstRow, int lastRow);
  // The same rows with the vector code of codecPath and its own reader, which starts from `reader`
  // and is left there for the next rows (StartFastReader turns a reference reader that has met no
  // marker into one; there is no way back). False, having done nothing, when codecPath is Reference or no vector
  // build of it runs here. Streams without restart intervals only.
  bool FastMcuRows(uint8_t* pixelRows, bool jpeg, bool topDown, int firstRow, int lastRow, FastReaderState& reader);
  FastReaderState StartFastReader() const;
  // A vector-code job of this decoder's tables, size, layout and bitmap for all MCU rows, its
  // reader and predictors not set.
  FastDecodeJob FastJob(uint8_t* pixelRows, bool jpeg, bool topDown) const;

 protected:
  CDecoderCore() = default;
  ~CDecoderCore() = default;
  CDecoderCore(const CDecoderCore&) = delete;
  CDecoderCore& operator=(const CDecoderCore&) = delete;

  // Tops bitBuffer up to at least 25 bits. Past the last data bit (at a marker or at the end of
  // the data) the reader supplies 0-bits, so a read never runs dry.
  virtual void FillBitBuffer() = 0;
  // Takes s (0..16) bits, the first of them the most significant.
  uint32_t GetBits(int s);
  // The value of s magnitude bits (EXTEND, T.81 Figure F.12).
  int32_t ReceiveExtend(int s);
  // Blocks 0..blocksPerMcu - 1 of the next MCU, each through the inverse DCT into `samples`. As
  // the IJG library does, once an interval (without restart markers, the whole scan) has needed
  // bits its data did not hold, its remaining MCUs have no coefficients: flat mid-grey instead of
  // a pattern made from 0-bits.
  void DecodeMcuBlocks(uint8_t* samples);
  // Whether the current interval's data has run out: made-up bits were used.
  bool IntervalLost() const { return intervalLost || madeUpBits > static_cast<uint64_t>(bitCount); }
  // After a cut: whether the data ran out at a marker (JPEG); sets cutAtMarker.
  virtual void FindCutMarker() {}
  // The whole scan of both decoders from entropyData (bytesLeft bytes): the vector code when
  // vectorAllowed and it runs here, else the reference loop; a JPEG scan with restart intervals
  // of restartInterval MCUs (not vectorAllowed) on several threads when its markers allow.
  // False only for a null pointer.
  bool DecodeScan(const uint8_t* entropyData, uint8_t* pixelRows, bool jpeg, bool topDown, bool vectorAllowed,
                  int restartInterval = 0);
  // At the end of the scan or of a restart interval, before the bits left in the reader are
  // dropped: whether the MCUs since the last check used made-up bits (InputCut).
  void CheckInputCut() {
    if (padBits > static_cast<uint64_t>(bitCount)) inputCut = true;
    padBits = 0;
  }

  uint8_t rangeLimit[1408];
  int32_t crToR[256];
  int32_t crToG[256];
  int32_t cbToB[256];
  int32_t cbToG[256];
  uint16_t lumDequant[64];
  uint16_t chromDequant[64];
  HuffDecodeTable dcLumTable;
  HuffDecodeTable acLumTable;
  HuffDecodeTable dcChromTable;
  HuffDecodeTable acChromTable;
  uint16_t width = 0;
  uint16_t height = 0;
  uint16_t mcuSize = 16;
  uint16_t blocksPerMcu = 6;
  int32_t dcPred[3];
  int32_t bitCount = 0;
  uint32_t bitBuffer = 0;
  int32_t bytesLeft = 0;
  const uint8_t* inCursor = nullptr;
  // The scan's entropy-coded data as StartScan found it.
  const uint8_t* scanData = nullptr;
  int32_t scanLength = 0;
  // 0-bits the reader supplied since the last CheckInputCut where the input held no data for it
  // (always the newest bits of the reservoir, so more of them than bitCount were used).
  uint64_t padBits = 0;
  // 0-bits the reader supplied since the interval began, whatever ended its data; more of them than
  // bitCount means the interval's data has run out.
  uint64_t madeUpBits = 0;
  // The interval ran out of data before its restart marker was reached and no marker was consumed
  // since: the intervals go on empty until one is.
  bool intervalLost = false;
  bool inputCut = false;
  bool cutAtMarker = false;
  CodecReport report;
  // The rest of the options (see SetOptions).
  int codecThreads = 0;
  CThreadPool* codecPool = nullptr;
};

}  // namespace orvo
