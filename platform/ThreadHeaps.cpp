#include "platform/ThreadHeaps.h"

#include <malloc.h>

namespace {

// A thread's heap is at most 64 MB on 64-bit Linux: a pad of that size gives it whole at once.
constexpr int kThreadHeapBytes = 64 << 20;

}  // namespace

void ReserveThreadHeapsWhole() noexcept { mallopt(M_TOP_PAD, kThreadHeapBytes); }
