// lumatra-cli's BMP to JPEG 2000 conversion, the transcoder reading the BMP file itself: for every
// BMP it takes (the held form of 24-bit rows) the JPEG 2000 file is that of OpenImage followed by
// a JPEG 2000 SaveImage, at several ratios and thread counts, a picture coded in tiles of rows
// included; other forms of BMP, targets written in place and other formats are not taken; a
// failure gives nothing and leaves the target as it was, for the ordinary open and save to report.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "J2kTestSupport.h"
#include "common/ScriptedHost.h"
#include "common/TestPaths.h"
#include "common/Unprivileged.h"
#include "image/BmpToJpeg2000.h"
#include "image/DibImage.h"
#include "image/ImageOperations.h"
#include "platform/Host.h"

namespace {

using j2ktest::Gradient;
using j2ktest::Picture;

class BmpToJpeg2000Test : public ::testing::Test {
 protected:
  void SetUp() override { m_dir = testpaths::ScratchDir(); }
  std::string Path(const std::string& name) const { return m_dir + "/" + name; }
  static OpenRequest Open(const std::string& input) { return {input, ImageFormat::bmp, JpegLibrary::own, 0}; }
  static SaveRequest Save(const std::string& target, int ratio, int threads) {
    SaveRequest save{target, ImageFormat::jpeg2000};
    save.ratio = ratio;
    save.threads = threads;
    return save;
  }

  // The file OpenImage followed by SaveImage writes, or nothing where either fails.
  std::optional<std::string> OpenThenSave(const std::string& input, int ratio, int threads) {
    CDibImage image;
    const OperationResult opened = OpenImage(image, Open(input));
    if (!opened.Succeeded() || !image.HasImage()) return std::nullopt;
    const std::string plain = Path("plain.jp2");
    std::remove(plain.c_str());
    if (!SaveImage(image, Save(plain, ratio, threads)).Succeeded()) return std::nullopt;
    return testpaths::ReadFile(plain);
  }

  // Converts input into target (absent, or holding `before`): where taken, the ordinary file and
  // an empty report; where not, the target as it was. Returns whether it was taken.
  bool ExpectAsOrdinary(const std::string& input, int ratio, int threads, const std::optional<std::string>& before) {
    SCOPED_TRACE(input + ", ratio " + std::to_string(ratio) + ", " + std::to_string(threads) + " threads");
    const std::optional<std::string> ordinary = OpenThenSave(input, ratio, threads);
    const std::string target = Path("target.jp2");
    std::remove(target.c_str());
    if (before) testpaths::WriteFile(target, *before);
    const std::optional<ConvertedInBands> done = ConvertBmpToJpeg2000(Open(input), Save(target, ratio, threads));
    if (done) {
      EXPECT_TRUE(ordinary.has_value()) << "taken where the ordinary open and save fail";
      EXPECT_TRUE(done->opened.Succeeded() && done->opened.opensWindow && done->opened.messages.empty());
      EXPECT_TRUE(done->saved.Succeeded() && done->saved.messages.empty());
      EXPECT_TRUE(ordinary && testpaths::ReadFile(target) == *ordinary) << "the file differs from the ordinary save's";
    } else if (before) {
      EXPECT_EQ(testpaths::ReadFile(target), *before);
    } else {
      EXPECT_FALSE(testpaths::FileExists(target));
    }
    std::remove(target.c_str());
    return done.has_value();
  }

  CScriptedHost m_host;  // records any box shown
  ScopedHost m_scope{m_host};
  std::string m_dir;
};

}  // namespace

TEST_F(BmpToJpeg2000Test, EveryBmpTakenGivesTheFileOfAnOpenAndASave) {
  REQUIRE_CORPUS();
  std::vector<std::string> inputs = testpaths::CorpusFiles("bmp");
  const std::vector<std::string> photos = testpaths::CorpusFiles("photo-bmp");
  inputs.insert(inputs.end(), photos.begin(), photos.begin() + std::min<std::size_t>(photos.size(), 2));
  int taken = 0;
  for (const std::string& input : inputs) {
    for (const int ratio : {1, 20}) {
      if (ExpectAsOrdinary(input, ratio, 1, std::nullopt)) ++taken;
    }
  }
  std::printf("%zu BMP files, %d conversions taken\n", inputs.size(), taken);
  EXPECT_GE(taken, 10);
  EXPECT_TRUE(m_host.Boxes().empty());
}

