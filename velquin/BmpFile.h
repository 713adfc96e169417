// BMP files on the transcoder's side: reading the forms an image holder writes, writing the two
// forms the decoder produces.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "Raster.h"

namespace velquin {

// One colour channel of a packed 16- or 32-bit pixel: where its mask lies, scaled to eight bits.
struct BmpChannel {
  std::uint32_t mask = 0;
  int shift = 0;
  std::uint32_t max = 0;  // the largest value the channel's bits can hold

  BmpChannel() = default;
  explicit BmpChannel(std::uint32_t m);
  std::uint8_t Extract(std::uint32_t pixel) const {
    if (max == 0) return 0;
    const std::uint64_t v = (pixel & mask) >> shift;
    return static_cast<std::uint8_t>((v * 255 + max / 2) / max);
  }
};

struct BmpRgb {
  std::uint8_t r, g, b;
};

// Where a BMP file's rows lie and how their pixels become samples, as its headers and colour
// table say.
struct BmpLayout {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t channels = 0;  // 1 when the colour table holds only greys, else 3
  std::uint16_t bits = 0;
  bool topDown = false;
  std::uint64_t stride = 0;    // bytes of one stored row
  std::uint64_t pixelPos = 0;  // offset of the first stored row
  BmpChannel red, green, blue;
  std::array<BmpRgb, 256> palette{};

  // Offset in the file of picture row y (0 is the top).
  std::uint64_t RowPos(std::uint32_t y) const { return pixelPos + stride * (topDown ? y : height - 1 - y); }
};

enum class BmpHeader { accepted, refused, needsMore };

// Reads the headers, masks and colour table of a BMP file of fileSize bytes from its first
// `available` bytes at data. needsMore when they reach past those bytes (never when all of the
// file is there); otherwise accepted or refused exactly as ParseBmp accepts or refuses the file.
BmpHeader ParseBmpLayout(const std::uint8_t* data, std::size_t available, std::uint64_t fileSize, BmpLayout& layout);

// One stored row (layout.stride bytes) into width x channels interleaved samples, pixel by pixel.
void ReadBmpRow(const BmpLayout& layout, const std::uint8_t* stored, std::uint8_t* samples);

// Parses a whole BMP file. Accepted: a 40-byte (or longer V4/V5) information header, bottom-up
// or top-down rows, 1-, 4- and 8-bit pixels with a colour table, 16-bit 5-5-5 and 24- and
// 32-bit BI_RGB pixels, and 16- and 32-bit BI_BITFIELDS pixels. A picture whose colour table
// holds only greys becomes a 1-channel raster, everything else 3 channels. Refuses (false)
// anything else, and any file whose header, table or rows don't fit inside it.
bool ParseBmp(const std::uint8_t* data, std::size_t size, Raster& raster);

// Builds the BMP file of a raster: 24-bit for 3 channels, 8-bit with a 256-entry grey colour
// table for 1; a 40-byte header, the table (if any) and the rows directly behind it.
// Empty when the raster's size does not fit a BMP file.
std::string BuildBmp(const Raster& raster);

// The parts of the file BuildBmp makes, for a builder that fills the rows itself: its size (0
// where BuildBmp refuses the size), the offset and stride of its bottom-up rows, its headers
// and colour table (the first BuiltBmpPixelPos bytes), and one stored row, padding cleared, from
// a row of samples.
std::uint64_t BuiltBmpBytes(std::uint32_t width, std::uint32_t height, std::uint32_t channels);
std::uint64_t BuiltBmpPixelPos(std::uint32_t channels);
std::uint64_t BuiltBmpStride(std::uint32_t width, std::uint32_t channels);
void PutBuiltBmpHead(std::uint8_t* out, std::uint32_t width, std::uint32_t height, std::uint32_t channels);
void PutBuiltBmpRow(const std::uint8_t* samples, std::uint32_t width, std::uint32_t channels, std::uint8_t* stored);

}  // namespace velquin
