// Batches as an engine spreads them: lists from a file or a pipe, shards run as separate
// processes over one list and one folder, results in input order, codec threads shared out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CliSupport.h"
#include "common/TestPaths.h"
#include "tools/Bmp24.h"

namespace fs = std::filesystem;

namespace {

using namespace clitest;

// A final newline adds no entry: "a\nb\n" and "a\nb" both give {a, b}, and an empty text gives no
// lines. A blank line in the middle stays as an empty string, so a stray one in the tool's output
// breaks the comparisons below.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class CliBatchTest : public ScratchTest {
 protected:
  // The base must run first, since it sets dir, from which out is built. The folder is created
  // here because the tool refuses a batch into a missing one.
  void SetUp() override {
    ScratchTest::SetUp();
    out = dir + "/out";
    fs::create_directory(out);
  }
  std::string out;

  // Seven inputs of every source format, the largest first so that it finishes last.
  std::vector<std::string> Inputs() {
    // Output names are made from the stem alone, so the seven stems must differ: two alike, such
    // as hat.bmp and hat.jpg, would be refused as a collision. The .j2c file is copied as .jpc
    // because the extension picks the type.
    const std::pair<const char*, const char*> files[] = {
        {"photo-bmp/kodim23.bmp", "kodim23.bmp"},
        {"bmp/wuffs/hat.bmp", "hat.bmp"},
        {"jpeg/libjpeg-turbo/testorig.jpg", "testorig.jpg"},
        {"j2k/openjpeg/relax.jp2", "relax.jp2"},
        {"j2k/conformance/a2_colr.j2c", "colr.jpc"},
        {"bmp/libjpeg-turbo/testimg.bmp", "testimg.bmp"},
        {"jpeg/jpeg-decoder/restarts.jpg", "restarts.jpg"},
    };
    std::vector<std::string> paths;
    for (const auto& [corpus, name] : files) paths.push_back(CopyAs(corpus, name));
    return paths;
  }
  // The last path gets a newline too; the first test counts on that when it takes characters off
  // the end.
  std::string ListOf(const std::vector<std::string>& paths) {
    std::string list;
    for (const std::string& path : paths) list += path + "\n";
    return list;
  }
  // The stem drops the folder and the last extension, and ext is used as given: colr.jpc with
  // "jpp" gives "DIR/colr.jpc -> OUT/colr.jpp".
  std::string ResultLine(const std::string& input, const std::string& ext) {
    const std::string stem = fs::path(input).stem().string();
    return input + " -> " + out + "/" + stem + "." + ext;
  }
};

TEST_F(CliBatchTest, ListFromStandardInputWithResultsInInputOrder) {
  REQUIRE_CORPUS();
  const std::vector<std::string> inputs = Inputs();
  // Blank lines are no entries; a last line may lack its newline.
  std::string list = "\n" + ListOf(inputs) + "\n";
  // Two newlines end the list here, the last path's own and the added one. Taking both off leaves
  // a blank first line and a last path that stops at the end of the input.
  list.pop_back();
  list.pop_back();
  const Result r = RunCli({"convert", "--files-from", "-", "-t", "jpp", "-o", out, "-j", "4"}, "", list);
  ASSERT_EQ(r.status, 0) << Describe(r);
  std::vector<std::string> expected;
  for (const std::string& input : inputs) expected.push_back(ResultLine(input, "jpp"));
  // Comparing the whole list checks the order as well as the set, and lets no extra line through.
  EXPECT_EQ(Lines(r.out), expected);
  EXPECT_TRUE(Contains(r.err, "lumatra-cli: 7 of 7 files converted\n")) << r.err;
  for (const std::string& input : inputs) {
    EXPECT_TRUE(fs::exists(out + "/" + fs::path(input).stem().string() + ".jpp")) << input;
  }

  // Names on the command line come first, then the list's.
  testpaths::WriteFile(dir + "/list", ListOf({inputs[2], inputs[1]}));
  // The list names entry 2 before entry 1, so sorted output would fail, and the name on the
  // command line must lead although it stands after the option.
  const Result both = RunCli({"convert", "--to=bmp", "--out-dir=" + out, "--files-from=" + dir + "/list", inputs[4]});
  ASSERT_EQ(both.status, 0) << Describe(both);
  EXPECT_EQ(Lines(both.out), (std::vector<std::string>{ResultLine(inputs[4], "bmp"), ResultLine(inputs[2], "bmp"),
                                                       ResultLine(inputs[1], "bmp")}));

  // A list that cannot be read is a failure of the run, status 1, and not a usage error, status 2.
  const Result missing = RunCli({"convert", "-T", dir + "/no-list", "-t", "bmp", "-o", out});
  EXPECT_EQ(missing.status, 1);
  EXPECT_TRUE(Contains(missing.err, "lumatra-cli: cannot read the list '" + dir + "/no-list': No such file"))
      << missing.err;
}

