// The vector encoders against the reference: every output byte, the result and the reported
// length of both encoders, for corpus photographs, random pictures of odd sizes and qualities
// from 0 to far above 100, full and too small output areas.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "FastSupport.h"
#include "codec/JpegEncoder.h"
#include "codec/JppEncoder.h"
#include "codec/QuantReciprocal.h"
#include "common/TestPaths.h"

using namespace orvo;

namespace {

using codectest::Bitmap24;
using fasttest::Pattern;

struct EncodeResult {
  bool ok = false;
  int length = -1;
  std::vector<uint8_t> output;  // the whole output area
};

template <typename Encoder>
EncodeResult EncodeOn(CodecPath path, uint16_t quality, const Bitmap24& picture, size_t capacity, uint8_t fill = 0xA5) {
  Encoder encoder(quality);
  encoder.codecPath = path;
  EncodeResult result;
  result.output.assign(capacity, fill);
  result.ok = encoder.Encode(picture.rows.data(), result.output.data(), picture.width, picture.height, &result.length,
                             capacity);
  return result;
}

// Encodes with the reference and with every fast path and expects the same outcome: the same
// result and length, and the same value in every byte the reference writes (found by running it
// over two different fillings of the area). The bytes after a stream are free for the encoder.
template <typename Encoder>
void ExpectSameAsReference(uint16_t quality, const Bitmap24& picture, size_t capacity, const std::string& what) {
  const EncodeResult reference = EncodeOn<Encoder>(CodecPath::Reference, quality, picture, capacity, 0xA5);
  const EncodeResult referenceAgain = EncodeOn<Encoder>(CodecPath::Reference, quality, picture, capacity, 0x5A);
  size_t written = 0;  // the reference writes a prefix of the area
  while (written < capacity && reference.output[written] == referenceAgain.output[written]) {
    ++written;
  }
  if (reference.ok) {
    ASSERT_LE(static_cast<size_t>(reference.length), written);
    written = static_cast<size_t>(reference.length);
  }
  for (CodecPath path : fasttest::FastPaths()) {
    const EncodeResult fast = EncodeOn<Encoder>(path, quality, picture, capacity);
    SCOPED_TRACE(what + " on " + CodecPathName(path) + " at quality " + std::to_string(quality));
    ASSERT_EQ(fast.ok, reference.ok);
    ASSERT_EQ(fast.length, reference.length);
    for (size_t at = 0; at < written; ++at) {
      if (fast.output[at] != reference.output[at]) {
        FAIL() << "first different byte at offset " << at << " of " << written;
      }
    }
  }
}

void ExpectBothEncodersSame(uint16_t quality, const Bitmap24& picture, const std::string& what) {
  ExpectSameAsReference<CJpegEncoder>(quality, picture, MaxJpegStreamSize(picture.width, picture.height), what);
  ExpectSameAsReference<CJppEncoder>(quality, picture, MaxJppStreamSize(picture.width, picture.height), what);
}

TEST(FastQuantizationTest, ReciprocalEqualsTruncatingDivisionForEveryDividendAndDivisor) {
  // Every divisor an encoder can hold (1 .. 3925, and further up to 2^12) against every dividend
  // the quantizer can form (below 2^15).
  for (uint32_t d = 1; d < 4096; ++d) {
    const QuantReciprocal r = MakeQuantReciprocal(d);
    for (uint32_t t = 0; t < 32768; ++t) {
      if (DivideByReciprocal(t, r) != t / d) {
        FAIL() << t << " / " << d << " gives " << DivideByReciprocal(t, r);
      }
    }
  }
}

TEST(FastEncoderTest, SomeFastPathRunsHere) {
#if defined(__x86_64__)
  EXPECT_FALSE(fasttest::FastPaths().empty());
#endif
  EXPECT_TRUE(CodecPathSupported(CodecPath::Reference));
}

TEST(FastEncoderTest, CorpusPhotographsAtCommonQualities) {
  REQUIRE_CORPUS();
  for (const std::string& path : fasttest::CorpusPhotographs()) {
    Bitmap24 picture;
    ASSERT_TRUE(codectest::LoadBmp24(path, picture)) << path;
    for (uint16_t quality : {50, 75, 95}) ExpectBothEncodersSame(quality, picture, path);
  }
}

TEST(FastEncoderTest, RandomPicturesOfOddSizesAtRandomQualities) {
  std::mt19937 random(20261222);
  std::uniform_int_distribution<int> qualities(0, 100);
  for (const auto& size : fasttest::kOddSizes) {
    for (Pattern pattern : {Pattern::Noise, Pattern::Smooth, Pattern::Edges}) {
      const Bitmap24 picture = fasttest::RandomPicture(size[0], size[1], pattern, random);
      const uint16_t quality = static_cast<uint16_t>(qualities(random));
      ExpectBothEncodersSame(quality, picture,
                             std::to_string(size[0]) + " x " + std::to_string(size[1]) + " pattern " +
                                 std::to_string(static_cast<int>(pattern)));
    }
  }
}

TEST(FastEncoderTest, EveryQualityAndQualitiesAbove100) {
  std::mt19937 random(7);
  const Bitmap24 smooth = fasttest::RandomPicture(48, 40, Pattern::Smooth, random);
  const Bitmap24 edges = fasttest::RandomPicture(40, 48, Pattern::Edges, random);
  for (int quality = 0; quality <= 100; ++quality) {
    ExpectBothEncodersSame(static_cast<uint16_t>(quality), smooth, "smooth");
    ExpectBothEncodersSame(static_cast<uint16_t>(quality), edges, "edges");
  }
  for (uint16_t quality : {101, 150, 1000, 65535}) {
    ExpectBothEncodersSame(quality, smooth, "smooth");
    ExpectBothEncodersSame(quality, edges, "edges");
  }
}

TEST(FastEncoderTest, NoiseAtQuality100WhereBlocksMayHaveNoCode) {
  // Noise at the finest tables gives the largest coefficients; where a block cannot be coded the
  // fast path must fail exactly as the reference does, with the same partial output.
  std::mt19937 random(99);
  for (int i = 0; i < 4; ++i) {
    const Bitmap24 noise = fasttest::RandomPicture(64 + 16 * i, 48, Pattern::Noise, random);
    ExpectBothEncodersSame(100, noise, "noise");
    const Bitmap24 edges = fasttest::RandomPicture(64, 48 + 16 * i, Pattern::Edges, random);
    ExpectBothEncodersSame(100, edges, "edges");
  }
}

TEST(FastEncoderTest, OutputAreasTooSmallFailTheSameWay) {
  std::mt19937 random(3);
  const Bitmap24 picture = fasttest::RandomPicture(96, 80, Pattern::Smooth, random);
  const EncodeResult full =
      EncodeOn<CJpegEncoder>(CodecPath::Reference, 75, picture, MaxJpegStreamSize(picture.width, picture.height));
  ASSERT_TRUE(full.ok);
  // From too small for the headers to exactly enough, and the stream length plus one.
  for (size_t capacity :
       {size_t{0}, size_t{622}, size_t{623}, size_t{700}, static_cast<size_t>(full.length) - 3,
        static_cast<size_t>(full.length) - 1, static_cast<size_t>(full.length), static_cast<size_t>(full.length) + 1}) {
    ExpectSameAsReference<CJpegEncoder>(75, picture, capacity, "JPEG capacity " + std::to_string(capacity));
    ExpectSameAsReference<CJppEncoder>(75, picture, capacity > 617 ? capacity - 617 : capacity,
                                       "JPP capacity " + std::to_string(capacity));
  }
}

TEST(FastEncoderTest, RefusedSizesAndTopDownBitmaps) {
  std::mt19937 random(5);
  const Bitmap24 picture = fasttest::RandomPicture(20, 20, Pattern::Smooth, random);
  for (CodecPath path : fasttest::FastPaths()) {
    for (int32_t height : {-20, 0}) {
      std::vector<uint8_t> a(4096, 0), b(4096, 0);
      int lengthA = -1, lengthB = -1;
      CJpegEncoder reference(75), fast(75);
      reference.codecPath = CodecPath::Reference;
      fast.codecPath = path;
      EXPECT_EQ(reference.Encode(picture.rows.data(), a.data(), 20, height, &lengthA, a.size()),
                fast.Encode(picture.rows.data(), b.data(), 20, height, &lengthB, b.size()));
      EXPECT_EQ(a, b);
      EXPECT_EQ(lengthA, lengthB);
    }
  }
}

TEST(FastEncoderTest, OneEncoderManyImages) {
  // The coder state starts afresh with every Encode on the fast paths too.
  std::mt19937 random(11);
  const Bitmap24 first = fasttest::RandomPicture(40, 24, Pattern::Noise, random);
  const Bitmap24 second = fasttest::RandomPicture(24, 40, Pattern::Smooth, random);
  for (CodecPath path : fasttest::FastPaths()) {
    CJpegEncoder encoder(60);
    encoder.codecPath = path;
    std::vector<uint8_t> out(MaxJpegStreamSize(40, 40));
    int length = 0;
    ASSERT_TRUE(encoder.Encode(first.rows.data(), out.data(), 40, 24, &length, out.size()));
    ASSERT_TRUE(encoder.Encode(second.rows.data(), out.data(), 24, 40, &length, out.size()));
    const EncodeResult reference = EncodeOn<CJpegEncoder>(CodecPath::Reference, 60, second, out.size());
    ASSERT_EQ(length, reference.length);
    EXPECT_EQ(0, std::memcmp(out.data(), reference.output.data(), static_cast<size_t>(length)));
  }
}

TEST(FastEncoderTest, DefaultPathFollowsTheProcessSetting) {
  for (CodecPath path : fasttest::FastPaths()) {
    fasttest::ScopedCodecPath scoped(path);
    EXPECT_EQ(CJpegEncoder(75).codecPath, path);
    EXPECT_EQ(CJppEncoder(75).codecPath, path);
  }
  fasttest::ScopedCodecPath scoped(CodecPath::Reference);
  EXPECT_EQ(CJpegEncoder(75).codecPath, CodecPath::Reference);
  CodecPath parsed;
  EXPECT_TRUE(ParseCodecPath("reference", parsed));
  EXPECT_EQ(parsed, CodecPath::Reference);
  EXPECT_FALSE(ParseCodecPath("mmx", parsed));
}

}  // namespace

