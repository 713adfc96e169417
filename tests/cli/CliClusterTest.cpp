// Batches as a cluster runs them: NUL lists, lists that would silently name the wrong files,
// resuming with --skip-existing, a report that survives a kill, shards from the engine's
// variables, trees with one name in two folders, and exit statuses that tell a damaged input
// from an output that could not be written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CliSupport.h"
#include "common/TestPaths.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

using namespace clitest;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A string field of a report line, as the report writes it (the names here need no escapes).
std::string Field(const std::string& record, const std::string& name) {
  const std::string key = "\"" + name + "\":";
  const size_t at = record.find(key);
  if (at == std::string::npos) return "<none>";
  const size_t start = at + key.size();
  if (record[start] != '"') return record.substr(start, record.find_first_of(",}", start) - start);
  return record.substr(start + 1, record.find('"', start + 1) - start - 1);
}

// Every regular file under folder, as paths relative to it.
std::set<std::string> FilesUnder(const std::string& folder) {
  std::set<std::string> files;
  if (!fs::exists(folder)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), folder).string());
  }
  return files;
}

struct Identity {
  ino_t inode = 0;
  timespec modified{};
  std::string bytes;
  bool operator==(const Identity& o) const {
    return inode == o.inode && modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
           bytes == o.bytes;
  }
};

Identity IdentityOf(const std::string& path) {
  struct stat state {};
  Identity id;
  if (::stat(path.c_str(), &state) == 0) {
    id.inode = state.st_ino;
    id.modified = state.st_mtim;
  }
  id.bytes = testpaths::ReadFile(path);
  return id;
}

// Starts lumatra-cli in a process group of its own, as a cluster's task, with env applied; its
// standard output into log, its standard error into log + ".err" (or errLog).
pid_t StartTask(const std::vector<std::string>& args, const EnvChanges& env, const std::string& log,
                const std::string& errLog = std::string()) {
  CliArgv argp(args);
  std::fflush(stdout);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    ApplyEnv(env);
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open((errLog.empty() ? log + ".err" : errLog).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::execv(argp.program(), argp.data());
    ::_exit(127);
  }
  if (pid > 0) ::setpgid(pid, pid);
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// No variable of an engine leaks in from wherever the tests themselves run.
const EnvChanges kNoEngine = {"SLURM_ARRAY_TASK_ID",    "SLURM_ARRAY_TASK_MIN",  "SLURM_ARRAY_TASK_MAX",
                              "SLURM_ARRAY_TASK_COUNT", "SLURM_ARRAY_TASK_STEP", "JOB_COMPLETION_INDEX"};

EnvChanges WithEngine(EnvChanges set) {
  EnvChanges env = kNoEngine;
  env.insert(env.end(), set.begin(), set.end());
  return env;
}

class CliClusterTest : public ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    out = dir + "/out";
    fs::create_directory(out);
  }
  // Six inputs of four formats, one name with blanks.
  std::vector<std::string> Inputs() {
    const std::pair<const char*, const char*> files[] = {
        {"bmp/wuffs/hat.bmp", "hat.bmp"},
        {"jpeg/libjpeg-turbo/testorig.jpg", "test orig.jpg"},
        {"j2k/openjpeg/relax.jp2", "relax.jp2"},
        {"bmp/libjpeg-turbo/testimg.bmp", "testimg.bmp"},
        {"jpeg/jpeg-decoder/restarts.jpg", "restarts.jpg"},
        {"j2k/conformance/a2_colr.j2c", "colr.jpc"},
    };
    std::vector<std::string> paths;
    for (const auto& [corpus, name] : files) paths.push_back(CopyAs(corpus, name));
    return paths;
  }
  std::string ListOf(const std::vector<std::string>& paths, char separator = '\n') {
    std::string list;
    for (const std::string& path : paths) list += path + separator;
    return list;
  }
  std::string OutputOf(const std::string& input, const std::string& ext) {
    return out + "/" + fs::path(input).stem().string() + "." + ext;
  }
  std::string out;
};

