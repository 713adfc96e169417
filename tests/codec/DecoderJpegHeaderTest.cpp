// CJpegDecoder::ReadHeader: markers, segments, the messages the user sees, and the layouts refused.
#include <gtest/gtest.h>

#include "DecoderSupport.h"

using namespace orvo;

namespace {

using dectest::Bytes;
using dectest::Concat;
using dectest::Segment;
using dectest::SofComponent;
using dectest::SosComponent;

const Bytes kGreyData = {0x28, 0xA2, 0x8A, 0x00};  // one MCU of mid grey: DC 0 and EOB in each block
// This box marks a header that could not be parsed: a bad marker code, a broken or truncated
// segment, or a table the decoder cannot hold. A header that parses but describes an unsupported
// layout is refused without it, so expecting this text or an empty list tells the two kinds of
// refusal apart.
constexpr const char* kUnreadable = "Can not read the file header";

// A header in the order our encoder writes (APP0 left out), each part open to change.
struct HeaderLayout {
  int sofCode = 0xC0;
  int precision = 8;
  int width = 16;
  int height = 16;
  // The sampling byte holds the horizontal factor in its high nibble and the vertical one in its
  // low nibble. 0x22 against 0x11 for chroma makes a 16 x 16 MCU of six blocks, so the default 16
  // x 16 frame is exactly one MCU and kGreyData fills it.
  std::vector<SofComponent> components = {{1, 0x22, 0}, {2, 0x11, 1}, {3, 0x11, 1}};
  // Each second value holds the DC table number in the high nibble and the AC table number in the
  // low one.
  std::vector<SosComponent> scan = {{1, 0x00}, {2, 0x11}, {3, 0x11}};
  int ss = 0, se = 63, ahAl = 0;
  // These come ahead of the regular tables, so a regular table with the same id overwrites one
  // given here. A test that wants its own table to count must switch the regular one off with the
  // flags below.
  std::vector<Bytes> before;  // segments right after SOI
  bool lumQuant = true, chromQuant = true;
  bool dcLum = true, acLum = true, dcChrom = true, acChrom = true;
  bool frame = true;
  // Negative leaves the DRI segment out. Zero still writes one, with an interval of 0, which is a
  // different case because the decoder reports it.
  int restartInterval = -1;
};

// With an untouched HeaderLayout the result is a file the decoder accepts without a message, so a
// test that changes one field can put the outcome down to that field. Nothing here checks that the
// parts agree, which lets tests build contradictory headers.
Bytes Build(const HeaderLayout& h, const Bytes& coded = kGreyData) {
  uint8_t lum[64], chrom[64];
  dectest::QuantValues(50, lum, chrom);
  std::vector<Bytes> parts = {dectest::Soi()};
  parts.insert(parts.end(), h.before.begin(), h.before.end());
  if (h.lumQuant) parts.push_back(dectest::Dqt(0x00, lum));
  if (h.chromQuant) parts.push_back(dectest::Dqt(0x01, chrom));
  if (h.frame) parts.push_back(dectest::Sof(h.sofCode, h.precision, h.height, h.width, h.components));
  if (h.dcLum) parts.push_back(dectest::Dht(0x00, DcLumSpec));
  if (h.acLum) parts.push_back(dectest::Dht(0x10, AcLumSpec));
  if (h.dcChrom) parts.push_back(dectest::Dht(0x01, DcChromSpec));
  if (h.acChrom) parts.push_back(dectest::Dht(0x11, AcChromSpec));
  if (h.restartInterval >= 0) parts.push_back(dectest::Dri(h.restartInterval));
  // The scan header has to stay last of the segments: the header ends with it, and the bytes that
  // follow are taken as coded data.
  parts.push_back(dectest::Sos(h.scan, h.ss, h.se, h.ahAl));
  parts.push_back(coded);
  parts.push_back({0xFF, 0xD9});
  return Concat(parts);
}

struct Case {
  const char* name;
  Bytes file;
  bool accepted;
  std::vector<std::string> boxes;
};

// Compares the whole list of messages, so an extra one, a missing one or a changed order fails.
// The pixels and the decode result are not looked at, which is why cases may pass coded data that
// does not fill the frame. The expectations are non-fatal, so a loop over cases goes on after a
// failure.
void Check(const Case& c) {
  const dectest::OwnResult result = dectest::DecodeJpegOwn(c.file);
  EXPECT_EQ(result.headerOk, c.accepted) << c.name;
  EXPECT_EQ(result.boxes, c.boxes) << c.name;
}

TEST(DecoderJpegHeader, OurEncodersLayoutIsAcceptedSilently) {
  const Bytes file = Concat({dectest::StandardHeader(16, 16), kGreyData, {0xFF, 0xD9}});
  // 623 bytes of header, 4 of coded data and 2 for EOI; the header length is checked on its own
  // below.
  ASSERT_EQ(file.size(), 629u);
  const dectest::OwnResult result = dectest::DecodeJpegOwn(file);
  EXPECT_TRUE(result.headerOk);
  EXPECT_TRUE(result.boxes.empty());
  EXPECT_EQ(result.width, 16);
  EXPECT_EQ(result.height, 16);
  EXPECT_EQ(result.headerLength, 623);
  EXPECT_TRUE(result.decodeOk);
  // A row of 16 pixels is 48 bytes, already a multiple of four, so there is no padding and each
  // byte of the bitmap must be grey.
  for (size_t i = 0; i < result.bitmap.rows.size(); ++i) ASSERT_EQ(result.bitmap.rows[i], 128) << "byte " << i;
}

TEST(DecoderJpegHeader, FrameHeaderCodesAndTheirMessages) {
  HeaderLayout sof1, sof2, sof3, sof9, sof10;
  sof1.sofCode = 0xC1;
  sof2.sofCode = 0xC2;
  sof3.sofCode = 0xC3;
  sof9.sofCode = 0xC9;
  sof10.sofCode = 0xCA;
  // The codes with a message of their own produce two boxes, the specific one first and the
  // general one after it. SOF3 has only the general one.
  const Case cases[] = {
      {"SOF1 like SOF0", Build(sof1), true, {}},
      {"SOF2", Build(sof2), false, {"Prog + Huff is not supported", kUnreadable}},
      {"SOF3", Build(sof3), false, {kUnreadable}},
      {"SOF9", Build(sof9), false, {"sequential + Arith is not supported", kUnreadable}},
      {"SOF10", Build(sof10), false, {"Prog + Arith is not supported", kUnreadable}},
  };
  for (const Case& c : cases) Check(c);
}

TEST(DecoderJpegHeader, EveryOtherFailingMarkerCode) {
  std::vector<int> codes = {0xC3, 0xC5, 0xC6, 0xC7, 0xC8, 0xD9, 0xDC, 0xDE, 0xDF};
  // Takes in the remaining codes up to 0xCF and the restart markers 0xD0 to 0xD7, which belong in
  // coded data and not between header segments.
  for (int code = 0xCB; code <= 0xD7; ++code) codes.push_back(code);
  for (int code = 0xF0; code <= 0xFD; ++code) codes.push_back(code);
  for (const int code : {0x00, 0x01, 0x4A, 0xBF, 0xFF}) codes.push_back(code);  // outside 0xC0..0xFE
  for (const int code : codes) {
    // The code stands where a segment would, right after SOI, with a plausible length behind it.
    Check({"code",
           Concat({dectest::Soi(), {0xFF, static_cast<uint8_t>(code), 0x00, 0x04, 0x00, 0x00}, Build({})}),
           false,
           {kUnreadable}});
  }
}

TEST(DecoderJpegHeader, MarkersMustBeginWhereTheSegmentEnded) {
  const Bytes good = Build({});
  // No 0xFF where the first marker must be.
  Check({"no SOI", Concat({{0x00}, good}), false, {kUnreadable}});
  // The segments of a whole file without the SOI in front of them, or with it after the first.
  HeaderLayout withApp0;
  // 14 bytes of body plus marker and length make 18 bytes, so this segment fills offsets 2 to 19
  // and the next one starts at 20. The slices below depend on these numbers.
  withApp0.before.push_back(dectest::Segment(0xE0, Bytes(14, 0x20)));
  const Bytes app0 = Build(withApp0);
  Check({"SOI missing", Bytes(app0.begin() + 2, app0.end()), false, {kUnreadable}});
  Check({"SOI after APP0",
         Concat({Bytes(app0.begin() + 2, app0.begin() + 20), dectest::Soi(), Bytes(app0.begin() + 20, app0.end())}),
         false,
         {kUnreadable}});
  // The control for the two cases above: the same APP0 is accepted in its proper place, so they
  // fail because of where SOI stands and not because of what APP0 holds.
  Check({"APP0 after SOI", app0, true, {}});
  // One junk byte between two segments.
  Bytes junk = good;
  junk.insert(junk.begin() + 2, 0x00);
  Check({"junk byte", junk, false, {kUnreadable}});
  // Fill bytes before a marker code are not skipped in the header.
  Bytes fill = good;
  // The file now starts FF D8 FF FF DB, so the byte after the first 0xFF of the next marker is
  // another 0xFF instead of the DQT code.
  fill.insert(fill.begin() + 2, 0xFF);
  Check({"fill byte", fill, false, {kUnreadable}});
  Check({"empty file", {}, false, {kUnreadable}});
  Check({"SOI only", dectest::Soi(), false, {kUnreadable}});
}

TEST(DecoderJpegHeader, SamplingMessageAndLayouts) {
  HeaderLayout full, h21, h12, h44;
  full.components[0].sampling = 0x11;
  h21.components[0].sampling = 0x21;
  h12.components[0].sampling = 0x12;
  h44.components[0].sampling = 0x44;
  // The message prints the sampling byte of the first component in decimal: 0x11 is 17, 0x21 is
  // 33, 0x12 is 18 and 0x44 is 68. The usual 0x22 gives no message.
  Check({"Y 1x1", Build(full, {0xA2, 0x8A}), true, {"comp 0 samp_factor = 17"}});
  // Other luma sampling: the message, then a refusal, so no wrong picture is shown.
  Check({"Y 2x1", Build(h21), false, {"comp 0 samp_factor = 33"}});
  Check({"Y 1x2", Build(h12), false, {"comp 0 samp_factor = 18"}});
  Check({"Y 4x4", Build(h44), false, {"comp 0 samp_factor = 68"}});

  dectest::JpegProbe one, two;
  ASSERT_TRUE(one.Start(Build(full, {0xA2, 0x8A})));
  EXPECT_EQ(one.mcuSize, 8);
  EXPECT_EQ(one.blocksPerMcu, 3);
  EXPECT_FALSE(two.Start(Build(h21)));
  // The refused 2x1 header still leaves the MCU fields at their 4:2:0 values, 16 and 6 blocks,
  // while the component keeps the factors read from the file. These fields describe a usable
  // layout only after Start has succeeded.
  EXPECT_EQ(two.mcuSize, 16);
  EXPECT_EQ(two.blocksPerMcu, 6);
  EXPECT_EQ(two.components[0].hSamp, 2);
  EXPECT_EQ(two.components[0].vSamp, 1);
}

TEST(DecoderJpegHeader, RestartIntervalMessage) {
  HeaderLayout five, zero, both;
  five.restartInterval = 5;
  zero.restartInterval = 0;
  // 300 is 0x012C, so both bytes of the interval field must be read to get it right.
  both.restartInterval = 300;
  both.components[0].sampling = 0x11;
  Check({"DRI 5", Build(five), true, {"restart_interval=5"}});
  Check({"DRI 0", Build(zero), true, {"restart_interval=0"}});
  // Build writes the frame header before DRI, and the messages come in the same order.
  Check({"DRI and 1x1", Build(both, {0xA2, 0x8A}), true, {"comp 0 samp_factor = 17", "restart_interval=300"}});

  dectest::JpegProbe withFive, withZero, without;
  ASSERT_TRUE(withFive.Start(Build(five)));
  EXPECT_EQ(withFive.restartInterval, 5);
  // The countdown begins at a full interval, so the first restart marker is due after five MCUs.
  EXPECT_EQ(withFive.restartsToGo, 5);
  ASSERT_TRUE(withZero.Start(Build(zero)));
  EXPECT_EQ(withZero.restartInterval, 0);
  ASSERT_TRUE(without.Start(Build({})));
  EXPECT_EQ(without.restartInterval, 0);
}

TEST(DecoderJpegHeader, SegmentsThatCarrySeveralTables) {
  uint8_t two[64], three[64], five[64];
  // Each table holds one value throughout, so the expected divisors do not depend on the zigzag
  // order in which a DQT stores its entries.
  for (int i = 0; i < 64; ++i) {
    two[i] = 2;
    three[i] = 3;
    five[i] = 5;
  }
  // One DQT of length 132 with tables 0 and 1; one with table 0 and table 2 (goes to chroma).
  HeaderLayout both, viaTwo, allHuffman;
  both.lumQuant = both.chromQuant = false;
  Bytes body = Concat({dectest::DqtBody(0x00, two), dectest::DqtBody(0x01, three)});
  both.before = {Segment(0xDB, body)};
  // Two length bytes plus two tables of 65 bytes (id and 64 values) give 132, which fits in the
  // low length byte at index 3.
  ASSERT_EQ(both.before[0][3], 132);
  viaTwo.lumQuant = viaTwo.chromQuant = false;
  viaTwo.before = {Segment(0xDB, Concat({dectest::DqtBody(0x00, two), dectest::DqtBody(0x02, five)}))};
  // One DHT with all four tables.
  allHuffman.dcLum = allHuffman.acLum = allHuffman.dcChrom = allHuffman.acChrom = false;
  allHuffman.before = {
      Segment(0xC4, Concat({dectest::DhtBody(0x00, DcLumSpec), dectest::DhtBody(0x10, AcLumSpec),
                            dectest::DhtBody(0x01, DcChromSpec), dectest::DhtBody(0x11, AcChromSpec)}))};

  dectest::JpegProbe a, b, c;
  ASSERT_TRUE(a.Start(Build(both)));
  ASSERT_TRUE(b.Start(Build(viaTwo)));
  for (int i = 0; i < 64; ++i) {
    // Adding 2048, half of 4096, makes the shift by 12 round to the nearest integer instead of
    // cutting off the fraction.
    ASSERT_EQ(a.lumDequant[i], (2 * AanScale[i] + 2048) >> 12);
    ASSERT_EQ(a.chromDequant[i], (3 * AanScale[i] + 2048) >> 12);
    ASSERT_EQ(b.chromDequant[i], (5 * AanScale[i] + 2048) >> 12);
  }
  ASSERT_TRUE(c.Start(Build(allHuffman)));
  // bits[n] is the number of codes n bits long. The chroma tables stand third and fourth in the
  // segment, so finding their counts shows that the reader carried on past the first tables to the
  // end.
  EXPECT_EQ(c.acChromTable.bits[16], 119);
  EXPECT_EQ(c.dcChromTable.bits[2], 3);
  for (const dectest::JpegProbe* probe : {&a, &b, &c}) EXPECT_TRUE(probe->Report().Texts().empty());

  // A table segment that comes twice: the last one before SOS counts.
  HeaderLayout twice;
  twice.before = {dectest::Dqt(0x00, two)};  // then the regular table 0 overwrites it
  dectest::JpegProbe d;
  ASSERT_TRUE(d.Start(Build(twice)));
  // Had the earlier table with step 2 stayed in force, this entry would be 8, an eighth of the
  // expected value.
  EXPECT_EQ(d.lumDequant[0], 64);  // step 16 of quality 50
}

TEST(DecoderJpegHeader, ApplicationAndCommentSegmentsAreSkipped) {
  HeaderLayout layout;
  // Body sizes run from 0 to 555 bytes, the empty one having a length field of just 2. Filling
  // them with 0xFF shows that segments are passed by their length and not by searching for the
  // next 0xFF.
  for (int n = 0; n < 16; ++n) layout.before.push_back(Segment(0xE0 + n, Bytes(static_cast<size_t>(n * 37), 0xFF)));
  layout.before.push_back(Segment(0xFE, {}));
  // The length here is 1002, or 0x03EA, so both of its bytes matter.
  layout.before.push_back(Segment(0xFE, Bytes(1000, 0xD9)));
  Check({"APPn and COM", Build(layout), true, {}});
}

TEST(DecoderJpegHeader, FrameSizeZeroIsRefusedWithoutMessage) {
  HeaderLayout noWidth, noHeight, noFrame;
  noWidth.width = 0;
  noHeight.height = 0;
  // With no frame header the size is never set, and the result is the same silent refusal as for a
  // size of zero.
  noFrame.frame = false;
  Check({"width 0", Build(noWidth), false, {}});
  Check({"height 0 (DNL)", Build(noHeight), false, {}});
  Check({"no frame header", Build(noFrame), false, {}});
}

TEST(DecoderJpegHeader, TablesTheDecoderCannotHoldAreUnreadable) {
  std::vector<Case> cases;
  // The high nibble is the class (0 DC, 1 AC) and the low one the table id. These values have an
  // id above 1 or a class above 1. The good tables that follow in the file do not make up for the
  // bad segment.
  for (const int tcTh : {0x02, 0x03, 0x12, 0x20, 0x21}) {
    HeaderLayout layout;
    layout.before = {dectest::Dht(tcTh, DcLumSpec)};
    cases.push_back({"DHT class/id", Build(layout), false, {kUnreadable}});
  }
  // 257 symbols (the 16-bit code space alone would hold them).
  Bytes tooMany = {0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 255};
  // The counts ask for 2 codes of 15 bits and 255 of 16 bits, so 257 symbol bytes must follow.
  // With them the segment is consistent and its total is the only thing wrong.
  tooMany.resize(tooMany.size() + 257, 0x01);
  HeaderLayout many;
  many.before = {Segment(0xC4, tooMany)};
  cases.push_back({"DHT of 257 symbols", Build(many), false, {kUnreadable}});
  HuffSpec overflow = DcLumSpec;
  overflow.bits[2] = 4;  // 4 two-bit codes use the whole space; the 3-bit codes have no room
  HuffSpec bigCategory = DcLumSpec;
  bigCategory.huffVal[11] = 16;  // a DC category beyond 15
  for (const HuffSpec* table : {&overflow, &bigCategory}) {
    HeaderLayout h;
    h.before = {dectest::Dht(0x00, *table)};
    cases.push_back({"DHT content", Build(h), false, {kUnreadable}});
  }
  // 16-bit quantization values (Pq = 1).
  HeaderLayout wide;
  Bytes wideBody = {0x10};
  // Each value is 0x0010, high byte first. 16 would fit in one byte, so the refusal is due to the
  // two-byte format and not to the size of the values.
  for (int k = 0; k < 64; ++k) wideBody.insert(wideBody.end(), {0x00, 0x10});
  wide.before = {Segment(0xDB, wideBody)};
  cases.push_back({"DQT Pq 1", Build(wide), false, {kUnreadable}});
  // Four frame components (CMYK).
  HeaderLayout cmyk;
  // Too many components count as unreadable, whereas none, one or two are refused without a
  // message in the layout test below.
  cmyk.components = {{1, 0x11, 0}, {2, 0x11, 1}, {3, 0x11, 1}, {4, 0x11, 1}};
  cases.push_back({"4 components", Build(cmyk), false, {kUnreadable}});
  for (const Case& c : cases) Check(c);
  // An AC table may hold symbols above 15 (run/size pairs).
  HeaderLayout acSymbols;
  acSymbols.before = {dectest::Dht(0x10, AcLumSpec)};
  Check({"AC symbols", Build(acSymbols), true, {}});
}

TEST(DecoderJpegHeader, LayoutsOtherThanTheFixedOneAreRefusedWithoutMessage) {
  std::vector<std::pair<const char*, HeaderLayout>> layouts;
  // Each entry starts from a fresh default layout, which is accepted, and makes one change to it,
  // so a refusal can be traced to that change.
  const auto add = [&](const char* name, auto change) {
    HeaderLayout layout;
    change(layout);
    layouts.emplace_back(name, layout);
  };
  add("one component", [](HeaderLayout& h) {
    h.components.resize(1);
    h.scan.resize(1);
  });
  add("two components", [](HeaderLayout& h) {
    h.components.resize(2);
    h.scan.resize(2);
  });
  add("no components", [](HeaderLayout& h) {
    h.components.clear();
    h.scan.clear();
  });
  add("chroma 2x2", [](HeaderLayout& h) { h.components[1].sampling = 0x22; });
  add("chroma 1x2", [](HeaderLayout& h) { h.components[2].sampling = 0x12; });
  add("precision 12", [](HeaderLayout& h) { h.precision = 12; });
  add("Y quant 1", [](HeaderLayout& h) { h.components[0].quantTable = 1; });
  add("Cb quant 0", [](HeaderLayout& h) { h.components[1].quantTable = 0; });
  add("Cr quant 2", [](HeaderLayout& h) { h.components[2].quantTable = 2; });
  add("Y Huffman 1/1", [](HeaderLayout& h) { h.scan[0].tables = 0x11; });
  add("Cb Huffman 0/0", [](HeaderLayout& h) { h.scan[1].tables = 0x00; });
  add("Cr Huffman 1/0", [](HeaderLayout& h) { h.scan[2].tables = 0x10; });
  add("scan of one component", [](HeaderLayout& h) { h.scan.resize(1); });
  // Only the ids change places. Both chroma entries use tables 0x11, so the order of the
  // components is all that differs from the accepted scan.
  add("scan order", [](HeaderLayout& h) { std::swap(h.scan[1].id, h.scan[2].id); });
  add("scan id unknown", [](HeaderLayout& h) { h.scan[0].id = 9; });
  add("Ss 1", [](HeaderLayout& h) { h.ss = 1; });
  add("Se 62", [](HeaderLayout& h) { h.se = 62; });
  add("Ah/Al", [](HeaderLayout& h) { h.ahAl = 0x01; });
  add("no DQT 0", [](HeaderLayout& h) { h.lumQuant = false; });
  add("no DQT 1", [](HeaderLayout& h) { h.chromQuant = false; });
  add("no DC 0", [](HeaderLayout& h) { h.dcLum = false; });
  add("no AC 0", [](HeaderLayout& h) { h.acLum = false; });
  add("no DC 1", [](HeaderLayout& h) { h.dcChrom = false; });
  add("no AC 1", [](HeaderLayout& h) { h.acChrom = false; });
  for (const auto& [name, layout] : layouts) Check({name, Build(layout), false, {}});
}

TEST(DecoderJpegHeader, TruncatedHeadersAreUnreadable) {
  const Bytes file = Build({});
  // Takes off the coded data and the two bytes of EOI that Build appends, leaving the offset just
  // past the scan header.
  const size_t headerLength = file.size() - kGreyData.size() - 2;
  // Covers each cut from the empty file to one byte short of a full header, including cuts inside
  // a marker, a length field or a table. Each must give exactly one message.
  for (size_t cut = 0; cut < headerLength; ++cut) {
    const Bytes prefix(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut));
    const dectest::OwnResult result = dectest::DecodeJpegOwn(prefix);
    ASSERT_FALSE(result.headerOk) << "cut at " << cut;
    ASSERT_EQ(result.boxes, std::vector<std::string>{kUnreadable}) << "cut at " << cut;
  }
  // The scan header complete and no coded data: accepted, decoded from no data.
  const Bytes bare(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(headerLength));
  const dectest::OwnResult result = dectest::DecodeJpegOwn(bare);
  EXPECT_TRUE(result.headerOk);
  EXPECT_TRUE(result.decodeOk);
  // A segment whose length runs past the end of the file.
  HeaderLayout longApp;
  // The claimed length of 65535 reaches far beyond this file, so the valid segments after it lie
  // inside the claimed body and must not be picked up as a header.
  longApp.before = {{0xFF, 0xE1, 0xFF, 0xFF, 0x00}};
  Check({"APP1 past the end", Build(longApp), false, {kUnreadable}});
}

}  // namespace
