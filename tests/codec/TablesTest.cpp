// The constant and derived codec tables, checked against the IJG library (whose standard tables
// and quality scaling follow T.81 Annex K) and against values recomputed here from their
// definitions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "codec/Tables.h"
#include "support/CodecTestImages.h"

using namespace orvo;

namespace {

// The marker segments of a stream the IJG library writes for a small grey picture at a quality:
// DQT tables by Tq (zig-zag order) and DHT tables by Tc << 4 | Th.
struct LibjpegTables {
  std::map<int, std::vector<int>> dqt;
  std::map<int, HuffSpec> dht;
};

// The picture's content does not matter: without optimised coding the library writes its standard
// Huffman tables, and the quantisation tables depend on the quality alone. It is encoded in
// colour, so the stream carries separate luminance and chrominance tables.
LibjpegTables TablesWrittenByLibjpeg(int quality) {
  codectest::Bitmap24 grey(16, 16);
  std::fill(grey.rows.begin(), grey.rows.end(), uint8_t{128});
  codectest::LibjpegEncodeOptions options;
  options.quality = quality;
  const std::vector<uint8_t> stream = codectest::EncodeWithLibjpeg(grey, options);
  const uint8_t* buffer = stream.data();
  const size_t size = stream.size();

  LibjpegTables tables;
  size_t at = 2;  // after SOI
  // The walk stops at SOS (0xDA), because entropy-coded data without a length field follows that
  // segment.
  while (at + 4 <= size && buffer[at] == 0xFF && buffer[at + 1] != 0xDA) {
    const int marker = buffer[at + 1];
    // The big-endian length counts its own two bytes but not the two of the marker, hence end = at
    // + 2 + length. A DQT segment with one table has length 67 (2 + 1 + 64), so p runs from at + 4
    // to at + 69, which is end.
    const size_t length = (buffer[at + 2] << 8) | buffer[at + 3];
    size_t p = at + 4;
    const size_t end = at + 2 + length;
    // One DQT or DHT segment may hold several tables back to back, so each is consumed until the
    // segment's end.
    while (p < end) {
      if (marker == 0xDB) {
        // The low four bits are the table's number. The precision in the high four is dropped, as
        // the values are read as single bytes: 65 bytes a table.
        const int tq = buffer[p] & 0x0F;
        std::vector<int>& values = tables.dqt[tq];
        for (int k = 0; k < 64; ++k) values.push_back(buffer[p + 1 + k]);
        p += 65;
      } else if (marker == 0xC4) {
        HuffSpec table = {};
        const int id = buffer[p];
        int count = 0;
        // The assignment runs first: the number of codes of length l is stored, then added to
        // count, which tells how many symbol bytes follow.
        for (int l = 1; l <= 16; ++l) count += table.bits[l] = buffer[p + l];
        for (int k = 0; k < count; ++k) table.huffVal[k] = buffer[p + 17 + k];
        tables.dht[id] = table;
        // One id byte, sixteen length counts and the symbols: a DC table of 12 symbols takes 29
        // bytes.
        p += 17 + count;
      } else {
        p = end;
      }
    }
    at = end;
  }
  return tables;
}

// Only as many symbols are compared as the wanted BITS add up to; entries of huffVal behind them
// belong to no code and may differ.
void ExpectSameTable(const HuffSpec& want, const HuffSpec& have, const char* name) {
  SCOPED_TRACE(name);
  int count = 0;
  EXPECT_EQ(have.bits[0], 0);
  for (int l = 1; l <= 16; ++l) {
    EXPECT_EQ(have.bits[l], want.bits[l]) << "BITS[" << l << "]";
    count += want.bits[l];
  }
  for (int k = 0; k < count; ++k) EXPECT_EQ(have.huffVal[k], want.huffVal[k]) << "HUFFVAL[" << k << "]";
}

// Writes a symbol's code as text, highest bit first. The code is right-aligned in its integer, so
// the length decides how many leading zeros count: value 2 with length 3 gives "010". A symbol of
// length 0 gives an empty string.
std::string CodeString(const HuffEncodeTable& table, int symbol) {
  std::string bits;
  for (int i = table.length[symbol] - 1; i >= 0; --i) bits += ((table.code[symbol] >> i) & 1) ? '1' : '0';
  return bits;
}

}  // namespace

