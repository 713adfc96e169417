// A JPG or JPP file opened with its BMP written as it decodes: the file holds exactly the bytes
// of an open followed by a BMP save, on one thread and on several (rows told from many threads,
// out of order), for the corpus, restart intervals, odd sizes and JPP; the open reports what
// OpenImage reports; and where the picture is cut, refused or the file cannot be written, nothing
// is left under the target's name, an existing target keeps its bytes, and the caller's save
// then fails or succeeds as any save does.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "JpegTestSupport.h"
#include "codec/CodecThreads.h"
#include "common/ScriptedHost.h"
#include "common/TestPaths.h"
#include "image/BmpWriteAhead.h"
#include "image/ImageOperations.h"
#include "platform/Host.h"

namespace {

using jpegtest::Bmp24File;
using jpegtest::Smooth;

class ScopedCodecThreads {
 public:
  explicit ScopedCodecThreads(int threads) {
    orvo::SetCodecThreadCount(threads);
    orvo::SetCodecMinStripMcus(1);  // small pictures get strips too
  }
  ~ScopedCodecThreads() {
    orvo::SetCodecThreadCount(0);
    orvo::SetCodecMinStripMcus(0);
  }
  ScopedCodecThreads(const ScopedCodecThreads&) = delete;
  ScopedCodecThreads& operator=(const ScopedCodecThreads&) = delete;
};

// The messages' kinds and texts, but for the decoding time's figure.
std::vector<std::string> Said(const OperationResult& result) {
  std::vector<std::string> said;
  for (const OperationMessage& message : result.messages) {
    const bool time = message.text.rfind("\nDecoding time = ", 0) == 0;
    said.push_back(std::to_string(static_cast<int>(message.kind)) + (time ? std::string("time") : message.text));
  }
  return said;
}

std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

class BmpWriteAheadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = testpaths::ScratchDir();
    ::mkdir((m_dir + "/out").c_str(), 0755);
  }
  std::string Path(const std::string& name) const { return m_dir + "/" + name; }

  // An own-codec JPG (quality 75) or JPP file of a picture.
  std::string OwnFile(const jpegtest::RgbPicture& picture, bool jpp, const std::string& name) {
    testpaths::WriteFile(Path("picture.bmp"), Bmp24File(picture));
    CDibImage image;
    EXPECT_TRUE(image.LoadBmp(Path("picture.bmp").c_str()));
    const std::string path = Path(name);
    if (jpp) {
      EXPECT_GT(image.SaveJpp(path.c_str()), 0);
    } else {
      EXPECT_TRUE(image.SaveJpegOwn(path.c_str(), 75));
    }
    return path;
  }

  // Opens `input` both ways at each thread count: where the ordinary open gives a picture to
  // save, the written file equals its BMP save; otherwise nothing is written. Either way the open
  // reports the same. Returns whether the picture was saved.
  bool ExpectSameAsOpenThenSave(const std::string& input, ImageFormat format) {
    bool written = false;
    for (int threads : {1, 2, 3, 8}) {
      SCOPED_TRACE(input + ", " + std::to_string(threads) + " threads");
      const ScopedCodecThreads scope(threads);
      const OpenRequest request{input, format, JpegLibrary::own};
      CDibImage plain;
      const OperationResult plainOpened = OpenImage(plain, request);
      const bool saves = plainOpened.Succeeded() && plain.HasImage() && !plainOpened.inputCut;
      std::optional<OperationResult> plainSaved;
      if (saves) plainSaved = SaveImage(plain, {Path("out/plain.bmp"), ImageFormat::bmp});

      const std::string target = Path("out/ahead.bmp");
      std::remove(target.c_str());
      CDibImage image;
      std::optional<OperationResult> saved;
      const OperationResult opened = OpenImageWritingBmp(image, request, target, saved);
      EXPECT_EQ(opened.failure, plainOpened.failure);
      EXPECT_EQ(opened.reason, plainOpened.reason);
      EXPECT_EQ(opened.inputCut, plainOpened.inputCut);
      EXPECT_EQ(opened.opensWindow, plainOpened.opensWindow);
      EXPECT_EQ(Said(opened), Said(plainOpened));
      EXPECT_EQ(image.HasImage(), plain.HasImage());
      EXPECT_EQ(saved.has_value(), saves);
      if (saves && saved) {
        EXPECT_TRUE(plainSaved->Succeeded());
        EXPECT_TRUE(saved->Succeeded());
        EXPECT_EQ(saved->bytesWritten, plainSaved->bytesWritten);
        EXPECT_TRUE(saved->messages.empty());
        EXPECT_TRUE(testpaths::ReadFile(target) == testpaths::ReadFile(Path("out/plain.bmp")));
        written = true;
      }
      if (!saves) {
        EXPECT_FALSE(testpaths::FileExists(target));
      }
      std::remove(target.c_str());
      std::remove(Path("out/plain.bmp").c_str());
      // Nothing else was left beside them (a temporary of an unfinished write).
      EXPECT_TRUE(FolderNames(Path("out")).empty());
    }
    return written;
  }

  CScriptedHost m_host;  // records any box shown: none may be
  ScopedHost m_scope{m_host};
  std::string m_dir;
};

}  // namespace

TEST_F(BmpWriteAheadTest, CorpusFilesGiveTheBytesOfAnOpenAndASave) {
  REQUIRE_CORPUS();
  int written = 0, files = 0;
  for (const std::string& folder : {std::string("jpeg"), std::string("jpeg-bad")}) {
    for (const std::string& path : testpaths::CorpusFiles(folder)) {
      if (path.size() < 4 || (path.substr(path.size() - 4) != ".jpg" && path.substr(path.size() - 4) != ".JPG")) {
        continue;
      }
      ++files;
      if (ExpectSameAsOpenThenSave(path, ImageFormat::jpg)) ++written;
    }
  }
  EXPECT_GT(files, 40);
  EXPECT_GT(written, 10);
}

