#include "cli/Threads.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "codec/CodecThreads.h"

namespace {

// OpenJPEG reads its worker count from here when a codec is made (velquin leaves it to it).
void SetOpenJpegThreads(int threads) { ::setenv("OPJ_NUM_THREADS", std::to_string(threads).c_str(), 1); }

}  // namespace

void UseThreads(int threads) {
  threads = std::max(1, threads);
  SetCodecThreadCount(threads);
  SetOpenJpegThreads(threads);
  StartCodecThreads();
}

void UseDefaultThreads() {
  if (!std::getenv("OPJ_NUM_THREADS")) SetOpenJpegThreads(CodecThreadCount());
  StartCodecThreads();
}

int ThreadsPerJob(int cpus, int jobs) {
  if (const int set = EnvironmentCodecThreadCount(); set > 0) return set;
  return std::max(1, cpus / std::max(1, jobs));
}
