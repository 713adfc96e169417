// YCbCr to BGR for the vector decoders (the reference: ColorOutput.cpp): the clamp table's
// saturation, with the colour tables' formulas evaluated for the 64 chroma samples of an MCU.

namespace {

struct ChromaTerms {
  alignas(16) int16_t blue[64];   // cbToB[Cb]
  alignas(16) int16_t green[64];  // (cbToG[Cb] + crToG[Cr]) >> 16
  alignas(16) int16_t red[64];    // crToR[Cr]
};

inline void ComputeChromaTerms(const uint8_t* cb, const uint8_t* cr, ChromaTerms& terms) {
#if defined(LUMATRA_FAST_PORTABLE)
  // In 16-bit lanes, by high-half multiplies (the one wide multiply a generic vector build has
  // everywhere): a multiplier k = 65536 h + l with l in -32768..32767 gives
  //   (x k + 32768) >> 16 = h x + mulhi(x, l) + (mullo(x, l) >> 15),
  // the last term the carry of 32768 into the high half. Green's two products carry together.
  constexpr int kBlueHigh = (CbToBStep + 32768) >> 16, kBlueLow = CbToBStep - 65536 * kBlueHigh;
  constexpr int kRedHigh = (CrToRStep + 32768) >> 16, kRedLow = CrToRStep - 65536 * kRedHigh;
  constexpr int kGreenHigh = (CrToGStep + 32768) >> 16, kGreenLow = CrToGStep - 65536 * kGreenHigh;
  static_assert(CbToGStep >= -32768 && CbToGStep < 32768, "Cb's green multiplier fits 16 bits");
  const auto mulhi = [](__m128i v, int k) { return _mm_mulhi_epi16(v, _mm_set1_epi16(static_cast<int16_t>(k))); };
  const auto mullo = [](__m128i v, int k) { return _mm_mullo_epi16(v, _mm_set1_epi16(static_cast<int16_t>(k))); };
  const auto times = [&](__m128i v, int k) { return k == 1 ? v : mullo(v, k); };
  const __m128i zero = _mm_setzero_si128();
  const __m128i offset = _mm_set1_epi16(128);
  for (int i = 0; i < 64; i += 8) {
    const __m128i x =
        _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb + i)), zero), offset);
    const __m128i y =
        _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr + i)), zero), offset);
    const __m128i blue =
        _mm_add_epi16(_mm_add_epi16(times(x, kBlueHigh), mulhi(x, kBlueLow)), _mm_srli_epi16(mullo(x, kBlueLow), 15));
    const __m128i red =
        _mm_add_epi16(_mm_add_epi16(times(y, kRedHigh), mulhi(y, kRedLow)), _mm_srli_epi16(mullo(y, kRedLow), 15));
    // The low halves l1, l2 and 32768 carry (l1 + l2 wrapped < l1) + ((l1 + l2 wrapped) >> 15).
    const simd::U16 l1 = simd::As<simd::U16>(mullo(x, CbToGStep)), l2 = simd::As<simd::U16>(mullo(y, kGreenLow));
    const simd::U16 lowSum = l1 + l2;
    const __m128i carry = _mm_sub_epi16(_mm_srli_epi16(simd::M(lowSum), 15), simd::M(lowSum < l1));
    const __m128i green = _mm_add_epi16(
        _mm_add_epi16(_mm_add_epi16(times(y, kGreenHigh), mulhi(x, CbToGStep)), mulhi(y, kGreenLow)), carry);
    _mm_store_si128(reinterpret_cast<__m128i*>(terms.blue + i), blue);
    _mm_store_si128(reinterpret_cast<__m128i*>(terms.green + i), green);
    _mm_store_si128(reinterpret_cast<__m128i*>(terms.red + i), red);
  }
#elif defined(__AVX2__)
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
        _mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(x, _mm256_set1_epi32(CbToBStep)), half), 16);
    const __m256i green =
        _mm256_srai_epi32(_mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(x, _mm256_set1_epi32(CbToGStep)), half),
                                           _mm256_mullo_epi32(y, _mm256_set1_epi32(CrToGStep))),
                          16);
    const __m256i red =
        _mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(y, _mm256_set1_epi32(CrToRStep)), half), 16);
    narrow(blue, terms.blue + i);
    narrow(green, terms.green + i);
    narrow(red, terms.red + i);
  }
