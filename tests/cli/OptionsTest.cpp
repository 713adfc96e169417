// What the command line means once parsed, on the core library: long and short forms,
// --opt=value, options after the file names, "--", and the values each option leaves.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cli/Options.h"
#include "cli/Threads.h"
#include "codec/CodecThreads.h"
#include "codec/ThreadPool.h"

namespace {

// Checks the command-line parser by feeding it argument lists and comparing the options it fills
// in. Each case goes through one helper, which builds an argv array, runs the parser and returns
// its success flag, options and error text together. The tests assert success first, so that a
// failed parse prints its error instead of a string of wrong values.
struct Parsed {
  bool ok = false;
  CliOptions options;
  std::string error;
};

Parsed Parse(std::vector<std::string> args) {
  // The program name must go in before any pointer is taken, since inserting moves the strings and
  // would leave earlier pointers dangling.
  args.insert(args.begin(), "lumatra-cli");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  // The closing null is not counted in argc, which comes from args: "convert", "a", "b" give argc
  // 4 and five pointers.
  argv.push_back(nullptr);
  Parsed parsed;
  parsed.ok = ParseCommandLine(static_cast<int>(args.size()), argv.data(), parsed.options, parsed.error);
  return parsed;
}

TEST(Options, LongShortAndInlineFormsMeanTheSame) {
  // In "-qtjpg", q takes no value, so t follows in the same word and takes the rest, "jpg".
  const std::vector<std::vector<std::string>> spellings = {
      {"convert", "--quiet", "--to", "jpg", "--out-dir", "o", "--jobs", "3", "--files-from", "l", "a.bmp"},
      {"convert", "-q", "-t", "jpg", "-o", "o", "-j", "3", "-T", "l", "a.bmp"},
      {"convert", "-qtjpg", "-oo", "-j3", "-Tl", "a.bmp"},
      {"convert", "--to=jpg", "--out-dir=o", "--jobs=3", "--files-from=l", "a.bmp", "--quiet"},
      {"convert", "a.bmp", "-q", "--to", "jpg", "-o", "o", "-j", "3", "-T", "l"},
  };
  for (const auto& args : spellings) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const Parsed p = Parse(args);
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.options.action, CliOptions::Action::convertMany);
    EXPECT_TRUE(p.options.quiet);
    EXPECT_EQ(p.options.toExt, "jpg");
    EXPECT_EQ(p.options.outDir, "o");
    EXPECT_EQ(p.options.jobs, 3);
    EXPECT_EQ(p.options.filesFrom, "l");
    // Only the file name may remain here; an option's value such as "o" or "3" must not be left
    // among the inputs.
    EXPECT_EQ(p.options.inputs, std::vector<std::string>{"a.bmp"});
  }
}

TEST(Options, EachOptionLeavesItsValue) {
  Parsed p = Parse({"convert", "--lib=auto", "--quality", "1", "--ratio=300", "--threads", "6", "in.jpg", "out.jp2"});
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(p.options.action, CliOptions::Action::convertOne);
  EXPECT_EQ(p.options.jpegLib, JpegLibChoice::automatic);
  EXPECT_EQ(p.options.quality, 1);
  EXPECT_EQ(p.options.ratio, 300);
  EXPECT_EQ(p.options.threads, 6);
  EXPECT_FALSE(p.options.quiet);
  EXPECT_EQ(p.options.input, "in.jpg");
  EXPECT_EQ(p.options.output, "out.jp2");

  // The defaults: OrvoJpegLib, presets, one shard of one, threads and jobs from the CPUs.
  p = Parse({"convert", "a", "b"});
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(p.options.jpegLib, JpegLibChoice::own);
  EXPECT_FALSE(p.options.quality || p.options.ratio);
  EXPECT_EQ(p.options.threads, 0);
  EXPECT_EQ(p.options.jobs, 0);
  EXPECT_EQ(p.options.shard, 1);
  EXPECT_EQ(p.options.shardCount, 1);

  // "4/12" splits into shard 4 of 12, and the type keeps the case it was typed in.
  p = Parse({"convert", "--shard", "4/12", "-t", "JP2", "-o", "d", "x"});
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(p.options.shard, 4);
  EXPECT_EQ(p.options.shardCount, 12);
  EXPECT_EQ(p.options.toExt, "JP2");

  // Standard input and output, the types with or without their dot.
  p = Parse({"convert", "-", "-", "--from", ".JPG", "--to", ".jpp"});
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(p.options.action, CliOptions::Action::convertOne);
  // Only the leading dot goes: ".JPG" becomes "JPG", still in capitals.
  EXPECT_EQ(p.options.fromExt, "JPG");
  EXPECT_EQ(p.options.toExt, "jpp");
}

