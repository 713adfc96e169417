// Bit output of the entropy coder: packs Huffman codes and extra bits into bytes.
#pragma once

#include <cstdint>

namespace orvo {

// Bit accumulator and output position of one encode. The pending bits stand left-aligned below
// bit 24 of bitBuffer (the oldest pending bit is bit 23); bits above bit 23 are left over from
// bytes already written and never read. Whole bytes move out through the 24-bit window.
//
// Output goes to [outCursor, outEnd). A byte that would pass outEnd is dropped and overflow is set,
// so the caller's area is never overrun; the encoder then fails.
class CBitWriter {
 public:
  uint32_t bitBuffer = 0;
  int32_t bitCount = 0;  // pending bits, 0..7 between two appends
  uint8_t* outCursor = nullptr;
  uint8_t* outEnd = nullptr;
  bool stuffing = false;  // JPEG: a 0x00 after every 0xFF byte (T.81 F.1.2.3); JPP: bytes as they are
  bool overflow = false;

  // Empties the accumulator and directs output to [begin, end).
  void Reset(uint8_t* begin, uint8_t* end, bool stuffZeroAfterFF) {
    bitBuffer = 0;
    bitCount = 0;
    outCursor = begin;
    outEnd = end;
    stuffing = stuffZeroAfterFF;
    overflow = false;
  }

  // Appends the low n bits of value, 1 <= n <= 16, and writes every completed byte.
  void AppendBits(uint32_t value, int n) {
    // bitCount <= 7 and n <= 16, so count <= 23 and the window holds the new bits.
    int32_t count = bitCount + n;
    bitBuffer |= (value & ((1u << n) - 1)) << (24 - count);
    while (count >= 8) {
      const uint8_t byte = static_cast<uint8_t>(bitBuffer >> 16);
      PutByte(byte);
      if (stuffing && byte == 0xFF) PutByte(0x00);
      bitBuffer <<= 8;
      count -= 8;
    }
    bitCount = count;
  }

  // End of a JPEG scan: pads the pending bits with 1-bits to a whole byte (T.81 F.1.2.3), stuffed
  // like any other byte.
  void FlushBitsJpeg() {
    if (bitCount > 0) AppendBits(0x7F, 7);
    bitBuffer = 0;
    bitCount = 0;
  }

  // End of a JPP stream: the pending bits followed by 0-bits as one last byte, never stuffed.
  // Returns the number of bytes written (0 or 1).
  int FlushBitsJpp() {
    int written = 0;
    if (bitCount > 0 && !overflow) {
      PutByte(static_cast<uint8_t>(bitBuffer >> 16));
      written = overflow ? 0 : 1;
    }
    bitBuffer = 0;
    bitCount = 0;
    return written;
  }

  void PutByte(uint8_t byte) {
    if (outCursor == outEnd) {
      overflow = true;
      return;
    }
    *outCursor++ = byte;
  }
};

}  // namespace orvo
