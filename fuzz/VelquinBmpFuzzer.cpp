// Velquin's BMP reading on arbitrary bytes, in memory (ParseBmp, built into this target), and
// for small pictures the whole encode through ImageTranscode and back. A lossless encode must
// decode to the very samples that were read; a lossy one to the same size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "velquin/BmpFile.h"
#include "velquin/Velquin.h"

namespace {

// Encoding is the slow part; pictures up to this many pixels go through it.
constexpr std::uint64_t kMaxEncodedPixels = 4096;

velquin::Raster ReadBack(const std::string& path) {
  velquin::Raster raster;
  std::string bytes;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
    std::fclose(f);
  }
  if (!velquin::ParseBmp(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), raster)) std::abort();
  return raster;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::InstallQuietHost();
  velquin::Raster raster;
  if (!velquin::ParseBmp(data, size, raster)) return 0;
  if (!velquin::DimensionsAllowed(raster.width, raster.height)) std::abort();
  if (raster.channels != 1 && raster.channels != 3) std::abort();
  if (raster.samples.size() != std::size_t{raster.width} * raster.height * raster.channels) std::abort();

  // What the decoder writes must read back as the same picture.
  const std::string rebuilt = velquin::BuildBmp(raster);
  velquin::Raster again;
  if (!velquin::ParseBmp(reinterpret_cast<const std::uint8_t*>(rebuilt.data()), rebuilt.size(), again)) std::abort();
  if (again.width != raster.width || again.height != raster.height || again.samples != raster.samples) std::abort();

  if (std::uint64_t{raster.width} * raster.height > kMaxEncodedPixels) return 0;
  const std::string input = fuzzing::StageFile("in.bmp", data, size);
  const bool jp2 = (data[size - 1] & 1) != 0;
  const int ratio = size % 4 == 0 ? 1 : 2 + static_cast<int>(size % 299);
  const std::string coded = fuzzing::ScratchDir() + (jp2 ? "out.jp2" : "out.jpc");
  if (ImageTranscode(input.c_str(), coded.c_str(), ratio) != 1) std::abort();
  const std::string back = fuzzing::ScratchDir() + "back.bmp";
  if (ImageTranscode(coded.c_str(), back.c_str(), 0) != 1) std::abort();
  const velquin::Raster decoded = ReadBack(back);
  if (decoded.width != raster.width || decoded.height != raster.height) std::abort();
  if (ratio == 1 && (decoded.channels != raster.channels || decoded.samples != raster.samples)) std::abort();
  fuzzing::Unstage("in.bmp");
  fuzzing::Unstage(jp2 ? "out.jp2" : "out.jpc");
  fuzzing::Unstage("back.bmp");
  return 0;
}
