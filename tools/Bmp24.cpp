/*
 * Turns a picture into the bytes of a BMP file and back, in memory or through a path. The path
 * functions only move bytes, and the two in-memory ones hold the format. A picture's rows already
 * lie as a bottom-up file stores them, so they are copied whole, without touching single pixels.
 */
#include "tools/Bmp24.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/ByteOrder.h"

namespace tools {

namespace {

constexpr std::size_t kHeaderBytes = 54;

void PutLe32(std::string& out, std::size_t at, std::uint32_t value) {
  WriteLe32(reinterpret_cast<std::uint8_t*>(out.data()) + at, value);
}

}  // namespace

std::string Bmp24Bytes(const Picture24& picture) {
  const auto imageSize = static_cast<std::uint32_t>(picture.rows.size());
  // Header fields not set below stay zero; for the compression field at offset 30 that means
  // uncompressed, which ReadBmp24 insists on.
  std::string out(kHeaderBytes, '\0');
  out[0] = 'B';
  out[1] = 'M';
  PutLe32(out, 2, static_cast<std::uint32_t>(kHeaderBytes) + imageSize);
  PutLe32(out, 10, static_cast<std::uint32_t>(kHeaderBytes));
  PutLe32(out, 14, 40);
  PutLe32(out, 18, static_cast<std::uint32_t>(picture.width));
  PutLe32(out, 22, static_cast<std::uint32_t>(picture.height));
  out[26] = 1;
  out[28] = 24;
  PutLe32(out, 34, imageSize);
  out.append(reinterpret_cast<const char*>(picture.rows.data()), picture.rows.size());
  return out;
}

bool WriteBmp24(const std::string& path, const Picture24& picture) {
  const std::string bytes = Bmp24Bytes(picture);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(file);
}

bool ReadBmp24(const std::uint8_t* data, std::size_t size, Picture24& picture) {
  if (size < kHeaderBytes || data[0] != 'B' || data[1] != 'M') return false;
  const std::uint32_t offset = ReadLe32(data + 10);
  const auto width = static_cast<std::int32_t>(ReadLe32(data + 18));
  const auto height = static_cast<std::int32_t>(ReadLe32(data + 22));
  const int bits = data[28] | (data[29] << 8);
  if (ReadLe32(data + 14) < 40 || bits != 24 || ReadLe32(data + 30) != 0 || width <= 0 || height == 0 ||
      height < -65535 || width > 65535 || height > 65535) {
    return false;
  }
  // The check above keeps height at -65535 or more, so the negation cannot overflow.
  const int rowsCount = height < 0 ? -height : height;
  Picture24 result(width, rowsCount);
  // offset is compared with size first, so size - offset cannot wrap around.
  if (offset < kHeaderBytes || offset > size || size - offset < result.rows.size()) return false;
  for (int y = 0; y < rowsCount; ++y) {
    // For a top-down file of three rows, y = 0 takes stored row 2, the bottom one.
    const int from = height < 0 ? rowsCount - 1 - y : y;  // top-down files hold the top row first
    std::memcpy(result.rows.data() + static_cast<std::size_t>(y) * result.stride,
                data + offset + static_cast<std::size_t>(from) * result.stride, result.stride);
  }
  // Handing the result over last keeps the caller's picture untouched on every refusal.
  picture = std::move(result);
  return true;
}

bool LoadBmp24(const std::string& path, Picture24& picture) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  return ReadBmp24(bytes.data(), bytes.size(), picture);
}

}  // namespace tools
