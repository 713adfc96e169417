// Quantization for the vector encoders (the reference: Quantize.cpp):
// sign(a) * floor((|a| + d / 2) / d) by the reciprocals of QuantReciprocal.h.

namespace {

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

}  // namespace
