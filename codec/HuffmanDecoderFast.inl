// Huffman decoding of one block for the vector decoders (the reference: HuffmanDecoder.cpp), by
// the look-ups of HuffmanLookup.h: one gives an AC coefficient, two, or one and the end of block,
// with their values, another a DC difference; the rest take the shared symbol decode.

namespace {

inline int DecodeSymbol(const HuffLookup& lookup, CFastBitReader& reader) {
  reader.Fill();
  return DecodeLookupSymbol(lookup, reader);
}

// One block (T.81 F.2.2.1, F.2.2.2) into coefficients, which are 0 on entry.
// Returns the positions (natural order, 1..63) of the AC coefficients written, joined by OR: 0 when
// there are none, without bits 2 and 5 when they all lie in the top-left 4 x 4 square.
inline uint32_t DecodeBlockFast(int16_t* coefficients, const HuffLookup& dcTable, const FastDcTable& dcFast,
                                const HuffLookup& acTable, const FastAcTable& acFast, int32_t& predictor,
                                CFastBitReader& reader) {
  reader.Fill();
  int32_t difference;
  const int16_t dcEntry = dcFast.look[reader.Peek(kDcLookBits)];
  if (__builtin_expect(dcEntry != 0, 1)) {
    reader.Skip(dcEntry & 15);
    difference = dcEntry >> 4;
  } else {
    const int s = DecodeSymbol(dcTable, reader);
    difference = ExtendMagnitude(reader.Take(s), s);
  }
  predictor = static_cast<int32_t>(static_cast<uint32_t>(predictor) + static_cast<uint32_t>(difference));
  coefficients[0] = static_cast<int16_t>(predictor);
  uint32_t written = 0;
  uint32_t k = 1;
  while (k < 64) {
    // The look-up needs kAcLookBits bits; the long way fills for itself.
    reader.Fill(kAcLookBits);
    const uint64_t entry = acFast.look[reader.Peek(kAcLookBits)];
    if (__builtin_expect((entry & (kEndOfBlockFirst | kLongWay)) == 0, 1)) {
      k += (entry >> 12) & 31;
      const uint32_t first = kNaturalOrder.after[k];
      coefficients[first] = static_cast<int16_t>(entry >> 32);
      written |= first;
      // A first coefficient at the end of the block ends it: what follows is not this block's.
      if (__builtin_expect(k >= 64, 0)) {
        reader.Skip(static_cast<int>((entry >> 6) & 63));
        break;
      }
      k += (entry >> 17) & 31;
      const uint32_t second = kNaturalOrder.after[k];
      coefficients[second] = static_cast<int16_t>(entry >> 48);
      written |= second;
      reader.Skip(static_cast<int>(entry & 63));
      if (entry & kEndOfBlockSecond) break;
      continue;
    }
    if (entry & kEndOfBlockFirst) {
      reader.Skip(static_cast<int>(entry & 63));
      break;
    }
    const int rs = DecodeSymbol(acTable, reader);
    const int size = rs & 15;
    if (size != 0) {
      k += static_cast<uint32_t>(rs >> 4);
      coefficients[ZigzagToNatural[k]] = static_cast<int16_t>(ExtendMagnitude(reader.Take(size), size));
      written |= static_cast<uint32_t>(ZigzagToNatural[k]);
      ++k;
    } else if ((rs >> 4) == 15) {
      k += 16;
    } else {
      break;
    }
  }
  return written;
}

}  // namespace
