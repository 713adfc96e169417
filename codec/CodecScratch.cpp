#include "codec/CodecScratch.h"

#include <sys/mman.h>

#include <cstdlib>
#include <mutex>

namespace orvo {

namespace {

// The kept blocks; calls at the same time beyond the first take blocks of their own.
struct Kept {
  uint8_t* block = nullptr;
  size_t size = 0;
};
std::mutex g_mutex;
Kept g_kept[2];

Kept& KeptFor(CCodecScratch::Use use) { return g_kept[use == CCodecScratch::Use::EncoderStrips ? 0 : 1]; }

}  // namespace

CCodecScratch::CCodecScratch(Use use, size_t bytes) : use_(use) {
  {
    const std::lock_guard<std::mutex> lock(g_mutex);
    Kept& kept = KeptFor(use);
    if (kept.block && kept.size >= bytes) {
      block_ = kept.block;
      size_ = kept.size;
      kept = Kept();
      return;
    }
  }
  // Plain pages (advice only): a strip touches a few of them and not a 2 MB page each; and the
  // unstuffed scan, written by several threads at once, faults its pages in on all of them, where
  // a huge page is zeroed by one thread while the others wait (measured: 2.5 ms against 0.5 ms
  // for a 2 MB scan on a fresh process).
  constexpr size_t kPage = 4096;
  const size_t rounded = (bytes + kPage - 1) / kPage * kPage;
  if (rounded < bytes) return;
  block_ = static_cast<uint8_t*>(std::aligned_alloc(kPage, rounded));
  if (!block_) return;
  size_ = rounded;
  madvise(block_, rounded, MADV_NOHUGEPAGE);
}

CCodecScratch::~CCodecScratch() {
  if (!block_) return;
  uint8_t* dropped = block_;
  {
    const std::lock_guard<std::mutex> lock(g_mutex);
    Kept& kept = KeptFor(use_);
    if (!kept.block || kept.size < size_) {
      dropped = kept.block;
      kept.block = block_;
      kept.size = size_;
    }
  }
  std::free(dropped);
}

}  // namespace orvo
