// Timing for the benchmarks: run a piece of work several times and keep the best and the median
// wall-clock time. Header-only so that every benchmark shares it.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

namespace bench {

struct RunStats {
  double bestSeconds = 0;
  double medianSeconds = 0;
  int runs = 0;
};

// Runs work() warmup times untimed, then runs times timed.
template <typename Work>
RunStats TimeRuns(Work&& work, int runs, int warmup = 1) {
  for (int i = 0; i < warmup; ++i) work();
  std::vector<double> seconds;
  seconds.reserve(runs);
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    const auto stop = std::chrono::steady_clock::now();
    seconds.push_back(std::chrono::duration<double>(stop - start).count());
  }
  std::sort(seconds.begin(), seconds.end());
  RunStats stats;
  stats.runs = runs;
  if (!seconds.empty()) {
    stats.bestSeconds = seconds.front();
    stats.medianSeconds = seconds[seconds.size() / 2];
  }
  return stats;
}

inline double MegapixelsPerSecond(int64_t pixels, double seconds) {
  return seconds > 0 ? static_cast<double>(pixels) / 1e6 / seconds : 0.0;
}

}  // namespace bench
