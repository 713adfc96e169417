// Peak signal-to-noise ratio of 8-bit samples, in dB: +infinity when the samples are equal.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tools/Picture24.h"

namespace tools {

// Squared differences summed over as many runs of samples as a caller has (rows, planes).
class CSquaredError {
 public:
  void Add(const std::uint8_t* a, const std::uint8_t* b, std::size_t count);
  // 0 when nothing was added.
  double Psnr() const;

 private:
  double m_sum = 0;
  std::uint64_t m_samples = 0;
};

// Over count samples of a and b.
double Psnr(const std::uint8_t* a, const std::uint8_t* b, std::size_t count);
// Over every red, green and blue sample of two pictures (padding left out); 0 when their sizes
// differ or they are empty.
double Psnr(const Picture24& a, const Picture24& b);

}  // namespace tools
