// A 24-bit picture as the codecs and the held bitmap lay it out: blue, green, red; bottom row
// first; rows padded to four bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tools {

struct Picture24 {
  int width = 0;
  int height = 0;
  std::size_t stride = 0;
  std::vector<std::uint8_t> rows;

  Picture24() = default;
  // A black width x height picture.
  Picture24(int w, int h);

  // Pixel at picture column x and picture row y (0 = top), as blue, green, red.
  std::uint8_t* At(int x, int y) { return rows.data() + static_cast<std::size_t>(height - 1 - y) * stride + 3 * x; }
  const std::uint8_t* At(int x, int y) const {
    return rows.data() + static_cast<std::size_t>(height - 1 - y) * stride + 3 * x;
  }
  void Set(int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b);
  // The same picture upside down (memory row i becomes memory row height - 1 - i).
  Picture24 FlippedVertically() const;
  // The part of the picture w x h from picture column x0 and row y0.
  Picture24 Crop(int x0, int y0, int w, int h) const;
};

// Bytes per row of a 24-bit picture of that width.
std::size_t Stride24(int width);

}  // namespace tools
