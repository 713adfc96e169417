// The vectorised encoder, compiled once per instruction set: FastSse2.cpp and FastAvx2.cpp
// include this file inside their own namespace. Everything here has internal linkage or lives in
// that namespace, so the two builds never share a function.
//
// Per MCU: the 16 x 16 pixels are converted to 16-bit Y, Cb and Cr rows, each block goes through
// the scaled forward DCT in 16-bit lanes, is quantized by reciprocal multiplication and coded
// with a 64-bit bit accumulator. Every step computes exactly what the scalar code computes.

namespace {

// ---------------------------------------------------------------------------------------------
// Small vector helpers

inline __m128i Pair16(int low, int high) {
  return _mm_set1_epi32(static_cast<int>(static_cast<uint32_t>(static_cast<uint16_t>(low)) |
                                         (static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16)));
}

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

// ---------------------------------------------------------------------------------------------
// Colour conversion (BGR to level-shifted YCbCr, chroma of the even row and column of each 2 x 2
// group). The tables of the scalar code are linear, multiplier times sample plus an offset, so
// the sums are formed here by multiply-add:
//   Y  sum = 19595 R + 38470 G + 7471 B + 32768, with 38470 G + 32768 = 5702 G + 16384 (2G + 2)
//   Cb sum = -11059 R - 21709 G + 16384 (2B) + 32767       (+ 128 << 16, taken off again below)
//   Cr sum = 16384 (2R) + 32767 - 27439 G - 5329 B
// each pair of 16-bit factors below 2^15 in magnitude, as the multiply-add needs.

// Blue, green and red of 16 pixels as two vectors of eight 16-bit lanes each.
struct PixelRow {
  __m128i b[2], g[2], r[2];
};

inline void LoadPixelRow(const uint8_t* p, PixelRow& row) {
#if defined(__SSSE3__)
  const __m128i l0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i l1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
  const __m128i l2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
  // Pixels 0..7 lie in bytes 0..23, pixels 8..15 in bytes 24..47: in both halves the first six
  // samples of a colour come from the first 16 bytes and the rest from the 16 bytes 8 later.
  const __m128i lo[2] = {l0, _mm_alignr_epi8(l1, l0, 8)};
  const __m128i hi[2] = {_mm_alignr_epi8(l2, l1, 8), l2};
  const __m128i bA = _mm_setr_epi8(0, -1, 3, -1, 6, -1, 9, -1, 12, -1, 15, -1, -1, -1, -1, -1);
  const __m128i bB = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 10, -1, 13, -1);
  const __m128i gA = _mm_setr_epi8(1, -1, 4, -1, 7, -1, 10, -1, 13, -1, -1, -1, -1, -1, -1, -1);
  const __m128i gB = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 8, -1, 11, -1, 14, -1);
  const __m128i rA = _mm_setr_epi8(2, -1, 5, -1, 8, -1, 11, -1, 14, -1, -1, -1, -1, -1, -1, -1);
  const __m128i rB = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 9, -1, 12, -1, 15, -1);
  const __m128i* halves[2] = {lo, hi};
  for (int h = 0; h < 2; ++h) {
    const __m128i* s = halves[h];
    row.b[h] = _mm_or_si128(_mm_shuffle_epi8(s[0], bA), _mm_shuffle_epi8(s[1], bB));
    row.g[h] = _mm_or_si128(_mm_shuffle_epi8(s[0], gA), _mm_shuffle_epi8(s[1], gB));
    row.r[h] = _mm_or_si128(_mm_shuffle_epi8(s[0], rA), _mm_shuffle_epi8(s[1], rB));
  }
#else
  // Each pixel as one 32-bit lane (B, G, R and the next byte), its colours masked out of it. The
  // last pixel is read from the four bytes that end with it, so nothing past the 48 is read.
  const auto pixel = [p](int i) {
    uint32_t word;
    if (i < 15) {
      std::memcpy(&word, p + 3 * i, 4);
    } else {
      std::memcpy(&word, p + 44, 4);
      word >>= 8;
    }
    return static_cast<int>(word);
  };
  const __m128i byteMask = _mm_set1_epi32(0xFF);
  for (int h = 0; h < 2; ++h) {
    const int o = 8 * h;
    const __m128i first = _mm_setr_epi32(pixel(o), pixel(o + 1), pixel(o + 2), pixel(o + 3));
    const __m128i second = _mm_setr_epi32(pixel(o + 4), pixel(o + 5), pixel(o + 6), pixel(o + 7));
    row.b[h] = _mm_packs_epi32(_mm_and_si128(first, byteMask), _mm_and_si128(second, byteMask));
    row.g[h] = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(first, 8), byteMask),
                               _mm_and_si128(_mm_srli_epi32(second, 8), byteMask));
    row.r[h] = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(first, 16), byteMask),
                               _mm_and_si128(_mm_srli_epi32(second, 16), byteMask));
  }
