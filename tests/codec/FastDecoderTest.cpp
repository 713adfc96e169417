// The vector decoders against the reference: every pixel (and every padding byte) of both
// decoders for the corpus's JPEG files, our own streams of photographs and random pictures at
// any quality, both MCU layouts, and damaged, truncated and marker-cut data.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "DecoderSupport.h"
#include "FastSupport.h"
#include "codec/JpegDecoder.h"
#include "codec/JpegEncoder.h"
#include "codec/JppDecoder.h"
#include "codec/JppEncoder.h"
#include "codec/Tables.h"
#include "common/TestPaths.h"

using namespace orvo;

namespace {

using codectest::Bitmap24;
using fasttest::Pattern;

struct DecodeResult {
  bool header = false;
  bool decoded = false;
  bool cut = false;
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rows;
};

template <typename Decoder>
DecodeResult DecodeOn(CodecPath path, const std::vector<uint8_t>& file) {
  Decoder decoder;
  decoder.codecPath = path;
  DecodeResult result;
  int headerLength = 0;
  result.header =
      decoder.ReadHeader(file.data(), static_cast<int32_t>(file.size()), &result.width, &result.height, &headerLength);
  if (!result.header) return result;
  // Rows are padded to a multiple of 4 bytes: a width of 45 gives 135 pixel bytes and a stride of
  // 136, a width of 23 gives 69 and 72.
  const size_t stride = static_cast<size_t>((3 * result.width + 3) / 4) * 4;
  // The known filling makes bytes that a decoder leaves alone compare equal, and a stray write
  // into the padding show up as a difference.
  result.rows.assign(stride * static_cast<size_t>(result.height), 0x5C);  // padding stays 0x5C
  result.decoded = decoder.Decode(file.data() + headerLength, result.rows.data());
  result.cut = decoder.InputCut();
  return result;
}

// Decodes with the reference once and with each supported fast path, and compares everything in
// DecodeResult. A failed ASSERT leaves only this function, so the caller goes on to its next
// stream.
template <typename Decoder>
void ExpectSameAsReference(const std::vector<uint8_t>& file, const std::string& what) {
  const DecodeResult reference = DecodeOn<Decoder>(CodecPath::Reference, file);
  for (CodecPath path : fasttest::FastPaths()) {
    SCOPED_TRACE(what + " on " + CodecPathName(path));
    const DecodeResult fast = DecodeOn<Decoder>(path, file);
    ASSERT_EQ(fast.header, reference.header);
    ASSERT_EQ(fast.decoded, reference.decoded);
    ASSERT_EQ(fast.cut, reference.cut);
    ASSERT_EQ(fast.width, reference.width);
    ASSERT_EQ(fast.height, reference.height);
    if (fast.rows != reference.rows) {
      // Both vectors have the same size, because the dimensions they were built from were just
      // found equal, so the search stops at a difference before the end.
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
  // A refused encode leaves an empty vector and so no stream to decode; that format is then
  // skipped without a failure.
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
  // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
  // function that returns one.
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
  // Keeps an empty or nearly empty corpus from passing: at least 51 files must have been compared.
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
      // The picture takes its draws first and the quality after it from the same generator, so
      // adding a draw or reordering the cases changes the later ones.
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
      // A restart interval of one MCU row. Only the 70 x 45 picture has more than one row of 16 x
      // 16 MCUs, so only there do markers fall between coded rows.
      ExpectSameAsReference<CJpegDecoder>(EncodeWithLibjpeg(picture, quality, false, 1), what + " restarts");
    }
  }
}

TEST(FastDecoderTest, DamagedTruncatedAndMarkerCutData) {
  std::mt19937 random(77);
  const Bitmap24 picture = fasttest::RandomPicture(80, 64, Pattern::Noise, random);
  const std::vector<uint8_t> jpeg = EncodeJpeg(picture, 90);
  const std::vector<uint8_t> jpp = EncodeJpp(picture, 90);
  // DamagedStreams picks positions up to size() - 1, which would wrap around to a huge number for
  // an empty stream.
  ASSERT_FALSE(jpeg.empty());
  ASSERT_FALSE(jpp.empty());
  for (const fasttest::DamagedStream& stream : fasttest::DamagedStreams(jpeg, jpp, 40, random)) {
    if (stream.jpp) {
      ExpectSameAsReference<CJppDecoder>(stream.data, stream.what);
    } else {
      ExpectSameAsReference<CJpegDecoder>(stream.data, stream.what);
    }
  }
}

TEST(FastDecoderTest, DefaultPathFollowsTheProcessSetting) {
  for (CodecPath path : fasttest::FastPaths()) {
    // The decoders below must be constructed while `scoped` is alive, since `codecPath` takes its
    // default from the process setting at construction.
    fasttest::ScopedCodecPath scoped(path);
    EXPECT_EQ(CJpegDecoder().codecPath, path);
    EXPECT_EQ(CJppDecoder().codecPath, path);
  }
}

}  // namespace

