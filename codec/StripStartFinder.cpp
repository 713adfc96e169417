#include "codec/StripStartFinder.h"

#include <algorithm>

#include "codec/CodecThreads.h"
#include "codec/ThreadPool.h"

namespace orvo {

namespace {

// Pieces per thread: a few, so that a thread that finishes early takes another strip; and never
// fewer than kMinPieces, since on a busy machine one of a few threads may run at half speed.
constexpr int kPiecesPerThread = 4;
constexpr uint64_t kMinPieces = 16;
// The MCU starts a walk notes, as a multiple of the MCUs a piece holds on average, plus a margin:
// a true walk never needs more than a few times the average, damaged data may have far more
// (short codes); past the notes, a strip's start is walked to from the last of them.
constexpr uint64_t kNotesPerAverage = 4;
constexpr uint64_t kNoteMargin = 4096;

struct PieceWalk {
  uint64_t begin = 0;          // bit where the guess starts
  uint64_t end = 0;            // the walk stops at the first MCU start at or after this bit
  std::vector<McuStart> seen;  // the MCU starts it saw, `begin` first (up to the note limit)
  uint64_t walked = 0;         // MCUs walked
  McuStart last;               // the first MCU start at or after `end`
  bool cut = false;            // the walk stopped at the scan's MCU count before `end`
};

// A true position: an MCU start and the index of that MCU in the scan.
struct TruePoint {
  McuStart start;
  uint64_t mcu = 0;
};

// What the true walk knows of one piece: the true MCU starts from the piece's start on, first
// those it walked itself, then those of the guess from where they met.
struct PieceTruth {
  TruePoint from;             // the true point at the piece's start
  std::vector<McuStart> own;  // MCUs from.mcu on, walked by the true walk
  size_t met = 0;             // the guess's seen[met] is MCU from.mcu + own.size(),
  bool usesGuess = false;     // when the walks met
  uint32_t shift[3] = {};     // added to the guess's predictors
  TruePoint end;              // the true point at the piece's end
};

void WalkPiece(const CWalkTables& tables, const uint8_t* bits, uint64_t byteLength, uint64_t mcuLimit,
               uint64_t noteLimit, PieceWalk& piece) {
  CScanWalker walker(tables, bits, byteLength);
  McuStart here;
  here.bit = piece.begin;
  walker.Seek(here);
  while (here.bit < piece.end && piece.walked < mcuLimit) {
    if (piece.seen.size() < noteLimit) piece.seen.push_back(here);
    walker.WalkMcu();
    ++piece.walked;
    here = walker.Here();
  }
  piece.last = here;
  piece.cut = here.bit < piece.end;
}

// From the true point `from` at the piece's start, the true starts through the piece and the true
// point at its end: the first MCU start at or after piece.end, or the scan's end.
PieceTruth FollowThrough(const CWalkTables& tables, const uint8_t* bits, uint64_t byteLength, uint64_t mcuCount,
                         uint64_t noteLimit, const TruePoint& from, const PieceWalk& piece) {
  PieceTruth truth;
  truth.from = from;
  CScanWalker walker(tables, bits, byteLength);
  walker.Seek(from.start);
  TruePoint point = from;
  size_t j = 0;
  bool mayMeet = true;
  for (;;) {
    if (point.mcu >= mcuCount || point.start.bit >= piece.end) break;
    if (mayMeet) {
      while (j < piece.seen.size() && piece.seen[j].bit < point.start.bit) ++j;
      const bool metSeen = j < piece.seen.size() && piece.seen[j].bit == point.start.bit;
      const bool metLast = point.start.bit == piece.last.bit;
      if (metSeen || metLast) {
        // Met: the guess walked the true codes from here on. Shift its starts by what it missed.
        const McuStart& guess = metSeen ? piece.seen[j] : piece.last;
        const uint64_t guessIndex = metSeen ? j : piece.walked;
        for (int c = 0; c < 3; ++c) truth.shift[c] = point.start.predictor[c] - guess.predictor[c];
        truth.end.start.bit = piece.last.bit;
        for (int c = 0; c < 3; ++c) truth.end.start.predictor[c] = piece.last.predictor[c] + truth.shift[c];
        truth.end.mcu = point.mcu + (piece.walked - guessIndex);
        // A guess stopped by the MCU count ends short of the piece's end: usable only when the
        // scan ends there too. Otherwise the true walk goes on alone.
        if (!piece.cut || truth.end.mcu >= mcuCount) {
          truth.usesGuess = metSeen;
          truth.met = j;
          return truth;
        }
        mayMeet = false;
      }
    }
    if (truth.own.size() < noteLimit) truth.own.push_back(point.start);
    walker.WalkMcu();
    ++point.mcu;
    point.start = walker.Here();
  }
  truth.end = point;
  return truth;
}

// The last true point the notes of a piece give at or before MCU `mcu` (>= truth.from.mcu).
TruePoint NotedPoint(const PieceTruth& truth, const PieceWalk& piece, uint64_t mcu) {
  TruePoint point = truth.from;
  uint64_t index = mcu - truth.from.mcu;
  const uint64_t own = truth.own.size();
  if (index < own) {
    point.start = truth.own[index];
    point.mcu = mcu;
    return point;
  }
  if (own > 0) {
    point.start = truth.own[own - 1];
    point.mcu = truth.from.mcu + own - 1;
  }
  if (!truth.usesGuess) return point;
  const uint64_t guessed = piece.seen.size() - truth.met;
  index = std::min(index - own, guessed - 1);
  const McuStart& guess = piece.seen[truth.met + index];
  point.start.bit = guess.bit;
  for (int c = 0; c < 3; ++c) point.start.predictor[c] = guess.predictor[c] + truth.shift[c];
  point.mcu = truth.from.mcu + own + index;
  return point;
}

}  // namespace

std::vector<DecodeStrip> FindStripStarts(const CWalkTables& tables, const uint8_t* bits, uint64_t byteLength,
                                         int mcusPerRow, int mcuRows, int threads, CThreadPool& pool,
                                         const std::function<void(int, int)>& alongside) {
  std::vector<DecodeStrip> strips;
  const uint64_t mcuCount = static_cast<uint64_t>(mcusPerRow) * static_cast<uint64_t>(mcuRows);
  if (threads <= 1 || mcuRows < 2) return strips;
  const uint64_t byWork = mcuCount / static_cast<uint64_t>(CodecMinStripMcus());
  const uint64_t wanted =
      std::min<uint64_t>({std::max<uint64_t>(static_cast<uint64_t>(threads) * kPiecesPerThread, kMinPieces),
                          static_cast<uint64_t>(mcuRows), byWork, byteLength / 16});
  if (wanted < 2) return strips;
  const int count = static_cast<int>(wanted);
  const uint64_t noteLimit = kNotesPerAverage * (mcuCount / wanted) + kNoteMargin;

  std::vector<PieceWalk> pieces(static_cast<size_t>(count));
  // The notes' room taken here, on the calling thread: a worker's first allocation would set up
  // an arena of its own, whose mappings stall every other thread's page faults.
  const uint64_t reserved = std::min(noteLimit, 2 * (mcuCount / wanted) + 64);
  for (int i = 0; i < count; ++i) {
    pieces[static_cast<size_t>(i)].seen.reserve(static_cast<size_t>(reserved));
    pieces[static_cast<size_t>(i)].begin = 8 * (byteLength * static_cast<uint64_t>(i) / wanted);
    pieces[static_cast<size_t>(i)].end = 8 * (byteLength * static_cast<uint64_t>(i + 1) / wanted);
  }
  // All pieces at once; the first one's walk starts where the scan does and is the truth. The
  // last piece's walk ends with the data; the scan's last MCUs may lie beyond (0-bits).
  pool.Run(count, threads, [&](int i) {
    WalkPiece(tables, bits, byteLength, mcuCount, noteLimit, pieces[static_cast<size_t>(i)]);
    if (alongside) alongside(i, count);
  });

  // The truth of each piece, piece after piece.
  std::vector<PieceTruth> truths(static_cast<size_t>(count));
  PieceTruth& first = truths[0];
  first.usesGuess = true;
  first.end.start = pieces[0].last;
  first.end.mcu = pieces[0].walked;
  for (int i = 1; i < count; ++i) {
    truths[static_cast<size_t>(i)] =
        FollowThrough(tables, bits, byteLength, mcuCount, noteLimit, truths[static_cast<size_t>(i - 1)].end,
                      pieces[static_cast<size_t>(i)]);
  }

  // Each piece's strip: from the first whole MCU row at or after its true start.
  std::vector<size_t> owner;  // the piece whose notes hold each strip's first MCU
  for (int i = 0; i < count; ++i) {
    const uint64_t mcu = truths[static_cast<size_t>(i)].from.mcu;
    const uint64_t row = (mcu + static_cast<uint64_t>(mcusPerRow) - 1) / static_cast<uint64_t>(mcusPerRow);
    if (row >= static_cast<uint64_t>(mcuRows)) break;
    if (!strips.empty() && static_cast<int>(row) <= strips.back().rows.begin) continue;
    DecodeStrip strip;
    strip.rows.begin = static_cast<int>(row);
    strips.push_back(strip);
    // The row may begin in a later piece, when this one holds less than a row.
    const uint64_t target = row * static_cast<uint64_t>(mcusPerRow);
    size_t piece = static_cast<size_t>(i);
    while (piece + 1 < truths.size() && truths[piece + 1].from.mcu <= target) ++piece;
    owner.push_back(piece);
  }
  for (size_t s = 0; s < strips.size(); ++s)
    strips[s].rows.end = s + 1 < strips.size() ? strips[s + 1].rows.begin : mcuRows;
  if (strips.size() < 2) {
    strips.clear();
    return strips;
  }
  // The strips' starts from the notes; where the notes end short of one, the walk from the last of
  // them (damaged data, or rows in the 0-bits after the data), at once.
  std::vector<size_t> walks;
  for (size_t s = 0; s < strips.size(); ++s) {
    const uint64_t target = static_cast<uint64_t>(strips[s].rows.begin) * static_cast<uint64_t>(mcusPerRow);
    const TruePoint point = NotedPoint(truths[owner[s]], pieces[owner[s]], target);
    strips[s].start = point.start;
    if (point.mcu != target) walks.push_back(s);
  }
  pool.Run(static_cast<int>(walks.size()), threads, [&](int w) {
    DecodeStrip& strip = strips[walks[static_cast<size_t>(w)]];
    const uint64_t target = static_cast<uint64_t>(strip.rows.begin) * static_cast<uint64_t>(mcusPerRow);
    const TruePoint from =
        NotedPoint(truths[owner[walks[static_cast<size_t>(w)]]], pieces[owner[walks[static_cast<size_t>(w)]]], target);
    CScanWalker walker(tables, bits, byteLength);
    walker.Seek(from.start);
    for (uint64_t mcu = from.mcu; mcu < target; ++mcu) walker.WalkMcu();
    strip.start = walker.Here();
  });
  return strips;
}

}  // namespace orvo
