// Two copies of lumatra-cli, started from the same folder, converting JPEG 2000 files in one
// folder at the same moment: both must succeed and write exactly what one copy alone writes, and
// neither may leave a temporary file behind.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/TestPaths.h"
#include "tests/reliability/ReliabilitySupport.h"

extern char** environ;

namespace {

using reliability::kCli;

// Starts `lumatra-cli convert in out args...` with TMPDIR set to `temp`, its output going to
// `log`; returns the process id.
pid_t StartConvert(const std::string& in, const std::string& out, const std::vector<std::string>& args,
                   const std::string& temp, const std::string& log) {
  std::vector<std::string> argv = {kCli, "convert", in, out};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> argp;
  for (std::string& a : argv) argp.push_back(a.data());
  argp.push_back(nullptr);
  std::vector<std::string> env = {"TMPDIR=" + temp};
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, "TMPDIR=", 7) != 0) env.emplace_back(*e);
  }
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  const int error = posix_spawn(&pid, kCli.c_str(), &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return error == 0 ? pid : -1;
}

int Wait(pid_t pid) {
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int RunConvert(const std::string& in, const std::string& out, const std::vector<std::string>& args,
               const std::string& temp, const std::string& log) {
  return Wait(StartConvert(in, out, args, temp, log));
}

// Temporary files a process of this id left in a folder (their names carry the process id).
std::vector<std::string> LeftBy(const std::string& folder, pid_t pid) {
  std::vector<std::string> left;
  for (const std::string& name : reliability::ListFolder(folder)) {
    if (name.find("-" + std::to_string(pid) + "-") != std::string::npos) left.push_back(name);
  }
  return left;
}

struct Job {
  std::string in, out;
  std::vector<std::string> args;
};

TEST(ConcurrentCliTest, TwoCopiesConvertingJpeg2000InOneFolderBothWriteWhatOneWouldAlone) {
  const std::string dir = testpaths::ScratchDir();
  const std::string temp = dir + "/temp";
  ASSERT_EQ(::mkdir(temp.c_str(), 0755), 0);
  const std::string cliFolder = kCli.substr(0, kCli.rfind('/'));
  const std::string log = dir + "/cli.log";
  testpaths::WriteFile(dir + "/a.bmp", reliability::MakeBmp24(256, 192, 1));
  testpaths::WriteFile(dir + "/b.bmp", reliability::MakeBmp24(200, 160, 2));

  // Encoding both ways, decoding both forms, and one of each at once.
  const std::vector<std::pair<Job, Job>> rounds = {
      {{dir + "/a.bmp", dir + "/a.jp2", {"--ratio", "1"}}, {dir + "/b.bmp", dir + "/b.jpc", {"--ratio", "20"}}},
      {{dir + "/a.jp2", dir + "/a.out.bmp", {}}, {dir + "/b.jpc", dir + "/b.out.bmp", {}}},
      {{dir + "/a.bmp", dir + "/a2.jpc", {"--ratio", "5"}}, {dir + "/a.jp2", dir + "/a2.out.bmp", {}}},
  };
  // What one copy alone writes.
  std::vector<std::pair<std::string, std::string>> expected;
  for (const auto& [first, second] : rounds) {
    for (const Job& job : {first, second}) {
      ASSERT_EQ(RunConvert(job.in, job.out, job.args, temp, log), 0) << testpaths::ReadFile(log);
      expected.emplace_back(job.out, testpaths::ReadFile(job.out));
    }
  }

  for (int repeat = 0; repeat < 8; ++repeat) {
    std::size_t next = 0;
    for (const auto& [first, second] : rounds) {
      SCOPED_TRACE(first.out + " beside " + second.out);
      std::remove(first.out.c_str());
      std::remove(second.out.c_str());
      const pid_t one = StartConvert(first.in, first.out, first.args, temp, log);
      const pid_t two = StartConvert(second.in, second.out, second.args, temp, log);
      ASSERT_EQ(Wait(one), 0) << testpaths::ReadFile(log);
      ASSERT_EQ(Wait(two), 0) << testpaths::ReadFile(log);
      EXPECT_TRUE(testpaths::ReadFile(first.out) == expected[next].second) << "differs from a lone copy's output";
      EXPECT_TRUE(testpaths::ReadFile(second.out) == expected[next + 1].second) << "differs from a lone copy's output";
      next += 2;
      for (const pid_t pid : {one, two}) {
        EXPECT_EQ(LeftBy(cliFolder, pid), std::vector<std::string>{});
        EXPECT_EQ(LeftBy(temp, pid), std::vector<std::string>{});
        EXPECT_EQ(LeftBy(dir, pid), std::vector<std::string>{});
      }
    }
  }
  // Nothing but the pictures, the log and the temporary folder in the working folder.
  std::vector<std::string> wanted = {"a.bmp", "b.bmp", "cli.log", "temp"};
  for (const auto& [path, bytes] : expected) wanted.push_back(path.substr(dir.size() + 1));
  std::sort(wanted.begin(), wanted.end());
  EXPECT_EQ(reliability::ListFolder(dir), wanted);
  EXPECT_EQ(reliability::ListFolder(temp), std::vector<std::string>{});
}

}  // namespace
