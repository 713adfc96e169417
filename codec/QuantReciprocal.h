// Division by a quantization divisor as two 16-bit high-half multiplications, exact for every
// dividend the forward DCT can produce.
//
// For a dividend t and a divisor d (both below 2^15) the quotient floor(t / d) is
//   q1 = ((t + bias) * multiplier) >> 16,   q = ((2 * q1) * scale) >> 16,
// with every product taken as unsigned 16 x 16 -> 32 bits, which is what one vector high-half
// multiplication does per lane. Parameters for d:
//  - d a power of two, 2^p (d = 1 included): multiplier 65535 and bias 1 make q1 = t for every
//    t below 65535, since (t + 1)(1 - 2^-16) lies in [t, t + 1); scale 2^(15 - p) then divides
//    by 2^p.
//  - any other d, with 2^(k - 1) < d < 2^k: multiplier m = ceil(2^(15 + k) / d), below 2^16
//    because d > 2^(k - 1), and bias 0. With e = m * d - 2^(15 + k), 0 <= e < d, the product
//    t * m / 2^(15 + k) exceeds t / d by t * e / (d * 2^(15 + k)), less than 1 / d whenever
//    t * e < 2^(15 + k), which holds for t < 2^15 because e < d <= 2^k. So it never reaches the
//    next integer and the floor is floor(t / d). q1 is that product shifted by 16 bits and scale
//    2^(16 - k) takes the remaining k - 1 bits off.
// The forward DCT's outputs stay below 21915 in magnitude and the divisors below 3926, so t =
// |coefficient| + d / 2 stays below 2^15.
#pragma once

#include <cstdint>

namespace orvo {

struct QuantReciprocal {
  uint16_t bias;        // added to the dividend: 1 for powers of two, else 0
  uint16_t multiplier;  // first high-half multiplication
  uint16_t scale;       // second high-half multiplication, of twice the first result
};

// Parameters for a divisor 1 <= d < 2^15.
inline QuantReciprocal MakeQuantReciprocal(uint32_t d) {
  int k = 0;
  while ((1u << k) < d) ++k;  // 2^(k - 1) < d <= 2^k
  if ((1u << k) == d) return {1, 65535, static_cast<uint16_t>(1u << (15 - k))};
  const uint32_t multiplier = static_cast<uint32_t>(((uint64_t{1} << (15 + k)) + d - 1) / d);
  return {0, static_cast<uint16_t>(multiplier), static_cast<uint16_t>(1u << (16 - k))};
}

// floor(t / d) through the parameters, lane arithmetic as the vector code does it.
inline uint32_t DivideByReciprocal(uint32_t t, const QuantReciprocal& r) {
  const uint32_t q1 = (((t + r.bias) & 0xFFFF) * r.multiplier) >> 16;
  return (((2 * q1) & 0xFFFF) * r.scale) >> 16;
}

}  // namespace orvo
