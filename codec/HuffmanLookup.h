// The 9-bit look-up over a decoding table that the vector decoders and the scan walker read
// symbols with, and the symbol decode and EXTEND they share. The scalar decoder looks at 8 bits
// and, when the code is longer, searches on from 9 bits (T.81 Figure F.16); the look-up holds
// every answer that search gives within 9 bits, and longer codes take the search itself, from 9
// bits as the scalar decoder does, so every reader takes exactly the scalar decoder's bits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/HuffmanDecoder.h"

namespace orvo {

struct HuffLookup {
  uint16_t look[512];  // for the next 9 bits: (length << 8) | symbol, 0 for a code longer than 9 bits
  const HuffDecodeTable* table;
};

void BuildHuffLookup(const HuffDecodeTable& table, HuffLookup& lookup);

// EXTEND (T.81 Figure F.12) of s magnitude bits, 0 for s = 0, without a branch on the data: a value
// below 2^(s - 1) is negative and loses 2^s - 1.
inline int32_t ExtendMagnitude(uint32_t r, int s) {
  const int32_t value = static_cast<int32_t>(r);
  const int32_t negative = (value - ((1 << s) >> 1)) >> 31;
  return value + (negative & (1 - (1 << s)));
}

// The symbol of the next code. Bits has Peek(9), Skip(n) and Take(n) (n up to 9) and holds at
// least 17 bits; a code that no length up to 16 matches gives symbol 0 after 17 bits.
template <typename Bits>
inline int DecodeLookupSymbol(const HuffLookup& lookup, Bits& bits) {
  const uint16_t entry = lookup.look[bits.Peek(9)];
  if (entry != 0) {
    bits.Skip(entry >> 8);
    return entry & 0xFF;
  }
  const HuffDecodeTable& table = *lookup.table;
  int length = 9;
  int32_t code = static_cast<int32_t>(bits.Take(9));
  while (code > table.maxCode[length]) {
    code = (code << 1) | static_cast<int32_t>(bits.Take(1));
    ++length;
  }
  if (length > 16) return 0;
  return table.huffVal[table.valPtr[length] + code - table.minCode[length]];
}

// AC symbols with their extra bits in one look-up of kAcLookBits bits. A window whose symbol code
// and magnitude bits lie within it gives the step to the next position (run plus 1) and the
// coefficient's value; when the rest of the window holds a second such symbol, or an end of
// block, that one too; a coefficient alone is stored twice, the second time with a step of 0.
// Windows that begin with an end-of-block code give a mark; all others go the long way.
inline constexpr int kAcLookBits = 10;
inline constexpr uint64_t kEndOfBlockFirst = 1ull << 22;
inline constexpr uint64_t kLongWay = 1ull << 23;
inline constexpr uint64_t kEndOfBlockSecond = 1ull << 24;

// ZigzagToNatural in bytes, one place on (place k + 1 holds zigzag position k's), its 16 entries
// past the end included: the AC loop's position after a step of run plus 1 indexes it as it is.
struct NaturalOrder {
  uint8_t after[1 + 64 + 16];
  constexpr NaturalOrder() : after() {
    for (int k = 0; k < 64 + 16; ++k) after[k + 1] = static_cast<uint8_t>(ZigzagToNatural[k]);
  }
};
inline constexpr NaturalOrder kNaturalOrder;

// Bits 0..5 the bits of both symbols, 6..11 those of the first, 12..16 and 17..21 the steps,
// then the marks; bits 32..47 and 48..63 the values.
struct FastAcTable {
  uint64_t look[1 << kAcLookBits];
};

// DC differences (T.81 F.2.2.1) the same way: for a window holding the code and the magnitude
// bits, the difference (a size of at most 11 bits) over 4 bits of bits taken; other windows 0.
inline constexpr int kDcLookBits = 11;

struct FastDcTable {
  int16_t look[1 << kDcLookBits];  // difference << 4 | bits taken
};

void BuildFastAcTable(const HuffLookup& symbols, FastAcTable& fast);
void BuildFastDcTable(const HuffLookup& symbols, FastDcTable& fast);

}  // namespace orvo