namespace {

// The coded data of a whole scan as Encode writes it: JPEG between the headers and EOI, JPP after
// its header.
template <typename Encoder>
std::vector<uint8_t> WholeScan(const Bitmap24& picture, uint16_t quality, bool jpeg) {
  const EncodeResult whole = EncodeOn<Encoder>(CodecPath::Reference, quality, picture, 1 << 20);
  EXPECT_TRUE(whole.ok);
  const size_t begin = jpeg ? kJpegHeaderSize : kJppHeaderSize;
  const size_t end = static_cast<size_t>(whole.length) - (jpeg ? 2 : 0);
  return std::vector<uint8_t>(whole.output.begin() + static_cast<ptrdiff_t>(begin),
                              whole.output.begin() + static_cast<ptrdiff_t>(end));
}

template <typename Encoder>
void ExpectRangesJoinIntoTheScan(const Bitmap24& picture, uint16_t quality, bool jpeg) {
  const std::vector<uint8_t> expected = WholeScan<Encoder>(picture, quality, jpeg);
  // The encoders' row orders: JPEG from the top of the bottom-up bitmap, JPP from memory row 0.
  ScanSource source;
  source.row0 =
      jpeg ? picture.rows.data() + static_cast<ptrdiff_t>(picture.height - 1) * picture.stride : picture.rows.data();
  source.stride = jpeg ? -static_cast<ptrdiff_t>(picture.stride) : picture.stride;
  source.width = picture.width;
  source.height = picture.height;
  std::vector<CodecPath> paths = {CodecPath::Reference};
  for (CodecPath path : fasttest::FastPaths()) paths.push_back(path);
  const int rows = source.McuRows();
  for (int split = 0; split <= rows; ++split) {
    for (CodecPath first : paths) {
      for (CodecPath second : paths) {
        SCOPED_TRACE(std::string(jpeg ? "JPEG" : "JPP") + " rows [0, " + std::to_string(split) + ") on " +
                     CodecPathName(first) + ", the rest on " + CodecPathName(second));
        Encoder encoder(quality);
        std::vector<uint8_t> out(expected.size() + 64, 0xA5);
        encoder.StartScan(out.data(), out.data() + out.size(), jpeg);
        const auto code = [&](CodecPath path, int from, int to) {
          encoder.codecPath = path;
          return path == CodecPath::Reference ? encoder.EncodeMcuRows(source, from, to)
                                              : encoder.FastMcuRows(source, from, to);
        };
        ASSERT_TRUE(code(first, 0, split));
        ASSERT_TRUE(code(second, split, rows));
        if (jpeg) {
          encoder.bitWriter.FlushBitsJpeg();
        } else {
          encoder.bitWriter.FlushBitsJpp();
        }
        out.resize(static_cast<size_t>(encoder.bitWriter.outCursor - out.data()));
        ASSERT_EQ(out, expected);
      }
    }
  }
}

TEST(FastEncoderTest, RangesOfMcuRowsOnAnyPathJoinIntoTheWholeScan) {
  // Each range goes on from the predictors and pending bits the one before left, whichever code
  // ran it: what a threaded encoder relies on.
  std::mt19937 random(404);
  for (Pattern pattern : {Pattern::Noise, Pattern::Smooth}) {
    const Bitmap24 picture = fasttest::RandomPicture(37, 70, pattern, random);
    ExpectRangesJoinIntoTheScan<CJpegEncoder>(picture, 90, true);
    ExpectRangesJoinIntoTheScan<CJppEncoder>(picture, 50, false);
  }
}

}  // namespace

