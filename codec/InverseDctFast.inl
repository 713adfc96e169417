// The dequantizing inverse DCT of the vector decoders (the reference: InverseDct.cpp), in 32-bit
// lanes, one vector per row of eight. The scalar transform's output reads only bits 5..14 of its
// final sums, and with one multiplication per pass those depend only on the low 31 bits of every
// value, so wrapping 32-bit lanes give the same samples for any input. The shortcuts of the scalar
// code for columns and rows without AC terms give what the full butterfly gives and are not
// needed here.

namespace {

typedef uint32_t U8x32 __attribute__((vector_size(32)));
typedef int32_t I8x32 __attribute__((vector_size(32)));
typedef int32_t I4x32 __attribute__((vector_size(16)));
typedef int16_t I8x16 __attribute__((vector_size(16)));
typedef uint32_t U4x32 __attribute__((vector_size(16)));
typedef int32_t S4x32 __attribute__((vector_size(16)));
typedef int16_t I4x16 __attribute__((vector_size(8)));

#if defined(__SSE4_1__) || defined(LUMATRA_FAST_PORTABLE)
// The processor multiplies 32-bit lanes itself.
inline U4x32 MulLow32(U4x32 v, int32_t k) { return v * static_cast<uint32_t>(k); }
#else
// SSE2 (and the portable build on it) has no 32-bit lane multiply: v * k modulo 2^32 for a 16-bit k from 16-bit pieces.
// With v = vh 2^16 + vl, it is vl k (whole: low and high half of the unsigned product, less vl 2^16 for a negative k)
// plus the low 16 bits of vh k shifted up.
inline U4x32 MulLow32(U4x32 v, int32_t k) {
  const __m128i x = reinterpret_cast<__m128i>(v);
  const __m128i every = _mm_set1_epi16(static_cast<int16_t>(k));
  const __m128i low = _mm_set1_epi32(k & 0xFFFF);
  __m128i p = _mm_add_epi32(_mm_mullo_epi16(x, every), _mm_slli_epi32(_mm_mulhi_epu16(x, low), 16));
  if (k < 0) p = _mm_sub_epi32(p, _mm_slli_epi32(x, 16));
  return reinterpret_cast<U4x32>(p);
}
#endif

// (v * k) >> 8 with a flooring shift, in wrapping lanes; k is one of the AAN constants, within
// 16 bits.
inline U4x32 MulShift(U4x32 v, int32_t k) {
  return reinterpret_cast<U4x32>(reinterpret_cast<S4x32>(MulLow32(v, k)) >> 8);
}

// One row of eight 32-bit values: a 256-bit vector with AVX2, else two 128-bit halves, so that no
// operation ever splits or joins a vector wider than the registers.
#if defined(__AVX2__)
typedef U8x32 Row;
inline Row MulShift(Row v, int32_t k) {
  return reinterpret_cast<Row>(reinterpret_cast<I8x32>(v * static_cast<uint32_t>(k)) >> 8);
}
#else
struct Row {
  U4x32 lo, hi;
};
inline Row operator+(Row a, Row b) { return {a.lo + b.lo, a.hi + b.hi}; }
inline Row operator-(Row a, Row b) { return {a.lo - b.lo, a.hi - b.hi}; }
inline Row MulShift(Row v, int32_t k) { return {MulShift(v.lo, k), MulShift(v.hi, k)}; }
#endif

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

// The 4 x 4 transposition of four rows of four.
inline void Transpose4x4(U4x32& a, U4x32& b, U4x32& c, U4x32& d) {
  const U4x32 ab0 = __builtin_shufflevector(a, b, 0, 4, 1, 5), ab1 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
  const U4x32 cd0 = __builtin_shufflevector(c, d, 0, 4, 1, 5), cd1 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
  a = __builtin_shufflevector(ab0, cd0, 0, 1, 4, 5);
  b = __builtin_shufflevector(ab0, cd0, 2, 3, 6, 7);
  c = __builtin_shufflevector(ab1, cd1, 0, 1, 4, 5);
  d = __builtin_shufflevector(ab1, cd1, 2, 3, 6, 7);
}

inline void Transpose8x32(Row (&v)[8]) {
#if !defined(__AVX2__)
  // Four 4 x 4 squares, the off-diagonal two swapped.
  Transpose4x4(v[0].lo, v[1].lo, v[2].lo, v[3].lo);
  Transpose4x4(v[0].hi, v[1].hi, v[2].hi, v[3].hi);
  Transpose4x4(v[4].lo, v[5].lo, v[6].lo, v[7].lo);
  Transpose4x4(v[4].hi, v[5].hi, v[6].hi, v[7].hi);
  for (int i = 0; i < 4; ++i) {
    const U4x32 upperRight = v[i].hi;
    v[i].hi = v[i + 4].lo;
    v[i + 4].lo = upperRight;
  }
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

// The dequantizing multipliers in 32-bit lanes, widened once per run of rows, and as they are.
struct WideMultipliers {
  alignas(32) uint32_t m[64];
  alignas(16) uint16_t narrow[64];
  explicit WideMultipliers(const uint16_t* multipliers) {
    for (int i = 0; i < 64; ++i) m[i] = narrow[i] = multipliers[i];
  }
};

// Row r of a block dequantized: 32-bit products of the coefficients and their multipliers.
inline Row Dequantize(const int16_t* coefficients, const WideMultipliers& multipliers, int r) {
#if defined(__AVX2__)
  // One sign-extending load (the generic conversion takes four instructions).
  const __m256i v = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(coefficients + 8 * r)));
  U8x32 wide, m;
  std::memcpy(&wide, &v, sizeof wide);
  std::memcpy(&m, multipliers.m + 8 * r, sizeof m);
  return wide * m;
#elif defined(__SSE4_1__) || defined(LUMATRA_FAST_PORTABLE)
  I4x16 left, right;
  std::memcpy(&left, coefficients + 8 * r, sizeof left);
  std::memcpy(&right, coefficients + 8 * r + 4, sizeof right);
  U4x32 mLeft, mRight;
  std::memcpy(&mLeft, multipliers.m + 8 * r, sizeof mLeft);
  std::memcpy(&mRight, multipliers.m + 8 * r + 4, sizeof mRight);
  return {reinterpret_cast<U4x32>(__builtin_convertvector(left, I4x32)) * mLeft,
          reinterpret_cast<U4x32>(__builtin_convertvector(right, I4x32)) * mRight};
#else
  // SSE2: the products from the low and high halves of signed 16-bit multiplies. The multipliers
  // lie below 2^15: 8-bit steps (the only ones the decoders take) times AanScale over 2^12 stay
  // below 1963.
  const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coefficients + 8 * r));
  const __m128i m = _mm_load_si128(reinterpret_cast<const __m128i*>(multipliers.narrow + 8 * r));
  const __m128i low = _mm_mullo_epi16(c, m);
  const __m128i high = _mm_mulhi_epi16(c, m);
  return {reinterpret_cast<U4x32>(_mm_unpacklo_epi16(low, high)),
          reinterpret_cast<U4x32>(_mm_unpackhi_epi16(low, high))};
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

