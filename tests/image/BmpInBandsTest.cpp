// A BMP file coded into a JPG or JPP file as it is read (band by band on one or two codec
// threads, in parallel parts on more): the file and the messages of an open followed by a save, at odd
// sizes and qualities; every other BMP form, output and a failed write is left to the ordinary
// way, with nothing written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "JpegTestSupport.h"
#include "codec/CodecThreads.h"
#include "common/ScriptedHost.h"
#include "common/TestPaths.h"
#include "image/BmpInBands.h"
#include "image/ImageOperations.h"
#include "platform/Host.h"

namespace {

using jpegtest::Bmp24File;
using jpegtest::Smooth;

class ScopedCodecThreads {
 public:
  explicit ScopedCodecThreads(int threads) { orvo::SetCodecThreadCount(threads); }
  ~ScopedCodecThreads() { orvo::SetCodecThreadCount(0); }
  ScopedCodecThreads(const ScopedCodecThreads&) = delete;
  ScopedCodecThreads& operator=(const ScopedCodecThreads&) = delete;
};

// The messages' kinds and texts, but for the time's figure at the end of the statistics.
std::vector<std::string> Said(const OperationResult& result) {
  std::vector<std::string> said;
  for (const OperationMessage& message : result.messages) {
    const std::string text = message.text.substr(0, message.text.find(", time = "));
    said.push_back(std::to_string(static_cast<int>(message.kind)) + text);
  }
  return said;
}

class BmpInBandsTest : public ::testing::Test {
 protected:
  void SetUp() override { m_dir = testpaths::ScratchDir(); }
  std::string Path(const std::string& name) const { return m_dir + "/" + name; }

  // Converts `bmp` both ways; true when the banded way took it, its file and results then those
  // of OpenImage and SaveImage.
  bool ExpectSameAsOpenThenSave(const std::string& bmp, ImageFormat format, int quality) {
    const std::string ext = format == ImageFormat::jpp ? ".jpp" : ".jpg";
    SaveRequest save{Path("banded" + ext), format, quality};
    std::remove(save.path.c_str());
    const OpenRequest open{bmp, ImageFormat::bmp};
    const std::optional<ConvertedInBands> banded = ConvertBmpInBands(open, save);
    if (!banded) {
      EXPECT_FALSE(testpaths::FileExists(save.path));
      return false;
    }
    CDibImage image;
    const OperationResult opened = OpenImage(image, open);
    EXPECT_TRUE(opened.Succeeded());
    SaveRequest plainSave = save;
    plainSave.path = Path("plain" + ext);
    const OperationResult saved = SaveImage(image, plainSave);
    EXPECT_TRUE(saved.Succeeded());
    EXPECT_EQ(banded->opened.failure, opened.failure);
    EXPECT_EQ(banded->opened.opensWindow, opened.opensWindow);
    EXPECT_EQ(banded->opened.inputCut, opened.inputCut);
    EXPECT_EQ(Said(banded->opened), Said(opened));
    EXPECT_EQ(banded->saved.failure, saved.failure);
    EXPECT_EQ(banded->saved.bytesWritten, saved.bytesWritten);
    EXPECT_EQ(Said(banded->saved), Said(saved));
    EXPECT_TRUE(testpaths::ReadFile(save.path) == testpaths::ReadFile(plainSave.path));
    std::remove(save.path.c_str());
    std::remove(plainSave.path.c_str());
    return true;
  }

  CScriptedHost m_host;  // records any box shown: none may be
  ScopedHost m_scope{m_host};
  std::string m_dir;
};

}  // namespace

