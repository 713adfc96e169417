// CJppDecoder: header, table set-up from the quality, decoding and row order.
//
// Oracle: a JPP stream carries exactly the coded data of a baseline JPEG with the standard tables
// (without byte stuffing), so a JPEG that the IJG library writes becomes a JPP stream by taking
// its coded data; the stream holds the rows in the bitmap's memory order, so our decode must equal
// the library's decode of the JPEG upside down.
#include <gtest/gtest.h>

#include "DecoderSupport.h"

using namespace orvo;

namespace {

using dectest::Bytes;

TEST(DecoderJpp, TenByteGreyStream) {
  const Bytes stream = {0x10, 0x00, 0x10, 0x00, 0x32, 0x00, 0x28, 0xA2, 0x8A, 0x00};
  dectest::JppProbe probe;
  ASSERT_TRUE(probe.Start(stream));
  EXPECT_EQ(probe.quality, 50);
  EXPECT_EQ(probe.headerLength, 6);
  const dectest::OwnResult result = dectest::DecodeJppOwn(stream);
  ASSERT_TRUE(result.headerOk);
  EXPECT_EQ(result.width, 16);
  EXPECT_EQ(result.height, 16);
  EXPECT_EQ(result.headerLength, 6);
  EXPECT_TRUE(result.decodeOk);
  EXPECT_TRUE(result.boxes.empty());
  ASSERT_EQ(result.bitmap.rows.size(), 768u);
  for (size_t i = 0; i < 768; ++i) ASSERT_EQ(result.bitmap.rows[i], 128) << "byte " << i;
}

void ExpectJppMatchesJpeg(const Bytes& jpeg, int headerQuality, const char* what) {
  const Bytes stream = dectest::JppFromJpeg(jpeg, headerQuality);
  ASSERT_FALSE(stream.empty()) << what;
  const dectest::OwnResult own = dectest::DecodeJppOwn(stream);
  ASSERT_TRUE(own.headerOk) << what;
  codectest::DecodedRgb reference;
  ASSERT_TRUE(codectest::DecodeWithLibjpegFast(jpeg.data(), jpeg.size(), reference)) << what;
  EXPECT_EQ(dectest::MaxChannelDifference(own.bitmap.FlippedVertically(), reference), 0) << what;
}

TEST(DecoderJpp, DecodesTheCodedDataOfABaselineJpeg) {
  for (const int quality : {1, 10, 50, 75, 97, 100}) {
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{16, 16}, {17, 17}, {1, 1}, {45, 31}, {80, 48}}) {
      codectest::LibjpegEncodeOptions options;
      options.quality = quality;
      ExpectJppMatchesJpeg(
          codectest::EncodeWithLibjpeg(dectest::TestPicture(w, h, static_cast<unsigned>(quality)), options), quality,
          "quality and size");
    }
  }
}

TEST(DecoderJpp, QualityOutsideOneToHundredIsClamped) {
  codectest::LibjpegEncodeOptions options;
  options.quality = 1;
  const Bytes lowest = codectest::EncodeWithLibjpeg(dectest::TestPicture(40, 40), options);
  ExpectJppMatchesJpeg(lowest, 0, "quality 0 as 1");
  EXPECT_EQ(dectest::DecodeJppOwn(dectest::JppFromJpeg(lowest, 0)).bitmap.rows,
            dectest::DecodeJppOwn(dectest::JppFromJpeg(lowest, 1)).bitmap.rows);
  options.quality = 100;
  const Bytes highest = codectest::EncodeWithLibjpeg(dectest::TestPicture(40, 40), options);
  ExpectJppMatchesJpeg(highest, 101, "quality 101 as 100");
  ExpectJppMatchesJpeg(highest, 65535, "quality 65535 as 100");

  dectest::JppProbe zero;
  ASSERT_TRUE(zero.Start({0x10, 0x00, 0x10, 0x00, 0x00, 0x00}));
  EXPECT_EQ(zero.quality, 0);  // kept as the header has it
  EXPECT_EQ(zero.scale, 5000);
  EXPECT_EQ(zero.lumDequant[0], (255 * 16384 + 2048) >> 12);
}