#endif
}

inline __m128i LumaOf8(__m128i b, __m128i g, __m128i r) {
  const __m128i kRG = Pair16(19595, 5702);
  const __m128i kBG = Pair16(7471, 16384);
  const __m128i g2 = _mm_add_epi16(_mm_add_epi16(g, g), _mm_set1_epi16(2));
  const __m128i lo =
      _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(r, g), kRG), _mm_madd_epi16(_mm_unpacklo_epi16(b, g2), kBG));
  const __m128i hi =
      _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(r, g), kRG), _mm_madd_epi16(_mm_unpackhi_epi16(b, g2), kBG));
  return _mm_sub_epi16(_mm_packs_epi32(_mm_srli_epi32(lo, 16), _mm_srli_epi32(hi, 16)), _mm_set1_epi16(128));
}

// Cb and Cr of the even lanes (pixels 0, 2, 4, 6) of eight pixels, as four 32-bit lanes.
inline void ChromaOfEven(__m128i b, __m128i g, __m128i r, __m128i& cb, __m128i& cr) {
  const __m128i low = _mm_set1_epi32(0xFFFF);
  const __m128i one = _mm_set1_epi32(1 << 16);
  const __m128i rg = _mm_or_si128(_mm_and_si128(r, low), _mm_slli_epi32(g, 16));
  const __m128i b2 = _mm_or_si128(_mm_and_si128(_mm_add_epi16(b, b), low), one);
  const __m128i r2 = _mm_or_si128(_mm_and_si128(_mm_add_epi16(r, r), low), one);
  const __m128i gb = _mm_or_si128(_mm_and_si128(g, low), _mm_slli_epi32(b, 16));
  cb = _mm_srai_epi32(
      _mm_add_epi32(_mm_madd_epi16(rg, Pair16(-11059, -21709)), _mm_madd_epi16(b2, Pair16(16384, 32767))), 16);
  cr = _mm_srai_epi32(
      _mm_add_epi32(_mm_madd_epi16(r2, Pair16(16384, 32767)), _mm_madd_epi16(gb, Pair16(-27439, -5329))), 16);
}

// The six blocks of one MCU as rows of eight 16-bit samples: blocks[b][row].
struct McuBlocks {
  __m128i rows[6][8];
};

