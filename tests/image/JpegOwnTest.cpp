// JPG and JPP files through OrvoJpegLib and the JPEG entry points that choose the library: the
// boxes a user sees in order (scripted host), the timing seam, round trips within and across the
// two libraries checked against a plain libjpeg decode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "JpegTestSupport.h"
#include "codec/CodecThreads.h"
#include "codec/JpegDecoder.h"
#include "common/ScriptedHost.h"
#include "common/TestPaths.h"
#include "image/DibImage.h"
#include "image/Documents.h"
#include "image/ImageOperations.h"
#include "image/JpegLayout.h"
#include "image/JpegLib.h"
#include "image/JpegOwn.h"
#include "platform/Host.h"

using namespace orvo;

using jpegtest::RgbPicture;

namespace {

std::string Title() { return AfxGetAppTitle(); }

// Every box of the own path is a plain OK box with the application's title.
void ExpectPlainBoxes(const CScriptedHost& host, const std::vector<std::string>& texts) {
  EXPECT_EQ(host.BoxTexts(), texts);
  for (const RecordedBox& box : host.Boxes()) {
    EXPECT_EQ(box.caption, Title()) << box.text;
    EXPECT_EQ(box.style, MB_OK) << box.text;
  }
}

bool IsStatistics(const std::string& text) { return text.rfind("nBytes = ", 0) == 0; }

// The statistics text as a user reads it, with the ratio printed from a single-precision value.
std::string Statistics(int nBytes, DWORD dibSize, int timeMs) {
  char text[128];
  std::snprintf(text, sizeof text, "nBytes = %d, Compression Ratio = %f, time = %d ", nBytes,
                static_cast<double>(static_cast<float>(static_cast<double>(dibSize) / nBytes)), timeMs);
  return text;
}

using jpegtest::Quadrants;
using jpegtest::Smooth;

// A JPP file: the six-byte header, then coded bytes.
std::string JppFile(int width, int height, int quality, const std::string& coded) {
  std::string out;
  for (int v : {width, height, quality}) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
  }
  return out + coded;
}

class JpegOwnTest : public jpegtest::HolderTest {
 protected:
  void TearDown() override { g_nJpegLib = m_savedLib; }
  void HoldPhoto(CDibImage& image, const std::string& name) {
    ASSERT_TRUE(image.LoadBmp(testpaths::Corpus("photo-bmp/" + name).c_str()));
  }

  int m_savedLib = g_nJpegLib;
};

// --- Statistics and timing ---

TEST(JpegOwnStatistics, RatioIsPrintedFromItsSinglePrecisionValue) {
  // 196,648 / 10,000 = 19.6648, whose nearest float is 19.66480064...
  EXPECT_STREQ(FormatSaveStatistics(10000, 196648, 0), "nBytes = 10000, Compression Ratio = 19.664801, time = 0 ");
  EXPECT_STREQ(FormatSaveStatistics(623, 623, 17), "nBytes = 623, Compression Ratio = 1.000000, time = 17 ");
  EXPECT_STREQ(FormatDecodingTime(42), "\nDecoding time = 42 ");
}

