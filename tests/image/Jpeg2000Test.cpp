// LoadJpeg2000 and SaveJpeg2000: what they hand the transcoder, the temporary BMP between the
// two halves, and round trips through the real transcoder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "J2kTestSupport.h"
#include "common/TestPaths.h"
#include "image/DibImage.h"
#include "image/Jpeg2000.h"
#include "platform/DibStride.h"
#include "platform/ModulePath.h"

using namespace j2ktest;

namespace {

// What the stand-in transcoder saw and does.
struct Call {
  std::string input, output;
  int ratio;
  std::string inputContents;  // the input file as it was during the call
  bool outputExisted;         // and whether the output was there already
  std::string outputContents;
};
std::vector<Call> g_calls;
int g_result = 1;
std::string g_writeToOutput;  // written to the output path when not empty

int FakeTranscode(const char* input, const char* output, int ratio) {
  g_calls.push_back(
      {input, output, ratio, testpaths::ReadFile(input), testpaths::FileExists(output), testpaths::ReadFile(output)});
  if (!g_writeToOutput.empty()) testpaths::WriteFile(output, g_writeToOutput);
  return g_result;
}

class Jpeg2000Test : public ::testing::Test {
 protected:
  void SetUp() override {
    m_root = testpaths::ScratchDir();
    m_program = m_root + "/program";
    m_userTemp = m_root + "/usertemp";
    ASSERT_EQ(mkdir(m_program.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(m_userTemp.c_str(), 0755), 0);
    const char* previous = std::getenv("TMPDIR");
    m_hadTmpdir = previous != nullptr;
    if (previous) m_oldTmpdir = previous;
    setenv("TMPDIR", m_userTemp.c_str(), 1);
    SetModuleFilePathForTesting(m_program + "/lumatra");
    g_calls.clear();
    g_result = 1;
    g_writeToOutput.clear();
  }
  void TearDown() override {
    chmod(m_program.c_str(), 0755);
    SetModuleFilePathForTesting("");
    SetImageTranscodeForTesting(nullptr);
    SetMemoryTemporaryForTesting(true);
    if (m_hadTmpdir) {
      setenv("TMPDIR", m_oldTmpdir.c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }

  void UseFake() { SetImageTranscodeForTesting(&FakeTranscode); }
  // Nothing left behind in either place a temporary file may go.
  void ExpectNoTemporaryFiles() {
    EXPECT_EQ(FilesIn(m_program), m_programFiles) << "program folder";
    EXPECT_TRUE(FilesIn(m_userTemp).empty()) << "user's temporary folder";
  }
  std::string WriteBmp(const std::string& name, const std::string& contents) {
    const std::string path = m_root + "/" + name;
    testpaths::WriteFile(path, contents);
    return path;
  }
  static Picture Held(const CDibImage& image) {
    std::unique_ptr<BYTE[]> scratch;
    const BYTE* rows = image.Rows24(scratch);
    Picture p{image.m_nWidth, image.m_nHeight, 3, {}};
    const DWORD stride = CDibImage::Stride24(image.m_nWidth);
    for (int y = 0; y < p.height; ++y) {
      const BYTE* row = rows + std::size_t(stride) * (p.height - 1 - y);
      for (int x = 0; x < p.width; ++x) p.samples.insert(p.samples.end(), {row[3 * x + 2], row[3 * x + 1], row[3 * x]});
    }
    return p;
  }

  std::string m_root, m_program, m_userTemp;
  std::vector<std::string> m_programFiles;
  bool m_hadTmpdir = false;
  std::string m_oldTmpdir;
};

}  // namespace

TEST_F(Jpeg2000Test, SaveHandsTheTemporaryBmpFirstThePathSecondAndTheRatioThird) {
  SetMemoryTemporaryForTesting(false);  // the named file, where no memory file can be made
  UseFake();
  CDibImage image;
  ASSERT_TRUE(image.LoadBmp(WriteBmp("source.bmp", Bmp24(Gradient(9, 7, 3))).c_str()));
  const std::string reference = m_root + "/reference.bmp";
  ASSERT_TRUE(image.SaveBmp(reference.c_str()));
  struct Case {
    const char* name;
    int ratio;
  };
  for (const Case& c : {Case{"x.jp2", 50}, Case{"x.JPC", 7}, Case{"x.jpc", 1}, Case{"x.JP2", 300}}) {
    SCOPED_TRACE(c.name);
    g_calls.clear();
    const std::string target = m_root + "/" + c.name;
    EXPECT_TRUE(image.SaveJpeg2000(target.c_str(), c.ratio));
    ASSERT_EQ(g_calls.size(), 1u);
    const Call& call = g_calls[0];
    EXPECT_EQ(call.output, target);
    EXPECT_EQ(call.ratio, c.ratio);
    // The input is a BMP of this call's own beside the program, as SaveBmp writes it.
    EXPECT_EQ(call.input.rfind(m_program + "/", 0), 0u) << call.input;
    EXPECT_NE(call.input, std::string(image.m_strTempPath));
    EXPECT_EQ(call.inputContents, testpaths::ReadFile(reference));
    ExpectNoTemporaryFiles();
  }
}

TEST_F(Jpeg2000Test, LoadHandsThePathFirstAndATemporaryBmpSecondWithRatioZero) {
  SetMemoryTemporaryForTesting(false);  // the named file, where no memory file can be made
  UseFake();
  const Picture picture = Gradient(6, 5, 3);
  g_writeToOutput = Bmp24(picture);
  CDibImage image;
  const std::string source = m_root + "/photo.JPC";
  testpaths::WriteFile(source, "whatever the transcoder reads");
  ASSERT_TRUE(image.LoadJpeg2000(source.c_str()));
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].input, source);
  EXPECT_EQ(g_calls[0].output.rfind(m_program + "/", 0), 0u) << g_calls[0].output;
  EXPECT_EQ(g_calls[0].ratio, 0);
  // The output was reserved as an empty file of a fresh name for the transcoder to replace.
  EXPECT_TRUE(g_calls[0].outputExisted);
  EXPECT_EQ(g_calls[0].outputContents, "");
  EXPECT_EQ(Held(image).samples, picture.samples);
  ExpectNoTemporaryFiles();
}

TEST_F(Jpeg2000Test, EveryResultButOneIsAFailureAndLeavesNoTemporaryFile) {
  UseFake();
  CDibImage image;
  const Picture before = Gradient(5, 4, 3);
  ASSERT_TRUE(image.LoadBmp(WriteBmp("before.bmp", Bmp24(before)).c_str()));
  const std::string source = m_root + "/in.jp2";
  testpaths::WriteFile(source, "x");
  for (int result : {0, 2, -1, 3, -2147483647 - 1}) {
    SCOPED_TRACE(result);
    g_result = result;
    // Even a BMP written by a transcoder reporting failure is not taken.
    g_writeToOutput = Bmp24(Gradient(3, 3, 3));
    EXPECT_FALSE(image.LoadJpeg2000(source.c_str()));
    EXPECT_EQ(Held(image).samples, before.samples);
    g_writeToOutput.clear();
    const std::string target = m_root + "/out.jp2";
    EXPECT_FALSE(image.SaveJpeg2000(target.c_str(), 50));
    ExpectNoTemporaryFiles();
  }
  // Success with a BMP the holder refuses is still a failed load.
  g_result = 1;
  g_writeToOutput = "this is no bitmap";
  EXPECT_FALSE(image.LoadJpeg2000(source.c_str()));
  EXPECT_EQ(Held(image).samples, before.samples);
  ExpectNoTemporaryFiles();
}

TEST_F(Jpeg2000Test, AnEmptyHolderSavesNothingAndNeverCallsTheTranscoder) {
  UseFake();
  CDibImage image;
  const std::string target = m_root + "/x.jp2";
  EXPECT_FALSE(image.SaveJpeg2000(target.c_str(), 50));
  EXPECT_TRUE(g_calls.empty());
  EXPECT_FALSE(testpaths::FileExists(target));
  ExpectNoTemporaryFiles();
}

TEST_F(Jpeg2000Test, AnExistingTmpBmpOrLinkInTheProgramFolderIsNeverUsed) {
  const std::string precious = m_root + "/precious.txt";
  testpaths::WriteFile(precious, "keep me");
  ASSERT_EQ(symlink(precious.c_str(), (m_program + "/tmp.bmp").c_str()), 0);
  m_programFiles = {"tmp.bmp"};
  CDibImage image;
  ASSERT_TRUE(image.LoadBmp(WriteBmp("source.bmp", Bmp24(Gradient(12, 9, 3))).c_str()));
  const std::string target = m_root + "/x.jp2";
  ASSERT_TRUE(image.SaveJpeg2000(target.c_str(), 1));
  ASSERT_TRUE(image.LoadJpeg2000(target.c_str()));
  EXPECT_EQ(testpaths::ReadFile(precious), "keep me");
  ExpectNoTemporaryFiles();
}

TEST_F(Jpeg2000Test, RoundTripsThroughTheTranscoderLeaveNoTemporaryFile) {
  CDibImage image;
  const Picture picture = Gradient(45, 31, 3);
  ASSERT_TRUE(image.LoadBmp(WriteBmp("source.bmp", Bmp24(picture)).c_str()));
  const std::string lossless = m_root + "/lossless.JP2";
  ASSERT_TRUE(image.SaveJpeg2000(lossless.c_str(), 1));
  ExpectNoTemporaryFiles();
  Picture decoded;
  std::string why;
  ASSERT_TRUE(OpenJpegDecode(lossless, decoded, why)) << why;
  EXPECT_EQ(decoded.samples, picture.samples);

  CDibImage reopened;
  ASSERT_TRUE(reopened.LoadJpeg2000(lossless.c_str()));
  EXPECT_EQ(Held(reopened).samples, picture.samples);
  EXPECT_EQ(reopened.m_nColors, 0);
  ExpectNoTemporaryFiles();

  const std::string lossy = m_root + "/lossy.jpc";
  // A small picture at 4:1 (measured with OpenJPEG 2.5.0: 35.2 dB).
  ASSERT_TRUE(image.SaveJpeg2000(lossy.c_str(), 4));
  ASSERT_TRUE(reopened.LoadJpeg2000(lossy.c_str()));
  EXPECT_GT(Psnr(Held(reopened), picture), 33.0);
  EXPECT_LT(testpaths::ReadFile(lossy).size(), 45u * 31u * 3u / 4u + 100u);
  ExpectNoTemporaryFiles();
}

TEST_F(Jpeg2000Test, OpeningCorpusFilesLeavesNoTemporaryFile) {
  REQUIRE_CORPUS();
  CDibImage image;
  ASSERT_TRUE(image.LoadJpeg2000(testpaths::Corpus("j2k/conformance/p0_01.j2k").c_str()));
  EXPECT_EQ(image.m_nWidth, 128);
  EXPECT_EQ(image.m_nHeight, 128);
  EXPECT_EQ(image.m_pInfo->biBitCount, 8);
  EXPECT_EQ(image.m_nColors, 256);
  ExpectNoTemporaryFiles();
  ASSERT_TRUE(image.LoadJpeg2000(testpaths::Corpus("j2k/conformance/file1.jp2").c_str()));
  EXPECT_EQ(image.m_nWidth, 768);
  EXPECT_EQ(image.m_nColors, 0);
  ExpectNoTemporaryFiles();
  // A broken file fails and keeps the image held before.
  EXPECT_FALSE(image.LoadJpeg2000(testpaths::Corpus("j2k/bad/broken.jpc").c_str()));
  EXPECT_FALSE(image.LoadJpeg2000((m_root + "/absent.jp2").c_str()));
  EXPECT_EQ(image.m_nWidth, 768);
  ExpectNoTemporaryFiles();
}

// An installed program's folder is read-only; the temporary BMP then goes to $TMPDIR. As root
// a mode of 0555 does not stop anyone, so the program's "folder" is also made a plain file,
// which refuses every user.
TEST_F(Jpeg2000Test, ReadOnlyProgramFolderFallsBackToTheUserTemporaryFolder) {
  SetMemoryTemporaryForTesting(false);  // the named file, where no memory file can be made
  std::vector<std::string> modules;
  const std::string file = m_root + "/notafolder";
  testpaths::WriteFile(file, "");
  modules.push_back(file + "/lumatra");
  if (geteuid() != 0) {
    ASSERT_EQ(chmod(m_program.c_str(), 0555), 0);
    modules.push_back(m_program + "/lumatra");
  }
  const Picture picture = Gradient(16, 12, 3);
  const std::string source = WriteBmp("source.bmp", Bmp24(picture));
  for (const std::string& module : modules) {
    SCOPED_TRACE(module);
    SetModuleFilePathForTesting(module);
    CDibImage image;
    ASSERT_TRUE(image.LoadBmp(source.c_str()));
    // What the stand-in sees: a temporary BMP in the user's temporary folder.
    UseFake();
    g_calls.clear();
    EXPECT_TRUE(image.SaveJpeg2000((m_root + "/fake.jp2").c_str(), 50));
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].input.rfind(m_userTemp + "/", 0), 0u) << g_calls[0].input;
    // And the real transcoder both ways.
    SetImageTranscodeForTesting(nullptr);
    const std::string target = m_root + "/x.jp2";
    ASSERT_TRUE(image.SaveJpeg2000(target.c_str(), 1));
    CDibImage reopened;
    ASSERT_TRUE(reopened.LoadJpeg2000(target.c_str()));
    EXPECT_EQ(Held(reopened).samples, picture.samples);
    ExpectNoTemporaryFiles();
  }
}

