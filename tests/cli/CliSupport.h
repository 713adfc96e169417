// Running lumatra-cli as a user does, for the CLI tests: arguments, a working folder and what
// standard input carries; standard output and error come back whole. And the fixture the tests
// share: a scratch folder with corpus files copied in.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace clitest {

struct Result {
  int status = -1;
  std::string out, err;
};

// Changes to the environment a run gets: "NAME=VALUE" sets a variable, "NAME" removes it.
using EnvChanges = std::vector<std::string>;

// Runs lumatra-cli with args. Standard input is /dev/null, or a pipe fed with `input`.
Result RunCli(const std::vector<std::string>& args, const std::string& cwd = std::string(),
              const std::optional<std::string>& input = std::nullopt, const EnvChanges& env = {});

// lumatra-cli's argument vector for execv or posix_spawn: the program, then args, then the null
// that ends it. The pointers stay valid as long as the object.
class CliArgv {
 public:
  explicit CliArgv(const std::vector<std::string>& args);
  CliArgv(const CliArgv&) = delete;
  CliArgv& operator=(const CliArgv&) = delete;
  const char* program() const { return strings_.front().c_str(); }
  char** data() { return pointers_.data(); }

 private:
  std::vector<std::string> strings_;
  std::vector<char*> pointers_;
};

// Applies env to this process (in a child about to exec).
void ApplyEnv(const EnvChanges& env);

std::string Describe(const Result& r);
bool Contains(const std::string& text, const std::string& part);

// A scratch folder of its own for each test, and corpus files copied into it.
class ScratchTest : public ::testing::Test {
 protected:
  void SetUp() override;
  // A corpus file copied under a name of our choosing (the extension picks the template).
  std::string CopyAs(const std::string& corpus, const std::string& name) const;

  std::string dir;
};

}  // namespace clitest
