// CJpegDecoder::Decode: restart intervals, where the MCUs land in the bitmap, sizes, damaged data.
//
// Oracle: the IJG library decoding the same file with its fast integer inverse DCT and plain
// (replicating) upsampling, which is the same arithmetic as ours: the pictures must be equal.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "DecoderSupport.h"

using namespace orvo;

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

  dectest::JpegProbe probe;
  ASSERT_TRUE(probe.Start(file));
  EXPECT_EQ(probe.Report().Texts(), std::vector<std::string>{"restart_interval=2"});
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

// Restart intervals of two 16 x 16 MCUs in a 64 x 80 picture (4 MCUs across): interval i holds
// MCUs 2i and 2i + 1. Whether interval i of two decodes is the same, pixel for pixel.
constexpr int kIntervals = 10;

bool SameInterval(const codectest::Bitmap24& a, const codectest::Bitmap24& b, int interval) {
  for (int m = 2 * interval; m < 2 * interval + 2; ++m) {
    for (int y = 16 * (m / 4); y < 16 * (m / 4) + 16; ++y) {
      if (!std::equal(a.At(16 * (m % 4), y), a.At(16 * (m % 4), y) + 48, b.At(16 * (m % 4), y))) return false;
    }
  }
  return true;
}

bool SameInterval(const codectest::Bitmap24& own, const codectest::DecodedRgb& ijg, int interval) {
  for (int m = 2 * interval; m < 2 * interval + 2; ++m) {
    for (int y = 16 * (m / 4); y < 16 * (m / 4) + 16; ++y) {
      for (int x = 16 * (m % 4); x < 16 * (m % 4) + 16; ++x) {
        const uint8_t* p = own.At(x, y);
        const uint8_t* q = &ijg.rgb[(static_cast<size_t>(y) * own.width + x) * 3];
        if (p[0] != q[2] || p[1] != q[1] || p[2] != q[0]) return false;
      }
    }
  }
  return true;
}