TEST(JpegOwnStatistics, TimerTruncatesMillisecondsTowardZero) {
  const struct {
    LONGLONG frequency, t0, t1;
    int ms;
  } cases[] = {
      {1000, 5000, 5000, 0},               // no tick: 0
      {1000, 1000, 1123, 123},             // one tick per millisecond
      {3, 0, 1, 333},                      // 333.33 ms
      {1'000'000'000, 7, 999'999 + 7, 0},  // just under a millisecond
      {10'000'000, 0, 29'999, 2},          // 2.9999 ms
  };
  for (const auto& c : cases) {
    jpegtest::ListClock clock(c.frequency, {c.t0, c.t1});
    jpegtest::ScopedClock scoped(clock);
    const CCodecTimer timer;
    EXPECT_EQ(timer.StopMs(), c.ms) << c.frequency << " " << c.t0 << " " << c.t1;
    EXPECT_EQ(clock.frequencyCalls, 1u);
    EXPECT_EQ(clock.counterCalls, 2u);
  }
}

TEST_F(JpegOwnTest, Picture256x256ReportsItsBitmapSizeOverTheStreamLength) {
  CDibImage image;
  Hold(image, Smooth(256, 256));
  EXPECT_EQ(image.m_dwDibSize, 196648u);  // stride 768 x 256 + 40
  m_host.ClearBoxes();

  // A save that takes no tick reports 0 ms; the clock is read exactly twice, around the codec.
  jpegtest::ListClock clock(1000, {5000, 5000});
  jpegtest::ScopedClock scoped(clock);
  const std::string path = Path("256.jpg");
  image.SaveJpegOwn(path.c_str(), 75);
  const std::string file = testpaths::ReadFile(path);
  ASSERT_FALSE(file.empty());
  ExpectPlainBoxes(m_host, {Statistics(static_cast<int>(file.size()), 196648, 0)});
  EXPECT_EQ(clock.frequencyCalls, 1u);
  EXPECT_EQ(clock.counterCalls, 2u);
}

TEST_F(JpegOwnTest, EachSaveAndLoadReportsTheTicksBetweenItsTwoCounterReads) {
  CDibImage image;
  Hold(image, Smooth(64, 48));
  m_host.ClearBoxes();
  const std::string jpg = Path("t.jpg"), jpp = Path("t.jpp");
  {
    jpegtest::ListClock clock(1000, {100, 223});
    jpegtest::ScopedClock scoped(clock);
    image.SaveJpegOwn(jpg.c_str(), 75);
  }
  {
    jpegtest::ListClock clock(1000, {100, 105});
    jpegtest::ScopedClock scoped(clock);
    EXPECT_GT(image.SaveJpp(jpp.c_str()), 0);
  }
  CDibImage a, b;
  {
    jpegtest::ListClock clock(2000, {0, 1000});
    jpegtest::ScopedClock scoped(clock);
    a.LoadJpegOwn(jpg.c_str());
  }
  {
    jpegtest::ListClock clock(1000, {7, 7});
    jpegtest::ScopedClock scoped(clock);
    EXPECT_TRUE(b.LoadJpp(jpp.c_str()));
  }
  const DWORD dib = image.m_dwDibSize;
  ExpectPlainBoxes(m_host, {Statistics(static_cast<int>(testpaths::ReadFile(jpg).size()), dib, 123),
                            Statistics(static_cast<int>(testpaths::ReadFile(jpp).size()), dib, 5),
                            "\nDecoding time = 500 ", "\nDecoding time = 0 "});
}

// A host that notes, at each box, what the target file held at that moment.
class FileWatchingHost : public CScriptedHost {
 public:
  explicit FileWatchingHost(std::string path) : m_path(std::move(path)) {}
  int MessageBox(const char* text, const char* caption, UINT style) override {
    seen.push_back(testpaths::FileExists(m_path) ? testpaths::ReadFile(m_path) : std::string("<none>"));
    return CScriptedHost::MessageBox(text, caption, style);
  }
  std::vector<std::string> seen;

 private:
  std::string m_path;
};

TEST_F(JpegOwnTest, StatisticsBoxIsAnsweredBeforeTheTargetIsTouched) {
  CDibImage image;
  Hold(image, Smooth(40, 40));
  for (const char* name : {"new.jpg", "old.jpg", "new.jpp", "old.jpp"}) {
    SCOPED_TRACE(name);
    const std::string path = Path(name);
    const bool old = name[0] == 'o';
    if (old) testpaths::WriteFile(path, "previous contents");
    FileWatchingHost host(path);
    ScopedHost scoped(host);
    if (std::string(name).ends_with(".jpg")) {
      image.SaveJpegOwn(path.c_str(), 80);
    } else {
      image.SaveJpp(path.c_str());
    }
    ASSERT_EQ(host.seen.size(), 1u);
    EXPECT_EQ(host.seen[0], old ? "previous contents" : "<none>");
    EXPECT_NE(testpaths::ReadFile(path), "previous contents");
  }
}

// --- Failure table ---

TEST_F(JpegOwnTest, UnwritableTargetsShowTheStatisticsThenTheirOwnMessage) {
  CDibImage image;
  Hold(image, Smooth(32, 32));
  m_host.ClearBoxes();
  const std::string jpp = Path("missing/out.jpp");
  EXPECT_EQ(image.SaveJpp(jpp.c_str()), 0);
  ASSERT_EQ(m_host.Boxes().size(), 1u);  // JPP: only the statistics box, which came first
  EXPECT_TRUE(IsStatistics(m_host.Boxes()[0].text));
  EXPECT_FALSE(testpaths::FileExists(jpp));

  m_host.ClearBoxes();
  const std::string jpg = Path("missing/out.jpg");
  image.SaveJpegOwn(jpg.c_str(), 75);
  ASSERT_EQ(m_host.Boxes().size(), 2u);
  EXPECT_TRUE(IsStatistics(m_host.Boxes()[0].text));
  EXPECT_EQ(m_host.Boxes()[1].text, "Can not create jpg file!");
  for (const RecordedBox& box : m_host.Boxes()) EXPECT_EQ(box.caption, Title());
  EXPECT_FALSE(testpaths::FileExists(jpg));
}

TEST_F(JpegOwnTest, FailedWriteKeepsAnExistingTarget) {
  CDibImage image;
  Hold(image, Smooth(32, 32));
  const std::string jpg = Path("old.jpg"), jpp = Path("old.jpp");
  testpaths::WriteFile(jpg, "previous jpg");
  testpaths::WriteFile(jpp, "previous jpp");
  m_host.ClearBoxes();
  int written = -1;
  {
    const jpegtest::ScopedFullDisk full;
    image.SaveJpegOwn(jpg.c_str(), 75);
    written = image.SaveJpp(jpp.c_str());
  }
  EXPECT_EQ(written, 0);
  EXPECT_EQ(testpaths::ReadFile(jpg), "previous jpg");
  EXPECT_EQ(testpaths::ReadFile(jpp), "previous jpp");
  ASSERT_EQ(m_host.Boxes().size(), 3u);
  EXPECT_EQ(m_host.Boxes()[1].text, "Can not create jpg file!");
}

TEST_F(JpegOwnTest, UnreadableSourcesLeaveTheHolderUnchanged) {
  CDibImage image;
  Hold(image, Smooth(8, 8));
  const BYTE* before = image.m_pDib;
  m_host.ClearBoxes();
  EXPECT_FALSE(image.LoadJpp(Path("absent.jpp").c_str()));
  ExpectPlainBoxes(m_host, {});
  image.LoadJpegOwn(Path("absent.jpg").c_str());
  ExpectPlainBoxes(m_host, {"Can not read this jpg file!"});
  EXPECT_EQ(image.m_pDib, before);
  EXPECT_EQ(image.m_nWidth, 8);
}

TEST_F(JpegOwnTest, RefusedJppHeadersShowNothingAndInstallNothing) {
  CDibImage image;
  Hold(image, Smooth(8, 8));
  const BYTE* before = image.m_pDib;
  m_host.ClearBoxes();
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty file", ""},
      {"shorter than its header", std::string("\x10\x00\x10", 3)},
      {"zero width", JppFile(0, 16, 50, std::string(64, '\0'))},
      {"zero height", JppFile(16, 0, 50, std::string(64, '\0'))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Path("bad.jpp");
    testpaths::WriteFile(path, c.bytes);
    EXPECT_FALSE(image.LoadJpp(path.c_str()));
    EXPECT_EQ(image.m_pDib, before);
  }
  ExpectPlainBoxes(m_host, {});
}

TEST_F(JpegOwnTest, RefusedJpegHeadersShowTheDecodersMessageThenFormatNotSupported) {
  REQUIRE_CORPUS();
  CDibImage image;
  Hold(image, Smooth(8, 8));
  const BYTE* before = image.m_pDib;
  const std::string header = "Can not read the file header";
  const std::string refused = "Format not supported, sorry!";
  const struct {
    const char* what;
    std::string bytes;
    std::vector<std::string> boxes;
  } cases[] = {
      {"empty file", "", {header, refused}},
      {"not a JPEG", "Hello, this is not a picture\n", {header, refused}},
      {"progressive",
       testpaths::ReadFile(testpaths::Corpus("jpeg/libjpeg-turbo/testimgp.jpg")),
       {"Prog + Huff is not supported", header, refused}},
      {"arithmetic",
       testpaths::ReadFile(testpaths::Corpus("jpeg/libjpeg-turbo/testimgari.jpg")),
       {"sequential + Arith is not supported", header, refused}},
      // One component sampled 1 x 1: parsed, then refused as a layout the decoder cannot show.
      {"greyscale",
       testpaths::ReadFile(testpaths::Corpus("jpeg/libjpeg-turbo/testimggray.jpg")),
       {"comp 0 samp_factor = 17", refused}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    m_host.ClearBoxes();
    const std::string path = Path("bad.jpg");
    testpaths::WriteFile(path, c.bytes);
    image.LoadJpegOwn(path.c_str());
    ExpectPlainBoxes(m_host, c.boxes);
    EXPECT_EQ(image.m_pDib, before);
    EXPECT_EQ(image.m_nWidth, 8);
  }
}

// Where the program has told how its user picks the IJG library, a layout that library reads
// gets one more box after the refusal, naming the layout; one it cannot read gets none.
TEST_F(JpegOwnTest, RefusedLayoutsTheIjgLibraryReadsEndWithAHintToChooseIt) {
  REQUIRE_CORPUS();
  SetLibraryChoiceWords("choose it under File > Option");
  const struct {
    const char* corpus;
    const char* hint;  // null: no hint
  } cases[] = {
      {"jpeg/libjpeg-turbo/testimgp.jpg",
       "OrvoJpegLib does not decode this layout (progressive); the IJG library reads it: choose it under File > "
       "Option"},
      {"jpeg/libjpeg-turbo/testimggray.jpg",
       "OrvoJpegLib does not decode this layout (greyscale); the IJG library reads it: choose it under File > Option"},
      {"jpeg/libjpeg-turbo/testorig12.jpg", nullptr},
      {"bmp/wuffs/hat.bmp", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.corpus);
    m_host.ClearBoxes();
    const std::string path = Path("refused.jpg");
    testpaths::WriteFile(path, testpaths::ReadFile(testpaths::Corpus(c.corpus)));
    CDibImage image;
    image.LoadJpegOwn(path.c_str());
    EXPECT_FALSE(image.HasImage());
    const auto& boxes = m_host.Boxes();
    ASSERT_FALSE(boxes.empty());
    std::vector<std::string> texts;
    for (const auto& box : boxes) texts.push_back(box.text);
    const auto refused = std::find(texts.begin(), texts.end(), "Format not supported, sorry!");
    ASSERT_NE(refused, texts.end());
    if (c.hint) {
      ASSERT_EQ(texts.end() - refused, 2) << "the hint comes last, right after the refusal";
      EXPECT_EQ(texts.back(), c.hint);
    } else {
      EXPECT_EQ(texts.end() - refused, 1);
    }
  }
  SetLibraryChoiceWords("");
}

TEST_F(JpegOwnTest, StreamsCutShortStillInstallTheirBitmapAndReportTheTime) {
  CDibImage image;
  Hold(image, Smooth(64, 48));
  const std::string jpg = Path("cut.jpg"), jpp = Path("cut.jpp");
  image.SaveJpegOwn(jpg.c_str(), 75);
  ASSERT_GT(image.SaveJpp(jpp.c_str()), 0);
  // Cut inside the coded data: the headers stay whole.
  for (const std::string& path : {jpg, jpp}) {
    const std::string bytes = testpaths::ReadFile(path);
    const std::size_t keep = path == jpg ? 623 + (bytes.size() - 623) / 2 : bytes.size() / 2;
    testpaths::WriteFile(path, bytes.substr(0, keep));
  }
  m_host.ClearBoxes();
  jpegtest::ListClock clock(1000, {0});
  jpegtest::ScopedClock scoped(clock);
  CDibImage fromJpg, fromJpp;
  fromJpg.LoadJpegOwn(jpg.c_str());
  EXPECT_TRUE(fromJpp.LoadJpp(jpp.c_str()));
  ExpectPlainBoxes(m_host, {"\nDecoding time = 0 ", "\nDecoding time = 0 "});
  for (const CDibImage* loaded : {&fromJpg, &fromJpp}) {
    EXPECT_EQ(loaded->m_nWidth, 64);
    EXPECT_EQ(loaded->m_nHeight, 48);
    EXPECT_EQ(loaded->m_dwDibSize, 192u * 48 + 40);
  }
}

TEST_F(JpegOwnTest, DecodedSizesTooLargeToHoldAreRefusedWithAMessage) {
  CDibImage image;
  Hold(image, Smooth(8, 8));
  const BYTE* before = image.m_pDib;
  m_host.ClearBoxes();
  // 65535 x 65535 pixels need a bitmap of more than 4 GiB.
  const std::string jpp = Path("huge.jpp");
  testpaths::WriteFile(jpp, JppFile(65535, 65535, 50, std::string(256, '\0')));
  EXPECT_FALSE(image.LoadJpp(jpp.c_str()));

  // An own JPEG file whose frame header is made to claim the same size.
  CDibImage small;
  Hold(small, Smooth(16, 16));
  const std::string jpg = Path("huge.jpg");
  small.SaveJpegOwn(jpg.c_str(), 75);
  std::string bytes = testpaths::ReadFile(jpg);
  const std::size_t sof = bytes.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  for (std::size_t at : {sof + 5, sof + 7}) bytes[at] = bytes[at + 1] = '\xFF';
  testpaths::WriteFile(jpg, bytes);
  m_host.ClearBoxes();
  image.LoadJpegOwn(jpg.c_str());

  EXPECT_EQ(image.m_pDib, before);
  EXPECT_EQ(image.m_nWidth, 8);
  ExpectPlainBoxes(m_host, {"This picture is too large to open (65535 x 65535 pixels)."});
}

TEST_F(JpegOwnTest, EncodeFailureWritesNothingAndSaysSo) {
  // Wider than a JPEG frame header can state: the encoder refuses it.
  CDibImage image;
  Hold(image, jpegtest::Draw(70000, 1, [](int x, int) { return static_cast<std::uint32_t>(x); }));
  const std::string jpg = Path("wide.jpg"), jpp = Path("wide.jpp");
  testpaths::WriteFile(jpg, "previous contents");
  m_host.ClearBoxes();
  image.SaveJpegOwn(jpg.c_str(), 75);
  EXPECT_EQ(image.SaveJpp(jpp.c_str()), 0);
  ExpectPlainBoxes(m_host, {"The image could not be encoded; nothing was written.",
                            "The image could not be encoded; nothing was written."});
  EXPECT_EQ(testpaths::ReadFile(jpg), "previous contents");
  EXPECT_FALSE(testpaths::FileExists(jpp));
}

TEST_F(JpegOwnTest, EmptyHoldersAreNotWritten) {
  CDibImage none;    // no image at all
  CDibImage failed;  // the 0 x 0 picture of a failed IJG read
  failed.LoadJpegIjg(Path("absent.jpg").c_str());
  ASSERT_TRUE(failed.HasImage());
  m_host.ClearBoxes();
  for (CDibImage* image : {&none, &failed}) {
    image->SaveJpegOwn(Path("e.jpg").c_str(), 75);
    EXPECT_EQ(image->SaveJpp(Path("e.jpp").c_str()), 0);
  }
  ExpectPlainBoxes(m_host, std::vector<std::string>(4, "There is no image to save."));
  EXPECT_FALSE(testpaths::FileExists(Path("e.jpg")));
  EXPECT_FALSE(testpaths::FileExists(Path("e.jpp")));
}

TEST_F(JpegOwnTest, TinyAndDetailedPicturesFitTheOutputBuffer) {
  // A 1 x 1 bitmap is 44 bytes, far less than the 623 header bytes alone; binary noise at
  // quality 100 codes to more than its bitmap.
  const struct {
    const char* what;
    RgbPicture picture;
    int quality;
  } cases[] = {
      {"1 x 1", Smooth(1, 1), 75},
      {"noise",
       jpegtest::Draw(16, 16,
                      [](int x, int y) {
                        std::uint32_t h = static_cast<std::uint32_t>(x * 16 + y) * 2654435761u;
                        h ^= h >> 15;
                        h *= 2246822519u;
                        h ^= h >> 13;
                        // Every sample 0 or 255: the largest coefficients, the longest codes.
                        return (h & 1 ? 0xFF0000u : 0) | (h & 2 ? 0xFF00u : 0) | (h & 4 ? 0xFFu : 0);
                      }),
       100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CDibImage image;
    Hold(image, c.picture);
    m_host.ClearBoxes();
    jpegtest::ListClock clock(1000, {0});
    jpegtest::ScopedClock scoped(clock);
    const std::string jpg = Path("fit.jpg"), jpp = Path("fit.jpp");
    image.SaveJpegOwn(jpg.c_str(), c.quality);
    const std::string file = testpaths::ReadFile(jpg);
    ExpectPlainBoxes(m_host, {Statistics(static_cast<int>(file.size()), image.m_dwDibSize, 0)});
    if (std::string(c.what) == "noise") {
      EXPECT_GT(file.size(), image.m_dwDibSize);
    }
    const RgbPicture decoded = jpegtest::DecodeWithLibjpeg(file);
    EXPECT_EQ(decoded.width, c.picture.width);
    EXPECT_GT(image.SaveJpp(jpp.c_str()), 0);
  }
}

// --- Round trips ---

TEST_F(JpegOwnTest, OwnJpegRoundTripKeepsThePictureUprightWithColoursInPlace) {
  CDibImage image;
  Hold(image, Quadrants(48, 32));
  const std::string jpg = Path("q.jpg"), jpp = Path("q.jpp");
  image.SaveJpegOwn(jpg.c_str(), 90);
  ASSERT_GT(image.SaveJpp(jpp.c_str()), 0);
  CDibImage fromJpg, fromJpp;
  fromJpg.LoadJpegOwn(jpg.c_str());
  ASSERT_TRUE(fromJpp.LoadJpp(jpp.c_str()));
  for (const RgbPicture& back : {jpegtest::FromHolder(fromJpg), jpegtest::FromHolder(fromJpp),
                                 jpegtest::DecodeWithLibjpeg(testpaths::ReadFile(jpg))}) {
    ASSERT_EQ(back.width, 48);
    ASSERT_EQ(back.height, 32);
    jpegtest::ExpectQuadrantColours(back, 5, 42, 4, 27, 16);
  }
}

TEST_F(JpegOwnTest, LoadsInstallABottomUp24BitBitmapWithoutPalette) {
  CDibImage image;
  Hold(image, Smooth(33, 17));
  const std::string jpg = Path("s.jpg"), jpp = Path("s.jpp");
  image.SaveJpegOwn(jpg.c_str(), 75);
  image.SaveJpp(jpp.c_str());
  // Loaded over an 8-bit image with a palette, which must go.
  std::vector<std::uint32_t> colors(16);
  for (std::uint32_t i = 0; i < 16; ++i) colors[i] = i * 0x101010;
  const std::string bmp = Path("pal.bmp");
  testpaths::WriteFile(bmp, jpegtest::Bmp8File(4, 4, std::vector<std::uint8_t>(16, 3), colors));
  for (int which = 0; which < 2; ++which) {
    SCOPED_TRACE(which);
    CDibImage loaded;
    ASSERT_TRUE(loaded.LoadBmp(bmp.c_str()));
    ASSERT_TRUE(loaded.m_palette.GetSafeHandle() != nullptr);
    if (which == 0) {
      loaded.LoadJpegOwn(jpg.c_str());
    } else {
      ASSERT_TRUE(loaded.LoadJpp(jpp.c_str()));
    }
    EXPECT_EQ(loaded.m_nWidth, 33);
    EXPECT_EQ(loaded.m_nHeight, 17);
    EXPECT_EQ(loaded.m_dwDibSize, 100u * 17 + 40);
    EXPECT_EQ(loaded.m_pBits, loaded.m_pDib + 40);
    EXPECT_EQ(loaded.m_nColors, 0);
    EXPECT_TRUE(loaded.m_palette.GetSafeHandle() == nullptr);
    const BITMAPINFOHEADER& h = *loaded.m_pInfo;
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, 33);
    EXPECT_EQ(h.biHeight, 17);
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biBitCount, 24);
    EXPECT_EQ(h.biCompression + h.biSizeImage + h.biClrUsed + h.biClrImportant, 0u);
    EXPECT_EQ(h.biXPelsPerMeter, 0);
    EXPECT_EQ(h.biYPelsPerMeter, 0);
  }
}

TEST_F(JpegOwnTest, CorpusPhotographsRoundTripThroughEachPathAndAcrossPaths) {
  REQUIRE_CORPUS();
  // Floors about 1 dB below what was measured at quality 75 (JPP: quality 50). The own decoder
  // and plain libjpeg read the own file to within 41-45 dB of each other.
  const struct {
    const char* name;
    double ownJpg, jpp, ijgLoadOwnSave, ownLoadIjgSave;
  } photos[] = {
      // measured: own 32.3 / 32.0 (own decoder), JPP 29.7, IJG-then-own 32.1, own-then-IJG 31.7
      {"kodim01.bmp", 31.0, 28.7, 31.1, 30.7},
      // measured: own 32.2 / 31.6, JPP 29.2, IJG-then-own 31.8, own-then-IJG 31.4
      {"kodim05.bmp", 30.5, 28.2, 30.8, 30.4},
      // measured: own 35.6 / 35.1, JPP 33.2, IJG-then-own 35.2, own-then-IJG 34.5
      {"kodim20.bmp", 34.0, 32.2, 34.2, 33.5},
  };
  for (const auto& p : photos) {
    SCOPED_TRACE(p.name);
    const std::string stem = std::string(p.name).substr(0, 7);
    CDibImage image;
    HoldPhoto(image, p.name);
    const RgbPicture original = jpegtest::FromHolder(image);

    // Own save, checked by plain libjpeg, then own load.
    const std::string own = Path("own.jpg");
    image.SaveJpegOwn(own.c_str(), 75);
    const RgbPicture byLibjpeg = jpegtest::DecodeWithLibjpeg(testpaths::ReadFile(own));
    jpegtest::ExpectPsnrAtLeast(byLibjpeg, original, p.ownJpg, "own_q75_by_libjpeg_" + stem);
    CDibImage ownLoaded;
    ownLoaded.LoadJpegOwn(own.c_str());
    jpegtest::ExpectPsnrAtLeast(jpegtest::FromHolder(ownLoaded), original, p.ownJpg, "own_q75_by_own_" + stem);
    jpegtest::ExpectPsnrAtLeast(jpegtest::FromHolder(ownLoaded), byLibjpeg, 39.5, "own_decoder_vs_libjpeg_" + stem);

    // JPP round trip.
    const std::string jpp = Path("photo.jpp");
    ASSERT_GT(image.SaveJpp(jpp.c_str()), 0);
    CDibImage jppLoaded;
    ASSERT_TRUE(jppLoaded.LoadJpp(jpp.c_str()));
    jpegtest::ExpectPsnrAtLeast(jpegtest::FromHolder(jppLoaded), original, p.jpp, "jpp_q50_" + stem);

    // IJG load, then own save.
    CDibImage ijgLoaded;
    ijgLoaded.LoadJpegIjg(own.c_str());
    const std::string again = Path("again.jpg");
    ijgLoaded.SaveJpegOwn(again.c_str(), 75);
    jpegtest::ExpectPsnrAtLeast(jpegtest::DecodeWithLibjpeg(testpaths::ReadFile(again)), original, p.ijgLoadOwnSave,
                                "ijg_load_own_save_" + stem);

    // Own load, then IJG save, read back by the own decoder.
    const std::string ijg = Path("ijg.jpg");
    ownLoaded.SaveJpegIjg(ijg.c_str(), 75);
    CDibImage crossed;
    crossed.LoadJpegOwn(ijg.c_str());
    jpegtest::ExpectPsnrAtLeast(jpegtest::FromHolder(crossed), original, p.ownLoadIjgSave, "own_load_ijg_save_" + stem);
  }
}

TEST_F(JpegOwnTest, EightBitBmpSavesAsJpgAndJppOnBothLibraries) {
  const int width = 40, height = 30;
  CDibImage image;
  ASSERT_NO_FATAL_FAILURE(HoldPal8(image, width, height));
  const std::vector<BYTE> before(image.m_pDib, image.m_pDib + image.m_dwDibSize);
  const RgbPicture original = jpegtest::FromHolder(image);

  for (int lib : {JPEGLIB_IJG, JPEGLIB_ORVO}) {
    SCOPED_TRACE(lib);
    g_nJpegLib = lib;
    m_host.ClearBoxes();
    const std::string jpg = Path("pal8.jpg"), jpp = Path("pal8.jpp");
    image.SaveJpeg(jpg.c_str(), 90);
    const std::string file = testpaths::ReadFile(jpg);
    // Measured: 45.8 dB through the IJG library, 38.3 dB through the own codec.
    jpegtest::ExpectPsnrAtLeast(jpegtest::DecodeWithLibjpeg(file), original, lib == JPEGLIB_IJG ? 44.0 : 37.0,
                                "pal8_q90_lib" + std::to_string(lib));
    ASSERT_GT(image.SaveJpp(jpp.c_str()), 0);
    CDibImage back;
    ASSERT_TRUE(back.LoadJpp(jpp.c_str()));
    jpegtest::ExpectPsnrAtLeast(jpegtest::FromHolder(back), original, 35.0, "pal8_jpp");  // measured 36.1 dB
    // The ratio's numerator is the 8-bit bitmap's own size, colour table included.
    if (lib == JPEGLIB_ORVO) {
      ASSERT_EQ(m_host.Boxes().size(), 3u);  // JPG statistics, JPP statistics, JPP decoding time
      EXPECT_EQ(m_host.Boxes()[0].text.substr(0, 40),
                Statistics(static_cast<int>(file.size()), 40 + 1024 + 40 * 30, 0).substr(0, 40));
    }
    EXPECT_EQ(std::vector<BYTE>(image.m_pDib, image.m_pDib + image.m_dwDibSize), before);
  }
}

// --- Library choice ---

TEST_F(JpegOwnTest, LibraryChoiceIsReadAtEachCall) {
  REQUIRE_CORPUS();
  CDibImage image;
  Hold(image, Smooth(32, 32));
  const std::string jpg = Path("choice.jpg");
  const std::string progressive = testpaths::Corpus("jpeg/libjpeg-turbo/testimgp.jpg");

  const struct {
    int lib;
    bool own;
  } steps[] = {{JPEGLIB_ORVO, true}, {JPEGLIB_IJG, false}, {7, true}, {JPEGLIB_IJG, false}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.lib);
    g_nJpegLib = step.lib;
    m_host.ClearBoxes();
    image.SaveJpeg(jpg.c_str(), 75);
    ASSERT_TRUE(testpaths::FileExists(jpg));
    // Only the own codec reports statistics.
    EXPECT_EQ(m_host.Boxes().size(), step.own ? 1u : 0u);
    if (step.own && !m_host.Boxes().empty()) {
      EXPECT_TRUE(IsStatistics(m_host.Boxes()[0].text));
    }

    // A progressive file: the IJG library reads it, the own codec refuses it.
    m_host.ClearBoxes();
    CDibImage loaded;
    loaded.LoadJpeg(progressive.c_str());
    if (step.own) {
      EXPECT_FALSE(loaded.HasImage());
      EXPECT_EQ(m_host.Boxes().back().text, "Format not supported, sorry!");
    } else {
      EXPECT_EQ(loaded.m_nWidth, 227);
      EXPECT_TRUE(m_host.Boxes().empty());
    }
  }
}