TEST_F(BmpWriteAheadTest, OddSizesJppAndRestartIntervals) {
  for (const auto& size : {std::pair{1, 1}, std::pair{17, 33}, std::pair{333, 97}, std::pair{4000, 150}}) {
    const jpegtest::RgbPicture picture = Smooth(size.first, size.second);
    EXPECT_TRUE(ExpectSameAsOpenThenSave(OwnFile(picture, false, "own.jpg"), ImageFormat::jpg));
    EXPECT_TRUE(ExpectSameAsOpenThenSave(OwnFile(picture, true, "own.jpp"), ImageFormat::jpp));
  }
  REQUIRE_CORPUS();
  for (const char* name : {"jpeg/jpeg-decoder/restarts.jpg", "jpeg/libjxl/bicycles_restarts.jpg"}) {
    EXPECT_TRUE(ExpectSameAsOpenThenSave(testpaths::Corpus(name), ImageFormat::jpg)) << name;
  }
}

TEST_F(BmpWriteAheadTest, CutRefusedAndIjgInputsWriteNothing) {
  const std::string jpg = OwnFile(Smooth(300, 200), false, "own.jpg");
  const std::string bytes = testpaths::ReadFile(jpg);
  testpaths::WriteFile(Path("cut.jpg"), bytes.substr(0, bytes.size() / 2));
  testpaths::WriteFile(Path("text.jpg"), "no picture in here");
  for (const std::string& input : {Path("cut.jpg"), Path("text.jpg"), Path("missing.jpg")}) {
    EXPECT_FALSE(ExpectSameAsOpenThenSave(input, ImageFormat::jpg));
  }
  // An existing target keeps its bytes behind a cut picture.
  testpaths::WriteFile(Path("out/old.bmp"), "old bytes");
  CDibImage image;
  std::optional<OperationResult> saved;
  const OperationResult opened =
      OpenImageWritingBmp(image, {Path("cut.jpg"), ImageFormat::jpg, JpegLibrary::own}, Path("out/old.bmp"), saved);
  EXPECT_TRUE(opened.inputCut);
  EXPECT_FALSE(saved);
  EXPECT_EQ(testpaths::ReadFile(Path("out/old.bmp")), "old bytes");
  EXPECT_EQ(FolderNames(Path("out")), std::vector<std::string>{"old.bmp"});
  // The IJG library's reads are left to the ordinary save.
  CDibImage ijg;
  const OperationResult read =
      OpenImageWritingBmp(ijg, {jpg, ImageFormat::jpg, JpegLibrary::ijg}, Path("out/ijg.bmp"), saved);
  EXPECT_TRUE(read.Succeeded());
  EXPECT_FALSE(saved);
  EXPECT_FALSE(testpaths::FileExists(Path("out/ijg.bmp")));
}

TEST_F(BmpWriteAheadTest, TargetsItCannotWriteAreLeftToTheOrdinarySave) {
  const std::string jpg = OwnFile(Smooth(640, 480), false, "own.jpg");
  for (int threads : {1, 4}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    const ScopedCodecThreads scope(threads);
    std::optional<OperationResult> saved;
    // A full disk: the existing file stays, and the save after it reports the full disk.
    testpaths::WriteFile(Path("out/old.bmp"), "old bytes");
    {
      const jpegtest::ScopedFullDisk full;
      CDibImage image;
      const OperationResult opened =
          OpenImageWritingBmp(image, {jpg, ImageFormat::jpg, JpegLibrary::own}, Path("out/old.bmp"), saved);
      EXPECT_TRUE(opened.Succeeded());
      EXPECT_TRUE(image.HasImage());
      EXPECT_FALSE(saved);
      EXPECT_EQ(testpaths::ReadFile(Path("out/old.bmp")), "old bytes");
      EXPECT_EQ(FolderNames(Path("out")), std::vector<std::string>{"old.bmp"});
      const OperationResult save = SaveImage(image, {Path("out/old.bmp"), ImageFormat::bmp});
      EXPECT_EQ(save.failure, FailureKind::outputNoSpace);
    }
    // No such folder; a FIFO, which is written in place and never opened ahead.
    CDibImage image;
    EXPECT_TRUE(
        OpenImageWritingBmp(image, {jpg, ImageFormat::jpg, JpegLibrary::own}, Path("none/x.bmp"), saved).Succeeded());
    EXPECT_FALSE(saved);
    ASSERT_EQ(::mkfifo(Path("out/fifo.bmp").c_str(), 0600), 0);
    EXPECT_TRUE(
        OpenImageWritingBmp(image, {jpg, ImageFormat::jpg, JpegLibrary::own}, Path("out/fifo.bmp"), saved).Succeeded());
    EXPECT_FALSE(saved);
    struct stat st {};
    ASSERT_EQ(::stat(Path("out/fifo.bmp").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    std::remove(Path("out/fifo.bmp").c_str());
    // Written where it can be: over the old file, replaced whole.
    EXPECT_TRUE(
        OpenImageWritingBmp(image, {jpg, ImageFormat::jpg, JpegLibrary::own}, Path("out/old.bmp"), saved).Succeeded());
    ASSERT_TRUE(saved);
    EXPECT_EQ(testpaths::ReadFile(Path("out/old.bmp")).size(), static_cast<std::size_t>(saved->bytesWritten));
    std::remove(Path("out/old.bmp").c_str());
  }
}
