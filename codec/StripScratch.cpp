#include "codec/StripScratch.h"

#include <sys/mman.h>

#include <cstdlib>
#include <mutex>

namespace {

// The kept block; encodes at the same time beyond the first take blocks of their own.
std::mutex g_mutex;
uint8_t* g_kept = nullptr;
size_t g_keptSize = 0;

}  // namespace

CStripScratch::CStripScratch(size_t bytes) {
  {
    const std::lock_guard<std::mutex> lock(g_mutex);
    if (g_kept && g_keptSize >= bytes) {
      block_ = g_kept;
      size_ = g_keptSize;
      g_kept = nullptr;
      g_keptSize = 0;
      return;
    }
  }
  // Plain pages, not huge ones: a strip touches a few of them, not a 2 MB page each (advice only).
  constexpr size_t kPage = 4096;
  const size_t rounded = (bytes + kPage - 1) / kPage * kPage;
  if (rounded < bytes) return;
  block_ = static_cast<uint8_t*>(std::aligned_alloc(kPage, rounded));
  if (!block_) return;
  size_ = rounded;
  madvise(block_, rounded, MADV_NOHUGEPAGE);
}

CStripScratch::~CStripScratch() {
  if (!block_) return;
  uint8_t* dropped = block_;
  {
    const std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_kept || g_keptSize < size_) {
      dropped = g_kept;
      g_kept = block_;
      g_keptSize = size_;
    }
  }
  std::free(dropped);
}
