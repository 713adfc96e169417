// The stages of the encoder one by one: gathering, colour conversion, forward DCT, quantization,
// bit output and block coding.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "codec/BitWriter.h"
#include "codec/ColorConvert.h"
#include "codec/ForwardDct.h"
#include "codec/HuffmanEncoder.h"
#include "codec/JppEncoder.h"
#include "codec/McuGather.h"
#include "codec/Quantize.h"
#include "codec/Tables.h"
#include "support/CodecTestImages.h"

using namespace orvo;

using codectest::Bitmap24;

namespace {

const uint8_t* BufferPixel(const uint8_t* mcu, int row, int column) { return mcu + row * kMcuPitch + 3 * column; }

// Every distinct pixel of a picture: blue = x, green = y, red = x + y.
Bitmap24 CoordinatePicture(int w, int h) {
  Bitmap24 bitmap(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x)
      bitmap.Set(x, y, static_cast<uint8_t>(x + y), static_cast<uint8_t>(y), static_cast<uint8_t>(x));
  }
  return bitmap;
}

// The written bits of a writer in JPP mode as a string of 0 and 1, pending bits included.
std::string WrittenBits(const std::vector<uint8_t>& out, const CBitWriter& writer) {
  std::string bits;
  for (const uint8_t* p = out.data(); p < writer.outCursor; ++p) {
    for (int i = 7; i >= 0; --i) bits += ((*p >> i) & 1) ? '1' : '0';
  }
  for (int i = 0; i < writer.bitCount; ++i) bits += ((writer.bitBuffer >> (23 - i)) & 1) ? '1' : '0';
  return bits;
}

std::string Code(const HuffEncodeTable& table, int symbol) {
  std::string bits;
  for (int i = table.length[symbol] - 1; i >= 0; --i) bits += ((table.code[symbol] >> i) & 1) ? '1' : '0';
  return bits;
}

std::string Bits(uint32_t value, int n) {
  std::string bits;
  for (int i = n - 1; i >= 0; --i) bits += ((value >> i) & 1) ? '1' : '0';
  return bits;
}

}  // namespace

TEST(EncoderGatherTest, SinglePixelFillsTheWholeMcu) {
  Bitmap24 bitmap(1, 1);
  bitmap.Set(0, 0, 10, 20, 30);
  uint8_t mcu[kMcuPixelBytes];
  GatherMcu(bitmap.rows.data(), bitmap.stride, 1, 1, 0, 0, mcu);
  for (int r = 0; r < 16; ++r) {
    for (int c = 0; c < 16; ++c) {
      const uint8_t* p = BufferPixel(mcu, r, c);
      ASSERT_EQ(p[0], 30);
      ASSERT_EQ(p[1], 20);
      ASSERT_EQ(p[2], 10);
    }
  }
}

TEST(EncoderGatherTest, EdgeMcusRepeatTheLastColumnAndRow) {
  // 17 x 18 in memory order: the second MCU column has one valid column, the second MCU row two
  // valid rows.
  const Bitmap24 bitmap = CoordinatePicture(17, 18);
  const uint8_t* memoryRow0 = bitmap.rows.data();
  auto memoryPixel = [&](int x, int memoryRow) { return memoryRow0 + memoryRow * bitmap.stride + 3 * x; };
  uint8_t mcu[kMcuPixelBytes];

  GatherMcu(memoryRow0, bitmap.stride, 17, 18, 0, 1, mcu);
  for (int r = 0; r < 16; ++r) {
    for (int c = 0; c < 16; ++c)
      ASSERT_EQ(std::memcmp(BufferPixel(mcu, r, c), memoryPixel(16, r), 3), 0) << r << "," << c;
  }
  GatherMcu(memoryRow0, bitmap.stride, 17, 18, 1, 0, mcu);
  for (int r = 0; r < 16; ++r) {
    for (int c = 0; c < 16; ++c) {
      ASSERT_EQ(std::memcmp(BufferPixel(mcu, r, c), memoryPixel(c, 16 + std::min(r, 1)), 3), 0) << r << "," << c;
    }
  }
  GatherMcu(memoryRow0, bitmap.stride, 17, 18, 1, 1, mcu);
  for (int r = 0; r < 16; ++r) {
    for (int c = 0; c < 16; ++c)
      ASSERT_EQ(std::memcmp(BufferPixel(mcu, r, c), memoryPixel(16, 16 + std::min(r, 1)), 3), 0);
  }
}

