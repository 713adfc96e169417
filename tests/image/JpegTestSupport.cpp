/*
 * Draws test pictures in memory, writes them out as BMP files byte by byte, and measures what a
 * holder or a JPEG decode gives back. RgbPicture, with top-down RGB rows, is the common form:
 * FromHolder and DecodeWithLibjpeg bring results into it, and the colour, difference and PSNR
 * checks work there. BMP rows are stored bottom-up, so every step between a BMP and an RgbPicture
 * turns the row order round. A failed decode comes back as an empty picture, which Psnr scores as
 * 0.
 */
#include "JpegTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "platform/DibStride.h"
#include "tools/LibjpegMemory.h"
#include "tools/Psnr.h"

namespace jpegtest {

namespace {

// Puts the lowest byte first whatever the byte order of the host: PutLe(out, 0x1234, 2) appends
// 0x34, then 0x12.
void PutLe(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Gives the 14-byte file header and the 40-byte info header; the caller must append the colour
// table and then the rows. The height goes out positive, which marks the rows as bottom-up. For a
// 5 x 2 picture at 24 bits with rows of 16 bytes, dibSize is 40 + 0 + 32 = 72 and the file size
// field is 86.
std::string BmpHeaders(int width, int height, int bits, int colors, std::uint32_t rowBytes) {
  const std::uint32_t dibSize = 40 + 4 * colors + rowBytes * static_cast<std::uint32_t>(height);
  std::string out;
  out += "BM";
  PutLe(out, 14 + dibSize, 4);
  PutLe(out, 0, 4);
  PutLe(out, 14 + 40 + 4 * colors, 4);
  PutLe(out, 40, 4);
  PutLe(out, static_cast<std::uint32_t>(width), 4);
  PutLe(out, static_cast<std::uint32_t>(height), 4);
  PutLe(out, 1, 2);
  PutLe(out, static_cast<std::uint32_t>(bits), 2);
  // The last six fields stay zero, from the compression (uncompressed) onwards. The fifth of them
  // is biClrUsed, which Bmp8File patches afterwards.
  for (int i = 0; i < 6; ++i) PutLe(out, 0, 4);
  return out;
}

}  // namespace

// A holder without an m_pDib gives an empty picture. biHeight is taken to be positive, so the last
// stored row is the top of the picture.
RgbPicture FromHolder(const CDibImage& image) {
  RgbPicture picture;
  if (!image.m_pDib) return picture;
  const BITMAPINFOHEADER& header = *image.m_pInfo;
  picture.width = header.biWidth;
  picture.height = header.biHeight;
  picture.rgb.resize(static_cast<std::size_t>(picture.width) * picture.height * 3);
  const unsigned bits = header.biBitCount;
  const std::size_t stride = DibRowStride(static_cast<std::size_t>(picture.width), bits);
  for (int y = 0; y < picture.height; ++y) {
    const BYTE* row = image.m_pBits + static_cast<std::size_t>(picture.height - 1 - y) * stride;
    for (int x = 0; x < picture.width; ++x) {
      std::uint8_t* out = &picture.rgb[(static_cast<std::size_t>(y) * picture.width + x) * 3];
      if (bits == 24) {
        out[0] = row[3 * x + 2];
        out[1] = row[3 * x + 1];
        out[2] = row[3 * x];
      } else if (bits <= 8) {
        // The leftmost pixel sits in the highest bits of its byte. At 4 bits perByte is 2: x = 0
        // gives shift 4 (the high half) and x = 1 gives shift 0 (the low half). The mask removes
        // the neighbouring pixels.
        const unsigned perByte = 8 / bits;
        const unsigned shift = 8 - bits * (1 + x % perByte);
        const unsigned index = (row[x / perByte] >> shift) & ((1u << bits) - 1);
        const RGBQUAD& c = image.m_pColors[index];
        out[0] = c.rgbRed;
        out[1] = c.rgbGreen;
        out[2] = c.rgbBlue;
      }
    }
  }
  return picture;
}

std::string Bmp24File(const RgbPicture& picture) {
  const auto rowBytes = static_cast<std::uint32_t>(DibRowStride(picture.width, 24));
  std::string out = BmpHeaders(picture.width, picture.height, 24, 0, rowBytes);
  for (int y = picture.height - 1; y >= 0; --y) {
    // The zero fill doubles as the row padding: at width 5 the pixels take 15 bytes and the 16th
    // stays zero.
    std::string row(rowBytes, '\0');
    for (int x = 0; x < picture.width; ++x) {
      const std::uint8_t* p = picture.At(x, y);
      row[3 * x] = static_cast<char>(p[2]);
      row[3 * x + 1] = static_cast<char>(p[1]);
      row[3 * x + 2] = static_cast<char>(p[0]);
    }
    out += row;
  }
  return out;
}

std::string Bmp8File(int width, int height, const std::vector<std::uint8_t>& indices,
                     const std::vector<std::uint32_t>& colors) {
  const auto rowBytes = static_cast<std::uint32_t>(DibRowStride(width, 8));
  const int count = static_cast<int>(colors.size());
  std::string out = BmpHeaders(width, height, 8, count, rowBytes);
  // biClrUsed lies 32 bytes into the info header. A full table of 256 colours needs the second
  // byte: the field becomes 00 01 00 00.
  out.replace(14 + 32, 4, std::string{static_cast<char>(count & 0xFF), static_cast<char>(count >> 8), '\0', '\0'});
  // A table entry is stored as blue, green, red and a reserved zero, so the low byte of 0xRRGGBB
  // goes first.
  for (std::uint32_t c : colors) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>((c >> 8) & 0xFF));
    out.push_back(static_cast<char>((c >> 16) & 0xFF));
    out.push_back('\0');
  }
  for (int y = height - 1; y >= 0; --y) {
    std::string row(rowBytes, '\0');
    for (int x = 0; x < width; ++x) row[x] = static_cast<char>(indices[static_cast<std::size_t>(y) * width + x]);
    out += row;
  }
  return out;
}

