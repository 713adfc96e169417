// Writing a 24-bit BMP from bottom-up rows (blue, green, red; rows padded to four bytes), with
// the plain 54-byte header: 14-byte file header, 40-byte BITMAPINFOHEADER, BI_RGB, no colour
// table. Header-only so that the command-line tool and the benchmarks write the same file.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

inline bool WriteBmp24(const std::string& path, int width, int height, const std::vector<uint8_t>& rows) {
  const uint32_t imageSize = static_cast<uint32_t>(rows.size());
  uint8_t header[54] = {'B', 'M'};
  const auto le32 = [&](int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) header[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  le32(2, 54 + imageSize);
  le32(10, 54);
  le32(14, 40);
  le32(18, static_cast<uint32_t>(width));
  le32(22, static_cast<uint32_t>(height));
  header[26] = 1;
  header[28] = 24;
  le32(34, imageSize);
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(header), sizeof header);
  file.write(reinterpret_cast<const char*>(rows.data()), static_cast<std::streamsize>(rows.size()));
  return static_cast<bool>(file);
}
