// CJpegDecoder on arbitrary bytes: ReadHeader, then Decode into a bitmap of exactly the size the
// header gives, as the load adapter allocates it, so that AddressSanitizer sees any write past
// the rows and any read past the data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

#include "FuzzSupport.h"
#include "codec/JpegDecoder.h"
#include "platform/DibStride.h"

namespace {

// Larger pictures run the same code over more MCUs, only slower (the comparison tracing of
// the fuzzing build costs most of the time); the hostile-size tests cover them.
constexpr std::uint64_t kMaxDecodedPixels = std::uint64_t{1} << 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::InstallQuietHost();
  if (size > INT32_MAX) return 0;
  auto decoder = std::make_unique<CJpegDecoder>();
  int width = 0;
  int height = 0;
  int headerLength = 0;
  if (!decoder->ReadHeader(data, static_cast<std::int32_t>(size), &width, &height, &headerLength)) return 0;
  if (width <= 0 || height <= 0 || headerLength < 0 || static_cast<std::size_t>(headerLength) > size) std::abort();
  if (std::uint64_t(width) * std::uint64_t(height) > kMaxDecodedPixels) return 0;

  const std::size_t stride = static_cast<std::size_t>(DibRowStride(width, 24));
  std::unique_ptr<std::uint8_t[]> rows(new std::uint8_t[stride * static_cast<std::size_t>(height)]);
  if (!decoder->Decode(data + headerLength, rows.get())) std::abort();
  return 0;
}
