// The encoders against independent references: the IJG library decodes every JPEG stream without
// a warning, upright and in the source's colours; quality measured on real photographs; the JPP
// coded data against the JPEG coded data of the same picture upside down.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "codec/JpegEncoder.h"
#include "codec/JppEncoder.h"
#include "common/TestPaths.h"
#include "support/CodecTestImages.h"

using codectest::Bitmap24;
using codectest::DecodedRgb;

namespace {

// A colourful picture whose colour changes slowly (over tens of pixels, whatever the size) and
// whose brightness carries sharp edges and fine texture, as 4:2:0 coding expects of a picture.
Bitmap24 Pattern(int w, int h) {
  Bitmap24 bitmap(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double r = 128 + 90 * std::sin(x / 11.0), g = 128 + 90 * std::cos(y / 13.0);
      const double b = 128 + 90 * std::sin((x + y) / 17.0);
      const int luma = (((x / 8 + y / 8) % 2) ? 24 : -24) + ((x * 37 + y * 91) % 17) - 8;
      auto clamp = [](double v) { return static_cast<uint8_t>(std::min(255.0, std::max(0.0, v))); };
      bitmap.Set(x, y, clamp(r + luma), clamp(g + luma), clamp(b + luma));
    }
  }
  return bitmap;
}

DecodedRgb DecodeChecked(const std::vector<uint8_t>& jpeg, int width, int height) {
  DecodedRgb decoded;
  EXPECT_TRUE(codectest::DecodeWithLibjpeg(jpeg.data(), jpeg.size(), decoded)) << decoded.firstError;
  EXPECT_EQ(decoded.warnings, 0);
  EXPECT_EQ(decoded.width, width);
  EXPECT_EQ(decoded.height, height);
  EXPECT_EQ(decoded.components, 3);
  return decoded;
}

std::vector<Bitmap24> CorpusPhotos() {
  std::vector<Bitmap24> photos;
  for (const std::string& path : testpaths::CorpusFiles("photo-bmp")) {
    Bitmap24 photo;
    if (codectest::LoadBmp24(path, photo)) photos.push_back(std::move(photo));
  }
  return photos;
}

}  // namespace

TEST(EncoderOracleTest, LibjpegDecodesEverySizeAndQualityWithoutWarning) {
  const struct {
    int width, height;
  } sizes[] = {{1, 1},  {15, 15}, {16, 16}, {17, 17},  {640, 480}, {1, 9},   {3, 5},
               {7, 31}, {31, 7},  {33, 33}, {101, 13}, {255, 3},   {999, 2}, {2, 70}};
  for (const auto& size : sizes) {
    const Bitmap24 bitmap = Pattern(size.width, size.height);
    for (uint16_t quality : {1, 25, 50, 75, 100}) {
      SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + " q" + std::to_string(quality));
      const std::vector<uint8_t> jpeg = codectest::EncodeOwnJpeg(bitmap, quality);
      const DecodedRgb decoded = DecodeChecked(jpeg, size.width, size.height);
      // Floors a little under the lowest measured over these sizes (19.3, 29.6, 31.0, 32.6, 34.4 dB);
      // the photographs below measure quality proper.
      const double floor = quality == 1    ? 18.0
                           : quality == 25 ? 28.0
                           : quality == 50 ? 30.0
                           : quality == 75 ? 32.0
                                           : 34.0;
      EXPECT_GT(codectest::Psnr(bitmap, decoded), floor);
    }
  }
}

TEST(EncoderOracleTest, DecodedPictureIsUprightInTheSourceColours) {
  // Quadrants: red top-left, green top-right, blue bottom-left, white bottom-right; a yellow band
  // along the top rows.
  Bitmap24 bitmap(64, 48);
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 64; ++x) {
      const bool top = y < 24, left = x < 32;
      if (y < 4) {
        bitmap.Set(x, y, 255, 255, 0);
      } else if (top && left) {
        bitmap.Set(x, y, 255, 0, 0);
      } else if (top) {
        bitmap.Set(x, y, 0, 255, 0);
      } else if (left) {
        bitmap.Set(x, y, 0, 0, 255);
      } else {
        bitmap.Set(x, y, 255, 255, 255);
      }
    }
  }
  const DecodedRgb decoded = DecodeChecked(codectest::EncodeOwnJpeg(bitmap, 90), 64, 48);
  const struct {
    int x, y;
    int r, g, b;
  } probes[] = {
      {32, 1, 255, 255, 0}, {12, 14, 255, 0, 0}, {52, 14, 0, 255, 0}, {12, 36, 0, 0, 255}, {52, 36, 255, 255, 255}};
  for (const auto& p : probes) {
    const uint8_t* rgb = &decoded.rgb[(p.y * 64 + p.x) * 3];
    EXPECT_NEAR(rgb[0], p.r, 12) << p.x << "," << p.y;
    EXPECT_NEAR(rgb[1], p.g, 12) << p.x << "," << p.y;
    EXPECT_NEAR(rgb[2], p.b, 12) << p.x << "," << p.y;
  }
}

