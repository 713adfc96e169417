// Pictures, BMP files of every form, and OpenJPEG as the independent decoder, for the
// JPEG 2000 tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace j2ktest {

// 8-bit samples, rows top-down, interleaved: grey (1) or red, green, blue (3).
struct Picture {
  int width = 0;
  int height = 0;
  int channels = 0;
  std::vector<std::uint8_t> samples;

  std::uint8_t At(int x, int y, int c) const { return samples[(std::size_t(y) * width + x) * channels + c]; }
};

struct Rgb {
  std::uint8_t r, g, b;
};

// A smooth, colourful test picture with some sharp edges.
Picture Gradient(int width, int height, int channels);

// BMP files as an image holder writes them: 40-byte header, colour table, bottom-up rows.
std::string Bmp24(const Picture& picture);
// 32-bit BI_RGB; the fourth byte of each pixel is filled with junk the reader must ignore.
std::string Bmp32(const Picture& picture);
// 16-bit BI_RGB 5-5-5; expected receives the picture each channel reduced to five bits and
// widened back to eight bits (0..31 onto 0..255, rounded), as the image holder widens it.
std::string Bmp16(const Picture& picture, Picture* expected);
// 1-, 4- or 8-bit with the given colour table (biClrUsed = palette size when colorsUsed).
std::string BmpIndexed(int width, int height, int bits, const std::vector<Rgb>& palette,
                       const std::vector<std::uint8_t>& indices, bool colorsUsed);
// The picture an indexed BMP shows (3 channels, or 1 when every entry is grey).
Picture FromIndexed(int width, int height, const std::vector<Rgb>& palette, const std::vector<std::uint8_t>& indices);

// Reads a BMP in one of the two forms the decoder must write (24-bit, or 8-bit with a
// 256-entry grey table), checking every header field; false with the reason otherwise.
bool ReadDecodedBmp(const std::string& file, Picture& picture, std::string& why);

// OpenJPEG's own decoder: only full-size, unsigned 8-bit components, 1 or 3 of them.
bool OpenJpegDecode(const std::string& path, Picture& picture, std::string& why);

// OpenJPEG's own encoder, lossless, for pictures of any component layout: component k has
// ceil(width / dx) x ceil(height / dy) samples in data.
struct Component {
  int dx = 1, dy = 1, prec = 8;
  bool sgnd = false;
  bool alpha = false;
  std::vector<int> data;
};
// colorSpace is an OPJ_COLOR_SPACE value.
bool OpenJpegEncode(const std::string& path, bool jp2, int width, int height, int colorSpace,
                    const std::vector<Component>& components, std::string& why);

// PGM/PPM files (any maxval, scaled onto 0..255) and PGX files (8 bits, unsigned).
bool ReadPnm(const std::string& file, Picture& picture);
bool ReadPgx(const std::string& file, Picture& picture);

// +infinity when equal, 0 when the sizes differ.
double Psnr(const Picture& a, const Picture& b);
int MaxDifference(const Picture& a, const Picture& b);

// True when the OpenJPEG command-line tools are installed.
bool HaveOpenJpegTools();
// Runs a shell command, its output discarded; returns its exit status.
int RunCommand(const std::string& command);

// The names of the entries of a folder (without . and ..).
std::vector<std::string> FilesIn(const std::string& folder);

}  // namespace j2ktest
