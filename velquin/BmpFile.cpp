/*
 * Reads BMP files into samples and builds BMP files from samples. On the way in, the header parser
 * checks the sizes and offsets against the file size and fills a layout; rows are then converted
 * one by one with no checks of their own, so only an accepted layout may be used. On the way out,
 * size, head and rows are separate steps that BuildBmp strings together, and they must all be
 * given the same width and channel count. 24-bit pixels are stored as blue, green, red, while
 * samples run red, green, blue.
 */
#include "BmpFile.h"

#include <bit>
#include <cstring>
#include <limits>

#include "platform/ByteOrder.h"

namespace velquin {

namespace {

constexpr std::uint32_t kFileHeaderBytes = 14;
constexpr std::uint32_t kInfoHeaderBytes = 40;
constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitfields = 3;

}  // namespace

// A zero mask leaves max at 0, and Extract then returns 0 instead of dividing by it. For 0x03E0
// the shift is 5, the width 5 and max 31, so a full channel becomes (31 * 255 + 15) / 31 = 255.
BmpChannel::BmpChannel(std::uint32_t m) : mask(m) {
  if (mask == 0) return;
  shift = std::countr_zero(mask);
  const int width = std::bit_width(mask >> shift);
  // Shifting a 32-bit value by 32 is undefined, so a full-width mask gets its maximum directly.
  max = width >= 32 ? 0xFFFFFFFFu : (std::uint32_t{1} << width) - 1;
}

BmpHeader ParseBmpLayout(const std::uint8_t* data, std::size_t available, std::uint64_t fileSize, BmpLayout& layout) {
  constexpr BmpHeader refused = BmpHeader::refused;
  if (!data || fileSize < kFileHeaderBytes + kInfoHeaderBytes) return refused;
  // This comes after the test on fileSize, so a file too short for its headers is refused rather
  // than answered with a request for bytes it does not have.
  if (available < kFileHeaderBytes + kInfoHeaderBytes) return BmpHeader::needsMore;
  if (data[0] != 'B' || data[1] != 'M') return refused;
  const std::uint8_t* info = data + kFileHeaderBytes;
  const std::uint32_t headerBytes = ReadLe32(info);
  if (headerBytes < kInfoHeaderBytes || headerBytes > fileSize - kFileHeaderBytes) return refused;
  const auto width = static_cast<std::int32_t>(ReadLe32(info + 4));
  const auto height = static_cast<std::int32_t>(ReadLe32(info + 8));
  const std::uint16_t bits = ReadLe16(info + 14);
  const std::uint32_t compression = ReadLe32(info + 16);
  const std::uint32_t colorsUsed = ReadLe32(info + 32);
  // The smallest 32-bit height has no positive counterpart, so it must be refused before the
  // negation below.
  if (width <= 0 || height == 0 || height == std::numeric_limits<std::int32_t>::min()) return refused;
  const auto w = static_cast<std::uint32_t>(width);
  const auto h = static_cast<std::uint32_t>(height < 0 ? -height : height);
  if (!DimensionsAllowed(w, h)) return refused;

  std::uint64_t pos = kFileHeaderBytes + headerBytes;
  BmpChannel red(0x7C00), green(0x03E0), blue(0x001F);  // 16-bit BI_RGB is 5-5-5
  // 32-bit BI_RGB keeps blue in the lowest byte; the top byte lies outside all three masks and is
  // ignored.
  if (bits == 32) red = BmpChannel(0xFF0000), green = BmpChannel(0xFF00), blue = BmpChannel(0xFF);
  if (compression == kBiBitfields) {
    if (bits != 16 && bits != 32) return refused;
    const std::uint8_t* masks;
    if (headerBytes >= kInfoHeaderBytes + 12) {
      masks = info + kInfoHeaderBytes;  // inside a V2 to V5 header
    } else {
      // A header under 52 bytes has no room for the masks, so they follow it, and pos moves on 12
      // bytes so that the table and rows are looked for behind them.
      if (fileSize - pos < 12) return refused;
      masks = data + pos;
      pos += 12;
    }
    if (static_cast<std::uint64_t>(masks - data) + 12 > available) return BmpHeader::needsMore;
    red = BmpChannel(ReadLe32(masks));
    green = BmpChannel(ReadLe32(masks + 4));
    blue = BmpChannel(ReadLe32(masks + 8));
  } else if (compression != kBiRgb) {
    return refused;
  }
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return refused;

  // The colour table sits right behind the header: biClrUsed entries, or 2^bits when 0.
  std::uint64_t colorCount = 0;
  if (bits <= 8) colorCount = colorsUsed != 0 ? colorsUsed : (std::uint64_t{1} << bits);
  // The header and mask checks keep pos within fileSize, so the subtraction cannot wrap.
  if (colorCount > (fileSize - pos) / 4) return refused;
  const std::uint64_t tableEnd = pos + 4 * colorCount;

  // Rounds a row up to whole 32-bit words: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3
  // words, so 12 bytes.
  const std::uint64_t stride = (std::uint64_t{w} * bits + 31) / 32 * 4;
  const std::uint64_t rowBytes = stride * h;
  // The rows follow the table; bfOffBits is believed only where it points at a later spot
  // that still leaves room for every row.
  std::uint64_t pixelPos = tableEnd;
  const std::uint32_t offBits = ReadLe32(data + 10);
  // An offset that fails this test is not an error by itself: the rows are then taken from
  // tableEnd, and the next line checks that they fit there.
  if (offBits > tableEnd && offBits <= fileSize && fileSize - offBits >= rowBytes) pixelPos = offBits;
  if (pixelPos > fileSize || fileSize - pixelPos < rowBytes) return refused;

  // Only the first 256 entries can be indexed; the rest of a longer table is never read.
  const std::uint64_t entries = colorCount < 256 ? colorCount : 256;
  if (pos + 4 * entries > available) return BmpHeader::needsMore;
  // A palette of greys makes a one-channel picture.
  const std::uint8_t* table = data + pos;
  // The layout is first written here, so any other outcome leaves it as it was. Clearing all 256
  // entries makes an index beyond a short table read as black.
  layout.palette.fill(BmpRgb{0, 0, 0});
  // Deeper pixels have no entries to test, so they must start as not grey. For the others one
  // coloured entry is enough for three channels, even if no pixel uses it.
  bool grey = bits <= 8;
  for (std::uint64_t i = 0; i < entries; ++i) {
    const std::uint8_t* e = table + 4 * i;
    layout.palette[i] = BmpRgb{e[2], e[1], e[0]};
    if (e[0] != e[1] || e[1] != e[2]) grey = false;
  }

  layout.width = w;
  layout.height = h;
  layout.channels = grey ? 1 : 3;
  layout.bits = bits;
  layout.topDown = height < 0;
  layout.stride = stride;
  layout.pixelPos = pixelPos;
  layout.red = red;
  layout.green = green;
  layout.blue = blue;
  return BmpHeader::accepted;
}

void ReadBmpRow(const BmpLayout& layout, const std::uint8_t* src, std::uint8_t* dst) {
  const bool grey = layout.channels == 1;
  for (std::uint32_t x = 0; x < layout.width; ++x) {
    BmpRgb c;
    switch (layout.bits) {
      case 1:
        // The leftmost pixel is the highest bit: x = 10 reads bit 7 - 2 = 5 of byte 1.
        c = layout.palette[(src[x >> 3] >> (7 - (x & 7))) & 1];
        break;
      case 4:
        // The even pixel of each pair sits in the high four bits.
        c = layout.palette[(src[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF];
        break;
      case 8:
        c = layout.palette[src[x]];
        break;
      case 16: {
        const std::uint32_t p = ReadLe16(src + 2 * x);
        c = BmpRgb{layout.red.Extract(p), layout.green.Extract(p), layout.blue.Extract(p)};
        break;
      }
      case 24:
        c = BmpRgb{src[3 * x + 2], src[3 * x + 1], src[3 * x]};
        break;
      // Only 32 bits can arrive here, as the parser accepts no other depth.
      default: {
        const std::uint32_t p = ReadLe32(src + 4 * x);
        c = BmpRgb{layout.red.Extract(p), layout.green.Extract(p), layout.blue.Extract(p)};
        break;
      }
    }
    if (grey) {
      // A grey entry has three equal values, so red stands for them all.
      dst[x] = c.r;
    } else {
      dst[3 * x] = c.r;
      dst[3 * x + 1] = c.g;
      dst[3 * x + 2] = c.b;
    }
  }
}

bool ParseBmp(const std::uint8_t* data, std::size_t size, Raster& raster) {
  BmpLayout layout;
  if (ParseBmpLayout(data, size, size, layout) != BmpHeader::accepted) return false;
  // The raster changes only after acceptance. It is filled top row first, and RowPos finds the
  // matching stored row for either orientation.
  raster.width = layout.width;
  raster.height = layout.height;
  raster.channels = layout.channels;
  raster.samples.resize(std::size_t{layout.width} * layout.height * layout.channels);
  for (std::uint32_t y = 0; y < layout.height; ++y) ReadBmpRow(layout, data + layout.RowPos(y), raster.Row(y));
  return true;
}

// Rounds up to a multiple of four: 5 pixels of 3 channels are 15 bytes, stored as 16.
std::uint64_t BuiltBmpStride(std::uint32_t width, std::uint32_t channels) {
  return (std::uint64_t{width} * channels + 3) / 4 * 4;
}

std::uint64_t BuiltBmpPixelPos(std::uint32_t channels) {
  return kFileHeaderBytes + kInfoHeaderBytes + (channels == 1 ? 256 * 4 : 0);
}

std::uint64_t BuiltBmpBytes(std::uint32_t width, std::uint32_t height, std::uint32_t channels) {
  if ((channels != 1 && channels != 3) || !DimensionsAllowed(width, height)) return 0;
  const std::uint64_t bytes = BuiltBmpPixelPos(channels) + BuiltBmpStride(width, channels) * height;
  // The size field in the file has 32 bits, so a larger file counts as impossible.
  return bytes > std::numeric_limits<std::uint32_t>::max() ? 0 : bytes;
}

// Needs BuiltBmpPixelPos(channels) writable bytes at out and a size for which BuiltBmpBytes is not
// 0, since that value goes straight into the size field.
void PutBuiltBmpHead(std::uint8_t* out, std::uint32_t w, std::uint32_t h, std::uint32_t channels) {
  const std::uint64_t stride = BuiltBmpStride(w, channels);
  const std::uint32_t tableBytes = channels == 1 ? 256 * 4 : 0;
  const std::uint64_t fileBytes = BuiltBmpBytes(w, h, channels);
  // Fields not written below rely on this clearing; a colour count of 0 stands for the full 256
  // entries at 8 bits, as ParseBmpLayout reads it.
  std::memset(out, 0, static_cast<std::size_t>(BuiltBmpPixelPos(channels)));
  out[0] = 'B';
  out[1] = 'M';
  WriteLe32(out + 2, static_cast<std::uint32_t>(fileBytes));
  WriteLe32(out + 10, kFileHeaderBytes + kInfoHeaderBytes + tableBytes);
  std::uint8_t* info = out + kFileHeaderBytes;
  WriteLe32(info, kInfoHeaderBytes);
  WriteLe32(info + 4, w);
  WriteLe32(info + 8, h);
  WriteLe16(info + 12, 1);
  WriteLe16(info + 14, channels == 1 ? 8 : 24);
  WriteLe32(info + 16, kBiRgb);
  WriteLe32(info + 20, static_cast<std::uint32_t>(stride * h));
  std::uint8_t* table = info + kInfoHeaderBytes;
  // Entry i is grey level i, so grey samples can be stored unchanged as indices. With 3 channels
  // tableBytes is 0 and nothing is written here.
  for (std::uint32_t i = 0; i < tableBytes / 4; ++i) {
    table[4 * i] = table[4 * i + 1] = table[4 * i + 2] = static_cast<std::uint8_t>(i);
  }
}

void PutBuiltBmpRow(const std::uint8_t* samples, std::uint32_t width, std::uint32_t channels, std::uint8_t* stored) {
  if (channels == 1) {
    std::memcpy(stored, samples, width);
  } else {
    for (std::uint32_t x = 0; x < width; ++x) {
      stored[3 * x] = samples[3 * x + 2];
      stored[3 * x + 1] = samples[3 * x + 1];
      stored[3 * x + 2] = samples[3 * x];
    }
  }
  const std::uint64_t used = std::uint64_t{width} * channels;
  std::memset(stored + used, 0, static_cast<std::size_t>(BuiltBmpStride(width, channels) - used));
}

std::string BuildBmp(const Raster& raster) {
  const std::uint32_t w = raster.width;
  const std::uint32_t h = raster.height;
  // A sample count that disagrees with the size would let the row loop read past the samples.
  if (raster.samples.size() != std::size_t{w} * h * raster.channels) return std::string();
  const std::uint64_t fileBytes = BuiltBmpBytes(w, h, raster.channels);
  if (fileBytes == 0) return std::string();

  std::string file(static_cast<std::size_t>(fileBytes), '\0');
  auto* out = reinterpret_cast<std::uint8_t*>(file.data());
  PutBuiltBmpHead(out, w, h, raster.channels);
  const std::uint64_t stride = BuiltBmpStride(w, raster.channels);
  std::uint8_t* rows = out + BuiltBmpPixelPos(raster.channels);
  for (std::uint32_t y = 0; y < h; ++y) {
    // The head holds a positive height, which means bottom-up, so picture row 0 goes into the last
    // stored row.
    PutBuiltBmpRow(raster.Row(y), w, raster.channels, rows + stride * (h - 1 - y));  // bottom-up
  }
  return file;
}

}  // namespace velquin
