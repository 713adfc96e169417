// CJpegDecoder::Decode: restart intervals, where the MCUs land in the bitmap, sizes, damaged data.
//
// Oracle: the IJG library decoding the same file with its fast integer inverse DCT and plain
// (replicating) upsampling, which is the same arithmetic as ours: the pictures must be equal.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "DecoderSupport.h"
#include "platform/headless/ScriptedHost.h"

namespace {

using dectest::Bytes;

// Our decode of a file must equal the IJG library's fast decode of it, byte for byte.
void ExpectSameAsLibjpeg(const Bytes& file, const char* what) {
  const dectest::OwnResult own = dectest::DecodeJpegOwn(file);
  ASSERT_TRUE(own.headerOk) << what;
  codectest::DecodedRgb reference;
  ASSERT_TRUE(codectest::DecodeWithLibjpegFast(file.data(), file.size(), reference)) << what;
  EXPECT_EQ(dectest::MaxChannelDifference(own.bitmap, reference), 0) << what;
}

// Offsets of the restart markers in a file's coded data.
std::vector<size_t> RestartMarkers(const Bytes& file) {
  std::vector<size_t> found;
  for (size_t i = 0; i + 1 < file.size(); ++i) {
    if (file[i] == 0xFF && file[i + 1] >= 0xD0 && file[i + 1] <= 0xD7) found.push_back(i);
  }
  return found;
}

TEST(DecoderJpegDecode, RestartIntervalOfTwoConsumesEveryMarker) {
  // 64 x 80 in 16 x 16 MCUs: 20 MCUs, 10 intervals, markers RST0 .. RST7, RST0.
  codectest::LibjpegEncodeOptions options;
  options.restartInterval = 2;
  const Bytes file = codectest::EncodeWithLibjpeg(dectest::TestPicture(64, 80), options);
  const std::vector<size_t> markers = RestartMarkers(file);
  ASSERT_EQ(markers.size(), 9u);
  for (size_t n = 0; n < markers.size(); ++n) ASSERT_EQ(file[markers[n] + 1], 0xD0 + n % 8);
  ExpectSameAsLibjpeg(file, "restart interval 2");

  CScriptedHost host;
  ScopedHost scope(host);
  dectest::JpegProbe probe;
  ASSERT_TRUE(probe.Start(file));
  EXPECT_EQ(host.BoxTexts(), std::vector<std::string>{"restart_interval=2"});
  codectest::Bitmap24 bitmap(64, 80);
  ASSERT_TRUE(probe.Decode(probe.held.data() + probe.headerLength, bitmap.rows.data()));
  // Every RSTn consumed: the reader went on to the end and stopped at EOI.
  EXPECT_EQ(probe.pendingMarker, 0xD9);
  EXPECT_EQ(probe.nextRestartNumber, 9 % 8);
}

TEST(DecoderJpegDecode, RestartIntervalsIn444AndOddSizes) {
  for (const int interval : {1, 3, 7}) {
    codectest::LibjpegEncodeOptions options;
    options.restartInterval = interval;
    options.yuv444 = true;
    ExpectSameAsLibjpeg(codectest::EncodeWithLibjpeg(dectest::TestPicture(41, 27, 3), options), "4:4:4 with restarts");
    options.yuv444 = false;
    options.optimize = true;
    ExpectSameAsLibjpeg(codectest::EncodeWithLibjpeg(dectest::TestPicture(41, 27, 4), options), "4:2:0 optimized");
  }
}

TEST(DecoderJpegDecode, WrongRestartMarkerStaysPending) {
  codectest::LibjpegEncodeOptions options;
  options.restartInterval = 2;
  const Bytes good = codectest::EncodeWithLibjpeg(dectest::TestPicture(64, 80), options);
  Bytes bad = good;
  const size_t first = RestartMarkers(bad).at(0);
  bad[first + 1] = 0xD1;  // RST1 where RST0 is expected

  CScriptedHost host;
  ScopedHost scope(host);
  dectest::JpegProbe probe, reference;
  ASSERT_TRUE(probe.Start(bad));
  ASSERT_TRUE(reference.Start(good));
  codectest::Bitmap24 picture(64, 80), expected(64, 80);
  ASSERT_TRUE(probe.Decode(probe.held.data() + probe.headerLength, picture.rows.data()));
  ASSERT_TRUE(reference.Decode(reference.held.data() + reference.headerLength, expected.rows.data()));
  // Never consumed; the expected number still advanced once per interval boundary.
  EXPECT_EQ(probe.pendingMarker, 0xD1);
  EXPECT_EQ(probe.nextRestartNumber, 9 % 8);

  // The first interval (MCUs 0 and 1: the top left 32 x 16 pixels) is intact.
  for (int y = 0; y < 16; ++y) {
    ASSERT_TRUE(std::equal(picture.At(0, y), picture.At(0, y) + 3 * 32, expected.At(0, y))) << "row " << y;
  }
  // Every later MCU decodes without data, as a file with no coded data at all does.
  const Bytes bare(good.begin(), good.begin() + reference.headerLength);
  const dectest::OwnResult empty = dectest::DecodeJpegOwn(bare);
  ASSERT_TRUE(empty.headerOk);
  for (int y = 0; y < 16; ++y) {
    ASSERT_TRUE(std::equal(picture.At(48, 64 + y), picture.At(48, 64 + y) + 3 * 16, empty.bitmap.At(0, y))) << y;
  }
}

TEST(DecoderJpegDecode, SeventeenWideWritesOneColumnOfTheSecondMcuAndNoPadding) {
  const Bytes file = codectest::EncodeWithLibjpeg(dectest::TestPicture(17, 16), {});
  CScriptedHost host;
  ScopedHost scope(host);
  CJpegDecoder decoder;
  int width = 0, height = 0, headerLength = 0;
  ASSERT_TRUE(decoder.ReadHeader(file.data(), static_cast<int32_t>(file.size()), &width, &height, &headerLength));
  ASSERT_EQ(width, 17);
  // Stride 52: 51 bytes of pixels and one byte of padding, which stays as it was.
  std::vector<uint8_t> rows(52 * 16, 0xAA);
  ASSERT_TRUE(decoder.Decode(file.data() + headerLength, rows.data()));
  for (int r = 0; r < 16; ++r) EXPECT_EQ(rows[52 * r + 51], 0xAA) << "row " << r;
  codectest::Bitmap24 bitmap(17, 16);
  bitmap.rows = rows;
  codectest::DecodedRgb reference;
  ASSERT_TRUE(codectest::DecodeWithLibjpegFast(file.data(), file.size(), reference));
  EXPECT_EQ(dectest::MaxChannelDifference(bitmap, reference), 0);
}

TEST(DecoderJpegDecode, HeightOneWritesOnlyMemoryRowZero) {
  for (const bool yuv444 : {false, true}) {
    codectest::LibjpegEncodeOptions options;
    options.yuv444 = yuv444;
    const Bytes file = codectest::EncodeWithLibjpeg(dectest::TestPicture(40, 1), options);
    CScriptedHost host;
    ScopedHost scope(host);
    CJpegDecoder decoder;
    int width = 0, height = 0, headerLength = 0;
    ASSERT_TRUE(decoder.ReadHeader(file.data(), static_cast<int32_t>(file.size()), &width, &height, &headerLength));
    // Exactly one row of 120 bytes: a write beyond it would be caught by the sanitizer run.
    codectest::Bitmap24 bitmap(40, 1);
    ASSERT_EQ(bitmap.rows.size(), 120u);
    ASSERT_TRUE(decoder.Decode(file.data() + headerLength, bitmap.rows.data()));
    codectest::DecodedRgb reference;
    ASSERT_TRUE(codectest::DecodeWithLibjpegFast(file.data(), file.size(), reference));
    EXPECT_EQ(dectest::MaxChannelDifference(bitmap, reference), 0);
  }
}

TEST(DecoderJpegDecode, SmallAndOddSizesMatchLibjpeg) {
  for (const auto& [w, h] :
       std::vector<std::pair<int, int>>{{1, 1}, {2, 3}, {7, 9}, {15, 15}, {16, 17}, {33, 8}, {100, 37}}) {
    for (const bool yuv444 : {false, true}) {
      codectest::LibjpegEncodeOptions options;
      options.yuv444 = yuv444;
      options.quality = 90;
      ExpectSameAsLibjpeg(codectest::EncodeWithLibjpeg(dectest::TestPicture(w, h, static_cast<unsigned>(w * h)), options),
                          "small size");
    }
  }
}

TEST(DecoderJpegDecode, LargestSizesDecodeWithoutOverflow) {
  // 16-bit extremes of each dimension, coded data absent (the reader supplies 0-bits).
  for (const auto& [w, h, ySampling] : std::vector<std::tuple<int, int, int>>{
           {65535, 16, 0x22}, {16, 65535, 0x22}, {65535, 9, 0x11}, {9, 65535, 0x11}}) {
    Bytes file = dectest::StandardHeader(w, h, 50, ySampling);
    CScriptedHost host;
    ScopedHost scope(host);
    CJpegDecoder decoder;
    int width = 0, height = 0, headerLength = 0;
    ASSERT_TRUE(decoder.ReadHeader(file.data(), static_cast<int32_t>(file.size()), &width, &height, &headerLength));
    ASSERT_EQ(width, w);
    ASSERT_EQ(height, h);
    codectest::Bitmap24 bitmap(w, h);
    ASSERT_TRUE(decoder.Decode(file.data() + headerLength, bitmap.rows.data()));
    // From 0-bits every luma block has DC 0 and all AC terms -1; the corners are written.
    EXPECT_EQ(bitmap.At(0, 0)[1], bitmap.At(w - 1 - (w - 1) % (ySampling == 0x22 ? 16 : 8), 0)[1]);
  }
}

TEST(DecoderJpegDecode, NullPointersAreRefused) {
  const Bytes file = dectest::StandardHeader(16, 16);
  CScriptedHost host;
  ScopedHost scope(host);
  CJpegDecoder decoder;
  int width = 0, height = 0, headerLength = 0;
  ASSERT_TRUE(decoder.ReadHeader(file.data(), static_cast<int32_t>(file.size()), &width, &height, &headerLength));
  uint8_t rows[48 * 16];
  EXPECT_FALSE(decoder.Decode(nullptr, rows));
  EXPECT_FALSE(decoder.Decode(file.data() + headerLength, nullptr));
}

// Every byte of a small real file changed to a few values: each result is either a refusal with
// the decoder's own messages or a complete decode; nothing reads or writes outside the buffers (the
// sanitizer run checks that).
TEST(DecoderJpegDecode, EveryByteChangedNeverCrashes) {
  codectest::LibjpegEncodeOptions options;
  options.restartInterval = 1;
  options.quality = 60;
  const Bytes good = codectest::EncodeWithLibjpeg(dectest::TestPicture(24, 20), options);
  const std::set<std::string> known = {"Can not read the file header", "Prog + Huff is not supported",
                                       "sequential + Arith is not supported", "Prog + Arith is not supported",
                                       "restart_interval=1"};
  int accepted = 0;
  for (size_t i = 0; i < good.size(); ++i) {
    for (const int change : {0x00, 0xFF, 0x01, 0x80}) {
      Bytes file = good;
      file[i] = static_cast<uint8_t>(change == 0x01 || change == 0x80 ? file[i] ^ change : change);
      const dectest::OwnResult result = dectest::DecodeJpegOwn(file);
      for (const std::string& box : result.boxes) {
        const bool expected = known.count(box) != 0 || box.rfind("comp 0 samp_factor = ", 0) == 0 ||
                              box.rfind("restart_interval=", 0) == 0;
        ASSERT_TRUE(expected) << box << " at byte " << i;
      }
      if (result.headerOk) {
        ASSERT_TRUE(result.decodeOk);
        ++accepted;
      }
    }
  }
  EXPECT_GT(accepted, 0);
}

TEST(DecoderJpegDecode, RandomCodedDataNeverCrashes) {
  std::mt19937 random(99);
  for (int trial = 0; trial < 200; ++trial) {
    const int w = 1 + static_cast<int>(random() % 70);
    const int h = 1 + static_cast<int>(random() % 70);
    Bytes file = dectest::StandardHeader(w, h, 1 + static_cast<int>(random() % 100), trial % 2 ? 0x22 : 0x11,
                                         trial % 3 == 0 ? static_cast<int>(random() % 4) : -1);
    const size_t size = random() % 600;
    for (size_t i = 0; i < size; ++i) file.push_back(static_cast<uint8_t>(trial % 5 == 0 ? 0xFF : random()));
    const dectest::OwnResult result = dectest::DecodeJpegOwn(file);
    ASSERT_TRUE(result.headerOk);
    ASSERT_TRUE(result.decodeOk);
  }
}

}  // namespace
