// The vector encoder and decoder, one stage per file beside the reference file it mirrors. Each
// build (FastSse2.cpp, FastAvx2.cpp) includes this file inside its own namespace; everything here
// has internal linkage or lives in that namespace, so the builds never share a function. Every
// stage computes exactly what the reference code computes.

#if !defined(LUMATRA_FAST_PORTABLE)
// 32-bit lanes known to fit 16 bits, narrowed: the saturating pack, which then saturates nothing
// (the portable build narrows without the clamps it would have to emulate).
namespace {
inline __m128i PackFitting32(__m128i a, __m128i b) { return _mm_packs_epi32(a, b); }
}  // namespace
#endif

// Encoding: pixels converted to 16-bit Y, Cb and Cr rows, the scaled forward DCT in 16-bit lanes,
// quantization by reciprocal multiplication, coding with a 64-bit bit accumulator.
#include "codec/BitWriterFast.inl"
#include "codec/ColorConvertFast.inl"
#include "codec/ForwardDctFast.inl"
#include "codec/HuffmanEncoderFast.inl"
#include "codec/QuantizeFast.inl"
#include "codec/ScanEncoderFast.inl"

// Decoding: Huffman symbols through look-ups on a 64-bit bit reservoir, the dequantizing inverse
// DCT in 32-bit lanes, YCbCr to BGR in 16-bit lanes written straight into the bitmap's rows.
#include "codec/BitReaderFast.inl"
#include "codec/ColorOutputFast.inl"
#include "codec/HuffmanDecoderFast.inl"
#include "codec/InverseDctFast.inl"
#include "codec/ScanDecoderFast.inl"
