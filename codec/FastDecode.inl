// The vectorised decoder, compiled once per instruction set like FastEncode.inl.
//
// Per MCU: Huffman symbols through a 9-bit look-ahead table and a 64-bit bit reservoir, the
// dequantizing inverse DCT in 32-bit lanes, and YCbCr to BGR in 16-bit lanes written straight
// into the bitmap's rows. Every step computes exactly what the scalar code computes.

namespace {

// ---------------------------------------------------------------------------------------------
// Bit reader. The bits it yields are those of the scalar readers: for JPEG the data with every
// 0xFF 0x00 taken as 0xFF, up to the first marker; for JPP every byte; after that 0-bits.

class CFastBitReader {
 public:
  CFastBitReader(const FastReaderState& state, bool jpeg)
      : window_(state.bits > 0 ? state.accumulator << (64 - state.bits) : 0),
        bits_(state.bits),
        cursor_(state.cursor),
        end_(state.end),
        jpeg_(jpeg),
        stopped_(state.stopped),
        padBits_(state.padBits) {}

  void SaveTo(FastReaderState& state) const {
    state.accumulator = bits_ > 0 ? window_ >> (64 - bits_) : 0;
    state.bits = bits_;
    state.cursor = cursor_;
    state.end = end_;
    state.stopped = stopped_;
    state.padBits = padBits_;
  }

  // At least 32 bits in the reservoir: enough for one symbol of up to 17 bits and its extra bits.
  void Fill() { Fill(32); }
  // At least `need` (at most 32) bits in the reservoir.
  void Fill(int need) {
    if (__builtin_expect(bits_ >= need, 1)) return;
    if (!stopped_ && end_ - cursor_ >= 8) {
      uint64_t word;
      std::memcpy(&word, cursor_, 8);
      word = __builtin_bswap64(word);
      const uint64_t inverted = ~word;
      const bool hasFF = ((inverted - 0x0101010101010101ull) & ~inverted & 0x8080808080808080ull) != 0;
      if (!jpeg_ || !hasFF) {
        // The whole word goes in; the bits past the 4..7 bytes taken lie below the reservoir and
        // are the very bits the next fill puts there again.
        window_ |= word >> bits_;
        cursor_ += (63 - bits_) >> 3;
        bits_ |= 56;
        return;
      }
    }
    while (bits_ <= 56) {
      window_ |= static_cast<uint64_t>(NextByte()) << (56 - bits_);
      bits_ += 8;
    }
  }

  // Whether made-up bits have been taken: the data of the interval has run out.
  bool Lost() const { return padBits_ > static_cast<uint64_t>(bits_); }

  // The next n (1..32) bits.
  uint32_t Peek(int n) const { return static_cast<uint32_t>(window_ >> (64 - n)); }
  void Skip(int n) {
    window_ <<= n;
    bits_ -= n;
  }
  // The next n (0..32) bits, taken.
  uint32_t Take(int n) {
    const uint32_t value = static_cast<uint32_t>((window_ >> 32) >> (32 - n));
    Skip(n);
    return value;
  }

 private:
  uint32_t NextByte() {
    if (stopped_ || cursor_ == end_) return PadByte();
    const uint32_t byte = *cursor_++;
    if (!jpeg_ || byte != 0xFF) return byte;
    // T.81 B.1.1.2 and F.1.2.3: fill bytes 0xFF, then 0x00 for a data byte 0xFF or a marker.
    int next = -1;
    while (cursor_ != end_) {
      next = *cursor_++;
      if (next != 0xFF) break;
      next = -1;
    }
    if (next == 0x00) return 0xFF;
    stopped_ = true;
    return PadByte();
  }

  uint32_t PadByte() {
    padBits_ += 8;
    return 0;
  }

