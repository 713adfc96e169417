#include "codec/ScanWalker.h"

#include <cstring>

namespace orvo {

namespace {

void BuildAcRuns(const CWalkTables::Symbols& symbols, CWalkTables::AcRuns& runs) {
  constexpr int kBits = CWalkTables::kRunBits;
  for (uint32_t w = 0; w < (1u << kBits); ++w) {
    int taken = 0;
    int need = 0;
    bool endOfBlock = false;
    while (!endOfBlock) {
      // A code of up to 9 bits whose length fits in the bits left is the decoders' code whatever
      // follows the window, so the window is read with 0-bits after its end.
      const int left = kBits - taken;
      const uint32_t next9 = left >= 9 ? (w >> (left - 9)) & 511 : (w << (9 - left)) & 511;
      const uint16_t entry = symbols.look[next9];
      const int length = entry >> 8;
      if (entry == 0 || length > left) break;
      const int run = (entry >> 4) & 15;
      const int size = entry & 15;
      const bool last = size == 0 && run != 15;
      // A coefficient after `run` zeros moves k on by run + 1; ZRL (F.2.2.2) by sixteen.
      const int advance = last ? 1 : (size == 0 ? 16 : run + 1);
      if (length + size > left || need + advance > 64) break;
      taken += length + size;
      need += advance;
      endOfBlock = last;
      if (need >= 63) break;  // k starts at 1: no block goes further
    }
    runs.look[w] = taken == 0 ? static_cast<uint16_t>(127 << CWalkTables::kRunNeedShift)
                              : static_cast<uint16_t>((need << CWalkTables::kRunNeedShift) |
                                                      (endOfBlock ? CWalkTables::kRunEndOfBlock : 0) | taken);
  }
}

}  // namespace

CWalkTables::CWalkTables(const HuffDecodeTable& dcLum, const HuffDecodeTable& acLum, const HuffDecodeTable& dcChrom,
                         const HuffDecodeTable& acChrom, int blocks)
    : blocksPerMcu(blocks) {
  BuildHuffLookup(dcLum, dc[0]);
  BuildHuffLookup(dcChrom, dc[1]);
  BuildHuffLookup(acLum, ac[0]);
  BuildHuffLookup(acChrom, ac[1]);
  BuildAcRuns(ac[0], acRuns[0]);
  BuildAcRuns(ac[1], acRuns[1]);
}

CScanWalker::CScanWalker(const CWalkTables& tables, const uint8_t* bits, uint64_t byteLength)
    : tables_(tables), data_(bits), length_(byteLength) {}

void CScanWalker::Seek(const McuStart& start) {
  bits_ = {0, 0, start.bit >> 3};
  Refill(bits_);
  const int skip = static_cast<int>(start.bit & 7);
  bits_.buffer <<= skip;
  bits_.count -= skip;
  for (int c = 0; c < 3; ++c) predictor_[c] = start.predictor[c];
}

McuStart CScanWalker::Here() const {
  McuStart here;
  here.bit = 8 * bits_.next - static_cast<uint64_t>(bits_.count);
  for (int c = 0; c < 3; ++c) here.predictor[c] = predictor_[c];
  return here;
}

inline void CScanWalker::Refill(Bits& b) const {
  // Tops the buffer up to 56 bits or more: one code of up to 16 bits with up to 16 magnitude bits
  // always fits after it.
  if (b.next + 8 <= length_) [[likely]] {
    uint64_t word;
    std::memcpy(&word, data_ + b.next, 8);
    word = __builtin_bswap64(word);
    b.buffer |= word >> b.count;
    b.next += static_cast<uint64_t>((63 - b.count) >> 3);
    b.count |= 56;
    return;
  }
  while (b.count <= 56) {
    // Past the end of the string: 0-bits (next still counts them, so positions go on).
    const uint64_t byte = b.next < length_ ? data_[b.next] : 0;
    ++b.next;
    b.buffer |= byte << (56 - b.count);
    b.count += 8;
  }
}

namespace {

// Takes n (0..16) bits of the buffer.
inline uint32_t Take(uint64_t& buffer, int& count, int n) {
  const uint32_t value = n == 0 ? 0 : static_cast<uint32_t>(buffer >> (64 - n));
  buffer <<= n;
  count -= n;
  return value;
}

// The walker's bits as the shared symbol decode reads them.
struct WalkBits {
  uint64_t& buffer;
  int& count;
  uint32_t Peek(int n) const { return static_cast<uint32_t>(buffer >> (64 - n)); }
  void Skip(int n) {
    buffer <<= n;
    count -= n;
  }
  uint32_t Take(int n) { return orvo::Take(buffer, count, n); }
};

// The symbol of the next code (the buffer holds at least 17 bits).
inline int NextSymbol(const CWalkTables::Symbols& symbols, uint64_t& buffer, int& count) {
  WalkBits bits{buffer, count};
  return DecodeLookupSymbol(symbols, bits);
}

}  // namespace

void CScanWalker::WalkMcu() {
  // One loop over the blocks, so that the bits stay in registers throughout.
  uint64_t buffer = bits_.buffer;
  int count = bits_.count;
  uint64_t next = bits_.next;
  uint32_t predictor[3] = {predictor_[0], predictor_[1], predictor_[2]};
  const auto refill = [&] {
    Bits b = {buffer, count, next};
    Refill(b);
    buffer = b.buffer;
    count = b.count;
    next = b.next;
  };
  const int blocks = tables_.blocksPerMcu;
  for (int i = 0; i < blocks; ++i) {
    const int table = i < blocks - 2 ? 0 : 1;
    refill();
    const int s = NextSymbol(tables_.dc[table], buffer, count);
    // A DC category above 15 (damaged tables pass none) takes its bits as the decoders do.
    predictor[i < blocks - 2 ? 0 : i - blocks + 3] += static_cast<uint32_t>(ExtendMagnitude(Take(buffer, count, s), s));
    const CWalkTables::AcRuns& runs = tables_.acRuns[table];
    int k = 1;
    while (k < 64) {
      refill();
      const uint32_t run = runs.look[buffer >> (64 - CWalkTables::kRunBits)];
      const int need = static_cast<int>(run >> CWalkTables::kRunNeedShift);
      if (k + need <= 64) {
        // need <= 64 only with 1..12 bits taken.
        buffer <<= run & 15;
        count -= static_cast<int>(run & 15);
        if (run & CWalkTables::kRunEndOfBlock) break;
        k += need;
        continue;
      }
      // One code at a time: a long code, magnitude bits past the window, or the block's last codes.
      const int rs = NextSymbol(tables_.ac[table], buffer, count);
      const int size = rs & 15;
      if (size != 0) {
        refill();
        Take(buffer, count, size);
        k += (rs >> 4) + 1;
      } else if ((rs >> 4) == 15) {
        k += 16;
      } else {
        break;
      }
    }
  }
  bits_ = {buffer, count, next};
  for (int c = 0; c < 3; ++c) predictor_[c] = predictor[c];
}

}  // namespace orvo
