#include "codec/HuffmanEncoder.h"

namespace orvo {

namespace {

// Number of significant bits of |value| (the category or size SSSS of T.81 F.1.2.1, F.1.2.2).
inline int Category(int32_t value) {
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  int bits = 0;
  while (magnitude != 0) {
    ++bits;
    magnitude >>= 1;
  }
  return bits;
}

// The extra bits after a category: the value itself if positive, value - 1 if negative, of which
// the low size bits are sent (T.81 F.1.2.1).
inline uint32_t ExtraBits(int32_t value) { return static_cast<uint32_t>(value < 0 ? value - 1 : value); }

constexpr int kZeroRun = 0xF0;     // ZRL: sixteen zero coefficients
constexpr int kEndOfBlock = 0x00;  // EOB: the rest of the block is zero

}  // namespace

bool EncodeBlock(const int32_t* block, const HuffEncodeTable& dcTable, const HuffEncodeTable& acTable, int32_t& dcPred,
                 CBitWriter& writer) {
  // DC: the difference to the previous block of the same component (T.81 F.1.2.1).
  const int32_t diff = block[0] - dcPred;
  dcPred = block[0];
  const int dcSize = Category(diff);
  if (dcTable.length[dcSize] == 0) return false;
  writer.AppendBits(dcTable.code[dcSize], dcTable.length[dcSize]);
  if (dcSize > 0) writer.AppendBits(ExtraBits(diff), dcSize);

  // AC: run/size symbols in zig-zag order (T.81 F.1.2.2, Figure F.2).
  int run = 0;
  for (int k = 1; k < 64; ++k) {
    const int32_t v = block[ZigzagToNatural[k]];
    if (v == 0) {
      ++run;
      continue;
    }
    while (run > 15) {
      if (acTable.length[kZeroRun] == 0) return false;
      writer.AppendBits(acTable.code[kZeroRun], acTable.length[kZeroRun]);
      run -= 16;
    }
    const int size = Category(v);
    // A size above 15 cannot be expressed in a run/size symbol at all.
    if (size > 15) return false;
    const int symbol = 16 * run + size;
    if (acTable.length[symbol] == 0) return false;
    writer.AppendBits(acTable.code[symbol], acTable.length[symbol]);
    writer.AppendBits(ExtraBits(v), size);
    run = 0;
  }
  if (run > 0) {
    if (acTable.length[kEndOfBlock] == 0) return false;
    writer.AppendBits(acTable.code[kEndOfBlock], acTable.length[kEndOfBlock]);
  }
  return true;
}

}  // namespace orvo