// Calls color once per pixel, row by row from the top. The narrowing casts drop anything above the
// low 24 bits.
RgbPicture Draw(int width, int height, const std::function<std::uint32_t(int, int)>& color) {
  RgbPicture picture;
  picture.width = width;
  picture.height = height;
  picture.rgb.resize(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint32_t c = color(x, y);
      std::uint8_t* p = &picture.rgb[(static_cast<std::size_t>(y) * width + x) * 3];
      p[0] = static_cast<std::uint8_t>(c >> 16);
      p[1] = static_cast<std::uint8_t>(c >> 8);
      p[2] = static_cast<std::uint8_t>(c);
    }
  }
  return picture;
}

namespace {

// A vertical flip or a swap of red and blue turns the red corner blue. Both faults together cancel
// out on the left side, but green and white still change places on the right.
constexpr std::uint32_t kTopLeft = 0xE01010;      // red
constexpr std::uint32_t kTopRight = 0x10E010;     // green
constexpr std::uint32_t kBottomLeft = 0x1010E0;   // blue
constexpr std::uint32_t kBottomRight = 0xF0F0F0;  // white

}  // namespace

RgbPicture Quadrants(int width, int height) {
  return Draw(width, height, [=](int x, int y) -> std::uint32_t {
    // Odd sizes give the extra column or row to the right or bottom: at width 5, columns 0 and 1
    // are left and 2 to 4 are right.
    const bool top = y < height / 2, left = x < width / 2;
    if (top) return left ? kTopLeft : kTopRight;
    return left ? kBottomLeft : kBottomRight;
  });
}

void ExpectQuadrantColours(const RgbPicture& back, int left, int right, int top, int bottom, int tolerance) {
  const struct {
    int x, y;
    std::uint32_t color;
  } probes[] = {
      {left, top, kTopLeft}, {right, top, kTopRight}, {left, bottom, kBottomLeft}, {right, bottom, kBottomRight}};
  for (const auto& p : probes) {
    const std::uint8_t* px = back.At(p.x, p.y);
    EXPECT_NEAR(px[0], (p.color >> 16) & 0xFF, tolerance) << p.x << "," << p.y;
    EXPECT_NEAR(px[1], (p.color >> 8) & 0xFF, tolerance) << p.x << "," << p.y;
    EXPECT_NEAR(px[2], p.color & 0xFF, tolerance) << p.x << "," << p.y;
  }
}

RgbPicture Smooth(int width, int height) {
  return Draw(width, height, [](int x, int y) -> std::uint32_t {
    // Each channel wraps at 256, which makes a hard edge in larger pictures: red falls from 255 at
    // x = 85 to 2 at x = 86, green from 255 at y = 51 to 4 at y = 52.
    return static_cast<std::uint32_t>((x * 3) & 0xFF) << 16 | static_cast<std::uint32_t>((y * 5) & 0xFF) << 8 |
           static_cast<std::uint32_t>(((x + y) * 2) & 0xFF);
  });
}

