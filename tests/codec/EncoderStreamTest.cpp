// The JPEG and JPP streams byte by byte: header layout, the smallest pictures, refusals and the
// output capacity.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "codec/JpegEncoder.h"
#include "codec/JppEncoder.h"
#include "codec/Tables.h"
#include "support/CodecTestImages.h"

using namespace orvo;

using codectest::Bitmap24;

namespace {

Bitmap24 Flat(int w, int h, uint8_t value) {
  Bitmap24 bitmap(w, h);
  std::fill(bitmap.rows.begin(), bitmap.rows.end(), value);
  return bitmap;
}

Bitmap24 Noise(int w, int h, unsigned seed) {
  Bitmap24 bitmap(w, h);
  std::mt19937 random(seed);
  for (uint8_t& byte : bitmap.rows) byte = static_cast<uint8_t>(random());
  return bitmap;
}

constexpr uint8_t kUnwritten = 0xA5;

struct Encoded {
  bool ok = false;
  int length = -1;
  std::vector<uint8_t> bytes;  // the whole output area
};

template <typename Encoder>
Encoded EncodeWith(uint16_t quality, const Bitmap24& bitmap, size_t capacity, int width, int height) {
  Encoder encoder(quality);
  Encoded result;
  result.bytes.assign(capacity + 64, kUnwritten);  // 64 guard bytes behind the area
  result.ok = encoder.Encode(bitmap.rows.data(), result.bytes.data(), width, height, &result.length, capacity);
  for (size_t i = capacity; i < result.bytes.size(); ++i)
    EXPECT_EQ(result.bytes[i], kUnwritten) << "written past the area at " << i;
  return result;
}

Encoded Jpeg(uint16_t quality, const Bitmap24& bitmap) {
  return EncodeWith<CJpegEncoder>(quality, bitmap, MaxJpegStreamSize(bitmap.width, bitmap.height), bitmap.width,
                                  bitmap.height);
}

Encoded Jpp(uint16_t quality, const Bitmap24& bitmap) {
  return EncodeWith<CJppEncoder>(quality, bitmap, MaxJppStreamSize(bitmap.width, bitmap.height), bitmap.width,
                                 bitmap.height);
}

std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, size_t from, size_t count) {
  return std::vector<uint8_t>(bytes.begin() + from, bytes.begin() + from + count);
}

// The 623 header bytes for a picture of this size and these DQT values, built from the layout of
// the stream: JFIF APP0, two DQT, SOF0, four DHT, SOS.
std::vector<uint8_t> ExpectedHeaders(int width, int height, const uint8_t* lumDqt, const uint8_t* chromDqt) {
  std::vector<uint8_t> h = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J',  'F',  'I',  'F',
                            0x00, 0x01, 0x01, 0x01, 0x01, 0x2C, 0x01, 0x2C, 0x00, 0x00};
  for (int t = 0; t < 2; ++t) {
    h.insert(h.end(), {0xFF, 0xDB, 0x00, 0x43, static_cast<uint8_t>(t)});
    for (int k = 0; k < 64; ++k) h.push_back((t == 0 ? lumDqt : chromDqt)[ZigzagToNatural[k]]);
  }
  h.insert(h.end(), {0xFF, 0xC0, 0x00, 0x11, 0x08, static_cast<uint8_t>(height >> 8), static_cast<uint8_t>(height),
                     static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(width), 0x03, 0x01, 0x22, 0x00, 0x02, 0x11,
                     0x01, 0x03, 0x11, 0x01});
  const struct {
    uint8_t id;
    const HuffSpec* huffSpec;
    uint8_t length;
  } tables[] = {
      {0x00, &DcLumSpec, 0x1F}, {0x10, &AcLumSpec, 0xB5}, {0x01, &DcChromSpec, 0x1F}, {0x11, &AcChromSpec, 0xB5}};
  for (const auto& t : tables) {
    h.insert(h.end(), {0xFF, 0xC4, 0x00, t.length, t.id});
    h.insert(h.end(), t.huffSpec->bits + 1, t.huffSpec->bits + 17);
    h.insert(h.end(), t.huffSpec->huffVal, t.huffSpec->huffVal + (t.length - 19));
  }
  h.insert(h.end(), {0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3F, 0x00});
  return h;
}

}  // namespace

