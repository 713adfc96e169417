/*
 * Reduces repeated measurements to a median with its extremes, and pairs two paths round by round.
 * Callers' samples are left untouched and in round order, which the pairing needs.
 */
#include "Statistics.h"

#include <algorithm>

namespace bench {

Spread Summarise(std::vector<double> values) {
  Spread spread;
  if (values.empty()) return spread;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  // Sorted 1, 2, 4, 9 gives (2 + 4) / 2 = 3.
  spread.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  spread.low = values.front();
  spread.high = values.back();
  spread.count = static_cast<int>(n);
  return spread;
}

std::vector<double> Scaled(std::vector<double> values, double factor) {
  for (double& v : values) v *= factor;
  return values;
}

std::vector<double> RoundRatios(const std::vector<double>& numerator, const std::vector<double>& denominator) {
  std::vector<double> ratios;
  const size_t n = std::min(numerator.size(), denominator.size());
  for (size_t i = 0; i < n; ++i) {
    if (denominator[i] > 0) ratios.push_back(numerator[i] / denominator[i]);
  }
  return ratios;
}

}  // namespace bench
