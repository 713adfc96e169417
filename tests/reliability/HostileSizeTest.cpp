// Headers that claim huge pictures with little data behind them. A picture whose bitmap cannot
// have a 32-bit size must be refused with a message (or, for BMP and JPEG 2000, silently, as those
// readers report), leaving the held image as it was; a picture that fits must decode without
// reading past the data (AddressSanitizer watches); and where memory runs out, the reader must
// say so rather than crash.
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "codec/JpegEncoder.h"
#include "common/ScriptedHost.h"
#include "common/TestPaths.h"
#include "image/DibImage.h"
#include "image/JpegLib.h"
#include "platform/ModulePath.h"
#include "tests/reliability/ReliabilitySupport.h"
#include "velquin/Velquin.h"

using namespace orvo;

namespace {

using reliability::ListFolder;

// A 16 x 16 baseline JPEG from our encoder: SOF0 and SOS of the fixed layout, a few hundred
// bytes of coded data.
std::string SmallJpeg() {
  const int width = 16, height = 16, stride = 48;
  std::vector<std::uint8_t> rows(static_cast<std::size_t>(stride) * height);
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<std::uint8_t>(i * 7);
  std::vector<std::uint8_t> out(MaxJpegStreamSize(width, height));
  int length = 0;
  CJpegEncoder encoder(75);
  EXPECT_TRUE(encoder.Encode(rows.data(), out.data(), width, height, &length, out.size()));
  return std::string(reinterpret_cast<const char*>(out.data()), static_cast<std::size_t>(length));
}

// The first occurrence of a two-byte marker, or npos.
std::size_t FindMarker(const std::string& data, unsigned char code, std::size_t from = 0) {
  for (std::size_t i = from; i + 1 < data.size(); ++i) {
    if (static_cast<unsigned char>(data[i]) == 0xFF && static_cast<unsigned char>(data[i + 1]) == code) return i;
  }
  return std::string::npos;
}

void PutBe16(std::string& data, std::size_t at, unsigned v) {
  data[at] = static_cast<char>(v >> 8);
  data[at + 1] = static_cast<char>(v);
}
void PutBe32(std::string& data, std::size_t at, std::uint32_t v) {
  PutBe16(data, at, v >> 16);
  PutBe16(data, at + 2, v & 0xFFFF);
}

// The small JPEG with its frame header claiming width x height (T.81 B.2.2: P, Y, X).
std::string JpegClaiming(unsigned width, unsigned height) {
  std::string jpeg = SmallJpeg();
  const std::size_t sof = FindMarker(jpeg, 0xC0);
  EXPECT_NE(sof, std::string::npos);
  PutBe16(jpeg, sof + 5, height);
  PutBe16(jpeg, sof + 7, width);
  return jpeg;
}

// A progressive frame (SOF2) of that size whose one scan is a valid first DC scan (Ss = Se = 0,
// Ah = Al = 0): the IJG library buffers the whole picture's coefficients for such a file.
std::string ProgressiveJpegClaiming(unsigned width, unsigned height) {
  std::string jpeg = JpegClaiming(width, height);
  jpeg[FindMarker(jpeg, 0xC0) + 1] = static_cast<char>(0xC2);
  const std::size_t sos = FindMarker(jpeg, 0xDA);
  const std::size_t ss = sos + 4 + 1 + 2 * static_cast<unsigned char>(jpeg[sos + 4]);
  jpeg[ss] = jpeg[ss + 1] = jpeg[ss + 2] = 0;
  return jpeg;
}

std::string JppClaiming(unsigned width, unsigned height) {
  std::string jpp(6, '\0');
  jpp[0] = static_cast<char>(width);
  jpp[1] = static_cast<char>(width >> 8);
  jpp[2] = static_cast<char>(height);
  jpp[3] = static_cast<char>(height >> 8);
  jpp[4] = 50;
  return jpp + std::string("\x28\xA2\x8A\x00", 4);
}

void PutLe32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (8 * i));
}

