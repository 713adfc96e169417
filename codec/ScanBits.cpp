#include "codec/ScanBits.h"

#include <cstring>
#include <vector>

#include "codec/ScanPieces.h"
#include "codec/ThreadPool.h"

namespace orvo {

namespace {

// Bytes per piece that one thread unstuffs; fewer pieces than this size would not pay.
constexpr size_t kMinPieceBytes = 256 * 1024;

struct Piece {
  size_t begin = 0;  // physical bytes [begin, end)
  size_t end = 0;
  size_t dataBytes = 0;  // the data bytes the piece yields
  bool stopped = false;  // it holds the end of the data
  size_t stopAt = 0;     // where the stop begins (the 0xFF before the marker)
};

// Walks the piece's bytes: copies the data bytes to `out` when it is not null, counts them, and
// stops at the first marker. No 0xFF run crosses the piece's end (ScanPieces.h), except at the end
// of the data.
void ScanPiece(const uint8_t* data, size_t length, Piece& piece, uint8_t* out) {
  size_t at = piece.begin;
  size_t written = 0;
  while (at < piece.end) {
    const void* found = std::memchr(data + at, 0xFF, piece.end - at);
    const size_t ff = found ? static_cast<size_t>(static_cast<const uint8_t*>(found) - data) : piece.end;
    if (out) std::memcpy(out + written, data + at, ff - at);
    written += ff - at;
    if (ff == piece.end) break;
    // Fill bytes 0xFF, then 0x00 for a data byte 0xFF; anything else (or the end) is a marker.
    size_t next = ff + 1;
    while (next < length && data[next] == 0xFF) ++next;
    if (next < length && data[next] == 0x00) {
      if (out) out[written] = 0xFF;
      ++written;
      at = next + 1;
    } else {
      piece.stopped = true;
      piece.stopAt = ff;
      break;
    }
  }
  piece.dataBytes = written;
}

}  // namespace

bool UnstuffJpegScan(const uint8_t* data, size_t length, int threads, CThreadPool& pool, ScanBitString& out) {
  out.storage = std::make_unique<CCodecScratch>(CCodecScratch::Use::DecoderBits, length + 8);
  if (!out.storage->get()) return false;
  std::vector<Piece> pieces;
  for (const ScanPieceBounds& bounds : CutScanPieces(data, length, kMinPieceBytes, threads)) {
    Piece piece;
    piece.begin = bounds.begin;
    piece.end = bounds.end;
    pieces.push_back(piece);
  }
  const int n = static_cast<int>(pieces.size());
  pool.Run(n, threads, [&](int i) { ScanPiece(data, length, pieces[static_cast<size_t>(i)], nullptr); });
  // Pieces after the first stop yield nothing.
  std::vector<size_t> place(pieces.size(), 0);
  size_t total = 0;
  int used = 0;
  for (const Piece& piece : pieces) {
    place[static_cast<size_t>(used)] = total;
    total += piece.dataBytes;
    ++used;
    if (piece.stopped) {
      out.stopped = true;
      break;
    }
  }
  uint8_t* const bytes = out.storage->get();
  pool.Run(used, threads, [&](int i) {
    Piece copy = pieces[static_cast<size_t>(i)];
    ScanPiece(data, length, copy, bytes + place[static_cast<size_t>(i)]);
  });
  std::memset(bytes + total, 0, 8);
  out.length = total;
  return true;
}

}  // namespace orvo
