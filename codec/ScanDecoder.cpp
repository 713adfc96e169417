// The MCU loop of both decoders: MCU rows in stream order, MCUs from the left, each decoded and
// copied into the bitmap's rows; the vector code where it runs, else the reference code.

#include <cstring>

#include "codec/DecoderCore.h"
#include "codec/ParallelDecode.h"

namespace orvo {

namespace {

// With a caller told of final rows, a scan on one thread is decoded in runs of MCU rows of about
// this many bitmap bytes, each told when done, so that the caller's work on them (a write) can
// go on beside the decode and finds them still in the cache.
constexpr size_t kToldBytes = size_t{1} << 20;

}  // namespace

bool CDecoderCore::DecodeScan(const uint8_t* entropyData, uint8_t* pixelRows, bool jpeg, bool topDown,
                              bool vectorAllowed, int restartInterval) {
  if (entropyData == nullptr || pixelRows == nullptr) return false;
  StartScan(entropyData);
  const int mcuRows = McuRows();
  const CodecOptions options = Options();
  const int threads = options.Threads();
  if (restartInterval != 0) {
    if (threads > 1 && bitCount == 0 &&
        ParallelDecodeRestartScan(codecPath, FastJob(pixelRows, jpeg, topDown), restartInterval, entropyData,
                                  static_cast<size_t>(bytesLeft > 0 ? bytesLeft : 0), threads, options.Pool(),
                                  &inputCut)) {
      FindCutMarker();
      decodedRows.TellMcuRows(0, mcuRows, mcuSize, height, topDown);
      return true;
    }
  }
  if (vectorAllowed) {
    if (threads > 1 && bitCount == 0 &&
        ParallelDecodeScan(codecPath, FastJob(pixelRows, jpeg, topDown), entropyData,
                           static_cast<size_t>(bytesLeft > 0 ? bytesLeft : 0), threads, options.Pool(), &inputCut,
                           decodedRows)) {
      FindCutMarker();
      return true;
    }
  }
  // One thread: the whole scan at once, or in runs of rows told one by one.
  const size_t stride = static_cast<size_t>((3 * width + 3) / 4) * 4;
  const size_t mcuRowBytes = stride * mcuSize;
  const int run = !decodedRows.Set()          ? mcuRows
                  : mcuRowBytes >= kToldBytes ? 1
                                              : static_cast<int>(kToldBytes / mcuRowBytes);
  if (vectorAllowed) {
    FastReaderState reader = StartFastReader();
    if (FastMcuRows(pixelRows, jpeg, topDown, 0, run < mcuRows ? run : mcuRows, reader)) {
      decodedRows.TellMcuRows(0, run, mcuSize, height, topDown);
      for (int first = run; first < mcuRows; first += run) {
        const int end = mcuRows - first > run ? first + run : mcuRows;
        FastMcuRows(pixelRows, jpeg, topDown, first, end, reader);
        decodedRows.TellMcuRows(first, end, mcuSize, height, topDown);
      }
      EndScan(reader);
      return true;
    }
  }
  for (int first = 0; first < mcuRows; first += run) {
    const int end = mcuRows - first > run ? first + run : mcuRows;
    DecodeMcuRows(pixelRows, topDown, first, end);
    decodedRows.TellMcuRows(first, end, mcuSize, height, topDown);
  }
  EndScan();
  return true;
}

void CDecoderCore::StartScan(const uint8_t* entropyData) {
  inCursor = entropyData;
  scanData = entropyData;
  scanLength = bytesLeft > 0 ? bytesLeft : 0;
  padBits = 0;
  madeUpBits = 0;
  intervalLost = false;
  inputCut = false;
  cutAtMarker = false;
}

void CDecoderCore::DecodeMcuBlocks(uint8_t* samples) {
  int16_t coefficients[64];
  const bool lost = IntervalLost();
  for (int i = 0; i < blocksPerMcu; ++i) {
    if (lost) {
      for (int16_t& c : coefficients) c = 0;
    } else {
      DecodeBlock(coefficients, i);
    }
    InverseDct(coefficients, samples + 64 * i, i);
  }
}

void CDecoderCore::DecodeMcuRows(uint8_t* pixelRows, bool topDown, int firstRow, int lastRow) {
  const int n = mcuSize;
  const int mcusAcross = (width + n - 1) / n;
  // Rows are padded to a multiple of four bytes: width 5 gives 15 bytes of pixels and a stride of
  // 16.
  const size_t stride = static_cast<size_t>((3 * width + 3) / 4) * 4;
  uint8_t pixels[kPixelBufferSize];
  for (int r = firstRow; r < lastRow; ++r) {
    const int rows = height - r * n < n ? height - r * n : n;
    for (int c = 0; c < mcusAcross; ++c) {
      DecodeMcu(pixels);
      // The parts of the right and bottom MCUs outside the picture are dropped; the padding at the
      // end of each bitmap row is never written.
      const int columns = width - c * n < n ? width - c * n : n;
      for (int k = 0; k < rows; ++k) {
        const int y = r * n + k;
        const int memoryRow = topDown ? y : height - 1 - y;
        uint8_t* target = pixelRows + static_cast<size_t>(memoryRow) * stride + static_cast<size_t>(3 * c * n);
        std::memcpy(target, pixels + k * n * 3, static_cast<size_t>(3 * columns));
      }
    }
  }
}

FastReaderState CDecoderCore::StartFastReader() const {
  FastReaderState reader;
  reader.cursor = inCursor;
  reader.end = inCursor + (bytesLeft > 0 ? bytesLeft : 0);
  // Keeps the low bitCount bits, 5 giving the mask 31; shifting by 32 would be undefined, hence
  // the separate case.
  reader.accumulator = bitCount > 0 ? bitBuffer & (bitCount >= 32 ? ~0u : (1u << bitCount) - 1) : 0;
  reader.bits = bitCount > 0 ? bitCount : 0;
  reader.stopped = false;
  // Without restart intervals every made-up bit counts as padding, so the vector reader's test
  // of a lost interval (padBits above bits) is the reference's.
  reader.padBits = padBits;
  return reader;
}

// Predictors come back from the job only on success, so a failed call leaves dcPred unchanged for
// the reference code.
bool CDecoderCore::FastMcuRows(uint8_t* pixelRows, bool jpeg, bool topDown, int firstRow, int lastRow,
                               FastReaderState& reader) {
  if (codecPath == CodecPath::Reference) return false;
  FastDecodeJob job = FastJob(pixelRows, jpeg, topDown);
  job.reader = &reader;
  for (int c = 0; c < 3; ++c) job.dcPred[c] = dcPred[c];
  job.firstRow = firstRow;
  job.lastRow = lastRow;
  if (!FastDecodeScan(codecPath, job)) return false;
  for (int c = 0; c < 3; ++c) dcPred[c] = job.dcPred[c];
  return true;
}

// Leaves reader and dcPred for the caller to fill. The job points at this object's tables, so it
// must not outlive it.
FastDecodeJob CDecoderCore::FastJob(uint8_t* pixelRows, bool jpeg, bool topDown) const {
  FastDecodeJob job;
  job.jpeg = jpeg;
  job.width = width;
  job.height = height;
  job.firstRow = 0;
  job.lastRow = McuRows();
  job.mcuSize = mcuSize;
  job.pixelRows = pixelRows;
  job.topDown = topDown;
  job.lumDequant = lumDequant;
  job.chromDequant = chromDequant;
  job.dcLum = &dcLumTable;
  job.acLum = &acLumTable;
  job.dcChrom = &dcChromTable;
  job.acChrom = &acChromTable;
  return job;
}

}  // namespace orvo
