/*
 * Runs work through an atomically swappable runner, or directly on the calling thread when none is
 * installed.
 */
#include "platform/LongWork.h"

#include <atomic>

namespace {
std::atomic<LongWorkRunner> g_runner{nullptr};
}  // namespace

LongWorkRunner InstallLongWorkRunner(LongWorkRunner runner) { return g_runner.exchange(runner); }

void RunLongWork(const std::function<void()>& work) {
  if (const LongWorkRunner runner = g_runner.load()) {
    runner(work);
  } else {
    work();
  }
}