TEST(EncoderJpegStreamTest, MidGreySixteenSquareAtQualityFifty) {
  const Encoded jpeg = Jpeg(50, Flat(16, 16, 128));
  ASSERT_TRUE(jpeg.ok);
  ASSERT_EQ(jpeg.length, 629);
  EXPECT_EQ(Slice(jpeg.bytes, 0, 623), ExpectedHeaders(16, 16, LumQuantBase, ChromQuantBase));
  // Four luminance blocks of 00 1010 and two chrominance blocks of 00 00: 32 bits, no padding.
  EXPECT_EQ(Slice(jpeg.bytes, 623, 6), (std::vector<uint8_t>{0x28, 0xA2, 0x8A, 0x00, 0xFF, 0xD9}));
  EXPECT_EQ(Slice(jpeg.bytes, 25, 8), (std::vector<uint8_t>{16, 11, 12, 14, 12, 10, 16, 14}));
}

TEST(EncoderJpegStreamTest, HeadersFollowTheQualityAndTheSize) {
  for (uint16_t quality : {0, 1, 25, 50, 75, 100, 300}) {
    SCOPED_TRACE("quality " + std::to_string(quality));
    const Encoded jpeg = Jpeg(quality, Noise(40, 24, quality));
    ASSERT_TRUE(jpeg.ok);
    CJpegEncoder encoder(quality);
    EXPECT_EQ(Slice(jpeg.bytes, 0, 623), ExpectedHeaders(40, 24, encoder.lumDqt, encoder.chromDqt));
    // All 128 DQT values: 255 at qualities 0 and 1, 1 from 100 up.
    const int extreme = quality <= 1 ? 255 : quality >= 100 ? 1 : 0;
    for (size_t i = 25; extreme != 0 && i < 25 + 64; ++i) {
      EXPECT_EQ(jpeg.bytes[i], extreme) << i;
      EXPECT_EQ(jpeg.bytes[i + 69], extreme) << i + 69;
    }
    // The entropy-coded segment: 0xFF only with a stuffed 0x00, then EOI.
    for (int i = 623; i < jpeg.length - 2; ++i) {
      if (jpeg.bytes[i] == 0xFF) {
        ASSERT_EQ(jpeg.bytes[i + 1], 0x00) << "unstuffed 0xFF at " << i;
        ++i;
      }
    }
    EXPECT_EQ(jpeg.bytes[jpeg.length - 2], 0xFF);
    EXPECT_EQ(jpeg.bytes[jpeg.length - 1], 0xD9);
  }
  const Encoded one = Jpeg(75, Flat(1, 1, 200));
  ASSERT_TRUE(one.ok);
  EXPECT_EQ(Slice(one.bytes, 163, 4), (std::vector<uint8_t>{0x00, 0x01, 0x00, 0x01}));
  const Encoded vga = Jpeg(75, Flat(640, 480, 30));
  ASSERT_TRUE(vga.ok);
  EXPECT_EQ(Slice(vga.bytes, 163, 4), (std::vector<uint8_t>{0x01, 0xE0, 0x02, 0x80}));
}

TEST(EncoderJpegStreamTest, OneObjectEncodesSeveralPicturesAlike) {
  const Bitmap24 a = Noise(33, 17, 1), b = Noise(20, 50, 2);
  CJpegEncoder encoder(75);
  std::vector<uint8_t> first(MaxJpegStreamSize(33, 17)), second(MaxJpegStreamSize(20, 50)), again(first.size());
  int n1 = 0, n2 = 0, n3 = 0;
  ASSERT_TRUE(encoder.Encode(a.rows.data(), first.data(), 33, 17, &n1, first.size()));
  ASSERT_TRUE(encoder.Encode(b.rows.data(), second.data(), 20, 50, &n2, second.size()));
  ASSERT_TRUE(encoder.Encode(a.rows.data(), again.data(), 33, 17, &n3, again.size()));
  ASSERT_EQ(n1, n3);
  EXPECT_EQ(Slice(first, 0, n1), Slice(again, 0, n3));
  const Encoded fresh = Jpeg(75, b);
  ASSERT_EQ(fresh.length, n2);
  EXPECT_EQ(Slice(fresh.bytes, 0, n2), Slice(second, 0, n2));
}

