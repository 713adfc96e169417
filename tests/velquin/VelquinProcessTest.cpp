// ImageTranscode beside other copies of itself, and with paths of any length.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "J2kTestSupport.h"
#include "common/TestPaths.h"
#include "velquin/Velquin.h"

using namespace j2ktest;

namespace {

// One worker's round trips: its own files, and a file every worker writes at once.
bool Work(const std::string& dir, int worker, const std::string& bmp, const Picture& picture) {
  // The worker number keeps the private files of the two processes apart; shared.jp2 is the one
  // path they contend for.
  const std::string me = dir + "/w" + std::to_string(worker);
  for (int round = 0; round < 4; ++round) {
    // Even rounds write the boxed form, odd rounds the bare code stream.
    const std::string own = me + "-" + std::to_string(round) + (round % 2 ? ".jpc" : ".jp2");
    if (ImageTranscode(bmp.c_str(), own.c_str(), 1) != 1) return false;
    if (ImageTranscode(bmp.c_str(), (dir + "/shared.jp2").c_str(), 1) != 1) return false;
    // Ratio 0 is the way back, from JPEG 2000 to BMP. The same BMP name is reused, so later rounds
    // also replace an existing file.
    if (ImageTranscode(own.c_str(), (me + ".bmp").c_str(), 0) != 1) return false;
    Picture back;
    std::string why;
    if (!ReadDecodedBmp(testpaths::ReadFile(me + ".bmp"), back, why) || MaxDifference(back, picture) != 0) {
      return false;
    }
  }
  return true;
}

}  // namespace

TEST(VelquinProcesses, TwoProcessesTranscodingAtOnceDoNotDisturbEachOther) {
  const std::string dir = testpaths::ScratchDir();
  const Picture picture = Gradient(160, 120, 3);
  const std::string bmp = dir + "/source.bmp";
  testpaths::WriteFile(bmp, Bmp24(picture));
  pid_t children[2];
  for (int worker = 0; worker < 2; ++worker) {
    children[worker] = fork();
    ASSERT_GE(children[worker], 0);
    // The child reports through its exit status, since a failed expectation in its memory would
    // not reach the parent. _exit also keeps it from running the rest of the test or flushing
    // output buffers inherited from the parent.
    if (children[worker] == 0) _exit(Work(dir, worker, bmp, picture) ? 0 : 1);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // WEXITSTATUS means something only after a normal exit, so a child killed by a signal has to
    // be ruled out first.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // The file both wrote over and over is one whole result, and no temporary file is left.
  const std::string shared = dir + "/shared.jp2";
  // Both workers write the same picture losslessly, so it does not matter who came last; a mixture
  // of two writes would fail to decode or differ.
  ASSERT_EQ(ImageTranscode(shared.c_str(), (dir + "/shared.bmp").c_str(), 0), 1);
  Picture back;
  std::string why;
  ASSERT_TRUE(ReadDecodedBmp(testpaths::ReadFile(dir + "/shared.bmp"), back, why)) << why;
  EXPECT_EQ(MaxDifference(back, picture), 0);
  for (const std::string& name : FilesIn(dir)) EXPECT_EQ(name.find("velquin"), std::string::npos) << name;
}

TEST(VelquinProcesses, PathsOfAnyLengthArePassedInFull) {
  std::string dir = testpaths::ScratchDir();
  // Each level adds a slash and 90 letters, 364 characters in all, on top of the scratch folder's
  // own path.
  for (int level = 0; level < 4; ++level) {
    dir += "/" + std::string(90, static_cast<char>('a' + level));
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  }
  ASSERT_GT(dir.size(), 360u);
  const Picture picture = Gradient(40, 30, 3);
  const std::string bmp = dir + "/" + std::string(200, 's') + ".bmp";
  // With its extension the name has 244 characters, close to the usual limit of 255 for a single
  // name.
  const std::string j2k = dir + "/" + std::string(240, 'e') + ".jp2";
  const std::string back = dir + "/" + std::string(240, 'b') + ".bmp";
  testpaths::WriteFile(bmp, Bmp24(picture));
  ASSERT_EQ(ImageTranscode(bmp.c_str(), j2k.c_str(), 1), 1);
  ASSERT_EQ(ImageTranscode(j2k.c_str(), back.c_str(), 0), 1);
  Picture decoded;
  std::string why;
  ASSERT_TRUE(ReadDecodedBmp(testpaths::ReadFile(back), decoded, why)) << why;
  EXPECT_EQ(MaxDifference(decoded, picture), 0);
  // The source, the encoded file and the way back, with nothing temporary beside them.
  EXPECT_EQ(FilesIn(dir).size(), 3u);
}
