#include "codec/HuffmanDecoder.h"

#include "codec/DecoderCore.h"

namespace orvo {

bool IsDecodableHuffSpec(const uint8_t (&bits)[17]) {
  int32_t count = 0;
  int32_t code = 0;  // first code of the current length, as Figure C.2 generates it
  for (int length = 1; length <= 16; ++length) {
    count += bits[length];
    code += bits[length];
    if (code > (1 << length)) return false;  // more codes of this length than the code space leaves
    code <<= 1;
  }
  return count <= 256;
}

void BuildHuffmanDecodeTable(HuffDecodeTable& table) {
  uint8_t huffSize[257];
  uint32_t huffCode[256];
  GenerateHuffmanCodes(table.bits, huffSize, huffCode);

  // Figure F.15: the first and last code of each length and where its symbols start.
  int p = 0;
  for (int length = 1; length <= 16; ++length) {
    if (table.bits[length] != 0) {
      table.valPtr[length] = p;
      table.minCode[length] = static_cast<int32_t>(huffCode[p]);
      p += table.bits[length];
      table.maxCode[length] = static_cast<int32_t>(huffCode[p - 1]);
    } else {
      table.maxCode[length] = -1;
    }
  }
  table.maxCode[17] = 0xFFFFF;  // above any 17-bit code: the search of DecodeHuffmanSlow stops here

  // Look-ahead: every 8-bit window that begins with a code of up to 8 bits gives that code's length
  // and symbol; windows of longer codes stay 0 and take the bit-by-bit search.
  for (int w = 0; w < 256; ++w) table.lookNbits[w] = 0;
  p = 0;
  for (int length = 1; length <= 8; ++length) {
    for (int i = 0; i < table.bits[length]; ++i, ++p) {
      const int32_t first = static_cast<int32_t>(huffCode[p] << (8 - length));
      for (int32_t w = first; w < first + (1 << (8 - length)); ++w) {
        table.lookNbits[w] = length;
        table.lookSym[w] = table.huffVal[p];
      }
    }
  }
}

namespace {

// The shortest code of a table with its magnitude bits (the symbol for DC, its low four bits for
// AC); 0 for a table without codes, which bounds nothing.
int FewestSymbolBits(const HuffDecodeTable& table, bool dc) {
  int fewest = 0;
  int p = 0;
  for (int length = 1; length <= 16; ++length) {
    for (int i = 0; i < table.bits[length]; ++i, ++p) {
      const int symbol = table.huffVal[p];
      const int bits = length + (dc ? symbol : (symbol & 15));
      if (fewest == 0 || bits < fewest) fewest = bits;
    }
  }
  return fewest;
}

}  // namespace

uint64_t CDecoderCore::FewestScanBits() const {
  const uint64_t luma = static_cast<uint64_t>(FewestSymbolBits(dcLumTable, true) + FewestSymbolBits(acLumTable, false));
  const uint64_t chroma =
      static_cast<uint64_t>(FewestSymbolBits(dcChromTable, true) + FewestSymbolBits(acChromTable, false));
  const uint64_t perMcu = luma * static_cast<uint64_t>(blocksPerMcu - 2) + chroma * 2;
  const uint64_t mcus = static_cast<uint64_t>((width + mcuSize - 1) / mcuSize) * static_cast<uint64_t>(McuRows());
  return perMcu * mcus;
}

// ---------------------------------------------------------------------------------------------
// Symbol and block decoding (T.81 F.2.2), shared by both decoders; only FillBitBuffer differs.

uint32_t CDecoderCore::GetBits(int s) {
  if (bitCount < s) FillBitBuffer();
  bitCount -= s;
  return (bitBuffer >> bitCount) & ((1u << s) - 1);
}

int32_t CDecoderCore::ReceiveExtend(int s) {
  const int32_t r = static_cast<int32_t>(GetBits(s));
  return r < ExtendThreshold[s] ? r + ExtendOffset[s] : r;
}

int CDecoderCore::DecodeHuffman(const HuffDecodeTable& table) {
  if (bitCount < 8) FillBitBuffer();
  if (bitCount < 8) return DecodeHuffmanSlow(table, 1);
  const uint32_t w = (bitBuffer >> (bitCount - 8)) & 0xFF;
  if (table.lookNbits[w] != 0) {
    bitCount -= table.lookNbits[w];
    return table.lookSym[w];
  }
  return DecodeHuffmanSlow(table, 9);
}

int CDecoderCore::DecodeHuffmanSlow(const HuffDecodeTable& table, int length) {
  // T.81 Figure F.16 (DECODE), starting with `length` bits at once.
  int32_t code = static_cast<int32_t>(GetBits(length));
  while (code > table.maxCode[length]) {
    code <<= 1;
    if (bitCount < 1) FillBitBuffer();
    bitCount -= 1;
    code |= static_cast<int32_t>((bitBuffer >> bitCount) & 1);
    ++length;
  }
  if (length > 16) return 0;  // no code of up to 16 bits matched: damaged data
  return table.huffVal[table.valPtr[length] + code - table.minCode[length]];
}

void CDecoderCore::DecodeBlock(int16_t (&coefficients)[64], int blockIndex) {
  // The blocks before the last two of an MCU are Y, then come Cb and Cr.
  const bool luma = blockIndex < blocksPerMcu - 2;
  const HuffDecodeTable& dcTable = luma ? dcLumTable : dcChromTable;
  const HuffDecodeTable& acTable = luma ? acLumTable : acChromTable;
  int32_t& predictor = luma ? dcPred[0] : dcPred[blockIndex == blocksPerMcu - 2 ? 1 : 2];

  for (int16_t& c : coefficients) c = 0;

  // DC difference (F.2.2.1) added to the component's predictor. The 32-bit predictor wraps around
  // on damaged data instead of overflowing; only its low 16 bits become the coefficient.
  const int s = DecodeHuffman(dcTable);
  const int32_t difference = s == 0 ? 0 : ReceiveExtend(s);
  predictor = static_cast<int32_t>(static_cast<uint32_t>(predictor) + static_cast<uint32_t>(difference));
  coefficients[0] = static_cast<int16_t>(predictor);

  // AC run/size pairs (F.2.2.2). A run past position 63 lands on the guard entries of
  // ZigzagToNatural (natural index 63) and ends the block.
  for (int k = 1; k < 64;) {
    const int rs = DecodeHuffman(acTable);
    const int r = rs >> 4;
    const int size = rs & 15;
    if (size != 0) {
      k += r;
      coefficients[ZigzagToNatural[k]] = static_cast<int16_t>(ReceiveExtend(size));
      ++k;
    } else if (r == 15) {
      k += 16;  // ZRL: sixteen zeros
    } else {
      break;  // EOB
    }
  }
}

}  // namespace orvo
