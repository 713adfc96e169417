// Baseline sequential Huffman coding of one quantized 8 x 8 block (T.81 F.1.2).
#pragma once

#include <cstdint>

#include "codec/BitWriter.h"
#include "codec/Tables.h"

namespace orvo {

// Most bits one block can take with the Annex K tables: a DC code of at most 11 bits with at most
// 11 extra bits, then per AC position at most a 16-bit code and 10 extra bits (a zero costs less:
// an 11-bit zero-run code per 16 zeros, or one end-of-block code).
inline constexpr int kMaxBitsPerBlock = (11 + 11) + 63 * (16 + 10);

// Codes one block (natural order, read in zig-zag order) with the given DC and AC tables and DC
// predictor. Fails, and stops at once, when a symbol it needs has no code: a DC category above
// 11 or an AC size of 11 or more with these tables. The bits appended so far stay, and the
// predictor keeps its new value.
bool EncodeBlock(const int32_t* block, const HuffEncodeTable& dcTable, const HuffEncodeTable& acTable, int32_t& dcPred,
                 CBitWriter& writer);

}  // namespace orvo