TEST_F(Jpeg2000Test, TwoCopiesOfTheProgramAtOnceDoNotDisturbEachOther) {
  const Picture pictures[2] = {Gradient(64, 48, 3), Gradient(48, 64, 3)};
  const std::string sources[2] = {WriteBmp("a.bmp", Bmp24(pictures[0])), WriteBmp("b.bmp", Bmp24(pictures[1]))};
  pid_t children[2];
  for (int copy = 0; copy < 2; ++copy) {
    children[copy] = fork();
    ASSERT_GE(children[copy], 0);
    if (children[copy] != 0) continue;
    bool ok = true;
    for (int round = 0; round < 6 && ok; ++round) {
      CDibImage image;
      const std::string target = m_root + "/copy" + std::to_string(copy) + (round % 2 ? ".jpc" : ".jp2");
      ok = image.LoadBmp(sources[copy].c_str()) && image.SaveJpeg2000(target.c_str(), 1);
      CDibImage reopened;
      ok = ok && reopened.LoadJpeg2000(target.c_str()) && Held(reopened).samples == pictures[copy].samples;
    }
    _exit(ok ? 0 : 1);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  ExpectNoTemporaryFiles();
}

TEST_F(Jpeg2000Test, PathsLongerThan255BytesArePassedInFull) {
  std::string dir = m_root;
  for (int level = 0; level < 3; ++level) {
    dir += "/" + std::string(100, static_cast<char>('p' + level));
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  }
  // The program itself lives deep down too.
  m_program = dir;
  SetModuleFilePathForTesting(dir + "/lumatra");
  const Picture picture = Gradient(10, 10, 3);
  CDibImage image;
  ASSERT_TRUE(image.LoadBmp(WriteBmp("source.bmp", Bmp24(picture)).c_str()));
  const std::string target = dir + "/" + std::string(200, 'x') + ".jp2";
  ASSERT_GT(target.size(), 500u);
  ASSERT_TRUE(image.SaveJpeg2000(target.c_str(), 1));
  CDibImage reopened;
  ASSERT_TRUE(reopened.LoadJpeg2000(target.c_str()));
  EXPECT_EQ(Held(reopened).samples, picture.samples);
  m_programFiles = {std::string(200, 'x') + ".jp2"};
  ExpectNoTemporaryFiles();

  UseFake();
  EXPECT_TRUE(image.SaveJpeg2000(target.c_str(), 9));
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].output, target);
}