  // The unread bits_ bits from the highest down; a shift by the length of a code takes it, with
  // no count to subtract first. Below them 0s, or bits of the bytes after cursor_.
  uint64_t window_;
  int bits_;
  const uint8_t* cursor_;
  const uint8_t* end_;
  bool jpeg_;
  bool stopped_;  // at a marker: no more data
  uint64_t padBits_;
};

// ---------------------------------------------------------------------------------------------
// Huffman symbols: the scalar decoder looks at 8 bits and, when the code is longer, searches on
// from 9 bits. The 9-bit table holds every answer that search gives within 9 bits; only longer
// codes take the search itself, from 9 bits as the scalar decoder does.

struct FastHuffTable {
  uint16_t look[512];  // (length << 8) | symbol, or 0 for a code longer than 9 bits
  const HuffDecodeTable* table;
};

void BuildFastHuffTable(const HuffDecodeTable& table, FastHuffTable& fast) {
  fast.table = &table;
  for (int w = 0; w < 512; ++w) {
    const int first8 = w >> 1;
    if (table.lookNbits[first8] != 0) {
      fast.look[w] = static_cast<uint16_t>((table.lookNbits[first8] << 8) | table.lookSym[first8]);
    } else if (w <= table.maxCode[9] && w >= table.minCode[9]) {
      // (Canonical codes put every 9-bit window that no shorter code begins at or above
      // minCode[9]; the second test only keeps the index in the table whatever the table.)
      fast.look[w] = static_cast<uint16_t>((9 << 8) | table.huffVal[table.valPtr[9] + w - table.minCode[9]]);
    } else {
      fast.look[w] = 0;
    }
  }
}

// AC symbols with their extra bits in one look-up of kAcLookBits bits. A window whose symbol code
// and magnitude bits lie within it gives the step to the next position (run plus 1) and the
// coefficient's value; when the rest of the window holds a second such symbol, or an end of
// block, that one too; a coefficient alone is stored twice, the second time with a step of 0.
// Windows that begin with an end-of-block code give a mark; all others go the long way.
constexpr int kAcLookBits = 10;
constexpr uint64_t kEndOfBlockFirst = 1ull << 22;
constexpr uint64_t kLongWay = 1ull << 23;
constexpr uint64_t kEndOfBlockSecond = 1ull << 24;

// ZigzagToNatural in bytes, one place on (place k + 1 holds zigzag position k's), its 16 entries
// past the end included: the AC loop's position after a step of run plus 1 indexes it as it is.
struct NaturalOrder {
  uint8_t after[1 + 64 + 16];
  constexpr NaturalOrder() : after() {
    for (int k = 0; k < 64 + 16; ++k) after[k + 1] = static_cast<uint8_t>(ZigzagToNatural[k]);
  }
};
constexpr NaturalOrder kNaturalOrder;

// Bits 0..5 the bits of both symbols, 6..11 those of the first, 12..16 and 17..21 the steps,
// then the marks; bits 32..47 and 48..63 the values.
struct FastAcTable {
  uint64_t look[1 << kAcLookBits];
};

// DC differences (T.81 F.2.2.1) the same way: for a window holding the code and the magnitude
// bits, the difference (a size of at most 11 bits) over 4 bits of bits taken; other windows 0.
constexpr int kDcLookBits = 11;

struct FastDcTable {
  int16_t look[1 << kDcLookBits];  // difference << 4 | bits taken
};

inline int32_t Extend(uint32_t r, int s);

// The symbol at the front of the `bits` valid bits of w (kAcLookBits wide): false unless its code
// and magnitude lie within them.
bool AcSymbolIn(const FastHuffTable& symbols, uint32_t w, int bits, int& taken, int& rs, uint32_t& value) {
  const uint16_t entry = symbols.look[w >> (kAcLookBits - 9)];
  if (entry == 0) return false;
  const int length = entry >> 8;
  const int size = entry & 15;
  if (length + size > bits) return false;
  taken = length + size;
  rs = entry & 0xFF;
  value = static_cast<uint16_t>(Extend((w >> (kAcLookBits - length - size)) & ((1u << size) - 1), size));
  return true;
}

void BuildFastAcTable(const FastHuffTable& symbols, FastAcTable& fast) {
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

void BuildFastDcTable(const FastHuffTable& symbols, FastDcTable& fast) {
  for (uint32_t w = 0; w < (1u << kDcLookBits); ++w) {
    fast.look[w] = 0;
    const uint16_t entry = symbols.look[w >> (kDcLookBits - 9)];
    if (entry == 0) continue;
    const int length = entry >> 8;
    const int size = entry & 0xFF;
    if (size > 11 || length + size > kDcLookBits) continue;
    const uint32_t magnitude = (w >> (kDcLookBits - length - size)) & ((1u << size) - 1);
    fast.look[w] = static_cast<int16_t>(Extend(magnitude, size) * 16 + length + size);
  }
}

inline int DecodeSymbol(const FastHuffTable& fast, CFastBitReader& reader) {
  reader.Fill();
  const uint16_t entry = fast.look[reader.Peek(9)];
  if (entry != 0) {
    reader.Skip(entry >> 8);
    return entry & 0xFF;
  }
  // T.81 Figure F.16 from 9 bits; a code that no length up to 16 matches gives symbol 0.
  const HuffDecodeTable& table = *fast.table;
  int length = 9;
  int32_t code = static_cast<int32_t>(reader.Take(9));
  while (code > table.maxCode[length]) {
    code = (code << 1) | static_cast<int32_t>(reader.Take(1));
    ++length;
  }
  if (length > 16) return 0;
  return table.huffVal[table.valPtr[length] + code - table.minCode[length]];
}

// EXTEND (T.81 Figure F.12) of s magnitude bits, 0 for s = 0, without a branch on the data: a value
// below 2^(s - 1) is negative and loses 2^s - 1.
inline int32_t Extend(uint32_t r, int s) {
  const int32_t value = static_cast<int32_t>(r);
  const int32_t negative = (value - ((1 << s) >> 1)) >> 31;
  return value + (negative & (1 - (1 << s)));
}

// One block (T.81 F.2.2.1, F.2.2.2) into coefficients, which are 0 on entry.
// Returns the positions (natural order, 1..63) of the AC coefficients written, joined by OR: 0 when
// there are none, without bits 2 and 5 when they all lie in the top-left 4 x 4 square.
inline uint32_t DecodeBlockFast(int16_t* coefficients, const FastHuffTable& dcTable, const FastDcTable& dcFast,
                                const FastHuffTable& acTable, const FastAcTable& acFast, int32_t& predictor,
                                CFastBitReader& reader) {
  reader.Fill();
  int32_t difference;
  const int16_t dcEntry = dcFast.look[reader.Peek(kDcLookBits)];
  if (__builtin_expect(dcEntry != 0, 1)) {
    reader.Skip(dcEntry & 15);
    difference = dcEntry >> 4;
  } else {
    const int s = DecodeSymbol(dcTable, reader);
    difference = Extend(reader.Take(s), s);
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
      coefficients[ZigzagToNatural[k]] = static_cast<int16_t>(Extend(reader.Take(size), size));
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

// ---------------------------------------------------------------------------------------------
// Inverse DCT in 32-bit lanes, one vector per row of eight. The scalar transform's output reads
// only bits 5..14 of its final sums, and with one multiplication per pass those depend only on
// the low 31 bits of every value, so wrapping 32-bit lanes give the same samples for any input.
// The shortcuts of the scalar code for columns and rows without AC terms give what the full
// butterfly gives and are not needed here.

typedef uint32_t U8x32 __attribute__((vector_size(32)));
typedef int32_t I8x32 __attribute__((vector_size(32)));
typedef int32_t I4x32 __attribute__((vector_size(16)));
typedef int16_t I8x16 __attribute__((vector_size(16)));
typedef uint8_t U8x8 __attribute__((vector_size(8)));

typedef uint32_t U4x32 __attribute__((vector_size(16)));
typedef int16_t I4x16 __attribute__((vector_size(8)));

// (v * k) >> 8 with a flooring shift, in wrapping lanes (U8x32 or U4x32).
template <typename V>
inline V MulShift(V v, int32_t k) {
  typedef int32_t Signed __attribute__((vector_size(sizeof(V))));
  return reinterpret_cast<V>(reinterpret_cast<Signed>(v * static_cast<uint32_t>(k)) >> 8);
}

template <typename V>
inline void Butterfly(V (&v)[8], V t0, V t1, V t2, V t3, V t4, V t5, V t6, V t7) {
  // Even part: t0, t1, t2, t3 are the terms 0, 2, 4, 6; odd part: t4..t7 the terms 1, 3, 5, 7.
  const V t10 = t0 + t2, t11 = t0 - t2, t13 = t1 + t3;
  const V t12 = MulShift(t1 - t3, 362) - t13;
  const V e0 = t10 + t13, e3 = t10 - t13, e1 = t11 + t12, e2 = t11 - t12;
  const V z13 = t6 + t5, z10 = t6 - t5, z11 = t4 + t7, z12 = t4 - t7;
  const V o7 = z11 + z13;
  const V o11 = MulShift(z11 - z13, 362);
  const V z5 = MulShift(z10 + z12, 473);
  const V o10 = MulShift(z12, 277) - z5;
  const V o12 = MulShift(z10, -669) + z5;
  const V o6 = o12 - o7, o5 = o11 - o6, o4 = o10 + o5;
  v[0] = e0 + o7;
  v[1] = e1 + o6;
  v[2] = e2 + o5;
  v[3] = e3 - o4;
  v[4] = e3 + o4;
  v[5] = e2 - o5;
  v[6] = e1 - o6;
  v[7] = e0 - o7;
}

#if !defined(__AVX2__)
// The 4 x 4 transposition of four 128-bit rows.
inline void Transpose4x32(__m128i& a, __m128i& b, __m128i& c, __m128i& d) {
  const __m128i ab0 = _mm_unpacklo_epi32(a, b), ab1 = _mm_unpackhi_epi32(a, b);
  const __m128i cd0 = _mm_unpacklo_epi32(c, d), cd1 = _mm_unpackhi_epi32(c, d);
  a = _mm_unpacklo_epi64(ab0, cd0);
  b = _mm_unpackhi_epi64(ab0, cd0);
  c = _mm_unpacklo_epi64(ab1, cd1);
  d = _mm_unpackhi_epi64(ab1, cd1);
}
#endif

inline void Transpose8x32(U8x32 (&v)[8]) {
#if !defined(__AVX2__)
  // Each row is two 128-bit halves: four 4 x 4 squares, the off-diagonal two swapped.
  __m128i h[8][2];
  for (int i = 0; i < 8; ++i) std::memcpy(h[i], &v[i], 32);
  Transpose4x32(h[0][0], h[1][0], h[2][0], h[3][0]);
  Transpose4x32(h[0][1], h[1][1], h[2][1], h[3][1]);
  Transpose4x32(h[4][0], h[5][0], h[6][0], h[7][0]);
  Transpose4x32(h[4][1], h[5][1], h[6][1], h[7][1]);
  for (int i = 0; i < 4; ++i) {
    const __m128i upperRight = h[i][1];
    h[i][1] = h[i + 4][0];
    h[i + 4][0] = upperRight;
  }
  for (int i = 0; i < 8; ++i) std::memcpy(&v[i], h[i], 32);
#else
  U8x32 t[8], u[8];
  for (int i = 0; i < 4; ++i) {
    t[2 * i] = __builtin_shufflevector(v[2 * i], v[2 * i + 1], 0, 8, 1, 9, 4, 12, 5, 13);
    t[2 * i + 1] = __builtin_shufflevector(v[2 * i], v[2 * i + 1], 2, 10, 3, 11, 6, 14, 7, 15);
  }
  for (int h = 0; h < 2; ++h) {
    const int o = 4 * h;
    u[o + 0] = __builtin_shufflevector(t[o + 0], t[o + 2], 0, 1, 8, 9, 4, 5, 12, 13);
    u[o + 1] = __builtin_shufflevector(t[o + 0], t[o + 2], 2, 3, 10, 11, 6, 7, 14, 15);
    u[o + 2] = __builtin_shufflevector(t[o + 1], t[o + 3], 0, 1, 8, 9, 4, 5, 12, 13);
    u[o + 3] = __builtin_shufflevector(t[o + 1], t[o + 3], 2, 3, 10, 11, 6, 7, 14, 15);
  }
  for (int i = 0; i < 4; ++i) {
    v[i] = __builtin_shufflevector(u[i], u[i + 4], 0, 1, 2, 3, 8, 9, 10, 11);
    v[i + 4] = __builtin_shufflevector(u[i], u[i + 4], 4, 5, 6, 7, 12, 13, 14, 15);
  }
#endif
}

inline U8x32 Widen(const int16_t* p) {
#if defined(__AVX2__)
  // One sign-extending load (the generic conversion takes four instructions).
  const __m256i v = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  U8x32 wide;
  std::memcpy(&wide, &v, sizeof wide);
  return wide;
#else
  I8x16 h;
  std::memcpy(&h, p, sizeof h);
  return reinterpret_cast<U8x32>(__builtin_convertvector(h, I8x32));
#endif
}

// The dequantizing multipliers in 32-bit lanes, widened once per run of rows.
struct WideMultipliers {
  alignas(32) uint32_t m[64];
  explicit WideMultipliers(const uint16_t* multipliers) {
    for (int i = 0; i < 64; ++i) m[i] = multipliers[i];
  }
};

// Eight rows of eight values, each within the 16-bit range, saturated to bytes.
inline void StoreSamples(const I8x32 (&d)[8], uint8_t* out) {
#if defined(__AVX2__)
  for (int r = 0; r < 8; r += 4) {
    __m256i v[4];
    for (int i = 0; i < 4; ++i) std::memcpy(&v[i], &d[r + i], 32);
    const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(v[0], v[1]), _mm256_packs_epi32(v[2], v[3]));
    // Per 128-bit lane the rows' first and last four samples: put each row's eight together.
    const __m256i rows = _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8 * r), rows);
  }
#else
  for (int r = 0; r < 8; r += 2) {
    __m128i h[4];
    std::memcpy(h, &d[r], 32);
    std::memcpy(h + 2, &d[r + 1], 32);
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(h[0], h[1]), _mm_packs_epi32(h[2], h[3]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * r), bytes);
  }
#endif
}

