// The encoders' scan coded by several threads at once, byte for byte the scan of one thread.
//
// The picture is cut into strips of MCU rows (StripPlan.h). Each strip is converted, transformed,
// quantized and Huffman coded on its own into a bit string of its own, starting from the DC
// predictors the one-thread coder holds there: the quantized DC coefficients of the last MCU of
// the row above, which are found without coding that row, since the DC term of the forward DCT
// is the plain sum of a block's samples. The strings are then joined at their bit offsets with
// the stuffing and padding of one coder (BitStringJoin.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/EncoderCore.h"

namespace orvo {

class CThreadPool;

// Codes the scan of `core`'s tables and codec path into [out, end) on up to `threads` threads of `pool`,
// JPEG (stuffed, padded with 1-bits) or JPP, and sets *written after the last coded byte. False
// when it did not: the picture is too small to gain from threads, a block cannot be coded, the
// segment does not fit or memory for the strips is short. The caller then codes the scan on one
// thread, which gives the result and the partial output of one thread.
bool ParallelEncodeScan(const CEncoderCore& core, const ScanSource& source, bool jpeg, int threads, CThreadPool& pool,
                        uint8_t* out, uint8_t* end, uint8_t** written);

}  // namespace orvo