// Whatever BMP the holder opens, a lossless JPEG 2000 save and a load bring back the same
// pixels: the transcoder reads every form SaveBmp writes as the holder itself reads it.
TEST_F(Jpeg2000Test, EveryBmpTheHolderOpensSurvivesALosslessRoundTrip) {
  REQUIRE_CORPUS();
  int tried = 0;
  std::vector<std::string> sources = testpaths::CorpusFiles("bmp/good");
  for (const std::string& more : testpaths::CorpusFiles("bmp/questionable")) sources.push_back(more);
  for (const std::string& more : testpaths::CorpusFiles("bmp/openjpeg")) sources.push_back(more);
  for (const std::string& source : sources) {
    CDibImage image;
    if (!image.LoadBmp(source.c_str())) continue;
    SCOPED_TRACE(source);
    ++tried;
    const std::string target = m_root + (tried % 2 ? "/x.jp2" : "/x.jpc");
    ASSERT_TRUE(image.SaveJpeg2000(target.c_str(), 1));
    CDibImage reopened;
    ASSERT_TRUE(reopened.LoadJpeg2000(target.c_str()));
    EXPECT_EQ(reopened.m_nWidth, image.m_nWidth);
    EXPECT_EQ(reopened.m_nHeight, std::abs(image.m_nHeight));
    EXPECT_EQ(Held(reopened).samples, Held(image).samples);
  }
  std::printf("%d BMP files opened and round-tripped\n", tried);
  EXPECT_GE(tried, 40);
  ExpectNoTemporaryFiles();
}