// A block whose AC coefficients are all 0: both passes hand the dequantized DC on unchanged
// (the butterflies of zeros add nothing), so all 64 samples are out(DC x multiplier).
inline void InverseDctDcOnly(int16_t dc, uint16_t multiplier, uint8_t* out) {
  const uint32_t v = static_cast<uint32_t>(static_cast<int32_t>(dc) * static_cast<int32_t>(multiplier));
  int32_t sample = (static_cast<int32_t>(v << 17) >> 22) + 128;
  sample = sample < 0 ? 0 : (sample > 255 ? 255 : sample);
  std::memset(out, sample, 64);
}

// The output columns of the row pass (o[j] column j, lane r its row r) into 64 samples.
inline void StoreColumns(U8x32 (&o)[8], uint8_t* out) {
#if defined(__AVX2__)
  // The saturating packs leave, per 128-bit lane, 4 x 4 byte squares in column order (columns
  // 0..3 or 4..7, rows 0..3 or 4..7); one byte shuffle turns each square into row order, and
  // 32-bit interleaving joins the halves of rows.
  __m256i v[8];
  for (int j = 0; j < 8; ++j) {
    const I8x32 d = (reinterpret_cast<I8x32>(o[j] << 17) >> 22) + 128;
    std::memcpy(&v[j], &d, 32);
  }
  const __m256i left = _mm256_packus_epi16(_mm256_packs_epi32(v[0], v[1]), _mm256_packs_epi32(v[2], v[3]));
  const __m256i right = _mm256_packus_epi16(_mm256_packs_epi32(v[4], v[5]), _mm256_packs_epi32(v[6], v[7]));
  const __m256i square = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15,  //
                                          0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  const __m256i l = _mm256_shuffle_epi8(left, square);
  const __m256i r = _mm256_shuffle_epi8(right, square);
  const __m256i rows0145 = _mm256_unpacklo_epi32(l, r);
  const __m256i rows2367 = _mm256_unpackhi_epi32(l, r);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(rows0145, rows2367, 0x20));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), _mm256_permute2x128_si256(rows0145, rows2367, 0x31));