TEST(DecoderJpegDecode, WrongRestartMarkersResynchroniseAsTheIjgLibraryDoes) {
  codectest::LibjpegEncodeOptions options;
  options.restartInterval = 2;
  const Bytes good = codectest::EncodeWithLibjpeg(dectest::TestPicture(64, 80), options);
  const std::vector<size_t> markers = RestartMarkers(good);
  ASSERT_EQ(markers.size(), 9u);
  const dectest::OwnResult intact = dectest::DecodeJpegOwn(good);
  ASSERT_TRUE(intact.headerOk);

  struct Case {
    const char* what;
    size_t marker;  // which of the nine markers is damaged
    int code;       // its new code, or 0 to drop it
    std::set<int> lost;
    std::set<int> elsewhere;  // intervals that hold another interval's data, as in the IJG library
  };
  const Case cases[] = {
      // RST1 where RST0 is due: taken as one ahead, so interval 1 is lost and its data lands in
      // interval 2; the real RST1 after it is then behind, passed over with interval 2's data.
      {"RST0 renumbered RST1", 0, 0xD1, {1}, {2}},
      // RST1 gone: interval 1's data runs on into interval 2's up to RST2, which is ahead.
      {"RST1 dropped", 1, 0, {2}, {}},
      // RST0 where RST2 is due: behind, passed over; RST3 after interval 3's data is then ahead.
      {"RST2 renumbered RST0", 2, 0xD0, {3}, {}},
      // Too far off to place (four ahead): taken for the expected one, nothing lost.
      {"RST3 renumbered RST7", 3, 0xD7, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bad = good;
    if (c.code == 0) {
      bad.erase(bad.begin() + static_cast<ptrdiff_t>(markers[c.marker]),
                bad.begin() + static_cast<ptrdiff_t>(markers[c.marker] + 2));
    } else {
      bad[markers[c.marker] + 1] = static_cast<uint8_t>(c.code);
    }
    CJpegDecoder decoder;
    int width = 0, height = 0, headerLength = 0;
    ASSERT_TRUE(decoder.ReadHeader(bad.data(), static_cast<int32_t>(bad.size()), &width, &height, &headerLength));
    codectest::Bitmap24 picture(64, 80);
    ASSERT_TRUE(decoder.Decode(bad.data() + headerLength, picture.rows.data()));
    // A lost interval is no cut: the data after it is all there.
    EXPECT_FALSE(decoder.InputCut());
    codectest::DecodedRgb ijg;
    ASSERT_TRUE(codectest::DecodeWithLibjpegFast(bad.data(), bad.size(), ijg));
    EXPECT_GT(ijg.warnings, 0);
    for (int i = 0; i < kIntervals; ++i) {
      // A lost interval as the IJG library leaves it: its first MCU from 0-bits, the rest grey.
      EXPECT_TRUE(SameInterval(picture, ijg, i)) << "interval " << i << " differs from the IJG library's";
      if (c.lost.count(i) != 0) {
        EXPECT_FALSE(SameInterval(picture, intact.bitmap, i)) << "lost interval " << i;
      } else if (c.elsewhere.count(i) == 0) {
        EXPECT_TRUE(SameInterval(picture, intact.bitmap, i)) << "interval " << i;
      }
    }
  }
}

TEST(DecoderJpegDecode, RestartMarkerBeyondTheDamagedDataOfAnInterval) {
  // Garbage bytes in front of RST2 (a damaged interval that decodes with fewer bytes than it has):
  // they are passed over and RST2 is consumed where it stands, so every interval is intact.
  codectest::LibjpegEncodeOptions options;
  options.restartInterval = 2;
  const Bytes good = codectest::EncodeWithLibjpeg(dectest::TestPicture(64, 80), options);
  const std::vector<size_t> markers = RestartMarkers(good);
  Bytes bad = good;
  const Bytes garbage = {0x00, 0x12, 0xFF, 0x00, 0x34, 0x56, 0x78, 0x9A};
  bad.insert(bad.begin() + static_cast<ptrdiff_t>(markers[2]), garbage.begin(), garbage.end());
  const dectest::OwnResult intact = dectest::DecodeJpegOwn(good);
  const dectest::OwnResult damaged = dectest::DecodeJpegOwn(bad);
  ASSERT_TRUE(damaged.headerOk);
  for (int i = 0; i < kIntervals; ++i) EXPECT_TRUE(SameInterval(damaged.bitmap, intact.bitmap, i)) << "interval " << i;
}

TEST(DecoderJpegDecode, SeventeenWideWritesOneColumnOfTheSecondMcuAndNoPadding) {
  const Bytes file = codectest::EncodeWithLibjpeg(dectest::TestPicture(17, 16), {});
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
      ExpectSameAsLibjpeg(
          codectest::EncodeWithLibjpeg(dectest::TestPicture(w, h, static_cast<unsigned>(w * h)), options),
          "small size");
    }
  }
}

TEST(DecoderJpegDecode, LargestSizesDecodeWithoutOverflow) {
  // 16-bit extremes of each dimension, coded data absent (the reader supplies 0-bits).
  for (const auto& [w, h, ySampling] : std::vector<std::tuple<int, int, int>>{
           {65535, 16, 0x22}, {16, 65535, 0x22}, {65535, 9, 0x11}, {9, 65535, 0x11}}) {
    Bytes file = dectest::StandardHeader(w, h, 50, ySampling);
    CJpegDecoder decoder;
    int width = 0, height = 0, headerLength = 0;
    ASSERT_TRUE(decoder.ReadHeader(file.data(), static_cast<int32_t>(file.size()), &width, &height, &headerLength));
    ASSERT_EQ(width, w);
    ASSERT_EQ(height, h);
    codectest::Bitmap24 bitmap(w, h);
    ASSERT_TRUE(decoder.Decode(file.data() + headerLength, bitmap.rows.data()));
    // The first MCU from 0-bits (DC 0, every AC term -1), the rest empty: mid-grey up to the far
    // corners.
    EXPECT_NE(bitmap.At(0, 0)[1], 128);
    EXPECT_EQ(bitmap.At(w - 1, h - 1)[1], 128);
  }
}

TEST(DecoderJpegDecode, NullPointersAreRefused) {
  const Bytes file = dectest::StandardHeader(16, 16);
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
