// Numbers as files store them, whatever the processor's own order: BMP headers little-endian,
// JPEG 2000 code streams and JP2 boxes big-endian.
#pragma once

#include <cstdint>

inline std::uint16_t ReadLe16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
inline std::uint32_t ReadLe32(const std::uint8_t* p) {
  // Each byte is widened to unsigned before its shift: as an int, a byte of 0x80 or more shifted
  // by 24 would run into the sign bit.
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}
// Stores the low 16 bits of v and silently drops the rest, which WriteLe32 relies on when it
// passes its whole value first.
inline void WriteLe16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void WriteLe32(std::uint8_t* p, std::uint32_t v) {
  WriteLe16(p, v);
  WriteLe16(p + 2, v >> 16);
}

inline std::uint16_t ReadBe16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }
inline std::uint32_t ReadBe32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}
inline void WriteBe16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 8);
  p[1] = static_cast<std::uint8_t>(v);
}
inline void WriteBe32(std::uint8_t* p, std::uint32_t v) {
  // High half first: 0x12345678 is stored as 12 34 56 78.
  WriteBe16(p, v >> 16);
  WriteBe16(p + 2, v);
}
