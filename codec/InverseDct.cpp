// Dequantization and the Arai-Agui-Nakajima scaled inverse DCT, and the clamp table its output
// and the colour conversion read.

#include "codec/DecoderCore.h"

namespace orvo {

void CDecoderCore::BuildRangeLimitTable() {
  // 0..255: 0 (clamp below 0); 256..511: 0..255; 512..895: 255 (clamp above 255); 896..1279: 0 and
  // 1280..1407: 0..127, the wrapped negative half that the inverse DCT's 10-bit index reaches.
  for (int p = 0; p < 256; ++p) rangeLimit[p] = 0;
  for (int p = 256; p < 512; ++p) rangeLimit[p] = static_cast<uint8_t>(p - 256);
  for (int p = 512; p < 896; ++p) rangeLimit[p] = 255;
  for (int p = 896; p < 1280; ++p) rangeLimit[p] = 0;
  for (int p = 1280; p < 1408; ++p) rangeLimit[p] = static_cast<uint8_t>(p - 1280);
}

void CDecoderCore::BuildDequantTable(uint16_t (&table)[64]) {
  // step * s(row) * s(column) * 4, rounded: the AAN inverse DCT wants its input prescaled by its
  // factors, and two extra fraction bits ride through both passes.
  for (int i = 0; i < 64; ++i) {
    table[i] = static_cast<uint16_t>((static_cast<int32_t>(table[i]) * AanScale[i] + 2048) >> 12);
  }
}

namespace {

// AAN constants, 8 fraction bits.
constexpr int32_t kFix1_414213562 = 362;  // sqrt(2)
constexpr int32_t kFix1_847759065 = 473;
constexpr int32_t kFix1_082392200 = 277;
constexpr int32_t kFixM2_613125930 = -669;

// The transform is defined on 32-bit integers. It is computed here in 64 bits so that damaged
// data (coefficients and steps at their extremes) cannot overflow; the output reads only bits 5..14
// of each final sum, and through the one multiplication per pass those depend only on bits that
// 32-bit and 64-bit arithmetic agree on, so the samples are the same.
using Wide = int64_t;

// (v * k) >> 8, flooring, no rounding term.
inline Wide Mul(Wide v, int32_t k) { return (v * k) >> 8; }

}  // namespace

void CDecoderCore::InverseDct(const int16_t (&coefficients)[64], uint8_t* out, int blockIndex) const {
  const uint16_t* q = blockIndex < blocksPerMcu - 2 ? lumDequant : chromDequant;
  // out(v): the shift removes the two fraction bits and the factor 8 of the two passes, the
  // offset 384 (= 256 + 128) the level shift; the 10-bit mask folds anything far out of range.
  const auto output = [this](Wide v) { return rangeLimit[384 + ((v >> 5) & 1023)]; };
  Wide workspace[64];

  // Columns, dequantizing on the way in.
  for (int c = 0; c < 8; ++c) {
    const int16_t* C = coefficients + c;
    const uint16_t* Q = q + c;
    Wide* ws = workspace + c;
    if (C[8] == 0 && C[16] == 0 && C[24] == 0 && C[32] == 0 && C[40] == 0 && C[48] == 0 && C[56] == 0) {
      const Wide dc = Wide{C[0]} * Q[0];
      for (int r = 0; r < 8; ++r) ws[8 * r] = dc;
      continue;
    }
    // Even part.
    const Wide t0 = Wide{C[0]} * Q[0];
    const Wide t1 = Wide{C[16]} * Q[16];
    const Wide t2 = Wide{C[32]} * Q[32];
    const Wide t3 = Wide{C[48]} * Q[48];
    const Wide t10 = t0 + t2;
    const Wide t11 = t0 - t2;
    const Wide t13 = t1 + t3;
    const Wide t12 = Mul(t1 - t3, kFix1_414213562) - t13;
    const Wide e0 = t10 + t13;
    const Wide e3 = t10 - t13;
    const Wide e1 = t11 + t12;
    const Wide e2 = t11 - t12;
    // Odd part.
    const Wide t4 = Wide{C[8]} * Q[8];
    const Wide t5 = Wide{C[24]} * Q[24];
    const Wide t6 = Wide{C[40]} * Q[40];
    const Wide t7 = Wide{C[56]} * Q[56];
    const Wide z13 = t6 + t5;
    const Wide z10 = t6 - t5;
    const Wide z11 = t4 + t7;
    const Wide z12 = t4 - t7;
    const Wide o7 = z11 + z13;
    const Wide o11 = Mul(z11 - z13, kFix1_414213562);
    const Wide z5 = Mul(z10 + z12, kFix1_847759065);
    const Wide o10 = Mul(z12, kFix1_082392200) - z5;
    const Wide o12 = Mul(z10, kFixM2_613125930) + z5;
    const Wide o6 = o12 - o7;
    const Wide o5 = o11 - o6;
    const Wide o4 = o10 + o5;
    ws[0] = e0 + o7;
    ws[8] = e1 + o6;
    ws[16] = e2 + o5;
    ws[24] = e3 - o4;
    ws[32] = e3 + o4;
    ws[40] = e2 - o5;
    ws[48] = e1 - o6;
    ws[56] = e0 - o7;
  }

  // Rows, into the samples.
  for (int r = 0; r < 8; ++r) {
    const Wide* w = workspace + 8 * r;
    uint8_t* row = out + 8 * r;
    if (w[1] == 0 && w[2] == 0 && w[3] == 0 && w[4] == 0 && w[5] == 0 && w[6] == 0 && w[7] == 0) {
      const uint8_t dc = output(w[0]);
      for (int c = 0; c < 8; ++c) row[c] = dc;
      continue;
    }
    const Wide t10 = w[0] + w[4];
    const Wide t11 = w[0] - w[4];
    const Wide t13 = w[2] + w[6];
    const Wide t12 = Mul(w[2] - w[6], kFix1_414213562) - t13;
    const Wide e0 = t10 + t13;
    const Wide e3 = t10 - t13;
    const Wide e1 = t11 + t12;
    const Wide e2 = t11 - t12;
    const Wide z13 = w[5] + w[3];
    const Wide z10 = w[5] - w[3];
    const Wide z11 = w[1] + w[7];
    const Wide z12 = w[1] - w[7];
    const Wide o7 = z11 + z13;
    const Wide o11 = Mul(z11 - z13, kFix1_414213562);
    const Wide z5 = Mul(z10 + z12, kFix1_847759065);
    const Wide o10 = Mul(z12, kFix1_082392200) - z5;
    const Wide o12 = Mul(z10, kFixM2_613125930) + z5;
    const Wide o6 = o12 - o7;
    const Wide o5 = o11 - o6;
    const Wide o4 = o10 + o5;
    row[0] = output(e0 + o7);
    row[1] = output(e1 + o6);
    row[2] = output(e2 + o5);
    row[3] = output(e3 - o4);
    row[4] = output(e3 + o4);
    row[5] = output(e2 - o5);
    row[6] = output(e1 - o6);
    row[7] = output(e0 - o7);
  }
}

}  // namespace orvo