TEST(EncoderGatherTest, PictureOrderStartsFromTheTopRow) {
  // Bottom row of the picture (memory row 0) red, the rest black; 20 rows.
  Bitmap24 bitmap(5, 20);
  for (int x = 0; x < 5; ++x) bitmap.Set(x, 19, 255, 0, 0);
  uint8_t mcu[kMcuPixelBytes];
  // Memory order: the red row is buffer row 0 of MCU row 0.
  GatherMcu(bitmap.rows.data(), bitmap.stride, 5, 20, 0, 0, mcu);
  EXPECT_EQ(BufferPixel(mcu, 0, 0)[2], 255);
  EXPECT_EQ(BufferPixel(mcu, 1, 0)[2], 0);
  // Picture order: the red row is picture row 19, buffer row 3 of MCU row 1, repeated below it.
  const uint8_t* top = bitmap.rows.data() + 19 * bitmap.stride;
  GatherMcu(top, -bitmap.stride, 5, 20, 0, 0, mcu);
  for (int r = 0; r < 16; ++r) ASSERT_EQ(BufferPixel(mcu, r, 15)[2], 0) << r;
  GatherMcu(top, -bitmap.stride, 5, 20, 1, 0, mcu);
  for (int r = 0; r < 16; ++r) ASSERT_EQ(BufferPixel(mcu, r, 15)[2], r >= 3 ? 255 : 0) << r;
}

TEST(EncoderColorTest, GreyWhiteBlackAndDecimatedChroma) {
  int32_t tables[kColorTableCount][256];
  BuildColorTables(tables);
  uint8_t mcu[kMcuPixelBytes];
  int32_t blocks[kBlocksPerMcu][64];
  const struct {
    uint8_t value;
    int32_t y;
  } flats[] = {{128, 0}, {255, 127}, {0, -128}};
  for (const auto& flat : flats) {
    std::memset(mcu, flat.value, sizeof mcu);
    ConvertMcu(tables, mcu, blocks);
    for (int b = 0; b < 4; ++b) {
      for (int i = 0; i < 64; ++i) ASSERT_EQ(blocks[b][i], flat.y) << int{flat.value};
    }
    for (int i = 0; i < 64; ++i) {
      ASSERT_EQ(blocks[kCbBlock][i], 0) << int{flat.value};
      ASSERT_EQ(blocks[kCrBlock][i], 0) << int{flat.value};
    }
  }

  // Blue everywhere except the first pixel (even row, even column) of the 2 x 2 group at buffer
  // rows 10..11, columns 4..5, which is red: that group's chroma is pure red's.
  for (int p = 0; p < 256; ++p) {
    mcu[3 * p] = 255;
    mcu[3 * p + 1] = 0;
    mcu[3 * p + 2] = 0;
  }
  uint8_t* red = mcu + 10 * kMcuPitch + 3 * 4;
  red[0] = 0;
  red[2] = 255;
  ConvertMcu(tables, mcu, blocks);
  // Red: Y = round(0.299 * 255) = 76, Cb = 128 - 0.16874 * 255 = 85, Cr = 255 (held below 256).
  // Blue: Y = round(0.114 * 255) = 29, Cb = 255, Cr = 128 - 0.08131 * 255 = 107.
  const int group = 8 * 5 + 2;
  EXPECT_EQ(blocks[kCbBlock][group], 85 - 128);
  EXPECT_EQ(blocks[kCrBlock][group], 127);
  EXPECT_EQ(blocks[kCbBlock][group + 1], 127);
  EXPECT_EQ(blocks[kCrBlock][group + 1], 107 - 128);
  EXPECT_EQ(blocks[2][8 * 2 + 4], 76 - 128);  // buffer row 10 is row 2 of the bottom-left block
  EXPECT_EQ(blocks[2][8 * 2 + 5], 29 - 128);
  EXPECT_EQ(blocks[2][8 * 3 + 4], 29 - 128);
}

TEST(EncoderDctTest, FlatBlockHasOnlyADcTerm) {
  for (int v : {-128, -1, 0, 1, 77, 127}) {
    int32_t in[64], out[64];
    for (int& x : in) x = v;
    ForwardDct(in, out);
    EXPECT_EQ(out[0], 64 * v);
    for (int i = 1; i < 64; ++i) ASSERT_EQ(out[i], 0) << "v " << v << " index " << i;
    for (int x : in) ASSERT_EQ(x, v);  // the input stays
  }
}

