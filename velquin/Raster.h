// The picture as it passes between the BMP side and the JPEG 2000 side of the transcoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velquin {

// Refused before anything is allocated for them: no picture the viewer can hold is larger,
// and a DIB of this size still fits the 32-bit sizes of a BMP file.
constexpr std::uint32_t kMaxImageSide = 65535;
constexpr std::uint64_t kMaxImagePixels = std::uint64_t{1} << 28;
// A BMP file longer than this is not read (the largest picture above, at 32 bits per pixel).
constexpr std::uint64_t kMaxBmpFileBytes = 4 * kMaxImagePixels + 4096;

inline bool DimensionsAllowed(std::uint64_t width, std::uint64_t height) {
  return width >= 1 && height >= 1 && width <= kMaxImageSide && height <= kMaxImageSide &&
         width * height <= kMaxImagePixels;
}

// Eight bits per sample, rows top-down, samples interleaved: grey (1 channel) or red, green,
// blue (3 channels).
struct Raster {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t channels = 0;
  std::vector<std::uint8_t> samples;  // width * height * channels

  std::uint8_t* Row(std::uint32_t y) { return samples.data() + std::size_t{y} * width * channels; }
  const std::uint8_t* Row(std::uint32_t y) const { return samples.data() + std::size_t{y} * width * channels; }
};

}  // namespace velquin