TEST(DecoderJpp, SeventeenBySeventeenRowsAndPadding) {
  const Bytes stream = dectest::JppFromJpeg(codectest::EncodeWithLibjpeg(dectest::TestPicture(17, 17), {}), 75);
  CJppDecoder decoder;
  int width = -7, height = -7, headerLength = -7;
  ASSERT_TRUE(decoder.ReadHeader(stream.data(), static_cast<int32_t>(stream.size()), &width, &height, &headerLength));
  ASSERT_EQ(width, 17);
  ASSERT_EQ(height, 17);
  // 2 x 2 MCUs: the second MCU of each row writes only pixel column 16, the second MCU row only
  // memory row 16; the padding byte of every row (stride 52) is never written.
  std::vector<uint8_t> rows(52 * 17, 0xAA);
  ASSERT_TRUE(decoder.Decode(stream.data() + headerLength, rows.data()));
  for (int r = 0; r < 17; ++r) EXPECT_EQ(rows[52 * r + 51], 0xAA) << "row " << r;
  int written = 0;
  for (int r = 0; r < 17; ++r) {
    for (int b = 0; b < 51; ++b) written += rows[52 * r + b] != 0xAA;
  }
  EXPECT_GT(written, 17 * 51 * 9 / 10);
}

TEST(DecoderJpp, HeaderRefusals) {
  for (const Bytes& stream : std::vector<Bytes>{{},
                                                {0x10},
                                                {0x10, 0x00, 0x10, 0x00, 0x32},
                                                {0x00, 0x00, 0x10, 0x00, 0x32, 0x00, 0x28},
                                                {0x10, 0x00, 0x00, 0x00, 0x32, 0x00}}) {
    CJppDecoder decoder;
    int width = -7, height = -7, headerLength = -7;
    EXPECT_FALSE(decoder.ReadHeader(stream.data(), static_cast<int32_t>(stream.size()), &width, &height, &headerLength))
        << dectest::Hex(stream);
    EXPECT_EQ(width, -7);
    EXPECT_EQ(height, -7);
    EXPECT_EQ(headerLength, 6);
    EXPECT_TRUE(decoder.Report().Texts().empty());
  }
}

TEST(DecoderJpp, HeaderOnlyStreamDecodesFromNoData) {
  const Bytes stream = {0x21, 0x00, 0x03, 0x00, 0x32, 0x00};  // 33 x 3
  const dectest::OwnResult result = dectest::DecodeJppOwn(stream);
  ASSERT_TRUE(result.headerOk);
  EXPECT_EQ(result.width, 33);
  EXPECT_EQ(result.height, 3);
  EXPECT_TRUE(result.decodeOk);
  // A truncated real stream decodes too: the rows before the cut are intact.
  codectest::LibjpegEncodeOptions options;
  const Bytes full = dectest::JppFromJpeg(codectest::EncodeWithLibjpeg(dectest::TestPicture(64, 64), options), 75);
  const Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(full.size() / 2));
  const dectest::OwnResult whole = dectest::DecodeJppOwn(full);
  const dectest::OwnResult half = dectest::DecodeJppOwn(cut);
  ASSERT_TRUE(half.decodeOk);
  EXPECT_TRUE(std::equal(whole.bitmap.rows.begin(), whole.bitmap.rows.begin() + 192 * 16, half.bitmap.rows.begin()));
}

TEST(DecoderJpp, NullPointersAreRefused) {
  const Bytes stream = {0x10, 0x00, 0x10, 0x00, 0x32, 0x00};
  CJppDecoder decoder;
  int width = 0, height = 0, headerLength = 0;
  ASSERT_TRUE(decoder.ReadHeader(stream.data(), 6, &width, &height, &headerLength));
  uint8_t rows[768];
  EXPECT_FALSE(decoder.Decode(nullptr, rows));
  EXPECT_FALSE(decoder.Decode(stream.data() + 6, nullptr));
  CJppDecoder none;
  EXPECT_FALSE(none.ReadHeader(nullptr, 6, &width, &height, &headerLength));
}

}  // namespace