TEST(EncoderDctTest, MatchesTheScaledRealDct) {
  // Output (u, v) is the true 2-D DCT coefficient times 8 * s(u) * s(v); with the 8-bit constants
  // and flooring products the integer version stays within a few units of the true coefficient.
  const double pi = std::acos(-1.0);
  auto s = [&](int k) { return k == 0 ? 1.0 : std::sqrt(2.0) * std::cos(k * pi / 16.0); };
  std::mt19937 random(7);
  std::uniform_int_distribution<int> sample(-128, 127);
  double worst = 0;
  for (int trial = 0; trial < 200; ++trial) {
    int32_t in[64], out[64];
    for (int& x : in) x = trial == 0 ? (x == 0 ? 127 : -128) : sample(random);
    if (trial == 1) {
      for (int i = 0; i < 64; ++i) in[i] = ((i / 8 + i % 8) % 2) ? 127 : -128;  // checkerboard
    }
    ForwardDct(in, out);
    for (int u = 0; u < 8; ++u) {
      for (int v = 0; v < 8; ++v) {
        double sum = 0;
        for (int x = 0; x < 8; ++x) {
          for (int y = 0; y < 8; ++y) {
            sum += in[8 * x + y] * std::cos((2 * x + 1) * u * pi / 16) * std::cos((2 * y + 1) * v * pi / 16);
          }
        }
        const double cu = u == 0 ? std::sqrt(0.5) : 1.0, cv = v == 0 ? std::sqrt(0.5) : 1.0;
        const double want = 0.25 * cu * cv * sum * 8 * s(u) * s(v);
        // In units of the true coefficient, which is what quantization sees.
        worst = std::max(worst, std::abs(out[8 * u + v] - want) / (8 * s(u) * s(v)));
      }
    }
  }
  EXPECT_LT(worst, 6.0);  // measured 4.2 over these blocks
  RecordProperty("worst", std::to_string(worst));
}

TEST(EncoderQuantizeTest, RoundsHalvesAwayFromZero) {
  const struct {
    int32_t coefficient;
    uint16_t divisor;
    int32_t result;
  } cases[] = {
      {-8192, 128, -64}, {64, 128, 1},    {63, 128, 0},    {-64, 128, -1},  {-63, 128, 0},    {191, 128, 1},
      {192, 128, 2},     {-192, 128, -2}, {1, 2, 1},       {-1, 2, -1},     {3, 2, 2},        {-3, 2, -2},
      {0, 1, 0},         {-5, 1, -5},     {1000, 3925, 0}, {1963, 3925, 1}, {-1962, 3925, 0}, {5, 3, 2},
  };
  for (const auto& c : cases) {
    int32_t block[64] = {};
    uint16_t divisors[64];
    for (auto& d : divisors) d = 1;
    block[17] = c.coefficient;
    divisors[17] = c.divisor;
    Quantize(block, divisors);
    EXPECT_EQ(block[17], c.result) << c.coefficient << " / " << c.divisor;
  }
}

TEST(EncoderBitWriterTest, StuffingAndBothPaddingRules) {
  std::vector<uint8_t> out(8, 0xEE);
  CBitWriter writer;

  writer.Reset(out.data(), out.data() + out.size(), true);
  writer.AppendBits(0xFF, 8);
  writer.AppendBits(0x3, 2);
  EXPECT_EQ(writer.outCursor - out.data(), 2);
  EXPECT_EQ(out[0], 0xFF);
  EXPECT_EQ(out[1], 0x00);
  writer.FlushBitsJpeg();  // 11 and six 1-bits
  EXPECT_EQ(writer.outCursor - out.data(), 4);
  EXPECT_EQ(out[2], 0xFF);
  EXPECT_EQ(out[3], 0x00);
  EXPECT_EQ(writer.bitCount, 0);

  std::fill(out.begin(), out.end(), 0xEE);
  writer.Reset(out.data(), out.data() + out.size(), false);
  writer.AppendBits(0xFF, 8);
  writer.AppendBits(0x1, 1);
  EXPECT_EQ(writer.outCursor - out.data(), 1);
  EXPECT_EQ(writer.FlushBitsJpp(), 1);
  EXPECT_EQ(writer.outCursor - out.data(), 2);
  EXPECT_EQ(out[0], 0xFF);
  EXPECT_EQ(out[1], 0x80);

  // Three pending bits 101: 0xA0 in JPP, 0xBF in JPEG.
  writer.Reset(out.data(), out.data() + out.size(), false);
  writer.AppendBits(0x5, 3);
  EXPECT_EQ(writer.FlushBitsJpp(), 1);
  EXPECT_EQ(out[0], 0xA0);
  writer.Reset(out.data(), out.data() + out.size(), true);
  writer.AppendBits(0x5, 3);
  writer.FlushBitsJpeg();
  EXPECT_EQ(writer.outCursor - out.data(), 1);
  EXPECT_EQ(out[0], 0xBF);

  // Whole bytes: nothing to flush in either variant.
  writer.Reset(out.data(), out.data() + out.size(), false);
  writer.AppendBits(0xABCD, 16);
  EXPECT_EQ(writer.FlushBitsJpp(), 0);
  EXPECT_EQ(writer.outCursor - out.data(), 2);
  writer.Reset(out.data(), out.data() + out.size(), true);
  writer.AppendBits(0xABCD, 16);
  writer.FlushBitsJpeg();
  EXPECT_EQ(writer.outCursor - out.data(), 2);
}

