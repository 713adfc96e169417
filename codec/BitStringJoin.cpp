#include "codec/BitStringJoin.h"

#include <cstring>

namespace orvo {

namespace {

inline uint64_t LoadBigEndian(const uint8_t* p) {
  uint64_t word;
  std::memcpy(&word, p, 8);
  return __builtin_bswap64(word);
}

// True when one of the eight bytes of word is 0xFF.
inline bool HasByteFF(uint64_t word) {
  const uint64_t inverted = ~word;
  return ((inverted - 0x0101010101010101ull) & ~inverted & 0x8080808080808080ull) != 0;
}

}  // namespace

void CBitStringJoiner::Plan(std::vector<CodedBits> strings, bool stuffing) {
  strings_ = std::move(strings);
  stuffing_ = stuffing;
  const size_t n = strings_.size();
  start_.assign(n + 1, 0);
  for (size_t i = 0; i < n; ++i) start_[i + 1] = start_[i] + strings_[i].bits;
  firstByte_.assign(n + 1, 0);
  for (size_t i = 0; i < n; ++i) firstByte_[i] = (start_[i] + 7) / 8;
  firstByte_[n] = (start_[n] + 7) / 8;
  stuffed_.assign(n, 0);
  place_.assign(n + 1, 0);
}

unsigned CBitStringJoiner::JoinedBit(uint64_t position) const {
  // Past the end: the padding of the last byte (T.81 F.1.2.3 pads with 1-bits).
  if (position >= start_.back()) return stuffing_ ? 1u : 0u;
  size_t i = 0;
  while (start_[i + 1] <= position) ++i;
  const uint64_t local = position - start_[i];
  return (strings_[i].bytes[local >> 3] >> (7 - (local & 7))) & 1u;
}

uint8_t CBitStringJoiner::JoinedByte(uint64_t b) const {
  unsigned byte = 0;
  for (int bit = 0; bit < 8; ++bit) byte = (byte << 1) | JoinedBit(8 * b + static_cast<uint64_t>(bit));
  return static_cast<uint8_t>(byte);
}

void CBitStringJoiner::CountStuffing(int i) {
  if (!stuffing_) return;
  const uint64_t first = firstByte_[i];
  const uint64_t last = firstByte_[i + 1];
  // Bytes wholly inside string i are its own bits from `shift` on; the others are joined bit by bit.
  const uint64_t shift = 8 * first - start_[i];
  const uint64_t end = start_[i + 1];
  const uint8_t* const source = strings_[i].bytes;
  uint64_t count = 0;
  uint64_t b = first;
  // Seven whole bytes at a time from one 64-bit load shifted by up to 7 bits.
  while (b + 7 <= last && 8 * (b + 7) <= end) {
    const uint64_t local = 8 * (b - first) + shift;
    const uint64_t word = LoadBigEndian(source + (local >> 3)) << (local & 7);
    // The low byte of word is not one of the seven.
    if (HasByteFF(word & ~uint64_t{0xFF})) {
      for (int k = 0; k < 7; ++k) count += ((word >> (56 - 8 * k)) & 0xFF) == 0xFF;
    }
    b += 7;
  }
  for (; b < last; ++b) {
    if (8 * b + 8 <= end) {
      const uint64_t local = 8 * (b - first) + shift;
      const unsigned byte = ((source[local >> 3] << 8 | source[(local >> 3) + 1]) >> (8 - (local & 7))) & 0xFF;
      count += byte == 0xFF;
    } else {
      count += JoinedByte(b) == 0xFF;
    }
  }
  stuffed_[i] = count;
}

size_t CBitStringJoiner::Place() {
  const size_t n = strings_.size();
  for (size_t i = 0; i < n; ++i) place_[i + 1] = place_[i] + (firstByte_[i + 1] - firstByte_[i]) + stuffed_[i];
  return static_cast<size_t>(place_[n]);
}

void CBitStringJoiner::Write(int i, uint8_t* output) const {
  const uint64_t first = firstByte_[i];
  const uint64_t last = firstByte_[i + 1];
  const uint64_t shift = 8 * first - start_[i];
  const uint64_t end = start_[i + 1];
  const uint8_t* const source = strings_[i].bytes;
  uint8_t* out = output + place_[i];
  uint8_t* const outEnd = output + place_[i + 1];
  uint64_t b = first;
  // Seven bytes at a time while they and an eight-byte store stay inside this string's bytes.
  while (b + 7 <= last && 8 * (b + 7) <= end && outEnd - out >= 8) {
    const uint64_t local = 8 * (b - first) + shift;
    const uint64_t word = LoadBigEndian(source + (local >> 3)) << (local & 7);
    if (!stuffing_ || !HasByteFF(word & ~uint64_t{0xFF})) {
      const uint64_t bigEndian = __builtin_bswap64(word);
      std::memcpy(out, &bigEndian, 8);
      out += 7;
    } else {
      for (int k = 0; k < 7; ++k) {
        const uint8_t byte = static_cast<uint8_t>(word >> (56 - 8 * k));
        *out++ = byte;
        if (byte == 0xFF) *out++ = 0x00;
      }
    }
    b += 7;
  }
  for (; b < last; ++b) {
    uint8_t byte;
    if (8 * b + 8 <= end) {
      const uint64_t local = 8 * (b - first) + shift;
      byte = static_cast<uint8_t>(((source[local >> 3] << 8 | source[(local >> 3) + 1]) >> (8 - (local & 7))) & 0xFF);
    } else {
      byte = JoinedByte(b);
    }
    *out++ = byte;
    if (stuffing_ && byte == 0xFF) *out++ = 0x00;
  }
}

}  // namespace orvo
