// The decoders on several threads against one thread: the header, the result, InputCut() and
// every byte of the bitmap (its padding included), for every codec path and thread counts from 2
// to more than the CPUs: corpus files, our own streams of photographs and of random pictures at
// odd sizes and every quality, 8 x 8 MCUs, restart intervals, damaged, cut and marker-cut data.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "FastSupport.h"
#include "ParallelSupport.h"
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
using paralleltest::ScopedThreads;

struct DecodeResult {
  bool header = false;
  bool decoded = false;
  bool cut = false;
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rows;
};

template <typename Decoder>
DecodeResult DecodeWith(int threads, CodecPath path, const std::vector<uint8_t>& file) {
  const ScopedThreads scope(threads);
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
  result.cut = decoder.InputCut();
  return result;
}

std::vector<CodecPath> AllPaths() {
  std::vector<CodecPath> paths{CodecPath::Reference};
  for (CodecPath path : fasttest::FastPaths()) paths.push_back(path);
  return paths;
}

template <typename Decoder>
void ExpectSameAsOneThread(const std::vector<uint8_t>& file, const std::string& what) {
  for (CodecPath path : AllPaths()) {
    const DecodeResult one = DecodeWith<Decoder>(1, path, file);
    for (int threads : paralleltest::kThreadCounts) {
      SCOPED_TRACE(what + ", " + CodecPathName(path) + ", " + std::to_string(threads) + " threads");
      const DecodeResult many = DecodeWith<Decoder>(threads, path, file);
      ASSERT_EQ(many.header, one.header);
      ASSERT_EQ(many.decoded, one.decoded);
      ASSERT_EQ(many.cut, one.cut);
      ASSERT_EQ(many.width, one.width);
      ASSERT_EQ(many.height, one.height);
      if (many.rows != one.rows) {
        size_t at = 0;
        while (many.rows[at] == one.rows[at]) ++at;
        const size_t stride = static_cast<size_t>((3 * one.width + 3) / 4) * 4;
        FAIL() << "first different byte " << at << ": memory row " << at / stride << ", byte " << at % stride;
      }
    }
  }
}

template <typename Encoder>
std::vector<uint8_t> EncodeOwn(const Bitmap24& picture, uint16_t quality, size_t capacity) {
  const ScopedThreads scope(1);
  Encoder encoder(quality);
  std::vector<uint8_t> out(capacity);
  int length = 0;
  if (!encoder.Encode(picture.rows.data(), out.data(), picture.width, picture.height, &length, out.size())) return {};
  out.resize(static_cast<size_t>(length));
  return out;
}

std::vector<uint8_t> EncodeJpeg(const Bitmap24& picture, uint16_t quality) {
  return EncodeOwn<CJpegEncoder>(picture, quality, MaxJpegStreamSize(picture.width, picture.height));
}

std::vector<uint8_t> EncodeJpp(const Bitmap24& picture, uint16_t quality) {
  return EncodeOwn<CJppEncoder>(picture, quality, MaxJppStreamSize(picture.width, picture.height));
}

void ExpectBothDecodersSame(const Bitmap24& picture, uint16_t quality, const std::string& what) {
  const std::vector<uint8_t> jpeg = EncodeJpeg(picture, quality);
  const std::vector<uint8_t> jpp = EncodeJpp(picture, quality);
  if (!jpeg.empty()) ExpectSameAsOneThread<CJpegDecoder>(jpeg, what + " JPEG q" + std::to_string(quality));
  if (!jpp.empty()) ExpectSameAsOneThread<CJppDecoder>(jpp, what + " JPP q" + std::to_string(quality));
}

TEST(ParallelDecodeTest, CorpusJpegFiles) {
  if (testpaths::SharedDir().empty()) GTEST_SKIP() << "no corpus in ../shared: corpus files not checked";
  int decoded = 0;
  for (const std::string& folder : {std::string("jpeg"), std::string("jpeg-bad")}) {
    for (const std::string& path : testpaths::CorpusFiles(folder)) {
      const std::string bytes = testpaths::ReadFile(path);
      if (bytes.size() > 4'000'000) continue;
      ExpectSameAsOneThread<CJpegDecoder>(std::vector<uint8_t>(bytes.begin(), bytes.end()), path);
      ++decoded;
    }
  }
  EXPECT_GT(decoded, 50);
}

TEST(ParallelDecodeTest, OwnStreamsOfCorpusPhotographs) {
  const std::vector<std::string> photos = fasttest::CorpusPhotographs();
  if (photos.empty()) GTEST_SKIP() << "no corpus in ../shared: photographs not checked";
  for (const std::string& path : photos) {
    Bitmap24 picture;
    ASSERT_TRUE(codectest::LoadBmp24(path, picture)) << path;
    for (uint16_t quality : {50, 75, 100}) ExpectBothDecodersSame(picture, quality, path);
  }
}

