// Our encoders' streams through our decoders: JPEG and JPP of the same bitmap decode to the same
// picture, and our JPEG decodes exactly as the IJG library's fast decode of it.
#include <gtest/gtest.h>

#include "DecoderSupport.h"
#include "codec/JpegEncoder.h"
#include "codec/JppEncoder.h"
#include "common/TestPaths.h"

namespace {

using dectest::Bytes;

TEST(DecoderRoundTrip, MidGreyStreamsOfTheEncoder) {
  codectest::Bitmap24 grey(16, 16);
  std::fill(grey.rows.begin(), grey.rows.end(), 128);
  const Bytes jpeg = codectest::EncodeOwnJpeg(grey, 50);
  ASSERT_EQ(jpeg.size(), 629u);
  EXPECT_EQ(jpeg, dectest::Concat({dectest::StandardHeader(16, 16), {0x28, 0xA2, 0x8A, 0x00, 0xFF, 0xD9}}));
  const dectest::OwnResult fromJpeg = dectest::DecodeJpegOwn(jpeg);
  ASSERT_TRUE(fromJpeg.headerOk);
  EXPECT_TRUE(fromJpeg.boxes.empty());
  EXPECT_EQ(fromJpeg.headerLength, 623);
  EXPECT_EQ(fromJpeg.bitmap.rows, grey.rows);

  const Bytes jpp = codectest::EncodeOwnJpp(grey, 50);
  EXPECT_EQ(dectest::Hex(jpp), "10 00 10 00 32 00 28 A2 8A 00");
  EXPECT_EQ(dectest::DecodeJppOwn(jpp).bitmap.rows, grey.rows);
}

// A JPP stream holds the coded data of the JPEG of the vertically flipped bitmap, so its decode is
// that JPEG's decode flipped back, exactly. (Against the JPEG of the bitmap itself the blocks are
// cut and rounded the other way up: close, not equal.)
void ExpectRoundTripsAgree(const codectest::Bitmap24& bitmap, int quality, const std::string& what) {
  const Bytes jpeg = codectest::EncodeOwnJpeg(bitmap, quality);
  const Bytes jpp = codectest::EncodeOwnJpp(bitmap, quality);
  const dectest::OwnResult fromJpeg = dectest::DecodeJpegOwn(jpeg);
  const dectest::OwnResult fromJpp = dectest::DecodeJppOwn(jpp);
  ASSERT_TRUE(fromJpeg.headerOk && fromJpeg.decodeOk) << what;
  ASSERT_TRUE(fromJpp.headerOk && fromJpp.decodeOk) << what;
  const dectest::OwnResult flipped =
      dectest::DecodeJpegOwn(codectest::EncodeOwnJpeg(bitmap.FlippedVertically(), quality));
  EXPECT_EQ(flipped.bitmap.FlippedVertically().rows, fromJpp.bitmap.rows) << what;

  codectest::DecodedRgb reference;
  ASSERT_TRUE(codectest::DecodeWithLibjpegFast(jpeg.data(), jpeg.size(), reference)) << what;
  EXPECT_EQ(dectest::MaxChannelDifference(fromJpeg.bitmap, reference), 0) << what;
}

TEST(DecoderRoundTrip, JpegAndJppAgree) {
  for (const int quality : {1, 25, 50, 75, 100}) {
    ExpectRoundTripsAgree(dectest::TestPicture(48, 32, 5), quality, "48 x 32 quality " + std::to_string(quality));
    ExpectRoundTripsAgree(dectest::TestPicture(17, 21, 6), quality, "17 x 21 quality " + std::to_string(quality));
  }
}

TEST(DecoderRoundTrip, Photographs) {
  REQUIRE_CORPUS();
  int index = 0;
  for (const std::string& path : testpaths::CorpusFiles("photo-bmp")) {
    codectest::Bitmap24 photo;
    ASSERT_TRUE(codectest::LoadBmp24(path, photo));
    const int quality = index++ % 2 ? 90 : 50;
    ExpectRoundTripsAgree(photo, quality, path);
  }
}

}  // namespace
