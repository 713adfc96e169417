// Where each strip of MCU rows begins in a scan without restart markers, found on several
// threads: the scan is one serial bit string, so the threads guess.
//
// The bit string is cut into pieces. A walker starts at each piece's first bit as if an MCU began
// there and walks the Huffman codes to the piece's end (ScanWalker.h), noting every MCU start it
// sees. A wrong guess locks onto the true code boundaries within a few codes, since JPEG's Huffman
// codes resynchronise (Klein and Wiseman 2003; Weissenberger and Schmidt 2021, arXiv 2111.09219).
// Then, piece after piece, the true walk coming from the piece before goes on until it meets an
// MCU start the guessing walker saw: from there both walk the same codes, so the guessing
// walker's later starts are true ones, their predictors shifted by what it missed. Where the walks
// never meet, the true walk goes through the whole piece itself. Each strip starts at the first
// whole MCU row after its piece's start, read from those notes.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "codec/ScanWalker.h"
#include "codec/StripPlan.h"

namespace orvo {

class CThreadPool;

struct DecodeStrip {
  RowRange rows;
  McuStart start;  // where rows.begin's first MCU begins, with the predictors there
};

// Strips covering MCU rows [0, mcuRows) of a scan of `byteLength` bytes at `bits`, for up to
// `threads` threads of `pool`; empty when the picture is too small to gain from threads. `alongside`, when
// set, is called as alongside(i, n) for every i in [0, n) on the walking threads, after piece i.
std::vector<DecodeStrip> FindStripStarts(const CWalkTables& tables, const uint8_t* bits, uint64_t byteLength,
                                         int mcusPerRow, int mcuRows, int threads, CThreadPool& pool,
                                         const std::function<void(int, int)>& alongside = {});

}  // namespace orvo
