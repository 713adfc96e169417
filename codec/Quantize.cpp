/*
 * Adds half the divisor to each coefficient's magnitude before dividing, so both signs round
 * alike.
 */
#include "codec/Quantize.h"

namespace orvo {

void Quantize(int32_t* coefficients, const uint16_t* divisor) {
  for (int i = 0; i < 64; ++i) {
    const int32_t a = coefficients[i];
    const int32_t d = divisor[i];
    const int32_t half = d >> 1;
    if (a < 0) {
      // a = -24, d = 16: t = 32, stored as -2.
      const int32_t t = half - a;
      coefficients[i] = t < d ? 0 : -(t / d);
    } else {
      const int32_t t = a + half;
      coefficients[i] = t < d ? 0 : t / d;
    }
  }
}

}  // namespace orvo