TEST(TablesTest, ZigzagFollowsTheAntiDiagonalsAndEndsInGuardEntries) {
  // Figure A.6: walk the anti-diagonals, upwards on even ones, downwards on odd ones.
  std::vector<int> walk;
  for (int diagonal = 0; diagonal < 15; ++diagonal) {
    for (int i = 0; i <= diagonal; ++i) {
      // Diagonal 1 gives rows 0, 1 and so the natural indexes 1, 8; diagonal 2 gives rows 2, 1, 0
      // and so 16, 9, 2.
      const int row = diagonal % 2 == 0 ? diagonal - i : i;
      const int column = diagonal - row;
      // From diagonal 8 on, part of each diagonal lies outside the 8x8 block and is skipped.
      if (row < 8 && column < 8) walk.push_back(8 * row + column);
    }
  }
  ASSERT_EQ(walk.size(), 64u);
  for (int k = 0; k < 64; ++k) EXPECT_EQ(ZigzagToNatural[k], walk[k]) << "position " << k;
  // The 16 entries behind the block all map to the last coefficient, so a position that overruns
  // 63 by up to 16 still gives an index inside the block.
  for (int k = 64; k < 80; ++k) EXPECT_EQ(ZigzagToNatural[k], 63) << "guard " << k;
}

// The factors are 14-bit fixed point, 16384 standing for 1.0. Entry 9 is row 1, column 1: 2 *
// cos(pi/16)^2 = 1.92388, times 16384 is 31520.8, rounded to 31521.
TEST(TablesTest, AanScaleIsTheRoundedProductOfTheScaleFactors) {
  const double pi = std::acos(-1.0);
  auto s = [&](int k) { return k == 0 ? 1.0 : std::sqrt(2.0) * std::cos(k * pi / 16.0); };
  for (int r = 0; r < 8; ++r) {
    for (int c = 0; c < 8; ++c) {
      EXPECT_EQ(AanScale[8 * r + c], static_cast<int>(std::floor(16384.0 * s(r) * s(c) + 0.5))) << r << "," << c;
    }
  }
  EXPECT_EQ(AanScale[9], 31521);
  EXPECT_EQ(AanScale[63], 1247);
}

TEST(TablesTest, BaseTablesAndHuffmanSpecsEqualThoseOfTheIjgLibrary) {
  // At quality 50 the IJG library writes the Annex K tables unscaled, and always the Annex K
  // Huffman tables.
  const LibjpegTables ijg = TablesWrittenByLibjpeg(50);
  ASSERT_EQ(ijg.dqt.count(0), 1u);
  ASSERT_EQ(ijg.dqt.count(1), 1u);
  for (int k = 0; k < 64; ++k) {
    // The stream lists its values in zig-zag order while the base tables are in natural order, so
    // position k has to be mapped before the two are compared.
    EXPECT_EQ(LumQuantBase[ZigzagToNatural[k]], ijg.dqt.at(0)[k]) << "K.1 position " << k;
    EXPECT_EQ(ChromQuantBase[ZigzagToNatural[k]], ijg.dqt.at(1)[k]) << "K.2 position " << k;
  }
  EXPECT_EQ(LumQuantBase[0], 16);
  // These fixed values also tell the two orders apart: a base table stored in zig-zag order would
  // hold 14 at index 7 here and 24 at index 3 of the chrominance table.
  EXPECT_EQ(LumQuantBase[7], 61);
  EXPECT_EQ(ChromQuantBase[3], 47);
  ASSERT_EQ(ijg.dht.size(), 4u);
  ExpectSameTable(ijg.dht.at(0x00), DcLumSpec, "DC luminance");
  ExpectSameTable(ijg.dht.at(0x10), AcLumSpec, "AC luminance");
  ExpectSameTable(ijg.dht.at(0x01), DcChromSpec, "DC chrominance");
  ExpectSameTable(ijg.dht.at(0x11), AcChromSpec, "AC chrominance");
  int acCount = 0;
  for (int l = 1; l <= 16; ++l) acCount += AcLumSpec.bits[l];
  // 16 zero runs times 10 coefficient sizes, plus the end-of-block and the 16-zeros symbols.
  EXPECT_EQ(acCount, 162);
}

