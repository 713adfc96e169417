// How a picture's MCU rows are cut into strips that threads code or decode at once.
#pragma once

#include <vector>

namespace orvo {

// MCU rows [begin, end).
struct RowRange {
  int begin = 0;
  int end = 0;
};

// Strips of whole MCU rows for `threads` threads, in order, their sizes differing by one row at
// most: a few per thread, so that a thread that finishes early takes another. Empty when the
// picture is too small to gain from threads (CodecMinStripMcus) or threads is 1 or less: one
// thread then codes it.
std::vector<RowRange> PlanStrips(int mcuRows, int mcusPerRow, int threads);

}  // namespace orvo