TEST_F(JpegOwnTest, JppIsAlwaysWrittenByTheOwnCodecAtQuality50) {
  CDibImage image;
  Hold(image, Smooth(300, 7));
  const std::string jpg = Path("q.jpg"), jpp = Path("q.jpp");
  for (int lib : {JPEGLIB_IJG, JPEGLIB_ORVO}) {
    g_nJpegLib = lib;
    image.SaveJpeg(jpg.c_str(), 95);  // a quality chosen for JPG has no effect on JPP
    m_host.ClearBoxes();
    const int written = image.SaveJpp(jpp.c_str());
    const std::string file = testpaths::ReadFile(jpp);
    ASSERT_EQ(written, static_cast<int>(file.size()));
    ASSERT_GE(file.size(), 6u);
    EXPECT_EQ(file.substr(0, 6), std::string("\x2C\x01\x07\x00\x32\x00", 6));  // 300, 7, 50
    ASSERT_EQ(m_host.Boxes().size(), 1u);
    EXPECT_TRUE(IsStatistics(m_host.Boxes()[0].text));
  }
}

}  // namespace

// --- The decoding time leaves out the decoder's own note boxes ---

namespace {

// A clock that stands still unless the host moves it.
class StillClock : public CTestClock {
 public:
  LONGLONG Frequency() override { return 1000; }
  LONGLONG Counter() override { return now; }
  LONGLONG now = 100;
};

// A user who takes their time over the boxes whose text begins with slowPrefix.
class SlowReaderHost : public CScriptedHost {
 public:
  SlowReaderHost(StillClock& clock, std::string slowPrefix) : m_clock(clock), m_slowPrefix(std::move(slowPrefix)) {}
  int MessageBox(const char* text, const char* caption, UINT style) override {
    if (std::string(text).rfind(m_slowPrefix, 0) == 0) m_clock.now += 7000;  // seven seconds
    return CScriptedHost::MessageBox(text, caption, style);
  }