#else
  Transpose8x32(o);
  // Bits 5..14 as a signed 10-bit value plus the level shift; the saturating packs then clamp to
  // 0..255, which is what the clamp table gives.
  I8x32 d[8];
  for (int r = 0; r < 8; ++r) d[r] = (reinterpret_cast<I8x32>(o[r] << 17) >> 22) + 128;
  StoreSamples(d, out);
#endif
}

// Dequantizes and transforms one block into 64 samples (8 rows of 8).
inline void InverseDctFast(const int16_t* coefficients, const WideMultipliers& multipliers, uint8_t* out) {
  U8x32 c[8];
  for (int r = 0; r < 8; ++r) {
    U8x32 m;
    std::memcpy(&m, multipliers.m + 8 * r, sizeof m);
    c[r] = Widen(coefficients + 8 * r) * m;
  }
  // Columns: each vector is a row, so the lane-wise butterfly transforms all columns at once.
  U8x32 w[8];
  Butterfly(w, c[0], c[2], c[4], c[6], c[1], c[3], c[5], c[7]);
  // Rows: transposed, the vectors are columns of the workspace.
  Transpose8x32(w);
  U8x32 o[8];
  Butterfly(o, w[0], w[2], w[4], w[6], w[1], w[3], w[5], w[7]);
  StoreColumns(o, out);
}

