// The decoders on several threads against one thread: the header, the result, InputCut() and
// every byte of the bitmap (its padding included), for every codec path and thread counts from 2
// to more than the CPUs: corpus files, our own streams of photographs and of random pictures at
// odd sizes and every quality, 8 x 8 MCUs, restart intervals, damaged, cut and marker-cut data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "DecoderSupport.h"
#include "FastSupport.h"
#include "ParallelSupport.h"
#include "codec/JpegDecoder.h"
#include "codec/JpegEncoder.h"
#include "codec/JppDecoder.h"
#include "codec/JppEncoder.h"
#include "common/TestPaths.h"

using namespace orvo;

namespace {

using codectest::Bitmap24;
using fasttest::Pattern;
using paralleltest::ScopedThreads;

// What one decode leaves behind, in a form that two runs can be compared by. When the header is
// refused the remaining fields keep these defaults apart from what ReadHeader wrote, and rows
// stays empty, so two refusals still compare field by field.
struct DecodeResult {
  bool header = false;
  bool decoded = false;
  bool cut = false;
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rows;
};

// Runs ReadHeader and then Decode on a decoder built for the given path and thread count. A
// refused header returns early; a failed Decode does not, so the rows it left and its InputCut()
// are compared as well.
template <typename Decoder>
DecodeResult DecodeWith(int threads, CodecPath path, const std::vector<uint8_t>& file) {
  const paralleltest::ScopedMinStripMcus small;
  Decoder decoder({path, threads});
  DecodeResult result;
  int headerLength = 0;
  result.header =
      decoder.ReadHeader(file.data(), static_cast<int32_t>(file.size()), &result.width, &result.height, &headerLength);
  if (!result.header) return result;
  // Rows are rounded up to a multiple of four bytes: 97 pixels take 291 bytes, (291 + 3) / 4 = 73
  // and 73 * 4 = 292, which leaves one byte of padding.
  const size_t stride = static_cast<size_t>((3 * result.width + 3) / 4) * 4;
  // Every run starts from the same fill, so a pixel that one run writes and the other leaves out
  // shows up as a difference instead of depending on what the memory held before.
  result.rows.assign(stride * static_cast<size_t>(result.height), 0x5C);  // padding stays 0x5C
  // Decode is given the data behind the header, so it depends on the headerLength that ReadHeader
  // has just set.
  result.decoded = decoder.Decode(file.data() + headerLength, result.rows.data());
  result.cut = decoder.InputCut();
  return result;
}

// FastPaths() leaves Reference out, so putting it in front gives each path once.
std::vector<CodecPath> AllPaths() {
  std::vector<CodecPath> paths{CodecPath::Reference};
  for (CodecPath path : fasttest::FastPaths()) paths.push_back(path);
  return paths;
}

// The one-thread decode of the same path is the yardstick, so this finds differences between
// thread counts and not between paths. The ASSERT macros return from this function at the first
// mismatch, which is why it returns void; the calling test goes on with its next file.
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
      // The vectors are compared as a whole, so that a mismatch is reported as one position and
      // not as a dump of both bitmaps.
      if (many.rows != one.rows) {
        // The search needs no bound: width and height were found equal above, so both vectors have
        // the same length, and since they differ some byte must stop the loop.
        size_t at = 0;
        while (many.rows[at] == one.rows[at]) ++at;
        // Turns the offset into a place in the bitmap: at a width of 17 the stride is 52, so byte
        // 120 is memory row 2, byte 16.
        const size_t stride = static_cast<size_t>((3 * one.width + 3) / 4) * 4;
        FAIL() << "first different byte " << at << ": memory row " << at / stride << ", byte " << at % stride;
      }
    }
  }
}

// Encodes with one thread set for the length of the call, so that the threaded decoders are the
// only thing that varies between runs. The buffer starts at the given capacity and is cut to the
// length the encoder reports; an encoder that refuses gives an empty vector, which callers have to
// check for.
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

// The capacity comes from the codec's own bound for a picture of this size, so the buffer need not
// be guessed from the quality.
std::vector<uint8_t> EncodeJpeg(const Bitmap24& picture, uint16_t quality) {
  return EncodeOwn<CJpegEncoder>(picture, quality, MaxJpegStreamSize(picture.width, picture.height));
}

