// The vectorised encoder and decoder for baseline x86-64 (SSE2).
#include "codec/FastCodec.h"

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>

#include <cstring>

#include "codec/HuffmanEncoder.h"
#include "codec/HuffmanLookup.h"
#include "codec/McuGather.h"
#include "codec/QuantReciprocal.h"

// The decoder's 32-byte vectors are split in two here; they never cross a call of external
// linkage, so the ABI note about passing them is moot.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace orvo::fast_sse2 {
#include "codec/FastCodec.inl"
}  // namespace orvo::fast_sse2
#endif