TEST(EncoderOracleTest, PhotographQualityPerQuality) {
  REQUIRE_CORPUS();
  const std::vector<Bitmap24> photos = CorpusPhotos();
  ASSERT_FALSE(photos.empty());
  // Floors just under the lowest PSNR measured over the six photographs (768 x 512): 18.74, 25.32,
  // 27.58, 30.46 and 40.21 dB. Chroma is decimated, not averaged, which caps the top quality.
  const struct {
    uint16_t quality;
    double floor;
  } qualities[] = {{1, 18.5}, {25, 25.0}, {50, 27.3}, {75, 30.2}, {100, 40.0}};
  for (const auto& q : qualities) {
    double lowest = 1e9;
    size_t bytes = 0;
    for (const Bitmap24& photo : photos) {
      const std::vector<uint8_t> jpeg = codectest::EncodeOwnJpeg(photo, q.quality);
      bytes += jpeg.size();
      const double psnr = codectest::Psnr(photo, DecodeChecked(jpeg, photo.width, photo.height));
      lowest = std::min(lowest, psnr);
      EXPECT_GT(psnr, q.floor) << "quality " << q.quality;
    }
    RecordProperty("q" + std::to_string(q.quality) + "_lowest_psnr", std::to_string(lowest));
    RecordProperty("q" + std::to_string(q.quality) + "_bytes", std::to_string(bytes));
  }
}

TEST(EncoderOracleTest, JppCodedDataIsTheUnstuffedJpegScanOfTheFlippedPicture) {
  REQUIRE_CORPUS();
  std::vector<Bitmap24> pictures;
  for (const char* name : {"photo-bmp/kodim01.bmp", "photo-bmp/kodim23.bmp"}) {
    Bitmap24 photo;
    ASSERT_TRUE(codectest::LoadBmp24(testpaths::Corpus(name), photo)) << name;
    pictures.push_back(photo.Crop(3, 5, 101, 67));  // odd size: partial MCUs at both edges
    pictures.push_back(std::move(photo));
  }
  int stuffed = 0;
  for (const Bitmap24& picture : pictures) {
    for (uint16_t quality : {50, 90}) {
      SCOPED_TRACE(std::to_string(picture.width) + "x" + std::to_string(picture.height) + " q" +
                   std::to_string(quality));
      const std::vector<uint8_t> jpp = codectest::EncodeOwnJpp(picture, quality);
      const std::vector<uint8_t> jpeg = codectest::EncodeOwnJpeg(picture.FlippedVertically(), quality);
      std::vector<uint8_t> unstuffed;
      for (size_t i = 623; i + 2 < jpeg.size(); ++i) {
        unstuffed.push_back(jpeg[i]);
        if (jpeg[i] == 0xFF) {
          ASSERT_EQ(jpeg[i + 1], 0x00);
          ++i;
          ++stuffed;
        }
      }
      const std::vector<uint8_t> coded(jpp.begin() + 6, jpp.end());
      ASSERT_EQ(coded.size(), unstuffed.size());
      ASSERT_FALSE(coded.empty());
      for (size_t i = 0; i + 1 < coded.size(); ++i) ASSERT_EQ(coded[i], unstuffed[i]) << "byte " << i;
      // The last byte: the same pending bits, padded with 0-bits in JPP and 1-bits in JPEG.
      const uint8_t last = coded.back(), jpegLast = unstuffed.back();
      bool samePendingBits = false;
      for (int padding = 0; padding < 8; ++padding) {
        const uint8_t mask = static_cast<uint8_t>((1u << padding) - 1);
        if ((last & mask) == 0 && (jpegLast & mask) == mask && (last >> padding) == (jpegLast >> padding)) {
          samePendingBits = true;
        }
      }
      EXPECT_TRUE(samePendingBits) << std::hex << int{last} << " " << int{jpegLast};
    }
  }
  EXPECT_GT(stuffed, 0);  // the comparison covered stuffed bytes
}