#else
  // Per 32-bit lane one multiply-add of two 16-bit products: the multipliers that do not fit 16
  // bits are split as k = 4 (k >> 2) + (k & 3) on (4x, x), or halved on 2y; with |x|, |y| <= 128
  // every product and sum is the exact 32-bit one.
  static_assert(CrToGStep % 2 == 0, "halved on 2y");
  const auto pair = [](int low, int high) {
    return _mm_set1_epi32(static_cast<int>(static_cast<uint32_t>(static_cast<uint16_t>(low)) |
                                           (static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16)));
  };
  const __m128i kBlue = pair(CbToBStep >> 2, CbToBStep & 3);
  const __m128i kRed = pair(CrToRStep >> 2, CrToRStep & 3);
  const __m128i kGreen = pair(CbToGStep, CrToGStep / 2);
  const __m128i half = _mm_set1_epi32(32768);
  const __m128i zero = _mm_setzero_si128();
  const __m128i offset = _mm_set1_epi16(128);
  const auto term = [&](__m128i a, __m128i b, __m128i k) {
    const __m128i lo = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(a, b), k), half), 16);
    const __m128i hi = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(a, b), k), half), 16);
    return PackFitting32(lo, hi);  // |term| < 228
  };
  for (int i = 0; i < 64; i += 8) {
    const __m128i x =
        _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb + i)), zero), offset);
    const __m128i y =
        _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr + i)), zero), offset);
    const __m128i x4 = _mm_slli_epi16(x, 2);
    const __m128i y4 = _mm_slli_epi16(y, 2);
    _mm_store_si128(reinterpret_cast<__m128i*>(terms.blue + i), term(x4, x, kBlue));
    _mm_store_si128(reinterpret_cast<__m128i*>(terms.green + i), term(x, _mm_add_epi16(y, y), kGreen));
    _mm_store_si128(reinterpret_cast<__m128i*>(terms.red + i), term(y4, y, kRed));
  }
#endif
}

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
#if defined(__ARM_NEON) && defined(LUMATRA_FAST_PORTABLE)
  // One three-way interleaving store of exactly the 48 bytes.
  uint8x16x3_t bgr;
  std::memcpy(&bgr.val[0], &blue, 16);
  std::memcpy(&bgr.val[1], &green, 16);
  std::memcpy(&bgr.val[2], &red, 16);
  vst3q_u8(out, bgr);
#elif defined(__SSSE3__)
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
  // Pixels of four bytes (B, G, R, 0); per 64-bit half two of them closed up to six bytes, the
  // halves closed up to twelve, and the four twelves joined by byte shifts into three stores.
  const __m128i zeroBytes = _mm_setzero_si128();
  const __m128i bg0 = _mm_unpacklo_epi8(blue, green), bg1 = _mm_unpackhi_epi8(blue, green);
  const __m128i r0 = _mm_unpacklo_epi8(red, zeroBytes), r1 = _mm_unpackhi_epi8(red, zeroBytes);
  const __m128i quads[4] = {_mm_unpacklo_epi16(bg0, r0), _mm_unpackhi_epi16(bg0, r0), _mm_unpacklo_epi16(bg1, r1),
                            _mm_unpackhi_epi16(bg1, r1)};
  const __m128i first = _mm_set1_epi64x(0x0000000000FFFFFFll);
  const __m128i second = _mm_set1_epi64x(0x0000FFFFFF000000ll);
  const __m128i lowSix = _mm_setr_epi32(-1, 0xFFFF, 0, 0);
  __m128i twelve[4];
  for (int i = 0; i < 4; ++i) {
    const __m128i six =
        _mm_or_si128(_mm_and_si128(quads[i], first), _mm_and_si128(_mm_srli_epi64(quads[i], 8), second));
    twelve[i] = _mm_or_si128(_mm_and_si128(six, lowSix), _mm_slli_si128(_mm_srli_si128(six, 8), 6));
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_or_si128(twelve[0], _mm_slli_si128(twelve[1], 12)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16),
                   _mm_or_si128(_mm_srli_si128(twelve[1], 4), _mm_slli_si128(twelve[2], 8)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32),
                   _mm_or_si128(_mm_srli_si128(twelve[2], 8), _mm_slli_si128(twelve[3], 4)));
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
