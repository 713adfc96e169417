#include "codec/HuffmanLookup.h"

namespace orvo {

void BuildHuffLookup(const HuffDecodeTable& table, HuffLookup& lookup) {
  lookup.table = &table;
  for (int w = 0; w < 512; ++w) {
    const int first8 = w >> 1;
    if (table.lookNbits[first8] != 0) {
      lookup.look[w] = static_cast<uint16_t>((table.lookNbits[first8] << 8) | table.lookSym[first8]);
    } else if (w <= table.maxCode[9] && w >= table.minCode[9]) {
      // (Canonical codes put every 9-bit window that no shorter code begins at or above
      // minCode[9]; the second test only keeps the index in the table whatever the table.)
      lookup.look[w] = static_cast<uint16_t>((9 << 8) | table.huffVal[table.valPtr[9] + w - table.minCode[9]]);
    } else {
      lookup.look[w] = 0;
    }
  }
}

namespace {

// The symbol at the front of the `bits` valid bits of w (kAcLookBits wide): false unless its code
// and magnitude lie within them.
bool AcSymbolIn(const HuffLookup& symbols, uint32_t w, int bits, int& taken, int& rs, uint32_t& value) {
  const uint16_t entry = symbols.look[w >> (kAcLookBits - 9)];
  if (entry == 0) return false;
  const int length = entry >> 8;
  const int size = entry & 15;
  if (length + size > bits) return false;
  taken = length + size;
  rs = entry & 0xFF;
  value = static_cast<uint16_t>(ExtendMagnitude((w >> (kAcLookBits - length - size)) & ((1u << size) - 1), size));
  return true;
}

}  // namespace

void BuildFastAcTable(const HuffLookup& symbols, FastAcTable& fast) {
  constexpr uint32_t kWindow = (1u << kAcLookBits) - 1;
  for (uint32_t w = 0; w <= kWindow; ++w) {
    fast.look[w] = kLongWay;
    int taken = 0, rs = 0;
    uint32_t value = 0;
    if (!AcSymbolIn(symbols, w, kAcLookBits, taken, rs, value)) continue;
    if ((rs & 15) == 0) {
      if (rs != 0xF0) fast.look[w] = kEndOfBlockFirst | static_cast<uint64_t>(taken);
      continue;
    }
    const uint64_t first = static_cast<uint64_t>(value) << 32 | static_cast<uint64_t>((rs >> 4) + 1) << 12 |
                           static_cast<uint64_t>(taken) << 6;
    // Alone: the coefficient again at the same place.
    fast.look[w] = first | static_cast<uint64_t>(value) << 48 | static_cast<uint64_t>(taken);
    int taken2 = 0, rs2 = 0;
    uint32_t value2 = 0;
    if (!AcSymbolIn(symbols, (w << taken) & kWindow, kAcLookBits - taken, taken2, rs2, value2)) continue;
    if ((rs2 & 15) != 0) {
      fast.look[w] = first | static_cast<uint64_t>(value2) << 48 | static_cast<uint64_t>((rs2 >> 4) + 1) << 17 |
                     static_cast<uint64_t>(taken + taken2);
    } else if (rs2 != 0xF0) {
      fast.look[w] =
          first | static_cast<uint64_t>(value) << 48 | kEndOfBlockSecond | static_cast<uint64_t>(taken + taken2);
    }
  }
}

void BuildFastDcTable(const HuffLookup& symbols, FastDcTable& fast) {
  for (uint32_t w = 0; w < (1u << kDcLookBits); ++w) {
    fast.look[w] = 0;
    const uint16_t entry = symbols.look[w >> (kDcLookBits - 9)];
    if (entry == 0) continue;
    const int length = entry >> 8;
    const int size = entry & 0xFF;
    if (size > 11 || length + size > kDcLookBits) continue;
    const uint32_t magnitude = (w >> (kDcLookBits - length - size)) & ((1u << size) - 1);
    fast.look[w] = static_cast<int16_t>(ExtendMagnitude(magnitude, size) * 16 + length + size);
  }
}

}  // namespace orvo
