// What the own-codec adapters (JpegOwn.cpp) report: the statistics text after a save, the
// decoding time after a load, and the performance-counter span they measure.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/CString.h"
#include "platform/Types.h"

// "nBytes = ..., Compression Ratio = ..., time = ... ": the ratio is the bitmap's size over the
// stream length, rounded to single precision before it is printed.
CString FormatSaveStatistics(int nBytes, DWORD dibSize, int timeMs);
// "\nDecoding time = ... ".
CString FormatDecodingTime(int timeMs);

// Starts the codec's worker threads now, so that the first timed encode or decode does not. Call
// before any other thread starts.
void StartOwnCodecThreads();

// Times one piece of codec work with the performance counter: the frequency is queried and t0
// read when the timer is built, t1 when Stop is called. No box is open meanwhile: the codec
// reports its notes, and they are shown after the timed work.
class CCodecTimer {
 public:
  CCodecTimer();
  CCodecTimer(const CCodecTimer&) = delete;
  CCodecTimer& operator=(const CCodecTimer&) = delete;
  // Milliseconds from t0 to now, in floating point, truncated toward zero.
  int StopMs() const;

 private:
  double m_frequency;
  double m_t0;
};

// Test seam: the first output area of the own-codec saves is this many bytes instead of about
// the bitmap's size (0: as normal), so that the retry after an overflow can be exercised.
void SetFirstOutputCapacityForTesting(std::size_t bytes);

namespace orvo {
struct CodecOptions;
}

// A picture given whole as 24-bit rows (rows24: bottom-up, B, G, R, rows Stride24(width) apart),
// or as bands of such rows that fill makes as the encoder takes them: stream rows [first, first + count) into buffer,
// which holds bandRows rows (a positive multiple of 16); the JPEG scan's rows in picture order (stream row 0 is the top
// row), JPP's in memory order (the bottom row first). dibSize: the bitmap's size that the
// statistics compare the stream with.
struct RowBands {
  const std::uint8_t* rows24 = nullptr;
  void (*fill)(const void* context, int first, int count, std::uint8_t* buffer) = nullptr;
  const void* context = nullptr;
  std::uint8_t* buffer = nullptr;
  int bandRows = 0;
  int width = 0;
  int height = 0;
  DWORD dibSize = 0;
  // Set by fill where it could not make its rows: nothing is written then.
  const bool* unreadable = nullptr;
};
// Codes the bands as SaveJpegOwn (quality) or SaveJpp code a held 24-bit image of those rows and
// that block size, the same statistics box raised, and writes the stream as they do; the stream's
// length, or 0 where nothing was written (after the encoder's message, if it raised one).
int SaveOwnFromBands(const char* path, bool jpp, int quality, const RowBands& rows, const orvo::CodecOptions& codec);