// A BMP of a bare 40-byte header (with a colour table for 8 bits or fewer) and `payload` behind.
std::string BmpClaiming(std::int32_t width, std::int32_t height, unsigned bitCount, std::uint32_t compression,
                        const std::string& payload) {
  const std::uint32_t colours = bitCount <= 8 ? (1u << bitCount) : 0;
  std::string header = "BM";
  PutLe32(header, 0);
  PutLe32(header, 0);
  PutLe32(header, 54 + 4 * colours);
  PutLe32(header, 40);
  PutLe32(header, static_cast<std::uint32_t>(width));
  PutLe32(header, static_cast<std::uint32_t>(height));
  header += static_cast<char>(1);
  header += static_cast<char>(0);
  header += static_cast<char>(bitCount);
  header += static_cast<char>(0);
  PutLe32(header, compression);
  for (int i = 0; i < 5; ++i) PutLe32(header, 0);
  for (std::uint32_t i = 0; i < colours; ++i) PutLe32(header, i * 0x010101u);
  return header + payload;
}

// A small JPEG 2000 code stream made by the transcoder, its SIZ segment (T.800 A.5.1) then set to
// a picture of width x height in one tile.
std::string CodeStreamClaiming(const std::string& folder, std::uint32_t width, std::uint32_t height) {
  const std::string bmp = folder + "/small.bmp", jpc = folder + "/small.jpc";
  testpaths::WriteFile(bmp, reliability::MakeBmp24(16, 16, 3));
  EXPECT_EQ(ImageTranscode(bmp.c_str(), jpc.c_str(), 1), 1);
  std::string stream = testpaths::ReadFile(jpc);
  const std::size_t siz = FindMarker(stream, 0x51);
  EXPECT_NE(siz, std::string::npos);
  PutBe32(stream, siz + 6, width);    // Xsiz
  PutBe32(stream, siz + 10, height);  // Ysiz
  PutBe32(stream, siz + 14, 0);       // XOsiz
  PutBe32(stream, siz + 18, 0);       // YOsiz
  PutBe32(stream, siz + 22, width);   // XTsiz
  PutBe32(stream, siz + 26, height);  // YTsiz
  return stream;
}

// A holder with a small picture in it, to show that a refused load keeps what was held.
class Held {
 public:
  explicit Held(const std::string& folder) {
    const std::string path = folder + "/held.bmp";
    testpaths::WriteFile(path, reliability::MakeBmp24(5, 3, 1));
    EXPECT_TRUE(image.LoadBmp(path.c_str()));
  }
  bool Unchanged() const { return image.HasImage() && image.m_nWidth == 5 && image.m_nHeight == 3; }
  CDibImage image;
};

std::string Stage(const std::string& name, const std::string& bytes) {
  const std::string path = testpaths::ScratchDir() + "/" + name;
  testpaths::WriteFile(path, bytes);
  return path;
}

// Every byte of the held rows is read, so that a block shorter than its rows shows.
void ReadAllRows(const CDibImage& image) {
  std::unique_ptr<BYTE[]> scratch;
  const BYTE* rows = image.Rows24(scratch);
  ASSERT_NE(rows, nullptr);
  const std::size_t size = std::size_t{CDibImage::Stride24(image.m_nWidth)} * static_cast<std::size_t>(image.m_nHeight);
  unsigned sum = 0;
  for (std::size_t i = 0; i < size; ++i) sum += rows[i];
  volatile unsigned kept = sum;  // the reads must happen
  (void)kept;
}

struct JpegLibraryCase {
  const char* name;
  int choice;
};
void PrintTo(const JpegLibraryCase& library, std::ostream* os) { *os << library.name; }
const JpegLibraryCase kJpegLibraries[] = {{"OrvoJpegLib", JPEGLIB_ORVO}, {"Ijg", JPEGLIB_IJG}};

class HostileJpegTest : public ::testing::TestWithParam<JpegLibraryCase> {
 protected:
  void SetUp() override { g_nJpegLib = GetParam().choice; }
  void TearDown() override { g_nJpegLib = JPEGLIB_ORVO; }
};

