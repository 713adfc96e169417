// Which implementation of OrvoJpegLib's per-pixel and per-coefficient work runs.
//
// Reference is the plain scalar code that defines the arithmetic; the other paths are faster
// implementations of the same arithmetic and give the same bytes and pixels. Each encoder and
// decoder object takes the process-wide default when it is built and may be switched before it
// codes anything.
#pragma once

#include <cstdint>

namespace orvo {

enum class CodecPath : uint8_t {
  Reference,  // scalar code, table driven, one sample at a time
  Sse2,       // 128-bit vectors, baseline x86-64
  Avx2,       // AVX2 with BMI2 and LZCNT, chosen only on processors that have them
  Sse41,      // 128-bit vectors with SSSE3 and SSE4.1, for x86-64 processors without AVX2
  Portable,   // the vector code in the compiler's generic vectors: any processor (NEON on ARM64)
};

// True when this processor can run the path (Reference always).
bool CodecPathSupported(CodecPath path);
// The fastest supported path.
CodecPath FastestCodecPath();
// The process-wide default: at start-up the fastest path, or the one LUMATRA_CODEC_PATH names
// ("reference", "portable", "sse2", "sse41", "avx2", "fast") when it is set and supported.
CodecPath DefaultCodecPath();
// Changes the default for objects built from now on; an unsupported path is refused (false).
bool SetDefaultCodecPath(CodecPath path);
// "reference", "portable", "sse2", "sse41" or "avx2".
const char* CodecPathName(CodecPath path);
// Parses a name as above, or "fast" for FastestCodecPath(); false for anything else.
bool ParseCodecPath(const char* name, CodecPath& path);

}  // namespace orvo
