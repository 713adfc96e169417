#include "Opj.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <thread>

#include "Failure.h"

namespace velquin {

namespace {

void OnError(const char* message, void* context) {
  auto* messages = static_cast<CodecMessages*>(context);
  if (messages && message && messages->errors.size() < 4096) messages->errors += message;
}
void OnQuiet(const char*, void*) {}

}  // namespace

void PrepareCodec(opj_codec_t* codec, CodecMessages& messages) {
  opj_set_error_handler(codec, OnError, &messages);
  opj_set_warning_handler(codec, OnQuiet, nullptr);
  opj_set_info_handler(codec, OnQuiet, nullptr);
#if OPJ_VERSION_MAJOR > 2 || (OPJ_VERSION_MAJOR == 2 && OPJ_VERSION_MINOR >= 2)
  // OPJ_NUM_THREADS, where set, is OpenJPEG's own setting and is left to it: a batch uses it to
  // share the CPUs between its jobs.
  if (opj_has_thread_support() && RequestedThreads() > 0) {
    opj_codec_set_threads(codec, RequestedThreads());
  } else if (opj_has_thread_support() && !std::getenv("OPJ_NUM_THREADS")) {
    const unsigned cores = std::thread::hardware_concurrency();
    if (cores > 1) opj_codec_set_threads(codec, static_cast<int>(cores));
  }
#endif
}

void AdviseHugePages(void* block, std::size_t bytes) {
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  const auto start = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t end = (start + bytes) & ~(kHugePage - 1);
  if (block && end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

}  // namespace velquin
