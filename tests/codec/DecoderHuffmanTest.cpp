// Huffman decoding tables, the two bit readers and coefficient-block decoding.
#include <gtest/gtest.h>

#include <cstring>

#include "DecoderSupport.h"

using namespace orvo;

namespace {

using dectest::BitSink;
using dectest::Bytes;
using dectest::JpegProbe;
using dectest::JppProbe;

HuffDecodeTable TableFrom(const HuffSpec& spec) {
  HuffDecodeTable table;
  std::memcpy(table.bits, spec.bits, sizeof table.bits);
  std::memcpy(table.huffVal, spec.huffVal, sizeof table.huffVal);
  BuildHuffmanDecodeTable(table);
  return table;
}

// A JPP stream of a 16 x 16 picture at quality 50 with the given coded data.
Bytes JppStream(const Bytes& coded) {
  Bytes stream = {0x10, 0x00, 0x10, 0x00, 0x32, 0x00};
  stream.insert(stream.end(), coded.begin(), coded.end());
  return stream;
}

// A JPEG stream (16 x 16, 4:2:0, quality 50, standard tables) with the given coded data and EOI.
Bytes JpegStream(const Bytes& coded) {
  Bytes file = dectest::StandardHeader(16, 16);
  file.insert(file.end(), coded.begin(), coded.end());
  file.push_back(0xFF);
  file.push_back(0xD9);
  return file;
}

TEST(DecoderHuffmanTable, DcLuminanceDerivedTable) {
  // Annex K.3: one code of 2 bits (00), five of 3 bits (010..110), then one each of 4..9 bits.
  const HuffDecodeTable t = TableFrom(DcLumSpec);
  EXPECT_EQ(t.maxCode[1], -1);
  EXPECT_EQ(t.minCode[2], 0);
  EXPECT_EQ(t.maxCode[2], 0);
  EXPECT_EQ(t.minCode[3], 2);
  EXPECT_EQ(t.maxCode[3], 6);
  EXPECT_EQ(t.valPtr[3], 1);
  EXPECT_EQ(t.minCode[9], 0x1FE);  // 111111110, category 11
  EXPECT_EQ(t.valPtr[9], 11);
  EXPECT_EQ(t.maxCode[10], -1);
  EXPECT_EQ(t.maxCode[17], 0xFFFFF);
  // Look-ahead: windows 00xxxxxx give the 2-bit code of category 0, 010xxxxx category 1;
  // 11111110 is the 8-bit code of category 10; 11111111 begins the 9-bit code.
  for (int w = 0x00; w < 0x40; ++w) {
    EXPECT_EQ(t.lookNbits[w], 2);
    EXPECT_EQ(t.lookSym[w], 0);
  }
  EXPECT_EQ(t.lookNbits[0x40], 3);
  EXPECT_EQ(t.lookSym[0x5F], 1);
  EXPECT_EQ(t.lookNbits[0xFE], 8);
  EXPECT_EQ(t.lookSym[0xFE], 10);
  EXPECT_EQ(t.lookNbits[0xFF], 0);
}

TEST(DecoderHuffmanTable, AcLuminanceLongCodesHaveNoWindow) {
  const HuffDecodeTable t = TableFrom(AcLumSpec);
  EXPECT_EQ(t.lookNbits[0xA0], 4);  // 1010: end of block
  EXPECT_EQ(t.lookSym[0xA0], 0x00);
  EXPECT_EQ(t.lookNbits[0xFF], 0);  // ZRL 11111111001 and all 16-bit codes start here
  EXPECT_EQ(t.bits[16], 125);
  EXPECT_EQ(t.maxCode[16], 0xFFFE);  // the last 16-bit code, one below all ones
}

TEST(DecoderHuffmanTable, RefusesCodesThatOverflowTheCodeSpace) {
  uint8_t bits[17] = {};
  bits[1] = 2;  // 0 and 1: the whole 1-bit space
  EXPECT_TRUE(IsDecodableHuffSpec(bits));
  bits[2] = 1;  // nothing left for a 2-bit code
  EXPECT_FALSE(IsDecodableHuffSpec(bits));
  uint8_t many[17] = {};
  many[16] = 255;
  many[15] = 2;  // 257 symbols, though the 16-bit space would hold them
  EXPECT_FALSE(IsDecodableHuffSpec(many));
  for (const HuffSpec* spec : {&DcLumSpec, &DcChromSpec, &AcLumSpec, &AcChromSpec}) {
    EXPECT_TRUE(IsDecodableHuffSpec(spec->bits));
  }
}

const HuffDecodeTable* TableOf(JppProbe& probe, int t) {
  const HuffDecodeTable* tables[4] = {&probe.dcLumTable, &probe.acLumTable, &probe.dcChromTable, &probe.acChromTable};
  return tables[t];
}

// Every 16-bit pattern decodes to the same symbol with the same number of bits through the
// look-ahead as through the bit-by-bit search alone.
TEST(DecoderHuffmanTable, LookAheadAgreesWithBitByBitSearch) {
  for (int t = 0; t < 4; ++t) {
    for (uint32_t pattern = 0; pattern < 0x10000; pattern += 7) {
      const Bytes stream = JppStream({static_cast<uint8_t>(pattern >> 8), static_cast<uint8_t>(pattern), 0x5A});
      JppProbe fast, slow;
      ASSERT_TRUE(fast.Start(stream));
      ASSERT_TRUE(slow.Start(stream));
      const int a = fast.DecodeHuffman(*TableOf(fast, t));
      const int b = slow.DecodeHuffmanSlow(*TableOf(slow, t), 1);
      ASSERT_EQ(a, b) << "table " << t << " pattern " << pattern;
      ASSERT_EQ(fast.GetBits(8), slow.GetBits(8)) << "table " << t << " pattern " << pattern;
    }
  }
}

TEST(DecoderHuffman, StandardDcLuminanceCases) {
  // 00 -> category 0; 010 then 0 -> -1; 010 then 1 -> +1; 111111110 -> category 11.
  BitSink bits(false);
  bits.Put(0b00, 2);
  bits.Put(0b0100, 4);
  bits.Put(0b0101, 4);
  bits.Put(0b111111110, 9);
  bits.Put(0b10000000000, 11);
  bits.Flush();
  JppProbe probe;
  ASSERT_TRUE(probe.Start(JppStream(bits.bytes)));
  EXPECT_EQ(probe.DecodeHuffman(probe.dcLumTable), 0);
  EXPECT_EQ(probe.DecodeHuffman(probe.dcLumTable), 1);
  EXPECT_EQ(probe.ReceiveExtend(1), -1);
  EXPECT_EQ(probe.DecodeHuffman(probe.dcLumTable), 1);
  EXPECT_EQ(probe.ReceiveExtend(1), 1);
  EXPECT_EQ(probe.DecodeHuffman(probe.dcLumTable), 11);
  EXPECT_EQ(probe.ReceiveExtend(11), 1024);
}

TEST(DecoderHuffman, CodeOfSeventeenBitsOrMoreYieldsSymbolZero) {
  // All ones: no code of the DC table (longest 9 bits) and none of the AC table (longest 16 bits,
  // all ones excluded) matches; the search ends at 17 bits with symbol 0.
  for (int table = 0; table < 2; ++table) {
    JppProbe probe;
    ASSERT_TRUE(probe.Start(JppStream({0xFF, 0xFF, 0xFF, 0x12, 0x34})));
    EXPECT_EQ(probe.DecodeHuffman(table == 0 ? probe.dcLumTable : probe.acLumTable), 0);
    // 17 bits taken: the next 7 are the rest of the ones, then 0x12.
    EXPECT_EQ(probe.GetBits(7), 0x7Fu);
    EXPECT_EQ(probe.GetBits(8), 0x12u);
  }
}

TEST(DecoderBitReader, JpegStuffedBytesAndFillBytes) {
  // 0xFF 0x00 is one data byte 0xFF; so is 0xFF 0xFF 0x00 (a fill byte, then the stuffed byte).
  const Bytes file = JpegStream({0xFF, 0x00, 0x12, 0xFF, 0xFF, 0x00, 0x34, 0xFF, 0xFF, 0xFF, 0xD3, 0x56});
  JpegProbe probe;
  ASSERT_TRUE(probe.Start(file));
  EXPECT_EQ(probe.GetBits(8), 0xFFu);
  EXPECT_EQ(probe.GetBits(8), 0x12u);
  EXPECT_EQ(probe.GetBits(8), 0xFFu);
  EXPECT_EQ(probe.GetBits(8), 0x34u);
  // The marker (after two fill bytes) ends the data: it stays pending, the byte after it is not
  // taken, and the reader supplies 0-bits.
  EXPECT_EQ(probe.GetBits(16), 0u);
  EXPECT_EQ(probe.pendingMarker, 0xD3);
  EXPECT_EQ(*probe.inCursor, 0x56);
  EXPECT_EQ(probe.bytesLeft, 3);  // 0x56 and EOI
  EXPECT_EQ(probe.GetBits(16), 0u);
  EXPECT_EQ(probe.bytesLeft, 3);
}

TEST(DecoderBitReader, JpegEndOfDataGivesZeroBitsWithoutReadingFurther) {
  // Coded data that ends inside a 0xFF run, with no EOI: nothing past the buffer is read (the
  // sanitizer run checks), and the reader goes on with 0-bits.
  Bytes file = dectest::StandardHeader(16, 16);
  file.push_back(0xAB);
  file.push_back(0xFF);
  file.push_back(0xFF);
  JpegProbe probe;
  ASSERT_TRUE(probe.Start(file));
  EXPECT_EQ(probe.GetBits(8), 0xABu);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(probe.GetBits(16), 0u);
  EXPECT_EQ(probe.bytesLeft, 0);
  EXPECT_EQ(probe.pendingMarker, 0);
  EXPECT_GE(probe.bitCount, 0);
}

TEST(DecoderBitReader, JppTakesEveryByteAsData) {
  JppProbe probe;
  ASSERT_TRUE(probe.Start(JppStream({0xFF, 0x00, 0xFF, 0xD0, 0x12})));
  EXPECT_EQ(probe.GetBits(8), 0xFFu);
  EXPECT_EQ(probe.GetBits(8), 0x00u);
  EXPECT_EQ(probe.GetBits(8), 0xFFu);
  EXPECT_EQ(probe.GetBits(8), 0xD0u);
  EXPECT_EQ(probe.GetBits(8), 0x12u);
  EXPECT_EQ(probe.GetBits(16), 0u);  // past the end: 0-bits
  EXPECT_EQ(probe.bytesLeft, 0);
}

TEST(DecoderBlock, DcOnlyBlockTakesThePredictor) {
  // Three Y blocks: category 0 (00), then +1 (010 1), then -1 (010 0), each ending at once (1010).
  BitSink bits(false);
  bits.Put(0b00, 2);
  bits.Put(0b1010, 4);
  bits.Put(0b0101, 4);
  bits.Put(0b1010, 4);
  bits.Put(0b0100, 4);
  bits.Put(0b1010, 4);
  bits.Flush();
  JppProbe probe;
  ASSERT_TRUE(probe.Start(JppStream(bits.bytes)));
  int16_t block[64];
  const int expectedDc[3] = {0, 1, 0};
  for (int i = 0; i < 3; ++i) {
    probe.DecodeBlock(block, i);
    EXPECT_EQ(block[0], expectedDc[i]);
    for (int k = 1; k < 64; ++k) ASSERT_EQ(block[k], 0);
  }
}

TEST(DecoderBlock, ZeroRunsPlaceTheValueAtPosition50) {
  // DC 0; three ZRL (16 zeros each) and 1/5 (one zero, five bits): position 1 + 48 + 1 = 50.
  for (const int magnitude : {0b10110, 0b01001}) {  // +22 and 9 - 31 = -22
    BitSink bits(false);
    bits.PutSymbol(DcLumSpec, 0x00);
    for (int i = 0; i < 3; ++i) bits.PutSymbol(AcLumSpec, 0xF0);
    bits.PutSymbol(AcLumSpec, 0x15);
    bits.Put(static_cast<uint32_t>(magnitude), 5);
    bits.PutSymbol(AcLumSpec, 0x00);
    bits.Flush();
    JppProbe probe;
    ASSERT_TRUE(probe.Start(JppStream(bits.bytes)));
    int16_t block[64];
    probe.DecodeBlock(block, 0);
    for (int k = 0; k < 64; ++k) {
      const int expected = k == ZigzagToNatural[50] ? (magnitude == 0b10110 ? 22 : -22) : 0;
      ASSERT_EQ(block[k], expected) << "natural index " << k;
    }
  }
}

TEST(DecoderBlock, RunPastPosition63LandsOnTheLastCoefficientAndEndsTheBlock) {
  // Three ZRL reach position 49; run 15 of size 1 goes to 64, which the guard maps to index 63.
  // The block then ends without an EOB, and the next block starts right after.
  BitSink bits(false);
  bits.PutSymbol(DcLumSpec, 0x00);
  for (int i = 0; i < 3; ++i) bits.PutSymbol(AcLumSpec, 0xF0);
  bits.PutSymbol(AcLumSpec, 0xF1);
  bits.Put(1, 1);
  bits.PutSymbol(DcLumSpec, 0x01);  // next block: DC +1
  bits.Put(1, 1);
  bits.PutSymbol(AcLumSpec, 0x00);
  bits.Flush();
  JppProbe probe;
  ASSERT_TRUE(probe.Start(JppStream(bits.bytes)));
  int16_t block[64];
  probe.DecodeBlock(block, 0);
  EXPECT_EQ(block[63], 1);
  for (int k = 0; k < 63; ++k) ASSERT_EQ(block[k], 0);
  probe.DecodeBlock(block, 1);
  EXPECT_EQ(block[0], 1);
}

TEST(DecoderBlock, PredictorsPerComponentAndChromaTables) {
  // One MCU: four Y blocks with DC +1 each (one Y predictor: 1, 2, 3, 4), Cb +2, Cr -3, coded with
  // the chrominance tables (category 2 is 100 in Table K.4, end of block 00).
  BitSink bits(false);
  for (int i = 0; i < 4; ++i) {
    bits.PutSymbol(DcLumSpec, 1);
    bits.Put(1, 1);
    bits.PutSymbol(AcLumSpec, 0x00);
  }
  bits.PutSymbol(DcChromSpec, 2);
  bits.Put(0b10, 2);
  bits.PutSymbol(AcChromSpec, 0x00);
  bits.PutSymbol(DcChromSpec, 2);
  bits.Put(0b00, 2);
  bits.PutSymbol(AcChromSpec, 0x00);
  bits.Flush();
  EXPECT_EQ(dectest::CodeOf(DcChromSpec, 2).code, 0b10u);
  EXPECT_EQ(dectest::CodeOf(AcChromSpec, 0).code, 0b00u);
  JppProbe probe;
  ASSERT_TRUE(probe.Start(JppStream(bits.bytes)));
  int16_t block[64];
  const int expectedDc[6] = {1, 2, 3, 4, 2, -3};
  for (int i = 0; i < 6; ++i) {
    probe.DecodeBlock(block, i);
    EXPECT_EQ(block[0], expectedDc[i]) << "block " << i;
  }
}

}  // namespace
