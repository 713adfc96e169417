// InputCut(): both decoders tell a stream whose picture needs data past the end of the input or
// past a marker that ends it from a whole one, on the reference and every vector path alike.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DecoderSupport.h"
#include "codec/CodecPath.h"
#include "codec/JpegEncoder.h"
#include "tools/Picture24.h"

using namespace orvo;

namespace {

using dectest::Bytes;

std::vector<CodecPath> AllPaths() {
  std::vector<CodecPath> paths;
  for (CodecPath path :
       {CodecPath::Reference, CodecPath::Portable, CodecPath::Sse2, CodecPath::Sse41, CodecPath::Avx2}) {
    if (CodecPathSupported(path)) paths.push_back(path);
  }
  return paths;
}

// ReadHeader and Decode on one path; the result of InputCut(), which must be the same on every path.
template <typename Decoder>
bool CutOn(CodecPath path, const Bytes& file) {
  Decoder decoder;
  decoder.codecPath = path;
  int width = 0, height = 0, headerLength = 0;
  EXPECT_TRUE(decoder.ReadHeader(file.data(), static_cast<int32_t>(file.size()), &width, &height, &headerLength));
  std::vector<uint8_t> rows(tools::Stride24(width) * static_cast<size_t>(height));
  EXPECT_TRUE(decoder.Decode(file.data() + headerLength, rows.data()));
  return decoder.InputCut();
}

template <typename Decoder>
void ExpectCut(const Bytes& file, bool cut, const std::string& what) {
  for (CodecPath path : AllPaths()) {
    EXPECT_EQ(CutOn<Decoder>(path, file), cut) << what << " on " << CodecPathName(path);
  }
}

Bytes Prefix(const Bytes& file, size_t length) {
  return Bytes(file.begin(), file.begin() + static_cast<ptrdiff_t>(length));
}

Bytes WithEoi(Bytes file) {
  file.push_back(0xFF);
  file.push_back(0xD9);
  return file;
}

TEST(DecoderInputCut, OwnJpegCutAtEveryByteOfTheScan) {
  const Bytes jpeg = codectest::EncodeOwnJpeg(dectest::TestPicture(48, 40), 90);
  ExpectCut<CJpegDecoder>(jpeg, false, "whole file");
  ExpectCut<CJpegDecoder>(Prefix(jpeg, jpeg.size() - 2), false, "without EOI");
  ExpectCut<CJpegDecoder>(Prefix(jpeg, jpeg.size() - 1), false, "EOI cut in two");
  Bytes trailing = jpeg;
  trailing.insert(trailing.end(), {0x00, 0x11, 0xFF, 0xD9});
  ExpectCut<CJpegDecoder>(trailing, false, "bytes after EOI");
  // Every byte of the coded data carries bits the picture needs (the last one at least one).
  for (size_t length = kJpegHeaderSize; length + 2 < jpeg.size(); ++length) {
    ExpectCut<CJpegDecoder>(Prefix(jpeg, length), true, "cut at " + std::to_string(length));
    ExpectCut<CJpegDecoder>(WithEoi(Prefix(jpeg, length)), true, "cut at " + std::to_string(length) + " with EOI");
  }
}

TEST(DecoderInputCut, JpegScanEndedByAMarker) {
  const Bytes jpeg = codectest::EncodeOwnJpeg(dectest::TestPicture(48, 40), 75);
  ExpectCut<CJpegDecoder>(WithEoi(Prefix(jpeg, kJpegHeaderSize)), true, "SOS directly followed by EOI");
  ExpectCut<CJpegDecoder>(Prefix(jpeg, kJpegHeaderSize), true, "nothing after SOS");
  // A restart marker in a stream without restart intervals ends the data like any other.
  Bytes rst = Prefix(jpeg, jpeg.size() / 2);
  rst.insert(rst.end(), {0xFF, 0xD0});
  rst.insert(rst.end(), jpeg.begin() + static_cast<ptrdiff_t>(jpeg.size() / 2), jpeg.end());
  ExpectCut<CJpegDecoder>(rst, true, "RST0 in the middle");
}

TEST(DecoderInputCut, JpegWithRestartIntervals) {
  codectest::LibjpegEncodeOptions options;
  options.restartInterval = 2;
  const Bytes jpeg = codectest::EncodeWithLibjpeg(dectest::TestPicture(64, 80), options);
  std::vector<size_t> markers;
  for (size_t i = 0; i + 1 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] >= 0xD0 && jpeg[i + 1] <= 0xD7) markers.push_back(i);
  }
  ASSERT_EQ(markers.size(), 9u);
  ExpectCut<CJpegDecoder>(jpeg, false, "whole file");
  // Cut inside an interval, or right before a restart marker (the intervals after it then have
  // no data), with EOI appended or not.
  for (const size_t length : {markers[3] - 5, markers[3], markers[8], jpeg.size() - 5}) {
    ExpectCut<CJpegDecoder>(Prefix(jpeg, length), true, "cut at " + std::to_string(length));
    ExpectCut<CJpegDecoder>(WithEoi(Prefix(jpeg, length)), true, "cut at " + std::to_string(length) + " with EOI");
  }
  // A wrong restart marker loses an interval, but the data is all there.
  Bytes renumbered = jpeg;
  renumbered[markers[4] + 1] = 0xD0;
  ExpectCut<CJpegDecoder>(renumbered, false, "RST4 renumbered RST0");
}