 private:
  StillClock& m_clock;
  std::string m_slowPrefix;
};

}  // namespace

TEST_F(JpegOwnTest, DecodingTimeLeavesOutTheTimeTheDecodersNoteBoxesAreOpen) {
  CDibImage image;
  Hold(image, Smooth(40, 24));
  const std::string jpg = Path("notes.jpg");
  image.SaveJpegOwn(jpg.c_str(), 75);
  // A DRI segment of interval 0 behind SOI: the decoder says "restart_interval=0" and goes on.
  const std::string bytes = testpaths::ReadFile(jpg);
  ASSERT_EQ(bytes.substr(0, 2), "\xFF\xD8");
  testpaths::WriteFile(jpg, bytes.substr(0, 2) + std::string("\xFF\xDD\x00\x04\x00\x00", 6) + bytes.substr(2));

  StillClock clock;
  jpegtest::ScopedClock scopedClock(clock);
  SlowReaderHost host(clock, "restart_interval=");
  ScopedHost scopedHost(host);
  CDibImage loaded;
  loaded.LoadJpegOwn(jpg.c_str());
  EXPECT_EQ(host.BoxTexts(), (std::vector<std::string>{"restart_interval=0", "\nDecoding time = 0 "}));
  EXPECT_EQ(clock.now, 7100);  // the box did take its seven seconds
  EXPECT_EQ(loaded.m_nWidth, 40);

  // Boxes outside the span count for nothing: a save's statistics come after its timer stopped.
  host.ClearBoxes();
  SlowReaderHost slowStatistics(clock, "nBytes");
  ScopedHost scopedAgain(slowStatistics);
  image.SaveJpegOwn(Path("again.jpg").c_str(), 75);
  loaded.LoadJpegOwn(Path("again.jpg").c_str());
  EXPECT_EQ(slowStatistics.BoxTexts().back(), "\nDecoding time = 0 ");
}