TEST(EncoderBitWriterTest, SixteenBitsOnTopOfSevenPendingAndOnlyTheLowBits) {
  std::vector<uint8_t> out(8, 0);
  CBitWriter writer;
  writer.Reset(out.data(), out.data() + out.size(), false);
  writer.AppendBits(0xFFFFFF80 | 0x55, 7);  // only 1010101 counts
  writer.AppendBits(0x1234F00F, 16);        // only 0xF00F counts
  EXPECT_EQ(writer.bitCount, 7);
  EXPECT_EQ(WrittenBits(out, writer),
            "1010101"
            "1111000000001111");
}

TEST(EncoderBitWriterTest, NeverWritesPastTheEnd) {
  std::vector<uint8_t> out(4, 0xEE);
  CBitWriter writer;
  writer.Reset(out.data(), out.data() + 2, true);
  writer.AppendBits(0xFF, 8);  // FF 00 fills the area
  EXPECT_FALSE(writer.overflow);
  writer.AppendBits(0x12, 8);
  EXPECT_TRUE(writer.overflow);
  EXPECT_EQ(writer.outCursor, out.data() + 2);
  EXPECT_EQ(out[2], 0xEE);
  std::fill(out.begin(), out.end(), 0xEE);
  writer.Reset(out.data(), out.data() + 1, true);
  writer.AppendBits(0xFF, 8);  // the stuffed zero does not fit
  EXPECT_TRUE(writer.overflow);
  EXPECT_EQ(out[1], 0xEE);
}

class EncoderBlockTest : public ::testing::Test {
 protected:
  EncoderBlockTest() : out(512, 0) {
    BuildHuffmanTable(DcLumSpec, dcLum);
    BuildHuffmanTable(AcLumSpec, acLum);
    BuildHuffmanTable(DcChromSpec, dcChrom);
    BuildHuffmanTable(AcChromSpec, acChrom);
    writer.Reset(out.data(), out.data() + out.size(), false);
  }
  std::string Encoded(const int32_t* block, bool luminance, int32_t& pred, bool* ok = nullptr) {
    writer.Reset(out.data(), out.data() + out.size(), false);
    const bool coded =
        luminance ? EncodeBlock(block, dcLum, acLum, pred, writer) : EncodeBlock(block, dcChrom, acChrom, pred, writer);
    if (ok != nullptr) *ok = coded;
    return WrittenBits(out, writer);
  }
  std::vector<uint8_t> out;
  CBitWriter writer;
  HuffEncodeTable dcLum, acLum, dcChrom, acChrom;
};

TEST_F(EncoderBlockTest, ZeroBlocksAndDcDifferences) {
  int32_t block[64] = {};
  int32_t pred = 0;
  EXPECT_EQ(Encoded(block, true, pred),
            "00"
            "1010");
  EXPECT_EQ(Encoded(block, false, pred),
            "00"
            "00");

  const struct {
    int32_t dc;
    const char* extra;
  } cases[] = {
      {1, "1"}, {-1, "0"}, {-3, "00"}, {3, "11"}, {2, "10"}, {-2, "01"}, {-1024, "01111111111"}, {1024, "10000000000"}};
  for (const auto& c : cases) {
    block[0] = c.dc;
    pred = 0;
    const int category = c.dc == 0 ? 0 : static_cast<int>(std::string(c.extra).size());
    EXPECT_EQ(Encoded(block, true, pred), Code(dcLum, category) + c.extra + "1010") << c.dc;
    EXPECT_EQ(pred, c.dc);
  }
  // The difference to the predictor, not the value, is coded.
  block[0] = 5;
  pred = 7;
  EXPECT_EQ(Encoded(block, true, pred), Code(dcLum, 2) + "01" + "1010");
  EXPECT_EQ(pred, 5);
}

