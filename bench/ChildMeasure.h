// Measuring in a child process: paths of work timed in interleaved rounds (A B C A B C ...), so
// that a machine's drift in speed falls on every path alike, each path's peak memory read from
// the child's resident set; and outside programs timed as spawned.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace bench {

struct PathSpec {
  std::string name;
  std::function<void()> prepare;    // once, untimed, before the path's first run
  std::function<long long()> work;  // timed: a byte count, or negative on failure
  std::function<void()> finish;     // untimed, after every run (may be empty)
};

struct PathTimes {
  bool ok = false;
  std::vector<double> seconds;  // one a round
  long peakKiB = 0;             // the resident set the path's first run added
  long long bytes = 0;          // what the last run reported
};

// Prepares and warms up every path, then runs rounds: every path once a round, in the order
// given. At least runs rounds, more for quick paths so that each takes a quarter of a second in
// all. A path that fails stops being run and is reported not ok.
std::vector<PathTimes> MeasureInterleaved(const std::vector<PathSpec>& paths, int runs);

struct ProgramRun {
  bool ok = false;
  double seconds = 0;
  long peakKiB = 0;  // the child's largest resident set
};

// Starts the small process that RunProgram starts programs from, so that their peak memory is
// their own; call first thing in main. Without it RunProgram starts them itself.
void StartSpawner();
// Runs a program (argv[0] looked up on PATH), its standard input, output and error on /dev/null.
ProgramRun RunProgram(const std::vector<std::string>& argv);
// True when the program can be run: an executable path, or a name found on PATH.
bool HaveProgram(const std::string& program);

}  // namespace bench