// 65535 is past the IJG library's own limit of 65500 pixels a side, which it reports as a fatal
// error. 65000 passes the library and is refused by us, for a bitmap of 12.7 GB. Either way the
// IJG path then holds the empty 0 x 0 picture of any failed read; OrvoJpegLib keeps the image.
TEST_P(HostileJpegTest, FrameTooLargeToHoldIsRefusedWithAMessage) {
  for (const unsigned side : {65535u, 65000u}) {
    SCOPED_TRACE(side);
    CScriptedHost host;
    ScopedHost scoped(host);
    Held held(testpaths::ScratchDir());
    host.ClearBoxes();
    held.image.LoadJpeg(Stage("huge.jpg", JpegClaiming(side, side)).c_str());
    ASSERT_FALSE(host.Boxes().empty());
    const RecordedBox& box = host.Boxes().back();
    if (GetParam().choice == JPEGLIB_IJG && side > 65500) {
      EXPECT_EQ(box.caption, "JPEG Fatal Error");
    } else {
      const std::string size = std::to_string(side) + " x " + std::to_string(side);
      EXPECT_NE(box.text.find(size), std::string::npos) << box.text;
    }
    if (GetParam().choice == JPEGLIB_IJG) {
      EXPECT_TRUE(held.image.HasImage());
      EXPECT_EQ(held.image.m_nWidth, 0);
      EXPECT_EQ(held.image.m_nHeight, 0);
    } else {
      EXPECT_TRUE(held.Unchanged());
    }
  }
}

TEST_P(HostileJpegTest, FrameThatFitsDecodesFromTooLittleDataWithoutReadingPastIt) {
  CScriptedHost host;
  ScopedHost scoped(host);
  CDibImage image;
  // Bytes enough for the fewest bits 3150 MCUs can take (28 each), so that the file is not refused
  // as far too short, but behind the EOI: the scan itself holds next to nothing.
  image.LoadJpeg(Stage("large.jpg", JpegClaiming(1000, 800) + std::string(12000, '\0')).c_str());
  ASSERT_TRUE(image.HasImage());
  EXPECT_EQ(image.m_nWidth, 1000);
  EXPECT_EQ(image.m_nHeight, 800);
  ReadAllRows(image);
}

INSTANTIATE_TEST_SUITE_P(BothLibraries, HostileJpegTest, ::testing::ValuesIn(kJpegLibraries),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HostileJppTest, HeaderOf65535SquareIsRefusedWithAMessageAndTheHeldImageStays) {
  CScriptedHost host;
  ScopedHost scoped(host);
  Held held(testpaths::ScratchDir());
  host.ClearBoxes();
  EXPECT_FALSE(held.image.LoadJpp(Stage("huge.jpp", JppClaiming(65535, 65535)).c_str()));
  EXPECT_TRUE(held.Unchanged());
  ASSERT_FALSE(host.BoxTexts().empty());
  EXPECT_NE(host.BoxTexts().back().find("65535 x 65535"), std::string::npos) << host.BoxTexts().back();
}

TEST(HostileJppTest, HeaderThatFitsDecodesFromTooLittleDataWithoutReadingPastIt) {
  CScriptedHost host;
  ScopedHost scoped(host);
  CDibImage image;
  // Zero bytes enough for the fewest bits 3150 MCUs can take (28 each), far fewer than they need.
  ASSERT_TRUE(image.LoadJpp(Stage("large.jpp", JppClaiming(1000, 800) + std::string(12000, '\0')).c_str()));
  EXPECT_EQ(image.m_nWidth, 1000);
  EXPECT_EQ(image.m_nHeight, 800);
  ReadAllRows(image);
}

struct HugeBmp {
  const char* name;
  std::int32_t width, height;
  unsigned bitCount;
  std::uint32_t compression;
  std::string payload;
};

