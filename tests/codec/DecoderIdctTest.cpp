// Clamp table, dequantization multipliers, inverse DCT and colour conversion.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "DecoderSupport.h"

using namespace orvo;

namespace {

using dectest::Bytes;
using dectest::JppProbe;

// T.81 Tables K.1 and K.2, natural order, as the standard prints them.
constexpr int kAnnexKLuminance[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                      14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                      18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                      49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr int kAnnexKChrominance[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                                        24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                                        99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                        99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// The scaled inverse DCT's factor of coefficient (u, v) in 1/16384: a(u) a(v), with a(0) = 1 and
// a(k) = sqrt(2) cos(k pi / 16), worked out here in floating point.
long AanFactor(int index) {
  const double pi = std::acos(-1.0);
  const auto a = [pi](int k) { return k == 0 ? 1.0 : std::sqrt(2.0) * std::cos(k * pi / 16.0); };
  return std::lround(16384.0 * a(index / 8) * a(index % 8));
}

// A decoder with its tables built (quality 50, 16 x 16 layout).
JppProbe& Ready(JppProbe& probe) {
  EXPECT_TRUE(probe.Start({0x10, 0x00, 0x10, 0x00, 0x32, 0x00}));
  return probe;
}

TEST(DecoderTables, RangeLimitTable) {
  JppProbe probe;
  Ready(probe);
  const struct {
    int position, value;
  } cases[] = {{0, 0},     {255, 0}, {256, 0},  {300, 44}, {511, 255},  {512, 255},
               {895, 255}, {896, 0}, {1279, 0}, {1280, 0}, {1407, 127}, {1343, 63}};
  for (const auto& c : cases) EXPECT_EQ(probe.rangeLimitAt(c.position), c.value) << "position " << c.position;
}

TEST(DecoderTables, YccTablesEndsAndCentre) {
  JppProbe probe;
  Ready(probe);
  EXPECT_EQ(probe.crToR[0], -179);
  EXPECT_EQ(probe.crToR[255], 178);
  EXPECT_EQ(probe.cbToB[0], -227);
  EXPECT_EQ(probe.cbToB[255], 225);
  EXPECT_EQ(probe.crToR[128], 0);
  EXPECT_EQ(probe.crToG[128], 0);
  EXPECT_EQ(probe.cbToG[128], 32768);
  EXPECT_EQ(probe.crToG[0], 5990656);     // 0.71414 (46802 / 65536) times 128
  EXPECT_EQ(probe.cbToG[255], -2831590);  // -0.34414 (22554 / 65536) times 127, and the rounding half
}

TEST(DecoderTables, DequantMultipliers) {
  uint16_t table[64];
  for (uint16_t& v : table) v = 1;
  table[0] = 16;
  table[9] = 255;
  CDecoderCore::BuildDequantTable(table);
  EXPECT_EQ(table[0], 64);    // 16 * 16384 / 4096
  EXPECT_EQ(table[63], 0);    // (1247 + 2048) >> 12: coefficient 63 then counts for nothing
  EXPECT_EQ(table[9], 1962);  // (255 * 31521 + 2048) >> 12, the largest multiplier
  EXPECT_EQ(table[1], 6);     // (22725 + 2048) >> 12
}

TEST(DecoderTables, JppQualityGivesTheEncodersScaledValues) {
  // Quality 50: the Annex K tables themselves, as multipliers.
  JppProbe probe;
  Ready(probe);
  EXPECT_EQ(probe.scale, 100);
  for (int i = 0; i < 64; ++i) {
    // The step times the factor over 4096, rounded to the nearest integer.
    EXPECT_EQ(probe.lumDequant[i], (kAnnexKLuminance[i] * AanFactor(i) + 2048) >> 12) << i;
    EXPECT_EQ(probe.chromDequant[i], (kAnnexKChrominance[i] * AanFactor(i) + 2048) >> 12) << i;
  }
}

TEST(DecoderIdct, DcOnlyBlockGivesOneValue) {
  JppProbe probe;
  Ready(probe);
  for (int i = 0; i < 64; ++i) probe.lumDequant[i] = 1;
  // out(v) = rangeLimit[384 + ((v >> 5) & 1023)] with v = D * Q: d = v >> 5 from -128 to 127 gives
  // d + 128; 128..511 gives 255; -512..-129 gives 0; 512 wraps to 0.
  const struct {
    int d, sample;
  } cases[] = {{0, 128},   {-128, 0}, {127, 255}, {-1, 127}, {128, 255},
               {511, 255}, {-129, 0}, {-512, 0},  {512, 0},  {1023, 127}};
  for (const auto& c : cases) {
    int16_t block[64] = {};
    block[0] = static_cast<int16_t>(32 * c.d);
    uint8_t out[64];
    probe.InverseDct(block, out, 0);
    for (int k = 0; k < 64; ++k) ASSERT_EQ(out[k], c.sample) << "d = " << c.d << " sample " << k;
  }
  // A real multiplier: DC 5 with step 16 (multiplier 64): 320 >> 5 = 10, so 138 everywhere.
  probe.lumDequant[0] = 64;
  int16_t block[64] = {};
  block[0] = 5;
  uint8_t out[64];
  probe.InverseDct(block, out, 0);
  for (int k = 0; k < 64; ++k) ASSERT_EQ(out[k], 138);
}

TEST(DecoderIdct, BlockIndexChoosesTheMultipliers) {
  // 16 x 16 layout: blocks 0..3 use lumDequant, 4 and 5 chromDequant; 8 x 8 layout: block 0 luma,
  // 1 and 2 chroma.
  JppProbe probe;
  Ready(probe);
  for (int i = 0; i < 64; ++i) {
    probe.lumDequant[i] = 1;
    probe.chromDequant[i] = 2;
  }
  int16_t block[64] = {};
  block[0] = 32 * 10;
  uint8_t out[64];
  for (int layout = 0; layout < 2; ++layout) {
    probe.SetLayout(layout == 0 ? 16 : 8);
    const int blocks = layout == 0 ? 6 : 3;
    for (int i = 0; i < blocks; ++i) {
      probe.InverseDct(block, out, i);
      EXPECT_EQ(out[0], i < blocks - 2 ? 138 : 148) << "layout " << layout << " block " << i;
    }
  }
}

// The transform step by step in wrapping 32-bit arithmetic, to check that extreme
// coefficients (only damaged data has them) give the same samples as the decoder's.
void InverseDct32(const int16_t (&c)[64], const uint16_t (&q)[64], const uint8_t* rangeLimit, uint8_t* out) {
  using U = uint32_t;
  const auto m = [](U v, int32_t k) { return static_cast<U>(static_cast<int32_t>(v * static_cast<U>(k)) >> 8); };
  const auto butterfly = [&](const U(&in)[8], U(&res)[8]) {
    const U t10 = in[0] + in[4], t11 = in[0] - in[4], t13 = in[2] + in[6];
    const U t12 = m(in[2] - in[6], 362) - t13;
    const U e0 = t10 + t13, e3 = t10 - t13, e1 = t11 + t12, e2 = t11 - t12;
    const U z13 = in[5] + in[3], z10 = in[5] - in[3], z11 = in[1] + in[7], z12 = in[1] - in[7];
    const U o7 = z11 + z13, o11 = m(z11 - z13, 362), z5 = m(z10 + z12, 473);
    const U o10 = m(z12, 277) - z5, o12 = m(z10, -669) + z5;
    const U o6 = o12 - o7, o5 = o11 - o6, o4 = o10 + o5;
    const U r[8] = {e0 + o7, e1 + o6, e2 + o5, e3 - o4, e3 + o4, e2 - o5, e1 - o6, e0 - o7};
    for (int i = 0; i < 8; ++i) res[i] = r[i];
  };
  U ws[64];
  for (int col = 0; col < 8; ++col) {
    U in[8], res[8];
    bool acZero = true;
    for (int r = 0; r < 8; ++r) {
      in[r] = static_cast<U>(int32_t{c[8 * r + col]} * q[8 * r + col]);
      if (r > 0 && c[8 * r + col] != 0) acZero = false;
    }
    if (acZero) {
      for (int r = 0; r < 8; ++r) ws[8 * r + col] = in[0];
      continue;
    }
    butterfly(in, res);
    for (int r = 0; r < 8; ++r) ws[8 * r + col] = res[r];
  }
  for (int row = 0; row < 8; ++row) {
    U in[8], res[8];
    bool acZero = true;
    for (int k = 0; k < 8; ++k) {
      in[k] = ws[8 * row + k];
      if (k > 0 && in[k] != 0) acZero = false;
    }
    if (acZero) {
      for (int k = 0; k < 8; ++k) res[k] = in[0];
    } else {
      butterfly(in, res);
    }
    for (int k = 0; k < 8; ++k) out[8 * row + k] = rangeLimit[384 + ((static_cast<int32_t>(res[k]) >> 5) & 1023)];
  }
}

TEST(DecoderIdct, ExtremeCoefficientsMatch32BitArithmetic) {
  JppProbe probe;
  Ready(probe);
  std::mt19937 random(1234);
  for (int trial = 0; trial < 3000; ++trial) {
    int16_t block[64];
    const int density = trial % 4;  // from all-zero AC columns and rows to full blocks
    for (int k = 0; k < 64; ++k) {
      const bool zero = density < 3 && (random() % 4) <= static_cast<unsigned>(density);
      block[k] = zero ? 0 : static_cast<int16_t>(random());
      probe.lumDequant[k] = static_cast<uint16_t>(trial % 2 ? random() % 1963 : 1962);
    }
    uint8_t own[64], model[64];
    probe.InverseDct(block, own, 0);
    InverseDct32(block, probe.lumDequant, probe.rangeLimitData(), model);
    for (int k = 0; k < 64; ++k) ASSERT_EQ(own[k], model[k]) << "trial " << trial << " sample " << k;
  }
}

TEST(DecoderColour, GreyAndSaturatedValues) {
  JppProbe probe;
  Ready(probe);
  uint8_t samples[CDecoderCore::kSampleBufferSize];
  uint8_t pixels[CDecoderCore::kPixelBufferSize];
  // Y = Cb = Cr = 128: grey 128.
  std::fill(samples, samples + 6 * 64, 128);
  probe.ConvertMcuToBgr(samples, pixels);
  for (int i = 0; i < 256 * 3; ++i) ASSERT_EQ(pixels[i], 128);
  // Y = 128, Cb = Cr = 0: B = clamp(128 - 227) = 0, G = clamp(128 + 135) = 255, R = clamp(128 - 179) = 0.
  std::fill(samples + 4 * 64, samples + 6 * 64, 0);
  probe.ConvertMcuToBgr(samples, pixels);
  EXPECT_EQ(pixels[0], 0);
  EXPECT_EQ(pixels[1], 255);
  EXPECT_EQ(pixels[2], 0);
  // Y = 100, Cb = 200, Cr = 50: B = 100 + 128 = 228; G = 100 + ((-22554 * 72 + 32768 + 46802 * 78) >> 16)
  // = 100 + 31 = 131; R = 100 - 109 = 0 (clamped).
  std::fill(samples, samples + 4 * 64, 100);
  std::fill(samples + 4 * 64, samples + 5 * 64, 200);
  std::fill(samples + 5 * 64, samples + 6 * 64, 50);
  probe.ConvertMcuToBgr(samples, pixels);
  EXPECT_EQ(pixels[0], 228);
  EXPECT_EQ(pixels[1], 131);
  EXPECT_EQ(pixels[2], 0);
}

// R of Y = 128 and Cr = 128 + cr for cr from 0 to 63: 128 + 1.402 cr rounded (no clamp needed).
int RedOfCr(int cr) { return 128 + static_cast<int>(std::lround(1.402 * cr)); }

TEST(DecoderColour, BlockPlacementAndChromaReplication) {
  JppProbe probe;
  Ready(probe);
  uint8_t samples[CDecoderCore::kSampleBufferSize];
  uint8_t pixels[CDecoderCore::kPixelBufferSize];
  // Neutral chroma: every pixel is its Y sample. Y block b, sample s holds 4 * s + b (distinct).
  for (int b = 0; b < 4; ++b) {
    for (int s = 0; s < 64; ++s) samples[64 * b + s] = static_cast<uint8_t>(4 * s + b);
  }
  std::fill(samples + 4 * 64, samples + 6 * 64, 128);
  probe.ConvertMcuToBgr(samples, pixels);
  const auto y = [&](int i, int j) { return pixels[(16 * i + j) * 3 + 1]; };
  EXPECT_EQ(y(0, 0), 4 * 0 + 0);    // block 0, sample 0
  EXPECT_EQ(y(0, 15), 4 * 7 + 1);   // block 1 (upper right), sample 7
  EXPECT_EQ(y(15, 0), 4 * 56 + 2);  // block 2 (lower left), sample 56
  EXPECT_EQ(y(9, 10), 4 * 10 + 3);  // block 3, row 1, column 2
  // Cr sample k at chroma (k / 8, k % 8) serves the 2 x 2 pixels from (2 * row, 2 * column).
  std::fill(samples, samples + 4 * 64, 128);
  for (int s = 0; s < 64; ++s) samples[5 * 64 + s] = static_cast<uint8_t>(128 + s);
  probe.ConvertMcuToBgr(samples, pixels);
  for (int i = 0; i < 16; ++i) {
    for (int j = 0; j < 16; ++j) {
      const int cr = (i / 2) * 8 + j / 2;  // over 128
      ASSERT_EQ(pixels[(16 * i + j) * 3 + 2], RedOfCr(cr)) << i << "," << j;
    }
  }
  // The 8 x 8 layout: Y, Cb, Cr in blocks 0, 1, 2, one chroma sample per pixel.
  probe.SetLayout(8);
  for (int s = 0; s < 64; ++s) {
    samples[s] = 128;
    samples[64 + s] = 128;
    samples[128 + s] = static_cast<uint8_t>(128 + s);
  }
  probe.ConvertMcuToBgr(samples, pixels);
  for (int i = 0; i < 8; ++i) {
    for (int j = 0; j < 8; ++j) ASSERT_EQ(pixels[(8 * i + j) * 3 + 2], RedOfCr(8 * i + j));
  }
}

}  // namespace
