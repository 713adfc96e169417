// The restart intervals of a JPEG scan with restart markers, found by their markers so that the
// intervals can be decoded at once: each begins byte-aligned after its RSTn with predictors 0
// (T.81 E.2.4, F.2.2.5), so none needs the one before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "codec/FastCodec.h"

namespace orvo {

class CThreadPool;

// The data of each of the scan's `count` intervals, the scan's entropy-coded data being the
// `length` bytes at `data`, looked through on up to `threads` threads of `pool`. True only for a plain
// scan: exactly count - 1 markers before any other marker (or the data's end), RST0 to RST7 in
// turn from RST0. Any other sequence (a marker lost, repeated, out of turn, a marker other than
// RSTn among them) gives false: the one-thread decoder then places the intervals by its rules.
bool FindRestartIntervals(const uint8_t* data, size_t length, uint64_t count, int threads, CThreadPool& pool,
                          std::vector<FastInterval>& intervals);

}  // namespace orvo