namespace {

// Stream rows of a bottom-up bitmap handed out a band at a time: picture order for JPEG, memory
// order for JPP, as the image adapters make them from pictures of other depths.
struct BandFeed {
  const Bitmap24* picture;
  bool pictureOrder;
  int calls = 0;
  static void Fill(const void* context, int first, int count, uint8_t* out) {
    auto* feed = static_cast<BandFeed*>(const_cast<void*>(context));
    ++feed->calls;
    const size_t stride = feed->picture->stride;
    for (int i = 0; i < count; ++i) {
      const int row = feed->pictureOrder ? feed->picture->height - 1 - (first + i) : first + i;
      std::memcpy(out + static_cast<size_t>(i) * stride, feed->picture->rows.data() + static_cast<size_t>(row) * stride,
                  stride);
    }
  }
};

template <typename Encoder>
std::vector<uint8_t> EncodeWhole(CodecPath path, const Bitmap24& picture, uint16_t quality, size_t capacity) {
  Encoder encoder(quality);
  encoder.codecPath = path;
  std::vector<uint8_t> out(capacity);
  int length = 0;
  if (!encoder.Encode(picture.rows.data(), out.data(), picture.width, picture.height, &length, out.size())) return {};
  out.resize(static_cast<size_t>(length));
  return out;
}

template <typename Encoder>
std::vector<uint8_t> EncodeBands(CodecPath path, const Bitmap24& picture, uint16_t quality, size_t capacity,
                                 int bandRows, bool pictureOrder, int* calls) {
  Encoder encoder(quality);
  encoder.codecPath = path;
  BandFeed feed{&picture, pictureOrder};
  std::vector<uint8_t> buffer(static_cast<size_t>(bandRows) * static_cast<size_t>(picture.stride));
  ScanBands bands;
  bands.fill = &BandFeed::Fill;
  bands.context = &feed;
  bands.buffer = buffer.data();
  bands.bandRows = bandRows;
  std::vector<uint8_t> out(capacity);
  int length = 0;
  const bool coded = encoder.Encode(bands, out.data(), picture.width, picture.height, &length, out.size());
  *calls = feed.calls;
  if (!coded) return {};
  out.resize(static_cast<size_t>(length));
  return out;
}

}  // namespace

