#include "platform/LargeBlock.h"

#include <sys/mman.h>

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

}  // namespace

void* AllocateLargeBlock(std::size_t bytes) noexcept {
  if (bytes == 0) return nullptr;
  if (bytes < kHugePage) return std::malloc(bytes);
  // aligned_alloc wants a multiple of the alignment; the tail past bytes stays unused.
  if (bytes > static_cast<std::size_t>(-1) - kHugePage) return nullptr;
  const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  void* block = std::aligned_alloc(kHugePage, rounded);
  // Advice only: where the kernel has no transparent huge pages the block works as any other.
  // The partial page at the end is left to small pages, so a block costs no more memory than it
  // uses.
  if (block) madvise(block, bytes / kHugePage * kHugePage, MADV_HUGEPAGE);
  return block;
}
