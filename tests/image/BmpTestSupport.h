// Small BMP files built byte by byte for the holder's tests, and pixel access for comparisons.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "image/DibImage.h"
#include "platform/DibStride.h"

namespace bmptest {

inline void Put16(std::string& s, std::size_t at, unsigned v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
inline void Put32(std::string& s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
inline std::uint32_t Get32(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
  return v;
}
inline unsigned Get16(const std::string& s, std::size_t at) {
  return static_cast<unsigned char>(s[at]) | (static_cast<unsigned char>(s[at + 1]) << 8);
}

inline std::uint32_t Stride(int width, int bits) { return static_cast<std::uint32_t>(DibRowStride(width, bits)); }

// A BMP in the held form: 14-byte file header, 40-byte header, tableEntries colours, then rows
// filled with a byte pattern. The file-header words that are not examined carry junk.
struct HeldBmp {
  int width = 5;
  int height = 3;
  int bits = 24;
  std::uint32_t clrUsed = 0;
  int tableEntries = -1;               // -1: by the colour-count rule
  std::uint32_t offBits = 0xFFFFFFFF;  // 0xFFFFFFFF: right after the table

  int Entries() const {
    if (tableEntries >= 0) return tableEntries;
    if (bits > 8) return 0;
    return clrUsed ? static_cast<int>(clrUsed) : 1 << bits;
  }

  std::string Build() const {
    const int entries = Entries();
    const std::uint32_t rows = Stride(width, bits) * static_cast<std::uint32_t>(height < 0 ? -height : height);
    std::string f(14 + 40 + 4 * entries + rows, '\0');
    f[0] = 'B';
    f[1] = 'M';
    Put32(f, 2, 0xDEADBEEF);  // bfSize: not examined
    Put16(f, 6, 0x1234);
    Put16(f, 8, 0x5678);
    Put32(f, 10, offBits == 0xFFFFFFFF ? 54 + 4 * entries : offBits);
    Put32(f, 14, 40);
    Put32(f, 18, static_cast<std::uint32_t>(width));
    Put32(f, 22, static_cast<std::uint32_t>(height));
    Put16(f, 26, 1);
    Put16(f, 28, static_cast<unsigned>(bits));
    Put32(f, 30, 0);
    Put32(f, 34, rows);
    Put32(f, 38, 2835);
    Put32(f, 42, 2835);
    Put32(f, 46, clrUsed);
    Put32(f, 50, 0);
    for (int i = 0; i < entries; ++i) {
      f[54 + 4 * i] = static_cast<char>(i * 7);        // blue
      f[54 + 4 * i + 1] = static_cast<char>(i * 3);    // green
      f[54 + 4 * i + 2] = static_cast<char>(255 - i);  // red
      f[54 + 4 * i + 3] = 0;
    }
    for (std::uint32_t i = 0; i < rows; ++i) f[54 + 4 * entries + i] = static_cast<char>((i * 37 + 11) & 0xFF);
    return f;
  }
};

// The held image's pixels as packed rows of blue, green, red, bottom-up.
inline std::vector<std::uint8_t> Pixels(const CDibImage& image) {
  std::unique_ptr<BYTE[]> scratch;
  const BYTE* rows = image.Rows24(scratch);
  std::vector<std::uint8_t> out;
  if (!rows) return out;
  const int w = image.m_pInfo->biWidth;
  const int h = image.m_pInfo->biHeight;
  const std::uint32_t stride = Stride(w, 24);
  out.reserve(static_cast<std::size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y) out.insert(out.end(), rows + y * stride, rows + y * stride + 3 * w);
  return out;
}

// Largest difference of one channel between two equal-sized pixel sets (256 when sizes differ).
inline int MaxDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return 256;
  int worst = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const int d = a[i] > b[i] ? a[i] - b[i] : b[i] - a[i];
    if (d > worst) worst = d;
  }
  return worst;
}

}  // namespace bmptest