// --- The output buffer: about the bitmap's size, larger only when a stream needs it ---

TEST_F(JpegOwnTest, AnOverflowingFirstOutputAreaIsRetriedAndTheStreamComesOutTheSame) {
  CDibImage image;
  Hold(image, Quadrants(97, 61));
  const std::string normal = Path("normal"), retried = Path("retried");
  image.SaveJpegOwn((normal + ".jpg").c_str(), 90);
  ASSERT_GT(image.SaveJpp((normal + ".jpp").c_str()), 0);
  const std::string jpg = testpaths::ReadFile(normal + ".jpg"), jpp = testpaths::ReadFile(normal + ".jpp");
  ASSERT_GT(jpg.size(), 1000u);
  // An area too small for the stream, then too small even for the JPEG headers.
  for (std::size_t first : {std::size_t{1000}, std::size_t{100}}) {
    SCOPED_TRACE(first);
    SetFirstOutputCapacityForTesting(first);
    m_host.ClearBoxes();
    jpegtest::ListClock clock(1000, {10, 20, 30, 40});  // two attempts of 10 ms each
    jpegtest::ScopedClock scoped(clock);
    image.SaveJpegOwn((retried + ".jpg").c_str(), 90);
    const int jppBytes = image.SaveJpp((retried + ".jpp").c_str());
    SetFirstOutputCapacityForTesting(0);
    EXPECT_TRUE(testpaths::ReadFile(retried + ".jpg") == jpg);
    EXPECT_TRUE(testpaths::ReadFile(retried + ".jpp") == jpp);
    EXPECT_EQ(jppBytes, static_cast<int>(jpp.size()));
    // One statistics box per save, with the time of both attempts.
    ExpectPlainBoxes(m_host, {Statistics(static_cast<int>(jpg.size()), image.m_dwDibSize, 20),
                              Statistics(static_cast<int>(jpp.size()), image.m_dwDibSize, 0)});
  }
}

