// Saves interrupted for good: a child process killed (SIGKILL, SIGTERM, SIGINT, SIGHUP) when its
// file is open, half written or complete but not yet in place must leave the old target exactly
// as it was, or no file at all where there was none, and nothing else in the folder: on every
// road of the file layer (an unnamed file, the named temporary that the interrupt handler
// removes, and the staged rewrite in place of a file with a second link), and through
// lumatra-cli at work on a large picture.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "common/NoUnnamedFiles.h"
#include "common/TestPaths.h"
#include "image/DibImage.h"
#include "image/Jpeg2000.h"
#include "platform/File.h"
#include "platform/ModulePath.h"
#include "tests/reliability/ReliabilitySupport.h"

namespace {

using reliability::kCli;
using reliability::ListFolder;

const std::string kOld = "the picture saved before, which no interrupted save may touch";
constexpr std::size_t kChunk = 1 << 20;
constexpr int kChunks = 48;

enum class Moment { opened, halfWritten, complete };

struct Road {
  const char* name;
  bool unnamed;
  bool secondLink;  // an existing target is rewritten in place, not replaced
};
struct Interruption {
  const char* name;
  Moment moment;
  int signal;
};
void PrintTo(const Road& road, std::ostream* os) { *os << road.name; }
void PrintTo(const Interruption& i, std::ostream* os) { *os << i.name; }

// Tells the parent that the moment has come, then waits to be killed.
class StopAt : public FileFaultInjector {
 public:
  StopAt(Moment moment, int fd) : m_moment(moment), m_fd(fd) {}
  int BeforeWrite(const std::string&, std::uint64_t offset, std::size_t) override {
    if (m_moment == Moment::opened && offset == 0) Stop();
    if (m_moment == Moment::halfWritten && offset == kChunk * (kChunks / 2)) Stop();
    return 0;
  }
  int BeforeCommit(const std::string&) override {
    if (m_moment == Moment::complete) Stop();
    return 0;
  }

 private:
  void Stop() {
    const char ready = 'r';
    (void)!::write(m_fd, &ready, 1);
    for (;;) ::pause();
  }
  Moment m_moment;
  int m_fd;
};

// A save of kChunks MB in the child; gives how the child ended.
int SaveAndBeKilled(const std::string& target, const Road& road, const Interruption& interruption) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ready[0]);
    SetUnnamedFilesForTesting(road.unnamed);
    StopAt stop(interruption.moment, ready[1]);
    SetFileFaultInjector(&stop);
    const std::string chunk(kChunk, 'n');
    try {
      CFile file;
      if (!file.Open(target.c_str(), CFile::modeCreate | CFile::modeWrite)) ::_exit(2);
      for (int i = 0; i < kChunks; ++i) file.Write(chunk.data(), kChunk);
      file.Close();
    } catch (CFileException* e) {
      e->Delete();
      ::_exit(3);
    }
    ::_exit(0);  // never reached: the parent kills first
  }
  ::close(ready[1]);
  char byte = 0;
  const bool reached = pid > 0 && ::read(ready[0], &byte, 1) == 1;
  ::close(ready[0]);
  if (pid <= 0) return -1;
  if (reached) ::kill(pid, interruption.signal);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFSIGNALED(status) ? WTERMSIG(status) : 1000 + WEXITSTATUS(status);
}

class InterruptedSaveTest : public ::testing::TestWithParam<std::tuple<Road, Interruption>> {};

TEST_P(InterruptedSaveTest, LeavesTheOldTargetAndNothingElse) {
  const Road& road = std::get<0>(GetParam());
  const Interruption& interruption = std::get<1>(GetParam());
  if (!road.unnamed && interruption.signal == SIGKILL) GTEST_SKIP() << "no handler runs on SIGKILL";
  for (bool exists : {true, false}) {
    SCOPED_TRACE(exists ? "replacing a file" : "a new file");
    const std::string dir = testpaths::ScratchDir();
    const std::string target = dir + "/picture.bmp";
    const std::string otherLink = testpaths::ScratchDir() + "/picture.bmp";
    if (exists) testpaths::WriteFile(target, kOld);
    if (exists && road.secondLink) {
      ASSERT_EQ(::link(target.c_str(), otherLink.c_str()), 0);
    }
    EXPECT_EQ(SaveAndBeKilled(target, road, interruption), interruption.signal) << "the child did not die by it";
    if (exists) {
      EXPECT_EQ(testpaths::ReadFile(target), kOld);
      if (road.secondLink) {
        EXPECT_EQ(testpaths::ReadFile(otherLink), kOld);
      }
      EXPECT_EQ(ListFolder(dir), std::vector<std::string>{"picture.bmp"});
    } else {
      EXPECT_EQ(ListFolder(dir), std::vector<std::string>{});
    }
  }
}