TEST(DecoderInputCut, JppCutAtEveryByte) {
  const Bytes jpp = codectest::EncodeOwnJpp(dectest::TestPicture(40, 48), 50);
  ExpectCut<CJppDecoder>(jpp, false, "whole stream");
  Bytes trailing = jpp;
  trailing.insert(trailing.end(), {0xFF, 0xD9, 0x00});
  ExpectCut<CJppDecoder>(trailing, false, "bytes after the stream");
  for (size_t length = CJppDecoder::kHeaderLength; length < jpp.size(); ++length) {
    ExpectCut<CJppDecoder>(Prefix(jpp, length), true, "cut at " + std::to_string(length));
  }
  // The mid-grey 16 x 16 stream: four coded bytes, all of them needed.
  const Bytes grey = {0x10, 0x00, 0x10, 0x00, 0x32, 0x00, 0x28, 0xA2, 0x8A, 0x00};
  ExpectCut<CJppDecoder>(grey, false, "grey");
  ExpectCut<CJppDecoder>(Prefix(grey, 9), true, "grey cut");
}

// Whether the data ran out at the input's end or at a marker, which tells a file cut short from
// one whose scan is damaged inside: the same on every path.
TEST(DecoderInputCut, CutAtTheEndOrAtAMarker) {
  const Bytes jpeg = codectest::EncodeOwnJpeg(dectest::TestPicture(48, 40), 90);
  codectest::LibjpegEncodeOptions options;
  options.restartInterval = 2;
  const Bytes restarts = codectest::EncodeWithLibjpeg(dectest::TestPicture(64, 80), options);
  const size_t half = (kJpegHeaderSize + jpeg.size()) / 2;
  Bytes rstInside = Prefix(jpeg, half);
  rstInside.insert(rstInside.end(), {0xFF, 0xD0});
  rstInside.insert(rstInside.end(), jpeg.begin() + static_cast<ptrdiff_t>(half), jpeg.end());
  Bytes restartsCut = Prefix(restarts, restarts.size() * 2 / 3);
  const struct {
    const char* what;
    Bytes file;
    bool cut, atMarker;
  } cases[] = {
      {"whole", jpeg, false, false},
      {"cut", Prefix(jpeg, half), true, false},
      {"cut, EOI after", WithEoi(Prefix(jpeg, half)), true, true},
      {"RST0 inside a scan without restarts", rstInside, true, true},
      {"restart intervals, cut", restartsCut, true, false},
      {"restart intervals, cut, EOI after", WithEoi(restartsCut), true, true},
  };
  for (const auto& c : cases) {
    for (CodecPath path : AllPaths()) {
      SCOPED_TRACE(std::string(c.what) + " on " + CodecPathName(path));
      CJpegDecoder decoder;
      decoder.codecPath = path;
      int width = 0, height = 0, headerLength = 0;
      ASSERT_TRUE(
          decoder.ReadHeader(c.file.data(), static_cast<int32_t>(c.file.size()), &width, &height, &headerLength));
      std::vector<uint8_t> rows(tools::Stride24(width) * static_cast<size_t>(height));
      ASSERT_TRUE(decoder.Decode(c.file.data() + headerLength, rows.data()));
      EXPECT_EQ(decoder.InputCut(), c.cut);
      EXPECT_EQ(decoder.InputCutAtMarker(), c.atMarker);
    }
  }
}

}  // namespace
