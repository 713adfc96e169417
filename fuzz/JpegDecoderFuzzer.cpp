// CJpegDecoder on arbitrary bytes: ReadHeader, then Decode into a bitmap of exactly the size the
// header gives, as the load adapter allocates it, so that AddressSanitizer sees any write past
// the rows and any read past the data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzSupport.h"
#include "codec/JpegDecoder.h"

namespace {

// Larger pictures run the same code over more MCUs, only slower (the comparison tracing of
// the fuzzing build costs most of the time); the hostile-size tests cover them.
constexpr std::uint64_t kMaxDecodedPixels = std::uint64_t{1} << 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::ReadHeaderThenDecode<orvo::CJpegDecoder>(
      data, size, kMaxDecodedPixels, {0, 0, 0}, [size](bool read, const fuzzing::HeaderResult& h) {
        if (!read) return;
        if (h.width <= 0 || h.height <= 0 || h.headerLength < 0 || static_cast<std::size_t>(h.headerLength) > size)
          std::abort();
      });
  return 0;
}
