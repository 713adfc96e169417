/*
 * Runs the project's two encoders through one template, which allocates the largest stream size
 * and trims it to the length written, and measures a decode's error against its source row by row.
 */
#include "CodecTestImages.h"

#include <gtest/gtest.h>

#include <cstddef>

#include "codec/JpegEncoder.h"
#include "codec/JppEncoder.h"
#include "tools/Psnr.h"

using namespace orvo;

namespace codectest {

namespace {

template <class Encoder>
std::vector<uint8_t> EncodeOwn(const Bitmap24& bitmap, int quality, size_t capacity) {
  std::vector<uint8_t> out(capacity);
  int length = 0;
  Encoder encoder(static_cast<uint16_t>(quality));
  // EXPECT lets the function go on and return a value; ASSERT would not compile in a function that
  // returns one.
  EXPECT_TRUE(encoder.Encode(bitmap.rows.data(), out.data(), bitmap.width, bitmap.height, &length, out.size()));
  out.resize(static_cast<size_t>(length));
  return out;
}

}  // namespace

std::vector<uint8_t> EncodeOwnJpeg(const Bitmap24& bitmap, int quality) {
  return EncodeOwn<CJpegEncoder>(bitmap, quality, MaxJpegStreamSize(bitmap.width, bitmap.height));
}

std::vector<uint8_t> EncodeOwnJpp(const Bitmap24& bitmap, int quality) {
  return EncodeOwn<CJppEncoder>(bitmap, quality, MaxJppStreamSize(bitmap.width, bitmap.height));
}

double Psnr(const Bitmap24& source, const DecodedRgb& decoded) {
  // A mismatch in shape scores 0 dB, which fails a minimum check, and keeps the loop from indexing
  // past the decoded rows.
  if (source.width != decoded.width || source.height != decoded.height || decoded.components != 3) return 0.0;
  tools::CSquaredError error;
  std::vector<uint8_t> rgb(3 * static_cast<size_t>(source.width));
  for (int y = 0; y < source.height; ++y) {
    const uint8_t* s = source.At(0, y);
    for (int x = 0; x < source.width; ++x) {
      // Source pixels are stored blue first, the decode red first.
      rgb[3 * x] = s[3 * x + 2];
      rgb[3 * x + 1] = s[3 * x + 1];
      rgb[3 * x + 2] = s[3 * x];
    }
    error.Add(rgb.data(), &decoded.rgb[static_cast<size_t>(y) * source.width * 3], rgb.size());
  }
  return error.Psnr();
}

}  // namespace codectest
