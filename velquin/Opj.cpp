#include "Opj.h"

#include <sched.h>

#include <cstdlib>
#include <cstring>

#include "Failure.h"

namespace velquin {

namespace {

void OnError(const char* message, void* context) {
  auto* messages = static_cast<CodecMessages*>(context);
  // Tested before appending, so the last message may pass 4096, but growth then stops.
  if (messages && message && messages->errors.size() < 4096) messages->errors += message;
}
void OnQuiet(const char*, void*) {}

// The CPUs the process may use (a taskset or a container's share), as the codec's own threads
// count them; hardware_concurrency would count every CPU of the machine.
int AvailableCpus() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 1;
  const int count = CPU_COUNT(&allowed);
  return count > 0 ? count : 1;
}

}  // namespace

int WorkerCount() {
  if (RequestedThreads() > 0) return RequestedThreads();
  const char* setting = std::getenv("OPJ_NUM_THREADS");
  if (!setting || !*setting) return AvailableCpus();
  if (std::strcmp(setting, "ALL_CPUS") == 0) return AvailableCpus();
  const long n = std::strtol(setting, nullptr, 10);
  if (n < 1) return 1;
  return n > 1024 ? 1024 : static_cast<int>(n);
}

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
    const int cores = AvailableCpus();
    if (cores > 1) opj_codec_set_threads(codec, cores);
  }
#endif
}

void PrepareCodec(opj_codec_t* codec, CodecMessages& messages, int threads) {
  opj_set_error_handler(codec, OnError, &messages);
  opj_set_warning_handler(codec, OnQuiet, nullptr);
  opj_set_info_handler(codec, OnQuiet, nullptr);
#if OPJ_VERSION_MAJOR > 2 || (OPJ_VERSION_MAJOR == 2 && OPJ_VERSION_MINOR >= 2)
  if (opj_has_thread_support()) opj_codec_set_threads(codec, threads > 1 ? threads : 0);
#endif
}

}  // namespace velquin
