// The vectorised encoder and decoder for x86-64 processors with SSSE3 and SSE4.1 but without
// AVX2. This file alone is compiled for them; its functions run only when
// CodecPathSupported(CodecPath::Sse41).
#include "codec/FastCodec.h"

#if defined(LUMATRA_FAST_SSE41) && defined(__SSE4_1__)
#include <smmintrin.h>
#include <tmmintrin.h>

#include <cstring>

#include "codec/HuffmanEncoder.h"
#include "codec/HuffmanLookup.h"
#include "codec/McuGather.h"
#include "codec/QuantReciprocal.h"

#pragma GCC diagnostic ignored "-Wpsabi"

namespace orvo::fast_sse41 {
#include "codec/FastCodec.inl"
}  // namespace orvo::fast_sse41
#endif