TEST(EncoderJpegStreamTest, Refusals) {
  const Bitmap24 bitmap = Flat(16, 16, 128);
  CJpegEncoder encoder(50);
  std::vector<uint8_t> out(4096, kUnwritten);
  int length = -7;
  // Null pointers and sizes the 16-bit fields cannot hold: nothing written.
  EXPECT_FALSE(encoder.Encode(nullptr, out.data(), 16, 16, &length, out.size()));
  EXPECT_FALSE(encoder.Encode(bitmap.rows.data(), nullptr, 16, 16, &length, out.size()));
  EXPECT_FALSE(encoder.Encode(bitmap.rows.data(), out.data(), 16, 16, nullptr, out.size()));
  EXPECT_FALSE(encoder.Encode(bitmap.rows.data(), out.data(), 65536, 16, &length, out.size()));
  EXPECT_FALSE(encoder.Encode(bitmap.rows.data(), out.data(), 16, 70000, &length, out.size()));
  EXPECT_FALSE(encoder.Encode(bitmap.rows.data(), out.data(), 16, 16, &length, 622));
  EXPECT_EQ(length, -7);
  for (uint8_t byte : out) ASSERT_EQ(byte, kUnwritten);

  // Non-positive sizes, a top-down bitmap among them: the headers are written, no length.
  const struct { int width, height; } sizes[] = {{0, 16}, {16, 0}, {16, -10}, {-16, 16}, {-1, -1}};
  for (const auto& size : sizes) {
    std::fill(out.begin(), out.end(), kUnwritten);
    EXPECT_FALSE(encoder.Encode(bitmap.rows.data(), out.data(), size.width, size.height, &length, out.size()));
    EXPECT_EQ(length, -7);
    EXPECT_EQ(Slice(out, 0, 623), ExpectedHeaders(static_cast<uint16_t>(size.width), static_cast<uint16_t>(size.height),
                                                  LumQuantBase, ChromQuantBase));
    EXPECT_EQ(out[623], kUnwritten);
  }
  EXPECT_EQ(MaxJpegStreamSize(0, 16), 0u);
  EXPECT_EQ(MaxJpegStreamSize(16, -10), 0u);
  EXPECT_EQ(MaxJpegStreamSize(65536, 1), 0u);
}

TEST(EncoderJpegStreamTest, CapacityIsNeverPassed) {
  // Noise at quality 100 is about the largest stream a picture gives.
  const Bitmap24 noise = Noise(48, 40, 11);
  const size_t worst = MaxJpegStreamSize(48, 40);
  const Encoded full = EncodeWith<CJpegEncoder>(100, noise, worst, 48, 40);
  ASSERT_TRUE(full.ok);
  EXPECT_LE(static_cast<size_t>(full.length), worst);
  EXPECT_GT(full.length, 48 * 40 * 3 / 2);  // more than half the pixel bytes: truly a hard case

  const size_t exact = static_cast<size_t>(full.length);
  const Encoded fits = EncodeWith<CJpegEncoder>(100, noise, exact, 48, 40);
  EXPECT_TRUE(fits.ok);
  EXPECT_EQ(fits.length, full.length);
  for (size_t tight : {exact - 1, exact - 2, exact - 3, size_t{700}, size_t{623}}) {
    const Encoded cut = EncodeWith<CJpegEncoder>(100, noise, tight, 48, 40);
    EXPECT_FALSE(cut.ok) << tight;
    EXPECT_EQ(cut.length, -1) << tight;
    // What fits is the start of the full stream.
    EXPECT_EQ(Slice(cut.bytes, 0, std::min<size_t>(tight, exact - 3)),
              Slice(full.bytes, 0, std::min<size_t>(tight, exact - 3)));
  }
}

TEST(EncoderJppStreamTest, MidGreySixteenSquare) {
  const Encoded jpp = Jpp(50, Flat(16, 16, 128));
  ASSERT_TRUE(jpp.ok);
  ASSERT_EQ(jpp.length, 10);
  EXPECT_EQ(Slice(jpp.bytes, 0, 10),
            (std::vector<uint8_t>{0x10, 0x00, 0x10, 0x00, 0x32, 0x00, 0x28, 0xA2, 0x8A, 0x00}));

  // Quality 0 is stored as given; the flat blocks code the same at any quality.
  const Encoded zero = Jpp(0, Flat(16, 16, 128));
  ASSERT_TRUE(zero.ok);
  EXPECT_EQ(Slice(zero.bytes, 0, 10),
            (std::vector<uint8_t>{0x10, 0x00, 0x10, 0x00, 0x00, 0x00, 0x28, 0xA2, 0x8A, 0x00}));
  const Encoded high = Jpp(1000, Flat(16, 16, 128));
  ASSERT_TRUE(high.ok);
  EXPECT_EQ(Slice(high.bytes, 4, 2), (std::vector<uint8_t>{0xE8, 0x03}));

  const Encoded one = Jpp(77, Flat(1, 1, 9));
  ASSERT_TRUE(one.ok);
  EXPECT_EQ(Slice(one.bytes, 0, 6), (std::vector<uint8_t>{0x01, 0x00, 0x01, 0x00, 77, 0x00}));
  EXPECT_GT(one.length, 6);

  const Encoded wide = Jpp(50, Flat(300, 2, 9));
  EXPECT_EQ(Slice(wide.bytes, 0, 4), (std::vector<uint8_t>{0x2C, 0x01, 0x02, 0x00}));
}

