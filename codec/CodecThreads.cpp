#include "codec/CodecThreads.h"

#include <sched.h>

#include <atomic>
#include <cstdlib>

#include "codec/CodecOptions.h"
#include "codec/CpuQuota.h"
#include "codec/ThreadPool.h"

namespace orvo {

namespace {

std::atomic<int> g_threadCount{0};
std::atomic<int> g_minStripMcus{0};

// About a tenth of a millisecond of coding: below it a thread's wake-up and the join dominate.
constexpr int kDefaultMinStripMcus = 512;

int ThreadCountFromEnvironment() {
  const char* text = std::getenv("LUMATRA_THREADS");
  if (!text || !*text) return 0;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  // Trailing characters or a negative number count as unset: "4x" gives 0, while "5000" passes and
  // is capped at 1024.
  if (*end != '\0' || value < 0) return 0;
  return value > 1024 ? 1024 : static_cast<int>(value);
}

}  // namespace

int AvailableCpuCount() {
  // The quota is read once: it is set when a container starts. Test seam:
  // LUMATRA_TEST_CGROUP_ROOT names a folder that stands for / when the groups are read.
  static const int quota = [] {
    const char* root = std::getenv("LUMATRA_TEST_CGROUP_ROOT");
    return CgroupCpuLimit(root ? root : "");
  }();
  cpu_set_t set;
  CPU_ZERO(&set);
  int count = sched_getaffinity(0, sizeof(set), &set) == 0 ? CPU_COUNT(&set) : 1;
  if (quota > 0 && quota < count) count = quota;
  return count > 0 ? count : 1;
}

int EnvironmentCodecThreadCount() {
  static const int fromEnvironment = ThreadCountFromEnvironment();
  return fromEnvironment;
}

int CodecThreadCount() {
  const int set = g_threadCount.load(std::memory_order_relaxed);
  if (set > 0) return set;
  const int fromEnvironment = EnvironmentCodecThreadCount();
  return fromEnvironment > 0 ? fromEnvironment : AvailableCpuCount();
}

void SetCodecThreadCount(int threads) { g_threadCount.store(threads > 0 ? threads : 0, std::memory_order_relaxed); }

int CodecMinStripMcus() {
  const int set = g_minStripMcus.load(std::memory_order_relaxed);
  return set > 0 ? set : kDefaultMinStripMcus;
}

void SetCodecMinStripMcus(int mcus) { g_minStripMcus.store(mcus > 0 ? mcus : 0, std::memory_order_relaxed); }

void StartCodecThreads(const CodecOptions& options) { options.Pool().Prestart(options.Threads()); }

int CodecOptions::Threads() const { return threads > 0 ? threads : CodecThreadCount(); }

CThreadPool& CodecOptions::Pool() const { return pool ? *pool : CThreadPool::Process(); }

}  // namespace orvo