// --- Cut inputs, as the decoders tell them ---

template <class Decoder>
constexpr bool kTellsCutStreams = requires(const Decoder& d) {
  d.InputCut();
};

TEST_F(JpegOwnTest, CutStreamsAreMarkedForTheDocumentAndWholeOnesAreNot) {
  if (!kTellsCutStreams<CJpegDecoder>) {
    GTEST_SKIP() << "the decoders do not tell a cut stream yet";
  } else {
    CDibImage image;
    Hold(image, Smooth(64, 48));
    const std::string jpg = Path("c.jpg"), jpp = Path("c.jpp");
    image.SaveJpegOwn(jpg.c_str(), 75);
    ASSERT_GT(image.SaveJpp(jpp.c_str()), 0);
    const std::string jpgBytes = testpaths::ReadFile(jpg), jppBytes = testpaths::ReadFile(jpp);
    for (bool cut : {false, true}) {
      SCOPED_TRACE(cut);
      testpaths::WriteFile(jpg, cut ? jpgBytes.substr(0, 623 + (jpgBytes.size() - 623) / 2) : jpgBytes);
      testpaths::WriteFile(jpp, cut ? jppBytes.substr(0, jppBytes.size() / 2) : jppBytes);
      CJpgDoc jpgDoc;
      g_nJpegLib = JPEGLIB_ORVO;
      jpgDoc.OnOpenDocument(jpg.c_str());
      CJppDoc jppDoc;
      jppDoc.OnOpenDocument(jpp.c_str());
      EXPECT_EQ(jpgDoc.IsInputCut(), cut);
      EXPECT_EQ(jppDoc.IsInputCut(), cut);
    }
  }
}

// The viewer's JPEG 2000 requests carry this count: OpenJPEG gets the codec's count (the CPUs the
// process may use, quota included), and an OPJ_NUM_THREADS of the user's is left to OpenJPEG.
// Starting the threads changes no environment.
TEST(OwnCodecThreads, OpenJpegFollowsTheCodecsCountUnlessToldOtherwise) {
  ::unsetenv("OPJ_NUM_THREADS");
  SetCodecThreadCount(3);
  StartOwnCodecThreads();
  EXPECT_EQ(std::getenv("OPJ_NUM_THREADS"), nullptr);
  EXPECT_EQ(OpenJpegThreads(), 3);
  ::setenv("OPJ_NUM_THREADS", "5", 1);
  EXPECT_EQ(OpenJpegThreads(), 0);
  StartOwnCodecThreads();
  EXPECT_STREQ(std::getenv("OPJ_NUM_THREADS"), "5");
  ::unsetenv("OPJ_NUM_THREADS");
  SetCodecThreadCount(0);
}
