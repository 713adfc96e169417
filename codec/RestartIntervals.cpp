#include "codec/RestartIntervals.h"

#include <cstring>

#include "codec/Markers.h"
#include "codec/ScanPieces.h"
#include "codec/ThreadPool.h"

namespace orvo {

namespace {

// Bytes per piece that one thread looks through; fewer pieces than this size would not pay.
constexpr size_t kMinPieceBytes = 128 * 1024;

struct Marker {
  size_t at = 0;     // its first 0xFF (fill bytes 0xFF included), where the data before it ends
  size_t after = 0;  // the byte after its code
  int code = 0;
};

struct Piece {
  size_t begin = 0;  // bytes [begin, end); no run of 0xFF crosses its end
  size_t end = 0;
  std::vector<Marker> markers;  // up to and including the first that is not RSTn
};

// T.81 B.1.1.2, B.1.1.5 and F.1.2.3, as the decoder's reader takes them: 0xFF, any fill bytes
// 0xFF, then 0x00 for a data byte 0xFF or another code for a marker.
void FindMarkers(const uint8_t* data, size_t length, Piece& piece) {
  size_t at = piece.begin;
  while (at < piece.end) {
    const void* found = std::memchr(data + at, marker::kPrefix, piece.end - at);
    if (!found) return;
    const size_t ff = static_cast<size_t>(static_cast<const uint8_t*>(found) - data);
    size_t next = ff + 1;
    while (next < length && data[next] == marker::kPrefix) ++next;
    if (next >= length) return;  // 0xFF at the end: the data ends there
    if (data[next] != 0x00) {
      piece.markers.push_back({ff, next + 1, data[next]});
      if (!marker::IsRst(data[next])) return;
    }
    at = next + 1;
  }
}

}  // namespace

bool FindRestartIntervals(const uint8_t* data, size_t length, uint64_t count, int threads, CThreadPool& pool,
                          std::vector<FastInterval>& intervals) {
  intervals.clear();
  if (count == 0) return false;
  std::vector<Piece> parts;
  for (const ScanPieceBounds& bounds : CutScanPieces(data, length, kMinPieceBytes, threads)) {
    Piece piece;
    piece.begin = bounds.begin;
    piece.end = bounds.end;
    parts.push_back(std::move(piece));
  }
  pool.Run(static_cast<int>(parts.size()), threads,
           [&](int i) { FindMarkers(data, length, parts[static_cast<size_t>(i)]); });

  intervals.reserve(static_cast<size_t>(count));
  FastInterval interval;
  interval.begin = data;
  for (const Piece& piece : parts) {
    for (const Marker& found : piece.markers) {
      if (!marker::IsRst(found.code)) {
        // The scan's data ends here: the last interval's reader finds this marker itself.
        if (intervals.size() + 1 != count) return false;
        interval.end = data + length;
        intervals.push_back(interval);
        return true;
      }
      const int expected = static_cast<int>(intervals.size() & 7);
      if (found.code != marker::kRst0 + expected || intervals.size() + 1 >= count) return false;
      interval.end = data + found.at;
      intervals.push_back(interval);
      interval.begin = data + found.after;
    }
  }
  if (intervals.size() + 1 != count) return false;
  interval.end = data + length;
  intervals.push_back(interval);
  return true;
}

}  // namespace orvo
