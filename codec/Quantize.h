// Quantization of one block of forward DCT output.
#pragma once

#include <cstdint>

namespace orvo {

// Divides the 64 coefficients (natural order) in place by their divisors (at least 1), rounding
// to the nearest integer with halves away from zero; divisions truncate.
void Quantize(int32_t* coefficients, const uint16_t* divisor);

}  // namespace orvo
