// OrvoJpegLib's constant tables and the tables every encoder and decoder derives from them.
//
// The constants are the published tables of ITU-T T.81 (ISO/IEC 10918-1); the derived tables are
// built once, when a codec object is built, and only read afterwards. Nothing here is global and
// writable.
#pragma once

#include <cstdint>

namespace orvo {

// Zig-zag position k (0..63) to natural (row-major, 8 * row + column) coefficient index,
// T.81 Figure A.6. The 16 entries after the 64 are all 63: a decoder whose AC run overshoots
// position 63 lands on the last coefficient instead of outside the block.
inline constexpr int32_t ZigzagToNatural[64 + 16] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,   //
    12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,  //
    35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,  //
    58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,  //
    63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63,  //
};

// T.81 Annex K Table K.1: luminance quantization table, natural order.
inline constexpr uint8_t LumQuantBase[64] = {
    16, 11, 10, 16, 24,  40,  51,  61,   //
    12, 12, 14, 19, 26,  58,  60,  55,   //
    14, 13, 16, 24, 40,  57,  69,  56,   //
    14, 17, 22, 29, 51,  87,  80,  62,   //
    18, 22, 37, 56, 68,  109, 103, 77,   //
    24, 35, 55, 64, 81,  104, 113, 92,   //
    49, 64, 78, 87, 103, 121, 120, 101,  //
    72, 92, 95, 98, 112, 100, 103, 99,   //
};

// T.81 Annex K Table K.2: chrominance quantization table, natural order.
inline constexpr uint8_t ChromQuantBase[64] = {
    17, 18, 24, 47, 99, 99, 99, 99,  //
    18, 21, 26, 66, 99, 99, 99, 99,  //
    24, 26, 56, 99, 99, 99, 99, 99,  //
    47, 66, 99, 99, 99, 99, 99, 99,  //
    99, 99, 99, 99, 99, 99, 99, 99,  //
    99, 99, 99, 99, 99, 99, 99, 99,  //
    99, 99, 99, 99, 99, 99, 99, 99,  //
    99, 99, 99, 99, 99, 99, 99, 99,  //
};

// Scale factors of the Arai-Agui-Nakajima DCT, natural order, 14 fraction bits:
// entry (r, c) = round(16384 * s(r) * s(c)), s(0) = 1, s(k) = sqrt(2) * cos(k * pi / 16).
inline constexpr uint16_t AanScale[64] = {
    16384, 22725, 21407, 19266, 16384, 12873, 8867,  4520,  //
    22725, 31521, 29692, 26722, 22725, 17855, 12299, 6270,  //
    21407, 29692, 27969, 25172, 21407, 16819, 11585, 5906,  //
    19266, 26722, 25172, 22654, 19266, 15137, 10426, 5315,  //
    16384, 22725, 21407, 19266, 16384, 12873, 8867,  4520,  //
    12873, 17855, 16819, 15137, 12873, 10114, 6967,  3552,  //
    8867,  12299, 11585, 10426, 8867,  6967,  4799,  2446,  //
    4520,  6270,  5906,  5315,  4520,  3552,  2446,  1247,  //
};

// A Huffman table in the BITS/HUFFVAL form of T.81 Annex C: bits[L] (L = 1..16) is
// the number of codes of length L, bits[0] is 0 and never read; huffVal lists the symbols in
// order of increasing code length, as many as bits[1..16] add up to.
struct HuffSpec {
  uint8_t bits[17];
  uint8_t huffVal[256];
};

// The typical Huffman tables of T.81 Annex K.3 (Tables K.3 to K.6).
extern const HuffSpec DcLumSpec;    // Table K.3, DC luminance: categories 0..11
extern const HuffSpec DcChromSpec;  // Table K.4, DC chrominance: categories 0..11
extern const HuffSpec AcLumSpec;    // Table K.5, AC luminance: 162 run/size symbols
extern const HuffSpec AcChromSpec;  // Table K.6, AC chrominance: 162 run/size symbols

// Encoder code table, indexed by symbol: the code right-aligned and its length in bits.
// A length of 0 means the symbol has no code.
struct HuffEncodeTable {
  uint32_t code[256];
  uint8_t length[256];
};

// Order of the nine colour conversion tables of an encoder.
enum ColorTableIndex : int {
  kRToY = 0,
  kGToY,
  kBToY,
  kRToCb,
  kGToCb,
  kBToCb,
  kRToCr,
  kGToCr,
  kBToCr,
  kColorTableCount
};

// The colour conversion's multipliers (16 fraction bits), in ColorTableIndex order: 0.299,
// 0.587, 0.114 for Y; 0.16874, 0.33126, 0.5 for Cb; 0.5, 0.41869, 0.08131 for Cr (times 65536).
inline constexpr int32_t ColorToYccStep[kColorTableCount] = {19595, 38470, 7471,   -11059, -21709,
                                                             32768, 32768, -27439, -5329};

// The decoders' YCbCr to RGB multipliers (16 fraction bits), applied to Cb - 128 and Cr - 128:
// R = Y + 1.402 Cr', G = Y - 0.34414 Cb' - 0.71414 Cr', B = Y + 1.772 Cb'.
inline constexpr int32_t CrToRStep = 91881;
inline constexpr int32_t CbToGStep = -22554;
inline constexpr int32_t CrToGStep = -46802;
inline constexpr int32_t CbToBStep = 116130;

// The quality rule: quality 0 counts as 1 and anything above 100 as 100; then S = 5000 / Q below
// 50 and 200 - 2Q from 50 up. S is the percentage by which the base tables are scaled: 5000 for
// quality 1, 100 for 50, 0 for 100.
uint16_t ScaleFactorFromQuality(uint16_t quality);

// One base-table entry scaled by S: (base * S + 50) / 100, held to 1..255 (8-bit baseline tables).
int32_t ScaledQuantValue(int32_t base, uint16_t scale);

// Fills the nine RGB -> YCbCr tables (16 fraction bits), in ColorTableIndex order. Entry i of each
// is its multiplier times i plus its offset: one half for Y (rounding), and 128 plus one half less
// one unit for Cb and Cr (chroma offset; keeps the sum below 256 << 16).
void BuildColorTables(int32_t (&colorTables)[kColorTableCount][256]);

// From the quality: scale (S), the scaled table values E for the DQT segments (lumDqt and
// chromDqt may be null when the stream carries no tables), and the forward quantization divisors
// (E * AanScale + 1024) >> 11, which remove both the quantization step and the factor
// 8 * s(r) * s(c) that the scaled forward DCT leaves in its output.
void BuildQuantTables(uint16_t quality, uint16_t& scale, uint16_t (&lumDivisor)[64], uint16_t (&chromDivisor)[64],
                      uint8_t* lumDqt, uint8_t* chromDqt);

// Derives the code table of one BITS/HUFFVAL pair: generate_size_table, generate_code_table and
// order_codes of T.81 Annex C (Figures C.1, C.2, C.3). The pair is not checked.
// Figures C.1 and C.2: the code length and code of each entry of huffVal, in its order; huffSize
// ends with 0. Returns the number of codes (at most 256). Shared by the encoder and decoder tables.
int GenerateHuffmanCodes(const uint8_t (&bits)[17], uint8_t (&huffSize)[257], uint32_t (&huffCode)[256]);
void BuildHuffmanTable(const HuffSpec& huffSpec, HuffEncodeTable& table);

}  // namespace orvo