inline void ConvertMcu16(const uint8_t* pixels, ptrdiff_t pitch, McuBlocks& out) {
  for (int r = 0; r < 16; ++r) {
    PixelRow row;
    LoadPixelRow(pixels + r * pitch, row);
    const int top = r < 8 ? 0 : 2;
    out.rows[top][r & 7] = LumaOf8(row.b[0], row.g[0], row.r[0]);
    out.rows[top + 1][r & 7] = LumaOf8(row.b[1], row.g[1], row.r[1]);
    if ((r & 1) == 0) {
      __m128i cb0, cr0, cb1, cr1;
      ChromaOfEven(row.b[0], row.g[0], row.r[0], cb0, cr0);
      ChromaOfEven(row.b[1], row.g[1], row.r[1], cb1, cr1);
      out.rows[4][r >> 1] = _mm_packs_epi32(cb0, cb1);
      out.rows[5][r >> 1] = _mm_packs_epi32(cr0, cr1);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Forward DCT in 16-bit lanes. With samples in -128..127 every value of either pass stays below
// 21915 in magnitude (bounded pass by pass over all inputs), so 16-bit lanes never wrap, and
// (x * k) >> 8 is one high-half multiplication of x * 2^s by k * 2^(8 - s): the inputs of the
// multiplications by 181 and 139 stay below 2^14 and that by 334 below 2^13.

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

// ---------------------------------------------------------------------------------------------
// Quantization: sign(a) * floor((|a| + d / 2) / d) by the reciprocals of QuantReciprocal.h.

struct alignas(16) QuantVectors {
  int16_t addend[64];  // d / 2 + bias
  uint16_t multiplier[64];
  uint16_t scale[64];
};

void BuildQuantVectors(const uint16_t* divisor, QuantVectors& q) {
  for (int i = 0; i < 64; ++i) {
    const QuantReciprocal r = MakeQuantReciprocal(divisor[i]);
    q.addend[i] = static_cast<int16_t>((divisor[i] >> 1) + r.bias);
    q.multiplier[i] = r.multiplier;
    q.scale[i] = r.scale;
  }
}

inline void Quantize16(__m128i (&v)[8], const QuantVectors& q) {
  for (int row = 0; row < 8; ++row) {
    const __m128i a = v[row];
    const __m128i sign = _mm_srai_epi16(a, 15);
    const __m128i magnitude = _mm_sub_epi16(_mm_xor_si128(a, sign), sign);
    const __m128i t = _mm_add_epi16(magnitude, _mm_load_si128(reinterpret_cast<const __m128i*>(q.addend + 8 * row)));
    const __m128i q1 = _mm_mulhi_epu16(t, _mm_load_si128(reinterpret_cast<const __m128i*>(q.multiplier + 8 * row)));
    const __m128i quotient =
        _mm_mulhi_epu16(_mm_add_epi16(q1, q1), _mm_load_si128(reinterpret_cast<const __m128i*>(q.scale + 8 * row)));
    v[row] = _mm_sub_epi16(_mm_xor_si128(quotient, sign), sign);
  }
}

#if defined(__AVX2__)
// ---------------------------------------------------------------------------------------------
// With AVX2 two blocks go through the same steps at once, one in each 128-bit lane: Y0 with Y1,
// Y2 with Y3, Cb with Cr. Every in-lane operation is the one above.

inline __m256i Pair16x2(int low, int high) {
  return _mm256_set1_epi32(static_cast<int>(static_cast<uint32_t>(static_cast<uint16_t>(low)) |
                                            (static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16)));
}

// rows[pair][row]: pair 0 = Y0 | Y1, 1 = Y2 | Y3, 2 = Cb | Cr.
struct McuPairs {
  __m256i rows[3][8];
};

inline void ConvertMcuPairs(const uint8_t* pixels, ptrdiff_t pitch, McuPairs& out) {
  const __m256i kRG = Pair16x2(19595, 5702);
  const __m256i kBG = Pair16x2(7471, 16384);
  const __m256i low = _mm256_set1_epi32(0xFFFF);
  const __m256i one = _mm256_set1_epi32(1 << 16);
  for (int r = 0; r < 16; ++r) {
    PixelRow row;
    LoadPixelRow(pixels + r * pitch, row);
    // Lane 0: pixels 0..7 (left block), lane 1: pixels 8..15 (right block).
    const __m256i b = _mm256_set_m128i(row.b[1], row.b[0]);
    const __m256i g = _mm256_set_m128i(row.g[1], row.g[0]);
    const __m256i red = _mm256_set_m128i(row.r[1], row.r[0]);
    const __m256i g2 = _mm256_add_epi16(_mm256_add_epi16(g, g), _mm256_set1_epi16(2));
    const __m256i lo = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(red, g), kRG),
                                        _mm256_madd_epi16(_mm256_unpacklo_epi16(b, g2), kBG));
    const __m256i hi = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(red, g), kRG),
                                        _mm256_madd_epi16(_mm256_unpackhi_epi16(b, g2), kBG));
    out.rows[r < 8 ? 0 : 1][r & 7] = _mm256_sub_epi16(
        _mm256_packs_epi32(_mm256_srli_epi32(lo, 16), _mm256_srli_epi32(hi, 16)), _mm256_set1_epi16(128));
    if ((r & 1) == 0) {
      const __m256i rg = _mm256_or_si256(_mm256_and_si256(red, low), _mm256_slli_epi32(g, 16));
      const __m256i b2 = _mm256_or_si256(_mm256_and_si256(_mm256_add_epi16(b, b), low), one);
      const __m256i r2 = _mm256_or_si256(_mm256_and_si256(_mm256_add_epi16(red, red), low), one);
      const __m256i gb = _mm256_or_si256(_mm256_and_si256(g, low), _mm256_slli_epi32(b, 16));
      const __m256i cb = _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(rg, Pair16x2(-11059, -21709)),
                                                            _mm256_madd_epi16(b2, Pair16x2(16384, 32767))),
                                           16);
      const __m256i cr = _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(r2, Pair16x2(16384, 32767)),
                                                            _mm256_madd_epi16(gb, Pair16x2(-27439, -5329))),
                                           16);
      // Per lane four Cb then four Cr; gather the eight Cb in lane 0 and the eight Cr in lane 1.
      out.rows[2][r >> 1] = _mm256_permute4x64_epi64(_mm256_packs_epi32(cb, cr), 0xD8);
    }
  }
}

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