// find -print0 | lumatra-cli -0: both files converted, exactly as one by one, no source touched;
// the same list without -0 is refused before anything is written.
TEST_F(CliClusterTest, NulListConvertsEveryFileAndTouchesNoSource) {
  REQUIRE_CORPUS();
  const std::string a = CopyAs("bmp/wuffs/hat.bmp", "a.bmp");
  const std::string b = CopyAs("jpeg/libjpeg-turbo/testorig.jpg", "b c.jpg");
  const Identity aBefore = IdentityOf(a), bBefore = IdentityOf(b);
  const std::string list = ListOf({a, b}, '\0');

  const Result refused = RunCli({"convert", "-T", "-", "-t", "jpg", "-o", out}, "", list);
  EXPECT_EQ(refused.status, 2) << Describe(refused);
  EXPECT_TRUE(Contains(refused.err, "line 1 holds a NUL byte")) << refused.err;
  EXPECT_TRUE(FilesUnder(out).empty());

  for (const char* option : {"-0", "--null"}) {
    SCOPED_TRACE(option);
    fs::remove_all(out);
    fs::create_directory(out);
    const Result r = RunCli({"convert", option, "-T", "-", "-t", "jpg", "-o", out, "-q"}, "", list);
    ASSERT_EQ(r.status, 0) << Describe(r);
    EXPECT_EQ(FilesUnder(out), (std::set<std::string>{"a.jpg", "b c.jpg"}));
    for (const std::string& input : {a, b}) {
      const std::string single = dir + "/single.jpg";
      ASSERT_EQ(RunCli({"convert", "-q", input, single}).status, 0);
      EXPECT_TRUE(testpaths::ReadFile(OutputOf(input, "jpg")) == testpaths::ReadFile(single)) << input;
    }
    EXPECT_TRUE(IdentityOf(a) == aBefore);
    EXPECT_TRUE(IdentityOf(b) == bBefore);
  }
}

