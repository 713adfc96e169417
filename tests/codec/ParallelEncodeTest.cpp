// The encoders on several threads against one thread: the result, the reported length and every
// byte of the output, for every codec path, thread counts from 2 to more than the CPUs, corpus
// photographs, odd sizes and qualities from 0 to far above 100, and output areas too small.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "FastSupport.h"
#include "ParallelSupport.h"
#include "codec/JpegEncoder.h"
#include "codec/JppEncoder.h"

using namespace orvo;

namespace {

using codectest::Bitmap24;
using fasttest::Pattern;

struct EncodeResult {
  bool ok = false;
  int length = -1;
  std::vector<uint8_t> output;
};

template <typename Encoder>
EncodeResult EncodeWith(int threads, CodecPath path, uint16_t quality, const Bitmap24& picture, size_t capacity) {
  const paralleltest::ScopedMinStripMcus small;
  Encoder encoder(quality, {path, threads});
  EncodeResult result;
  result.output.assign(capacity, 0xA5);
  result.ok = encoder.Encode(picture.rows.data(), result.output.data(), picture.width, picture.height, &result.length,
                             capacity);
  return result;
}

std::vector<CodecPath> AllPaths() {
  std::vector<CodecPath> paths{CodecPath::Reference};
  for (CodecPath path : fasttest::FastPaths()) paths.push_back(path);
  return paths;
}

// The outcome of one thread, and the same outcome with each thread count: result, length, and
// every byte of the stream (of the whole area written when the encode fails).
template <typename Encoder>
void ExpectSameAsOneThread(uint16_t quality, const Bitmap24& picture, size_t capacity, const std::string& what) {
  for (CodecPath path : AllPaths()) {
    const EncodeResult one = EncodeWith<Encoder>(1, path, quality, picture, capacity);
    const size_t compared = one.ok ? static_cast<size_t>(one.length) : capacity;
    for (int threads : paralleltest::kThreadCounts) {
      const EncodeResult many = EncodeWith<Encoder>(threads, path, quality, picture, capacity);
      SCOPED_TRACE(what + ", " + CodecPathName(path) + ", quality " + std::to_string(quality) + ", " +
                   std::to_string(threads) + " threads");
      ASSERT_EQ(many.ok, one.ok);
      ASSERT_EQ(many.length, one.length);
      for (size_t at = 0; at < compared; ++at) {
        if (many.output[at] != one.output[at]) FAIL() << "first different byte at offset " << at << " of " << compared;
      }
    }
  }
}

void ExpectBothEncodersSame(uint16_t quality, const Bitmap24& picture, const std::string& what) {
  ExpectSameAsOneThread<CJpegEncoder>(quality, picture, MaxJpegStreamSize(picture.width, picture.height), what);
  ExpectSameAsOneThread<CJppEncoder>(quality, picture, MaxJppStreamSize(picture.width, picture.height), what);
}

TEST(ParallelEncodeTest, OddSizesEveryPatternAndQuality) {
  // 1 x 1 and one MCU row stay on one thread; the others are cut into strips of one MCU row up,
  // strips that do not divide the rows evenly, widths that are no multiple of 16.
  static constexpr int kSizes[][2] = {{1, 1}, {40, 16}, {16, 32}, {17, 33}, {33, 49}, {100, 51}, {31, 200}, {250, 97}};
  std::mt19937 random(8);
  for (const auto& size : kSizes) {
    for (Pattern pattern : {Pattern::Noise, Pattern::Smooth, Pattern::Edges}) {
      const Bitmap24 picture = fasttest::RandomPicture(size[0], size[1], pattern, random);
      for (uint16_t quality : {0, 1, 50, 75, 100, 101, 65535}) {
        ExpectBothEncodersSame(quality, picture,
                               std::to_string(size[0]) + " x " + std::to_string(size[1]) + " pattern " +
                                   std::to_string(static_cast<int>(pattern)));
      }
    }
  }
}

TEST(ParallelEncodeTest, EveryQualityOnOnePicture) {
  std::mt19937 random(100);
  const Bitmap24 picture = fasttest::RandomPicture(67, 70, Pattern::Smooth, random);
  for (int quality = 0; quality <= 100; ++quality) {
    ExpectBothEncodersSame(static_cast<uint16_t>(quality), picture, "67 x 70");
  }
}

TEST(ParallelEncodeTest, CorpusPhotographs) {
  const std::vector<std::string> photos = fasttest::CorpusPhotographs();
  if (photos.empty()) GTEST_SKIP() << "no corpus in ../shared: photographs not checked";
  for (const std::string& path : photos) {
    Bitmap24 picture;
    ASSERT_TRUE(codectest::LoadBmp24(path, picture)) << path;
    for (uint16_t quality : {25, 75, 100}) ExpectBothEncodersSame(quality, picture, path);
  }
}

TEST(ParallelEncodeTest, OutputAreasTooSmallFailAsOneThreadDoes) {
  std::mt19937 random(5);
  const Bitmap24 picture = fasttest::RandomPicture(64, 96, Pattern::Noise, random);
  const size_t full = MaxJpegStreamSize(picture.width, picture.height);
  const EncodeResult whole = EncodeWith<CJpegEncoder>(1, CodecPath::Reference, 90, picture, full);
  ASSERT_TRUE(whole.ok);
  const size_t length = static_cast<size_t>(whole.length);
  for (size_t capacity : {size_t{623}, size_t{700}, length / 2, length - 3, length - 2, length - 1, length}) {
    ExpectSameAsOneThread<CJpegEncoder>(90, picture, capacity, "JPEG into " + std::to_string(capacity) + " bytes");
    ExpectSameAsOneThread<CJppEncoder>(90, picture, capacity - 617, "JPP into " + std::to_string(capacity - 617));
  }
}

}  // namespace
