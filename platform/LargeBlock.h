// Large blocks (bitmaps, whole-file buffers, encoder output) come from here: uninitialised, and
// for sizes of a huge page or more aligned to 2 MB and marked for transparent huge pages, so a
// fresh 36 MB bitmap costs tens of page faults instead of thousands. A block is freed with
// std::free, as any malloc'd block; LargeBlockPtr does that.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>

struct FreeLargeBlock {
  void operator()(void* block) const noexcept { std::free(block); }
};

template <class T>
using LargeBlockPtr = std::unique_ptr<T[], FreeLargeBlock>;

// Null when the memory cannot be had (or bytes is 0); never throws.
void* AllocateLargeBlock(std::size_t bytes) noexcept;

template <class T>
LargeBlockPtr<T> MakeLargeBlock(std::size_t count) noexcept {
  if (count > static_cast<std::size_t>(-1) / sizeof(T)) return LargeBlockPtr<T>();
  return LargeBlockPtr<T>(static_cast<T*>(AllocateLargeBlock(count * sizeof(T))));
}