TEST(ParallelDecodeTest, OddSizesEveryPatternAndQuality) {
  static constexpr int kSizes[][2] = {{1, 1}, {40, 16}, {16, 32}, {17, 33}, {33, 49}, {100, 51}, {31, 200}, {250, 97}};
  std::mt19937 random(12);
  for (const auto& size : kSizes) {
    for (Pattern pattern : {Pattern::Noise, Pattern::Smooth, Pattern::Edges}) {
      const Bitmap24 picture = fasttest::RandomPicture(size[0], size[1], pattern, random);
      for (uint16_t quality : {0, 30, 75, 100, 65535}) {
        ExpectBothDecodersSame(picture, quality, std::to_string(size[0]) + " x " + std::to_string(size[1]));
      }
    }
  }
  const Bitmap24 smooth = fasttest::RandomPicture(67, 70, Pattern::Smooth, random);
  for (int quality = 0; quality <= 100; ++quality)
    ExpectBothDecodersSame(smooth, static_cast<uint16_t>(quality), "67 x 70");
}

TEST(ParallelDecodeTest, EightByEightMcusAndRestartIntervalsFromTheIjgLibrary) {
  std::mt19937 random(21);
  for (const auto& size : {std::pair{8, 8}, std::pair{23, 9}, std::pair{70, 45}, std::pair{300, 170}}) {
    const Bitmap24 picture = fasttest::RandomPicture(size.first, size.second, Pattern::Smooth, random);
    for (int quality : {10, 75, 100}) {
      const std::string what = std::to_string(size.first) + " x " + std::to_string(size.second);
      codectest::LibjpegEncodeOptions options;
      options.quality = quality;
      for (int variant = 0; variant < 5; ++variant) {
        options.yuv444 = variant == 1;
        options.restartRows = variant == 2 ? 1 : (variant == 3 ? 3 : 0);
        options.restartInterval = variant == 4 ? 7 : 0;
        const std::vector<uint8_t> file = codectest::EncodeWithLibjpeg(picture, options);
        ASSERT_FALSE(file.empty()) << "the IJG library refused to encode";
        ExpectSameAsOneThread<CJpegDecoder>(file, what + " variant " + std::to_string(variant));
      }
    }
  }
}

TEST(ParallelDecodeTest, DamagedTruncatedAndMarkerCutData) {
  std::mt19937 random(77);
  const Bitmap24 picture = fasttest::RandomPicture(160, 128, Pattern::Noise, random);
  const std::vector<uint8_t> jpeg = EncodeJpeg(picture, 90);
  const std::vector<uint8_t> jpp = EncodeJpp(picture, 90);
  ASSERT_FALSE(jpeg.empty());
  ASSERT_FALSE(jpp.empty());
  std::uniform_int_distribution<size_t> jpegAt(kJpegHeaderSize, jpeg.size() - 1);
  std::uniform_int_distribution<size_t> jppAt(6, jpp.size() - 1);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int trial = 0; trial < 25; ++trial) {
    std::vector<uint8_t> badJpeg = jpeg, badJpp = jpp;
    for (int i = 0; i < 1 + trial % 7; ++i) {
      badJpeg[jpegAt(random)] = static_cast<uint8_t>(byte(random));
      badJpp[jppAt(random)] = static_cast<uint8_t>(byte(random));
    }
    ExpectSameAsOneThread<CJpegDecoder>(badJpeg, "damaged JPEG " + std::to_string(trial));
    ExpectSameAsOneThread<CJppDecoder>(badJpp, "damaged JPP " + std::to_string(trial));
    std::vector<uint8_t> cutJpeg(jpeg.begin(), jpeg.begin() + static_cast<ptrdiff_t>(jpegAt(random)));
    std::vector<uint8_t> cutJpp(jpp.begin(), jpp.begin() + static_cast<ptrdiff_t>(jppAt(random)));
    ExpectSameAsOneThread<CJpegDecoder>(cutJpeg, "cut JPEG " + std::to_string(trial));
    ExpectSameAsOneThread<CJppDecoder>(cutJpp, "cut JPP " + std::to_string(trial));
  }
  for (const std::vector<uint8_t>& insert :
       {std::vector<uint8_t>{0xFF, 0xD9}, std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0x00}, std::vector<uint8_t>{0xFF},
        std::vector<uint8_t>{0xFF, 0xD0}}) {
    std::vector<uint8_t> marked = jpeg;
    marked.insert(marked.begin() + static_cast<ptrdiff_t>(jpeg.size() / 2), insert.begin(), insert.end());
    ExpectSameAsOneThread<CJpegDecoder>(marked, "inserted bytes");
    std::vector<uint8_t> ending = jpeg;
    ending.resize(jpeg.size() - 2);  // no EOI, ending in the coded data
    ending.insert(ending.end(), insert.begin(), insert.end());
    ExpectSameAsOneThread<CJpegDecoder>(ending, "inserted at the end");
  }
  ExpectSameAsOneThread<CJpegDecoder>(std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + kJpegHeaderSize), "no data");
  ExpectSameAsOneThread<CJppDecoder>(std::vector<uint8_t>(jpp.begin(), jpp.begin() + 6), "no data");
}

}  // namespace