// 3000 x 2900 at 20:1 is coded in two tiles of rows, each by a codec of its own; lossless in one.
// Odd widths pad the rows; bytes after the rows are kept by the open and read by neither.
TEST_F(BmpToJpeg2000Test, LargeAndOddPicturesAtEveryThreadCount) {
  struct Case {
    int width, height, ratio;
    std::size_t trailing;
  };
  for (const Case& c : {Case{3000, 2900, 20, 0}, Case{1501, 999, 1, 0}, Case{641, 479, 50, 7}}) {
    const std::string input = Path("in.bmp");
    testpaths::WriteFile(input, j2ktest::Bmp24(Gradient(c.width, c.height, 3)) + std::string(c.trailing, 'x'));
    for (const int threads : {1, 4}) {
      EXPECT_TRUE(ExpectAsOrdinary(input, c.ratio, threads, std::nullopt));
      EXPECT_TRUE(ExpectAsOrdinary(input, c.ratio, threads, std::string(10000, 'o')));
    }
  }
}

TEST_F(BmpToJpeg2000Test, OtherFormsTargetsAndFormatsAreNotTaken) {
  const Picture picture = Gradient(64, 48, 3);
  const std::string held = Path("held.bmp");
  testpaths::WriteFile(held, j2ktest::Bmp24(picture));
  std::string topDown = j2ktest::Bmp24(picture);
  const std::int32_t negative = -48;
  topDown.replace(22, 4, reinterpret_cast<const char*>(&negative), 4);
  std::string cut = j2ktest::Bmp24(picture);
  cut.resize(cut.size() - 10);
  struct Form {
    const char* name;
    std::string bytes;
  };
  for (const Form& form : {Form{"32-bit", j2ktest::Bmp32(picture)}, Form{"16-bit", j2ktest::Bmp16(picture, nullptr)},
                           Form{"top-down", topDown}, Form{"cut", cut}, Form{"text", "not a bitmap"}}) {
    SCOPED_TRACE(form.name);
    testpaths::WriteFile(Path("form.bmp"), form.bytes);
    EXPECT_FALSE(ConvertBmpToJpeg2000(Open(Path("form.bmp")), Save(Path("x.jp2"), 20, 1)));
    EXPECT_FALSE(testpaths::FileExists(Path("x.jp2")));
  }
  ASSERT_EQ(::mkfifo(Path("fifo.jp2").c_str(), 0600), 0);
  EXPECT_FALSE(ConvertBmpToJpeg2000(Open(held), Save(Path("fifo.jp2"), 20, 1)));
  EXPECT_FALSE(ConvertBmpToJpeg2000(Open(held), Save("/dev/null", 20, 1)));
  SaveRequest jpg = Save(Path("x.jpg"), 20, 1);
  jpg.format = ImageFormat::jpg;
  EXPECT_FALSE(ConvertBmpToJpeg2000(Open(held), jpg));
  OpenRequest jpeg = Open(held);
  jpeg.format = ImageFormat::jpg;
  EXPECT_FALSE(ConvertBmpToJpeg2000(jpeg, Save(Path("x.jp2"), 20, 1)));
  EXPECT_FALSE(ConvertBmpToJpeg2000(Open(Path("missing.bmp")), Save(Path("x.jp2"), 20, 1)));
  EXPECT_FALSE(testpaths::FileExists(Path("x.jp2")));
  EXPECT_FALSE(testpaths::FileExists(Path("x.jpg")));
}

// A missing folder, and a folder the user may not write in (CI runs as root, so the test drops to
// an unprivileged user): nothing is made, an existing file stays, and the ordinary save reports.
TEST_F(BmpToJpeg2000Test, FailuresLeaveTheTargetAsItWas) {
  const std::string input = Path("in.bmp");
  testpaths::WriteFile(input, j2ktest::Bmp24(Gradient(200, 150, 3)));
  EXPECT_FALSE(ConvertBmpToJpeg2000(Open(input), Save(Path("no/such/folder/x.jp2"), 20, 2)));
  const std::string locked = Path("locked");
  ASSERT_EQ(::mkdir(locked.c_str(), 0755), 0);
  testpaths::WriteFile(locked + "/old.jp2", "old bytes");
  ASSERT_EQ(::chmod((locked + "/old.jp2").c_str(), 0444), 0);
  if (::geteuid() != 0) {
    ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);  // as root: another user's folder
  }
  ASSERT_EQ(::chmod(input.c_str(), 0644), 0);
  unprivileged::OpenWayTo(locked);
  const std::string report = unprivileged::Run([&] {
    std::string failures;
    if (ConvertBmpToJpeg2000(Open(input), Save(locked + "/new.jp2", 20, 2))) failures += "new file made; ";
    if (ConvertBmpToJpeg2000(Open(input), Save(locked + "/old.jp2", 20, 2))) failures += "read-only file taken; ";
    return failures;
  });
  ::chmod(locked.c_str(), 0755);
  EXPECT_EQ(report, "");
  EXPECT_EQ(testpaths::ReadFile(locked + "/old.jp2"), "old bytes");
  EXPECT_FALSE(testpaths::FileExists(locked + "/new.jp2"));
}
