#include "platform/LargeBlock.h"

#include <sched.h>
#include <sys/mman.h>

#include <atomic>
#include <chrono>
#include <cstdint>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14; older kernels refuse it and the block faults as it is written
#endif

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

// Warm, a huge page comes in about 0.05 ms; 2 MB of ordinary pages take 0.5-1 ms; after an idle
// spell a huge page takes 2-6 ms. A page slower than this ends the huge pages of its block.
std::atomic<long> g_hugePageBoundNs{400'000};

long ElapsedNs(std::chrono::steady_clock::time_point since) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - since).count());
}

// Faults in [start, start + bytes) (whole huge pages, start aligned) a huge page at a time while
// each comes within the bound; the rest is marked for ordinary pages. For a block one writer
// fills (a file read into it), which would take the same faults one by one.
void FaultInWhole(std::uint8_t* start, std::size_t bytes) {
  const long bound = g_hugePageBoundNs.load(std::memory_order_relaxed);
  std::size_t done = 0;
  while (done < bytes && bound > 0) {
    // Advice only: where the kernel has no transparent huge pages the page comes in small ones.
    if (madvise(start + done, kHugePage, MADV_HUGEPAGE) != 0) break;
    const auto t0 = std::chrono::steady_clock::now();
    const bool populated = madvise(start + done, kHugePage, MADV_POPULATE_WRITE) == 0;
    const long took = ElapsedNs(t0);
    if (!populated) break;
    done += kHugePage;
    if (took > bound) break;
  }
  if (done < bytes) madvise(start + done, bytes - done, MADV_NOHUGEPAGE);
}

// Tries only the first huge page: when it comes within the bound the whole range is left to huge
// pages, faulted in by the threads that fill it (so the zeroing is spread over them); otherwise
// the rest is marked for ordinary pages.
void ProbeFirst(std::uint8_t* start, std::size_t bytes) {
  const long bound = g_hugePageBoundNs.load(std::memory_order_relaxed);
  if (bound > 0 && bytes > 0 && madvise(start, bytes, MADV_HUGEPAGE) == 0) {
    const auto t0 = std::chrono::steady_clock::now();
    const bool populated = madvise(start, kHugePage, MADV_POPULATE_WRITE) == 0;
    if (populated && ElapsedNs(t0) <= bound) return;
    if (populated) {
      start += kHugePage;
      bytes -= kHugePage;
    }
  }
  if (bytes > 0) madvise(start, bytes, MADV_NOHUGEPAGE);
}

// A block the codec's threads fill, where at most two CPUs may run them: there is no zeroing to
// spread, and a huge page that comes late (after an idle spell) costs one thread all of it, so
// the block is faulted in as a single writer's is. Measured on one CPU after a 3 s pause, a
// 35 MB decode took 36-94 ms with only the first page tried and 41-43 ms this way.
void FaultInForThreads(std::uint8_t* start, std::size_t bytes) {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  if (sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) <= 2) {
    FaultInWhole(start, bytes);
  } else {
    ProbeFirst(start, bytes);
  }
}

void* Allocate(std::size_t bytes, void (*faultIn)(std::uint8_t*, std::size_t)) noexcept {
  if (bytes == 0) return nullptr;
  if (bytes < kHugePage) return std::malloc(bytes);
  // aligned_alloc wants a multiple of the alignment; the tail past bytes stays unused.
  if (bytes > static_cast<std::size_t>(-1) - kHugePage) return nullptr;
  const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  auto* block = static_cast<std::uint8_t*>(std::aligned_alloc(kHugePage, rounded));
  // The partial page at the end is left alone, so a block costs no more memory than it uses.
  if (block) faultIn(block, bytes / kHugePage * kHugePage);
  return block;
}

}  // namespace

void FaultInLargeRange(void* block, std::size_t bytes) noexcept {
  if (!block) return;
  const auto start = reinterpret_cast<std::uintptr_t>(block);
  if (bytes > UINTPTR_MAX - start) return;
  const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t end = (start + bytes) & ~(kHugePage - 1);
  if (end > first) FaultInForThreads(reinterpret_cast<std::uint8_t*>(first), end - first);
}

long SetHugePageBoundForTesting(long nanoseconds) noexcept { return g_hugePageBoundNs.exchange(nanoseconds); }

void* AllocateLargeBlock(std::size_t bytes) noexcept { return Allocate(bytes, FaultInWhole); }

void* AllocateThreadFilledBlock(std::size_t bytes) noexcept { return Allocate(bytes, FaultInForThreads); }

void* AllocateSparseBlock(std::size_t bytes) noexcept {
  if (bytes == 0) return nullptr;
  return std::malloc(bytes);
}

void ReleaseWholePages(void* at, std::size_t bytes) noexcept {
  static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<std::uintptr_t>(at);
  const std::uintptr_t from = (begin + page - 1) / page * page;
  const std::uintptr_t to = (begin + bytes) / page * page;
  if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
}
