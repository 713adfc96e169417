// Large blocks (bitmaps, whole-file buffers, encoder output) come from here: uninitialised, and
// freed with std::free, as any malloc'd block; LargeBlockPtr does that.
//
// A block that is about to be written whole (a file read into it, a picture decoded into it) is
// faulted in in 2 MB huge pages while they come quickly and left to ordinary pages from the first
// one that comes slowly. A huge page is quick when the memory was freed a moment ago (run after
// run, in a batch, in the viewer) and slow after an idle spell, when a virtual machine's kernel
// has given its free memory back to the host and every huge page has to be fetched and zeroed
// anew (measured on a 144 MB block: 4-13 ms in huge pages warm, 300-400 ms idle, 50-75 ms in
// ordinary pages either way). A block that several threads fill at once has only its first huge
// page tried, the rest left to the threads, whose faults then run side by side.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>

struct FreeLargeBlock {
  void operator()(void* block) const noexcept { std::free(block); }
};

template <class T>
using LargeBlockPtr = std::unique_ptr<T[], FreeLargeBlock>;

// A block that one writer fills soon after: aligned to 2 MB from a huge page up, and faulted in
// as above. Null when the memory cannot be had (or bytes is 0); never throws.
void* AllocateLargeBlock(std::size_t bytes) noexcept;

// A block that several threads fill at once (a decoded bitmap): its first huge page tried, as
// above. Null as above.
void* AllocateThreadFilledBlock(std::size_t bytes) noexcept;

// A block of which only a part is written (an encoder's output area): ordinary pages, none
// faulted in before it is touched, so the unwritten rest costs nothing. Null as above.
void* AllocateSparseBlock(std::size_t bytes) noexcept;

// The threads' policy for a block from another allocator (the transcoder's planes), over the
// whole huge pages inside [block, block + bytes).
void FaultInLargeRange(void* block, std::size_t bytes) noexcept;

// Gives the whole pages inside [at, at + bytes) back to the system, keeping the block: they read
// as zero afterwards. For the part of a block a thread is done with, freed beside the others'
// parts instead of on one thread at the end.
void ReleaseWholePages(void* at, std::size_t bytes) noexcept;

template <class T>
LargeBlockPtr<T> MakeLargeBlock(std::size_t count) noexcept {
  if (count > static_cast<std::size_t>(-1) / sizeof(T)) return LargeBlockPtr<T>();
  return LargeBlockPtr<T>(static_cast<T*>(AllocateLargeBlock(count * sizeof(T))));
}

template <class T>
LargeBlockPtr<T> MakeThreadFilledBlock(std::size_t count) noexcept {
  if (count > static_cast<std::size_t>(-1) / sizeof(T)) return LargeBlockPtr<T>();
  return LargeBlockPtr<T>(static_cast<T*>(AllocateThreadFilledBlock(count * sizeof(T))));
}

template <class T>
LargeBlockPtr<T> MakeSparseBlock(std::size_t count) noexcept {
  if (count > static_cast<std::size_t>(-1) / sizeof(T)) return LargeBlockPtr<T>();
  return LargeBlockPtr<T>(static_cast<T*>(AllocateSparseBlock(count * sizeof(T))));
}

// For tests: the longest the first huge page may take to come before the rest of a block is left
// to ordinary pages (0: none is tried). Returns the previous bound.
long SetHugePageBoundForTesting(long nanoseconds) noexcept;