// The same for a block whose coefficients outside the top-left 4 x 4 are 0: the butterflies with
// those inputs 0 (exactly what the full ones compute), the column pass on columns 0..3 alone,
// since columns 4..7 of the workspace stay 0.
inline void InverseDct4x4(const int16_t* coefficients, const WideMultipliers& multipliers, uint8_t* out) {
  U4x32 c[4];
  for (int r = 0; r < 4; ++r) {
    U4x32 m;
    std::memcpy(&m, multipliers.m + 8 * r, sizeof m);
#if defined(__AVX2__)
    const __m128i v = _mm_cvtepi16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(coefficients + 8 * r)));
    U4x32 h;
    std::memcpy(&h, &v, sizeof h);
    c[r] = h * m;
#else
    I4x16 h;
    std::memcpy(&h, coefficients + 8 * r, sizeof h);
    c[r] = reinterpret_cast<U4x32>(__builtin_convertvector(h, I4x32)) * m;
#endif
  }
  const U4x32 none = {0, 0, 0, 0};
  U4x32 w[8];
  Butterfly(w, c[0], c[2], none, none, c[1], c[3], none, none);
  // Workspace columns 0..3 as vectors of its eight rows: two 4 x 4 transpositions.
  U4x32 t[2][4];
  for (int h = 0; h < 2; ++h) {
    const U4x32* q = w + 4 * h;
    const U4x32 ab0 = __builtin_shufflevector(q[0], q[1], 0, 4, 1, 5),
                ab1 = __builtin_shufflevector(q[0], q[1], 2, 6, 3, 7);
    const U4x32 cd0 = __builtin_shufflevector(q[2], q[3], 0, 4, 1, 5),
                cd1 = __builtin_shufflevector(q[2], q[3], 2, 6, 3, 7);
    t[h][0] = __builtin_shufflevector(ab0, cd0, 0, 1, 4, 5);
    t[h][1] = __builtin_shufflevector(ab0, cd0, 2, 3, 6, 7);
    t[h][2] = __builtin_shufflevector(ab1, cd1, 0, 1, 4, 5);
    t[h][3] = __builtin_shufflevector(ab1, cd1, 2, 3, 6, 7);
  }
  U8x32 column[4];
  for (int j = 0; j < 4; ++j) column[j] = __builtin_shufflevector(t[0][j], t[1][j], 0, 1, 2, 3, 4, 5, 6, 7);
  const U8x32 zero = {0, 0, 0, 0, 0, 0, 0, 0};
  U8x32 o[8];
  Butterfly(o, column[0], column[2], zero, zero, column[1], column[3], zero, zero);
  StoreColumns(o, out);
}

// ---------------------------------------------------------------------------------------------
// YCbCr to BGR: the clamp table's saturation, with the colour tables' formulas evaluated for the
// 64 chroma samples of an MCU.

struct ChromaTerms {
  alignas(16) int16_t blue[64];   // cbToB[Cb]
  alignas(16) int16_t green[64];  // (cbToG[Cb] + crToG[Cr]) >> 16
  alignas(16) int16_t red[64];    // crToR[Cr]
};

