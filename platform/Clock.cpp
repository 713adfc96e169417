/*
 * Serves the performance counter from the system's monotonic clock in nanoseconds, or from a test
 * clock while one is installed.
 */
#include "platform/Clock.h"

#include <atomic>
#include <ctime>

namespace {
std::atomic<CTestClock*> g_testClock{nullptr};
constexpr LONGLONG kNanosecondsPerSecond = 1'000'000'000;
}  // namespace

// The clock is borrowed and must outlive its installation; null brings the system clock back.
CTestClock* SetTestClock(CTestClock* clock) { return g_testClock.exchange(clock); }

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  if (!frequency) return FALSE;
  CTestClock* test = g_testClock.load();
  frequency->QuadPart = test ? test->Frequency() : kNanosecondsPerSecond;
  return TRUE;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
  if (!count) return FALSE;
  if (CTestClock* test = g_testClock.load()) {
    count->QuadPart = test->Counter();
    return TRUE;
  }
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // 2 s and 5 ns give 2,000,000,005 ticks.
  count->QuadPart = static_cast<LONGLONG>(now.tv_sec) * kNanosecondsPerSecond + now.tv_nsec;
  return TRUE;
}
