// Summaries of repeated timings: the median and the spread (lowest and highest) of a sample, and
// the per-round ratios of two interleaved paths.
#pragma once

#include <vector>

namespace bench {

struct Spread {
  double median = 0;
  double low = 0;
  double high = 0;
  int count = 0;
};

// Of the values as given; all zero when there are none.
Spread Summarise(std::vector<double> values);

// Every value times factor (seconds to milliseconds).
std::vector<double> Scaled(std::vector<double> values, double factor);

// numerator[i] / denominator[i] for every round both have, skipping zero denominators.
std::vector<double> RoundRatios(const std::vector<double>& numerator, const std::vector<double>& denominator);

}  // namespace bench
