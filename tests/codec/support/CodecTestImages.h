// Test images for the codec tests: 24-bit bottom-up pixel rows, BMP files read into them, the
// IJG library as an independent encoder and decoder, our own encoders, and PSNR.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace codectest {

// Pixel rows as the codec takes them: blue, green, red; bottom row first; rows padded to 4 bytes.
struct Bitmap24 {
  int width = 0;
  int height = 0;
  int stride = 0;
  std::vector<uint8_t> rows;

  Bitmap24() = default;
  Bitmap24(int w, int h);
  // Pixel at picture column x and picture row y (0 = top), as blue, green, red.
  uint8_t* At(int x, int y) { return rows.data() + static_cast<size_t>(height - 1 - y) * stride + 3 * x; }
  const uint8_t* At(int x, int y) const { return rows.data() + static_cast<size_t>(height - 1 - y) * stride + 3 * x; }
  void Set(int x, int y, uint8_t r, uint8_t g, uint8_t b);
  // The same picture upside down (memory row i becomes memory row height - 1 - i).
  Bitmap24 FlippedVertically() const;
  // The part of the picture w x h from picture column x0 and row y0.
  Bitmap24 Crop(int x0, int y0, int w, int h) const;
};

// Reads an uncompressed 24-bit BMP with the 54-byte header (BITMAPFILEHEADER + BITMAPINFOHEADER)
// and bottom-up rows. Returns false for anything else.
bool LoadBmp24(const std::string& path, Bitmap24& bitmap);

// A picture decoded by the IJG library: RGB, top row first, no padding.
struct DecodedRgb {
  int width = 0;
  int height = 0;
  int components = 0;
  long warnings = 0;       // warnings the library emitted while decoding
  std::string firstError;  // the fatal error's text, empty if none
  std::vector<uint8_t> rgb;
};

// Decodes a JPEG stream from memory with the IJG library into RGB. Returns false on a fatal error.
bool DecodeWithLibjpeg(const uint8_t* data, size_t size, DecodedRgb& out);
// The same with the library's fast integer inverse DCT and plain (replicating) upsampling.
bool DecodeWithLibjpegFast(const uint8_t* data, size_t size, DecodedRgb& out);

// The IJG library as an encoder of RGB (taken from a bottom-up bitmap); empty on a fatal error.
struct LibjpegEncodeOptions {
  int quality = 75;
  bool yuv444 = false;
  int restartInterval = 0;  // in MCUs
  int restartRows = 0;      // in MCU rows; above 0 it takes the place of restartInterval
  bool optimize = false;
};
std::vector<uint8_t> EncodeWithLibjpeg(const Bitmap24& picture, const LibjpegEncodeOptions& options);

// Our JPEG and JPP encoders on a whole picture, the output cut to its length; a refused encode
// fails the calling test.
std::vector<uint8_t> EncodeOwnJpeg(const Bitmap24& bitmap, int quality);
std::vector<uint8_t> EncodeOwnJpp(const Bitmap24& bitmap, int quality);

// Peak signal-to-noise ratio over all three channels of the picture against an RGB decode of the
// same size, in dB (infinity when identical).
double Psnr(const Bitmap24& source, const DecodedRgb& decoded);

}  // namespace codectest