// A picture coded from bands of rows gives the bytes of the whole picture on every path, for every
// band height, at odd sizes (the last band inside an MCU row), JPEG and JPP alike.
TEST(FastEncoderTest, BandsOfRowsGiveTheBytesOfTheWholePicture) {
  std::mt19937 random(23);
  std::vector<CodecPath> paths{CodecPath::Reference};
  for (CodecPath path : fasttest::FastPaths()) paths.push_back(path);
  for (const auto& size : fasttest::kOddSizes) {
    const Bitmap24 picture = fasttest::RandomPicture(size[0], size[1], Pattern::Smooth, random);
    for (CodecPath path : paths) {
      const std::vector<uint8_t> jpeg =
          EncodeWhole<CJpegEncoder>(path, picture, 80, MaxJpegStreamSize(picture.width, picture.height));
      const std::vector<uint8_t> jpp =
          EncodeWhole<CJppEncoder>(path, picture, 50, MaxJppStreamSize(picture.width, picture.height));
      ASSERT_FALSE(jpeg.empty());
      ASSERT_FALSE(jpp.empty());
      for (int bandRows : {16, 32, 64}) {
        SCOPED_TRACE(std::to_string(size[0]) + " x " + std::to_string(size[1]) + ", " + CodecPathName(path) + ", " +
                     std::to_string(bandRows) + " rows a band");
        int calls = 0;
        EXPECT_EQ(EncodeBands<CJpegEncoder>(path, picture, 80, MaxJpegStreamSize(picture.width, picture.height),
                                            bandRows, true, &calls),
                  jpeg);
        EXPECT_EQ(calls, (picture.height + bandRows - 1) / bandRows);
        EXPECT_EQ(EncodeBands<CJppEncoder>(path, picture, 50, MaxJppStreamSize(picture.width, picture.height), bandRows,
                                           false, &calls),
                  jpp);
      }
    }
  }
  // An output area too small fails as the whole picture's encode does.
  const Bitmap24 noise = fasttest::RandomPicture(64, 64, Pattern::Noise, random);
  int calls = 0;
  EXPECT_TRUE(EncodeBands<CJpegEncoder>(CodecPath::Reference, noise, 100, 1000, 16, true, &calls).empty());
}