const Road kRoads[] = {{"Unnamed", true, false}, {"NamedTemporary", false, false}, {"InPlace", true, true}};
const Interruption kInterruptions[] = {
    {"KillWhenOpened", Moment::opened, SIGKILL},       {"KillHalfWritten", Moment::halfWritten, SIGKILL},
    {"KillWhenComplete", Moment::complete, SIGKILL},   {"TermWhenOpened", Moment::opened, SIGTERM},
    {"TermHalfWritten", Moment::halfWritten, SIGTERM}, {"TermWhenComplete", Moment::complete, SIGTERM},
    {"IntHalfWritten", Moment::halfWritten, SIGINT},   {"IntWhenComplete", Moment::complete, SIGINT},
    {"HupHalfWritten", Moment::halfWritten, SIGHUP},
};

INSTANTIATE_TEST_SUITE_P(EveryRoad, InterruptedSaveTest,
                         ::testing::Combine(::testing::ValuesIn(kRoads), ::testing::ValuesIn(kInterruptions)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// lumatra-cli converting in to out; without unnamed files where noUnnamed says so.
pid_t StartConvert(const std::string& in, const std::string& out, bool noUnnamed = false) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int devnull = ::open("/dev/null", O_WRONLY);
    ::dup2(devnull, 1);
    ::dup2(devnull, 2);
    if (noUnnamed && !nounnamed::Refuse()) ::_exit(126);
    ::execl(kCli.c_str(), kCli.c_str(), "convert", in.c_str(), out.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return pid;
}

// The whole program killed at moments spread over a large save: whatever the moment, the
// target is the old file or the complete new one, and the folder holds nothing else. A target
// with a second link is rewritten in place, which SIGTERM, SIGINT and SIGHUP wait for (only
// SIGKILL can cut a rewrite short, so it is left out there).
TEST(InterruptedCliTest, KilledAnywhereInALargeSaveLeavesOldOrNewAndNothingElse) {
  const std::string dir = testpaths::ScratchDir();
  const std::string linkDir = testpaths::ScratchDir();
  const std::string in = dir + "/large.bmp";
  testpaths::WriteFile(in, reliability::MakeBmp24(2400, 1600, 5));
  for (const bool secondLink : {false, true}) {
    for (const char* ext : {"bmp", "jpg"}) {
      SCOPED_TRACE(std::string(ext) + (secondLink ? ", rewritten in place" : ", replaced by rename"));
      const std::string out = dir + "/out." + ext;
      const std::string otherLink = linkDir + "/out." + ext;
      ASSERT_EQ(::waitpid(StartConvert(in, out), nullptr, 0) > 0, true);
      const std::string complete = testpaths::ReadFile(out);
      ASSERT_FALSE(complete.empty());
      const std::vector<int> signals =
          secondLink ? std::vector<int>{SIGTERM, SIGINT, SIGHUP} : std::vector<int>{SIGKILL, SIGTERM, SIGINT};
      for (int delayMs : {0, 1, 3, 6, 10, 20, 40, 80}) {
        for (int signal : signals) {
          SCOPED_TRACE(std::to_string(delayMs) + " ms, signal " + std::to_string(signal));
          std::remove(out.c_str());
          std::remove(otherLink.c_str());
          testpaths::WriteFile(out, kOld);
          if (secondLink) {
            ASSERT_EQ(::link(out.c_str(), otherLink.c_str()), 0);
          }
          const pid_t pid = StartConvert(in, out);
          ASSERT_GT(pid, 0);
          std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
          ::kill(pid, signal);
          ::waitpid(pid, nullptr, 0);
          const std::string now = testpaths::ReadFile(out);
          EXPECT_TRUE(now == kOld || now == complete) << "a target of " << now.size() << " bytes";
          if (secondLink) {
            EXPECT_TRUE(testpaths::ReadFile(otherLink) == now) << "the links differ";
          }
          EXPECT_EQ(ListFolder(dir), (std::vector<std::string>{"large.bmp", std::string("out.") + ext}));
        }
      }
      std::remove(out.c_str());
      std::remove(otherLink.c_str());
    }
  }
}

// A JPEG 2000 save on a file system without unnamed files goes through Velquin's named
// temporary: SIGTERM, SIGINT or SIGHUP at any moment leaves the old target or the complete new
// one and nothing else, for a new target and a replaced one, renamed over or rewritten in place.
TEST(InterruptedCliTest, Jpeg2000SaveWithoutUnnamedFilesLeavesNothingBehind) {
  const std::string dir = testpaths::ScratchDir();
  const std::string linkDir = testpaths::ScratchDir();
  const std::string in = dir + "/large.bmp";
  testpaths::WriteFile(in, reliability::MakeBmp24(1600, 1200, 9));
  const std::string out = dir + "/out.jp2";
  const std::string otherLink = linkDir + "/out.jp2";
  int status = 0;
  ASSERT_GT(::waitpid(StartConvert(in, out, true), &status, 0), 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "no conversion without unnamed files";
  const std::string complete = testpaths::ReadFile(out);
  ASSERT_FALSE(complete.empty());
  struct Target {
    const char* name;
    bool exists, secondLink;
  };
  for (const Target& t :
       {Target{"new", false, false}, Target{"replaced", true, false}, Target{"rewritten in place", true, true}}) {
    for (int delayMs : {0, 2, 10, 30, 60, 120, 250, 500}) {
      for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(std::string(t.name) + ", " + std::to_string(delayMs) + " ms, signal " + std::to_string(signal));
        std::remove(out.c_str());
        std::remove(otherLink.c_str());
        if (t.exists) testpaths::WriteFile(out, kOld);
        if (t.secondLink) {
          ASSERT_EQ(::link(out.c_str(), otherLink.c_str()), 0);
        }
        const pid_t pid = StartConvert(in, out, true);
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        ::kill(pid, signal);
        ::waitpid(pid, nullptr, 0);
        std::vector<std::string> expected{"large.bmp"};
        if (t.exists || ::access(out.c_str(), F_OK) == 0) expected.push_back("out.jp2");
        EXPECT_EQ(ListFolder(dir), expected);
        if (!expected.back().empty() && expected.size() == 2) {
          const std::string now = testpaths::ReadFile(out);
          EXPECT_TRUE(now == complete || (t.exists && now == kOld)) << "a target of " << now.size() << " bytes";
        }
      }
    }
  }
}

// Where no memory file can be had, the JPEG 2000 save's temporary BMP is a named file in the
// program's folder: SIGTERM, SIGINT or SIGHUP at any moment of the save removes it too.
TEST(InterruptedJpeg2000Test, NamedTemporaryBmpGoesWithAnInterrupt) {
  const std::string root = testpaths::ScratchDir();
  const std::string program = root + "/program";
  const std::string out = root + "/out";
  ASSERT_EQ(::mkdir(program.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(out.c_str(), 0755), 0);
  const std::string in = root + "/large.bmp";
  testpaths::WriteFile(in, reliability::MakeBmp24(1600, 1200, 3));
  for (int delayMs : {0, 5, 20, 60, 150, 400}) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
      SCOPED_TRACE(std::to_string(delayMs) + " ms, signal " + std::to_string(signal));
      int ready[2];
      ASSERT_EQ(::pipe(ready), 0);
      const pid_t pid = ::fork();
      if (pid == 0) {
        ::close(ready[0]);
        SetModuleFilePathForTesting(program + "/lumatra");
        SetMemoryTemporaryForTesting(false);
        CDibImage image;
        if (!image.LoadBmp(in.c_str())) ::_exit(2);
        (void)!::write(ready[1], "r", 1);
        ::_exit(image.SaveJpeg2000((out + "/picture.jp2").c_str(), 20) ? 0 : 3);
      }
      ::close(ready[1]);
      char byte = 0;
      ASSERT_EQ(::read(ready[0], &byte, 1), 1);
      ::close(ready[0]);
      std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
      ::kill(pid, signal);
      ::waitpid(pid, nullptr, 0);
      EXPECT_EQ(ListFolder(program), std::vector<std::string>{});
      const std::vector<std::string> written = ListFolder(out);
      EXPECT_TRUE(written.empty() || written == std::vector<std::string>{"picture.jp2"});
      std::remove((out + "/picture.jp2").c_str());
      for (const std::string& name : ListFolder(program)) std::remove((program + "/" + name).c_str());
    }
  }
}

}  // namespace
