// Walks the Huffman codes of a scan without decoding pixels: per block the DC category and its
// magnitude bits, then the AC run/size codes with their extra bits skipped, exactly the bits the
// decoders take (T.81 F.2.2.1, F.2.2.2, Figure F.16), damaged data included. What it keeps is
// where each MCU begins and the DC predictors there.
//
// It reads a plain bit string: a JPP scan as it is, a JPEG scan with its stuffing taken out up to
// its first marker (ScanBits.h). Past the end of the string it reads 0-bits, as the decoders do.
#pragma once

#include <cstdint>

#include "codec/HuffmanDecoder.h"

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

  struct Symbols {
    uint16_t look[512];  // for the next 9 bits: (length << 8) | symbol, 0 for a longer code
    const HuffDecodeTable* table;
  };
  // An AC code and its magnitude bits within the next kAcBits bits: the bits taken, and how far k
  // moves on (run + 1; 16 for ZRL), or an end-of-block mark; 0 when they do not fit.
  static constexpr int kAcBits = 11;
  static constexpr uint16_t kEndOfBlock = 0x8000;
  struct AcSkips {
    uint16_t look[1 << kAcBits];  // end-of-block mark | advance << 8 | bits taken
  };

  Symbols dc[2];  // luminance, chrominance
  Symbols ac[2];
  AcSkips acSkips[2];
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
  void Fill();
  uint32_t Peek(int n) const { return static_cast<uint32_t>(accumulator_ >> (count_ - n)) & ((1u << n) - 1); }
  void Skip(int n) { count_ -= n; }
  uint32_t Take(int n) {
    count_ -= n;
    return static_cast<uint32_t>(accumulator_ >> count_) & ((1u << n) - 1);
  }
  int DecodeSymbol(const CWalkTables::Symbols& symbols);
  void WalkBlock(int table, uint32_t& predictor);

  const CWalkTables& tables_;
  const uint8_t* data_;
  uint64_t length_;    // bytes of the bit string
  uint64_t next_ = 0;  // the next byte to load into the accumulator
  uint64_t accumulator_ = 0;
  int count_ = 0;  // unread bits at the bottom of accumulator_
  uint32_t predictor_[3] = {};
};
