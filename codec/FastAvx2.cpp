// The vectorised encoder and decoder for processors with AVX2, BMI2 and LZCNT. This file alone is
// compiled for them; its functions run only when CodecPathSupported(CodecPath::Avx2).
#include "codec/FastCodec.h"

#if defined(LUMATRA_FAST_AVX2) && defined(__AVX2__)
#include <immintrin.h>

#include <cstring>

#include "codec/HuffmanEncoder.h"
#include "codec/HuffmanLookup.h"
#include "codec/McuGather.h"
#include "codec/QuantReciprocal.h"

namespace orvo::fast_avx2 {
#include "codec/FastCodec.inl"
}  // namespace orvo::fast_avx2
#endif
