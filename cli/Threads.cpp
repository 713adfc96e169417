#include "cli/Threads.h"

#include <algorithm>
#include <cstdlib>

#include "codec/CodecOptions.h"
#include "codec/CodecThreads.h"

int UseThreads(int threads) {
  CodecOptions codec;
  codec.threads = std::max(1, threads);
  StartCodecThreads(codec);
  return codec.threads;
}

int UseDefaultThreads() {
  StartCodecThreads();
  return std::getenv("OPJ_NUM_THREADS") ? 0 : CodecThreadCount();
}

int ThreadsPerJob(int cpus, int jobs) {
  if (const int set = EnvironmentCodecThreadCount(); set > 0) return set;
  return std::max(1, cpus / std::max(1, jobs));
}
