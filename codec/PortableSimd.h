// The 128-bit operations the vector stages use, written in the compiler's generic vectors for
// processors without an x86 build (NEON on ARM64) and for the portable build on x86. Each does
// what the x86 instruction of the same name does, lane for lane, so the stages compute the same
// values whatever the build. Only FastPortable.cpp includes this, inside its own namespace,
// where no x86 header is included: the names stand for the stages' own vocabulary there.
#pragma once

#include <cstdint>
#include <cstring>

typedef long long __m128i __attribute__((vector_size(16), may_alias));

namespace simd {
typedef int8_t I8 __attribute__((vector_size(16)));
typedef uint8_t U8 __attribute__((vector_size(16)));
typedef int16_t I16 __attribute__((vector_size(16)));
typedef uint16_t U16 __attribute__((vector_size(16)));
typedef int32_t I32 __attribute__((vector_size(16)));
typedef uint32_t U32 __attribute__((vector_size(16)));
typedef uint64_t U64 __attribute__((vector_size(16)));
typedef int16_t I16x16 __attribute__((vector_size(32)));
typedef int32_t I32x8 __attribute__((vector_size(32)));
typedef uint32_t U32x8 __attribute__((vector_size(32)));
template <typename V>
inline V As(__m128i v) {
  return reinterpret_cast<V>(v);
}
template <typename V>
inline __m128i M(V v) {
  return reinterpret_cast<__m128i>(v);
}
}  // namespace simd

inline __m128i _mm_setzero_si128() { return __m128i{0, 0}; }
inline __m128i _mm_set1_epi8(int8_t v) { return simd::M(simd::I8{} + v); }
inline __m128i _mm_set1_epi16(int16_t v) { return simd::M(simd::I16{} + v); }
inline __m128i _mm_set1_epi32(int32_t v) { return simd::M(simd::I32{} + v); }
inline __m128i _mm_set1_epi64x(long long v) { return __m128i{v, v}; }
inline __m128i _mm_setr_epi32(int32_t a, int32_t b, int32_t c, int32_t d) { return simd::M(simd::I32{a, b, c, d}); }
inline __m128i _mm_setr_epi8(int8_t a0, int8_t a1, int8_t a2, int8_t a3, int8_t a4, int8_t a5, int8_t a6, int8_t a7,
                             int8_t a8, int8_t a9, int8_t a10, int8_t a11, int8_t a12, int8_t a13, int8_t a14,
                             int8_t a15) {
  return simd::M(simd::I8{a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15});
}

// Loads and stores at any address: through packed structures, since a plain pointer to the
// 16-byte type would let the compiler assume 16-byte alignment.
namespace simd {
struct __attribute__((packed, may_alias)) Bytes16 {
  __m128i v;
};
struct __attribute__((packed, may_alias)) Bytes8 {
  long long v;
};
}  // namespace simd
inline __m128i _mm_loadu_si128(const __m128i* p) { return reinterpret_cast<const simd::Bytes16*>(p)->v; }
inline __m128i _mm_load_si128(const __m128i* p) { return _mm_loadu_si128(p); }
inline __m128i _mm_loadl_epi64(const __m128i* p) { return __m128i{reinterpret_cast<const simd::Bytes8*>(p)->v, 0}; }
inline void _mm_storeu_si128(__m128i* p, __m128i v) { reinterpret_cast<simd::Bytes16*>(p)->v = v; }
inline void _mm_store_si128(__m128i* p, __m128i v) { _mm_storeu_si128(p, v); }
inline void _mm_storel_epi64(__m128i* p, __m128i v) { reinterpret_cast<simd::Bytes8*>(p)->v = v[0]; }

// Wrapping arithmetic: unsigned lanes.
inline __m128i _mm_add_epi16(__m128i a, __m128i b) { return simd::M(simd::As<simd::U16>(a) + simd::As<simd::U16>(b)); }
inline __m128i _mm_sub_epi16(__m128i a, __m128i b) { return simd::M(simd::As<simd::U16>(a) - simd::As<simd::U16>(b)); }
inline __m128i _mm_add_epi32(__m128i a, __m128i b) { return simd::M(simd::As<simd::U32>(a) + simd::As<simd::U32>(b)); }
inline __m128i _mm_sub_epi32(__m128i a, __m128i b) { return simd::M(simd::As<simd::U32>(a) - simd::As<simd::U32>(b)); }
inline __m128i _mm_mullo_epi16(__m128i a, __m128i b) {
  return simd::M(simd::As<simd::U16>(a) * simd::As<simd::U16>(b));
}
inline __m128i _mm_and_si128(__m128i a, __m128i b) { return a & b; }
inline __m128i _mm_or_si128(__m128i a, __m128i b) { return a | b; }
inline __m128i _mm_xor_si128(__m128i a, __m128i b) { return a ^ b; }
inline __m128i _mm_cmpeq_epi8(__m128i a, __m128i b) { return simd::M(simd::As<simd::U8>(a) == simd::As<simd::U8>(b)); }