inline void ComputeChromaTerms(const uint8_t* cb, const uint8_t* cr, ChromaTerms& terms) {
#if defined(__AVX2__)
  const __m256i half = _mm256_set1_epi32(32768);
  const __m256i offset = _mm256_set1_epi32(128);
  const auto narrow = [](__m256i v, int16_t* out) {
    _mm_store_si128(reinterpret_cast<__m128i*>(out),
                    _mm_packs_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
  };
  for (int i = 0; i < 64; i += 8) {
    const __m256i x =
        _mm256_sub_epi32(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb + i))), offset);
    const __m256i y =
        _mm256_sub_epi32(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr + i))), offset);
    const __m256i blue =
        _mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(x, _mm256_set1_epi32(116130)), half), 16);
    const __m256i green =
        _mm256_srai_epi32(_mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(x, _mm256_set1_epi32(-22554)), half),
                                           _mm256_mullo_epi32(y, _mm256_set1_epi32(-46802))),
                          16);
    const __m256i red = _mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(y, _mm256_set1_epi32(91881)), half), 16);
    narrow(blue, terms.blue + i);
    narrow(green, terms.green + i);
    narrow(red, terms.red + i);
  }
#else
  for (int i = 0; i < 64; ++i) {
    const int32_t x = cb[i] - 128;
    const int32_t y = cr[i] - 128;
    terms.blue[i] = static_cast<int16_t>((x * 116130 + 32768) >> 16);
    terms.green[i] = static_cast<int16_t>((x * -22554 + 32768 + y * -46802) >> 16);
    terms.red[i] = static_cast<int16_t>((y * 91881 + 32768) >> 16);
  }
#endif
}

// Bytes StoreRow16 may write after the 48 of its row.
#if defined(__SSSE3__)
constexpr int kInterleaveSlack = 0;
#else
constexpr int kInterleaveSlack = 2;
#endif

// 16 pixels of one row: Y samples (two blocks' rows of eight) and eight chroma terms each, every
// term serving two neighbouring pixels; stored as 48 bytes B, G, R.
inline void StoreRow16(const uint8_t* yLeft, const uint8_t* yRight, const int16_t* tb, const int16_t* tg,
                       const int16_t* tr, uint8_t* out) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i yl = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(yLeft)), zero);
  const __m128i yr = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(yRight)), zero);
  const __m128i b = _mm_load_si128(reinterpret_cast<const __m128i*>(tb));
  const __m128i g = _mm_load_si128(reinterpret_cast<const __m128i*>(tg));
  const __m128i r = _mm_load_si128(reinterpret_cast<const __m128i*>(tr));
  const __m128i blue =
      _mm_packus_epi16(_mm_add_epi16(yl, _mm_unpacklo_epi16(b, b)), _mm_add_epi16(yr, _mm_unpackhi_epi16(b, b)));
  const __m128i green =
      _mm_packus_epi16(_mm_add_epi16(yl, _mm_unpacklo_epi16(g, g)), _mm_add_epi16(yr, _mm_unpackhi_epi16(g, g)));
  const __m128i red =
      _mm_packus_epi16(_mm_add_epi16(yl, _mm_unpacklo_epi16(r, r)), _mm_add_epi16(yr, _mm_unpackhi_epi16(r, r)));
#if defined(__SSSE3__)
  // Byte p of the 48 is colour p % 3 of pixel p / 3.
  static const struct InterleaveMasks {
    alignas(16) int8_t m[3][3][16];
    InterleaveMasks() {
      for (int chunk = 0; chunk < 3; ++chunk) {
        for (int colour = 0; colour < 3; ++colour) {
          for (int j = 0; j < 16; ++j) {
            const int p = 16 * chunk + j;
            m[chunk][colour][j] = static_cast<int8_t>(p % 3 == colour ? p / 3 : -1);
          }
        }
      }
    }
  } masks;
  for (int chunk = 0; chunk < 3; ++chunk) {
    const __m128i* m = reinterpret_cast<const __m128i*>(masks.m[chunk]);
    const __m128i bytes = _mm_or_si128(
        _mm_or_si128(_mm_shuffle_epi8(blue, _mm_load_si128(m)), _mm_shuffle_epi8(green, _mm_load_si128(m + 1))),
        _mm_shuffle_epi8(red, _mm_load_si128(m + 2)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * chunk), bytes);
  }
#else
  // Pixels of four bytes (B, G, R, 0), then per 64-bit half two of them closed up to six bytes,
  // stored eight bytes at a time: this writes two bytes past the 48 (kInterleaveSlack).
  const __m128i zeroBytes = _mm_setzero_si128();
  const __m128i bg0 = _mm_unpacklo_epi8(blue, green), bg1 = _mm_unpackhi_epi8(blue, green);
  const __m128i r0 = _mm_unpacklo_epi8(red, zeroBytes), r1 = _mm_unpackhi_epi8(red, zeroBytes);
  const __m128i quads[4] = {_mm_unpacklo_epi16(bg0, r0), _mm_unpackhi_epi16(bg0, r0), _mm_unpacklo_epi16(bg1, r1),
                            _mm_unpackhi_epi16(bg1, r1)};
  const __m128i first = _mm_set1_epi64x(0x0000000000FFFFFFll);
  const __m128i second = _mm_set1_epi64x(0x0000FFFFFF000000ll);
  for (int i = 0; i < 4; ++i) {
    const __m128i six =
        _mm_or_si128(_mm_and_si128(quads[i], first), _mm_and_si128(_mm_srli_epi64(quads[i], 8), second));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 12 * i), six);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 12 * i + 6), _mm_srli_si128(six, 8));
  }
