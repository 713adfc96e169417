/*
 * Sums squared sample differences and turns their mean into decibels; both free functions feed one
 * CSquaredError, the picture form one row at a time.
 */
#include "tools/Psnr.h"

#include <cmath>
#include <limits>

namespace tools {

void CSquaredError::Add(const std::uint8_t* a, const std::uint8_t* b, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const double d = static_cast<double>(a[i]) - b[i];
    m_sum += d * d;
  }
  m_samples += count;
}

double CSquaredError::Psnr() const {
  if (m_samples == 0) return 0;
  if (m_sum == 0) return std::numeric_limits<double>::infinity();
  // This is 255 squared over the mean squared error: a mean of 1 gives 10 * log10(65025), about
  // 48.13 dB.
  return 10.0 * std::log10(255.0 * 255.0 * static_cast<double>(m_samples) / m_sum);
}

double Psnr(const std::uint8_t* a, const std::uint8_t* b, std::size_t count) {
  CSquaredError error;
  error.Add(a, b, count);
  return error.Psnr();
}

double Psnr(const Picture24& a, const Picture24& b) {
  if (a.width != b.width || a.height != b.height) return 0;
  CSquaredError error;
  for (int y = 0; y < a.height; ++y) error.Add(a.At(0, y), b.At(0, y), 3 * static_cast<std::size_t>(a.width));
  return error.Psnr();
}

}  // namespace tools