// Shifts by a count below the lane's width, as the stages use them.
inline __m128i _mm_slli_epi16(__m128i a, int n) { return simd::M(simd::As<simd::U16>(a) << n); }
inline __m128i _mm_srai_epi16(__m128i a, int n) { return simd::M(simd::As<simd::I16>(a) >> n); }
inline __m128i _mm_srli_epi16(__m128i a, int n) { return simd::M(simd::As<simd::U16>(a) >> n); }
inline __m128i _mm_slli_epi32(__m128i a, int n) { return simd::M(simd::As<simd::U32>(a) << n); }
inline __m128i _mm_srai_epi32(__m128i a, int n) { return simd::M(simd::As<simd::I32>(a) >> n); }
inline __m128i _mm_srli_epi32(__m128i a, int n) { return simd::M(simd::As<simd::U32>(a) >> n); }
inline __m128i _mm_srli_epi64(__m128i a, int n) { return simd::M(simd::As<simd::U64>(a) >> n); }
// Whole-register byte shifts by a constant count (0..16): macros, as the x86 ones are, so that
// the count picks the lanes at compile time.
namespace simd {
template <int N>
inline __m128i BytesRight(__m128i a) {
  const U8 zero = {};
  return M(__builtin_shufflevector(As<U8>(a), zero, N + 0, N + 1, N + 2, N + 3, N + 4, N + 5, N + 6, N + 7, N + 8,
                                   N + 9, N + 10, N + 11, N + 12, N + 13, N + 14, N + 15));
}
template <int N>
inline __m128i BytesLeft(__m128i a) {
  const U8 zero = {};
  return M(__builtin_shufflevector(zero, As<U8>(a), 16 - N, 17 - N, 18 - N, 19 - N, 20 - N, 21 - N, 22 - N, 23 - N,
                                   24 - N, 25 - N, 26 - N, 27 - N, 28 - N, 29 - N, 30 - N, 31 - N));
}
}  // namespace simd
#define _mm_srli_si128(a, n) simd::BytesRight<(n)>(a)
#define _mm_slli_si128(a, n) simd::BytesLeft<(n)>(a)

inline __m128i _mm_mulhi_epi16(__m128i a, __m128i b) {
  const simd::I32x8 p = __builtin_convertvector(simd::As<simd::I16>(a), simd::I32x8) *
                        __builtin_convertvector(simd::As<simd::I16>(b), simd::I32x8);
  return simd::M(__builtin_convertvector(p >> 16, simd::I16));
}
inline __m128i _mm_mulhi_epu16(__m128i a, __m128i b) {
  const simd::U32x8 p = __builtin_convertvector(simd::As<simd::U16>(a), simd::U32x8) *
                        __builtin_convertvector(simd::As<simd::U16>(b), simd::U32x8);
  return simd::M(__builtin_convertvector(p >> 16, simd::U16));
}
// Pairs of 16-bit products added in 32 bits (the one sum that overflows, 2 x 2^30, wraps).
inline __m128i _mm_madd_epi16(__m128i a, __m128i b) {
  const simd::I16 x = simd::As<simd::I16>(a), y = simd::As<simd::I16>(b);
  const simd::U32 even =
      reinterpret_cast<simd::U32>(__builtin_convertvector(__builtin_shufflevector(x, x, 0, 2, 4, 6), simd::I32) *
                                  __builtin_convertvector(__builtin_shufflevector(y, y, 0, 2, 4, 6), simd::I32));
  const simd::U32 odd =
      reinterpret_cast<simd::U32>(__builtin_convertvector(__builtin_shufflevector(x, x, 1, 3, 5, 7), simd::I32) *
                                  __builtin_convertvector(__builtin_shufflevector(y, y, 1, 3, 5, 7), simd::I32));
  return simd::M(even + odd);
}

