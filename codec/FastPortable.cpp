// The vectorised encoder and decoder in the compiler's generic vectors (PortableSimd.h), for any
// processor: the fast path of ARM64, where the compiler turns the vectors into NEON (and a row of
// pixels is stored by NEON's interleaving store), and of every processor without an x86 build.
#include <cstdint>
#include <cstring>

#if defined(__ARM_NEON)
#include <arm_neon.h>
#endif

#include "codec/FastCodec.h"
#include "codec/HuffmanEncoder.h"
#include "codec/HuffmanLookup.h"
#include "codec/McuGather.h"
#include "codec/QuantReciprocal.h"

// The 32-byte vectors never cross a call of external linkage, so the ABI note about passing them
// is moot.
#pragma GCC diagnostic ignored "-Wpsabi"

// The stages take the generic forms where an x86 build has instructions of its own.
#define LUMATRA_FAST_PORTABLE 1

namespace orvo::fast_portable {
// The operations first, then the stages that use them.
// clang-format off
#include "codec/PortableSimd.h"
#include "codec/FastCodec.inl"
// clang-format on
}  // namespace orvo::fast_portable