pid_t Start(const std::vector<std::string>& args, const std::string& log) {
  CliArgv argp(args);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, (log + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  const int error = posix_spawn(&pid, argp.program(), &actions, nullptr, argp.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return error == 0 ? pid : -1;
}

// Three processes given the same list and folder, as three machines would be.
TEST_F(CliBatchTest, ThreeShardsOverOneListConvertEveryFileOnce) {
  REQUIRE_CORPUS();
  const std::vector<std::string> inputs = Inputs();
  testpaths::WriteFile(dir + "/list", ListOf(inputs));
  std::vector<pid_t> shards;
  for (int k = 1; k <= 3; ++k) {
    // All three are started before the first wait, so they write into the one folder at the same
    // time.
    shards.push_back(Start({"convert", "--files-from", dir + "/list", "--shard", std::to_string(k) + "/3", "--to",
                            "jpg", "--out-dir", out, "-j", "2"},
                           dir + "/shard" + std::to_string(k)));
    ASSERT_GT(shards.back(), 0);
  }
  std::map<std::string, int> converted;  // result line -> how many shards printed it
  for (int k = 1; k <= 3; ++k) {
    int status = 0;
    // Waiting for each pid by itself ties the status to its shard, whichever ends first.
    ASSERT_EQ(waitpid(shards[static_cast<size_t>(k - 1)], &status, 0), shards[static_cast<size_t>(k - 1)]);
    const std::string log = dir + "/shard" + std::to_string(k);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << testpaths::ReadFile(log + ".err");
    // Entry i belongs to shard i mod 3 + 1, in list order.
    std::vector<std::string> expected;
    // With seven entries shard 1 gets 0, 3 and 6, shard 2 gets 1 and 4, and shard 3 gets 2 and 5.
    for (size_t i = static_cast<size_t>(k - 1); i < inputs.size(); i += 3)
      expected.push_back(ResultLine(inputs[i], "jpg"));
    const std::vector<std::string> lines = Lines(testpaths::ReadFile(log));
    EXPECT_EQ(lines, expected) << "shard " << k;
    for (const std::string& line : lines) ++converted[line];
    EXPECT_TRUE(Contains(testpaths::ReadFile(log + ".err"), "converted in shard " + std::to_string(k) + " of 3\n"));
  }
  // The count shows that no entry was left out, the loop after it that none was converted twice.
  EXPECT_EQ(converted.size(), inputs.size());
  for (const auto& [line, times] : converted) EXPECT_EQ(times, 1) << line;
  std::vector<std::string> written;
  for (const auto& entry : fs::directory_iterator(out)) written.push_back(entry.path().filename().string());
  // A missing output, or any other file left behind in the folder, would change this count.
  EXPECT_EQ(written.size(), inputs.size());

  // More shards than entries: the spare ones convert nothing and succeed.
  const Result spare = RunCli({"convert", "-T", dir + "/list", "--shard", "9/9", "-t", "bmp", "-o", out});
  EXPECT_EQ(spare.status, 0) << Describe(spare);
  EXPECT_TRUE(spare.out.empty()) << spare.out;
  // A name collision anywhere in the list is refused by every shard alike.
  testpaths::WriteFile(dir + "/clash", ListOf({inputs[1], dir + "/sub/hat.jpg", inputs[2]}));
  for (const char* shard : {"1/3", "3/3"}) {
    const Result clash = RunCli({"convert", "-T", dir + "/clash", "--shard", shard, "-t", "bmp", "-o", out});
    EXPECT_EQ(clash.status, 2) << Describe(clash);
    EXPECT_TRUE(Contains(clash.err, "would both be written to")) << clash.err;
  }
}

// A batch shares the CPUs between its jobs; the outputs never depend on the thread counts.
TEST_F(CliBatchTest, ThreadCountsDoNotChangeTheBytes) {
  REQUIRE_CORPUS();
  const std::vector<std::string> inputs = Inputs();
  // Filled by the pass with one thread and read by the pass with three, so "1" has to stay first
  // in the loop.
  std::map<std::string, std::string> reference;
  for (const char* ext : {"jpg", "jp2"}) {
    for (const std::string threads : {"1", "3"}) {
      SCOPED_TRACE(std::string(ext) + " with " + threads + " threads");
      // Without emptying the folder, files of the pass before could be compared with themselves.
      fs::remove_all(out);
      fs::create_directory(out);
      const Result r =
          RunCli({"convert", "--threads", threads, "-j", "2", "-t", ext, "-o", out, inputs[0], inputs[2], inputs[3]});
      ASSERT_EQ(r.status, 0) << Describe(r);
      for (const auto& entry : fs::directory_iterator(out)) {
        const std::string name = entry.path().filename().string();
        const std::string bytes = testpaths::ReadFile(entry.path().string());
        if (threads == "1") {
          reference[name] = bytes;
        } else {
          // A mismatch prints the name only, not the binary contents.
          EXPECT_TRUE(reference[name] == bytes) << name;
        }
      }
    }
    // A conversion outside a batch, with yet another thread count, must give the same bytes too.
    const std::string single = dir + "/single." + ext;
    ASSERT_EQ(RunCli({"convert", "--threads=2", inputs[0], single}).status, 0);
    EXPECT_TRUE(testpaths::ReadFile(single) == reference["kodim23." + std::string(ext)]);
  }
}

// A batch that gets SIGTERM, SIGINT or SIGHUP passes it on to its workers, waits for them and
// ends by the signal: no worker goes on writing after it (the test adopts any orphan to tell),
// every output left is whole, and each result line printed names one of them.
TEST_F(CliBatchTest, SignalStopsTheWorkersAndLeavesOnlyWholeOutputs) {
  tools::Picture24 picture(1400, 1000);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      picture.Set(x, y, static_cast<std::uint8_t>(x * 7 + y), static_cast<std::uint8_t>(x ^ y),
                  static_cast<std::uint8_t>((x * y) >> 5));
    }
  }
  std::vector<std::string> inputs;
  for (int i = 0; i < 8; ++i) {
    inputs.push_back(dir + "/picture" + std::to_string(i) + ".bmp");
    ASSERT_TRUE(tools::WriteBmp24(inputs.back(), picture));
  }
  const Result single = RunCli({"convert", "-q", inputs[0], dir + "/whole.jp2", "--ratio", "10"});
  ASSERT_EQ(single.status, 0) << Describe(single);
  const std::string whole = testpaths::ReadFile(dir + "/whole.jp2");

  // Workers orphaned by the batch come to this process, which then sees them still running.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    fs::remove_all(out);
    fs::create_directory(out);
    const std::string results = dir + "/results.txt";
    const pid_t batch = ::fork();
    if (batch == 0) {
      const int stdoutFd = ::open(results.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int devnull = ::open("/dev/null", O_RDWR);
      ::dup2(devnull, 0);
      ::dup2(stdoutFd, 1);
      ::dup2(devnull, 2);
      std::vector<std::string> args{"convert", "-q", "--jobs", "4", "--to", "jp2", "--ratio", "10", "--out-dir", out};
      args.insert(args.end(), inputs.begin(), inputs.end());
      CliArgv argv(args);
      ::execv(argv.program(), argv.data());
      ::_exit(127);
    }
    ASSERT_GT(batch, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::kill(batch, signal);
    int status = 0;
    ASSERT_EQ(::waitpid(batch, &status, 0), batch);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
    int orphans = 0;
    for (pid_t pid; (pid = ::waitpid(-1, &status, WNOHANG)) != -1;) {
      if (pid == 0) {
        ++orphans;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    }
    EXPECT_EQ(orphans, 0) << "workers went on after the batch had ended";
    const auto listed = fs::directory_iterator(out);
    for (const auto& entry : listed) {
      EXPECT_TRUE(testpaths::ReadFile(entry.path().string()) == whole) << entry.path() << " is not whole";
    }
    for (const std::string& line : Lines(testpaths::ReadFile(results))) {
      const auto arrow = line.find(" -> ");
      ASSERT_NE(arrow, std::string::npos) << line;
      EXPECT_TRUE(fs::exists(line.substr(arrow + 4))) << line;
    }
  }
  ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

}  // namespace
