// What the tests of the threaded paths share: the thread counts they try, a scope that lets small
// pictures use threads and one that also sets the process-wide thread count, for their lifetime.
#pragma once

#include "codec/CodecThreads.h"

namespace paralleltest {

// The codec's own names, in the words of its tests.
using namespace orvo;

// Counts against which one thread's output is checked: even, odd, prime, more than the CPUs.
inline constexpr int kThreadCounts[] = {2, 3, 4, 7, 16};

class ScopedMinStripMcus {
 public:
  // 1 gives even the smallest pictures as many strips as they have MCU rows.
  explicit ScopedMinStripMcus(int minStripMcus = 1) { SetCodecMinStripMcus(minStripMcus); }
  ~ScopedMinStripMcus() { SetCodecMinStripMcus(0); }
  ScopedMinStripMcus(const ScopedMinStripMcus&) = delete;
  ScopedMinStripMcus& operator=(const ScopedMinStripMcus&) = delete;
};

// The process-wide count, which objects without a count of their own code with.
class ScopedThreads {
 public:
  // minStripMcus 1 gives even the smallest pictures as many strips as they have MCU rows.
  explicit ScopedThreads(int threads, int minStripMcus = 1) {
    SetCodecThreadCount(threads);
    SetCodecMinStripMcus(minStripMcus);
  }
  ~ScopedThreads() {
    SetCodecThreadCount(0);
    SetCodecMinStripMcus(0);
  }
  ScopedThreads(const ScopedThreads&) = delete;
  ScopedThreads& operator=(const ScopedThreads&) = delete;
};

}  // namespace paralleltest
