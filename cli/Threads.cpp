/*
 * Starts the codec's workers and settles how many threads a conversion or batch job gets.
 */
#include "cli/Threads.h"

#include <algorithm>

#include "codec/CodecOptions.h"
#include "codec/CodecThreads.h"
#include "image/ImageOperations.h"

int UseThreads(int threads) {
  orvo::CodecOptions codec;
  codec.threads = std::max(1, threads);
  orvo::StartCodecThreads(codec);
  return codec.threads;
}

int UseDefaultThreads() {
  orvo::StartCodecThreads();
  return OpenJpegThreads();
}

int ThreadsPerJob(int cpus, int jobs) {
  if (const int set = orvo::EnvironmentCodecThreadCount(); set > 0) return set;
  // 16 CPUs and 3 jobs give 5 threads each; 4 CPUs and 8 jobs still give 1.
  return std::max(1, cpus / std::max(1, jobs));
}