#endif
}

#if defined(__AVX2__)
// Byte p of 48 bytes B, G, R is colour p % 3 of pixel p / 3: for each 16-byte chunk and colour,
// where its bytes come from, the same in both 128-bit lanes.
struct InterleaveMasks {
  alignas(32) int8_t m[3][3][32];
  constexpr InterleaveMasks() : m() {
    for (int chunk = 0; chunk < 3; ++chunk) {
      for (int colour = 0; colour < 3; ++colour) {
        for (int j = 0; j < 32; ++j) {
          const int p = 16 * chunk + j % 16;
          m[chunk][colour][j] = static_cast<int8_t>(p % 3 == colour ? p / 3 : -1);
        }
      }
    }
  }
};
constexpr InterleaveMasks kInterleaveMasks;

// Rows 2j and 2j + 1 of an MCU, which share chroma row j: each 256-bit register holds the 16
// pixels of the first row in one lane and of the second in the other.
inline void StoreRowPair(const uint8_t* yLeft, const uint8_t* yRight, const int16_t* tb, const int16_t* tg,
                         const int16_t* tr, uint8_t* out0, uint8_t* out1) {
  const auto load8 = [](const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); };
  const __m256i y0 = _mm256_cvtepu8_epi16(_mm_unpacklo_epi64(load8(yLeft), load8(yRight)));
  const __m256i y1 = _mm256_cvtepu8_epi16(_mm_unpacklo_epi64(load8(yLeft + 8), load8(yRight + 8)));
  const auto replicate = [](const int16_t* t) {
    const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(t));
    return _mm256_set_m128i(_mm_unpackhi_epi16(v, v), _mm_unpacklo_epi16(v, v));
  };
  // Per lane the saturated first-row and second-row halves; 0xD8 puts each row in its lane.
  const auto channel = [&](const int16_t* t) {
    const __m256i terms = replicate(t);
    return _mm256_permute4x64_epi64(_mm256_packus_epi16(_mm256_add_epi16(y0, terms), _mm256_add_epi16(y1, terms)),
                                    0xD8);
  };
  const __m256i blue = channel(tb), green = channel(tg), red = channel(tr);
  for (int chunk = 0; chunk < 3; ++chunk) {
    const auto mask = [&](int colour) {
      return _mm256_load_si256(reinterpret_cast<const __m256i*>(kInterleaveMasks.m[chunk][colour]));
    };
    const __m256i bytes =
        _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(blue, mask(0)), _mm256_shuffle_epi8(green, mask(1))),
                        _mm256_shuffle_epi8(red, mask(2)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out0 + 16 * chunk), _mm256_castsi256_si128(bytes));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out1 + 16 * chunk), _mm256_extracti128_si256(bytes, 1));
  }
}
#endif

inline uint8_t Saturate(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

}  // namespace

