// Joins bit strings coded apart (the strips of a parallel encode) into the one entropy-coded
// segment a single coder would have written: each string continues at the bit where the one
// before it ended, JPEG's 0x00 follows every 0xFF byte (T.81 F.1.2.3) and the last byte is padded
// with 1-bits, or for JPP nothing is stuffed and the padding is 0-bits.
//
// Use: Plan, then CountStuffing(i) for every string (in any order, at once), then Place, then
// Write(i) for every string (in any order, at once). Each Write fills its own bytes of the output
// only, so the strings can be written by different threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvo {

// One coded bit string, most significant bit first. Its buffer must be readable for at least
// (bits + 7) / 8 + 8 bytes; the bits after the string are not looked at.
struct CodedBits {
  const uint8_t* bytes = nullptr;
  uint64_t bits = 0;
};

class CBitStringJoiner {
 public:
  // Takes the strings in stream order; stuffing: JPEG (stuffed, 1-bit padding) or JPP.
  void Plan(std::vector<CodedBits> strings, bool stuffing);
  // Counts the 0xFF bytes string i contributes (JPEG only; 0 for JPP).
  void CountStuffing(int i);
  // Places every string's bytes: the segment's length in bytes, padding and stuffing included.
  size_t Place();
  // Writes string i's bytes at output + its place; output must hold Place() bytes.
  void Write(int i, uint8_t* output) const;

 private:
  // The byte of the joined segment at index b (before stuffing), padding included.
  uint8_t JoinedByte(uint64_t b) const;
  // The bit at a position of the joined segment, padding after its end.
  unsigned JoinedBit(uint64_t position) const;

  std::vector<CodedBits> strings_;
  std::vector<uint64_t> start_;  // bit offset of each string in the segment, and the total at the end
  // String i owns the joined bytes whose first bit is one of its bits: from firstByte_[i] up to
  // firstByte_[i + 1]; the last string owns the padded last byte too.
  std::vector<uint64_t> firstByte_;
  std::vector<uint64_t> stuffed_;  // 0xFF bytes among the bytes each string owns
  std::vector<uint64_t> place_;    // output offset of each string's first owned byte
  bool stuffing_ = false;
};

}  // namespace orvo
