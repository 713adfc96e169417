#include "codec/JpegEncoder.h"

#include <climits>

#include "codec/HuffmanEncoder.h"
#include "codec/Markers.h"
#include "codec/ParallelEncode.h"

namespace orvo {

namespace {

constexpr size_t kEoiSize = 2;

}  // namespace

size_t MaxJpegStreamSize(int32_t width, int32_t height) {
  const size_t mcus = McuCount(width, height);
  if (mcus == 0) return 0;
  // Coded bytes before stuffing, the padded last byte included; stuffing at most doubles them.
  const size_t codedBytes = (mcus * kBlocksPerMcu * kMaxBitsPerBlock + 7) / 8;
  return kJpegHeaderSize + 2 * codedBytes + kEoiSize;
}

CJpegEncoder::CJpegEncoder(uint16_t encoderQuality)
    : CEncoderCore(encoderQuality),
      dcLumSpec(DcLumSpec),
      acLumSpec(AcLumSpec),
      dcChromSpec(DcChromSpec),
      acChromSpec(AcChromSpec) {
  BuildTables(lumDqt, chromDqt);
}

bool CJpegEncoder::Encode(const uint8_t* source, uint8_t* output, int32_t imageWidth, int32_t imageHeight,
                          int* outputLength, size_t capacity) {
  const bool coded =
      source != nullptr && EncodeFrom(source, nullptr, output, imageWidth, imageHeight, outputLength, capacity);
  status = EncodeStatus(coded, source && output && outputLength, imageWidth, imageHeight, capacity, kJpegHeaderSize);
  return coded;
}

bool CJpegEncoder::Encode(const ScanBands& bands, uint8_t* output, int32_t imageWidth, int32_t imageHeight,
                          int* outputLength, size_t capacity) {
  const bool havePointers = bands.fill != nullptr && bands.buffer != nullptr && output && outputLength;
  const bool coded =
      havePointers && EncodeFrom(nullptr, &bands, output, imageWidth, imageHeight, outputLength, capacity);
  status = EncodeStatus(coded, havePointers, imageWidth, imageHeight, capacity, kJpegHeaderSize);
  return coded;
}

bool CJpegEncoder::EncodeFrom(const uint8_t* source, const ScanBands* bands, uint8_t* output, int32_t imageWidth,
                              int32_t imageHeight, int* outputLength, size_t capacity) {
  if (output == nullptr || outputLength == nullptr) return false;
  // The frame header holds 16-bit sizes; the MCU loop must never see a size they cannot hold.
  if (imageWidth > kMaxImageDimension || imageHeight > kMaxImageDimension) return false;
  if (capacity < static_cast<size_t>(kJpegHeaderSize)) return false;
  // The length is reported in an int.
  if (capacity > static_cast<size_t>(INT_MAX)) capacity = INT_MAX;

  width = static_cast<uint16_t>(imageWidth);
  height = static_cast<uint16_t>(imageHeight);
  bitWriter.outCursor = output;
  WriteHeaders();

  const int32_t stride = RowStride(width);
  if (imageWidth <= 0 || stride <= 0 || imageHeight <= 0) return false;

  uint8_t* scanEnd = nullptr;
  if (bands) {
    if (!EncodeScanInBands(*bands, imageWidth, imageHeight, bitWriter.outCursor, output + capacity, true)) return false;
    return FinishStream(output, outputLength);
  }
  // Picture order: stream row y is memory row height - 1 - y of the bottom-up bitmap.
  ScanSource scanSource;
  scanSource.row0 = source + static_cast<ptrdiff_t>(imageHeight - 1) * stride;
  scanSource.stride = -static_cast<ptrdiff_t>(stride);
  scanSource.width = imageWidth;
  scanSource.height = imageHeight;
  const CodecOptions options = Options();
  const int threads = options.Threads();
  if (threads > 1 && ParallelEncodeScan(*this, scanSource, true, threads, options.Pool(), bitWriter.outCursor,
                                        output + capacity, &scanEnd)) {
    StartScan(scanEnd, output + capacity, true);
  } else if (!EncodeScan(scanSource, bitWriter.outCursor, output + capacity, true)) {
    return false;
  }
  return FinishStream(output, outputLength);
}

bool CJpegEncoder::FinishStream(uint8_t* output, int* outputLength) {
  if (static_cast<size_t>(bitWriter.outEnd - bitWriter.outCursor) < kEoiSize) return false;
  PutMarker(marker::kEoi);
  *outputLength = static_cast<int>(bitWriter.outCursor - output);
  return true;
}

void CJpegEncoder::WriteHeaders() {
  WriteSoi();
  WriteApp0();
  WriteDqt(0);
  WriteDqt(1);
  WriteSof(marker::kSof0);
  WriteDht(0, 0);
  WriteDht(1, 0);
  WriteDht(0, 1);
  WriteDht(1, 1);
  WriteSos();
}

void CJpegEncoder::WriteSoi() { PutMarker(marker::kSoi); }

void CJpegEncoder::WriteApp0() {
  // JFIF APP0: identifier, version 1.01, density 300 x 300 dots per inch, no thumbnail.
  static constexpr uint8_t kJfif[14] = {'J', 'F', 'I', 'F', 0, 1, 1, 1, 0x01, 0x2C, 0x01, 0x2C, 0, 0};
  PutMarker(marker::kApp0);
  PutWord(2 + sizeof kJfif);
  for (uint8_t byte : kJfif) PutByte(byte);
}

void CJpegEncoder::WriteDqt(int table) {
  // T.81 B.2.4.1: Pq = 0 (8-bit values) and Tq, then the 64 values in zig-zag order.
  const uint8_t* const values = table == 0 ? lumDqt : chromDqt;
  PutMarker(marker::kDqt);
  PutWord(2 + 1 + 64);
  PutByte(static_cast<uint8_t>(table));
  for (int k = 0; k < 64; ++k) PutByte(values[ZigzagToNatural[k]]);
}

void CJpegEncoder::WriteSof(uint8_t markerCode) {
  // T.81 B.2.2: P, Y, X, Nf, then Ci, Hi Vi, Tqi per component.
  PutMarker(markerCode);
  PutWord(8 + 3 * 3);
  PutByte(8);
  PutWord(height);
  PutWord(width);
  PutByte(3);
  static constexpr uint8_t kComponents[3][3] = {{1, 0x22, 0}, {2, 0x11, 1}, {3, 0x11, 1}};
  for (const auto& component : kComponents) {
    for (uint8_t byte : component) PutByte(byte);
  }
}

void CJpegEncoder::WriteDht(int tableClass, int tableId) {
  // T.81 B.2.4.2: Tc Th, the 16 counts, then as many symbols as they add up to.
  const HuffSpec& huffSpec =
      tableClass == 0 ? (tableId == 0 ? dcLumSpec : dcChromSpec) : (tableId == 0 ? acLumSpec : acChromSpec);
  int count = 0;
  for (int length = 1; length <= 16; ++length) count += huffSpec.bits[length];
  PutMarker(marker::kDht);
  PutWord(static_cast<uint16_t>(19 + count));
  PutByte(static_cast<uint8_t>((tableClass << 4) | tableId));
  for (int length = 1; length <= 16; ++length) PutByte(huffSpec.bits[length]);
  for (int k = 0; k < count; ++k) PutByte(huffSpec.huffVal[k]);
}

void CJpegEncoder::WriteSos() {
  // T.81 B.2.3: Ns, then Csj and Tdj Taj per component, Ss = 0, Se = 63, Ah Al = 0.
  PutMarker(marker::kSos);
  PutWord(6 + 2 * 3);
  PutByte(3);
  static constexpr uint8_t kComponents[3][2] = {{1, 0x00}, {2, 0x11}, {3, 0x11}};
  for (const auto& component : kComponents) {
    for (uint8_t byte : component) PutByte(byte);
  }
  PutByte(0);
  PutByte(63);
  PutByte(0);
}

}  // namespace orvo
