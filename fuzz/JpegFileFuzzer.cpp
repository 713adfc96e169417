// JpegFile::ReadDib, the IJG library path the program's JPG reader runs, on arbitrary bytes: a
// returned block must be the held form of its header's size (40-byte header, 24-bit rows), every
// byte of it readable; no block means no picture.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "FuzzSupport.h"
#include "image/JpegFile.h"
#include "image/OperationMessages.h"
#include "platform/DibStride.h"

namespace {

// Pictures the holder could take but that would cost the library gigabytes to decode are left to
// the hostile-size tests (which decode them under a memory limit); sizes the holder cannot take
// are refused before decoding starts, so they are always fuzzed.
constexpr std::uint64_t kMaxDecodedPixels = std::uint64_t{1} << 22;

bool TooCostly(const std::uint8_t* data, std::size_t size) {
  for (const auto& [width, height] : fuzzing::JpegFrameSizes(data, size)) {
    const std::uint64_t bitmap = DibRowStride(width, 24) * height + 40;
    if (bitmap <= 0xFFFFFFFFu && std::uint64_t{width} * height > kMaxDecodedPixels) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::InstallQuietHost();
  if (TooCostly(data, size)) return 0;
  const std::string path = fuzzing::StageFile("in.jpg", data, size);

  MessageCollector messages;  // the library's warnings are collected, never shown
  JpegDib dib;
  if (!JpegFile::ReadDib(path.c_str(), dib)) {
    if (dib.block || dib.size != 0) std::abort();
    return 0;
  }
  if (!dib.block || dib.size < sizeof(BITMAPINFOHEADER) || dib.refused) std::abort();
  BITMAPINFOHEADER header;
  std::memcpy(&header, dib.block.get(), sizeof header);
  if (header.biSize != sizeof header || header.biBitCount != 24 || header.biWidth <= 0 || header.biHeight <= 0) {
    std::abort();
  }
  const std::uint64_t rows =
      DibRowStride(static_cast<std::uint32_t>(header.biWidth), 24) * static_cast<std::uint64_t>(header.biHeight);
  if (dib.size != sizeof header + rows) std::abort();
  fuzzing::CheckReadable(dib.block.get(), dib.size);
  return 0;
}