// --- The temporary BMP in memory ---

namespace {

// The folders a temporary file may go to, as a stand-in transcoder sees them during its call.
std::vector<std::string> g_watchedFolders;
std::vector<std::string> g_filesDuringCall;

int WatchingTranscode(const char* input, const char* output, int ratio) {
  for (const std::string& folder : g_watchedFolders) {
    for (const std::string& name : FilesIn(folder)) g_filesDuringCall.push_back(folder + "/" + name);
  }
  return FakeTranscode(input, output, ratio);
}

bool NamesAnOpenDescriptor(const std::string& path) { return path.rfind("/proc/self/fd/", 0) == 0; }

}  // namespace

TEST_F(Jpeg2000Test, TheTemporaryBmpIsAMemoryFileAndNothingTouchesTheDisk) {
  SetImageTranscodeForTesting(&WatchingTranscode);
  g_watchedFolders = {m_program, m_userTemp};
  g_filesDuringCall.clear();
  CDibImage image;
  ASSERT_TRUE(image.LoadBmp(WriteBmp("source.bmp", Bmp24(Gradient(9, 7, 3))).c_str()));
  const std::string reference = m_root + "/reference.bmp";
  ASSERT_TRUE(image.SaveBmp(reference.c_str()));

  // Save: the transcoder reads, through the descriptor's name, the BMP SaveBmp would write.
  ASSERT_TRUE(image.SaveJpeg2000((m_root + "/x.jp2").c_str(), 50));
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_TRUE(NamesAnOpenDescriptor(g_calls[0].input)) << g_calls[0].input;
  EXPECT_TRUE(g_calls[0].inputContents == testpaths::ReadFile(reference));

  // Load: the transcoder writes the BMP through the name and the holder reads it back.
  const Picture picture = Gradient(6, 5, 3);
  g_writeToOutput = Bmp24(picture);
  const std::string source = m_root + "/photo.jpc";
  testpaths::WriteFile(source, "whatever the transcoder reads");
  ASSERT_TRUE(image.LoadJpeg2000(source.c_str()));
  ASSERT_EQ(g_calls.size(), 2u);
  EXPECT_TRUE(NamesAnOpenDescriptor(g_calls[1].output)) << g_calls[1].output;
  EXPECT_EQ(Held(image).samples, picture.samples);

  EXPECT_TRUE(g_filesDuringCall.empty()) << testing::PrintToString(g_filesDuringCall);
  ExpectNoTemporaryFiles();
}