// Transforms and quantizes a pair of blocks (both by q) and stores them in natural order.
inline void DctQuantizePair(__m256i (&v)[8], const QuantVectors& q, int16_t* first, int16_t* second) {
  Transpose8x16x2(v);
  Dct8x2(v);
  Transpose8x16x2(v);
  Dct8x2(v);
  for (int row = 0; row < 8; ++row) {
    const auto load = [&](const void* p) {
      return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(p)));
    };
    const __m256i a = v[row];
    const __m256i sign = _mm256_srai_epi16(a, 15);
    const __m256i magnitude = _mm256_sub_epi16(_mm256_xor_si256(a, sign), sign);
    const __m256i t = _mm256_add_epi16(magnitude, load(q.addend + 8 * row));
    const __m256i q1 = _mm256_mulhi_epu16(t, load(q.multiplier + 8 * row));
    const __m256i quotient = _mm256_mulhi_epu16(_mm256_add_epi16(q1, q1), load(q.scale + 8 * row));
    const __m256i result = _mm256_sub_epi16(_mm256_xor_si256(quotient, sign), sign);
    _mm_store_si128(reinterpret_cast<__m128i*>(first + 8 * row), _mm256_castsi256_si128(result));
    _mm_store_si128(reinterpret_cast<__m128i*>(second + 8 * row), _mm256_extracti128_si256(result, 1));
  }
}
#endif

// ---------------------------------------------------------------------------------------------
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

// ---------------------------------------------------------------------------------------------
// Bit output: the pending bits stand left-aligned in a 64-bit accumulator. After every append
// the whole bytes are stored at once, eight bytes written and as many kept as are complete, so
// no branch depends on the data. JPEG's stuffed 0x00 after a byte 0xFF (T.81 F.1.2.3) is put in
// afterwards, once per MCU: a scan of the MCU's bytes finds the rare 0xFF and moves the bytes
// after it along. Near the end of the output area every byte is checked and stuffed at once.

class CFastBitWriter {
 public:
  // Starts with the pending bits of a CBitWriter: bitCount (0..7) bits left-aligned below bit 24.
  CFastBitWriter(uint8_t* begin, uint8_t* end, bool stuffing, uint32_t bitBuffer, int bitCount)
      : accumulator_(
            bitCount == 0 ? 0 : uint64_t{(bitBuffer >> (24 - bitCount)) & ((1u << bitCount) - 1)} << (64 - bitCount)),
        count_(bitCount),
        cursor_(begin),
        end_(end),
        stuffing_(stuffing) {}

  // Whether everything one MCU can produce, with stuffing and the eight-byte stores, fits: when
  // not, bytes are checked one at a time.
  void CheckRoom(ptrdiff_t worstCase) { careful_ = end_ - cursor_ < worstCase; }

  // Appends the low n bits of value (the bits above them are 0), n <= 56 - 7.
  void Put(uint64_t value, int n) {
    count_ += n;
    accumulator_ |= value << (64 - count_);
    const int bytes = count_ >> 3;
    if (careful_) {
      SlowBytes(bytes);
    } else {
      const uint64_t bigEndian = __builtin_bswap64(accumulator_);
      std::memcpy(cursor_, &bigEndian, 8);
      cursor_ += bytes;
    }
    // bytes <= 6, so the shift stays below 64.
    accumulator_ <<= 8 * bytes;
    count_ &= 7;
  }