// --from takes the five types that open, in any case; nothing else.
TEST(Options, FromTakesTheTypesThatOpenInAnyCase) {
  for (const char* type : {"bmp", "JPG", "jpp", "Jpc", "jp2", ".BMP", ".jP2"}) {
    const Parsed p = Parse({"convert", "-", "-", "--from", type, "--to", "bmp"});
    EXPECT_TRUE(p.ok) << type << ": " << p.error;
  }
  for (const char* type : {"gif", "jpeg", "j2k", "jp", "jpg2", "bmp.", "."}) {
    const Parsed p = Parse({"convert", "-", "-", "--from", type, "--to", "bmp"});
    EXPECT_FALSE(p.ok) << type;
  }
}

TEST(Options, DoubleDashEndsTheOptionsAndParsingStartsAfresh) {
  // After "--", even "--to" is a plain name and asks for no value.
  Parsed p = Parse({"convert", "--", "-q", "--to"});
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_FALSE(p.options.quiet);
  EXPECT_EQ(p.options.input, "-q");
  EXPECT_EQ(p.options.output, "--to");
  // A second parse in the same process sees only its own arguments.
  p = Parse({"convert", "-q", "a", "b"});
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_TRUE(p.options.quiet);
  EXPECT_EQ(p.options.input, "a");
  // Help wins over the argument after it, so the parse still succeeds.
  p = Parse({"convert", "--help", "--bogus"});
  EXPECT_TRUE(p.ok);
  EXPECT_EQ(p.options.action, CliOptions::Action::help);
}

}  // namespace

// A batch's jobs take LUMATRA_THREADS codec threads each when it is set, else the CPUs shared out.
// (In children of fork(), each reading the variable afresh.)
TEST(ThreadsPerJob, EnvironmentCountElseTheCpusSharedOut) {
  const struct {
    const char* environment;  // null: unset
    int cpus, jobs, threads;
  } cases[] = {
      {nullptr, 8, 3, 2}, {nullptr, 2, 5, 1}, {"3", 8, 2, 3}, {"1", 16, 1, 1}, {"0", 8, 4, 2}, {"x", 8, 4, 2},
  };
  for (const auto& c : cases) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (c.environment) {
        ::setenv("LUMATRA_THREADS", c.environment, 1);
      } else {
        ::unsetenv("LUMATRA_THREADS");
      }
      ::_exit(ThreadsPerJob(c.cpus, c.jobs) == c.threads ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << (c.environment ? c.environment : "unset") << ", " << c.cpus << " CPUs, " << c.jobs << " jobs";
  }
}

// A conversion's count goes into its requests (the codec's options, OpenJPEG's count): the
// process-wide count stays as it was, and the process pool has the workers started beforehand.
TEST(UseThreads, StartsTheWorkersAndLeavesTheProcessCountAsItWas) {
  const int before = orvo::CodecThreadCount();
  for (const int threads : {1, 3, 6}) {
    EXPECT_EQ(UseThreads(threads), threads);
    EXPECT_EQ(orvo::CodecThreadCount(), before);
    EXPECT_GE(orvo::CThreadPool::Process().Workers(), threads - 1);
  }
  EXPECT_EQ(UseThreads(0), 1);
  EXPECT_EQ(UseThreads(-4), 1);
}
