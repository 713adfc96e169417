// Scratch memory for the strips of a parallel encode, kept for the process between encodes.
//
// Each strip is coded into room for its worst case, so the strips' room is several times the
// picture's coded size and each strip touches only the start of its own. A fresh block per encode
// pays a page fault and the zeroing of a page for every page touched, every time (a whole 2 MB
// page per strip where the block gets huge pages); the kept block's pages are touched once. Only
// the touched pages use memory; the rest is address space.
#pragma once

#include <cstddef>
#include <cstdint>

class CStripScratch {
 public:
  // At least `bytes` bytes, uninitialised: the kept block when it is free and large enough, else a
  // new one. get() is null when memory is short.
  explicit CStripScratch(size_t bytes);
  // Gives the block back: it is kept when it is the larger one.
  ~CStripScratch();
  CStripScratch(const CStripScratch&) = delete;
  CStripScratch& operator=(const CStripScratch&) = delete;

  uint8_t* get() const { return block_; }

 private:
  uint8_t* block_ = nullptr;
  size_t size_ = 0;
};
