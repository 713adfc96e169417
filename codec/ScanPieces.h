// Cuts a scan's entropy-coded data into pieces that threads look through at once. No piece ends
// inside a run of 0xFF (a marker's prefix and its fill bytes, or a stuffed 0xFF 0x00 whose 0xFF
// would be cut from its 0x00), so each piece can be read on its own from its first byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvo {

struct ScanPieceBounds {
  size_t begin = 0;  // bytes [begin, end)
  size_t end = 0;
};

// Up to `threads` pieces of about `length` / count bytes each, but no more than there are whole
// `minPieceBytes` in `length` (at least one); each cut moved on past any 0xFF before it. No piece
// is empty; no data gives none. They cover [0, `length`) in order.
std::vector<ScanPieceBounds> CutScanPieces(const uint8_t* data, size_t length, size_t minPieceBytes, int threads);

}  // namespace orvo