TEST(HostileBmpTest, RowsThatWouldPass4GiBAreRefusedAndTheHeldImageStays) {
  const std::string endOfBitmap("\x00\x01", 2);  // RLE: end of bitmap at once
  const HugeBmp cases[] = {
      {"24-bit 65536 x 65536", 65536, 65536, 24, BI_RGB, std::string(64, '\x55')},
      {"24-bit top-down 65536 x 65536", 65536, -65536, 24, BI_RGB, std::string(64, '\x55')},
      {"32-bit 40000 x 40000", 40000, 40000, 32, BI_RGB, std::string(64, '\x55')},
      {"1-bit 2^31-1 square", 0x7FFFFFFF, 0x7FFFFFFF, 1, BI_RGB, std::string(64, '\x55')},
      {"24-bit row of 3 x 0x55555556 bytes", 0x55555556, 1, 24, BI_RGB, std::string(64, '\x55')},
      {"8-bit RLE 70000 x 70000", 70000, 70000, 8, BI_RLE8, endOfBitmap},
      {"4-bit RLE 2^31-1 x 4", 0x7FFFFFFF, 4, 4, BI_RLE4, endOfBitmap},
  };
  for (const HugeBmp& c : cases) {
    SCOPED_TRACE(c.name);
    Held held(testpaths::ScratchDir());
    EXPECT_FALSE(held.image.LoadBmp(
        Stage("huge.bmp", BmpClaiming(c.width, c.height, c.bitCount, c.compression, c.payload)).c_str()));
    EXPECT_TRUE(held.Unchanged());
  }
}

TEST(HostileBmpTest, RunLengthPictureThatFitsIsHeldWithEveryRowInsideItsBlock) {
  CDibImage image;
  const std::string path = Stage("large.bmp", BmpClaiming(2000, 1500, 8, BI_RLE8, std::string("\x00\x01", 2)));
  if (!image.LoadBmp(path.c_str())) return;  // refusing an RLE picture that ends at once is fine too
  EXPECT_EQ(image.m_nWidth, 2000);
  EXPECT_EQ(image.m_nHeight, 1500);
  ReadAllRows(image);
}

TEST(HostileJpeg2000Test, CodeStreamOf65535SquareIsRefusedAndLeavesNoTemporaryFile) {
  const std::string root = testpaths::ScratchDir();
  const std::string program = root + "/program/";
  ::mkdir(program.c_str(), 0755);
  SetModuleFilePathForTesting(program + "lumatra");
  const std::string path = Stage("huge.jpc", CodeStreamClaiming(root, 65535, 65535));
  const std::string out = root + "/decoded.bmp";
  EXPECT_EQ(ImageTranscode(path.c_str(), out.c_str(), 0), 0);
  EXPECT_FALSE(testpaths::FileExists(out));

  Held held(root);
  EXPECT_FALSE(held.image.LoadJpeg2000(path.c_str()));
  EXPECT_TRUE(held.Unchanged());
  EXPECT_EQ(ListFolder(program), std::vector<std::string>{});
}

// --- Allocation failure: each reader in a child whose address space can grow by 768 MiB only,
// given a picture that fits the held form but needs gigabytes. The reader must end with a
// message or a refusal, not a crash, and must not run on for minutes.

constexpr std::uint64_t kHeadroom = std::uint64_t{768} << 20;
constexpr unsigned kSeconds = 120;

// The outcome as a line: whether an image is held (and its size), then every box shown.
std::string Describe(const CDibImage& image, const CScriptedHost& host, const char* result) {
  std::string text = std::string(result) + "; held: ";
  text += image.HasImage() ? std::to_string(image.m_nWidth) + " x " + std::to_string(image.m_nHeight) : "nothing";
  for (const std::string& box : host.BoxTexts()) text += "; box: " + box;
  return text;
}

