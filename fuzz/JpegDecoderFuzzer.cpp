// CJpegDecoder on arbitrary bytes: ReadHeader, then Decode into a bitmap of exactly the size the
// header gives, as the load adapter allocates it, so that AddressSanitizer sees any write past
// the rows and any read past the data. Decoded once on one thread and once on several (with
// strips as small as one MCU row): any difference in pixels or InputCut() aborts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "FuzzSupport.h"
#include "codec/CodecThreads.h"
#include "codec/JpegDecoder.h"
#include "platform/DibStride.h"

namespace {

// Larger pictures run the same code over more MCUs, only slower (the comparison tracing of
// the fuzzing build costs most of the time); the hostile-size tests cover them.
constexpr std::uint64_t kMaxDecodedPixels = std::uint64_t{1} << 16;

// The bitmap and InputCut() of a decode on `threads` threads.
bool DecodeOn(int threads, const std::uint8_t* data, std::size_t size, std::unique_ptr<std::uint8_t[]>& rows,
              std::size_t bytes) {
  SetCodecThreadCount(threads);
  SetCodecMinStripMcus(threads > 1 ? 1 : 0);
  auto decoder = std::make_unique<CJpegDecoder>();
  int width = 0;
  int height = 0;
  int headerLength = 0;
  if (!decoder->ReadHeader(data, static_cast<std::int32_t>(size), &width, &height, &headerLength)) std::abort();
  rows.reset(new std::uint8_t[bytes]);
  std::memset(rows.get(), 0x5C, bytes);
  if (!decoder->Decode(data + headerLength, rows.get())) std::abort();
  return decoder->InputCut();
}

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

  // Exactly the bitmap's size, so that AddressSanitizer sees the first byte past it.
  const std::size_t bytes = static_cast<std::size_t>(DibRowStride(width, 24)) * static_cast<std::size_t>(height);
  std::unique_ptr<std::uint8_t[]> one, many;
  const bool oneCut = DecodeOn(1, data, size, one, bytes);
  const bool manyCut = DecodeOn(4, data, size, many, bytes);
  SetCodecThreadCount(0);
  SetCodecMinStripMcus(0);
  if (oneCut != manyCut || std::memcmp(one.get(), many.get(), bytes) != 0) std::abort();
  return 0;
}
