#include "codec/ParallelDecode.h"

#include <algorithm>
#include <vector>

#include "codec/CodecThreads.h"
#include "codec/RestartIntervals.h"
#include "codec/ScanBits.h"
#include "codec/StripStartFinder.h"
#include "codec/ThreadPool.h"

namespace orvo {

namespace {

// Finding the strips' starts walks every Huffman code once more, at about 0.45 of a decode's cost
// (measured on 12 and 48 MP photographs), and the threads then fault the fresh bitmap's pages in
// at once, each fault slower than on one thread: two threads gained nothing on either picture
// (measured 26 ms against 25 at 12 MP), three do.
constexpr int kMinDecodeThreads = 3;
// Restart intervals need no walk: two threads gain.
constexpr int kMinRestartThreads = 2;
// Groups of restart intervals per thread: a few, so that a thread that finishes early takes another.
constexpr int kGroupsPerThread = 4;

// A reader of the plain bit string from `start` on (0-bits after its end, counted as padding).
FastReaderState ReaderAt(const uint8_t* bits, uint64_t length, uint64_t start) {
  FastReaderState reader;
  const uint64_t byte = start >> 3;
  const int skip = static_cast<int>(start & 7);
  reader.end = bits + length;
  reader.stopped = false;
  if (byte < length) {
    reader.cursor = bits + byte + 1;
    reader.bits = 8 - skip;
    reader.accumulator = bits[byte] & ((1u << reader.bits) - 1);
    reader.padBits = 0;
  } else {
    // The strip begins in the 0-bits after the data: the reader has nothing left to read.
    reader.cursor = reader.end;
    reader.bits = 0;
    reader.accumulator = 0;
    reader.padBits = 8 * (byte - length) + static_cast<uint64_t>(skip);
  }
  return reader;
}

// Touches the pages of part `part` of `parts` of the bitmap's rows, each at a pixel byte that the
// decode overwrites later (it writes every pixel, damaged data or not). A fresh bitmap's pages are
// zeroed at their first touch, a (huge) page at a time by the thread that touches it: done here,
// while the other threads walk codes, rather than when every thread writes pixels at once and
// waits on the pages. The strips are decoded only after every touch.
void TouchBitmapPart(const FastDecodeJob& job, int part, int parts) {
  constexpr size_t kPage = 4096;
  constexpr size_t kHugePage = size_t{2} << 20;
  const size_t stride = static_cast<size_t>((3 * job.width + 3) / 4) * 4;
  const size_t rowBytes = static_cast<size_t>(3 * job.width);
  const size_t total = stride * static_cast<size_t>(job.height);
  const uintptr_t base = reinterpret_cast<uintptr_t>(job.pixelRows);
  // Parts of whole 2 MB blocks (a huge page each where the bitmap has them), so that no two
  // threads fault on one huge page and one waits for the other's zeroing.
  const size_t firstPage = base / kPage;
  const size_t pages = (base + total - 1) / kPage - firstPage + 1;
  const size_t firstBlock = base / kHugePage;
  const size_t blocks = (base + total - 1) / kHugePage - firstBlock + 1;
  const auto pageOfBlock = [&](size_t block) {
    if (block == 0) return size_t{0};
    return std::min(pages, (firstBlock + block) * (kHugePage / kPage) - firstPage);
  };
  const size_t begin = pageOfBlock(blocks * static_cast<size_t>(part) / static_cast<size_t>(parts));
  const size_t end = pageOfBlock(blocks * static_cast<size_t>(part + 1) / static_cast<size_t>(parts));
  volatile uint8_t* const rows = job.pixelRows;
  for (size_t page = begin; page < end; ++page) {
    size_t offset = page == 0 ? 0 : (firstPage + page) * kPage - base;
    // A row's padding is never written by the decode: the row's first byte after it instead.
    if (offset % stride >= rowBytes) offset += stride - offset % stride;
    if (offset >= total) continue;
    rows[offset] = 0;
  }
}

}  // namespace

bool ParallelDecodeScan(CodecPath path, const FastDecodeJob& prototype, const uint8_t* data, size_t length, int threads,
                        CThreadPool& pool, bool* inputCut, const DecodedRowsHook& told) {
  if (path == CodecPath::Reference || !CodecPathSupported(path) || threads < kMinDecodeThreads) return false;
  const int n = prototype.mcuSize;
  const int mcusPerRow = (prototype.width + n - 1) / n;
  const int mcuRows = (prototype.height + n - 1) / n;
  if (mcuRows < 2) return false;

  ScanBitString unstuffed;
  const uint8_t* bits = data;
  uint64_t bitLength = length;
  if (prototype.jpeg) {
    if (!UnstuffJpegScan(data, length, threads, pool, unstuffed)) return false;
    bits = unstuffed.bytes();
    bitLength = unstuffed.length;
  }
  const CWalkTables tables(*prototype.dcLum, *prototype.acLum, *prototype.dcChrom, *prototype.acChrom, n == 16 ? 6 : 3);
  const std::vector<DecodeStrip> strips =
      FindStripStarts(tables, bits, bitLength, mcusPerRow, mcuRows, threads, pool,
                      [&prototype](int part, int parts) { TouchBitmapPart(prototype, part, parts); });
  if (strips.empty()) return false;

  std::vector<char> cut(strips.size(), 0);
  pool.Run(static_cast<int>(strips.size()), threads, [&](int s) {
    const DecodeStrip& strip = strips[static_cast<size_t>(s)];
    FastReaderState reader = ReaderAt(bits, bitLength, strip.start.bit);
    FastDecodeJob job = prototype;
    // The plain string is read byte for byte, as a JPP scan is.
    job.jpeg = false;
    job.reader = &reader;
    for (int c = 0; c < 3; ++c) job.dcPred[c] = static_cast<int32_t>(strip.start.predictor[c]);
    job.firstRow = strip.rows.begin;
    job.lastRow = strip.rows.end;
    FastDecodeScan(path, job);
    cut[static_cast<size_t>(s)] = reader.padBits > static_cast<uint64_t>(reader.bits) ? 1 : 0;
    told.TellMcuRows(strip.rows.begin, strip.rows.end, n, prototype.height, prototype.topDown);
  });
  bool anyCut = false;
  for (char c : cut) anyCut = anyCut || c != 0;
  *inputCut = anyCut;
  return true;
}

bool ParallelDecodeRestartScan(CodecPath path, const FastDecodeJob& prototype, int restartInterval, const uint8_t* data,
                               size_t length, int threads, CThreadPool& pool, bool* inputCut) {
  if (path == CodecPath::Reference || !CodecPathSupported(path) || threads < kMinRestartThreads) return false;
  if (restartInterval <= 0) return false;
  const int n = prototype.mcuSize;
  const int64_t mcusPerRow = (prototype.width + n - 1) / n;
  const int64_t mcuCount = mcusPerRow * ((prototype.height + n - 1) / n);
  const int64_t intervalCount = (mcuCount + restartInterval - 1) / restartInterval;
  // Groups of whole intervals, a few per thread, none smaller than the fewest MCUs worth a strip.
  const int64_t byWork = mcuCount / CodecMinStripMcus();
  const int64_t groups = std::min<int64_t>({static_cast<int64_t>(threads) * kGroupsPerThread, intervalCount, byWork});
  if (groups < 2) return false;
  std::vector<FastInterval> intervals;
  if (!FindRestartIntervals(data, length, static_cast<uint64_t>(intervalCount), threads, pool, intervals)) return false;

  std::vector<char> cut(static_cast<size_t>(groups), 0);
  pool.Run(static_cast<int>(groups), threads, [&](int g) {
    const int64_t first = intervalCount * g / groups;
    const int64_t last = intervalCount * (g + 1) / groups;
    const int64_t begin = first * restartInterval;
    const int64_t end = std::min(last * restartInterval, mcuCount);
    const FastInterval& interval = intervals[static_cast<size_t>(first)];
    FastReaderState reader;
    reader.cursor = interval.begin;
    reader.end = interval.end;
    FastDecodeJob job = prototype;
    job.reader = &reader;
    job.firstRow = static_cast<int>(begin / mcusPerRow);
    job.firstColumn = static_cast<int>(begin % mcusPerRow);
    job.lastRow = static_cast<int>((end - 1) / mcusPerRow + 1);
    job.endColumn = static_cast<int>(end - (job.lastRow - 1) * mcusPerRow);
    job.restartInterval = restartInterval;
    job.restartsToGo = restartInterval;
    job.intervals = intervals.data();
    job.nextInterval = static_cast<int>(first + 1);
    FastDecodeScan(path, job);
    // Only the last interval's data can end short of what it needs: the others end at their
    // RSTn, which costs no cut (as one thread finds it).
    if (last == intervalCount)
      cut[static_cast<size_t>(g)] = reader.padBits > static_cast<uint64_t>(reader.bits) ? 1 : 0;
  });
  bool anyCut = false;
  for (char c : cut) anyCut = anyCut || c != 0;
  *inputCut = anyCut;
  return true;
}

}  // namespace orvo
