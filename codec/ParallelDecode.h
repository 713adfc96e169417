// The decoders' vector code on several threads at once, pixel for pixel the decode of one thread.
//
// Scans without restart intervals:
// A JPEG scan first loses its stuffing (ScanBits.h), so that every bit of it can be a starting
// point; a JPP scan is such a string already. The strip-start finder (StripStartFinder.h) tells
// where each strip of MCU rows begins and with which DC predictors; then the strips are decoded at
// once, each by the vector code from its own start, into their own rows of the bitmap.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/CodecPath.h"
#include "codec/DecodedRows.h"
#include "codec/FastCodec.h"

namespace orvo {

class CThreadPool;

// prototype: a job of the decoder's tables, picture size, MCU layout, bitmap and row order, for
// the whole scan; its reader, rows and predictors are set here per strip. data: the first
// entropy-coded byte, length bytes to the end of the input. On success *inputCut tells whether the
// picture needed data the input did not hold (as one thread finds it). False when it did not
// decode: the path has no vector code here, the picture is too small to gain from threads, or
// memory is short; one thread then decodes it. The threads are `pool`'s. Each strip's rows are
// told to `told` as the strip is done, from the thread that decoded it.
bool ParallelDecodeScan(CodecPath path, const FastDecodeJob& prototype, const uint8_t* data, size_t length, int threads,
                        CThreadPool& pool, bool* inputCut, const DecodedRowsHook& told = {});

// The same for a JPEG scan with restart intervals of `restartInterval` MCUs: groups of whole
// intervals decoded at once, each interval from its own data (RestartIntervals.h). False when it
// did not decode: as above, or the markers are not the plain sequence (lost, repeated or out of
// turn); one thread then decodes it and places the intervals by its resynchronisation rules.
bool ParallelDecodeRestartScan(CodecPath path, const FastDecodeJob& prototype, int restartInterval, const uint8_t* data,
                               size_t length, int threads, CThreadPool& pool, bool* inputCut);

}  // namespace orvo
