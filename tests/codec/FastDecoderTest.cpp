// The vector decoders against the reference: every pixel (and every padding byte) of both
// decoders for the corpus's JPEG files, our own streams of photographs and random pictures at
// any quality, both MCU layouts, and damaged, truncated and marker-cut data.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "FastSupport.h"
#include "codec/JpegDecoder.h"
#include "codec/JpegEncoder.h"
#include "codec/JppDecoder.h"
#include "codec/JppEncoder.h"
#include "common/TestPaths.h"
#include "platform/Host.h"
#include "platform/headless/ScriptedHost.h"

namespace {

using codectest::Bitmap24;
using fasttest::Pattern;

struct DecodeResult {
  bool header = false;
  bool decoded = false;
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rows;
};

template <typename Decoder>
DecodeResult DecodeOn(CodecPath path, const std::vector<uint8_t>& file) {
  CScriptedHost host;  // the header parser's boxes go nowhere
  ScopedHost scoped(host);
  Decoder decoder;
  decoder.codecPath = path;
  DecodeResult result;
  int headerLength = 0;
  result.header =
      decoder.ReadHeader(file.data(), static_cast<int32_t>(file.size()), &result.width, &result.height, &headerLength);
  if (!result.header) return result;
  const size_t stride = static_cast<size_t>((3 * result.width + 3) / 4) * 4;
  result.rows.assign(stride * static_cast<size_t>(result.height), 0x5C);  // padding stays 0x5C
  result.decoded = decoder.Decode(file.data() + headerLength, result.rows.data());
  return result;
}

template <typename Decoder>
void ExpectSameAsReference(const std::vector<uint8_t>& file, const std::string& what) {
  const DecodeResult reference = DecodeOn<Decoder>(CodecPath::Reference, file);
  for (CodecPath path : fasttest::FastPaths()) {
    SCOPED_TRACE(what + " on " + CodecPathName(path));
    const DecodeResult fast = DecodeOn<Decoder>(path, file);
    ASSERT_EQ(fast.header, reference.header);
    ASSERT_EQ(fast.decoded, reference.decoded);
    ASSERT_EQ(fast.width, reference.width);
    ASSERT_EQ(fast.height, reference.height);
    if (fast.rows != reference.rows) {
      size_t at = 0;
      while (fast.rows[at] == reference.rows[at]) ++at;
      const size_t stride = static_cast<size_t>((3 * reference.width + 3) / 4) * 4;
      FAIL() << "first different byte " << at << ": memory row " << at / stride << ", byte " << at % stride;
    }
  }
}

std::vector<uint8_t> EncodeJpeg(const Bitmap24& picture, uint16_t quality) {
  CJpegEncoder encoder(quality);
  std::vector<uint8_t> out(MaxJpegStreamSize(picture.width, picture.height));
  int length = 0;
  if (!encoder.Encode(picture.rows.data(), out.data(), picture.width, picture.height, &length, out.size())) {
    return {};
  }
  out.resize(static_cast<size_t>(length));
  return out;
}

std::vector<uint8_t> EncodeJpp(const Bitmap24& picture, uint16_t quality) {
  CJppEncoder encoder(quality);
  std::vector<uint8_t> out(MaxJppStreamSize(picture.width, picture.height));
  int length = 0;
  if (!encoder.Encode(picture.rows.data(), out.data(), picture.width, picture.height, &length, out.size())) {
    return {};
  }
  out.resize(static_cast<size_t>(length));
  return out;
}

void ExpectBothDecodersSame(const Bitmap24& picture, uint16_t quality, const std::string& what) {
  const std::vector<uint8_t> jpeg = EncodeJpeg(picture, quality);
  const std::vector<uint8_t> jpp = EncodeJpp(picture, quality);
  if (!jpeg.empty()) ExpectSameAsReference<CJpegDecoder>(jpeg, what + " JPEG q" + std::to_string(quality));
  if (!jpp.empty()) ExpectSameAsReference<CJppDecoder>(jpp, what + " JPP q" + std::to_string(quality));
}

// A baseline JPEG from the IJG library with every component sampled 1 x 1 (8 x 8 MCUs of
// Y, Cb, Cr) and optionally a restart interval.
std::vector<uint8_t> EncodeWithLibjpeg(const Bitmap24& picture, int quality, bool fullChroma, int restartRows) {
  codectest::LibjpegEncodeOptions options;
  options.quality = quality;
  options.yuv444 = fullChroma;
  options.restartRows = restartRows;
  std::vector<uint8_t> file = codectest::EncodeWithLibjpeg(picture, options);
  EXPECT_FALSE(file.empty()) << "the IJG library refused to encode";
  return file;
}

TEST(FastDecoderTest, CorpusJpegFiles) {
  REQUIRE_CORPUS();
  int decoded = 0;
  for (const std::string& folder : {std::string("jpeg"), std::string("jpeg-bad")}) {
    for (const std::string& path : testpaths::CorpusFiles(folder)) {
      const std::string bytes = testpaths::ReadFile(path);
      if (bytes.size() > 4'000'000) continue;
      const std::vector<uint8_t> file(bytes.begin(), bytes.end());
      ExpectSameAsReference<CJpegDecoder>(file, path);
      ++decoded;
    }
  }
  EXPECT_GT(decoded, 50);
}

TEST(FastDecoderTest, OwnStreamsOfCorpusPhotographs) {
  REQUIRE_CORPUS();
  for (const std::string& path : fasttest::CorpusPhotographs()) {
    Bitmap24 picture;
    ASSERT_TRUE(codectest::LoadBmp24(path, picture)) << path;
    for (uint16_t quality : {50, 75, 97}) ExpectBothDecodersSame(picture, quality, path);
  }
}

TEST(FastDecoderTest, RandomPicturesOfOddSizesAtRandomQualities) {
  std::mt19937 random(1222);
  std::uniform_int_distribution<int> qualities(0, 100);
  for (const auto& size : fasttest::kOddSizes) {
    for (Pattern pattern : {Pattern::Noise, Pattern::Smooth, Pattern::Edges}) {
      const Bitmap24 picture = fasttest::RandomPicture(size[0], size[1], pattern, random);
      ExpectBothDecodersSame(picture, static_cast<uint16_t>(qualities(random)),
                             std::to_string(size[0]) + " x " + std::to_string(size[1]));
    }
  }
}

TEST(FastDecoderTest, EveryQualityAndQualitiesAbove100) {
  std::mt19937 random(8);
  const Bitmap24 smooth = fasttest::RandomPicture(40, 36, Pattern::Smooth, random);
  const Bitmap24 edges = fasttest::RandomPicture(36, 40, Pattern::Edges, random);
  for (int quality = 0; quality <= 100; ++quality) {
    ExpectBothDecodersSame(smooth, static_cast<uint16_t>(quality), "smooth");
    ExpectBothDecodersSame(edges, static_cast<uint16_t>(quality), "edges");
  }
  for (uint16_t quality : {101, 200, 65535}) ExpectBothDecodersSame(edges, quality, "edges");
}

TEST(FastDecoderTest, EightByEightMcusAndRestartIntervalsFromTheIjgLibrary) {
  std::mt19937 random(21);
  for (const auto& size : {std::pair{8, 8}, std::pair{23, 9}, std::pair{70, 45}}) {
    const Bitmap24 picture = fasttest::RandomPicture(size.first, size.second, Pattern::Smooth, random);
    for (int quality : {10, 75, 100}) {
      const std::string what = std::to_string(size.first) + " x " + std::to_string(size.second);
      ExpectSameAsReference<CJpegDecoder>(EncodeWithLibjpeg(picture, quality, true, 0), what + " 4:4:4");
      ExpectSameAsReference<CJpegDecoder>(EncodeWithLibjpeg(picture, quality, false, 0), what + " 4:2:0");
      ExpectSameAsReference<CJpegDecoder>(EncodeWithLibjpeg(picture, quality, false, 1), what + " restarts");
    }
  }
}

TEST(FastDecoderTest, DamagedTruncatedAndMarkerCutData) {
  std::mt19937 random(77);
  const Bitmap24 picture = fasttest::RandomPicture(80, 64, Pattern::Noise, random);
  const std::vector<uint8_t> jpeg = EncodeJpeg(picture, 90);
  const std::vector<uint8_t> jpp = EncodeJpp(picture, 90);
  ASSERT_FALSE(jpeg.empty());
  ASSERT_FALSE(jpp.empty());
  std::uniform_int_distribution<size_t> jpegAt(kJpegHeaderSize, jpeg.size() - 1);
  std::uniform_int_distribution<size_t> jppAt(6, jpp.size() - 1);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int trial = 0; trial < 40; ++trial) {
    // Random bytes written over the coded data: codes of no symbol, runs past 63, odd markers.
    std::vector<uint8_t> badJpeg = jpeg, badJpp = jpp;
    for (int i = 0; i < 1 + trial % 7; ++i) {
      badJpeg[jpegAt(random)] = static_cast<uint8_t>(byte(random));
      badJpp[jppAt(random)] = static_cast<uint8_t>(byte(random));
    }
    ExpectSameAsReference<CJpegDecoder>(badJpeg, "damaged JPEG " + std::to_string(trial));
    ExpectSameAsReference<CJppDecoder>(badJpp, "damaged JPP " + std::to_string(trial));
    // Cut short anywhere in the coded data.
    std::vector<uint8_t> cutJpeg(jpeg.begin(), jpeg.begin() + static_cast<ptrdiff_t>(jpegAt(random)));
    std::vector<uint8_t> cutJpp(jpp.begin(), jpp.begin() + static_cast<ptrdiff_t>(jppAt(random)));
    ExpectSameAsReference<CJpegDecoder>(cutJpeg, "cut JPEG " + std::to_string(trial));
    ExpectSameAsReference<CJppDecoder>(cutJpp, "cut JPP " + std::to_string(trial));
  }
  // A marker, fill bytes and stuffed bytes in the middle of the data.
  for (const std::vector<uint8_t>& insert :
       {std::vector<uint8_t>{0xFF, 0xD9}, std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0x00}, std::vector<uint8_t>{0xFF},
        std::vector<uint8_t>{0xFF, 0xD0}}) {
    std::vector<uint8_t> marked = jpeg;
    marked.insert(marked.begin() + static_cast<ptrdiff_t>(jpeg.size() / 2), insert.begin(), insert.end());
    ExpectSameAsReference<CJpegDecoder>(marked, "inserted bytes");
    std::vector<uint8_t> ending = jpeg;
    ending.resize(jpeg.size() - 2);  // no EOI, ending in the coded data
    ending.insert(ending.end(), insert.begin(), insert.end());
    ExpectSameAsReference<CJpegDecoder>(ending, "inserted at the end");
  }
  // Nothing but the headers.
  ExpectSameAsReference<CJpegDecoder>(std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + kJpegHeaderSize), "no data");
  ExpectSameAsReference<CJppDecoder>(std::vector<uint8_t>(jpp.begin(), jpp.begin() + 6), "no data");
}

TEST(FastDecoderTest, DefaultPathFollowsTheProcessSetting) {
  for (CodecPath path : fasttest::FastPaths()) {
    fasttest::ScopedCodecPath scoped(path);
    EXPECT_EQ(CJpegDecoder().codecPath, path);
    EXPECT_EQ(CJppDecoder().codecPath, path);
  }
}

}  // namespace