// Below 50 the scale is 5000 / quality, truncated (5000 / 49 gives 102); from 50 on it is 200 - 2
// * quality. Qualities outside 1..100 count as the nearer bound, so 0 acts as 1 and 65535 as 100.
TEST(TablesTest, QualityRule) {
  const struct {
    uint16_t quality;
    uint16_t scale;
  } cases[] = {{0, 5000}, {1, 5000}, {2, 2500}, {25, 200}, {49, 102}, {50, 100},
               {51, 98},  {75, 50},  {99, 2},   {100, 0},  {101, 0},  {65535, 0}};
  for (const auto& c : cases) EXPECT_EQ(ScaleFactorFromQuality(c.quality), c.scale) << "quality " << c.quality;
}

TEST(TablesTest, ScaledTablesEqualTheIjgLibrarysForEveryQuality) {
  // The IJG library scales with the same rule and, with force_baseline, the same 1..255 bounds.
  for (int q = 1; q <= 100; ++q) {
    uint16_t scale = 0;
    uint16_t lumDivisor[64], chromDivisor[64];
    uint8_t lumDqt[64], chromDqt[64];
    BuildQuantTables(static_cast<uint16_t>(q), scale, lumDivisor, chromDivisor, lumDqt, chromDqt);
    const LibjpegTables ijg = TablesWrittenByLibjpeg(q);
    for (int k = 0; k < 64; ++k) {
      // The DQT copies come back in natural order, like the base tables, so they too are looked up
      // through the zig-zag map.
      ASSERT_EQ(lumDqt[ZigzagToNatural[k]], ijg.dqt.at(0)[k]) << "quality " << q << " position " << k;
      ASSERT_EQ(chromDqt[ZigzagToNatural[k]], ijg.dqt.at(1)[k]) << "quality " << q << " position " << k;
    }
  }
}

