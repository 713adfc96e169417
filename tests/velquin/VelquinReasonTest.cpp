// VelquinTranscode: each way a conversion fails names its own reason, with the system's error
// where a file operation failed; and the thread count given changes no byte of the output.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "J2kTestSupport.h"
#include "common/TestPaths.h"
#include "velquin/Velquin.h"

using namespace j2ktest;

namespace {

// One row of the failure table. osError is 0 where no system call is to blame, and textHas is
// searched for as a substring, so the rest of the message may change freely.
struct ReasonCase {
  const char* name;
  std::string input;   // path
  std::string output;  // path
  int ratio;
  int reason;
  int osError;
  const char* textHas;  // a part of the text
};

}  // namespace

TEST(VelquinReasons, EachFailureNamesWhatFailed) {
  const std::string dir = testpaths::ScratchDir();
  const std::string bmp = dir + "/in.bmp";
  testpaths::WriteFile(bmp, Bmp24(Gradient(40, 24, 3)));
  const std::string notBmp = dir + "/text.bmp";
  testpaths::WriteFile(notBmp, "hello, this is no picture at all");
  const std::string jp2 = dir + "/ok.jp2";
  // Ratio 20 encodes, so this file is both the good input of the last decoding row and the source
  // of the cut one.
  ASSERT_EQ(ImageTranscode(bmp.c_str(), jp2.c_str(), 20), 1);
  const std::string cutJp2 = dir + "/cut.jp2";
  // 60 bytes still hold the 12-byte signature box that opens a JP2 file, so the row expects
  // OpenJPEG's failure and not VELQUIN_NOT_JPEG2000.
  testpaths::WriteFile(cutJp2, testpaths::ReadFile(jp2).substr(0, 60));
  // A link named as JPEG 2000 onto a device that is always full: written in place.
  const std::string full = dir + "/full.jp2";
  ASSERT_EQ(::symlink("/dev/full", full.c_str()), 0) << std::strerror(errno);

  // Each row has a single thing wrong with it, so no other failure can be reported in its place.
  // Ratio 0 asks for decoding.
  const ReasonCase cases[] = {
      {"missing input", dir + "/none.bmp", dir + "/a.jp2", 20, VELQUIN_CANNOT_READ, ENOENT, "cannot read its input"},
      {"not a BMP", notBmp, dir + "/b.jp2", 20, VELQUIN_NOT_BMP, 0, "cannot read the BMP"},
      {"no JPEG 2000 name", bmp, dir + "/c.png", 20, VELQUIN_BAD_REQUEST, 0, "no file name or setting"},
      {"ratio out of range", bmp, dir + "/d.jp2", 301, VELQUIN_BAD_REQUEST, 0, "no file name or setting"},
      {"missing folder", bmp, dir + "/none/e.jp2", 20, VELQUIN_CANNOT_WRITE, ENOENT, "cannot write its output"},
      {"full device", bmp, full, 20, VELQUIN_NO_SPACE, ENOSPC, "no space"},
      {"decode of no JPEG 2000", bmp, dir + "/f.bmp", 0, VELQUIN_NOT_JPEG2000, 0, "not a JPEG 2000 file"},
      {"decode of a cut file", cutJp2, dir + "/g.bmp", 0, VELQUIN_OPENJPEG, 0, "OpenJPEG failed"},
      {"decode into a missing folder", jp2, dir + "/none/h.bmp", 0, VELQUIN_CANNOT_WRITE, ENOENT,
       "cannot write its output"},
  };
  for (const ReasonCase& c : cases) {
    SCOPED_TRACE(c.name);
    VelquinResult result;
    // Filled with junk so that a field the call leaves unset shows up: an untouched osError would
    // not be the 0 several rows expect.
    std::memset(&result, 0x5A, sizeof result);
    EXPECT_EQ(VelquinTranscode(c.input.c_str(), c.output.c_str(), c.ratio, 1, &result), c.reason);
    EXPECT_EQ(result.reason, c.reason);
    EXPECT_EQ(result.osError, c.osError);
    EXPECT_NE(std::string(result.text).find(c.textHas), std::string::npos) << result.text;
    // The same request through the plain call, which gives only 0 for a failure, whatever the
    // reason.
    EXPECT_EQ(ImageTranscode(c.input.c_str(), c.output.c_str(), c.ratio), 0);
  }
  // No output left behind by any of them.
  for (const char* name : {"/a.jp2", "/b.jp2", "/c.png", "/d.jp2", "/f.bmp", "/g.bmp"}) {
    // full.jp2 is not listed because access follows the link to the device, which exists. The
    // outputs under /none have no folder to be left in.
    EXPECT_NE(::access((dir + name).c_str(), F_OK), 0) << name;
  }
}

