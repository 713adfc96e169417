// The cutting of a scan's data into pieces for threads: how many, where the cuts fall, and that no
// cut falls inside a run of 0xFF (the pieces would then read a marker or a stuffed byte apart).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "codec/ScanPieces.h"

using namespace orvo;

namespace {

// The data: `length` bytes 0x11, with 0xFF written over [from, to) for each run.
std::vector<uint8_t> Data(size_t length, std::vector<std::pair<size_t, size_t>> runs = {}) {
  std::vector<uint8_t> data(length, 0x11);
  for (const auto& [from, to] : runs) {
    for (size_t i = from; i < to; ++i) data[i] = 0xFF;
  }
  return data;
}

std::string Describe(const std::vector<ScanPieceBounds>& pieces) {
  std::string text;
  for (const ScanPieceBounds& piece : pieces) {
    text += "[" + std::to_string(piece.begin) + "," + std::to_string(piece.end) + ")";
  }
  return text;
}

TEST(ScanPieces, CountAndCuts) {
  const struct {
    const char* what;
    std::vector<uint8_t> data;
    size_t minPieceBytes;
    int threads;
    const char* pieces;
  } cases[] = {
      {"no data", Data(0), 10, 4, ""},
      {"less than two pieces' worth", Data(19), 10, 4, "[0,19)"},
      {"one thread", Data(100), 10, 1, "[0,100)"},
      {"no thread given", Data(100), 10, 0, "[0,100)"},
      {"as many as the data fills", Data(35), 10, 8, "[0,11)[11,22)[22,35)"},
      {"as many as the threads", Data(100), 10, 3, "[0,33)[33,66)[66,100)"},
      {"a cut after one 0xFF moves past the byte after it", Data(100, {{32, 33}}), 10, 3, "[0,34)[34,66)[66,100)"},
      {"a cut inside a run of 0xFF moves past the byte after it", Data(100, {{30, 40}}), 10, 3,
       "[0,41)[41,66)[66,100)"},
      {"a cut just before a run stays", Data(100, {{33, 40}}), 10, 3, "[0,33)[33,66)[66,100)"},
      {"a run across two cuts makes one piece of both", Data(100, {{30, 70}}), 10, 3, "[0,71)[71,100)"},
      {"a run to the end ends the pieces", Data(100, {{60, 100}}), 10, 3, "[0,33)[33,100)"},
      {"every byte 0xFF", Data(100, {{0, 100}}), 10, 4, "[0,100)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Describe(CutScanPieces(c.data.data(), c.data.size(), c.minPieceBytes, c.threads)), c.pieces) << c.what;
  }
}

// On every length and thread count: the pieces cover the data in order, none is empty, none ends
// after a 0xFF but at the data's end, and there are no more than the threads or the data allow.
TEST(ScanPieces, CoverTheDataWithoutCuttingARunOf0xFF) {
  for (size_t length = 0; length <= 64; ++length) {
    for (int threads : {1, 2, 3, 5, 16}) {
      for (size_t run = 0; run < length; run += 3) {
        const std::vector<uint8_t> data = Data(length, {{run, std::min(length, run + run % 7)}});
        const std::vector<ScanPieceBounds> pieces = CutScanPieces(data.data(), length, 4, threads);
        const std::string where = std::to_string(length) + " bytes, " + std::to_string(threads) + " threads, run at " +
                                  std::to_string(run) + ": " + Describe(pieces);
        ASSERT_LE(pieces.size(), static_cast<size_t>(threads)) << where;
        ASSERT_LE(pieces.size(), std::max<size_t>(1, length / 4)) << where;
        size_t at = 0;
        for (const ScanPieceBounds& piece : pieces) {
          ASSERT_EQ(piece.begin, at) << where;
          ASSERT_LT(piece.begin, piece.end) << where;
          if (piece.end < length) {
            ASSERT_NE(data[piece.end - 1], 0xFF) << where;
          }
          at = piece.end;
        }
        ASSERT_EQ(at, length) << where;
      }
    }
  }
}

}  // namespace
