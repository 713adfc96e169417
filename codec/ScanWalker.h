// Walks the Huffman codes of a scan without decoding pixels: per block the DC category and its
// magnitude bits, then the AC run/size codes with their extra bits skipped, exactly the bits the
// decoders take (T.81 F.2.2.1, F.2.2.2, Figure F.16), damaged data included. What it keeps is
// where each MCU begins and the DC predictors there.
//
// It reads a plain bit string: a JPP scan as it is, a JPEG scan with its stuffing taken out up to
// its first marker (ScanBits.h). Past the end of the string it reads 0-bits, as the decoders do.
//
// Finding strip starts walks every code of the scan once more than decoding does, so the walk is
// made much cheaper than a decode: one look-up passes several AC codes with their magnitude bits
// (no value is formed), and the bits sit left-aligned in a register that is topped up without a
// test of how many it holds.
#pragma once

#include <cstdint>

#include "codec/HuffmanLookup.h"

namespace orvo {

// Where an MCU begins and what the decoder holds there.
struct McuStart {
  uint64_t bit = 0;            // offset in the bit string
  uint32_t predictor[3] = {};  // DC predictors Y, Cb, Cr (32-bit, wrapping as the decoders' do)
};

// The four tables of a scan in the form the walker reads them; built once, shared by walkers.
class CWalkTables {
 public:
  CWalkTables(const HuffDecodeTable& dcLum, const HuffDecodeTable& acLum, const HuffDecodeTable& dcChrom,
              const HuffDecodeTable& acChrom, int blocksPerMcu);

  using Symbols = HuffLookup;
  // For the next kRunBits bits: as many AC codes with their magnitude bits as lie whole within
  // them, up to and including an end of block. Low 4 bits: the bits they take; bit 4: the last is
  // the end of block; from bit 5 on, `need`: how far they move k on, the end of block counting 1.
  // They walk as the codes one by one do while k + need <= 64; a window whose first code does not
  // fit has need 127.
  static constexpr int kRunBits = 12;
  static constexpr uint32_t kRunEndOfBlock = 16;
  static constexpr int kRunNeedShift = 5;
  struct AcRuns {
    uint16_t look[1 << kRunBits];
  };

  Symbols dc[2];  // luminance, chrominance
  Symbols ac[2];
  AcRuns acRuns[2];
  int blocksPerMcu;
};

class CScanWalker {
 public:
  CScanWalker(const CWalkTables& tables, const uint8_t* bits, uint64_t byteLength);

  // Puts the walker at an MCU that begins at `start`.
  void Seek(const McuStart& start);
  // Walks one MCU.
  void WalkMcu();
  // Where the next MCU begins, as the walker sees it.
  McuStart Here() const;

 private:
  // The walker's bits while it walks: held in locals, so that stores of predictors cannot make
  // the compiler reload them.
  struct Bits {
    uint64_t buffer;  // the next `count` bits of the string, the first of them the highest
    int count;
    uint64_t next;  // the next byte to load
  };
  void Refill(Bits& b) const;

  const CWalkTables& tables_;
  const uint8_t* data_;
  uint64_t length_;  // bytes of the bit string
  Bits bits_ = {0, 0, 0};
  uint32_t predictor_[3] = {};
};

}  // namespace orvo
