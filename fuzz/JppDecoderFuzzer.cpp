// CJppDecoder on arbitrary bytes: ReadHeader, then Decode into a bitmap of exactly the size the
// header gives, as the load adapter allocates it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzSupport.h"
#include "codec/JppDecoder.h"

namespace {

// A six-byte header can claim 65535 x 65535. Larger pictures run the same code over more MCUs,
// only slower; the hostile-size tests cover them.
constexpr std::uint64_t kMaxDecodedPixels = std::uint64_t{1} << 12;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::ReadHeaderThenDecode<orvo::CJppDecoder>(
      data, size, kMaxDecodedPixels, {-1, -1, -1}, [size](bool read, const fuzzing::HeaderResult& h) {
        if (!read) {
          if (h.width != -1 || h.height != -1) std::abort();  // a refused header writes neither
          return;
        }
        if (h.width <= 0 || h.height <= 0 || h.headerLength != 6 || size < 6) std::abort();
      });
  return 0;
}
