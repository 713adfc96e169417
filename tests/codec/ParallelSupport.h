// What the tests of the threaded paths share: the thread counts they try and a scope that sets the
// process-wide thread count (and lets small pictures use threads) for its lifetime.
#pragma once

#include "codec/CodecThreads.h"

namespace paralleltest {

// Counts against which one thread's output is checked: even, odd, prime, more than the CPUs.
inline constexpr int kThreadCounts[] = {2, 3, 4, 7, 16};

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