TEST(TablesTest, ScaledTablesAtTheEdgesOfTheQualityRange) {
  struct Case {
    uint16_t quality;
    uint16_t scale;
    int lum0, lum1, chrom0;  // E at natural indexes 0, 1 (luminance) and 0 (chrominance)
    bool allSame;            // every one of the 128 values is lum0
  };
  // A value is (base * scale + 50) / 100, held to 1..255. At quality 75 the bases 16, 11 and 17
  // become 850 / 100 = 8, 600 / 100 = 6 and 900 / 100 = 9. At scale 5000 even the smallest base,
  // 10, gives 500 and is cut to 255; at scale 0 the quotient is 0 and is raised to 1.
  const Case cases[] = {
      {0, 5000, 255, 255, 255, true}, {1, 5000, 255, 255, 255, true}, {50, 100, 16, 11, 17, false},
      {75, 50, 8, 6, 9, false},       {100, 0, 1, 1, 1, true},        {250, 0, 1, 1, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("quality " + std::to_string(c.quality));
    uint16_t scale = 0;
    uint16_t lumDivisor[64], chromDivisor[64];
    uint8_t lumDqt[64], chromDqt[64];
    BuildQuantTables(c.quality, scale, lumDivisor, chromDivisor, lumDqt, chromDqt);
    EXPECT_EQ(scale, c.scale);
    EXPECT_EQ(lumDqt[0], c.lum0);
    EXPECT_EQ(lumDqt[1], c.lum1);
    EXPECT_EQ(chromDqt[0], c.chrom0);
    for (int i = 0; i < 64; ++i) {
      if (c.allSame) {
        EXPECT_EQ(lumDqt[i], c.lum0) << i;
        EXPECT_EQ(chromDqt[i], c.lum0) << i;
      }
      if (c.quality == 50) {
        EXPECT_EQ(lumDqt[i], LumQuantBase[i]) << i;
        EXPECT_EQ(chromDqt[i], ChromQuantBase[i]) << i;
      }
      if (c.quality == 75) {
        // No bound is needed in this formula: at scale 50 the bases 10 to 121 give 5 to 61.
        EXPECT_EQ(lumDqt[i], (LumQuantBase[i] * 50 + 50) / 100) << i;
      }
    }
  }
  // The same E values without DQT copies, as the JPP side builds them.
  uint16_t scale = 0;
  uint16_t lumDivisor[64], chromDivisor[64];
  BuildQuantTables(49, scale, lumDivisor, chromDivisor, nullptr, nullptr);
  EXPECT_EQ(scale, 102);
  EXPECT_EQ(ScaledQuantValue(16, 102), 16);  // (1632 + 50) / 100
  EXPECT_EQ(ScaledQuantValue(11, 102), 11);  // (1122 + 50) / 100
  EXPECT_EQ(ScaledQuantValue(99, 0), 1);
  EXPECT_EQ(ScaledQuantValue(121, 5000), 255);
}

// A divisor is (E * AanScale + 1024) >> 11, E being the scaled quantisation value. At quality 100
// E is 1 throughout: index 0 gives 17408 >> 11 = 8, index 9 gives 32545 >> 11 = 15, and index 63,
// with the smallest scale factor, gives 2271 >> 11 = 1. So no divisor becomes zero.
TEST(TablesTest, DivisorsCarryTheDctScaleAndStayInRange) {
  uint16_t scale = 0;
  uint16_t lumDivisor[64], chromDivisor[64];
  BuildQuantTables(100, scale, lumDivisor, chromDivisor, nullptr, nullptr);
  EXPECT_EQ(lumDivisor[0], 8);
  EXPECT_EQ(lumDivisor[9], 15);
  EXPECT_EQ(lumDivisor[63], 1);
  BuildQuantTables(50, scale, lumDivisor, chromDivisor, nullptr, nullptr);
  EXPECT_EQ(lumDivisor[0], 128);  // (16 * 16384 + 1024) >> 11
  EXPECT_EQ(chromDivisor[0], 136);
  for (int q = 0; q <= 101; ++q) {
    BuildQuantTables(static_cast<uint16_t>(q), scale, lumDivisor, chromDivisor, nullptr, nullptr);
    for (int i = 0; i < 64; ++i) {
      ASSERT_GE(lumDivisor[i], 1);
      ASSERT_GE(chromDivisor[i], 1);
      ASSERT_LE(lumDivisor[i], 3925);
      ASSERT_LE(chromDivisor[i], 3925);
    }
  }
  BuildQuantTables(1, scale, lumDivisor, chromDivisor, nullptr, nullptr);
  EXPECT_EQ(lumDivisor[9], 3925);  // (255 * 31521 + 1024) >> 11, the largest
}

TEST(TablesTest, ColourTablesGiveRoundedYAndChromaBelow256) {
  int32_t tables[kColorTableCount][256];
  BuildColorTables(tables);
  EXPECT_EQ(tables[kRToY][255], 19595 * 255);
  // The tables are 16.16 fixed point, and the half that rounds Y is folded into the blue table, so
  // a conversion is three lookups, two additions and a shift.
  EXPECT_EQ(tables[kBToY][0], 32768);
  // This is 128 * 65536 + 32767: the chroma offset with one less than a half. Pure blue then sums
  // to 32768 * 255 + 8421375 = 16777215, which shifts to 255; a full half would give 256 and
  // overflow a byte.
  EXPECT_EQ(tables[kBToCb][0], 8421375);
  EXPECT_EQ(tables[kGToCr][1], -27439);
  EXPECT_EQ(tables[kBToCr][255], -5329 * 255);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(tables[kBToCb][i], tables[kRToCr][i]) << i;

  // Against the real-valued conversion of T.81 / JFIF over a grid of the colour cube.
  for (int r = 0; r < 256; r += 5) {
    // Red and green reach 255 on this grid, so pure red puts Cr at its upper limit, where the
    // rounding term matters.
    for (int g = 0; g < 256; g += 3) {
      for (int b = 0; b < 256; b += 7) {
        const int y = (tables[kRToY][r] + tables[kGToY][g] + tables[kBToY][b]) >> 16;
        const int cb = (tables[kRToCb][r] + tables[kGToCb][g] + tables[kBToCb][b]) >> 16;
        const int cr = (tables[kRToCr][r] + tables[kGToCr][g] + tables[kBToCr][b]) >> 16;
        ASSERT_NEAR(y, 0.299 * r + 0.587 * g + 0.114 * b, 0.51) << r << " " << g << " " << b;
        ASSERT_NEAR(cb, 128 - 0.168736 * r - 0.331264 * g + 0.5 * b, 1.0) << r << " " << g << " " << b;
        ASSERT_NEAR(cr, 128 + 0.5 * r - 0.418688 * g - 0.081312 * b, 1.0) << r << " " << g << " " << b;
        ASSERT_GE(cb, 0);
        ASSERT_LE(cb, 255);
        ASSERT_GE(cr, 0);
        ASSERT_LE(cr, 255);
      }
    }
  }
}

// Codes of one length count upwards, and a step to the next length adds one and shifts left. In
// K.3 symbol 0 is 00, so the five codes of length 3 start at (0 + 1) << 1 = 010 and symbol 5 gets
// 110.
TEST(TablesTest, DerivedCodesAreThoseOfAnnexK) {
  HuffEncodeTable dcLum, acLum, dcChrom, acChrom;
  BuildHuffmanTable(DcLumSpec, dcLum);
  BuildHuffmanTable(AcLumSpec, acLum);
  BuildHuffmanTable(DcChromSpec, dcChrom);
  BuildHuffmanTable(AcChromSpec, acChrom);
  const struct {
    const HuffEncodeTable* table;
    const char* name;
    int symbol;
    const char* code;
  } cases[] = {
      {&dcLum, "K.3", 0, "00"},
      {&dcLum, "K.3", 1, "010"},
      {&dcLum, "K.3", 5, "110"},
      {&dcLum, "K.3", 11, "111111110"},
      {&dcChrom, "K.4", 0, "00"},
      {&dcChrom, "K.4", 3, "110"},
      {&dcChrom, "K.4", 11, "11111111110"},
      {&acLum, "K.5", 0x00, "1010"},
      {&acLum, "K.5", 0x01, "00"},
      {&acLum, "K.5", 0x03, "100"},
      {&acLum, "K.5", 0x11, "1100"},
      {&acLum, "K.5", 0xF0, "11111111001"},
      {&acLum, "K.5", 0xFA, "1111111111111110"},
      {&acChrom, "K.6", 0x00, "00"},
      {&acChrom, "K.6", 0x01, "01"},
      {&acChrom, "K.6", 0xF0, "1111111010"},
      {&acChrom, "K.6", 0xFA, "1111111111111110"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CodeString(*c.table, c.symbol), c.code) << c.name << " symbol 0x" << std::hex << c.symbol;
  }
  // Symbols without a code.
  EXPECT_EQ(acLum.length[0x0B], 0);
  EXPECT_EQ(acChrom.length[0x0B], 0);
  EXPECT_EQ(acLum.length[0xFB], 0);
  // DC symbols are size categories 0 to 11, so 12 is the first without a code; the AC symbols
  // above fail because their low four bits ask for size 11, beyond the 10 of these tables.
  EXPECT_EQ(dcLum.length[12], 0);
  EXPECT_EQ(dcChrom.length[255], 0);

  // Each table is a complete prefix code of the lengths its BITS give.
  for (const auto* table : {&dcLum, &acLum, &dcChrom, &acChrom}) {
    std::vector<std::string> codes;
    for (int s = 0; s < 256; ++s) {
      if (table->length[s] != 0) codes.push_back(CodeString(*table, s));
    }
    for (size_t i = 0; i < codes.size(); ++i) {
      ASSERT_LE(codes[i].size(), 16u);
      for (size_t j = 0; j < codes.size(); ++j) {
        if (i != j) {
          // rfind with position 0 can match only at the start, so 0 means a prefix. Two equal
          // codes would fail here as well, each being a prefix of the other.
          ASSERT_NE(codes[j].rfind(codes[i], 0), 0u) << codes[i] << " prefixes " << codes[j];
        }
      }
    }
  }
}
