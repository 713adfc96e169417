// Huffman decoding tables of OrvoJpegLib's two decoders: the derived tables of T.81 Annex F.2.2.3
// (MINCODE, MAXCODE, VALPTR) plus an 8-bit look-ahead table that decodes most symbols with one
// look-up.
#pragma once

#include <cstdint>

#include "codec/Tables.h"

namespace orvo {

struct HuffDecodeTable {
  int32_t minCode[17];     // [L]: smallest code of length L (entry 0 unused)
  int32_t maxCode[18];     // [L]: largest code of length L, -1 if none; [17] is a sentinel that ends every search
  int32_t valPtr[17];      // [L]: index in huffVal of the first symbol with a code of length L
  uint8_t bits[17];        // BITS: [0] is 0, [L] the number of codes of length L
  uint8_t huffVal[256];    // HUFFVAL: symbols in order of increasing code length
  int32_t lookNbits[256];  // for the next 8 stream bits W: length (1..8) of the code that begins W, 0 if longer
  uint8_t lookSym[256];    // for W with a non-zero lookNbits: the symbol of that code
};

// Derives minCode, maxCode, valPtr, lookNbits and lookSym from the table's own bits and huffVal.
// The table must describe a prefix code (IsDecodableHuffSpec); the standard tables of Annex K do.
void BuildHuffmanDecodeTable(HuffDecodeTable& table);

// True when bits/huffVal describe codes that BuildHuffmanDecodeTable and the decoders can hold: at
// most 256 symbols, and no length whose codes overflow the code space (the code generated for
// length L stays below 2^L, the check of T.81 Annex C's procedures that valid tables pass).
bool IsDecodableHuffSpec(const uint8_t (&bits)[17]);

// EXTEND of T.81 Figure F.12 by table: a magnitude r of s bits below ExtendThreshold[s] is negative
// and its value is r + ExtendOffset[s].
inline constexpr int32_t ExtendThreshold[16] = {0,   1,   2,   4,    8,    16,   32,   64,
                                                128, 256, 512, 1024, 2048, 4096, 8192, 16384};
inline constexpr int32_t ExtendOffset[16] = {0,    -1,   -3,    -7,    -15,   -31,   -63,    -127,
                                             -255, -511, -1023, -2047, -4095, -8191, -16383, -32767};

}  // namespace orvo
