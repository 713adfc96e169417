// JpegFile::ReadRgb (the IJG library path) on arbitrary bytes: a returned buffer must hold the
// whole width x height x 3 picture; no buffer means 0 x 0.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzSupport.h"
#include "image/JpegFile.h"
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

  UINT width = 7;
  UINT height = 7;
  bool refused = false;
  BYTE* rgb = JpegFile::ReadRgb(path.c_str(), &width, &height, &refused);
  if (!rgb) {
    if (width != 0 || height != 0) std::abort();
    return 0;
  }
  if (width == 0 || height == 0 || refused) std::abort();
  fuzzing::CheckReadable(rgb, std::size_t{width} * height * 3);
  delete[] rgb;
  return 0;
}
