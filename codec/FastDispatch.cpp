/*
 * Selects at run time which build handles a run of MCU rows. On x86 both functions step down
 * through Avx2, Sse41, Sse2 and Portable, passing over a build that was not compiled in or that
 * the processor cannot run. One build gets the job, and a failed encode is not tried again on a
 * lower one.
 */
#include "codec/FastCodec.h"

namespace orvo {

// Each path runs its own build; a path this processor cannot run falls back to the fastest one
// below it that it can, never to the reference (which only the caller chooses).
bool FastEncodeScan(CodecPath path, FastEncodeJob& job) {
  switch (path) {
    case CodecPath::Reference:
      return false;
#if defined(__x86_64__) || defined(__i386__)
    case CodecPath::Avx2:
#if defined(LUMATRA_FAST_AVX2)
      if (CodecPathSupported(CodecPath::Avx2)) return fast_avx2::EncodeScan(job);
#endif
      [[fallthrough]];
    case CodecPath::Sse41:
#if defined(LUMATRA_FAST_SSE41)
      if (CodecPathSupported(CodecPath::Sse41)) return fast_sse41::EncodeScan(job);
#endif
      [[fallthrough]];
    case CodecPath::Sse2:
      if (CodecPathSupported(CodecPath::Sse2)) return fast_sse2::EncodeScan(job);
      [[fallthrough]];
#else
    // Without x86 builds these paths all share the portable one.
    case CodecPath::Avx2:
    case CodecPath::Sse41:
    case CodecPath::Sse2:
#endif
    case CodecPath::Portable:
      return fast_portable::EncodeScan(job);
  }
  return false;
}

bool FastDecodeScan(CodecPath path, FastDecodeJob& job) {
  switch (path) {
    case CodecPath::Reference:
      return false;
#if defined(__x86_64__) || defined(__i386__)
    case CodecPath::Avx2:
#if defined(LUMATRA_FAST_AVX2)
      if (CodecPathSupported(CodecPath::Avx2)) {
        fast_avx2::DecodeScan(job);
        // DecodeScan returns nothing, so true says that a build ran, not that the data was sound.
        return true;
      }
#endif
      [[fallthrough]];
    case CodecPath::Sse41:
#if defined(LUMATRA_FAST_SSE41)
      if (CodecPathSupported(CodecPath::Sse41)) {
        fast_sse41::DecodeScan(job);
        return true;
      }
#endif
      [[fallthrough]];
    case CodecPath::Sse2:
      if (CodecPathSupported(CodecPath::Sse2)) {
        fast_sse2::DecodeScan(job);
        return true;
      }
      [[fallthrough]];
#else
    case CodecPath::Avx2:
    case CodecPath::Sse41:
    case CodecPath::Sse2:
#endif
    case CodecPath::Portable:
      fast_portable::DecodeScan(job);
      return true;
  }
  // Reached only by a value that matches no case, which the caller sees as it sees Reference.
  return false;
}

}  // namespace orvo
