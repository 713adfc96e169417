// Huffman coding of one block for the vector encoders (the reference: HuffmanEncoder.cpp).

namespace {

// Zig-zag order of the non-zero coefficients: a 64-bit mask in natural order (one bit per
// coefficient) is carried into zig-zag order eight bits at a time through lookup tables.

struct ZigzagMaskTables {
  uint64_t byByte[8][256];
  ZigzagMaskTables() {
    int zigzagOf[64];
    for (int k = 0; k < 64; ++k) zigzagOf[ZigzagToNatural[k]] = k;
    for (int j = 0; j < 8; ++j) {
      for (int bits = 0; bits < 256; ++bits) {
        uint64_t mask = 0;
        for (int i = 0; i < 8; ++i) {
          if (bits & (1 << i)) mask |= uint64_t{1} << zigzagOf[8 * j + i];
        }
        byByte[j][bits] = mask;
      }
    }
  }
};

const ZigzagMaskTables& ZigzagMasks() {
  static const ZigzagMaskTables tables;
  return tables;
}

inline uint64_t NonZeroZigzagMask(const int16_t* block, const ZigzagMaskTables& tables) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i* v = reinterpret_cast<const __m128i*>(block);
  uint64_t natural = 0;
  for (int pair = 0; pair < 4; ++pair) {
    // Saturating packing keeps non-zero values non-zero.
    const __m128i packed = _mm_packs_epi16(_mm_load_si128(v + 2 * pair), _mm_load_si128(v + 2 * pair + 1));
    const uint32_t zeros = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(packed, zero)));
    natural |= static_cast<uint64_t>(~zeros & 0xFFFF) << (16 * pair);
  }
  uint64_t mask = 0;
  for (int j = 0; j < 8; ++j) mask |= tables.byByte[j][(natural >> (8 * j)) & 0xFF];
  return mask;
}

// A code table with code and length in one word: code << 8 | length, 0 for a symbol without code.
struct PackedCodes {
  uint32_t entry[256];
};

void PackCodes(const HuffEncodeTable& table, PackedCodes& packed) {
  for (int symbol = 0; symbol < 256; ++symbol) {
    packed.entry[symbol] = table.length[symbol] == 0 ? 0 : (table.code[symbol] << 8) | table.length[symbol];
  }
}

// block: 64 quantized coefficients in natural order, 16-byte aligned.
inline bool EncodeBlock16(const int16_t* block, const PackedCodes& dc, const PackedCodes& ac, int32_t& predictor,
                          CFastBitWriter& writer, const ZigzagMaskTables& masks) {
  // Without branches on the data: sign = -1 for a negative value, which then sends value - 1.
  const int32_t diff = block[0] - predictor;
  predictor = block[0];
  const int32_t dcSign = diff >> 31;
  const uint32_t dcMagnitude = static_cast<uint32_t>((diff ^ dcSign) - dcSign);
  const int dcSize = dcMagnitude == 0 ? 0 : 32 - __builtin_clz(dcMagnitude);
  if (dcSize > 15) return false;
  const uint32_t dcEntry = dc.entry[dcSize];
  if (dcEntry == 0) return false;
  const uint32_t dcExtra = static_cast<uint32_t>(diff + dcSign) & ((1u << dcSize) - 1);
  writer.Put((uint64_t{dcEntry >> 8} << dcSize) | dcExtra, static_cast<int>(dcEntry & 0xFF) + dcSize);

  uint64_t mask = NonZeroZigzagMask(block, masks) & ~uint64_t{1};
  int last = 0;
  while (mask != 0) {
    const int k = __builtin_ctzll(mask);
    mask &= mask - 1;
    int run = k - last - 1;
    last = k;
    if (run > 15) {
      const uint32_t zeroRun = ac.entry[0xF0];
      if (zeroRun == 0) return false;
      do {
        writer.Put(zeroRun >> 8, static_cast<int>(zeroRun & 0xFF));
        run -= 16;
      } while (run > 15);
    }
    const int32_t value = block[ZigzagToNatural[k]];
    const int32_t sign = value >> 31;
    const uint32_t magnitude = static_cast<uint32_t>((value ^ sign) - sign);
    const int size = 32 - __builtin_clz(magnitude);  // 1..15: the value is not 0
    const uint32_t entry = ac.entry[16 * run + size];
    if (entry == 0) return false;
    const uint32_t extra = static_cast<uint32_t>(value + sign) & ((1u << size) - 1);
    writer.Put((uint64_t{entry >> 8} << size) | extra, static_cast<int>(entry & 0xFF) + size);
  }
  if (last != 63) {
    const uint32_t endOfBlock = ac.entry[0x00];
    if (endOfBlock == 0) return false;
    writer.Put(endOfBlock >> 8, static_cast<int>(endOfBlock & 0xFF));
  }
  return true;
}

// Most bytes one MCU can produce: six blocks of kMaxBitsPerBlock bits, every byte stuffed, and the

}  // namespace
