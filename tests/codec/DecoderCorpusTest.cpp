// Real files: every JPEG of the shared corpus, and JPEGs that the IJG library writes from the
// corpus photographs, against the IJG library's decode of the same file.
//
// Two comparisons: with the library's fast integer inverse DCT and plain upsampling (the same
// arithmetic as ours) the pictures must be equal; with its defaults (accurate inverse DCT, chroma
// smoothed where we replicate it) the PSNR must stay above floors measured on these files.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "DecoderSupport.h"
#include "common/TestPaths.h"

namespace {

using dectest::Bytes;

Bytes ReadBytes(const std::string& path) {
  const std::string text = testpaths::ReadFile(path);
  return Bytes(text.begin(), text.end());
}

bool IsJpegName(const std::string& path) {
  const auto ends = [&](const std::string& tail) {
    return path.size() >= tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0;
  };
  return ends(".jpg") || ends(".jpeg");
}

std::string RelativeTo(const std::string& path, const std::string& folder) {
  const std::string root = testpaths::Corpus(folder) + "/";
  return path.rfind(root, 0) == 0 ? path.substr(root.size()) : path;
}

// Measured minimum PSNR against the library's default decode, less a margin: 24.04 dB on the
// 7 x 7 picture (nearly every pixel is at a chroma edge, where smoothing and replication differ
// most), 34.08 dB on pictures of at least 64 x 64 pixels.
constexpr double kSmallPictureFloor = 23.5;
constexpr double kPictureFloor = 33.5;
// Photographs written by the library at qualities 30..95: 39.57 dB (4:2:0), 41.65 dB (4:4:4).
constexpr double kPhoto420Floor = 39.0;
constexpr double kPhoto444Floor = 41.0;

const char* const kUnreadable = "Can not read the file header";
const char* const kProgressive = "Prog + Huff is not supported";

// The corpus files the decoder refuses, with the boxes shown on the way. Everything else in
// corpus/jpeg must decode.
const std::map<std::string, std::vector<std::string>>& Refused() {
  static const std::map<std::string, std::vector<std::string>> refused = {
      // 16-bit quantization tables.
      {"jpeg-decoder/16bit-qtables.jpg", {kUnreadable}},
      {"pillow/hopper_16bit_qtables.jpg", {kUnreadable}},
      // Greyscale: one component.
      {"jpeg-decoder/blank_800x280.jpg", {}},
      {"jpeg-decoder/grayscale_16x24_sampling2x2.jpg", {}},
      {"jpeg-decoder/grayscale_24x16_sampling2x2.jpg", {}},
      {"jpeg-decoder/grayscale_large.jpg", {"comp 0 samp_factor = 17"}},
      {"jpeg-decoder/grayscale_long.jpg", {"comp 0 samp_factor = 17"}},
      {"jpeg-decoder/grayscale_square.jpg", {"comp 0 samp_factor = 17"}},
      {"jpeg-decoder/mozilla/jpg-gray.jpg", {"comp 0 samp_factor = 17"}},
      {"libjpeg-turbo/testimggray.jpg", {"comp 0 samp_factor = 17"}},
      {"pillow/hopper_gray.jpg", {"comp 0 samp_factor = 17"}},
      {"pillow/icc-after-SOF.jpg", {"comp 0 samp_factor = 17"}},
      {"wuffs/bricks-gray.jpeg", {"comp 0 samp_factor = 17"}},
      {"wuffs/peacock.grayscale.jpeg", {"comp 0 samp_factor = 17"}},
      // 4:2:2 and other luma sampling.
      {"jpeg-decoder/mjpeg.jpg", {"restart_interval=10", "comp 0 samp_factor = 33"}},
      {"jpeg-decoder/multiple-0xff-before-eoi.jpg", {"comp 0 samp_factor = 33", kUnreadable}},
      {"wuffs/peacock.s2x1-422.jpeg", {"comp 0 samp_factor = 33"}},
      {"wuffs/peacock.s1x3.jpeg", {"comp 0 samp_factor = 19"}},
      {"wuffs/peacock.s-very-weird.jpeg", {"comp 0 samp_factor = 65"}},
      // Chroma not 1 x 1.
      {"wuffs/peacock.s-weird.jpeg", {}},
      // CMYK: four components.
      {"jpeg-decoder/mozilla/jpg-cmyk-1.jpg", {kUnreadable}},
      // Progressive and arithmetic coding.
      {"jpeg-decoder/mozilla/jpg-progressive.jpg", {kProgressive, kUnreadable}},
      {"jpeg-decoder/non-interleaved-mcu.jpg", {kProgressive, kUnreadable}},
      {"libjpeg-turbo/testimgp.jpg", {kProgressive, kUnreadable}},
      {"wuffs/peacock.progressive.jpeg", {kProgressive, kUnreadable}},
      {"libjpeg-turbo/testimgari.jpg", {"sequential + Arith is not supported", kUnreadable}},
      // 12-bit samples.
      {"libjpeg-turbo/testorig12.jpg", {}},
      {"libjpeg-turbo/monkey12.jpg", {}},
      // Components in separate scans.
      {"libjxl/flower_small.q85_420_non_interleaved.jpg", {}},
      {"libjxl/flower_small.q85_420_partially_interleaved.jpg", {}},
      {"libjxl/flower_small.q85_444_non_interleaved.jpg", {"comp 0 samp_factor = 17"}},
      {"libjxl/flower_small.q85_444_partially_interleaved.jpg", {"comp 0 samp_factor = 17"}},
      // RGB with every component on table 0.
      {"jpeg-decoder/rgb.jpg", {"comp 0 samp_factor = 17"}},
  };
  return refused;
}

void ExpectLikeLibjpeg(const Bytes& file, const dectest::OwnResult& own, double floor, const std::string& what) {
  codectest::DecodedRgb fast, accurate;
  ASSERT_TRUE(codectest::DecodeWithLibjpegFast(file.data(), file.size(), fast)) << what;
  ASSERT_TRUE(codectest::DecodeWithLibjpeg(file.data(), file.size(), accurate)) << what;
  EXPECT_EQ(dectest::MaxChannelDifference(own.bitmap, fast), 0) << what;
  EXPECT_GE(codectest::Psnr(own.bitmap, accurate), floor) << what;
}

TEST(DecoderCorpus, EveryJpegDecodesLikeLibjpegOrIsRefusedWithItsMessages) {
  REQUIRE_CORPUS();
  std::set<std::string> seen;
  int decoded = 0;
  for (const std::string& path : testpaths::CorpusFiles("jpeg")) {
    if (!IsJpegName(path)) continue;
    const std::string name = RelativeTo(path, "jpeg");
    seen.insert(name);
    const Bytes file = ReadBytes(path);
    const dectest::OwnResult own = dectest::DecodeJpegOwn(file);
    const auto refusal = Refused().find(name);
    if (refusal != Refused().end()) {
      EXPECT_FALSE(own.headerOk) << name;
      EXPECT_EQ(own.boxes, refusal->second) << name;
      continue;
    }
    ASSERT_TRUE(own.headerOk) << name;
    ASSERT_TRUE(own.decodeOk) << name;
    const bool small = own.width < 64 || own.height < 64;
    ExpectLikeLibjpeg(file, own, small ? kSmallPictureFloor : kPictureFloor, name);
    ++decoded;
  }
  for (const auto& entry : Refused())
    EXPECT_TRUE(seen.count(entry.first)) << "missing from the corpus: " << entry.first;
  EXPECT_EQ(decoded, 34);  // 4:2:0 and 4:4:4 files, with and without restart intervals
}

TEST(DecoderCorpus, PhotographsWrittenByLibjpeg) {
  REQUIRE_CORPUS();
  const std::vector<std::string> photos = testpaths::CorpusFiles("photo-bmp");
  ASSERT_EQ(photos.size(), 6u);
  const int qualities[] = {30, 50, 75, 90, 95};
  int combination = 0;
  for (const std::string& path : photos) {
    codectest::Bitmap24 photo;
    ASSERT_TRUE(codectest::LoadBmp24(path, photo)) << path;
    for (const int quality : qualities) {
      // Across the photographs every quality meets both layouts and all three coding choices.
      const bool yuv444 = combination % 2 == 1;
      const int mode = combination % 3;  // plain, restart interval, optimized Huffman tables
      ++combination;
      codectest::LibjpegEncodeOptions options;
      options.quality = quality;
      options.yuv444 = yuv444;
      options.restartInterval = mode == 1 ? 5 + quality % 7 : 0;
      options.optimize = mode == 2;
      const Bytes file = codectest::EncodeWithLibjpeg(photo, options);
      const dectest::OwnResult own = dectest::DecodeJpegOwn(file);
      const std::string what = RelativeTo(path, "photo-bmp") + " quality " + std::to_string(quality) +
                               (yuv444 ? " 4:4:4" : " 4:2:0") +
                               (mode == 1   ? " restarts"
                                : mode == 2 ? " optimized"
                                            : "");
      ASSERT_TRUE(own.headerOk) << what;
      ExpectLikeLibjpeg(file, own, yuv444 ? kPhoto444Floor : kPhoto420Floor, what);
    }
  }
}

// Malformed, truncated and fuzzed files: refused with the decoder's own boxes or decoded to the end,
// never a crash or a read outside the file (the sanitizer run checks that).
TEST(DecoderCorpus, BadFilesFailCleanly) {
  REQUIRE_CORPUS();
  const std::set<std::string> known = {kUnreadable, kProgressive, "sequential + Arith is not supported",
                                       "Prog + Arith is not supported"};
  int refused = 0;
  for (const std::string& path : testpaths::CorpusFiles("jpeg-bad")) {
    if (!IsJpegName(path)) continue;
    const std::string name = RelativeTo(path, "jpeg-bad");
    const Bytes file = ReadBytes(path);
    const dectest::OwnResult own = dectest::DecodeJpegOwn(file);
    for (const std::string& box : own.boxes) {
      EXPECT_TRUE(known.count(box) || box.rfind("comp 0 samp_factor = ", 0) == 0 ||
                  box.rfind("restart_interval=", 0) == 0)
          << name << ": " << box;
    }
    if (!own.headerOk) {
      ++refused;
      continue;
    }
    EXPECT_TRUE(own.decodeOk) << name;
    if (name == "jpeg-decoder/extraneous-bytes-after-sos.jpg") {
      // A real scan with junk before one restart marker; the library decodes it the same way.
      ExpectLikeLibjpeg(file, own, kPictureFloor, name);
    }
  }
  EXPECT_GE(refused, 30);
  // Named cases.
  const auto boxes = [](const std::string& name) {
    return dectest::DecodeJpegOwn(ReadBytes(testpaths::Corpus("jpeg-bad/" + name))).boxes;
  };
  EXPECT_EQ(boxes("jpeg-decoder/empty.jpg"), std::vector<std::string>{kUnreadable});
  EXPECT_EQ(boxes("jpeg-decoder/derive-huffman-codes-overflow.jpg"), std::vector<std::string>{kUnreadable});
  EXPECT_EQ(boxes("jpeg-decoder/missing-sof.jpg"), std::vector<std::string>{kUnreadable});
  EXPECT_EQ(boxes("wuffs/hippopotamus-bad-comment-length.jpeg"), std::vector<std::string>{kUnreadable});
}

TEST(DecoderCorpus, TruncatedDataKeepsTheRowsBeforeTheCut) {
  REQUIRE_CORPUS();
  // Cut at 1024 bytes: the MCU rows whose data lies before the cut match the whole file's decode.
  const Bytes cut = ReadBytes(testpaths::Corpus("jpeg-bad/wuffs/peacock.default.truncated.jpeg"));
  const Bytes whole = ReadBytes(testpaths::Corpus("jpeg/wuffs/peacock.default.jpeg"));
  const dectest::OwnResult a = dectest::DecodeJpegOwn(cut);
  const dectest::OwnResult b = dectest::DecodeJpegOwn(whole);
  ASSERT_TRUE(a.headerOk && a.decodeOk && b.headerOk);
  ASSERT_EQ(a.width, b.width);
  for (int y = 0; y < 16; ++y) {
    ASSERT_TRUE(std::equal(a.bitmap.At(0, y), a.bitmap.At(0, y) + 3 * a.width, b.bitmap.At(0, y))) << "row " << y;
  }
}

TEST(DecoderCorpus, TruncatedRealHeadersAreUnreadable) {
  REQUIRE_CORPUS();
  for (const char* name : {"jpeg/libjxl/sideways_bench.jpg", "jpeg/pillow/pil_sample_rgb.jpg", "jpeg/wuffs/hat.jpeg"}) {
    const Bytes file = ReadBytes(testpaths::Corpus(name));
    const dectest::OwnResult full = dectest::DecodeJpegOwn(file);
    ASSERT_TRUE(full.headerOk) << name;
    for (int cut = 0; cut < full.headerLength; cut += 1 + cut / 64) {
      const dectest::OwnResult result = dectest::DecodeJpegOwn(Bytes(file.begin(), file.begin() + cut));
      ASSERT_FALSE(result.headerOk) << name << " cut at " << cut;
      ASSERT_FALSE(result.boxes.empty()) << name << " cut at " << cut;
      ASSERT_EQ(result.boxes.back(), kUnreadable) << name << " cut at " << cut;
    }
  }
}

}  // namespace
