/*
 * Routes a scan to the vector build that fits the requested path and the processor. An Avx2
 * request falls through to SSE2 when the AVX2 build is not compiled in or cannot run here;
 * Reference matches neither branch.
 */
#include "codec/FastCodec.h"

bool FastEncodeScan(CodecPath path, FastEncodeJob& job) {
#if defined(__x86_64__) || defined(__i386__)
#if defined(LUMATRA_FAST_AVX2)
  if (path == CodecPath::Avx2 && CodecPathSupported(CodecPath::Avx2)) return fast_avx2::EncodeScan(job);
#endif
  if (path != CodecPath::Reference && CodecPathSupported(CodecPath::Sse2)) return fast_sse2::EncodeScan(job);
#else
  (void)path;
  (void)job;
#endif
  return false;
}

bool FastDecodeScan(CodecPath path, FastDecodeJob& job) {
#if defined(__x86_64__) || defined(__i386__)
#if defined(LUMATRA_FAST_AVX2)
  if (path == CodecPath::Avx2 && CodecPathSupported(CodecPath::Avx2)) {
    // The decoding loop reports no result, so true means only that it ran.
    fast_avx2::DecodeScan(job);
    return true;
  }
#endif
  if (path != CodecPath::Reference && CodecPathSupported(CodecPath::Sse2)) {
    fast_sse2::DecodeScan(job);
    return true;
  }
#else
  (void)path;
  (void)job;
#endif
  return false;
}