std::vector<uint8_t> EncodeJpp(const Bitmap24& picture, uint16_t quality) {
  return EncodeOwn<CJppEncoder>(picture, quality, MaxJppStreamSize(picture.width, picture.height));
}

// Encodes the picture once in each format and hands each stream to its decoder. An empty stream
// means that the encoder refused, and then there is nothing to compare for that format.
void ExpectBothDecodersSame(const Bitmap24& picture, uint16_t quality, const std::string& what) {
  const std::vector<uint8_t> jpeg = EncodeJpeg(picture, quality);
  const std::vector<uint8_t> jpp = EncodeJpp(picture, quality);
  if (!jpeg.empty()) ExpectSameAsOneThread<CJpegDecoder>(jpeg, what + " JPEG q" + std::to_string(quality));
  if (!jpp.empty()) ExpectSameAsOneThread<CJppDecoder>(jpp, what + " JPP q" + std::to_string(quality));
}

// Files the decoder refuses count as well: for these the check is that every thread count refuses
// them alike.
TEST(ParallelDecodeTest, CorpusJpegFiles) {
  if (testpaths::SharedDir().empty()) GTEST_SKIP() << "no corpus in ../shared: corpus files not checked";
  int decoded = 0;
  for (const std::string& folder : {std::string("jpeg"), std::string("jpeg-bad")}) {
    for (const std::string& path : testpaths::CorpusFiles(folder)) {
      const std::string bytes = testpaths::ReadFile(path);
      // Each file is decoded once for every path and thread count, so files above 4,000,000 bytes
      // are left out to bound the time.
      if (bytes.size() > 4'000'000) continue;
      ExpectSameAsOneThread<CJpegDecoder>(std::vector<uint8_t>(bytes.begin(), bytes.end()), path);
      ++decoded;
    }
  }
  // Guards against a corpus folder that is empty or nearly so, with which the loops above would
  // pass without having checked much.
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

// 0 and 65535 are the ends of the uint16_t range and lie outside the usual scale of 1 to 100. One
// generator with a fixed seed serves all pictures in turn, so adding a size or pattern in the
// middle changes the pictures that come after it.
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
  // Neither side is a multiple of 8 or 16, and the 201 bytes of a row are padded to 204, so each
  // of the 101 qualities also meets partly filled blocks and row padding.
  const Bitmap24 smooth = fasttest::RandomPicture(67, 70, Pattern::Smooth, random);
  for (int quality = 0; quality <= 100; ++quality)
    ExpectBothDecodersSame(smooth, static_cast<uint16_t>(quality), "67 x 70");
}

// The bitmap's rows at every alignment: the threaded decode touches a byte of each memory page
// before the strips are decoded, always one the decode overwrites, never a row's padding.
template <typename Decoder>
void ExpectSameAtEveryAlignment(const std::vector<uint8_t>& file, const std::string& what) {
  // Filled by the first run, one thread at shift 0, and the measure for every later run.
  std::vector<uint8_t> one;
  for (int threads : {1, 3, 7}) {
    // Four neighbouring shifts cover every remainder modulo 4, whatever the alignment of the
    // vector's own memory.
    for (size_t shift = 0; shift < 4; ++shift) {
      SCOPED_TRACE(what + ", " + std::to_string(threads) + " threads, rows at +" + std::to_string(shift));
      // The decoder below is default-constructed, so the thread count reaches it through this
      // scope and not through its constructor; the scope has to be set first.
      const ScopedThreads scope(threads);
      Decoder decoder;
      int width = 0, height = 0, headerLength = 0;
      ASSERT_TRUE(decoder.ReadHeader(file.data(), static_cast<int32_t>(file.size()), &width, &height, &headerLength));
      const size_t stride = static_cast<size_t>((3 * width + 3) / 4) * 4;
      // The 8 spare bytes make room for the shift: at the largest, 3, the bitmap still ends 5
      // bytes before the end of the memory.
      std::vector<uint8_t> memory(stride * static_cast<size_t>(height) + 8, 0x5C);
      ASSERT_TRUE(decoder.Decode(file.data() + headerLength, memory.data() + shift));
      // Cuts the bitmap out of the shifted memory so that runs with different shifts can be
      // compared byte for byte, padding included.
      const std::vector<uint8_t> rows(memory.begin() + static_cast<std::ptrdiff_t>(shift),
                                      memory.begin() + static_cast<std::ptrdiff_t>(shift + stride * height));
      if (one.empty()) one = rows;
      ASSERT_TRUE(rows == one);
      // The bytes in front of the first row do not belong to the bitmap and must keep their fill.
      for (size_t at = 0; at < shift; ++at) ASSERT_EQ(memory[at], 0x5C);
    }
  }
}

