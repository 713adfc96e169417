#include "codec/ParallelEncode.h"

#include <vector>

#include "codec/BitStringJoin.h"
#include "codec/CodecScratch.h"
#include "codec/ColorConvert.h"
#include "codec/HuffmanEncoder.h"
#include "codec/McuGather.h"
#include "codec/StripPlan.h"
#include "codec/ThreadPool.h"

namespace orvo {

namespace {

// Room for one strip's bits: the worst case of every block, and the eight bytes the joiner and
// the vector coder may read or store past the last byte.
size_t StripCapacity(const RowRange& strip, int mcusPerRow) {
  const size_t mcus = static_cast<size_t>(strip.end - strip.begin) * static_cast<size_t>(mcusPerRow);
  return (mcus * kBlocksPerMcu * kMaxBitsPerBlock + 7) / 8 + 64;
}

// The predictors the one-thread coder holds after MCU row m: the quantized DC coefficients of the
// row's last MCU, block 3 for Y (the last luminance block coded), 4 for Cb and 5 for Cr. The AAN
// forward DCT's DC output is the sum of the 64 samples (both passes add their eight inputs).
void PredictorsAfterRow(const CEncoderCore& core, const ScanSource& source, int m, int32_t (&predictor)[3]) {
  const int lastColumn = (source.width + 15) / 16 - 1;
  uint8_t pixels[kMcuPixelBytes];
  GatherMcu(source.row0, source.stride, source.width, source.height, m, lastColumn, pixels);
  int32_t blocks[kBlocksPerMcu][64];
  ConvertMcu(core.ColorTables, pixels, blocks);
  for (int component = 0; component < 3; ++component) {
    const int b = component == 0 ? 3 : component + 3;
    int32_t coefficients[64] = {};
    for (int i = 0; i < 64; ++i) coefficients[0] += blocks[b][i];
    core.Quantize(coefficients, b);
    predictor[component] = coefficients[0];
  }
}

struct StripResult {
  size_t offset = 0;  // into the strips' buffer
  uint64_t bits = 0;
  bool coded = false;
};

// Codes MCU rows [strip.begin, strip.end) from the given predictors into [buffer, bufferEnd) as
// bits without stuffing; the last, partial byte is stored with its bits at the top.
bool CodeStrip(const CEncoderCore& core, const ScanSource& source, const RowRange& strip, const int32_t (&predictor)[3],
               uint8_t* buffer, uint8_t* bufferEnd, uint64_t* bits) {
  CEncoderCore coder = core;
  for (int c = 0; c < 3; ++c) coder.dcPred[c] = predictor[c];
  coder.bitWriter.Reset(buffer, bufferEnd, false);
  if (!coder.FastMcuRows(source, strip.begin, strip.end)) {
    for (int c = 0; c < 3; ++c) coder.dcPred[c] = predictor[c];
    coder.bitWriter.Reset(buffer, bufferEnd, false);
    if (!coder.EncodeMcuRows(source, strip.begin, strip.end)) return false;
  }
  const int pending = coder.bitWriter.bitCount;
  *bits = 8 * static_cast<uint64_t>(coder.bitWriter.outCursor - buffer) + static_cast<uint64_t>(pending);
  if (pending > 0) coder.bitWriter.PutByte(static_cast<uint8_t>(coder.bitWriter.bitBuffer >> 16));
  return !coder.bitWriter.overflow;
}

}  // namespace

bool ParallelEncodeScan(const CEncoderCore& core, const ScanSource& source, bool jpeg, int threads, CThreadPool& pool,
                        uint8_t* out, uint8_t* end, uint8_t** written) {
  const int mcuRows = (source.height + 15) / 16;
  const int mcuColumns = (source.width + 15) / 16;
  const std::vector<RowRange> strips = PlanStrips(mcuRows, mcuColumns, threads);
  if (strips.empty()) return false;
  const int count = static_cast<int>(strips.size());

  std::vector<StripResult> results(strips.size());
  size_t total = 0;
  for (int i = 0; i < count; ++i) {
    results[static_cast<size_t>(i)].offset = total;
    total += StripCapacity(strips[static_cast<size_t>(i)], mcuColumns);
  }
  // Uninitialised: only the pages the strips write are ever touched, and kept for the next encode.
  const CCodecScratch buffer(CCodecScratch::Use::EncoderStrips, total);
  if (!buffer.get()) return false;

  pool.Run(count, threads, [&](int i) {
    const RowRange& strip = strips[static_cast<size_t>(i)];
    StripResult& result = results[static_cast<size_t>(i)];
    int32_t predictor[3] = {0, 0, 0};
    if (strip.begin > 0) PredictorsAfterRow(core, source, strip.begin - 1, predictor);
    uint8_t* const begin = buffer.get() + result.offset;
    uint8_t* const stripEnd = begin + StripCapacity(strip, mcuColumns) - 8;
    result.coded = CodeStrip(core, source, strip, predictor, begin, stripEnd, &result.bits);
  });
  std::vector<CodedBits> strings(strips.size());
  for (size_t i = 0; i < strips.size(); ++i) {
    if (!results[i].coded) return false;
    strings[i].bytes = buffer.get() + results[i].offset;
    strings[i].bits = results[i].bits;
  }

  CBitStringJoiner joiner;
  joiner.Plan(std::move(strings), jpeg);
  pool.Run(count, threads, [&](int i) { joiner.CountStuffing(i); });
  const size_t length = joiner.Place();
  if (length > static_cast<size_t>(end - out)) return false;
  pool.Run(count, threads, [&](int i) { joiner.Write(i, out); });
  *written = out + length;
  return true;
}

}  // namespace orvo
