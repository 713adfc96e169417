// The vector encoders' MCU loop (the reference: ScanEncoder.cpp): per MCU the pixels converted,
// each block transformed, quantized and coded.

namespace {

// Most bytes one MCU can produce: six blocks of kMaxBitsPerBlock bits, every byte stuffed, and the
// 32 bits an accumulator may still hold.
constexpr ptrdiff_t kMaxMcuBytes = 2 * (6 * kMaxBitsPerBlock / 8 + 8) + 16;

}  // namespace

bool EncodeScan(FastEncodeJob& job) {
  QuantVectors lum, chrom;
  BuildQuantVectors(job.lumDivisor, lum);
  BuildQuantVectors(job.chromDivisor, chrom);
  const ZigzagMaskTables& masks = ZigzagMasks();
  PackedCodes dcLum, acLum, dcChrom, acChrom;
  PackCodes(*job.dcLum, dcLum);
  PackCodes(*job.acLum, acLum);
  PackCodes(*job.dcChrom, dcChrom);
  PackCodes(*job.acChrom, acChrom);
  CFastBitWriter writer(job.out, job.end, job.jpeg, job.bitBuffer, job.bitCount);
  int32_t* const predictor = job.dcPred;
  const int mcuColumns = (job.width + 15) / 16;
  alignas(16) uint8_t gathered[kMcuPixelBytes + 16];
#if defined(__AVX2__)
  McuPairs pairs;
#else
  McuBlocks blocks;
#endif
  alignas(16) int16_t quantized[6][64];
  for (int m = job.firstRow; m < job.lastRow; ++m) {
    const bool fullRows = 16 * m + 16 <= job.height;
    for (int n = 0; n < mcuColumns; ++n) {
      const uint8_t* pixels;
      ptrdiff_t pitch;
      if (fullRows && 16 * n + 16 <= job.width) {
        pixels = job.row0 + static_cast<ptrdiff_t>(16 * m) * job.stride + 48 * static_cast<ptrdiff_t>(n);
        pitch = job.stride;
      } else {
        GatherMcu(job.row0, job.stride, job.width, job.height, m, n, gathered);
        pixels = gathered;
        pitch = kMcuPitch;
      }
      writer.CheckRoom(kMaxMcuBytes);
      uint8_t* const mcuStart = writer.cursor();
#if defined(__AVX2__)
      ConvertMcuPairs(pixels, pitch, pairs);
      DctQuantizePair(pairs.rows[0], lum, quantized[0], quantized[1]);
      DctQuantizePair(pairs.rows[1], lum, quantized[2], quantized[3]);
      DctQuantizePair(pairs.rows[2], chrom, quantized[4], quantized[5]);
#else
      ConvertMcu16(pixels, pitch, blocks);
      for (int b = 0; b < 6; ++b) {
        ForwardDct16(blocks.rows[b]);
        Quantize16(blocks.rows[b], b < 4 ? lum : chrom);
        for (int row = 0; row < 8; ++row) {
          _mm_store_si128(reinterpret_cast<__m128i*>(quantized[b] + 8 * row), blocks.rows[b][row]);
        }
      }
#endif
      for (int b = 0; b < 6; ++b) {
        const bool luma = b < 4;
        if (!EncodeBlock16(quantized[b], luma ? dcLum : dcChrom, luma ? acLum : acChrom, predictor[luma ? 0 : b - 3],
                           writer, masks)) {
          return false;
        }
      }
      writer.StuffSince(mcuStart);
      if (writer.overflow()) return false;
    }
  }
  job.bitBuffer = writer.PendingBits();
  job.bitCount = writer.PendingCount();
  job.out = writer.cursor();
  return true;
}