TEST(ParallelDecodeTest, BitmapRowsAtEveryAlignment) {
  // 97 pixels: rows of 291 bytes and one of padding, so that page starts fall on every place in a
  // row over the picture's 86 pages.
  std::mt19937 random(14);
  // A page of 4096 bytes is 14 rows of 292 bytes and 8 bytes more, so each page starts 8 bytes
  // further along a row than the one before. Modulo 292 these steps reach all 73 places that are 4
  // apart within 73 pages, and the four shifts fill in the places between, the padding byte among
  // them.
  const Bitmap24 picture = fasttest::RandomPicture(97, 1200, Pattern::Noise, random);
  ExpectSameAtEveryAlignment<CJpegDecoder>(EncodeJpeg(picture, 75), "97 x 1200 JPEG");
  ExpectSameAtEveryAlignment<CJppDecoder>(EncodeJpp(picture, 75), "97 x 1200 JPP");
}

TEST(ParallelDecodeTest, EightByEightMcusAndRestartIntervalsFromTheIjgLibrary) {
  std::mt19937 random(21);
  for (const auto& size : {std::pair{8, 8}, std::pair{23, 9}, std::pair{70, 45}, std::pair{300, 170}}) {
    const Bitmap24 picture = fasttest::RandomPicture(size.first, size.second, Pattern::Smooth, random);
    for (int quality : {10, 75, 100}) {
      const std::string what = std::to_string(size.first) + " x " + std::to_string(size.second);
      codectest::LibjpegEncodeOptions options;
      options.quality = quality;
      // Variant 0 is plain, 1 has 8 x 8 MCUs, 2 and 3 restart after one and three MCU rows, 4
      // after seven MCUs. The options object is shared by all variants, so each round sets all
      // three fields and nothing carries over from the round before.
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

// Where each RSTn marker of a stream's entropy-coded data begins.
std::vector<size_t> RestartMarkers(const std::vector<uint8_t>& file) {
  size_t data = 0;
  // Looks for the scan header, FF DA. Its length field is big-endian and counts its own two bytes,
  // so the data begin at i + 2 + length: with FF DA at 600 and a length of 00 0C, at 614. The
  // search stops as soon as data is no longer 0.
  for (size_t i = 0; i + 3 < file.size() && data == 0; ++i) {
    if (file[i] == 0xFF && file[i + 1] == 0xDA) data = i + 2 + ((file[i + 2] << 8) | file[i + 3]);
  }
  std::vector<size_t> markers;
  for (size_t i = data; i + 1 < file.size(); ++i) {
    // In entropy-coded data an FF that belongs to the data is followed by a stuffed 00, so FF
    // followed by D0 to D7 can only be a restart marker here.
    if (file[i] == 0xFF && file[i + 1] >= 0xD0 && file[i + 1] <= 0xD7) markers.push_back(i);
  }
  return markers;
}

TEST(ParallelDecodeTest, RestartIntervalsOfEveryLengthAndLayout) {
  // Intervals of one MCU, of a few, not dividing a row, of whole rows and longer than the picture.
  std::mt19937 random(31);
  for (const auto& size : {std::pair{97, 61}, std::pair{160, 33}, std::pair{16, 200}}) {
    const Bitmap24 picture = fasttest::RandomPicture(size.first, size.second, Pattern::Noise, random);
    for (bool yuv444 : {false, true}) {
      // The same interval means different layouts: 97 x 61 has 7 x 4 MCUs at 4:2:0 and 13 x 8 at
      // 4:4:4, so 13 is just under two rows in the first and exactly one row in the second. 1000
      // exceeds the largest count here, 104 MCUs, and gives a scan without any marker.
      for (int interval : {1, 2, 5, 13, 40, 1000}) {
        codectest::LibjpegEncodeOptions options;
        options.quality = 85;
        options.yuv444 = yuv444;
        options.restartInterval = interval;
        const std::vector<uint8_t> file = codectest::EncodeWithLibjpeg(picture, options);
        ASSERT_FALSE(file.empty()) << "the IJG library refused to encode";
        ExpectSameAsOneThread<CJpegDecoder>(file, std::to_string(size.first) + " x " + std::to_string(size.second) +
                                                      (yuv444 ? " 4:4:4" : " 4:2:0") + ", interval " +
                                                      std::to_string(interval));
      }
    }
  }
}

TEST(ParallelDecodeTest, RestartMarkersLostRepeatedOutOfTurnOrAmongOtherMarkers) {
  // The sequences one thread places by its resynchronisation rules, and damage inside intervals
  // whose markers are in turn.
  std::mt19937 random(32);
  // 8 x 6 MCUs of 16 x 16 in intervals of 3 make 16 intervals with 15 markers between them. Entry
  // i of markers is RSTn with n = i modulo 8, and interval i ends in front of it.
  const Bitmap24 picture = fasttest::RandomPicture(120, 96, Pattern::Noise, random);
  codectest::LibjpegEncodeOptions options;
  options.quality = 80;
  options.restartInterval = 3;
  const std::vector<uint8_t> good = codectest::EncodeWithLibjpeg(picture, options);
  const std::vector<size_t> markers = RestartMarkers(good);
  // The cases below index markers up to 6, so a stream with too few of them has to stop the test
  // here.
  ASSERT_GT(markers.size(), 10u);
  // Offsets are those of the undamaged stream, so they hold in a copy only up to its first
  // insertion or removal; each case therefore starts from a fresh copy of good.
  const auto at = [&](size_t i) { return static_cast<ptrdiff_t>(markers[i]); };
  struct Case {
    std::string what;
    std::vector<uint8_t> file;
  };
  std::vector<Case> cases;
  for (int ahead : {1, 2, 3, 5, 7}) {  // one marker renumbered
    std::vector<uint8_t> file = good;
    // The number wraps modulo 8: entry 4 is RST4, so 1 ahead gives RST5 and 7 ahead gives (4 + 7)
    // & 7 = 3, which is one behind.
    file[markers[4] + 1] = static_cast<uint8_t>(0xD0 + ((file[markers[4] + 1] - 0xD0 + ahead) & 7));
    cases.push_back({"RST renumbered by " + std::to_string(ahead), file});
  }
  {
    std::vector<uint8_t> file = good;
    // Removes the two bytes of RST5, so the data of intervals 5 and 6 run together and RST6 comes
    // where RST5 is due.
    file.erase(file.begin() + at(5), file.begin() + at(5) + 2);
    cases.push_back({"RST dropped", file});
  }
  {
    std::vector<uint8_t> file = good;
    // Puts a second RST6 directly in front of the first, an interval without data between them.
    // The bytes come from good because a vector must not be given a range of its own elements to
    // insert.
    file.insert(file.begin() + at(6), good.begin() + at(6), good.begin() + at(6) + 2);
    cases.push_back({"RST repeated", file});
  }
  {
    std::vector<uint8_t> file = good;
    const std::vector<uint8_t> extra = {0xFF, 0xD0};
    // The stream ends with the two bytes of EOI, so this places the extra marker behind the last
    // interval's data and in front of EOI.
    file.insert(file.end() - 2, extra.begin(), extra.end());
    cases.push_back({"RST after the last interval", file});
  }
  for (const std::vector<uint8_t>& insert : {std::vector<uint8_t>{0xFF, 0xFF, 0xFF}, std::vector<uint8_t>{0xFF, 0x01},
                                             std::vector<uint8_t>{0xFF, 0xD9}, std::vector<uint8_t>{0xFF, 0xC4}}) {
    std::vector<uint8_t> file = good;
    file.insert(file.begin() + at(3), insert.begin(), insert.end());  // fill bytes, TEM, EOI, a segment
    cases.push_back({"bytes before an RST", file});
    // Starts again from the undamaged stream, since the insertion above has moved everything
    // behind it.
    file = good;
    // The offset of 5 passes the two bytes of the marker and three bytes of the data of the
    // interval that follows.
    file.insert(file.begin() + at(3) + 5, insert.begin(), insert.end());
    cases.push_back({"bytes inside an interval", file});
  }
  for (int trial = 0; trial < 12; ++trial) {
    std::vector<uint8_t> file = good;
    // Damage that leaves every marker in place: bytes other than 0xFF changed to others.
    for (int i = 0; i < 1 + trial; ++i) {
      // The positions run from 40 bytes before the first marker to size - 3, the last byte in
      // front of EOI.
      const size_t k = markers[0] - 40 + random() % (good.size() - markers[0] + 38);
      // An FF is left alone, and so is the byte after one, which is a marker's code or a stuffed
      // 00. The remainder by 255 gives 0 to 254, so no new FF appears either. A draw that hits
      // such a byte changes nothing, so trial n alters at most n + 1 bytes.
      if (file[k] != 0xFF && (k == 0 || file[k - 1] != 0xFF)) file[k] = static_cast<uint8_t>(random() % 255);
    }
    cases.push_back({"damaged intervals " + std::to_string(trial), file});
    // The cut falls 0 to 39 bytes after the start of a marker: 0 ends the file in front of it, 1
    // splits it and 2 ends the file just behind it.
    cases.push_back({"cut " + std::to_string(trial),
                     std::vector<uint8_t>(good.begin(), good.begin() + at(random() % markers.size()) +
                                                            static_cast<ptrdiff_t>(random() % 40))});
  }
  {
    std::vector<uint8_t> file(good.begin(), good.end() - 2);  // no EOI
    cases.push_back({"no EOI", file});
    // Keeps the last marker but none of the data that it announces, so the final interval is
    // empty. Only the end of the file has been cut so far, so the offset from good still holds.
    file.resize(static_cast<size_t>(at(markers.size() - 1)) + 2);  // ends with the last RST
    cases.push_back({"ends with the last RST", file});
  }
  for (const Case& c : cases) ExpectSameAsOneThread<CJpegDecoder>(c.file, c.what);
}

TEST(ParallelDecodeTest, DamagedTruncatedAndMarkerCutData) {
  std::mt19937 random(77);
  const Bitmap24 picture = fasttest::RandomPicture(160, 128, Pattern::Noise, random);
  const std::vector<uint8_t> jpeg = EncodeJpeg(picture, 90);
  const std::vector<uint8_t> jpp = EncodeJpp(picture, 90);
  ASSERT_FALSE(jpeg.empty());
  ASSERT_FALSE(jpp.empty());
  // The headers are intact at first, but the streams are judged only against one thread, so a
  // refusal is a valid outcome as long as it is the same everywhere.
  for (const fasttest::DamagedStream& stream : fasttest::DamagedStreams(jpeg, jpp, 25, random)) {
    if (stream.jpp) {
      ExpectSameAsOneThread<CJppDecoder>(stream.data, stream.what);
    } else {
      ExpectSameAsOneThread<CJpegDecoder>(stream.data, stream.what);
    }
  }
}

// Where data is lost inside a restart interval (or, without restart markers, inside the scan), the
// IJG library leaves the interval's remaining MCUs empty up to the next marker it consumes, and
// so does every path here on any number of threads: the pixels equal djpeg's scalar decode.
TEST(ParallelDecodeTest, LostDataDecodedAsScalarDjpegDoesOnEveryPathAndThreadCount) {
  using Bytes = std::vector<uint8_t>;
  codectest::LibjpegEncodeOptions options;
  // 96 x 80 is 6 x 5 MCUs of 16 x 16, so intervals of two give 15 intervals and the 14 markers
  // asserted below.
  options.restartInterval = 2;
  const Bytes restarts = codectest::EncodeWithLibjpeg(dectest::TestPicture(96, 80), options);
  codectest::LibjpegEncodeOptions eightByEight;
  eightByEight.yuv444 = true;
  // With 8 x 8 MCUs 72 x 40 has five MCU rows; one interval to a row gives the 4 markers asserted
  // below.
  eightByEight.restartRows = 1;
  const Bytes rows444 = codectest::EncodeWithLibjpeg(dectest::TestPicture(72, 40, 3), eightByEight);
  const Bytes plain = EncodeJpeg(dectest::TestPicture(160, 128, 5), 90);
  ASSERT_FALSE(restarts.empty());
  ASSERT_FALSE(rows444.empty());
  ASSERT_FALSE(plain.empty());
  // Unlike RestartMarkers this searches the headers too. The exact counts asserted below also make
  // sure that no byte pair in a header was taken for a marker, which would shift the index of
  // every interval in the cases.
  const auto markersOf = [](const Bytes& file) {
    std::vector<size_t> at;
    for (size_t i = 0; i + 1 < file.size(); ++i) {
      if (file[i] == 0xFF && file[i + 1] >= 0xD0 && file[i + 1] <= 0xD7) at.push_back(i);
    }
    return at;
  };
  const std::vector<size_t> rst = markersOf(restarts);
  const std::vector<size_t> rst444 = markersOf(rows444);
  ASSERT_EQ(rst.size(), 14u);
  ASSERT_EQ(rst444.size(), 4u);
  // The helpers work on copies, so the three source streams stay whole and edits can be nested, as
  // in appending an EOI to a cut prefix.
  const auto erase = [](Bytes file, size_t from, size_t to) {
    file.erase(file.begin() + static_cast<ptrdiff_t>(from), file.begin() + static_cast<ptrdiff_t>(to));
    return file;
  };
  // At `at`, or at the end for SIZE_MAX.
  const auto insert = [](Bytes file, size_t at, const Bytes& bytes) {
    // The position is limited to the file's size, so SIZE_MAX appends even where the caller has no
    // name for the shortened stream.
    file.insert(file.begin() + static_cast<ptrdiff_t>(std::min(at, file.size())), bytes.begin(), bytes.end());
    return file;
  };
  const auto renumber = [](Bytes file, size_t at, int code) {
    file[at + 1] = static_cast<uint8_t>(code);
    return file;
  };
  const auto prefix = [](const Bytes& file, size_t length) {
    return Bytes(file.begin(), file.begin() + static_cast<ptrdiff_t>(length));
  };
  const Bytes eoi = {0xFF, 0xD9};
  // The middle of interval i's data (interval 0 begins after the scan header, before rst[0]).
  const auto middle = [&](size_t i) { return (rst[i - 1] + 2 + rst[i]) / 2; };
  // The last case keeps exactly this many bytes of plain and puts an EOI behind them, and the
  // middle of the scan is worked out from it as well, so it has to follow any change in the length
  // of the headers that the encoder writes.
  const size_t plainScan = 623;
  const size_t plainMiddle = (plainScan + plain.size()) / 2;
  // All offsets are those of the whole streams. Where two edits are combined, the one further back
  // is made first: RST4 is removed before RST3, as the other order would move RST4 by two bytes
  // before its offset is used.
  const struct {
    const char* what;
    Bytes file;
  } cases[] = {
      {"interval 3 short of half its bytes", erase(restarts, middle(3) - 20, middle(3) + 20)},
      {"interval 3 short of its last bytes", erase(restarts, rst[3] - 6, rst[3])},
      {"interval 5 without any data", erase(restarts, rst[4] + 2, rst[5])},
      {"intervals 2 to 4 without data", erase(restarts, rst[1] + 2, rst[4])},
      {"cut inside interval 6", prefix(restarts, middle(6))},
      {"cut inside interval 6, EOI after", insert(prefix(restarts, middle(6)), SIZE_MAX, eoi)},
      {"cut after RST7", prefix(restarts, rst[7] + 2)},
      {"cut in front of RST7", prefix(restarts, rst[7])},
      {"RST3 renumbered RST4 (ahead)", renumber(restarts, rst[3], 0xD4)},
      {"RST3 renumbered RST1 (behind)", renumber(restarts, rst[3], 0xD1)},
      {"RST3 renumbered RST7 (far off)", renumber(restarts, rst[3], 0xD7)},
      {"RST3 dropped", erase(restarts, rst[3], rst[3] + 2)},
      {"RST3 and RST4 dropped", erase(erase(restarts, rst[4], rst[4] + 2), rst[3], rst[3] + 2)},
      {"interval 3 short and RST3 dropped", erase(restarts, rst[3] - 6, rst[3] + 2)},
      {"EOI inside interval 6", insert(restarts, middle(6), eoi)},
      {"garbage in front of RST2", insert(restarts, rst[2], {0x12, 0x34, 0x56, 0x78})},
      {"8 x 8 MCUs, row interval 1 short", erase(rows444, (rst444[0] + rst444[1]) / 2, rst444[1] - 2)},
      {"8 x 8 MCUs, cut inside row interval 3", prefix(rows444, (rst444[2] + rst444[3]) / 2)},
      {"no restarts, cut in the middle", prefix(plain, plainMiddle)},
      {"no restarts, cut in the middle, EOI after", insert(prefix(plain, plainMiddle), SIZE_MAX, eoi)},
      {"no restarts, RST0 in the middle", insert(plain, plainMiddle, {0xFF, 0xD0})},
      {"no restarts, nothing after the scan header", insert(prefix(plain, plainScan), SIZE_MAX, eoi)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    codectest::DecodedRgb djpeg;
    std::string why;
    // The expected pixels come from outside the codec, so without djpeg there is nothing to
    // compare with; the skip ends the whole test and gives the reason.
    if (!codectest::DecodeWithScalarDjpeg(c.file.data(), c.file.size(), djpeg, &why)) GTEST_SKIP() << why;
    for (CodecPath path : AllPaths()) {
      // One thread is in the list because the measure here is djpeg and not our own one-thread
      // decode.
      for (int threads : {1, 2, 4, 7}) {
        SCOPED_TRACE(std::string(CodecPathName(path)) + ", " + std::to_string(threads) + " threads");
        const DecodeResult own = DecodeWith<CJpegDecoder>(threads, path, c.file);
        // Lost data is no failure: Decode has to report success for each of these streams.
        ASSERT_TRUE(own.decoded);
        Bitmap24 bitmap(own.width, own.height);
        // DecodeWith and Bitmap24 both pad rows to a multiple of four bytes, so the decoded bytes
        // can be taken over as they are.
        bitmap.rows = own.rows;
        // EXPECT lets the loops go on, so one run shows every path and thread count that differs.
        EXPECT_EQ(dectest::MaxChannelDifference(bitmap, djpeg), 0);
      }
    }
  }
}

}  // namespace

namespace {

// A decoder told of final rows: every memory row once, and a copy taken of each row as it is told
// equals the finished bitmap, so no row was told before its last pixel; the bitmap equals the
// decode without the hook on one thread.
struct ToldRows {
  // Rows may be told from several decoding threads at once; this guards times and copy.
  std::mutex lock;
  // The bitmap being decoded into, which the caller owns; it has to be set before Decode, as the
  // hook reads from it.
  const uint8_t* rows = nullptr;
  size_t stride = 0;
  // One counter for each memory row, so a row told twice is noticed as well as one never told.
  std::vector<int> times;
  std::vector<uint8_t> copy;
};

// The hook given to the decoder: context is the ToldRows and the rows run from first up to but not
// including end. It copies during the call, so a row that is still written to afterwards differs
// from its copy at the end.
void CopyToldRows(void* context, int first, int end) {
  auto& told = *static_cast<ToldRows*>(context);
  const std::lock_guard<std::mutex> hold(told.lock);
  for (int row = first; row < end; ++row) {
    ++told.times[static_cast<size_t>(row)];
    const size_t at = static_cast<size_t>(row) * told.stride;
    // Takes the whole stride, padding included, so that copy can be compared with the bitmap as
    // one piece.
    std::copy(told.rows + at, told.rows + at + told.stride, told.copy.begin() + static_cast<ptrdiff_t>(at));
  }
}

// Decodes once without the hook for the expected bitmap, then with it for each thread count.
// Damaged streams come through here too: once the header is read, Decode must succeed and every
// row must be told.
template <typename Decoder>
void ExpectEveryRowToldOnceWhenFinal(const std::vector<uint8_t>& file, const std::string& what) {
  for (CodecPath path : AllPaths()) {
    const DecodeResult plain = DecodeWith<Decoder>(1, path, file);
    if (!plain.header) return;  // a damaged header: nothing to decode
    for (int threads : {1, 2, 3, 7}) {
      SCOPED_TRACE(what + ", " + CodecPathName(path) + ", " + std::to_string(threads) + " threads");
      const ScopedThreads scope(threads);
      Decoder decoder;
      // The path is set through the member because this decoder is default-constructed, with its
      // thread count coming from the scope above.
      decoder.codecPath = path;
      int width = 0, height = 0, headerLength = 0;
      ASSERT_TRUE(decoder.ReadHeader(file.data(), static_cast<int32_t>(file.size()), &width, &height, &headerLength));
      ToldRows told;
      told.stride = static_cast<size_t>((3 * width + 3) / 4) * 4;
      std::vector<uint8_t> rows(told.stride * static_cast<size_t>(height), 0x5C);
      told.rows = rows.data();
      told.times.assign(static_cast<size_t>(height), 0);
      // The fill differs from the bitmap's 0x5C, so a row that was never copied cannot pass for
      // one whose bytes were left untouched.
      told.copy.assign(rows.size(), 0xA3);
      // The decoder gets only the address of told, so the buffers that the hook indexes must have
      // their full size before Decode starts, and told must outlive the call.
      decoder.decodedRows = {&CopyToldRows, &told};
      ASSERT_TRUE(decoder.Decode(file.data() + headerLength, rows.data()));
      ASSERT_EQ(decoder.InputCut(), plain.cut);
      ASSERT_TRUE(rows == plain.rows);
      for (int row = 0; row < height; ++row) ASSERT_EQ(told.times[static_cast<size_t>(row)], 1) << "row " << row;
      ASSERT_TRUE(told.copy == rows);
    }
  }
}

}  // namespace

TEST(ParallelDecodeTest, EveryRowToldOnceWhenItIsFinal) {
  std::mt19937 random(41);
  // Wide pictures have several runs of rows on one thread (about 1 MB each), small ones one.
  for (const auto& size : {std::pair{4000, 200}, std::pair{2999, 77}, std::pair{17, 33}, std::pair{250, 97}}) {
    const std::string what = std::to_string(size.first) + " x " + std::to_string(size.second);
    const Bitmap24 picture = fasttest::RandomPicture(size.first, size.second, Pattern::Noise, random);
    ExpectEveryRowToldOnceWhenFinal<CJpegDecoder>(EncodeJpeg(picture, 75), what + " JPEG");
    ExpectEveryRowToldOnceWhenFinal<CJppDecoder>(EncodeJpp(picture, 75), what + " JPP");
    // The library's stream adds what the two streams of our own encoders do not cover here: 8 x 8
    // MCUs, with a marker after every five.
    codectest::LibjpegEncodeOptions options;
    options.quality = 80;
    options.yuv444 = true;
    options.restartInterval = 5;
    const std::vector<uint8_t> restarts = codectest::EncodeWithLibjpeg(picture, options);
    ASSERT_FALSE(restarts.empty()) << "the IJG library refused to encode";
    ExpectEveryRowToldOnceWhenFinal<CJpegDecoder>(restarts, what + " 8 x 8 MCUs, restart intervals");
  }
  // Damaged and cut data: the rows are told all the same.
  const Bitmap24 picture = fasttest::RandomPicture(160, 128, Pattern::Noise, random);
  const std::vector<uint8_t> jpeg = EncodeJpeg(picture, 90);
  const std::vector<uint8_t> jpp = EncodeJpp(picture, 90);
  // Whatever the damage, a row that received no data still has to be told once, or a caller
  // waiting for it would never get it.
  for (const fasttest::DamagedStream& stream : fasttest::DamagedStreams(jpeg, jpp, 6, random)) {
    if (stream.jpp) {
      ExpectEveryRowToldOnceWhenFinal<CJppDecoder>(stream.data, stream.what);
    } else {
      ExpectEveryRowToldOnceWhenFinal<CJpegDecoder>(stream.data, stream.what);
    }
  }
}