// Lists from another system: CRLF endings and a byte-order mark are refused, naming the line,
// and nothing is converted.
TEST_F(CliClusterTest, CrlfAndBomListsAreRefusedNamingTheLine) {
  REQUIRE_CORPUS();
  const std::vector<std::string> inputs = Inputs();
  const struct {
    const char* name;
    std::string list, message;
  } cases[] = {
      {"CRLF", inputs[0] + "\r\n" + inputs[1] + "\r\n", "line 1 ends in a carriage return"},
      {"CR on the last line only", inputs[0] + "\n\n" + inputs[1] + "\r", "line 3 ends in a carriage return"},
      {"BOM", "\xEF\xBB\xBF" + inputs[0] + "\n" + inputs[1] + "\n", "line 1 begins with a UTF-8 byte-order mark"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testpaths::WriteFile(dir + "/list", c.list);
    for (const bool fromStdin : {false, true}) {
      const Result r =
          fromStdin
              ? RunCli({"convert", "-T", "-", "-t", "bmp", "-o", out}, "", c.list)
              : RunCli({"convert", "--files-from", dir + "/list", "-t", "bmp", "-o", out, "--report", dir + "/r"});
      EXPECT_EQ(r.status, 2) << Describe(r);
      const std::string list = fromStdin ? "standard input" : "'" + dir + "/list'";
      EXPECT_TRUE(Contains(r.err, "lumatra-cli: the list " + list + ": " + c.message)) << r.err;
      EXPECT_TRUE(FilesUnder(out).empty());
      EXPECT_TRUE(r.out.empty()) << r.out;
    }
  }
}

// A requeued task resumes: finished outputs are left exactly as they are (same inode, time and
// bytes) and reported as skipped; the dry run lists only what is missing, and that list, given
// back, completes the batch.
TEST_F(CliClusterTest, SkipExistingResumesAndTheDryRunListsWhatIsMissing) {
  REQUIRE_CORPUS();
  const std::vector<std::string> inputs = Inputs();
  testpaths::WriteFile(dir + "/list", ListOf(inputs));
  const std::vector<std::string> batch = {"convert", "-T", dir + "/list", "-t", "jp2", "-o", out, "--skip-existing"};
  const auto run = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = batch;
    args.insert(args.end(), extra.begin(), extra.end());
    return RunCli(args);
  };
  Result r = run({"-q"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  std::map<std::string, Identity> first;
  for (const std::string& input : inputs) first[input] = IdentityOf(OutputOf(input, "jp2"));

  r = run({"--report", dir + "/again.jsonl"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  EXPECT_TRUE(Contains(r.err, "0 of 6 files converted, 6 skipped (their outputs exist)")) << r.err;
  for (const std::string& input : inputs) EXPECT_TRUE(IdentityOf(OutputOf(input, "jp2")) == first[input]) << input;
  const std::vector<std::string> records = Lines(testpaths::ReadFile(dir + "/again.jsonl"));
  ASSERT_EQ(records.size(), inputs.size());
  for (size_t i = 0; i < inputs.size(); ++i) {
    EXPECT_EQ(Field(records[i], "input"), inputs[i]);
    EXPECT_EQ(Field(records[i], "status"), "skipped");
    EXPECT_EQ(Field(records[i], "bytes"), std::to_string(first[inputs[i]].bytes.size()));
  }

  // Two outputs lost: the dry run names their inputs and writes nothing.
  fs::remove(OutputOf(inputs[1], "jp2"));
  fs::remove(OutputOf(inputs[4], "jp2"));
  r = run({"--dry-run"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  EXPECT_EQ(r.out, inputs[1] + "\n" + inputs[4] + "\n");
  // Beside the list, for the reader: where each would go, and nothing of what exists.
  EXPECT_TRUE(Contains(r.err, inputs[1] + " -> " + OutputOf(inputs[1], "jp2") + "\n")) << r.err;
  EXPECT_TRUE(Contains(r.err, inputs[4] + " -> " + OutputOf(inputs[4], "jp2") + "\n")) << r.err;
  EXPECT_FALSE(Contains(r.err, inputs[0] + " -> ")) << r.err;
  EXPECT_TRUE(Contains(r.err, "dry run: 2 of 6 files to convert (4 outputs exist)")) << r.err;
  EXPECT_EQ(FilesUnder(out).size(), 4u);
  testpaths::WriteFile(dir + "/retry", r.out);
  testpaths::WriteFile(dir + "/list0", ListOf(inputs, '\0'));
  r = RunCli({"convert", "-T", dir + "/list0", "-0", "-t", "jp2", "-o", out, "--skip-existing", "--dry-run"});
  EXPECT_EQ(r.out, inputs[1] + '\0' + inputs[4] + '\0');

  r = RunCli({"convert", "-q", "-T", dir + "/retry", "-t", "jp2", "-o", out, "--report", dir + "/retry.jsonl"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  for (const std::string& input : inputs) {
    EXPECT_TRUE(fs::exists(OutputOf(input, "jp2"))) << input;
    if (input != inputs[1] && input != inputs[4]) {
      EXPECT_TRUE(IdentityOf(OutputOf(input, "jp2")) == first[input]);
    }
  }
  EXPECT_TRUE(testpaths::ReadFile(OutputOf(inputs[1], "jp2")) == first[inputs[1]].bytes);
}

// A task killed as an engine kills it (its whole process group, without warning) leaves a report
// whose every record is a finished, whole output, and that names every output on disk but the
// few that were being written at that moment.
TEST_F(CliClusterTest, ABatchKilledMidwayLeavesARecordOfEveryFinishedFile) {
  REQUIRE_CORPUS();
  std::vector<std::string> inputs;
  for (int i = 0; i < 40; ++i) inputs.push_back(CopyAs("photo-bmp/kodim23.bmp", "k" + std::to_string(i) + ".bmp"));
  testpaths::WriteFile(dir + "/list", ListOf(inputs));
  const std::string report = dir + "/report.jsonl";
  const pid_t task = StartTask(
      {"convert", "-q", "-T", dir + "/list", "-t", "jp2", "-o", out, "-j", "2", "--threads", "1", "--report", report},
      kNoEngine, dir + "/task");
  ASSERT_GT(task, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (Lines(testpaths::ReadFile(report)).size() < 3 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(-task, SIGKILL);
  EXPECT_EQ(Wait(task), 128 + SIGKILL);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the group's other members end too

  const std::vector<std::string> records = Lines(testpaths::ReadFile(report));
  ASSERT_GE(records.size(), 3u);
  const std::string reference = dir + "/reference.jp2";
  ASSERT_EQ(RunCli({"convert", "-q", inputs[0], reference}).status, 0);
  std::set<std::string> reported;
  for (const std::string& record : records) {
    SCOPED_TRACE(record);
    EXPECT_EQ(Field(record, "status"), "converted");
    EXPECT_EQ(Field(record, "shard"), "1/1");
    const std::string output = Field(record, "output");
    EXPECT_TRUE(testpaths::ReadFile(output) == testpaths::ReadFile(reference));
    EXPECT_EQ(Field(record, "bytes"), std::to_string(fs::file_size(reference)));
    reported.insert(fs::path(output).filename().string());
  }
  EXPECT_LT(records.size(), inputs.size()) << "the batch ended before it was killed";
  // The outputs in flight may have been linked in just before the kill: at most one per job.
  size_t unreported = 0;
  for (const std::string& name : FilesUnder(out)) unreported += reported.count(name) == 0;
  EXPECT_LE(unreported, 2u);

  // SIGTERM, as scancel and a pod's deletion send it to the batch alone: the batch waits for its
  // jobs, keeps what they finished and removes what they did not, so that the outputs left and
  // the records are the same files exactly.
  fs::remove_all(out);
  fs::create_directory(out);
  const std::string stoppedReport = dir + "/stopped.jsonl";
  const pid_t stopped = StartTask({"convert", "-q", "-T", dir + "/list", "-t", "jp2", "-o", out, "-j", "2", "--threads",
                                   "1", "--report", stoppedReport},
                                  kNoEngine, dir + "/stopped");
  ASSERT_GT(stopped, 0);
  const auto stopDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (Lines(testpaths::ReadFile(stoppedReport)).size() < 3 && std::chrono::steady_clock::now() < stopDeadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(stopped, SIGTERM);
  EXPECT_EQ(Wait(stopped), 128 + SIGTERM);
  // A job the signal stopped is recorded as failed, and its output is gone.
  std::set<std::string> recorded;
  for (const std::string& record : Lines(testpaths::ReadFile(stoppedReport))) {
    const std::string status = Field(record, "status");
    if (status == "converted") {
      recorded.insert(fs::path(Field(record, "output")).filename().string());
    } else {
      EXPECT_EQ(status, "failed") << record;
      EXPECT_FALSE(fs::exists(Field(record, "output"))) << record;
    }
  }
  EXPECT_GE(recorded.size(), 3u);
  EXPECT_EQ(FilesUnder(out), recorded);
}

TEST_F(CliClusterTest, ShardAutoWithoutItsVariablesIsAUsageError) {
  REQUIRE_CORPUS();
  const std::string hat = CopyAs("bmp/wuffs/hat.bmp", "hat.bmp");
  const struct {
    const char* shard;
    EnvChanges env;
    const char* message;
  } cases[] = {
      {"auto", {}, "--shard auto reads a Slurm job array: SLURM_ARRAY_TASK_ID is not set"},
      {"auto", {"JOB_COMPLETION_INDEX=0"}, "(for an indexed Job use --shard auto/N)"},
      {"auto", {"SLURM_ARRAY_TASK_ID=3"}, "--shard auto: SLURM_ARRAY_TASK_MIN is not set"},
      {"auto",
       {"SLURM_ARRAY_TASK_ID=", "SLURM_ARRAY_TASK_MIN=0", "SLURM_ARRAY_TASK_COUNT=4"},
       "SLURM_ARRAY_TASK_ID is '', not a whole number"},
      // An array of indices 1,3,7: three tasks, but not 1 to 3.
      {"auto",
       {"SLURM_ARRAY_TASK_ID=3", "SLURM_ARRAY_TASK_MIN=1", "SLURM_ARRAY_TASK_MAX=7", "SLURM_ARRAY_TASK_COUNT=3"},
       "the job array is not a plain range"},
      {"auto/4", {}, "JOB_COMPLETION_INDEX is not set"},
      {"auto/4", {"SLURM_ARRAY_TASK_ID=1"}, "JOB_COMPLETION_INDEX is not set"},
      {"auto/4", {"JOB_COMPLETION_INDEX=4"}, "JOB_COMPLETION_INDEX is 4, not below 4"},
      {"auto/4", {"JOB_COMPLETION_INDEX=-1"}, "JOB_COMPLETION_INDEX is '-1', not a whole number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shard + " with "s + ::testing::PrintToString(c.env));
    const Result r =
        RunCli({"convert", "--shard", c.shard, "-t", "jpg", "-o", out, hat}, "", std::nullopt, WithEngine(c.env));
    EXPECT_EQ(r.status, 2) << Describe(r);
    EXPECT_TRUE(Contains(r.err, c.message)) << r.err;
    EXPECT_TRUE(FilesUnder(out).empty());
  }
  const Result invalid = RunCli({"convert", "--shard", "auto/0", "-t", "jpg", "-o", out, hat});
  EXPECT_EQ(invalid.status, 2) << Describe(invalid);
}

// Three tasks of one array (indices 5 to 7, as `--array=5-7` gives them), and then three pods of
// an indexed Job: each converts its own part, and together the list once.
TEST_F(CliClusterTest, ThreeAutoShardsFromTheEnginesVariablesConvertTheListOnce) {
  REQUIRE_CORPUS();
  const std::vector<std::string> inputs = Inputs();
  testpaths::WriteFile(dir + "/list", ListOf(inputs));
  const struct {
    const char* engine;
    const char* shard;
    std::vector<EnvChanges> tasks;
  } engines[] = {
      {"Slurm",
       "auto",
       {{"SLURM_ARRAY_TASK_ID=5", "SLURM_ARRAY_TASK_MIN=5", "SLURM_ARRAY_TASK_MAX=7", "SLURM_ARRAY_TASK_COUNT=3"},
        {"SLURM_ARRAY_TASK_ID=6", "SLURM_ARRAY_TASK_MIN=5", "SLURM_ARRAY_TASK_MAX=7", "SLURM_ARRAY_TASK_COUNT=3"},
        {"SLURM_ARRAY_TASK_ID=7", "SLURM_ARRAY_TASK_MIN=5", "SLURM_ARRAY_TASK_MAX=7", "SLURM_ARRAY_TASK_COUNT=3"}}},
      {"Kubernetes", "auto/3", {{"JOB_COMPLETION_INDEX=0"}, {"JOB_COMPLETION_INDEX=1"}, {"JOB_COMPLETION_INDEX=2"}}},
  };
  for (const auto& engine : engines) {
    SCOPED_TRACE(engine.engine);
    fs::remove_all(out);
    fs::create_directory(out);
    std::vector<pid_t> tasks;
    for (size_t k = 0; k < engine.tasks.size(); ++k) {
      tasks.push_back(StartTask({"convert", "-q", "-T", dir + "/list", "--shard", engine.shard, "--skip-existing",
                                 "--report", dir + "/report" + std::to_string(k), "-t", "jpg", "-o", out},
                                WithEngine(engine.tasks[k]), dir + "/task" + std::to_string(k)));
      ASSERT_GT(tasks.back(), 0);
    }
    std::map<std::string, int> converted;  // input -> how many tasks converted it
    for (size_t k = 0; k < tasks.size(); ++k) {
      EXPECT_EQ(Wait(tasks[k]), 0) << testpaths::ReadFile(dir + "/task" + std::to_string(k) + ".err");
      const std::vector<std::string> records = Lines(testpaths::ReadFile(dir + "/report" + std::to_string(k)));
      // Entry i is shard i mod 3 + 1's.
      std::vector<std::string> expected;
      for (size_t i = k; i < inputs.size(); i += 3) expected.push_back(inputs[i]);
      std::vector<std::string> got;
      for (const std::string& record : records) {
        got.push_back(Field(record, "input"));
        EXPECT_EQ(Field(record, "status"), "converted") << record;
        EXPECT_EQ(Field(record, "shard"), std::to_string(k + 1) + "/3") << record;
        ++converted[Field(record, "input")];
      }
      std::sort(got.begin(), got.end());
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(got, expected) << "task " << k;
    }
    EXPECT_EQ(converted.size(), inputs.size());
    for (const auto& [input, times] : converted) EXPECT_EQ(times, 1) << input;
    EXPECT_EQ(FilesUnder(out).size(), inputs.size());
  }
}

// A tree with one name in two folders, converted in one batch with the folders kept; the same
// name twice in one folder is still refused, and so is an input outside the tree.
TEST_F(CliClusterTest, KeepTreeConvertsATreeWithOneNameInTwoFolders) {
  REQUIRE_CORPUS();
  const std::string tree = dir + "/photos";
  fs::create_directories(tree + "/2024/may");
  fs::create_directories(tree + "/2025");
  const std::string a = CopyAs("bmp/wuffs/hat.bmp", "photos/2024/may/x.bmp");
  const std::string b = CopyAs("jpeg/libjpeg-turbo/testorig.jpg", "photos/2025/x.jpg");
  const std::string c = CopyAs("bmp/libjpeg-turbo/testimg.bmp", "photos/x.bmp");
  // The flat form refuses the tree.
  Result r = RunCli({"convert", "-t", "jpp", "-o", out, a, b, c});
  EXPECT_EQ(r.status, 2) << Describe(r);

  // The base given as it is typed, with a trailing slash or a "./" path: the same outputs.
  for (const std::string& base : {tree, tree + "/", std::string("./photos")}) {
    SCOPED_TRACE(base);
    fs::remove_all(out);
    fs::create_directory(out);
    r = RunCli({"convert", "-q", "-t", "jpp", "-o", out, "--keep-tree", base, a, "photos/2025/x.jpg", c}, dir);
    ASSERT_EQ(r.status, 0) << Describe(r);
    EXPECT_EQ(FilesUnder(out), (std::set<std::string>{"2024/may/x.jpp", "2025/x.jpp", "x.jpp"}));
    for (const auto& [input, output] : {std::pair{a, "2024/may/x.jpp"}, {b, "2025/x.jpp"}, {c, "x.jpp"}}) {
      ASSERT_EQ(RunCli({"convert", "-q", input, dir + "/single.jpp"}).status, 0);
      EXPECT_TRUE(testpaths::ReadFile(out + "/" + output) == testpaths::ReadFile(dir + "/single.jpp")) << output;
    }
  }

  const std::string twin = CopyAs("jpeg/libjpeg-turbo/testorig.jpg", "photos/2024/may/x.jpg");
  r = RunCli({"convert", "-t", "jpp", "-o", out, "--keep-tree", tree, a, twin});
  EXPECT_EQ(r.status, 2) << Describe(r);
  EXPECT_TRUE(Contains(r.err, "would both be written to '" + out + "/2024/may/x.jpp'")) << r.err;
  const std::string outside = CopyAs("bmp/wuffs/hat.bmp", "elsewhere.bmp");
  for (const std::string& input : {outside, tree + "/../elsewhere.bmp"}) {
    r = RunCli({"convert", "-t", "jpp", "-o", out, "--keep-tree", tree, a, input});
    EXPECT_EQ(r.status, 2) << Describe(r);
    EXPECT_TRUE(Contains(r.err, "does not lie in the --keep-tree folder")) << r.err;
  }
}

// Runs lumatra-cli with a small file system mounted at folder, filled to the last block: in a
// mount namespace of its own (a user namespace's when not root). Skips when neither is allowed.
Result RunOnFullFileSystem(const std::string& folder, const std::vector<std::string>& args, bool& mounted) {
  const std::string flag = folder + ".mounted";
  const std::string outPath = folder + ".out", errPath = folder + ".err";
  CliArgv argp(args);
  std::fflush(stdout);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWNS) != 0) {
      if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) ::_exit(126);
      testpaths::WriteFile("/proc/self/setgroups", "deny");
      testpaths::WriteFile("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1");
      testpaths::WriteFile("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1");
    }
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("lumatra-full", folder.c_str(), "tmpfs", 0, "size=64k") != 0) {
      ::_exit(126);
    }
    testpaths::WriteFile(flag, "");
    const int filler = ::open((folder + "/filler").c_str(), O_WRONLY | O_CREAT, 0644);
    const std::string block(4096, 'x');
    while (::write(filler, block.data(), block.size()) > 0) {
    }
    ::close(filler);
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::execv(argp.program(), argp.data());
    ::_exit(127);
  }
  Result result;
  result.status = Wait(pid);
  mounted = fs::exists(flag);
  result.out = testpaths::ReadFile(outPath);
  result.err = testpaths::ReadFile(errPath);
  return result;
}

// 1: retrying will not help (the input is missing or damaged); 3: it may, elsewhere (the output
// could not be written). In a batch any 3 wins, so that an engine retries the shard.
TEST_F(CliClusterTest, ExitStatusTellsADamagedInputFromAnOutputNotWritten) {
  REQUIRE_CORPUS();
  const std::string hat = CopyAs("bmp/wuffs/hat.bmp", "hat.bmp");
  for (const char* name : {"full.bmp", "full.jp2"}) ASSERT_EQ(::symlink("/dev/full", (dir + "/" + name).c_str()), 0);
  testpaths::WriteFile(dir + "/damaged.jpg", "\xFF\xD8\xFF\xE0 not much of a picture");
  const std::string cut = dir + "/cut.jp2";
  testpaths::WriteFile(cut, testpaths::ReadFile(CopyAs("j2k/openjpeg/relax.jp2", "whole.jp2")).substr(0, 200));
  const struct {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* message;
  } cases[] = {
      {"missing input", {"convert", dir + "/none.bmp", dir + "/o.jpg"}, 1, "cannot open"},
      {"damaged JPEG", {"convert", dir + "/damaged.jpg", dir + "/o.bmp"}, 1, "as a JPG file"},
      {"cut JPEG 2000", {"convert", cut, dir + "/o.bmp"}, 1, "as a JP2 file"},
      {"/dev/full as BMP", {"convert", hat, dir + "/full.bmp"}, 3, "full.bmp' not written"},
      {"/dev/full as JPEG 2000", {"convert", hat, dir + "/full.jp2"}, 3, "full.jp2' not written"},
      {"standard output on /dev/full", {"convert", hat, "-", "--to", "jpg"}, 3, ""},
      {"no such folder", {"convert", hat, dir + "/none/o.jpg"}, 3, "no folder"},
      {"a folder nobody can create files in", {"convert", hat, "/proc/o.jp2"}, 3, "cannot create files in"},
      {"batch into a missing folder", {"convert", "-t", "jpg", "-o", dir + "/none", hat}, 3, "cannot write to"},
      {"batch with a damaged input", {"convert", "-t", "jpg", "-o", out, hat, dir + "/damaged.jpg"}, 1, "1 failed"},
      {"batch with its report on /dev/full",
       {"convert", "-t", "jpg", "-o", out, "--report", "/dev/full", hat},
       3,
       "the report '/dev/full' is incomplete"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Result r;
    if (c.args.size() > 2 && c.args[2] == "-") {
      // Standard output is /dev/full itself.
      r.status = Wait(StartTask(c.args, {}, "/dev/full", dir + "/stderr"));
      r.err = testpaths::ReadFile(dir + "/stderr");
    } else {
      r = RunCli(c.args);
    }
    EXPECT_EQ(r.status, c.status) << Describe(r);
    EXPECT_TRUE(Contains(r.err, c.message)) << r.err;
  }

  // A small file system with no block left, for every format.
  const std::string small = dir + "/small";
  fs::create_directory(small);
  bool mounted = false;
  const Result full = RunOnFullFileSystem(small,
                                          {"convert", "-t", "jp2", "-o", small, "--report", "-", hat,
                                           CopyAs("jpeg/libjpeg-turbo/testorig.jpg", "t.jpg"), dir + "/damaged.jpg"},
                                          mounted);
  if (!mounted) GTEST_SKIP() << "no mount namespace for a small file system here";
  EXPECT_EQ(full.status, 3) << Describe(full);
  // The record says why; the words are the file layer's ("no space is left on the device").
  const size_t record = full.err.find("\"status\":\"failed\",\"reason\":\"'" + small + "/hat.jp2' not written: ");
  ASSERT_NE(record, std::string::npos) << full.err;
  EXPECT_NE(full.err.find("no space", record), std::string::npos) << full.err;
  for (const char* ext : {"bmp", "jpg", "jpp", "jpc"}) {
    SCOPED_TRACE(ext);
    const Result one = RunOnFullFileSystem(small, {"convert", hat, small + "/o." + ext}, mounted);
    EXPECT_EQ(one.status, 3) << Describe(one);
    EXPECT_TRUE(Contains(one.err, "not written")) << one.err;
  }
}

// Defaults under a CPU quota of 2 (a cgroup's cpu.max, read from a stand-in tree): two jobs at
// once, or one with two codec threads.
TEST_F(CliClusterTest, DefaultsFollowTheCpuQuota) {
  REQUIRE_CORPUS();
  const std::vector<std::string> inputs = Inputs();
  const std::string root = dir + "/root";
  fs::create_directories(root + "/proc/self");
  fs::create_directories(root + "/sys/fs/cgroup/pod");
  testpaths::WriteFile(root + "/proc/self/cgroup", "0::/pod\n");
  testpaths::WriteFile(root + "/sys/fs/cgroup/pod/cpu.max", "200000 100000\n");
  cpu_set_t set;
  CPU_ZERO(&set);
  ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  const int cpus = std::min(2, CPU_COUNT(&set));
  const EnvChanges quota = {"LUMATRA_TEST_CGROUP_ROOT=" + root, "LUMATRA_THREADS"};
  std::vector<std::string> args = {"convert", "--dry-run", "-t", "jpg", "-o", out};
  args.insert(args.end(), inputs.begin(), inputs.end());
  Result r = RunCli(args, "", std::nullopt, quota);
  ASSERT_EQ(r.status, 0) << Describe(r);
  EXPECT_TRUE(Contains(r.err, std::to_string(cpus) + " at once with 1 codec thread each (" + std::to_string(cpus) +
                                  (cpus == 1 ? " CPU)" : " CPUs)")))
      << r.err;
  args.insert(args.end(), {"-j", "1"});
  r = RunCli(args, "", std::nullopt, quota);
  EXPECT_TRUE(
      Contains(r.err, "1 at once with " + std::to_string(cpus) + (cpus == 1 ? " codec thread" : " codec threads")))
      << r.err;
  // Without the quota, every CPU of the mask.
  r = RunCli(args, "", std::nullopt, {"LUMATRA_THREADS"});
  EXPECT_TRUE(Contains(r.err, "(" + std::to_string(CPU_COUNT(&set)) + " CPU")) << r.err;
}

}  // namespace
