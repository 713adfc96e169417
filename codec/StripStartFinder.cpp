#include "codec/StripStartFinder.h"

#include <algorithm>

#include "codec/CodecThreads.h"
#include "codec/ThreadPool.h"

namespace {

// Pieces per thread: a few, so that a thread that finishes early takes another strip.
constexpr int kPiecesPerThread = 2;
// MCU starts a guessing walker keeps for the true walk to meet: far more than resynchronising
// takes; past them the true walk goes on alone.
constexpr size_t kKeptStarts = 2048;

struct PieceWalk {
  uint64_t begin = 0;          // bit where the guess starts
  uint64_t end = 0;            // the walk stops at the first MCU start at or after this bit
  std::vector<McuStart> seen;  // the first MCU starts it saw, `begin` first
  uint64_t walked = 0;         // MCUs walked
  McuStart last;               // the first MCU start at or after `end`
  bool cut = false;            // the walk stopped at the scan's MCU count before `end`
};

// A true position: an MCU start and the index of that MCU in the scan.
struct TruePoint {
  McuStart start;
  uint64_t mcu = 0;
};

void WalkPiece(const CWalkTables& tables, const uint8_t* bits, uint64_t byteLength, uint64_t mcuLimit,
               PieceWalk& piece) {
  CScanWalker walker(tables, bits, byteLength);
  McuStart here;
  here.bit = piece.begin;
  walker.Seek(here);
  piece.seen.reserve(kKeptStarts);
  while (here.bit < piece.end && piece.walked < mcuLimit) {
    if (piece.seen.size() < kKeptStarts) piece.seen.push_back(here);
    walker.WalkMcu();
    ++piece.walked;
    here = walker.Here();
  }
  piece.last = here;
  piece.cut = here.bit < piece.end;
}

// From the true point `from` (at or before the piece's guess), the true point at the piece's end:
// the first MCU start at or after piece.end, or the scan's end.
TruePoint FollowThrough(const CWalkTables& tables, const uint8_t* bits, uint64_t byteLength, uint64_t mcuCount,
                        const TruePoint& from, const PieceWalk& piece) {
  CScanWalker walker(tables, bits, byteLength);
  walker.Seek(from.start);
  TruePoint point = from;
  size_t j = 0;
  for (;;) {
    if (point.mcu >= mcuCount || point.start.bit >= piece.end) return point;
    while (j < piece.seen.size() && piece.seen[j].bit < point.start.bit) ++j;
    const bool metSeen = j < piece.seen.size() && piece.seen[j].bit == point.start.bit;
    const bool metLast = point.start.bit == piece.last.bit;
    if (metSeen || metLast) {
      // Met: the guess walked the true codes from here on. Shift its end by what it missed.
      const McuStart& guess = metSeen ? piece.seen[j] : piece.last;
      const uint64_t guessIndex = metSeen ? j : piece.walked;
      TruePoint end;
      end.start.bit = piece.last.bit;
      for (int c = 0; c < 3; ++c) {
        end.start.predictor[c] = piece.last.predictor[c] - guess.predictor[c] + point.start.predictor[c];
      }
      end.mcu = point.mcu + (piece.walked - guessIndex);
      // A guess stopped by the MCU count ends short of the piece's end: usable only when the
      // scan ends there too.
      if (!piece.cut || end.mcu >= mcuCount) return end;
    }
    walker.WalkMcu();
    ++point.mcu;
    point.start = walker.Here();
  }
}

}  // namespace

std::vector<DecodeStrip> FindStripStarts(const CWalkTables& tables, const uint8_t* bits, uint64_t byteLength,
                                         int mcusPerRow, int mcuRows, int threads) {
  std::vector<DecodeStrip> strips;
  const uint64_t mcuCount = static_cast<uint64_t>(mcusPerRow) * static_cast<uint64_t>(mcuRows);
  if (threads <= 1 || mcuRows < 2) return strips;
  const uint64_t byWork = mcuCount / static_cast<uint64_t>(CodecMinStripMcus());
  const uint64_t wanted = std::min<uint64_t>(
      {static_cast<uint64_t>(threads) * kPiecesPerThread, static_cast<uint64_t>(mcuRows), byWork, byteLength / 16});
  if (wanted < 2) return strips;
  const int count = static_cast<int>(wanted);

  std::vector<PieceWalk> pieces(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    pieces[static_cast<size_t>(i)].begin = 8 * (byteLength * static_cast<uint64_t>(i) / wanted);
    pieces[static_cast<size_t>(i)].end = 8 * (byteLength * static_cast<uint64_t>(i + 1) / wanted);
  }
  // All pieces at once; the first one's walk starts where the scan does and is the truth. The
  // last piece's walk ends with the data; the scan's last MCUs may lie beyond (0-bits).
  CThreadPool& pool = CThreadPool::Process();
  pool.Run(count, threads,
           [&](int i) { WalkPiece(tables, bits, byteLength, mcuCount, pieces[static_cast<size_t>(i)]); });

  // The true point at each piece's start, piece after piece.
  std::vector<TruePoint> starts(static_cast<size_t>(count));
  TruePoint point;
  point.start = pieces[0].last;
  point.mcu = pieces[0].walked;
  for (int i = 1; i < count; ++i) {
    starts[static_cast<size_t>(i)] = point;
    point = FollowThrough(tables, bits, byteLength, mcuCount, point, pieces[static_cast<size_t>(i)]);
  }

  // Each piece's strip: from the first whole MCU row at or after its true start.
  std::vector<int> firstRows(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const uint64_t mcu = starts[static_cast<size_t>(i)].mcu;
    const uint64_t row = (mcu + static_cast<uint64_t>(mcusPerRow) - 1) / static_cast<uint64_t>(mcusPerRow);
    firstRows[static_cast<size_t>(i)] = static_cast<int>(std::min<uint64_t>(row, static_cast<uint64_t>(mcuRows)));
  }
  std::vector<int> owner;  // the piece each strip starts from
  for (int i = 0; i < count; ++i) {
    const int row = firstRows[static_cast<size_t>(i)];
    if (row >= mcuRows) break;
    if (!strips.empty() && row <= strips.back().rows.begin) continue;
    DecodeStrip strip;
    strip.rows.begin = row;
    strips.push_back(strip);
    owner.push_back(i);
  }
  for (size_t s = 0; s < strips.size(); ++s)
    strips[s].rows.end = s + 1 < strips.size() ? strips[s + 1].rows.begin : mcuRows;
  if (strips.size() < 2) {
    strips.clear();
    return strips;
  }
  // The walks from each piece's true start to its strip's first row, at once.
  pool.Run(static_cast<int>(strips.size()), threads, [&](int s) {
    DecodeStrip& strip = strips[static_cast<size_t>(s)];
    const TruePoint& from = starts[static_cast<size_t>(owner[static_cast<size_t>(s)])];
    CScanWalker walker(tables, bits, byteLength);
    walker.Seek(from.start);
    const uint64_t target = static_cast<uint64_t>(strip.rows.begin) * static_cast<uint64_t>(mcusPerRow);
    for (uint64_t mcu = from.mcu; mcu < target; ++mcu) walker.WalkMcu();
    strip.start = walker.Here();
  });
  return strips;
}
