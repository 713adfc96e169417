// The forward DCT of the vector encoders (the reference: ForwardDct.cpp) in 16-bit lanes. With
// samples in -128..127 every value of either pass stays below 21915 in magnitude (bounded pass by
// pass over all inputs), so 16-bit lanes never wrap, and (x * k) >> 8 is one high-half
// multiplication of x * 2^s by k * 2^(8 - s): the inputs of the multiplications by 181 and 139
// stay below 2^14 and that by 334 below 2^13.

namespace {

inline void Transpose8x16(__m128i (&v)[8]) {
  const __m128i a0 = _mm_unpacklo_epi16(v[0], v[1]);
  const __m128i a1 = _mm_unpackhi_epi16(v[0], v[1]);
  const __m128i a2 = _mm_unpacklo_epi16(v[2], v[3]);
  const __m128i a3 = _mm_unpackhi_epi16(v[2], v[3]);
  const __m128i a4 = _mm_unpacklo_epi16(v[4], v[5]);
  const __m128i a5 = _mm_unpackhi_epi16(v[4], v[5]);
  const __m128i a6 = _mm_unpacklo_epi16(v[6], v[7]);
  const __m128i a7 = _mm_unpackhi_epi16(v[6], v[7]);
  const __m128i b0 = _mm_unpacklo_epi32(a0, a2);
  const __m128i b1 = _mm_unpackhi_epi32(a0, a2);
  const __m128i b2 = _mm_unpacklo_epi32(a1, a3);
  const __m128i b3 = _mm_unpackhi_epi32(a1, a3);
  const __m128i b4 = _mm_unpacklo_epi32(a4, a6);
  const __m128i b5 = _mm_unpackhi_epi32(a4, a6);
  const __m128i b6 = _mm_unpacklo_epi32(a5, a7);
  const __m128i b7 = _mm_unpackhi_epi32(a5, a7);
  v[0] = _mm_unpacklo_epi64(b0, b4);
  v[1] = _mm_unpackhi_epi64(b0, b4);
  v[2] = _mm_unpacklo_epi64(b1, b5);
  v[3] = _mm_unpackhi_epi64(b1, b5);
  v[4] = _mm_unpacklo_epi64(b2, b6);
  v[5] = _mm_unpackhi_epi64(b2, b6);
  v[6] = _mm_unpacklo_epi64(b3, b7);
  v[7] = _mm_unpackhi_epi64(b3, b7);
}

inline __m128i MulK(__m128i x, int shift, int constant) {
  return _mm_mulhi_epi16(_mm_slli_epi16(x, shift), _mm_set1_epi16(static_cast<int16_t>(constant << (8 - shift))));
}

// One eight-point transform across eight vectors (lane by lane).
inline void Dct8(__m128i (&d)[8]) {
  const __m128i t0 = _mm_add_epi16(d[0], d[7]), t7 = _mm_sub_epi16(d[0], d[7]);
  const __m128i t1 = _mm_add_epi16(d[1], d[6]), t6 = _mm_sub_epi16(d[1], d[6]);
  const __m128i t2 = _mm_add_epi16(d[2], d[5]), t5 = _mm_sub_epi16(d[2], d[5]);
  const __m128i t3 = _mm_add_epi16(d[3], d[4]), t4 = _mm_sub_epi16(d[3], d[4]);
  const __m128i e10 = _mm_add_epi16(t0, t3), e13 = _mm_sub_epi16(t0, t3);
  const __m128i e11 = _mm_add_epi16(t1, t2), e12 = _mm_sub_epi16(t1, t2);
  d[0] = _mm_add_epi16(e10, e11);
  d[4] = _mm_sub_epi16(e10, e11);
  const __m128i z1 = MulK(_mm_add_epi16(e12, e13), 1, 181);
  d[2] = _mm_add_epi16(e13, z1);
  d[6] = _mm_sub_epi16(e13, z1);
  const __m128i p10 = _mm_add_epi16(t4, t5), p11 = _mm_add_epi16(t5, t6), p12 = _mm_add_epi16(t6, t7);
  const __m128i z5 = MulK(_mm_sub_epi16(p10, p12), 0, 98);
  const __m128i z2 = _mm_add_epi16(MulK(p10, 1, 139), z5);
  const __m128i z4 = _mm_add_epi16(MulK(p12, 2, 334), z5);
  const __m128i z3 = MulK(p11, 1, 181);
  const __m128i z11 = _mm_add_epi16(t7, z3), z13 = _mm_sub_epi16(t7, z3);
  d[5] = _mm_add_epi16(z13, z2);
  d[3] = _mm_sub_epi16(z13, z2);
  d[1] = _mm_add_epi16(z11, z4);
  d[7] = _mm_sub_epi16(z11, z4);
}

// Rows first, then columns, as the scalar transform: after one transposition the vectors hold
// columns, so the lane-wise transform is the row pass; after the second, rows again.
inline void ForwardDct16(__m128i (&v)[8]) {
  Transpose8x16(v);
  Dct8(v);
  Transpose8x16(v);
  Dct8(v);
}

#if defined(__AVX2__)
// Two blocks at once, one in each 128-bit lane.

inline void Transpose8x16x2(__m256i (&v)[8]) {
  const __m256i a0 = _mm256_unpacklo_epi16(v[0], v[1]);
  const __m256i a1 = _mm256_unpackhi_epi16(v[0], v[1]);
  const __m256i a2 = _mm256_unpacklo_epi16(v[2], v[3]);
  const __m256i a3 = _mm256_unpackhi_epi16(v[2], v[3]);
  const __m256i a4 = _mm256_unpacklo_epi16(v[4], v[5]);
  const __m256i a5 = _mm256_unpackhi_epi16(v[4], v[5]);
  const __m256i a6 = _mm256_unpacklo_epi16(v[6], v[7]);
  const __m256i a7 = _mm256_unpackhi_epi16(v[6], v[7]);
  const __m256i b0 = _mm256_unpacklo_epi32(a0, a2);
  const __m256i b1 = _mm256_unpackhi_epi32(a0, a2);
  const __m256i b2 = _mm256_unpacklo_epi32(a1, a3);
  const __m256i b3 = _mm256_unpackhi_epi32(a1, a3);
  const __m256i b4 = _mm256_unpacklo_epi32(a4, a6);
  const __m256i b5 = _mm256_unpackhi_epi32(a4, a6);
  const __m256i b6 = _mm256_unpacklo_epi32(a5, a7);
  const __m256i b7 = _mm256_unpackhi_epi32(a5, a7);
  v[0] = _mm256_unpacklo_epi64(b0, b4);
  v[1] = _mm256_unpackhi_epi64(b0, b4);
  v[2] = _mm256_unpacklo_epi64(b1, b5);
  v[3] = _mm256_unpackhi_epi64(b1, b5);
  v[4] = _mm256_unpacklo_epi64(b2, b6);
  v[5] = _mm256_unpackhi_epi64(b2, b6);
  v[6] = _mm256_unpacklo_epi64(b3, b7);
  v[7] = _mm256_unpackhi_epi64(b3, b7);
}

inline __m256i MulKx2(__m256i x, int shift, int constant) {
  return _mm256_mulhi_epi16(_mm256_slli_epi16(x, shift),
                            _mm256_set1_epi16(static_cast<int16_t>(constant << (8 - shift))));
}

inline void Dct8x2(__m256i (&d)[8]) {
  const __m256i t0 = _mm256_add_epi16(d[0], d[7]), t7 = _mm256_sub_epi16(d[0], d[7]);
  const __m256i t1 = _mm256_add_epi16(d[1], d[6]), t6 = _mm256_sub_epi16(d[1], d[6]);
  const __m256i t2 = _mm256_add_epi16(d[2], d[5]), t5 = _mm256_sub_epi16(d[2], d[5]);
  const __m256i t3 = _mm256_add_epi16(d[3], d[4]), t4 = _mm256_sub_epi16(d[3], d[4]);
  const __m256i e10 = _mm256_add_epi16(t0, t3), e13 = _mm256_sub_epi16(t0, t3);
  const __m256i e11 = _mm256_add_epi16(t1, t2), e12 = _mm256_sub_epi16(t1, t2);
  d[0] = _mm256_add_epi16(e10, e11);
  d[4] = _mm256_sub_epi16(e10, e11);
  const __m256i z1 = MulKx2(_mm256_add_epi16(e12, e13), 1, 181);
  d[2] = _mm256_add_epi16(e13, z1);
  d[6] = _mm256_sub_epi16(e13, z1);
  const __m256i p10 = _mm256_add_epi16(t4, t5), p11 = _mm256_add_epi16(t5, t6), p12 = _mm256_add_epi16(t6, t7);
  const __m256i z5 = MulKx2(_mm256_sub_epi16(p10, p12), 0, 98);
  const __m256i z2 = _mm256_add_epi16(MulKx2(p10, 1, 139), z5);
  const __m256i z4 = _mm256_add_epi16(MulKx2(p12, 2, 334), z5);
  const __m256i z3 = MulKx2(p11, 1, 181);
  const __m256i z11 = _mm256_add_epi16(t7, z3), z13 = _mm256_sub_epi16(t7, z3);
  d[5] = _mm256_add_epi16(z13, z2);
  d[3] = _mm256_sub_epi16(z13, z2);
  d[1] = _mm256_add_epi16(z11, z4);
  d[7] = _mm256_sub_epi16(z11, z4);
}

#endif

}  // namespace
