// Scratch memory of the parallel paths, kept for the process between calls: one block per use.
//
// The encoder codes each strip into room for its worst case, several times the picture's coded
// size, of which each strip touches only the start; the decoder takes the stuffing out of a JPEG
// scan into a block the scan's size. A fresh block per call pays a page fault and the zeroing of
// a page for every page touched, every time (a whole 2 MB page per strip where the block gets huge
// pages); a kept block's pages are touched once. Only the touched pages use memory; the rest is
// address space.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvo {

class CCodecScratch {
 public:
  enum class Use { EncoderStrips, DecoderBits };

  // At least `bytes` bytes, uninitialised: the block kept for `use` when it is free and large
  // enough, else a new one. get() is null when memory is short.
  CCodecScratch(Use use, size_t bytes);
  // Gives the block back: it is kept when it is the larger one.
  ~CCodecScratch();
  CCodecScratch(const CCodecScratch&) = delete;
  CCodecScratch& operator=(const CCodecScratch&) = delete;

  uint8_t* get() const { return block_; }

 private:
  Use use_;
  uint8_t* block_ = nullptr;
  size_t size_ = 0;
};

}  // namespace orvo
