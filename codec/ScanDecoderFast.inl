// The vector decoders' MCU loop (the reference: ScanDecoder.cpp): per MCU the blocks decoded,
// transformed and converted, the rows written straight into the bitmap's rows.

void DecodeScan(FastDecodeJob& job) {
  HuffLookup dcLum, acLum, dcChrom, acChrom;
  BuildHuffLookup(*job.dcLum, dcLum);
  BuildHuffLookup(*job.acLum, acLum);
  BuildHuffLookup(*job.dcChrom, dcChrom);
  BuildHuffLookup(*job.acChrom, acChrom);
  FastAcTable acLumFast, acChromFast;
  BuildFastAcTable(acLum, acLumFast);
  BuildFastAcTable(acChrom, acChromFast);
  FastDcTable dcLumFast, dcChromFast;
  BuildFastDcTable(dcLum, dcLumFast);
  BuildFastDcTable(dcChrom, dcChromFast);
  CFastBitReader reader(*job.reader, job.jpeg);
  int32_t* const predictor = job.dcPred;

  const int n = job.mcuSize;
  const int blocks = n == 16 ? 6 : 3;
  const int mcusAcross = (job.width + n - 1) / n;
  const size_t stride = static_cast<size_t>((3 * job.width + 3) / 4) * 4;
  alignas(32) int16_t coefficients[6][64];
  alignas(32) uint8_t samples[6][64];
  alignas(16) uint8_t pixels[16 * 48 + 16];
  ChromaTerms terms;
  std::memset(coefficients, 0, sizeof coefficients);
  const WideMultipliers lumMultipliers(job.lumDequant), chromMultipliers(job.chromDequant);

  const bool restarts = job.restartInterval != 0;
  int restartsToGo = job.restartsToGo;
  for (int r = job.firstRow; r < job.lastRow; ++r) {
    const int rows = job.height - r * n < n ? job.height - r * n : n;
    const int firstColumn = r == job.firstRow ? job.firstColumn : 0;
    const int endColumn = r == job.lastRow - 1 && job.endColumn > 0 ? job.endColumn : mcusAcross;
    for (int c = firstColumn; c < endColumn; ++c) {
      if (restarts) {
        if (restartsToGo == 0) {
          // T.81 F.2.2.5 / E.2.4: the next interval, from its own data and predictors 0.
          const FastInterval& interval = job.intervals[job.nextInterval++];
          FastReaderState fresh;
          fresh.cursor = interval.begin;
          fresh.end = interval.end;
          reader = CFastBitReader(fresh, job.jpeg);
          predictor[0] = predictor[1] = predictor[2] = 0;
          restartsToGo = job.restartInterval;
        }
        --restartsToGo;
      }
      // Once the interval's data has run out its MCUs have no coefficients (0 on entry).
      const bool lost = reader.Lost();
      for (int b = 0; b < blocks; ++b) {
        const bool luma = b < blocks - 2;
        const WideMultipliers& multipliers = luma ? lumMultipliers : chromMultipliers;
        const uint32_t written =
            lost ? 0
                 : DecodeBlockFast(coefficients[b], luma ? dcLum : dcChrom, luma ? dcLumFast : dcChromFast,
                                   luma ? acLum : acChrom, luma ? acLumFast : acChromFast,
                                   predictor[luma ? 0 : b - blocks + 3], reader);
        if ((written & 0x24) == 0 && written != 0) {
          InverseDct4x4(coefficients[b], multipliers, samples[b]);
          for (int i = 0; i < 32; i += 8) std::memset(coefficients[b] + i, 0, 8);
        } else if (written != 0) {
          InverseDctFast(coefficients[b], multipliers, samples[b]);
          for (int i = 0; i < 64; i += 8) {
            _mm_store_si128(reinterpret_cast<__m128i*>(coefficients[b] + i), _mm_setzero_si128());
          }
        } else {
          InverseDctDcOnly(coefficients[b][0], static_cast<uint16_t>(multipliers.m[0]), samples[b]);
          coefficients[b][0] = 0;
        }
      }
      const int columns = job.width - c * n < n ? job.width - c * n : n;
      // Memory row of picture (stream) row y.
      const auto target = [&](int y) {
        const int memoryRow = job.topDown ? y : job.height - 1 - y;
        return job.pixelRows + static_cast<size_t>(memoryRow) * stride + static_cast<size_t>(3 * c * n);
      };
      if (n == 16) {
        ComputeChromaTerms(samples[4], samples[5], terms);
        // Rows go straight into the bitmap when the MCU lies inside it: the stores write the 48
        // bytes of their row and no more.
        const bool whole = rows == 16 && columns == 16;
#if defined(__AVX2__)
        for (int i = 0; i < 16; i += 2) {
          if (!whole && i >= rows) break;
          const uint8_t* y = samples[2 * (i >> 3)] + 8 * (i & 7);
          const int t = 4 * i;
          uint8_t* out0 = whole ? target(r * n + i) : pixels + 48 * i;
          uint8_t* out1 = whole ? target(r * n + i + 1) : pixels + 48 * (i + 1);
          StoreRowPair(y, y + 64, terms.blue + t, terms.green + t, terms.red + t, out0, out1);
          if (!whole) {
            std::memcpy(target(r * n + i), out0, static_cast<size_t>(3 * columns));
            if (i + 1 < rows) std::memcpy(target(r * n + i + 1), out1, static_cast<size_t>(3 * columns));
          }
        }
#else
        for (int i = 0; i < 16; ++i) {
          if (!whole && i >= rows) break;
          const uint8_t* y = samples[2 * (i >> 3)] + 8 * (i & 7);
          const int t = 8 * (i >> 1);
          uint8_t* out = whole ? target(r * n + i) : pixels + 48 * i;
          StoreRow16(y, y + 64, terms.blue + t, terms.green + t, terms.red + t, out);
          if (!whole) std::memcpy(target(r * n + i), out, static_cast<size_t>(3 * columns));
        }
#endif
      } else {
        // 8 x 8 MCUs of Y, Cb, Cr: one chroma sample per pixel.
        for (int i = 0; i < rows; ++i) {
          uint8_t* out = target(r * n + i);
          for (int j = 0; j < columns; ++j) {
            const int y = samples[0][8 * i + j];
            const int x = samples[1][8 * i + j] - 128;
            const int z = samples[2][8 * i + j] - 128;
            out[3 * j] = Saturate(y + ((x * CbToBStep + 32768) >> 16));
            out[3 * j + 1] = Saturate(y + ((x * CbToGStep + 32768 + z * CrToGStep) >> 16));
            out[3 * j + 2] = Saturate(y + ((z * CrToRStep + 32768) >> 16));
          }
        }
      }
    }
  }
  job.restartsToGo = restartsToGo;
  reader.SaveTo(*job.reader);
}