TEST_F(Jpeg2000Test, TheRealTranscoderTakesTheMemoryFileBothWays) {
  const Picture picture = Gradient(33, 17, 3);
  CDibImage image;
  ASSERT_TRUE(image.LoadBmp(WriteBmp("source.bmp", Bmp24(picture)).c_str()));
  for (const char* name : {"x.jp2", "x.jpc"}) {
    SCOPED_TRACE(name);
    const std::string target = m_root + "/" + name;
    ASSERT_TRUE(image.SaveJpeg2000(target.c_str(), 1));
    CDibImage reopened;
    ASSERT_TRUE(reopened.LoadJpeg2000(target.c_str()));
    EXPECT_EQ(Held(reopened).samples, picture.samples);
  }
  ExpectNoTemporaryFiles();
}

TEST_F(Jpeg2000Test, SizesTheTranscoderRefusesAreRefusedBeforeAnyTemporaryBmp) {
  UseFake();
  // Wider than the transcoder's 65535 columns (196 KB); and more than its 2^28 pixels, held as
  // a 1-bit picture of 33.5 MB that would have made a 268 MB temporary BMP of 8 bits.
  const struct {
    const char* what;
    int width, height, bits;
  } cases[] = {{"65536 x 1", 65536, 1, 24}, {"20000 x 13422", 20000, 13422, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto stride = static_cast<std::uint32_t>(DibRowStride(c.width, c.bits));
    const std::uint32_t colours = c.bits == 1 ? 2 : 0;
    std::string bmp(54 + 4 * colours + std::size_t{stride} * c.height, '\0');
    auto put = [&](std::size_t at, std::uint32_t v, int bytes) {
      for (int i = 0; i < bytes; ++i) bmp[at + i] = static_cast<char>(v >> (8 * i));
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put(2, static_cast<std::uint32_t>(bmp.size()), 4);
    put(10, 54 + 4 * colours, 4);
    put(14, 40, 4);
    put(18, static_cast<std::uint32_t>(c.width), 4);
    put(22, static_cast<std::uint32_t>(c.height), 4);
    put(26, 1, 2);
    put(28, static_cast<std::uint32_t>(c.bits), 2);
    if (colours) put(58, 0xFFFFFF, 4);
    CDibImage image;
    ASSERT_TRUE(image.LoadBmp(WriteBmp("large.bmp", bmp).c_str()));
    g_calls.clear();
    EXPECT_FALSE(image.SaveJpeg2000((m_root + "/large.jp2").c_str(), 50));
    EXPECT_TRUE(g_calls.empty());
    EXPECT_FALSE(testpaths::FileExists(m_root + "/large.jp2"));
    ExpectNoTemporaryFiles();
  }
}