TEST(EncoderJppStreamTest, Refusals) {
  const Bitmap24 bitmap = Flat(16, 16, 128);
  CJppEncoder encoder(50);
  std::vector<uint8_t> out(256, kUnwritten);
  int length = -7;
  EXPECT_FALSE(encoder.Encode(nullptr, out.data(), 16, 16, &length, out.size()));
  EXPECT_FALSE(encoder.Encode(bitmap.rows.data(), nullptr, 16, 16, &length, out.size()));
  EXPECT_FALSE(encoder.Encode(bitmap.rows.data(), out.data(), 16, 16, nullptr, out.size()));
  EXPECT_FALSE(encoder.Encode(bitmap.rows.data(), out.data(), 65536, 16, &length, out.size()));
  EXPECT_FALSE(encoder.Encode(bitmap.rows.data(), out.data(), 16, 65536, &length, out.size()));
  EXPECT_FALSE(encoder.Encode(bitmap.rows.data(), out.data(), 16, 16, &length, 5));
  EXPECT_EQ(length, -7);
  for (uint8_t byte : out) ASSERT_EQ(byte, kUnwritten);

  // Width 0: the header stays, the length is 6.
  EXPECT_FALSE(encoder.Encode(bitmap.rows.data(), out.data(), 0, 16, &length, out.size()));
  EXPECT_EQ(length, 6);
  EXPECT_EQ(Slice(out, 0, 7), (std::vector<uint8_t>{0x00, 0x00, 0x10, 0x00, 0x32, 0x00, kUnwritten}));
  length = -7;
  EXPECT_FALSE(encoder.Encode(bitmap.rows.data(), out.data(), 16, -10, &length, out.size()));
  EXPECT_EQ(length, 6);
  EXPECT_EQ(Slice(out, 0, 6), (std::vector<uint8_t>{0x10, 0x00, 0xF6, 0xFF, 0x32, 0x00}));
  EXPECT_EQ(MaxJppStreamSize(16, 0), 0u);
}

TEST(EncoderJppStreamTest, CapacityIsNeverPassed) {
  const Bitmap24 noise = Noise(40, 33, 5);
  const size_t worst = MaxJppStreamSize(40, 33);
  const Encoded full = EncodeWith<CJppEncoder>(100, noise, worst, 40, 33);
  ASSERT_TRUE(full.ok);
  EXPECT_LE(static_cast<size_t>(full.length), worst);
  const size_t exact = static_cast<size_t>(full.length);
  EXPECT_TRUE((EncodeWith<CJppEncoder>(100, noise, exact, 40, 33).ok));
  for (size_t tight : {exact - 1, exact - 2, size_t{7}, size_t{6}}) {
    const Encoded cut = EncodeWith<CJppEncoder>(100, noise, tight, 40, 33);
    EXPECT_FALSE(cut.ok) << tight;
    // The length counts what was written, all of it inside the area and equal to the full stream.
    EXPECT_LE(static_cast<size_t>(cut.length), tight);
    EXPECT_EQ(Slice(cut.bytes, 0, cut.length), Slice(full.bytes, 0, cut.length));
  }
}

TEST(EncoderJppStreamTest, BottomRowOfThePictureComesFirst) {
  // The bottom picture row red (memory row 0), the rest black, 16 x 32: the JPP stream's first MCU
  // holds the red row, the JPEG stream's first MCU is all black.
  Bitmap24 bitmap = Flat(16, 32, 0);
  for (int x = 0; x < 16; ++x) bitmap.Set(x, 31, 255, 0, 0);
  const Bitmap24 allBlack = Flat(16, 32, 0);
  const Encoded jpp = Jpp(50, bitmap), blackJpp = Jpp(50, allBlack);
  const Encoded jpeg = Jpeg(50, bitmap), blackJpeg = Jpeg(50, allBlack);
  ASSERT_TRUE(jpp.ok && blackJpp.ok && jpeg.ok && blackJpeg.ok);
  // Black codes DC -64 then zeros; the red row changes the first MCU of JPP at once.
  EXPECT_NE(jpp.bytes[6], blackJpp.bytes[6]);
  EXPECT_EQ(jpeg.bytes[623], blackJpeg.bytes[623]);
  EXPECT_EQ(jpeg.bytes[624], blackJpeg.bytes[624]);
  EXPECT_NE(Slice(jpeg.bytes, 623, jpeg.length - 623), Slice(blackJpeg.bytes, 623, blackJpeg.length - 623));
}
