#include "codec/ScanWalker.h"

#include <cstring>

namespace {

void BuildSymbols(const HuffDecodeTable& table, CWalkTables::Symbols& symbols) {
  // The decoders' answer within 9 bits: the 8-bit look-ahead, or a 9-bit code of Figure F.16.
  symbols.table = &table;
  for (int w = 0; w < 512; ++w) {
    const int first8 = w >> 1;
    if (table.lookNbits[first8] != 0) {
      symbols.look[w] = static_cast<uint16_t>((table.lookNbits[first8] << 8) | table.lookSym[first8]);
    } else if (w <= table.maxCode[9] && w >= table.minCode[9]) {
      symbols.look[w] = static_cast<uint16_t>((9 << 8) | table.huffVal[table.valPtr[9] + w - table.minCode[9]]);
    } else {
      symbols.look[w] = 0;
    }
  }
}

void BuildAcSkips(const CWalkTables::Symbols& symbols, CWalkTables::AcSkips& skips) {
  constexpr int kBits = CWalkTables::kAcBits;
  for (uint32_t w = 0; w < (1u << kBits); ++w) {
    skips.look[w] = 0;
    const uint16_t entry = symbols.look[w >> (kBits - 9)];
    if (entry == 0) continue;
    const int length = entry >> 8;
    const int run = (entry >> 4) & 15;
    const int size = entry & 15;
    if (size == 0 && run != 15) {
      skips.look[w] = static_cast<uint16_t>(CWalkTables::kEndOfBlock | length);
    } else if (length + size <= kBits) {
      // A coefficient after `run` zeros, or ZRL (sixteen zeros): both move k on by run + 1.
      skips.look[w] = static_cast<uint16_t>(((run + 1) << 8) | (length + size));
    }
  }
}

// EXTEND (T.81 Figure F.12) of s magnitude bits; 0 for s = 0.
inline uint32_t Extend(uint32_t r, int s) {
  if (s == 0) return 0;
  return r < static_cast<uint32_t>(ExtendThreshold[s]) ? r + static_cast<uint32_t>(ExtendOffset[s]) : r;
}

}  // namespace

CWalkTables::CWalkTables(const HuffDecodeTable& dcLum, const HuffDecodeTable& acLum, const HuffDecodeTable& dcChrom,
                         const HuffDecodeTable& acChrom, int blocks)
    : blocksPerMcu(blocks) {
  BuildSymbols(dcLum, dc[0]);
  BuildSymbols(dcChrom, dc[1]);
  BuildSymbols(acLum, ac[0]);
  BuildSymbols(acChrom, ac[1]);
  BuildAcSkips(ac[0], acSkips[0]);
  BuildAcSkips(ac[1], acSkips[1]);
}

CScanWalker::CScanWalker(const CWalkTables& tables, const uint8_t* bits, uint64_t byteLength)
    : tables_(tables), data_(bits), length_(byteLength) {}

void CScanWalker::Seek(const McuStart& start) {
  next_ = start.bit >> 3;
  accumulator_ = 0;
  count_ = 0;
  Fill();
  Skip(static_cast<int>(start.bit & 7));
  for (int c = 0; c < 3; ++c) predictor_[c] = start.predictor[c];
}

McuStart CScanWalker::Here() const {
  McuStart here;
  here.bit = 8 * next_ - static_cast<uint64_t>(count_);
  for (int c = 0; c < 3; ++c) here.predictor[c] = predictor_[c];
  return here;
}

void CScanWalker::Fill() {
  // At least 32 bits: one code of up to 17 bits with up to 15 magnitude bits.
  if (count_ >= 32) return;
  if (next_ + 8 <= length_) {
    uint64_t word;
    std::memcpy(&word, data_ + next_, 8);
    word = __builtin_bswap64(word);
    const int take = (63 - count_) >> 3;
    accumulator_ = (accumulator_ << (8 * take)) | (word >> (64 - 8 * take));
    next_ += static_cast<uint64_t>(take);
    count_ += 8 * take;
    return;
  }
  while (count_ <= 56) {
    // Past the end of the string: 0-bits (next_ still counts them, so positions go on).
    const uint64_t byte = next_ < length_ ? data_[next_] : 0;
    ++next_;
    accumulator_ = (accumulator_ << 8) | byte;
    count_ += 8;
  }
}

int CScanWalker::DecodeSymbol(const CWalkTables::Symbols& symbols) {
  Fill();
  const uint16_t entry = symbols.look[Peek(9)];
  if (entry != 0) {
    Skip(entry >> 8);
    return entry & 0xFF;
  }
  // Figure F.16 from 9 bits on; no code of up to 16 bits gives symbol 0 after 17 bits.
  const HuffDecodeTable& table = *symbols.table;
  int length = 9;
  int32_t code = static_cast<int32_t>(Take(9));
  while (code > table.maxCode[length]) {
    code = (code << 1) | static_cast<int32_t>(Take(1));
    ++length;
  }
  if (length > 16) return 0;
  return table.huffVal[table.valPtr[length] + code - table.minCode[length]];
}

void CScanWalker::WalkBlock(int table, uint32_t& predictor) {
  const int s = DecodeSymbol(tables_.dc[table]);
  Fill();
  predictor += Extend(Take(s), s);
  const CWalkTables::AcSkips& skips = tables_.acSkips[table];
  int k = 1;
  while (k < 64) {
    Fill();
    const uint16_t entry = skips.look[Peek(CWalkTables::kAcBits)];
    if (entry != 0) {
      Skip(entry & 0xFF);
      if (entry & CWalkTables::kEndOfBlock) return;
      k += entry >> 8;
      continue;
    }
    const int rs = DecodeSymbol(tables_.ac[table]);
    const int size = rs & 15;
    if (size != 0) {
      Fill();
      Skip(size);
      k += (rs >> 4) + 1;
    } else if ((rs >> 4) == 15) {
      k += 16;
    } else {
      return;
    }
  }
}

void CScanWalker::WalkMcu() {
  const int blocks = tables_.blocksPerMcu;
  for (int b = 0; b < blocks - 2; ++b) WalkBlock(0, predictor_[0]);
  WalkBlock(1, predictor_[1]);
  WalkBlock(1, predictor_[2]);
}
