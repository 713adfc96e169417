/*
 * Codes a picture one MCU at a time. BuildTables has to come first, since Quantize reads its
 * divisors and EncodeBlock its Huffman tables, and StartScan before the first MCU. EncodeMcu then
 * takes the pixels through every stage, while dcPred and bitWriter carry state from block to
 * block.
 */
#include "codec/EncoderCore.h"

#include "codec/ForwardDct.h"
#include "codec/HuffmanEncoder.h"
#include "codec/Quantize.h"

namespace orvo {

size_t McuCount(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0 || width > kMaxImageDimension || height > kMaxImageDimension) return 0;
  // A partial MCU counts as a whole one: 17 x 16 gives (32 / 16) * (31 / 16) = 2 * 1 = 2.
  return static_cast<size_t>((width + 15) / 16) * static_cast<size_t>((height + 15) / 16);
}

void CEncoderCore::BuildTables(uint8_t* lumDqt, uint8_t* chromDqt) {
  BuildColorTables(ColorTables);
  BuildQuantTables(quality, scale, lumDivisor, chromDivisor, lumDqt, chromDqt);
  BuildHuffmanTable(DcLumSpec, dcLumTable);
  BuildHuffmanTable(AcLumSpec, acLumTable);
  BuildHuffmanTable(DcChromSpec, dcChromTable);
  BuildHuffmanTable(AcChromSpec, acChromTable);
}

void CEncoderCore::StartScan(uint8_t* begin, uint8_t* end, bool stuffing) {
  dcPred[0] = dcPred[1] = dcPred[2] = 0;
  bitWriter.Reset(begin, end, stuffing);
}

void CEncoderCore::Quantize(int32_t* coefficients, int blockIndex) const {
  orvo::Quantize(coefficients, blockIndex < kCbBlock ? lumDivisor : chromDivisor);
}

bool CEncoderCore::EncodeBlock(const int32_t* coefficients, int blockIndex) {
  if (blockIndex < kCbBlock) return orvo::EncodeBlock(coefficients, dcLumTable, acLumTable, dcPred[0], bitWriter);
  // Cb and Cr share their tables but not their predictor.
  const int component = blockIndex == kCbBlock ? 1 : 2;
  return orvo::EncodeBlock(coefficients, dcChromTable, acChromTable, dcPred[component], bitWriter);
}

bool CEncoderCore::EncodeMcu(const uint8_t* mcuPixels) {
  int32_t blocks[kBlocksPerMcu][64];
  int32_t coefficients[64];
  ConvertMcu(ColorTables, mcuPixels, blocks);
  for (int b = 0; b < kBlocksPerMcu; ++b) {
    ForwardDct(blocks[b], coefficients);
    Quantize(coefficients, b);
    if (!EncodeBlock(coefficients, b) || bitWriter.overflow) return false;
  }
  return true;
}

CodecStatus CEncoderCore::EncodeStatus(bool coded, bool havePointers, int32_t width, int32_t height, size_t capacity,
                                       size_t headerSize) {
  if (coded) return CodecStatus::ok;
  // Only the upper bounds are tested here, so a zero or negative size goes on to the checks below.
  if (!havePointers || width > kMaxImageDimension || height > kMaxImageDimension) return CodecStatus::encodeRefused;
  if (capacity < headerSize) return CodecStatus::outputFull;  // not even the headers fit
  if (width <= 0 || height <= 0) return CodecStatus::noPicture;
  // A block that could not be coded also ends here, because coded does not tell the causes apart.
  return CodecStatus::outputFull;
}

}  // namespace orvo
