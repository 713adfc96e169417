// Scaled forward DCT of one 8 x 8 block (Arai, Agui and Nakajima), integer arithmetic.
#pragma once

#include <cstdint>

namespace orvo {

// Transforms 64 level-shifted samples (natural order) into 64 coefficients (natural order).
// Output (u, v) is the true DCT coefficient times 8 * s(u) * s(v), s as for AanScale; the
// quantization divisors remove that factor. The input is not changed.
void ForwardDct(const int32_t* input, int32_t* output);

}  // namespace orvo
