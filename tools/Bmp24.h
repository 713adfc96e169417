// 24-bit BMP files: the plain 54-byte header (14-byte file header, 40-byte BITMAPINFOHEADER,
// BI_RGB, no colour table) and the picture's rows as they lie.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/Picture24.h"

namespace tools {

// The whole file of a picture.
std::string Bmp24Bytes(const Picture24& picture);
bool WriteBmp24(const std::string& path, const Picture24& picture);

// An uncompressed 24-bit BMP with an information header of 40 bytes or more, bottom-up or
// top-down; false for anything else, the picture then untouched.
bool ReadBmp24(const std::uint8_t* data, std::size_t size, Picture24& picture);
bool LoadBmp24(const std::string& path, Picture24& picture);

}  // namespace tools