TEST_F(EncoderBlockTest, ZeroRunsAndEndOfBlock) {
  int32_t pred = 0;
  {
    // Sixteen zeros (positions 1..16), then a value at position 17: ZRL, then run 0.
    int32_t block[64] = {};
    block[ZigzagToNatural[17]] = 1;
    EXPECT_EQ(Encoded(block, true, pred), "00" + Code(acLum, 0xF0) + Code(acLum, 0x01) + "1" + "1010");
  }
  {
    // Fifteen zeros, then a value at position 16: run 15, no ZRL.
    int32_t block[64] = {};
    block[ZigzagToNatural[16]] = -1;
    pred = 0;
    EXPECT_EQ(Encoded(block, true, pred), "00" + Code(acLum, 0xF1) + "0" + "1010");
  }
  {
    // Only position 63: three ZRLs, run 14, no end-of-block.
    int32_t block[64] = {};
    block[63] = -3;
    pred = 0;
    const std::string zrl = Code(acLum, 0xF0);
    EXPECT_EQ(Encoded(block, true, pred), "00" + zrl + zrl + zrl + Code(acLum, 0xE2) + "00");
  }
  {
    // Every AC coefficient non-zero: no zero-run, no end-of-block.
    int32_t block[64];
    for (int& v : block) v = 1;
    pred = 1;
    std::string want = "00";
    for (int k = 1; k < 64; ++k) want += Code(acChrom, 0x01) + "1";
    EXPECT_EQ(Encoded(block, false, pred), want);
  }
  {
    // An AC value of 10 bits is the largest the tables code; the value's low bits follow.
    int32_t block[64] = {};
    block[ZigzagToNatural[1]] = -1023;
    block[ZigzagToNatural[2]] = 513;
    pred = 0;
    EXPECT_EQ(Encoded(block, true, pred), "00" + Code(acLum, 0x0A) + Bits(static_cast<uint32_t>(-1024), 10) +
                                              Code(acLum, 0x0A) + Bits(513, 10) + "1010");
  }
}

TEST_F(EncoderBlockTest, FailsOnSymbolsWithoutCode) {
  bool ok = true;
  int32_t pred = 0;
  int32_t block[64] = {};
  block[0] = 2048;  // DC category 12
  Encoded(block, true, pred, &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(pred, 2048);  // the predictor keeps its new value
  EXPECT_EQ(writer.outCursor, out.data());
  EXPECT_EQ(writer.bitCount, 0);

  block[0] = 0;
  block[ZigzagToNatural[5]] = 1024;  // AC size 11
  pred = 0;
  const std::string bits = Encoded(block, false, pred, &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(bits, "00");               // the DC code stays in the stream
  block[ZigzagToNatural[5]] = -70000;  // a size no run/size symbol can carry
  Encoded(block, true, pred, &ok);
  EXPECT_FALSE(ok);
}

TEST(EncoderPredictorTest, EachComponentHasItsOwnPredictor) {
  CJppEncoder encoder(50);
  std::vector<uint8_t> out(256, 0);
  encoder.bitWriter.Reset(out.data(), out.data() + out.size(), false);
  int32_t block[64] = {};
  block[0] = 5;
  ASSERT_TRUE(encoder.EncodeBlock(block, kCbBlock));
  EXPECT_EQ(encoder.dcPred[1], 5);
  block[0] = 3;
  ASSERT_TRUE(encoder.EncodeBlock(block, 0));
  ASSERT_TRUE(encoder.EncodeBlock(block, 3));
  EXPECT_EQ(encoder.dcPred[0], 3);
  block[0] = -2;
  ASSERT_TRUE(encoder.EncodeBlock(block, kCrBlock));
  EXPECT_EQ(encoder.dcPred[0], 3);
  EXPECT_EQ(encoder.dcPred[1], 5);
  EXPECT_EQ(encoder.dcPred[2], -2);
  // A second Cb block of DC 5 is differenced against the first Cb block: category 0.
  block[0] = 5;
  const uint8_t* const before = encoder.bitWriter.outCursor;
  const int pendingBefore = encoder.bitWriter.bitCount;
  ASSERT_TRUE(encoder.EncodeBlock(block, kCbBlock));
  const int64_t bitsAdded = (encoder.bitWriter.outCursor - before) * 8 + encoder.bitWriter.bitCount - pendingBefore;
  EXPECT_EQ(bitsAdded, 4);  // DC 00, end-of-block 00
}
