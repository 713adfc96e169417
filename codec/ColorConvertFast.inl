// BGR to level-shifted YCbCr for the vector encoders (the reference: ColorConvert.cpp), the chroma
// of the even row and column of each 2 x 2 group. The tables of the scalar code are linear,
// multiplier times sample plus an offset (ColorToYccStep), so the sums are formed here by
// multiply-add:
//   Y  sum = 19595 R + 38470 G + 7471 B + 32768, with 38470 G + 32768 = 5702 G + 16384 (2G + 2)
//   Cb sum = -11059 R - 21709 G + 16384 (2B) + 32767       (+ 128 << 16, taken off again below)
//   Cr sum = 16384 (2R) + 32767 - 27439 G - 5329 B
// each pair of 16-bit factors below 2^15 in magnitude, as the multiply-add needs.

constexpr int kYFromR = ColorToYccStep[kRToY], kYFromB = ColorToYccStep[kBToY];
constexpr int kYFromGLess = ColorToYccStep[kGToY] - 32768;  // the 32768 G go in as 16384 (2G)
constexpr int kCbFromR = ColorToYccStep[kRToCb], kCbFromG = ColorToYccStep[kGToCb];
constexpr int kCrFromG = ColorToYccStep[kGToCr], kCrFromB = ColorToYccStep[kBToCr];
static_assert(ColorToYccStep[kBToCb] == 32768 && ColorToYccStep[kRToCr] == 32768, "one half, as 16384 (2B), (2R)");

namespace {

inline __m128i Pair16(int low, int high) {
  return _mm_set1_epi32(static_cast<int>(static_cast<uint32_t>(static_cast<uint16_t>(low)) |
                                         (static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16)));
}

// Blue, green and red of 16 pixels as two vectors of eight 16-bit lanes each.
struct PixelRow {
  __m128i b[2], g[2], r[2];
};

inline void LoadPixelRow(const uint8_t* p, PixelRow& row) {
#if defined(__ARM_NEON) && defined(LUMATRA_FAST_PORTABLE)
  // One three-way deinterleaving load of exactly the 48 bytes, each colour widened to 16 bits.
  const uint8x16x3_t bgr = vld3q_u8(p);
  const auto widen = [](uint8x8_t half) {
    __m128i v;
    const uint16x8_t wide = vmovl_u8(half);
    std::memcpy(&v, &wide, 16);
    return v;
  };
  row.b[0] = widen(vget_low_u8(bgr.val[0]));
  row.b[1] = widen(vget_high_u8(bgr.val[0]));
  row.g[0] = widen(vget_low_u8(bgr.val[1]));
  row.g[1] = widen(vget_high_u8(bgr.val[1]));
  row.r[0] = widen(vget_low_u8(bgr.val[2]));
  row.r[1] = widen(vget_high_u8(bgr.val[2]));
#elif defined(__SSSE3__)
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
    row.b[h] = PackFitting32(_mm_and_si128(first, byteMask), _mm_and_si128(second, byteMask));
    row.g[h] = PackFitting32(_mm_and_si128(_mm_srli_epi32(first, 8), byteMask),
                             _mm_and_si128(_mm_srli_epi32(second, 8), byteMask));
    row.r[h] = PackFitting32(_mm_and_si128(_mm_srli_epi32(first, 16), byteMask),
                             _mm_and_si128(_mm_srli_epi32(second, 16), byteMask));
  }
#endif
}

inline __m128i LumaOf8(__m128i b, __m128i g, __m128i r) {
#if defined(LUMATRA_FAST_PORTABLE)
  // In 16-bit lanes alone, with no multiply-add to emulate: each multiplier split in bytes,
  // k = 256 h + l, gives the sums H = h c and L = l c, both below 2^16 (the h add up to 255, the
  // l to 256), and (256 H + L + 32768) >> 16 = (H + (L >> 8) + 128) >> 8, which stays below 65409.
  constexpr int kR = ColorToYccStep[kRToY], kG = ColorToYccStep[kGToY], kB = ColorToYccStep[kBToY];
  static_assert((kR >> 8) + (kG >> 8) + (kB >> 8) == 255 && (kR & 255) + (kG & 255) + (kB & 255) == 256,
                "both byte sums fit 16 bits");
  const auto times = [](__m128i v, int k) { return _mm_mullo_epi16(v, _mm_set1_epi16(static_cast<int16_t>(k))); };
  const __m128i high = _mm_add_epi16(_mm_add_epi16(times(r, kR >> 8), times(g, kG >> 8)), times(b, kB >> 8));
  const __m128i low = _mm_add_epi16(_mm_add_epi16(times(r, kR & 255), times(g, kG & 255)), times(b, kB & 255));
  const __m128i sum = _mm_add_epi16(_mm_add_epi16(high, _mm_srli_epi16(low, 8)), _mm_set1_epi16(128));
  return _mm_sub_epi16(_mm_srli_epi16(sum, 8), _mm_set1_epi16(128));
#else
  const __m128i kRG = Pair16(kYFromR, kYFromGLess);
  const __m128i kBG = Pair16(kYFromB, 16384);
  const __m128i g2 = _mm_add_epi16(_mm_add_epi16(g, g), _mm_set1_epi16(2));
  const __m128i lo =
      _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(r, g), kRG), _mm_madd_epi16(_mm_unpacklo_epi16(b, g2), kBG));
  const __m128i hi =
      _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(r, g), kRG), _mm_madd_epi16(_mm_unpackhi_epi16(b, g2), kBG));
  return _mm_sub_epi16(PackFitting32(_mm_srli_epi32(lo, 16), _mm_srli_epi32(hi, 16)), _mm_set1_epi16(128));
#endif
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
      _mm_add_epi32(_mm_madd_epi16(rg, Pair16(kCbFromR, kCbFromG)), _mm_madd_epi16(b2, Pair16(16384, 32767))), 16);
  cr = _mm_srai_epi32(
      _mm_add_epi32(_mm_madd_epi16(r2, Pair16(16384, 32767)), _mm_madd_epi16(gb, Pair16(kCrFromG, kCrFromB))), 16);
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
      out.rows[4][r >> 1] = PackFitting32(cb0, cb1);
      out.rows[5][r >> 1] = PackFitting32(cr0, cr1);
    }
  }
}

#if defined(__AVX2__)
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
  const __m256i kRG = Pair16x2(kYFromR, kYFromGLess);
  const __m256i kBG = Pair16x2(kYFromB, 16384);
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
      const __m256i cb = _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(rg, Pair16x2(kCbFromR, kCbFromG)),
                                                            _mm256_madd_epi16(b2, Pair16x2(16384, 32767))),
                                           16);
      const __m256i cr = _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(r2, Pair16x2(16384, 32767)),
                                                            _mm256_madd_epi16(gb, Pair16x2(kCrFromG, kCrFromB))),
                                           16);
      // Per lane four Cb then four Cr; gather the eight Cb in lane 0 and the eight Cr in lane 1.
      out.rows[2][r >> 1] = _mm256_permute4x64_epi64(_mm256_packs_epi32(cb, cr), 0xD8);
    }
  }
}
#endif

}  // namespace
