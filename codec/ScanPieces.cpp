/*
 * Limits the piece count by length and threads, then places evenly spaced cuts in order, each
 * piece beginning where the previous ended.
 */
#include "codec/ScanPieces.h"

#include "codec/Markers.h"

namespace orvo {

std::vector<ScanPieceBounds> CutScanPieces(const uint8_t* data, size_t length, size_t minPieceBytes, int threads) {
  size_t count = minPieceBytes ? length / minPieceBytes : length;
  if (count > static_cast<size_t>(threads)) count = static_cast<size_t>(threads);
  if (count < 1) count = 1;
  std::vector<ScanPieceBounds> pieces;
  size_t begin = 0;
  for (size_t i = 1; i <= count && begin < length; ++i) {
    // Length 10 in 3 pieces cuts at 3, 6 and 10: the last takes the division's remainder.
    size_t end = i == count ? length : length / count * i;
    if (end <= begin) continue;  // the run of 0xFF before the last cut reached past this one
    while (end < length && data[end - 1] == marker::kPrefix) ++end;
    pieces.push_back({begin, end});
    begin = end;
  }
  return pieces;
}

}  // namespace orvo
