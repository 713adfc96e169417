// Inputs too large to hold, through lumatra-cli as a user runs it under `ulimit -v`: a sparse
// JPG or JPP file of 1.5 GB (larger than the memory the process may have) or 3 GB (larger than
// the decoders take) must end in a message naming the file and the reason, and exit status 1,
// never in std::terminate's abort.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include "common/TestPaths.h"
#include "tests/reliability/ReliabilitySupport.h"

namespace {

using reliability::kCli;

constexpr rlim_t kAddressSpace = rlim_t{1000000} * 1024;  // ulimit -v 1000000

struct HugeCase {
  const char* name;
  const char* ext;
  long long bytes;
  const char* reason;
};
void PrintTo(const HugeCase& c, std::ostream* os) { *os << c.name; }

const HugeCase kCases[] = {
    {"Jpg1500M", "jpg", 1500ll << 20, "not enough memory to hold the file"},
    {"Jpp1500M", "jpp", 1500ll << 20, "not enough memory to hold the file"},
    {"Jpg3G", "jpg", 3ll << 30, "the file is too large for this program to read"},
    {"Jpp3G", "jpp", 3ll << 30, "the file is too large for this program to read"},
};

struct CliRun {
  int status = -1;  // exit status, or 128 + signal
  std::string output;
};

CliRun ConvertUnderLimit(const std::string& in, const std::string& out) {
  CliRun run;
  int fds[2];
  if (::pipe(fds) != 0) return run;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    ::dup2(fds[1], 1);
    ::dup2(fds[1], 2);
    rlimit limit{kAddressSpace, kAddressSpace};
    ::setrlimit(RLIMIT_AS, &limit);
    ::execl(kCli.c_str(), kCli.c_str(), "convert", in.c_str(), out.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) run.output.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid) {
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  return run;
}

class HugeInputTest : public ::testing::TestWithParam<HugeCase> {};

TEST_P(HugeInputTest, IsRefusedWithItsReasonAndExitOne) {
  if (reliability::AddressSanitized())
    GTEST_SKIP() << "AddressSanitizer's shadow memory rules out address-space limits";
  const HugeCase& c = GetParam();
  const std::string dir = testpaths::ScratchDir();
  const std::string in = dir + "/huge." + c.ext;
  const int fd = ::open(in.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, c.bytes), 0);  // sparse: no disk space taken
  ::close(fd);
  const CliRun run = ConvertUnderLimit(in, dir + "/out.bmp");
  ::unlink(in.c_str());
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("Can not read " + in + ": " + c.reason + "."), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("terminate"), std::string::npos) << run.output;
  EXPECT_EQ(reliability::ListFolder(dir), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(OwnCodec, HugeInputTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
