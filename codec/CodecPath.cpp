/*
 * Probes the processor for instruction sets and turns the answers into a choice of codec path. The
 * probes decide which paths are supported and which is fastest; the fastest seeds one process-wide
 * atomic default on first use, unless the environment names another supported path. Names are
 * printed by one switch that the parser also compares against, so the two cannot drift apart.
 */
#include "codec/CodecPath.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace orvo {

namespace {

bool HasAvx2() {
#if defined(__x86_64__) || defined(__i386__)
  // Fills the data __builtin_cpu_supports reads; needed when a probe runs during static
  // initialization, possibly before the runtime has filled it.
  __builtin_cpu_init();
  // LZCNT is CPUID 0x80000001 ECX bit 5; asked directly, since not every compiler knows its name.
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  // Without the feature the LZCNT encoding executes as BSR and gives other results instead of
  // faulting. __get_cpuid returns 0 when the leaf does not exist, so ecx is then not consulted.
  const bool lzcnt = __get_cpuid(0x80000001, &eax, &ebx, &ecx, &edx) && (ecx & (1u << 5)) != 0;
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") && lzcnt &&
         __builtin_cpu_supports("popcnt");
#else
  return false;
#endif
}

bool HasSse41() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("sse4.1");
#else
  return false;
#endif
}

bool HasSse2() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("sse2");
#else
  return false;
#endif
}

CodecPath InitialDefault() {
  CodecPath path = FastestCodecPath();
  if (const char* name = std::getenv("LUMATRA_CODEC_PATH")) {
    CodecPath chosen;
    // chosen is uninitialised until the parse succeeds, so the parse must come first. An unknown
    // or unsupported name silently leaves the fastest path.
    if (ParseCodecPath(name, chosen) && CodecPathSupported(chosen)) path = chosen;
  }
  return path;
}

std::atomic<CodecPath>& DefaultSlot() {
  // Built on the first call, so static initializers of other files can use it; later changes to
  // the environment have no effect.
  static std::atomic<CodecPath> slot{InitialDefault()};
  return slot;
}

}  // namespace

bool CodecPathSupported(CodecPath path) {
  switch (path) {
    case CodecPath::Reference:
      return true;
    case CodecPath::Sse2:
      return HasSse2();
    case CodecPath::Avx2:
      return HasAvx2();
    case CodecPath::Sse41:
      return HasSse41();
    case CodecPath::Portable:
      return true;
  }
  return false;
}

CodecPath FastestCodecPath() {
  // Most demanding first: a processor with AVX2 normally passes the later tests too.
  static const CodecPath fastest = HasAvx2()    ? CodecPath::Avx2
                                   : HasSse41() ? CodecPath::Sse41
                                   : HasSse2()  ? CodecPath::Sse2
                                                : CodecPath::Portable;
  return fastest;
}

CodecPath DefaultCodecPath() { return DefaultSlot().load(std::memory_order_relaxed); }

bool SetDefaultCodecPath(CodecPath path) {
  if (!CodecPathSupported(path)) return false;
  DefaultSlot().store(path, std::memory_order_relaxed);
  return true;
}

const char* CodecPathName(CodecPath path) {
  switch (path) {
    case CodecPath::Reference:
      return "reference";
    case CodecPath::Sse2:
      return "sse2";
    case CodecPath::Avx2:
      return "avx2";
    case CodecPath::Sse41:
      return "sse41";
    case CodecPath::Portable:
      return "portable";
  }
  return "?";
}

// On failure path keeps its value. The match is exact, so "AVX2" is refused.
bool ParseCodecPath(const char* name, CodecPath& path) {
  if (name == nullptr) return false;
  if (std::strcmp(name, "fast") == 0) {
    path = FastestCodecPath();
    return true;
  }
  for (CodecPath candidate :
       {CodecPath::Reference, CodecPath::Portable, CodecPath::Sse2, CodecPath::Sse41, CodecPath::Avx2}) {
    if (std::strcmp(name, CodecPathName(candidate)) == 0) {
      path = candidate;
      return true;
    }
  }
  return false;
}

}  // namespace orvo
