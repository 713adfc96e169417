#include "codec/ForwardDct.h"

namespace orvo {

namespace {

// Constants with 8 fraction bits.
constexpr int32_t kFix0382683433 = 98;   // 0.382683433
constexpr int32_t kFix0541196100 = 139;  // 0.541196100
constexpr int32_t kFix0707106781 = 181;  // 0.707106781
constexpr int32_t kFix1306562965 = 334;  // 1.306562965

// Bit budget: |sample| <= 128, and one pass multiplies the largest magnitude by less than 16 (the
// odd part's worst sum is about 13), so every value of either pass, intermediate or output, stays
// below 2^15, and every product with a constant (below 2^9) below 2^24.
static_assert(int64_t{128} * 16 * 16 * 512 < (int64_t{1} << 31));

// (x * k) >> 8: an arithmetic, flooring shift without rounding term.
inline int32_t Multiply(int32_t x, int32_t k) { return (x * k) >> 8; }

// One eight-point transform on entries in[0], in[step], ..., in[7 * step] into out likewise.
inline void Transform8(const int32_t* in, int32_t* out, int step) {
  const int32_t d0 = in[0 * step], d1 = in[1 * step], d2 = in[2 * step], d3 = in[3 * step];
  const int32_t d4 = in[4 * step], d5 = in[5 * step], d6 = in[6 * step], d7 = in[7 * step];

  const int32_t t0 = d0 + d7, t7 = d0 - d7;
  const int32_t t1 = d1 + d6, t6 = d1 - d6;
  const int32_t t2 = d2 + d5, t5 = d2 - d5;
  const int32_t t3 = d3 + d4, t4 = d3 - d4;

  // Even part.
  const int32_t e10 = t0 + t3, e13 = t0 - t3;
  const int32_t e11 = t1 + t2, e12 = t1 - t2;
  out[0 * step] = e10 + e11;
  out[4 * step] = e10 - e11;
  const int32_t z1 = Multiply(e12 + e13, kFix0707106781);
  out[2 * step] = e13 + z1;
  out[6 * step] = e13 - z1;

  // Odd part.
  const int32_t p10 = t4 + t5, p11 = t5 + t6, p12 = t6 + t7;
  const int32_t z5 = Multiply(p10 - p12, kFix0382683433);
  const int32_t z2 = Multiply(p10, kFix0541196100) + z5;
  const int32_t z4 = Multiply(p12, kFix1306562965) + z5;
  const int32_t z3 = Multiply(p11, kFix0707106781);
  const int32_t z11 = t7 + z3, z13 = t7 - z3;
  out[5 * step] = z13 + z2;
  out[3 * step] = z13 - z2;
  out[1 * step] = z11 + z4;
  out[7 * step] = z11 - z4;
}

}  // namespace

void ForwardDct(const int32_t* input, int32_t* output) {
  for (int row = 0; row < 8; ++row) Transform8(input + 8 * row, output + 8 * row, 1);
  // The column pass works in place: each column's inputs are all read before any is written.
  for (int column = 0; column < 8; ++column) Transform8(output + column, output + column, 8);
}

}  // namespace orvo
