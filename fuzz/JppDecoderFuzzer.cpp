// CJppDecoder on arbitrary bytes: ReadHeader, then Decode into a bitmap of exactly the size the
// header gives, as the load adapter allocates it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "FuzzSupport.h"
#include "codec/JppDecoder.h"
#include "platform/DibStride.h"

namespace {

// A six-byte header can claim 65535 x 65535. Larger pictures run the same code over more MCUs,
// only slower; the hostile-size tests cover them.
constexpr std::uint64_t kMaxDecodedPixels = std::uint64_t{1} << 12;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::InstallQuietHost();
  if (size > INT32_MAX) return 0;
  auto decoder = std::make_unique<CJppDecoder>();
  int width = -1;
  int height = -1;
  int headerLength = -1;
  if (!decoder->ReadHeader(data, static_cast<std::int32_t>(size), &width, &height, &headerLength)) {
    if (width != -1 || height != -1) std::abort();  // a refused header writes neither
    return 0;
  }
  if (width <= 0 || height <= 0 || headerLength != 6 || size < 6) std::abort();
  if (std::uint64_t(width) * std::uint64_t(height) > kMaxDecodedPixels) return 0;

  const std::size_t stride = static_cast<std::size_t>(DibRowStride(width, 24));
  std::unique_ptr<std::uint8_t[]> rows(new std::uint8_t[stride * static_cast<std::size_t>(height)]);
  if (!decoder->Decode(data + headerLength, rows.get())) std::abort();
  return 0;
}
