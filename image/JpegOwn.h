// What the own-codec adapters (JpegOwn.cpp) report: the statistics text after a save, the
// decoding time after a load, and the performance-counter span they measure.
#pragma once

#include "platform/CString.h"
#include "platform/Types.h"

// "nBytes = ..., Compression Ratio = ..., time = ... ": the ratio is the bitmap's size over the
// stream length, rounded to single precision before it is printed.
CString FormatSaveStatistics(int nBytes, DWORD dibSize, int timeMs);
// "\nDecoding time = ... ".
CString FormatDecodingTime(int timeMs);

// Times one piece of codec work with the performance counter: the frequency is queried and t0
// read when the timer is built, t1 when Stop is called.
class CCodecTimer {
 public:
  CCodecTimer();
  // Milliseconds from t0 to now, computed in floating point and truncated toward zero.
  int StopMs() const;

 private:
  double m_frequency;
  double m_t0;
};
