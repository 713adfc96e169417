// What the own-codec adapters (JpegOwn.cpp) report: the statistics text after a save, the
// decoding time after a load, and the performance-counter span they measure.
#pragma once

#include <cstddef>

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