std::string LoadOwnJpeg(const std::string& path) {
  CScriptedHost host;
  ScopedHost scoped(host);
  CDibImage image;
  g_nJpegLib = JPEGLIB_ORVO;
  image.LoadJpeg(path.c_str());
  return Describe(image, host, "loaded");
}
std::string LoadIjgJpeg(const std::string& path) {
  CScriptedHost host;
  ScopedHost scoped(host);
  CDibImage image;
  g_nJpegLib = JPEGLIB_IJG;
  image.LoadJpeg(path.c_str());
  return Describe(image, host, "loaded");
}
std::string LoadJpp(const std::string& path) {
  CScriptedHost host;
  ScopedHost scoped(host);
  CDibImage image;
  return Describe(image, host, image.LoadJpp(path.c_str()) ? "TRUE" : "FALSE");
}
std::string LoadBmp(const std::string& path) {
  CScriptedHost host;
  ScopedHost scoped(host);
  CDibImage image;
  return Describe(image, host, image.LoadBmp(path.c_str()) ? "TRUE" : "FALSE");
}
std::string LoadJpeg2000(const std::string& path) {
  CScriptedHost host;
  ScopedHost scoped(host);
  CDibImage image;
  return Describe(image, host, image.LoadJpeg2000(path.c_str()) ? "TRUE" : "FALSE");
}

struct MemoryCase {
  const char* name;
  std::string (*load)(const std::string&);
  const char* file;
  std::string (*make)(const std::string& folder);
  // What the outcome line must contain: the message or the refusal.
  const char* expected;
};

void PrintTo(const MemoryCase& c, std::ostream* os) { *os << c.name; }

const MemoryCase kMemoryCases[] = {
    // The own readers' files carry bytes enough for the fewest bits the picture's MCUs can take, so
    // that they are not refused as far too short before the memory is asked for.
    {"OwnJpeg30000Square", LoadOwnJpeg, "a.jpg",
     [](const std::string&) { return JpegClaiming(30000, 30000) + std::string(12400000, '\0'); },
     "held: nothing; box: Not enough memory to open this picture (30000 x 30000 pixels)."},
    {"IjgJpeg30000Square", LoadIjgJpeg, "b.jpg", [](const std::string&) { return JpegClaiming(30000, 30000); },
     "box: JpegFile :\nOut of memory"},
    {"IjgProgressiveJpeg49157x27397", LoadIjgJpeg, "c.jpg",
     [](const std::string&) { return ProgressiveJpegClaiming(49157, 27397); }, "box: Insufficient memory"},
    {"Jpp30000Square", LoadJpp, "d.jpp",
     [](const std::string&) { return JppClaiming(30000, 30000) + std::string(12400000, '\0'); },
     "FALSE; held: nothing; box: Not enough memory to open this picture (30000 x 30000 pixels)."},
    {"RleBmp60000Square", LoadBmp, "e.bmp",
     [](const std::string&) { return BmpClaiming(60000, 60000, 8, BI_RLE8, std::string("\x00\x01", 2)); },
     "FALSE; held: nothing"},
    {"CodeStream16384Square", LoadJpeg2000, "f.jpc",
     [](const std::string& folder) { return CodeStreamClaiming(folder, 16384, 16384); }, "FALSE; held: nothing"},
};

class MemoryLimitTest : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(MemoryLimitTest, ReaderSaysSoInsteadOfCrashing) {
  if (reliability::AddressSanitized()) GTEST_SKIP() << "an address-space limit cannot hold AddressSanitizer's shadow";
  const MemoryCase& c = GetParam();
  const std::string root = testpaths::ScratchDir();
  SetModuleFilePathForTesting(root + "/lumatra");
  const std::string path = Stage(c.file, c.make(root));
  const reliability::ChildOutcome outcome = reliability::RunWithMemoryLimit(c.load, path, kHeadroom, kSeconds);
  ASSERT_TRUE(outcome.finished) << outcome.result;
  EXPECT_NE(outcome.result.find(c.expected), std::string::npos) << outcome.result;
}

INSTANTIATE_TEST_SUITE_P(EveryReader, MemoryLimitTest, ::testing::ValuesIn(kMemoryCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