// Saturating narrowing: a's lanes, then b's.
inline __m128i _mm_packs_epi32(__m128i a, __m128i b) {
  simd::I32x8 v = __builtin_shufflevector(simd::As<simd::I32>(a), simd::As<simd::I32>(b), 0, 1, 2, 3, 4, 5, 6, 7);
  v = v < -32768 ? -32768 : v;
  v = v > 32767 ? 32767 : v;
  return simd::M(__builtin_convertvector(v, simd::I16));
}
inline __m128i _mm_packs_epi16(__m128i a, __m128i b) {
  simd::I16x16 v = __builtin_shufflevector(simd::As<simd::I16>(a), simd::As<simd::I16>(b), 0, 1, 2, 3, 4, 5, 6, 7, 8, 9,
                                           10, 11, 12, 13, 14, 15);
  v = v < -128 ? -128 : v;
  v = v > 127 ? 127 : v;
  return simd::M(__builtin_convertvector(v, simd::I8));
}
inline __m128i _mm_packus_epi16(__m128i a, __m128i b) {
  simd::I16x16 v = __builtin_shufflevector(simd::As<simd::I16>(a), simd::As<simd::I16>(b), 0, 1, 2, 3, 4, 5, 6, 7, 8, 9,
                                           10, 11, 12, 13, 14, 15);
  v = v < 0 ? 0 : v;
  v = v > 255 ? 255 : v;
  return simd::M(__builtin_convertvector(v, simd::U8));
}

inline __m128i _mm_unpacklo_epi8(__m128i a, __m128i b) {
  return simd::M(__builtin_shufflevector(simd::As<simd::U8>(a), simd::As<simd::U8>(b), 0, 16, 1, 17, 2, 18, 3, 19, 4,
                                         20, 5, 21, 6, 22, 7, 23));
}
inline __m128i _mm_unpackhi_epi8(__m128i a, __m128i b) {
  return simd::M(__builtin_shufflevector(simd::As<simd::U8>(a), simd::As<simd::U8>(b), 8, 24, 9, 25, 10, 26, 11, 27, 12,
                                         28, 13, 29, 14, 30, 15, 31));
}
inline __m128i _mm_unpacklo_epi16(__m128i a, __m128i b) {
  return simd::M(__builtin_shufflevector(simd::As<simd::U16>(a), simd::As<simd::U16>(b), 0, 8, 1, 9, 2, 10, 3, 11));
}
inline __m128i _mm_unpackhi_epi16(__m128i a, __m128i b) {
  return simd::M(__builtin_shufflevector(simd::As<simd::U16>(a), simd::As<simd::U16>(b), 4, 12, 5, 13, 6, 14, 7, 15));
}
inline __m128i _mm_unpacklo_epi32(__m128i a, __m128i b) {
  return simd::M(__builtin_shufflevector(simd::As<simd::U32>(a), simd::As<simd::U32>(b), 0, 4, 1, 5));
}
inline __m128i _mm_unpackhi_epi32(__m128i a, __m128i b) {
  return simd::M(__builtin_shufflevector(simd::As<simd::U32>(a), simd::As<simd::U32>(b), 2, 6, 3, 7));
}
inline __m128i _mm_unpacklo_epi64(__m128i a, __m128i b) { return __builtin_shufflevector(a, b, 0, 2); }
inline __m128i _mm_unpackhi_epi64(__m128i a, __m128i b) { return __builtin_shufflevector(a, b, 1, 3); }

// Bit i: the top bit of byte i.
inline int _mm_movemask_epi8(__m128i a) {
#if defined(__ARM_NEON)
  // Each byte's top bit moved to its place within its half, the halves' bytes added up.
  uint8x16_t bytes;
  std::memcpy(&bytes, &a, 16);
  const int8x8_t places = {0, 1, 2, 3, 4, 5, 6, 7};
  const uint8x16_t top = vshrq_n_u8(bytes, 7);
  const int low = vaddv_u8(vshl_u8(vget_low_u8(top), places));
  const int high = vaddv_u8(vshl_u8(vget_high_u8(top), places));
  return low | (high << 8);
#else
  uint8_t bytes[16];
  std::memcpy(bytes, &a, 16);
  int mask = 0;
  for (int i = 0; i < 16; ++i) mask |= (bytes[i] >> 7) << i;
  return mask;
#endif
}
