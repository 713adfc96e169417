// Test images for the codec tests: 24-bit bottom-up pixel rows, BMP files read into them, the
// IJG library as an independent encoder and decoder, our own encoders, and PSNR.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/Bmp24.h"
#include "tools/Picture24.h"

namespace codectest {

// Pixel rows as the codec takes them, and 24-bit BMP files read into them.
using Bitmap24 = tools::Picture24;
using tools::LoadBmp24;

// The IJG library's calls are in IjgLive.cpp; a build for a processor the library has no build for
// replays the answers a host build recorded instead (IjgReplay.cpp).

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

// libjpeg-turbo's own djpeg program with its scalar code only (JSIMD_FORCENONE=1), the fast
// integer inverse DCT and plain upsampling (-dct fast -nosmooth): the oracle of damaged files,
// where the library's vector inverse DCT may round differently. False, with the reason in *why,
// when djpeg cannot be run or writes no picture.
bool DecodeWithScalarDjpeg(const uint8_t* data, size_t size, DecodedRgb& out, std::string* why);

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