std::string Pal8File(int width, int height) {
  std::vector<std::uint8_t> indices(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      indices[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint8_t>(x * 4 + y * 2);
  std::vector<std::uint32_t> colors(256);
  // Index 10, for example, is 0x0AF505. The three channels differ in nearly every entry, so
  // reading indices as grey levels, or mixing up channels, shows in the result.
  for (std::uint32_t i = 0; i < 256; ++i) colors[i] = i << 16 | (255 - i) << 8 | i / 2;
  return Bmp8File(width, height, indices, colors);
}

RgbPicture DecodeWithLibjpeg(const std::string& bytes, int* components) {
  RgbPicture picture;
  if (components) *components = 0;
  tools::LibjpegDecodeSettings settings;
  settings.output = tools::LibjpegOutput::kAsCoded;
  std::vector<std::uint8_t> pixels;
  tools::LibjpegReport report;
  if (!tools::LibjpegDecode(
          reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), settings,
          [&](const tools::LibjpegReport& frame) {
            // The buffer can be sized only here, once the frame's dimensions are known. It belongs
            // to the enclosing function, so the returned pointer stays valid while the rows are
            // written.
            const std::size_t rowBytes = static_cast<std::size_t>(frame.width) * frame.components;
            pixels.resize(rowBytes * frame.height);
            return tools::RowTarget{pixels.data(), static_cast<std::ptrdiff_t>(rowBytes)};
          },
          report)) {
    return picture;
  }
  // Set before the check below, so a caller learns the count even when it is neither 1 nor 3 and
  // the picture stays empty.
  if (components) *components = report.components;
  if (report.components != 1 && report.components != 3) return picture;
  picture.width = report.width;
  picture.height = report.height;
  const std::size_t count = static_cast<std::size_t>(report.width) * report.height;
  picture.rgb.resize(count * 3);
  for (std::size_t i = 0; i < count; ++i) {
    for (int c = 0; c < 3; ++c)
      picture.rgb[3 * i + c] = pixels[i * report.components + (report.components == 3 ? c : 0)];
  }
  return picture;
}

double Psnr(const RgbPicture& a, const RgbPicture& b) {
  // Two empty pictures also score 0, so a pair of failed decodes cannot pass as a perfect match.
  if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size() || a.rgb.empty()) return 0;
  return tools::Psnr(a.rgb.data(), b.rgb.data(), a.rgb.size());
}

double MaxAbsDifference(const RgbPicture& a, const RgbPicture& b) {
  // Infinity is above any tolerance, so a size mismatch fails an upper-bound check.
  if (a.rgb.size() != b.rgb.size()) return std::numeric_limits<double>::infinity();
  int worst = 0;
  for (std::size_t i = 0; i < a.rgb.size(); ++i) worst = std::max(worst, std::abs(int{a.rgb[i]} - int{b.rgb[i]}));
  return worst;
}

void ExpectPsnrAtLeast(const RgbPicture& have, const RgbPicture& want, double floor, const std::string& what) {
  const double psnr = Psnr(have, want);
  // Recorded before the check, so a failing run keeps its measured value too.
  testing::Test::RecordProperty("psnr_" + what, std::to_string(psnr));
  if (std::getenv("LUMATRA_PRINT_PSNR")) std::printf("PSNR %s: %.2f dB (floor %.1f)\n", what.c_str(), psnr, floor);
  EXPECT_GE(psnr, floor) << what;
}

std::vector<int> MarkersBeforeScan(const std::string& bytes) {
  std::vector<int> markers;
  std::size_t at = 0;
  // Four bytes must remain, enough for a marker and its length field. A byte other than 0xFF where
  // a marker should start ends the walk, and the codes found so far are returned.
  while (at + 4 <= bytes.size() && static_cast<unsigned char>(bytes[at]) == 0xFF) {
    const int code = static_cast<unsigned char>(bytes[at + 1]);
    markers.push_back(code);
    // The start-of-image marker has no length field, so only its two bytes are skipped.
    if (code == 0xD8) {
      at += 2;
      continue;
    }
    // The scan marker is itself in the list; entropy-coded data follows its header, where this
    // walk would lose its footing.
    if (code == 0xDA) break;
    // The big-endian length counts its own two bytes but not the marker: a length of 00 10 moves
    // on by 2 + 16 = 18 bytes.
    at += 2 + (static_cast<unsigned char>(bytes[at + 2]) << 8 | static_cast<unsigned char>(bytes[at + 3]));
  }
  return markers;
}

}  // namespace jpegtest
