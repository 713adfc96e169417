/*
 * Builds zeroed pixel buffers and sets, flips and cuts them, moving whole rows with memcpy where
 * more than one pixel is involved.
 */
#include "tools/Picture24.h"

#include <cstring>

#include "platform/DibStride.h"

namespace tools {

std::size_t Stride24(int width) {
  return static_cast<std::size_t>(DibRowStride(static_cast<std::uint64_t>(width), 24));
}

// stride is declared before rows, so it is already set when it sizes the buffer.
Picture24::Picture24(int w, int h)
    : width(w), height(h), stride(Stride24(w)), rows(stride * static_cast<std::size_t>(h), 0) {}

void Picture24::Set(int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  std::uint8_t* p = At(x, y);
  p[0] = b;
  p[1] = g;
  p[2] = r;
}

Picture24 Picture24::FlippedVertically() const {
  Picture24 flipped(width, height);
  for (int i = 0; i < height; ++i) {
    std::memcpy(flipped.rows.data() + static_cast<std::size_t>(i) * stride,
                rows.data() + static_cast<std::size_t>(height - 1 - i) * stride, stride);
  }
  return flipped;
}

Picture24 Picture24::Crop(int x0, int y0, int w, int h) const {
  Picture24 part(w, h);
  // Goes through At on both sides because the strides can differ; the rectangle must lie inside
  // the picture.
  for (int y = 0; y < h; ++y) std::memcpy(part.At(0, y), At(x0, y0 + y), 3 * static_cast<std::size_t>(w));
  return part;
}

}  // namespace tools
