/*
 * Runs the command-line tool in a forked child whose standard output and error go to two files in
 * a scratch folder, then hands both texts back with the exit status. RunCli builds the argument
 * vector before the fork, feeds standard input through a pipe when input is given, and reads the
 * two files after waitpid, when the child can write no more. The fixture gives each test a scratch
 * folder of its own for the paths it passes in.
 */
#include "CliSupport.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "common/TestPaths.h"

namespace clitest {

void ApplyEnv(const EnvChanges& env) {
  for (const std::string& change : env) {
    const size_t equals = change.find('=');
    if (equals == std::string::npos) {
      ::unsetenv(change.c_str());
    } else {
      ::setenv(change.substr(0, equals).c_str(), change.substr(equals + 1).c_str(), 1);
    }
  }
}

// The pointers are taken once every string is in place: growing strings_ later could move them and
// leave execv with dangling addresses.
CliArgv::CliArgv(const std::vector<std::string>& args) : strings_{LUMATRA_CLI} {
  strings_.insert(strings_.end(), args.begin(), args.end());
  for (std::string& s : strings_) pointers_.push_back(s.data());
  pointers_.push_back(nullptr);
}

Result RunCli(const std::vector<std::string>& args, const std::string& cwd, const std::optional<std::string>& input,
              const EnvChanges& env) {
  const std::string dir = testpaths::ScratchDir();
  const std::string outPath = dir + "/stdout", errPath = dir + "/stderr";
  CliArgv argv(args);
  int feed[2] = {-1, -1};
  if (input && ::pipe(feed) != 0) return {};
  std::fflush(stdout);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(127);
    ApplyEnv(env);
    const int in = input ? feed[0] : ::open("/dev/null", O_RDONLY);
    // A child that kept the writing end open would never see the end of its own input.
    if (input) ::close(feed[1]);
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::execv(argv.program(), argv.data());
    ::_exit(127);
  }
  if (input) {
    ::close(feed[0]);
    // The child may stop reading early (a usage error): no SIGPIPE for the test then.
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous);
    const char* data = input->data();
    size_t left = input->size();
    // A write may take part of the data, so the loop goes on from what is left and gives up on an
    // error.
    while (left > 0) {
      const ssize_t n = ::write(feed[1], data, left);
      if (n <= 0) break;
      data += n;
      left -= static_cast<size_t>(n);
    }
    ::close(feed[1]);
    ::sigaction(SIGPIPE, &previous, nullptr);
  }
  Result result;
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A death by signal becomes 128 plus its number, as in a shell: SIGKILL, 9, gives 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = testpaths::ReadFile(outPath);
  result.err = testpaths::ReadFile(errPath);
  return result;
}

std::string Describe(const Result& r) {
  return "exit " + std::to_string(r.status) + "\nstdout:\n" + r.out + "stderr:\n" + r.err;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

void ScratchTest::SetUp() { dir = testpaths::ScratchDir(); }

std::string ScratchTest::CopyAs(const std::string& corpus, const std::string& name) const {
  const std::string target = dir + "/" + name;
  std::filesystem::copy_file(testpaths::Corpus(corpus), target, std::filesystem::copy_options::overwrite_existing);
  return target;
}

}  // namespace clitest
