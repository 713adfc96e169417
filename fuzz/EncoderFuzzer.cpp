// CJpegEncoder and CJppEncoder on arbitrary pixels, sizes, qualities and output capacities: no
// byte may be written past the capacity (the output area is allocated to exactly that size), a
// capacity of the encoder's worst case must always suffice, and what is coded must decode again
// to a picture of the same size. Coded once on one thread and once on several (with strips as
// small as one MCU row): any difference in the result or the bytes aborts.
//
// Input: width - 1, height - 1, quality, flags (bit 0: JPP), capacity as a fraction of the worst
// case (0..255 of 255), then the pixels, repeated as needed to fill the rows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "codec/CodecThreads.h"
#include "codec/JpegDecoder.h"
#include "codec/JpegEncoder.h"
#include "codec/JppDecoder.h"
#include "codec/JppEncoder.h"
#include "platform/DibStride.h"

namespace {

template <class Decoder>
void CheckDecodes(const std::uint8_t* stream, int length, int width, int height) {
  auto decoder = std::make_unique<Decoder>();
  int w = 0, h = 0, headerLength = 0;
  if (!decoder->ReadHeader(stream, length, &w, &h, &headerLength) || w != width || h != height) std::abort();
  const std::size_t stride = static_cast<std::size_t>(DibRowStride(w, 24));
  std::vector<std::uint8_t> rows(stride * static_cast<std::size_t>(h));
  if (!decoder->Decode(stream + headerLength, rows.data())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::InstallQuietHost();
  if (size < 5) return 0;
  const int width = 1 + data[0];
  const int height = 1 + data[1];
  const int quality = data[2];
  const bool jpp = (data[3] & 1) != 0;
  const std::size_t worst = jpp ? orvo::MaxJppStreamSize(width, height) : orvo::MaxJpegStreamSize(width, height);
  const std::size_t capacity = worst * data[4] / 255;
  const std::uint8_t* pixels = data + 5;
  const std::size_t pixelBytes = size - 5;

  const std::size_t stride = static_cast<std::size_t>(DibRowStride(width, 24));
  std::vector<std::uint8_t> rows(stride * static_cast<std::size_t>(height));
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = pixelBytes ? pixels[i % pixelBytes] : 0;

  // Exactly the capacity, so that AddressSanitizer sees the first byte past it.
  const auto encodeOn = [&](int threads, std::unique_ptr<std::uint8_t[]>& output, int& length) {
    orvo::SetCodecMinStripMcus(threads > 1 ? 1 : 0);
    output.reset(new std::uint8_t[capacity ? capacity : 1]);
    length = -1;
    if (jpp) {
      orvo::CJppEncoder encoder(static_cast<std::uint16_t>(quality), {orvo::DefaultCodecPath(), threads});
      return encoder.Encode(rows.data(), output.get(), width, height, &length, capacity);
    }
    orvo::CJpegEncoder encoder(static_cast<std::uint16_t>(quality), {orvo::DefaultCodecPath(), threads});
    return encoder.Encode(rows.data(), output.get(), width, height, &length, capacity);
  };
  std::unique_ptr<std::uint8_t[]> output, threaded;
  int length = -1, threadedLength = -1;
  const bool coded = encodeOn(1, output, length);
  const bool threadedCoded = encodeOn(4, threaded, threadedLength);
  orvo::SetCodecMinStripMcus(0);
  if (coded != threadedCoded ||
      (coded && (length != threadedLength ||
                 std::memcmp(output.get(), threaded.get(), static_cast<std::size_t>(length)) != 0))) {
    std::abort();
  }
  if (capacity == worst && !coded) std::abort();
  if (!coded) return 0;
  if (length <= 0 || static_cast<std::size_t>(length) > capacity) std::abort();
  if (jpp) {
    CheckDecodes<orvo::CJppDecoder>(output.get(), length, width, height);
  } else {
    CheckDecodes<orvo::CJpegDecoder>(output.get(), length, width, height);
  }
  return 0;
}
