/*
 * Both public Encode overloads check their pointers, hand over to one private routine and then
 * derive status from its result. That routine rejects bad arguments before writing, puts down the
 * six-byte header and codes the scan directly behind it. Caller-filled bands take one route; a
 * whole bitmap goes to the parallel coder when more than one thread is configured, otherwise
 * through the serial scan. The reported length is the distance from output to where coding
 * stopped.
 */
#include "codec/JppEncoder.h"

#include <climits>

#include "codec/HuffmanEncoder.h"
#include "codec/ParallelEncode.h"

namespace orvo {

size_t MaxJppStreamSize(int32_t width, int32_t height) {
  const size_t mcus = McuCount(width, height);
  if (mcus == 0) return 0;
  // Without byte stuffing the worst case needs no doubling; adding 7 rounds bits up to whole
  // bytes, so 9 bits take (9 + 7) / 8 = 2.
  return kJppHeaderSize + (mcus * kBlocksPerMcu * kMaxBitsPerBlock + 7) / 8;
}

CJppEncoder::CJppEncoder(uint16_t encoderQuality) : CEncoderCore(encoderQuality) { BuildTables(nullptr, nullptr); }

// Coding continues at bitWriter.outCursor, so the writer must already be positioned there. The
// cursor's advance is added even when coding fails.
bool CJppEncoder::EncodeMcu(const uint8_t* mcuPixels, int* outputLength) {
  const uint8_t* const start = bitWriter.outCursor;
  const bool coded = CEncoderCore::EncodeMcu(mcuPixels);
  *outputLength += static_cast<int>(bitWriter.outCursor - start);
  return coded;
}

bool CJppEncoder::Encode(const uint8_t* source, uint8_t* output, int32_t imageWidth, int32_t imageHeight,
                         int* outputLength, size_t capacity) {
  const bool coded =
      source != nullptr && EncodeFrom(source, nullptr, output, imageWidth, imageHeight, outputLength, capacity);
  status = EncodeStatus(coded, source && output && outputLength, imageWidth, imageHeight, capacity, kJppHeaderSize);
  return coded;
}

bool CJppEncoder::Encode(const ScanBands& bands, uint8_t* output, int32_t imageWidth, int32_t imageHeight,
                         int* outputLength, size_t capacity) {
  const bool havePointers = bands.fill != nullptr && bands.buffer != nullptr && output && outputLength;
  const bool coded =
      havePointers && EncodeFrom(nullptr, &bands, output, imageWidth, imageHeight, outputLength, capacity);
  status = EncodeStatus(coded, havePointers, imageWidth, imageHeight, capacity, kJppHeaderSize);
  return coded;
}

bool CJppEncoder::EncodeFrom(const uint8_t* source, const ScanBands* bands, uint8_t* output, int32_t imageWidth,
                             int32_t imageHeight, int* outputLength, size_t capacity) {
  if (output == nullptr || outputLength == nullptr) return false;
  // The header holds 16-bit sizes; the MCU loop must never see a size they cannot hold.
  if (imageWidth > kMaxImageDimension || imageHeight > kMaxImageDimension) return false;
  if (capacity < static_cast<size_t>(kJppHeaderSize)) return false;
  // The length is counted in an int.
  if (capacity > static_cast<size_t>(INT_MAX)) capacity = INT_MAX;

  // A negative size passes the upper-limit check and wraps here, -1 becoming 65535, so the
  // positivity test below uses the signed arguments.
  width = static_cast<uint16_t>(imageWidth);
  height = static_cast<uint16_t>(imageHeight);
  const uint16_t header[3] = {width, height, quality};
  // Shifts fix the byte order whatever the host's: width 300 (0x012C) is stored as 2C 01.
  for (int i = 0; i < 3; ++i) {
    output[2 * i] = static_cast<uint8_t>(header[i] & 0xFF);
    output[2 * i + 1] = static_cast<uint8_t>(header[i] >> 8);
  }
  *outputLength = kJppHeaderSize;

  const int32_t stride = RowStride(width);
  if (imageWidth <= 0 || stride <= 0 || imageHeight <= 0) return false;

  if (bands) {
    const bool coded =
        EncodeScanInBands(*bands, imageWidth, imageHeight, output + kJppHeaderSize, output + capacity, false);
    *outputLength = static_cast<int>(bitWriter.outCursor - output);
    return coded;
  }
  // Memory order: stream row y is memory row y.
  ScanSource scanSource;
  scanSource.row0 = source;
  scanSource.stride = stride;
  scanSource.width = imageWidth;
  scanSource.height = imageHeight;
  uint8_t* scanEnd = nullptr;
  const CodecOptions options = Options();
  const int threads = options.Threads();
  // When the parallel coder returns false, control falls through and the serial scan starts again
  // at the same position, overwriting anything left there.
  if (threads > 1 && ParallelEncodeScan(*this, scanSource, false, threads, options.Pool(), output + kJppHeaderSize,
                                        output + capacity, &scanEnd)) {
    *outputLength = static_cast<int>(scanEnd - output);
    return true;
  }
  const bool coded = EncodeScan(scanSource, output + kJppHeaderSize, output + capacity, false);
  // The length follows the stream, a partial one included.
  *outputLength = static_cast<int>(bitWriter.outCursor - output);
  return coded;
}

}  // namespace orvo
