// Marker codes of T.81 Table B.1: the byte after 0xFF that names a marker. The one table of them
// for the JPEG stream writer and the JPEG header parser and bit reader.
#pragma once

#include <cstdint>

namespace orvo {

namespace marker {

inline constexpr uint8_t kPrefix = 0xFF;  // every marker begins with it; more of them are fill bytes

inline constexpr uint8_t kTem = 0x01;  // for temporary use in arithmetic coding; 0x02..0xBF reserved

// Start of frame, Huffman coding.
inline constexpr uint8_t kSof0 = 0xC0;  // baseline DCT
inline constexpr uint8_t kSof1 = 0xC1;  // extended sequential DCT
inline constexpr uint8_t kSof2 = 0xC2;  // progressive DCT
inline constexpr uint8_t kSof3 = 0xC3;  // lossless (sequential)
inline constexpr uint8_t kDht = 0xC4;   // define Huffman tables
// Start of frame, differential (hierarchical) Huffman coding.
inline constexpr uint8_t kSof5 = 0xC5;
inline constexpr uint8_t kSof6 = 0xC6;
inline constexpr uint8_t kSof7 = 0xC7;
// Start of frame, arithmetic coding.
inline constexpr uint8_t kJpg = 0xC8;    // reserved for JPEG extensions
inline constexpr uint8_t kSof9 = 0xC9;   // extended sequential DCT
inline constexpr uint8_t kSof10 = 0xCA;  // progressive DCT
inline constexpr uint8_t kSof11 = 0xCB;  // lossless (sequential)
inline constexpr uint8_t kDac = 0xCC;    // define arithmetic coding conditioning
inline constexpr uint8_t kSof13 = 0xCD;
inline constexpr uint8_t kSof14 = 0xCE;
inline constexpr uint8_t kSof15 = 0xCF;

inline constexpr uint8_t kRst0 = 0xD0;  // restart with modulo 8 count m: RST0 + m
inline constexpr uint8_t kRst7 = 0xD7;
inline constexpr uint8_t kSoi = 0xD8;   // start of image
inline constexpr uint8_t kEoi = 0xD9;   // end of image
inline constexpr uint8_t kSos = 0xDA;   // start of scan
inline constexpr uint8_t kDqt = 0xDB;   // define quantization tables
inline constexpr uint8_t kDnl = 0xDC;   // define number of lines
inline constexpr uint8_t kDri = 0xDD;   // define restart interval
inline constexpr uint8_t kDhp = 0xDE;   // define hierarchical progression
inline constexpr uint8_t kExp = 0xDF;   // expand reference components
inline constexpr uint8_t kApp0 = 0xE0;  // application segments APP0..APP15
inline constexpr uint8_t kApp15 = 0xEF;
inline constexpr uint8_t kJpg0 = 0xF0;  // JPEG extensions JPG0..JPG13
inline constexpr uint8_t kJpg13 = 0xFD;
inline constexpr uint8_t kCom = 0xFE;  // comment

// Start of frame of any coding process: 0xC0..0xCF but DHT, JPG and DAC.
inline constexpr bool IsSof(int code) {
  return code >= kSof0 && code <= kSof15 && code != kDht && code != kJpg && code != kDac;
}
inline constexpr bool IsRst(int code) { return code >= kRst0 && code <= kRst7; }
inline constexpr bool IsApp(int code) { return code >= kApp0 && code <= kApp15; }
// Markers that stand alone, without a length and a segment (B.1.1.3): SOI, EOI, RSTn and TEM.
inline constexpr bool IsStandalone(int code) { return code == kTem || code == kSoi || code == kEoi || IsRst(code); }

}  // namespace marker

}  // namespace orvo
