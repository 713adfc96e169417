#include "codec/JppDecoder.h"

#include <cstring>

namespace orvo {

bool CJppDecoder::ReadHeader(const uint8_t* data, int32_t length, int* widthOut, int* heightOut, int* headerLength) {
  *headerLength = kHeaderLength;
  report.Clear();
  if (data == nullptr || length < kHeaderLength) {
    report.Refuse(CodecStatus::headerShort);
    return false;
  }
  width = static_cast<uint16_t>(data[0] | (data[1] << 8));
  height = static_cast<uint16_t>(data[2] | (data[3] << 8));
  quality = static_cast<uint16_t>(data[4] | (data[5] << 8));
  bytesLeft = length - kHeaderLength;
  if (width == 0 || height == 0) {
    report.Refuse(CodecStatus::noPicture);
    return false;
  }
  *widthOut = width;
  *heightOut = height;
  InitTables();
  return true;
}

void CJppDecoder::InitTables() {
  dcPred[0] = dcPred[1] = dcPred[2] = 0;
  bitCount = 0;
  bitBuffer = 0;
  BuildRangeLimitTable();
  BuildYccTables();

  // The encoder's scaled tables, from the same quality rule (quality 0 counts as 1, above 100 as
  // 100), turned into the same multipliers a JPEG file's DQT values give.
  scale = ScaleFactorFromQuality(quality);
  for (int i = 0; i < 64; ++i) {
    lumDequant[i] = static_cast<uint16_t>(ScaledQuantValue(LumQuantBase[i], scale));
    chromDequant[i] = static_cast<uint16_t>(ScaledQuantValue(ChromQuantBase[i], scale));
  }
  BuildDequantTable(lumDequant);
  BuildDequantTable(chromDequant);

  const HuffSpec* const specs[4] = {&DcLumSpec, &AcLumSpec, &DcChromSpec, &AcChromSpec};
  HuffDecodeTable* const tables[4] = {&dcLumTable, &acLumTable, &dcChromTable, &acChromTable};
  for (int t = 0; t < 4; ++t) {
    std::memcpy(tables[t]->bits, specs[t]->bits, sizeof tables[t]->bits);
    std::memcpy(tables[t]->huffVal, specs[t]->huffVal, sizeof tables[t]->huffVal);
    BuildHuffmanDecodeTable(*tables[t]);
  }
  mcuSize = 16;
  blocksPerMcu = 6;
}

void CJppDecoder::FillBitBuffer() {
  // Every byte is data: no stuffing, no markers. After the last byte the reader supplies 0-bits.
  while (bitCount < 25) {
    uint32_t byte = 0;
    if (bytesLeft > 0) {
      byte = *inCursor++;
      --bytesLeft;
    } else {
      padBits += 8;
      madeUpBits += 8;
    }
    bitBuffer = (bitBuffer << 8) | byte;
    bitCount += 8;
  }
}

bool CJppDecoder::DecodeMcu(uint8_t* pixels) {
  uint8_t samples[kSampleBufferSize];
  DecodeMcuBlocks(samples);
  ConvertMcuToBgr(samples, pixels);
  return true;
}

bool CJppDecoder::Decode(const uint8_t* entropyData, uint8_t* pixelRows) {
  // Stream row y is memory row y.
  return DecodeScan(entropyData, pixelRows, false, true, true);
}

}  // namespace orvo