namespace {

// Decodes the stream in two ranges of MCU rows, [0, split) and the rest, the first on `first`
// and the second on `second` (the vector reader takes over from the reference one, never back).
template <typename Decoder>
std::vector<uint8_t> DecodeInRanges(const std::vector<uint8_t>& file, int split, CodecPath first, CodecPath second,
                                    bool& cut) {
  Decoder decoder;
  int width = 0, height = 0, headerLength = 0;
  EXPECT_TRUE(decoder.ReadHeader(file.data(), static_cast<int32_t>(file.size()), &width, &height, &headerLength));
  const bool jpeg = std::is_same_v<Decoder, CJpegDecoder>;
  const size_t stride = static_cast<size_t>((3 * width + 3) / 4) * 4;
  std::vector<uint8_t> rows(stride * static_cast<size_t>(height), 0x5C);
  decoder.StartScan(file.data() + headerLength);
  const int mcuRows = decoder.McuRows();
  FastReaderState reader;
  bool fast = false;
  // Both ranges run even when empty: a split of 0 leaves the first as [0, 0), and a split of
  // `mcuRows` leaves the second without rows.
  for (const auto& [path, from, to] : {std::tuple{first, 0, split}, std::tuple{second, split, mcuRows}}) {
    decoder.codecPath = path;
    if (path == CodecPath::Reference) {
      decoder.DecodeMcuRows(rows.data(), !jpeg, from, to);
      continue;
    }
    // The reader starts once, at the first range on a vector path, after any reference rows have
    // moved the decoder forward. A second vector range goes on with the same `reader`.
    if (!fast) reader = decoder.StartFastReader();
    fast = true;
    EXPECT_TRUE(decoder.FastMcuRows(rows.data(), jpeg, !jpeg, from, to, reader));
  }
  // Once a fast reader has run, the scan is ended from its state, and InputCut is asked only after
  // that.
  if (fast) {
    decoder.EndScan(reader);
  } else {
    decoder.EndScan();
  }
  cut = decoder.InputCut();
  return rows;
}

template <typename Decoder>
void ExpectRangesJoinIntoThePicture(const std::vector<uint8_t>& file, const std::string& what) {
  const DecodeResult whole = DecodeOn<Decoder>(CodecPath::Reference, file);
  ASSERT_TRUE(whole.decoded);
  // MCUs are taken as 16 rows high: 70 picture rows give 85 / 16 = 5 MCU rows, so the split runs
  // from 0 to 5.
  const int mcuRows = (whole.height + 15) / 16;
  const std::vector<CodecPath> fast = fasttest::FastPaths();
  // Reference with reference checks the splitting by itself, even where no fast path is supported.
  // A fast first range is paired only with the same path, never with the reference after it.
  std::vector<std::pair<CodecPath, CodecPath>> pairs = {{CodecPath::Reference, CodecPath::Reference}};
  for (CodecPath path : fast) {
    pairs.push_back({CodecPath::Reference, path});
    pairs.push_back({path, path});
  }
  for (int split = 0; split <= mcuRows; ++split) {
    for (const auto& [first, second] : pairs) {
      SCOPED_TRACE(what + ": rows [0, " + std::to_string(split) + ") on " + CodecPathName(first) + ", the rest on " +
                   CodecPathName(second));
      bool cut = false;
      ASSERT_EQ(DecodeInRanges<Decoder>(file, split, first, second, cut), whole.rows);
      ASSERT_EQ(cut, whole.cut);
    }
  }
}

TEST(FastDecoderTest, RangesOfMcuRowsOnAnyPathJoinIntoTheWholePicture) {
  std::mt19937 random(505);
  const Bitmap24 picture = fasttest::RandomPicture(45, 70, Pattern::Noise, random);
  const std::vector<uint8_t> jpeg = EncodeJpeg(picture, 85);
  const std::vector<uint8_t> jpp = EncodeJpp(picture, 85);
  ExpectRangesJoinIntoThePicture<CJpegDecoder>(jpeg, "JPEG");
  ExpectRangesJoinIntoThePicture<CJppDecoder>(jpp, "JPP");
  // Cut short: the made-up bits are counted across the ranges.
  ExpectRangesJoinIntoThePicture<CJpegDecoder>(std::vector<uint8_t>(jpeg.begin(), jpeg.end() - 40), "cut JPEG");
  // The 40 bytes are all coded data in the JPP stream, while the JPEG stream loses its 2-byte EOI
  // and 38 bytes before it.
  ExpectRangesJoinIntoThePicture<CJppDecoder>(std::vector<uint8_t>(jpp.begin(), jpp.end() - 40), "cut JPP");
}

TEST(FastDecoderTest, WrongAndMissingRestartMarkers) {
  // Restart streams decode on the reference code; every path must still give its pixels.
  std::mt19937 random(606);
  // 64 x 48 at 4:2:0 is 3 rows of MCUs, and a restart after each row puts two markers between
  // them, RST0 and RST1.
  const Bitmap24 picture = fasttest::RandomPicture(64, 48, Pattern::Smooth, random);
  const std::vector<uint8_t> good = EncodeWithLibjpeg(picture, 80, false, 1);
  std::vector<size_t> markers;
  for (size_t i = 0; i + 1 < good.size(); ++i) {
    // Coded data follows a 0xFF byte with 0x00, so 0xFF with 0xD0 to 0xD7 there is a restart
    // marker. The search also runs over the headers, and the count checked below would show a
    // false match.
    if (good[i] == 0xFF && good[i + 1] >= 0xD0 && good[i + 1] <= 0xD7) markers.push_back(i);
  }
  ASSERT_EQ(markers.size(), 2u);
  std::vector<uint8_t> renumbered = good, dropped = good;
  renumbered[markers[0] + 1] = 0xD1;
  dropped.erase(dropped.begin() + static_cast<ptrdiff_t>(markers[0]),
                dropped.begin() + static_cast<ptrdiff_t>(markers[0] + 2));
  ExpectSameAsReference<CJpegDecoder>(renumbered, "renumbered RST");
  ExpectSameAsReference<CJpegDecoder>(dropped, "dropped RST");
}

// Hand-coded blocks (standard tables, 4:2:0) whose AC coefficients lie in the top-left 4 x 4
// square, or there with one more just outside it, or are none, with DC differences and AC values
// of every size up to the largest: the vector decoder's transforms for sparse blocks against the
// full one of the reference.
std::vector<uint8_t> SparseBlocksJpeg(int width, int height, int quality, std::mt19937& random) {
  std::vector<uint8_t> file = dectest::StandardHeader(width, height, quality);
  dectest::BitSink bits(true);
  const auto putValue = [&](int value, int size) {
    // JPEG writes a negative value as value + 2^size - 1: 5 of size 3 goes out as 101, and -5 as
    // 2, which is 010. A size of 0 has no value bits.
    if (size != 0) bits.Put(static_cast<uint32_t>(value < 0 ? value + (1 << size) - 1 : value), size);
  };
  const auto sizeOf = [](int value) {
    int size = 0;
    for (int magnitude = value < 0 ? -value : value; magnitude != 0; magnitude >>= 1) ++size;
    return size;
  };
  const auto randomValue = [&](int largestSize) {
    // The size is drawn before the magnitude, so small and large sizes are equally likely; one
    // draw over the whole range would give mostly large values. Size 3 gives magnitudes 4 to 7,
    // and the result is never 0.
    const int size = std::uniform_int_distribution<int>(1, largestSize)(random);
    const int magnitude = std::uniform_int_distribution<int>(1 << (size - 1), (1 << size) - 1)(random);
    return random() % 2 ? magnitude : -magnitude;
  };
  // Zigzag positions of the square's 16 coefficients and of the first ones outside it.
  std::vector<int> inside, outside;
  // Position 0 is the DC coefficient and is coded apart, which leaves 15 positions in `inside` and
  // 48 in `outside`.
  for (int k = 1; k < 64; ++k) {
    const int natural = ZigzagToNatural[k];
    (natural / 8 < 4 && natural % 8 < 4 ? inside : outside).push_back(k);
  }
  const int mcus = ((width + 15) / 16) * ((height + 15) / 16);
  // Each MCU is four luma blocks and then two chroma blocks, so 64 x 48 makes 12 MCUs and 72
  // blocks.
  for (int block = 0; block < 6 * mcus; ++block) {
    const bool luma = block % 6 < 4;
    int coefficients[64] = {};
    const int shape = static_cast<int>(random() % 4);  // none, a few inside, all inside, inside and one outside
    if (shape != 0) {
      for (int k : inside) {
        // Shape 2 fills every position; shapes 1 and 3 fill each with a chance of one in four, so
        // shape 1 can also come out empty.
        if (shape == 2 || random() % 4 == 0) coefficients[k] = randomValue(10);
      }
    }
    // Sizes stop at 10 for AC values and at 11 for DC differences, the largest the baseline
    // Huffman tables have codes for.
    if (shape == 3) coefficients[outside[random() % outside.size()]] = randomValue(10);
    const int difference = random() % 8 == 0 ? 0 : randomValue(11);
    bits.PutSymbol(luma ? DcLumSpec : DcChromSpec, sizeOf(difference));
    putValue(difference, sizeOf(difference));
    const HuffSpec& ac = luma ? AcLumSpec : AcChromSpec;
    int run = 0;
    for (int k = 1; k < 64; ++k) {
      if (coefficients[k] == 0) {
        ++run;
        continue;
      }
      // A symbol has 4 bits for the run, so each 0xF0 stands for 16 zeros: a run of 35 becomes two
      // of them and leaves 3.
      for (; run > 15; run -= 16) bits.PutSymbol(ac, 0xF0);
      const int size = sizeOf(coefficients[k]);
      bits.PutSymbol(ac, (run << 4) | size);
      putValue(coefficients[k], size);
      run = 0;
    }
    // End of block stands for the zeros up to position 63. A block whose last coefficient is not
    // zero is complete without it.
    if (run != 0) bits.PutSymbol(ac, 0x00);
  }
  // The last bits may fill only part of a byte, so they are flushed before the bytes are copied
  // and EOI is added.
  bits.Flush();
  file.insert(file.end(), bits.bytes.begin(), bits.bytes.end());
  file.push_back(0xFF);
  file.push_back(0xD9);
  return file;
}

TEST(FastDecoderTest, SparseBlocksInAndJustOutsideTheLowFrequencySquare) {
  std::mt19937 random(4404);
  for (int quality : {1, 20, 75, 100}) {
    const std::vector<uint8_t> jpeg = SparseBlocksJpeg(64, 48, quality, random);
    ExpectSameAsReference<CJpegDecoder>(jpeg, "sparse JPEG q" + std::to_string(quality));
    ExpectSameAsReference<CJppDecoder>(dectest::JppFromJpeg(jpeg, quality), "sparse JPP q" + std::to_string(quality));
  }
}

}  // namespace