TEST_F(BmpInBandsTest, FilesAndMessagesOfAnOpenAndASave) {
  for (int threads : {1, 2, 3, 7}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    const ScopedCodecThreads scope(threads);
    for (const auto& size : {std::pair{1, 1}, std::pair{17, 33}, std::pair{333, 97}, std::pair{4000, 150}}) {
      SCOPED_TRACE(std::to_string(size.first) + " x " + std::to_string(size.second));
      testpaths::WriteFile(Path("in.bmp"), Bmp24File(Smooth(size.first, size.second)));
      for (int quality : {1, 75, 100}) EXPECT_TRUE(ExpectSameAsOpenThenSave(Path("in.bmp"), ImageFormat::jpg, quality));
      EXPECT_TRUE(ExpectSameAsOpenThenSave(Path("in.bmp"), ImageFormat::jpp, 75));
    }
    // Bytes after the rows belong to the held block, and so to the statistics' ratio.
    testpaths::WriteFile(Path("tail.bmp"), Bmp24File(Smooth(40, 30)) + std::string(1000, '\7'));
    EXPECT_TRUE(ExpectSameAsOpenThenSave(Path("tail.bmp"), ImageFormat::jpg, 75));
  }
  REQUIRE_CORPUS();
  int taken = 0;
  for (const std::string& path : testpaths::CorpusFiles("photo-bmp")) {
    if (ExpectSameAsOpenThenSave(path, ImageFormat::jpg, 75)) ++taken;
  }
  EXPECT_GT(taken, 0);
}

TEST_F(BmpInBandsTest, OtherFormsOutputsAndThreadCountsGoTheOrdinaryWay) {
  const std::string plain = Bmp24File(Smooth(64, 48));
  testpaths::WriteFile(Path("in.bmp"), plain);
  const ScopedCodecThreads one(1);
  // Top-down rows, rows placed later by bfOffBits, rows past the end, 8 bits per pixel.
  std::string topDown = plain;
  const std::uint32_t minus48 = static_cast<std::uint32_t>(-48);
  for (int i = 0; i < 4; ++i) topDown[22 + i] = static_cast<char>((minus48 >> (8 * i)) & 0xFF);
  std::string later = plain;
  later[10] = 58;
  later.insert(54, 4, '\0');
  const std::string cut = plain.substr(0, plain.size() - 1);
  for (const auto& [name, bytes] : {std::pair{"topdown.bmp", topDown}, std::pair{"later.bmp", later},
                                    std::pair{"cut.bmp", cut}, std::pair{"pal8.bmp", jpegtest::Pal8File(64, 48)}}) {
    SCOPED_TRACE(name);
    testpaths::WriteFile(Path(name), bytes);
    EXPECT_FALSE(ExpectSameAsOpenThenSave(Path(name), ImageFormat::jpg, 75));
    CDibImage image;
    EXPECT_EQ(OpenImage(image, {Path(name), ImageFormat::bmp}).Succeeded(), std::string(name) != "cut.bmp");
  }
  // Other outputs: the IJG library, BMP, JPEG 2000, a FIFO.
  for (const SaveRequest& save :
       {SaveRequest{Path("ijg.jpg"), ImageFormat::jpg, 75, 50, JpegLibrary::ijg},
        SaveRequest{Path("x.bmp"), ImageFormat::bmp}, SaveRequest{Path("x.jp2"), ImageFormat::jpeg2000}}) {
    EXPECT_FALSE(ConvertBmpInBands({Path("in.bmp"), ImageFormat::bmp}, save));
    EXPECT_FALSE(testpaths::FileExists(save.path));
  }
  ASSERT_EQ(::mkfifo(Path("fifo.jpg").c_str(), 0600), 0);
  EXPECT_FALSE(ConvertBmpInBands({Path("in.bmp"), ImageFormat::bmp}, {Path("fifo.jpg"), ImageFormat::jpg}));
  // A full disk: nothing written, an old file kept; the ordinary save then reports the disk.
  testpaths::WriteFile(Path("old.jpg"), "old bytes");
  const jpegtest::ScopedFullDisk full;
  EXPECT_FALSE(ConvertBmpInBands({Path("in.bmp"), ImageFormat::bmp}, {Path("old.jpg"), ImageFormat::jpg}));
  EXPECT_EQ(testpaths::ReadFile(Path("old.jpg")), "old bytes");
}
