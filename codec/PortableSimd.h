// The 128-bit operations the vector stages use, written in the compiler's generic vectors for
// processors without an x86 build (NEON on ARM64) and for the portable build on x86. Each does
// what the x86 instruction of the same name does, lane for lane, so the stages compute the same
// values whatever the build. Only FastPortable.cpp includes this, inside its own namespace,
// where no x86 header is included: the names stand for the stages' own vocabulary there.
#pragma once

#include <cstdint>
#include <cstring>

// Where the target's 32-bit lane multiply is no single instruction (x86 before SSE4.1), the
// operations and stages build 32-bit products from 16-bit ones instead.
#if (defined(__x86_64__) || defined(__i386__)) && !defined(__SSE4_1__)
#define LUMATRA_SIMD_SLOW_MUL32 1
#endif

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

// The high halves of 16-bit products, written lane by lane: the compilers' vectorisers know this
// form as the high-half multiply (pmulhw, pmulhuw; smull + uzp2), which the widened vector form
// does not become.
namespace simd {
template <typename T, typename Wide>
inline __m128i MulHigh16(__m128i a, __m128i b) {
  T x[8], y[8], high[8];
  std::memcpy(x, &a, 16);
  std::memcpy(y, &b, 16);
  for (int i = 0; i < 8; ++i) high[i] = static_cast<T>((static_cast<Wide>(x[i]) * static_cast<Wide>(y[i])) >> 16);
  __m128i v;
  std::memcpy(&v, high, 16);
  return v;
}
}  // namespace simd
inline __m128i _mm_mulhi_epi16(__m128i a, __m128i b) { return simd::MulHigh16<int16_t, int32_t>(a, b); }
inline __m128i _mm_mulhi_epu16(__m128i a, __m128i b) { return simd::MulHigh16<uint16_t, uint32_t>(a, b); }

#if defined(__ARM_NEON) && defined(__aarch64__)
// ARM64 has the saturating narrowings and the widening multiplies with pairwise sums as single
// instructions, which the generic forms below do not become.
#define LUMATRA_SIMD_NEON_FORMS 1
namespace simd {
template <typename To, typename From>
inline To Bits(From v) {
  static_assert(sizeof(To) == sizeof(From), "a register's bits as another type");
  To to;
  std::memcpy(&to, &v, sizeof to);
  return to;
}
}  // namespace simd
#endif

// Pairs of 16-bit products added in 32 bits (the one sum that overflows, 2 x 2^30, wraps).
inline __m128i _mm_madd_epi16(__m128i a, __m128i b) {
#if defined(LUMATRA_SIMD_NEON_FORMS)
  const int16x8_t x = simd::Bits<int16x8_t>(a), y = simd::Bits<int16x8_t>(b);
  const int32x4_t low = vmull_s16(vget_low_s16(x), vget_low_s16(y));
  return simd::Bits<__m128i>(vpaddq_s32(low, vmull_high_s16(x, y)));
#elif defined(LUMATRA_SIMD_SLOW_MUL32)
  // Each product from its low and high 16-bit halves.
  const simd::U32 low = simd::As<simd::U32>(_mm_mullo_epi16(a, b));
  const simd::U32 high = simd::As<simd::U32>(_mm_mulhi_epi16(a, b));
  const simd::U32 even = (low & 0xFFFF) | (high << 16);
  const simd::U32 odd = (low >> 16) | (high & 0xFFFF0000u);
  return simd::M(even + odd);
#else
  // The even and odd 16-bit lanes sign-extended in place; no product exceeds 2^30.
  const simd::I32 x = simd::As<simd::I32>(a), y = simd::As<simd::I32>(b);
  const simd::I32 even = ((x << 16) >> 16) * ((y << 16) >> 16);
  const simd::I32 odd = (x >> 16) * (y >> 16);
  return simd::M(simd::As<simd::U32>(simd::M(even)) + simd::As<simd::U32>(simd::M(odd)));
#endif
}

// Narrowing keeps the low half of each lane: the even halves of a's lanes, then of b's (little
// endian), one shuffle the compilers know (uzp1; pand + packuswb).
namespace simd {
inline __m128i Narrow32(__m128i a, __m128i b) {
  return M(__builtin_shufflevector(As<I16>(a), As<I16>(b), 0, 2, 4, 6, 8, 10, 12, 14));
}
inline __m128i Narrow16(__m128i a, __m128i b) {
  return M(__builtin_shufflevector(As<U8>(a), As<U8>(b), 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30));
}
template <typename V>
inline V Clamp(V v, V low, V high) {
  v = v < low ? low : v;
  return v > high ? high : v;
}
}  // namespace simd

// Saturating narrowing: a's lanes, then b's, each clamped in its own width first.
inline __m128i _mm_packs_epi32(__m128i a, __m128i b) {
#if defined(LUMATRA_SIMD_NEON_FORMS)
  return simd::Bits<__m128i>(vcombine_s16(vqmovn_s32(simd::Bits<int32x4_t>(a)), vqmovn_s32(simd::Bits<int32x4_t>(b))));
#else
  const simd::I32 low = simd::I32{} - 32768, high = simd::I32{} + 32767;
  return simd::Narrow32(simd::M(simd::Clamp(simd::As<simd::I32>(a), low, high)),
                        simd::M(simd::Clamp(simd::As<simd::I32>(b), low, high)));
#endif
}
inline __m128i _mm_packs_epi16(__m128i a, __m128i b) {
#if defined(LUMATRA_SIMD_NEON_FORMS)
  return simd::Bits<__m128i>(vcombine_s8(vqmovn_s16(simd::Bits<int16x8_t>(a)), vqmovn_s16(simd::Bits<int16x8_t>(b))));
#else
  const simd::I16 low = simd::I16{} - 128, high = simd::I16{} + 127;
  return simd::Narrow16(simd::M(simd::Clamp(simd::As<simd::I16>(a), low, high)),
                        simd::M(simd::Clamp(simd::As<simd::I16>(b), low, high)));
#endif
}
inline __m128i _mm_packus_epi16(__m128i a, __m128i b) {
#if defined(LUMATRA_SIMD_NEON_FORMS)
  return simd::Bits<__m128i>(vcombine_u8(vqmovun_s16(simd::Bits<int16x8_t>(a)), vqmovun_s16(simd::Bits<int16x8_t>(b))));
#else
  const simd::I16 low = simd::I16{}, high = simd::I16{} + 255;
  return simd::Narrow16(simd::M(simd::Clamp(simd::As<simd::I16>(a), low, high)),
                        simd::M(simd::Clamp(simd::As<simd::I16>(b), low, high)));
#endif
}
// 32-bit lanes known to fit 16 bits, narrowed: the saturating pack's result without its clamps.
inline __m128i PackFitting32(__m128i a, __m128i b) { return simd::Narrow32(a, b); }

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
  // Each byte's top bit at the bottom of its byte, gathered into the top byte of each half by one
  // multiplication (every bit lands on a place of its own, so no carries).
  const simd::U64 tops = simd::As<simd::U64>(simd::M(simd::As<simd::U8>(a) >> 7));
  const uint64_t gather = 0x0102040810204080ull;
  return static_cast<int>(((tops[0] * gather) >> 56) | (((tops[1] * gather) >> 56) << 8));
#endif
}