  // After the bytes from start on were stored without stuffing (not in careful mode): puts a 0x00
  // after every 0xFF among them.
  void StuffSince(uint8_t* start) {
    if (!stuffing_ || careful_) return;
    // The room of a whole MCU lies behind the cursor, so reading a partial last chunk is safe;
    // its bits past the cursor are dropped.
    int found = 0;
    const __m128i ones = _mm_set1_epi8(-1);
    for (uint8_t* p = start; p < cursor_; p += 16) {
      uint32_t hits = static_cast<uint32_t>(
          _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), ones)));
      if (cursor_ - p < 16) hits &= (1u << (cursor_ - p)) - 1;
      found += __builtin_popcount(hits);
    }
    if (found == 0) return;
    uint8_t* to = cursor_ + found;
    for (uint8_t* from = cursor_; from > start;) {
      const uint8_t byte = *--from;
      if (byte == 0xFF) *--to = 0x00;
      *--to = byte;
    }
    cursor_ += found;
  }

  // The pending bits as CBitWriter holds them: left-aligned below bit 24.
  uint32_t PendingBits() const { return static_cast<uint32_t>(accumulator_ >> 40); }
  int PendingCount() const { return count_; }

  bool overflow() const { return overflow_; }
  uint8_t* cursor() const { return cursor_; }

 private:
  void SlowBytes(int bytes) {
    for (int i = 0; i < bytes; ++i) {
      const uint8_t byte = static_cast<uint8_t>(accumulator_ >> (56 - 8 * i));
      RawByte(byte);
      if (stuffing_ && byte == 0xFF) RawByte(0x00);
    }
  }

  void RawByte(uint8_t byte) {
    if (cursor_ == end_) {
      overflow_ = true;
      return;
    }
    *cursor_++ = byte;
  }

  uint64_t accumulator_;
  int count_;  // pending bits, 0..7 between appends
  uint8_t* cursor_;
  uint8_t* end_;
  bool stuffing_;
  bool careful_ = false;
  bool overflow_ = false;
};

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
// 32 bits an accumulator may still hold.
constexpr ptrdiff_t kMaxMcuBytes = 2 * (6 * kMaxBitsPerBlock / 8 + 8) + 16;

}  // namespace

bool EncodeScan(FastEncodeJob& job) {
  QuantVectors lum, chrom;
  BuildQuantVectors(job.lumDivisor, lum);
  BuildQuantVectors(job.chromDivisor, chrom);
  const ZigzagMaskTables& masks = ZigzagMasks();
  PackedCodes dcLum, acLum, dcChrom, acChrom;
  PackCodes(*job.dcLum, dcLum);
  PackCodes(*job.acLum, acLum);
  PackCodes(*job.dcChrom, dcChrom);
  PackCodes(*job.acChrom, acChrom);
  CFastBitWriter writer(job.out, job.end, job.jpeg, job.bitBuffer, job.bitCount);
  int32_t* const predictor = job.dcPred;
  const int mcuColumns = (job.width + 15) / 16;
  alignas(16) uint8_t gathered[kMcuPixelBytes + 16];
#if defined(__AVX2__)
  McuPairs pairs;
#else
  McuBlocks blocks;
#endif
  alignas(16) int16_t quantized[6][64];
  for (int m = job.firstRow; m < job.lastRow; ++m) {
    const bool fullRows = 16 * m + 16 <= job.height;
    for (int n = 0; n < mcuColumns; ++n) {
      const uint8_t* pixels;
      ptrdiff_t pitch;
      if (fullRows && 16 * n + 16 <= job.width) {
        pixels = job.row0 + static_cast<ptrdiff_t>(16 * m) * job.stride + 48 * static_cast<ptrdiff_t>(n);
        pitch = job.stride;
      } else {
        GatherMcu(job.row0, job.stride, job.width, job.height, m, n, gathered);
        pixels = gathered;
        pitch = kMcuPitch;
      }
      writer.CheckRoom(kMaxMcuBytes);
      uint8_t* const mcuStart = writer.cursor();
#if defined(__AVX2__)
      ConvertMcuPairs(pixels, pitch, pairs);
      DctQuantizePair(pairs.rows[0], lum, quantized[0], quantized[1]);
      DctQuantizePair(pairs.rows[1], lum, quantized[2], quantized[3]);
      DctQuantizePair(pairs.rows[2], chrom, quantized[4], quantized[5]);
#else
      ConvertMcu16(pixels, pitch, blocks);
      for (int b = 0; b < 6; ++b) {
        ForwardDct16(blocks.rows[b]);
        Quantize16(blocks.rows[b], b < 4 ? lum : chrom);
        for (int row = 0; row < 8; ++row) {
          _mm_store_si128(reinterpret_cast<__m128i*>(quantized[b] + 8 * row), blocks.rows[b][row]);
        }
      }
#endif
      for (int b = 0; b < 6; ++b) {
        const bool luma = b < 4;
        if (!EncodeBlock16(quantized[b], luma ? dcLum : dcChrom, luma ? acLum : acChrom, predictor[luma ? 0 : b - 3],
                           writer, masks)) {
          return false;
        }
      }
      writer.StuffSince(mcuStart);
      if (writer.overflow()) return false;
    }
  }
  job.bitBuffer = writer.PendingBits();
  job.bitCount = writer.PendingCount();
  job.out = writer.cursor();
  return true;
}
