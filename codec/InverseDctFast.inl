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

}  // namespace