void DecodeScan(FastDecodeJob& job) {
  FastHuffTable dcLum, acLum, dcChrom, acChrom;
  BuildFastHuffTable(*job.dcLum, dcLum);
  BuildFastHuffTable(*job.acLum, acLum);
  BuildFastHuffTable(*job.dcChrom, dcChrom);
  BuildFastHuffTable(*job.acChrom, acChrom);
  FastAcTable acLumFast, acChromFast;
  BuildFastAcTable(acLum, acLumFast);
  BuildFastAcTable(acChrom, acChromFast);
  FastDcTable dcLumFast, dcChromFast;
  BuildFastDcTable(dcLum, dcLumFast);
  BuildFastDcTable(dcChrom, dcChromFast);
  CFastBitReader reader(*job.reader, job.jpeg);
  int32_t* const predictor = job.dcPred;

  const int n = job.mcuSize;
  const int blocks = n == 16 ? 6 : 3;
  const int mcusAcross = (job.width + n - 1) / n;
  const size_t stride = static_cast<size_t>((3 * job.width + 3) / 4) * 4;
  alignas(32) int16_t coefficients[6][64];
  alignas(32) uint8_t samples[6][64];
  alignas(16) uint8_t pixels[16 * 48 + 16];
  ChromaTerms terms;
  std::memset(coefficients, 0, sizeof coefficients);
  const WideMultipliers lumMultipliers(job.lumDequant), chromMultipliers(job.chromDequant);

  const bool restarts = job.restartInterval != 0;
  int restartsToGo = job.restartsToGo;
  for (int r = job.firstRow; r < job.lastRow; ++r) {
    const int rows = job.height - r * n < n ? job.height - r * n : n;
    const int firstColumn = r == job.firstRow ? job.firstColumn : 0;
    const int endColumn = r == job.lastRow - 1 && job.endColumn > 0 ? job.endColumn : mcusAcross;
    for (int c = firstColumn; c < endColumn; ++c) {
      if (restarts) {
        if (restartsToGo == 0) {
          // T.81 F.2.2.5 / E.2.4: the next interval, from its own data and predictors 0.
          const FastInterval& interval = job.intervals[job.nextInterval++];
          FastReaderState fresh;
          fresh.cursor = interval.begin;
          fresh.end = interval.end;
          reader = CFastBitReader(fresh, job.jpeg);
          predictor[0] = predictor[1] = predictor[2] = 0;
          restartsToGo = job.restartInterval;
        }
        --restartsToGo;
      }
      // Once the interval's data has run out its MCUs have no coefficients (0 on entry).
      const bool lost = reader.Lost();
      for (int b = 0; b < blocks; ++b) {
        const bool luma = b < blocks - 2;
        const WideMultipliers& multipliers = luma ? lumMultipliers : chromMultipliers;
        const uint32_t written =
            lost ? 0
                 : DecodeBlockFast(coefficients[b], luma ? dcLum : dcChrom, luma ? dcLumFast : dcChromFast,
                                   luma ? acLum : acChrom, luma ? acLumFast : acChromFast,
                                   predictor[luma ? 0 : b - blocks + 3], reader);
        if ((written & 0x24) == 0 && written != 0) {
          InverseDct4x4(coefficients[b], multipliers, samples[b]);
          for (int i = 0; i < 32; i += 8) std::memset(coefficients[b] + i, 0, 8);
        } else if (written != 0) {
          InverseDctFast(coefficients[b], multipliers, samples[b]);
          for (int i = 0; i < 64; i += 8) {
            _mm_store_si128(reinterpret_cast<__m128i*>(coefficients[b] + i), _mm_setzero_si128());
          }
        } else {
          InverseDctDcOnly(coefficients[b][0], static_cast<uint16_t>(multipliers.m[0]), samples[b]);
          coefficients[b][0] = 0;
        }
      }
      const int columns = job.width - c * n < n ? job.width - c * n : n;
      // Memory row of picture (stream) row y.
      const auto target = [&](int y) {
        const int memoryRow = job.topDown ? y : job.height - 1 - y;
        return job.pixelRows + static_cast<size_t>(memoryRow) * stride + static_cast<size_t>(3 * c * n);
      };
      if (n == 16) {
        ComputeChromaTerms(samples[4], samples[5], terms);
        // Rows go straight into the bitmap when the MCU lies inside it, unless the stores run
        // past the row.
        const bool whole = rows == 16 && columns == 16 && kInterleaveSlack == 0;
#if defined(__AVX2__)
        for (int i = 0; i < 16; i += 2) {
          if (!whole && i >= rows) break;
          const uint8_t* y = samples[2 * (i >> 3)] + 8 * (i & 7);
          const int t = 4 * i;
          uint8_t* out0 = whole ? target(r * n + i) : pixels + 48 * i;
          uint8_t* out1 = whole ? target(r * n + i + 1) : pixels + 48 * (i + 1);
          StoreRowPair(y, y + 64, terms.blue + t, terms.green + t, terms.red + t, out0, out1);
          if (!whole) {
            std::memcpy(target(r * n + i), out0, static_cast<size_t>(3 * columns));
            if (i + 1 < rows) std::memcpy(target(r * n + i + 1), out1, static_cast<size_t>(3 * columns));
          }
        }
#else
        for (int i = 0; i < 16; ++i) {
          if (!whole && i >= rows) break;
          const uint8_t* y = samples[2 * (i >> 3)] + 8 * (i & 7);
          const int t = 8 * (i >> 1);
          uint8_t* out = whole ? target(r * n + i) : pixels + 48 * i;
          StoreRow16(y, y + 64, terms.blue + t, terms.green + t, terms.red + t, out);
          if (!whole) std::memcpy(target(r * n + i), out, static_cast<size_t>(3 * columns));
        }
#endif
      } else {
        // 8 x 8 MCUs of Y, Cb, Cr: one chroma sample per pixel.
        for (int i = 0; i < rows; ++i) {
          uint8_t* out = target(r * n + i);
          for (int j = 0; j < columns; ++j) {
            const int y = samples[0][8 * i + j];
            const int x = samples[1][8 * i + j] - 128;
            const int z = samples[2][8 * i + j] - 128;
            out[3 * j] = Saturate(y + ((x * 116130 + 32768) >> 16));
            out[3 * j + 1] = Saturate(y + ((x * -22554 + 32768 + z * -46802) >> 16));
            out[3 * j + 2] = Saturate(y + ((z * 91881 + 32768) >> 16));
          }
        }
      }
    }
  }
  job.restartsToGo = restartsToGo;
  reader.SaveTo(*job.reader);
}