// Bits 5..14 of a final sum as a signed 10-bit value plus the level shift; the saturating packs
// then clamp to 0..255, which is what the clamp table gives.
template <typename V>
inline V Descale(V v) {
  typedef int32_t Signed __attribute__((vector_size(sizeof(V))));
  return reinterpret_cast<V>((reinterpret_cast<Signed>(v << 17) >> 22) + 128);
}

// The output columns of the row pass (o[j] column j, lane r its row r) into 64 samples.
inline void StoreColumns(Row (&o)[8], uint8_t* out) {
#if defined(__AVX2__)
  __m256i v[8];
  for (int j = 0; j < 8; ++j) {
    const U8x32 d = Descale(o[j]);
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
  for (int r = 0; r < 8; r += 2) {
    const auto half = [](U4x32 v) { return reinterpret_cast<__m128i>(Descale(v)); };
    const __m128i bytes = _mm_packus_epi16(PackFitting32(half(o[r].lo), half(o[r].hi)),
                                           PackFitting32(half(o[r + 1].lo), half(o[r + 1].hi)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * r), bytes);
  }
#endif
}

// Dequantizes and transforms one block into 64 samples (8 rows of 8).
inline void InverseDctFast(const int16_t* coefficients, const WideMultipliers& multipliers, uint8_t* out) {
  Row c[8];
  for (int r = 0; r < 8; ++r) c[r] = Dequantize(coefficients, multipliers, r);
  // Columns: each vector is a row, so the lane-wise butterfly transforms all columns at once.
  Row w[8];
  Butterfly(w, c[0], c[2], c[4], c[6], c[1], c[3], c[5], c[7]);
  // Rows: transposed, the vectors are columns of the workspace.
  Transpose8x32(w);
  Row o[8];
  Butterfly(o, w[0], w[2], w[4], w[6], w[1], w[3], w[5], w[7]);
  StoreColumns(o, out);
}

// The same for a block whose coefficients outside the top-left 4 x 4 are 0: the butterflies with
// those inputs 0 (exactly what the full ones compute), the column pass on columns 0..3 alone,
// since columns 4..7 of the workspace stay 0.
inline void InverseDct4x4(const int16_t* coefficients, const WideMultipliers& multipliers, uint8_t* out) {
  U4x32 c[4];
  for (int r = 0; r < 4; ++r) {
#if defined(__AVX2__)
    U4x32 m;
    std::memcpy(&m, multipliers.m + 8 * r, sizeof m);
    const __m128i v = _mm_cvtepi16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(coefficients + 8 * r)));
    U4x32 h;
    std::memcpy(&h, &v, sizeof h);
    c[r] = h * m;
#else
    c[r] = Dequantize(coefficients, multipliers, r).lo;
#endif
  }
  const U4x32 none = {0, 0, 0, 0};
  U4x32 w[8];
  Butterfly(w, c[0], c[2], none, none, c[1], c[3], none, none);
  // Workspace columns 0..3 as vectors of its eight rows: two 4 x 4 transpositions.
  Transpose4x4(w[0], w[1], w[2], w[3]);
  Transpose4x4(w[4], w[5], w[6], w[7]);
  Row column[4];
  for (int j = 0; j < 4; ++j) {
#if defined(__AVX2__)
    column[j] = __builtin_shufflevector(w[j], w[4 + j], 0, 1, 2, 3, 4, 5, 6, 7);
#else
    column[j] = {w[j], w[4 + j]};
#endif
  }
  const Row zero = {};
  Row o[8];
  Butterfly(o, column[0], column[2], zero, zero, column[1], column[3], zero, zero);
  StoreColumns(o, out);
}

}  // namespace