TEST(VelquinReasons, TheFileSizeLimitIsNamed) {
  const std::string dir = testpaths::ScratchDir();
  const std::string bmp = dir + "/in.bmp";
  testpaths::WriteFile(bmp, Bmp24(Gradient(200, 160, 3)));
  const std::string out = dir + "/big.jp2";
  // The limit is set in a child because it holds for the whole process, and a lowered hard limit
  // cannot be raised again without privilege. The input is written before the fork, as its 96000
  // bytes of pixels would exceed the limit too.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);  // the write then fails with EFBIG instead of ending the process
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    VelquinResult result{};
    const int reason = VelquinTranscode(bmp.c_str(), out.c_str(), 1, 1, &result);
    // Kept as a bool for the exit code, since a failed expectation in the child would be recorded
    // only in the child's copy of the test state.
    const bool named = std::string(result.text).find("file size limit") != std::string::npos;
    ::_exit(reason == VELQUIN_FILE_SIZE_LIMIT && result.osError == EFBIG && named ? 0 : 10 + reason);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The exit code means something only if the child was not ended by a signal.
  ASSERT_TRUE(WIFEXITED(status));
  // 0 means that all three checks held. Otherwise the code is 10 + reason, and the message takes
  // the 10 off again; it can show the expected reason if only osError or the text was wrong.
  EXPECT_EQ(WEXITSTATUS(status), 0) << "reason " << WEXITSTATUS(status) - 10;
  EXPECT_NE(::access(out.c_str(), F_OK), 0);
}

TEST(VelquinReasons, EveryThreadCountWritesTheSameBytes) {
  const std::string dir = testpaths::ScratchDir();
  const std::string bmp = dir + "/in.bmp";
  testpaths::WriteFile(bmp, Bmp24(Gradient(300, 200, 3)));
  const std::string reference = dir + "/reference.jp2";
  ASSERT_EQ(ImageTranscode(bmp.c_str(), reference.c_str(), 10), 1);
  // At 300 x 200 the picture stays a single tile, so this covers threads working within one tile.
  for (int threads : {1, 2, 4}) {
    const std::string out = dir + "/t" + std::to_string(threads) + ".jp2";
    VelquinResult result{};
    ASSERT_EQ(VelquinTranscode(bmp.c_str(), out.c_str(), 10, threads, &result), VELQUIN_OK) << result.text;
    EXPECT_STREQ(result.text, "");
    EXPECT_EQ(testpaths::ReadFile(out), testpaths::ReadFile(reference)) << threads << " threads";
  }
  // 65535 x 4096 is 268431360 pixels, 4096 short of 2^28. The next line has few pixels but a side
  // over 65535.
  EXPECT_EQ(VelquinDimensionsAllowed(65535, 4096), 1);
  EXPECT_EQ(VelquinDimensionsAllowed(65536, 1), 0);
  EXPECT_EQ(VelquinDimensionsAllowed(20000, 20000), 0);  // over 2^28 pixels
  EXPECT_EQ(VelquinDimensionsAllowed(0, 5), 0);
}
