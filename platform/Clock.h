// The performance counter: a monotonic 64-bit tick count and its frequency.
#pragma once

#include <cstdint>

#include "platform/Types.h"

union LARGE_INTEGER {
  LONGLONG QuadPart;
};

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);

// Test seam: a clock whose ticks the test sets. Installed, both calls above read it instead.
class CTestClock {
 public:
  virtual ~CTestClock() = default;
  virtual LONGLONG Frequency() = 0;
  virtual LONGLONG Counter() = 0;
};
CTestClock* SetTestClock(CTestClock* clock);  // returns the previous one
