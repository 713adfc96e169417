/*
 * Measures work in forked or spawned children, so that memory and time are read from a process of
 * their own. MeasureInterleaved forks once, runs the paths in the child and gets the results back
 * through a pipe as a count followed by doubles. RunProgram sends its arguments to the helper
 * process that StartSpawner left in g_spawner, or spawns the program directly when there is none.
 * Failures come back as results whose ok is false.
 */
#include "ChildMeasure.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/WriteAll.h"

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

long StatusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const size_t length = std::strlen(field);
  while (std::getline(status, line)) {
    if (line.compare(0, length, field) == 0) return std::atol(line.c_str() + length + 1);
  }
  return 0;
}

// Sets the peak resident set back to the current one.
void ResetPeak() {
  // Without this, VmHWM would still hold the peak of an earlier, larger path, and a later path
  // would be charged for it.
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

// The results cross the pipe as doubles: per path ok, bytes, peak, count, then the seconds.
std::vector<double> Serialise(const std::vector<PathTimes>& times) {
  // A path with two timed runs takes six doubles: four fixed ones and two times. Deserialise reads
  // them in the same order, so the two must change together.
  std::vector<double> out;
  for (const PathTimes& t : times) {
    out.push_back(t.ok ? 1 : 0);
    out.push_back(static_cast<double>(t.bytes));
    out.push_back(static_cast<double>(t.peakKiB));
    out.push_back(static_cast<double>(t.seconds.size()));
    out.insert(out.end(), t.seconds.begin(), t.seconds.end());
  }
  return out;
}

// The count in front of each path's times tells where the next path begins. Input that ends too
// early discards everything, giving a default, not ok entry for each path instead of a half-filled
// list.
std::vector<PathTimes> Deserialise(const std::vector<double>& in, size_t paths) {
  std::vector<PathTimes> times(paths);
  size_t at = 0;
  for (PathTimes& t : times) {
    if (at + 4 > in.size()) return std::vector<PathTimes>(paths);
    t.ok = in[at] != 0;
    t.bytes = static_cast<long long>(in[at + 1]);
    t.peakKiB = static_cast<long>(in[at + 2]);
    const auto count = static_cast<size_t>(in[at + 3]);
    at += 4;
    if (at + count > in.size()) return std::vector<PathTimes>(paths);
    t.seconds.assign(in.begin() + static_cast<std::ptrdiff_t>(at),
                     in.begin() + static_cast<std::ptrdiff_t>(at + count));
    at += count;
  }
  return times;
}

// The first pass runs each path once to warm it up and to read its memory. That run's time goes
// into slowest but not into the reported seconds.
std::vector<PathTimes> MeasureHere(const std::vector<PathSpec>& paths, int runs) {
  std::vector<PathTimes> times(paths.size());
  double slowest = 0;
  for (size_t i = 0; i < paths.size(); ++i) {
    ResetPeak();
    // Read before prepare, so memory that prepare touches counts towards the path's peak.
    const long startKiB = StatusKiB("VmRSS:");
    paths[i].prepare();
    const auto start = Clock::now();
    times[i].bytes = paths[i].work();
    slowest = std::max(slowest, SecondsSince(start));
    if (paths[i].finish) paths[i].finish();
    times[i].ok = times[i].bytes >= 0;
    times[i].peakKiB = std::max(0L, StatusKiB("VmHWM:") - startKiB);
  }
  // Quick paths (small pictures) get more rounds, so that their medians hold steady.
  if (slowest > 0 && slowest * runs < 0.25) runs = std::min(1000, static_cast<int>(0.25 / slowest) + 1);
  // With runs = 5 and a slowest warm-up of 0.02 s, five rounds would take 0.1 s, less than 0.25 s,
  // so runs becomes 12 + 1 = 13. The raised number stops at 1000.
  for (int round = 0; round < runs; ++round) {
    for (size_t i = 0; i < paths.size(); ++i) {
      if (!times[i].ok) continue;
      const auto start = Clock::now();
      const long long bytes = paths[i].work();
      times[i].seconds.push_back(SecondsSince(start));
      if (paths[i].finish) paths[i].finish();
      times[i].ok = bytes >= 0;
      times[i].bytes = bytes;
    }
  }
  return times;
}

}  // namespace

// Work happens in the child, so changes it makes to memory, such as handles created on first use,
// don't reach the caller. If the pipe, the fork or the child fails, the result still has one entry
// for each path, none of them ok.
std::vector<PathTimes> MeasureInterleaved(const std::vector<PathSpec>& paths, int runs) {
  int fds[2];
  if (pipe(fds) != 0) return std::vector<PathTimes>(paths.size());
  // Text still in the buffer would otherwise be copied into the child and could be printed twice.
  std::fflush(stdout);
  const pid_t child = fork();
  if (child < 0) {
    close(fds[0]);
    close(fds[1]);
    return std::vector<PathTimes>(paths.size());
  }
  if (child == 0) {
    close(fds[0]);
    const std::vector<double> out = Serialise(MeasureHere(paths, runs));
    const size_t count = out.size();
    const bool sent =
        WriteAll(fds[1], &count, sizeof count) && WriteAll(fds[1], out.data(), out.size() * sizeof(double));
    close(fds[1]);
    // _exit skips the exit handlers and static destructors that the child inherited from the
    // parent.
    _exit(sent ? 0 : 1);
  }
  // The parent's copy of the write end must be closed, or the read loop below would never see the
  // end of the data.
  close(fds[1]);
  std::vector<char> bytes;
  char buffer[65536];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  close(fds[0]);
  int status = 0;
  // Waiting comes after reading to the end: a child with more results than the pipe holds blocks
  // in its write until somebody reads.
  waitpid(child, &status, 0);
  size_t count = 0;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || bytes.size() < sizeof count) {
    return std::vector<PathTimes>(paths.size());
  }
  std::memcpy(&count, bytes.data(), sizeof count);
  // The length must match exactly. With an eight-byte size_t, a count of 6 needs 8 + 48 = 56
  // bytes.
  if (bytes.size() != sizeof count + count * sizeof(double)) return std::vector<PathTimes>(paths.size());
  std::vector<double> in(count);
  std::memcpy(in.data(), bytes.data() + sizeof count, count * sizeof(double));
  return Deserialise(in, paths.size());
}

namespace {

// Runs one program from this (small) process and reports how it went.
ProgramRun SpawnHere(const std::vector<std::string>& arguments) {
  ProgramRun run;
  // The pointers refer to the strings in arguments, and the list ends with the null pointer that
  // posix_spawnp expects.
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd = 0; fd <= 2; ++fd) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
  const auto start = Clock::now();
  pid_t child = -1;
  const int error = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return run;
  int status = 0;
  rusage usage{};
  // wait4 also returns the resource usage of this one child, where getrusage would mix in other
  // children already waited for.
  if (wait4(child, &status, 0, &usage) != child) return run;
  run.seconds = SecondsSince(start);
  run.peakKiB = usage.ru_maxrss;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

// A pipe may deliver fewer bytes than asked for, hence the loop. End of data or an error before
// size bytes have arrived gives false.
bool ReadAll(int fd, void* data, size_t size) {
  auto* bytes = static_cast<char*>(data);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = read(fd, bytes + done, size - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// A child started before the pictures are made: the kernel counts the memory a program's
// process had before its exec in the program's peak, so programs are started from a process
// that holds next to nothing.
struct Spawner {
  // -1 means that no helper runs, which is what RunProgram tests.
  int requests = -1;
  int replies = -1;
};
Spawner g_spawner;

// A request is the argument count, then a length and the bytes for each argument. The reply is the
// raw ProgramRun, which works because both ends are the same program and the struct holds plain
// values. The end of the request pipe is the normal way out, and the function never returns.
void ServeSpawns(int requests, int replies) {
  for (;;) {
    size_t count = 0;
    if (!ReadAll(requests, &count, sizeof count)) _exit(0);
    std::vector<std::string> argv(count);
    for (std::string& a : argv) {
      size_t length = 0;
      if (!ReadAll(requests, &length, sizeof length)) _exit(1);
      a.resize(length);
      if (length && !ReadAll(requests, a.data(), length)) _exit(1);
    }
    const ProgramRun run = SpawnHere(argv);
    if (!WriteAll(replies, &run, sizeof run)) _exit(1);
  }
}

}  // namespace

// On failure g_spawner keeps its -1 values, so RunProgram falls back to spawning by itself.
void StartSpawner() {
  int toChild[2], fromChild[2];
  if (pipe(toChild) != 0) return;
  if (pipe(fromChild) != 0) {
    close(toChild[0]);
    close(toChild[1]);
    return;
  }
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    close(toChild[1]);
    close(fromChild[0]);
    ServeSpawns(toChild[0], fromChild[1]);
  }
  close(toChild[0]);
  close(fromChild[1]);
  if (child < 0) {
    close(toChild[1]);
    close(fromChild[0]);
    return;
  }
  g_spawner = {toChild[1], fromChild[0]};
}

// Must write exactly what ServeSpawns reads: {"ls", "-l"} goes out as 2, then 2 and "ls", then 2
// and "-l". An exchange that breaks off gives a run that is not ok.
ProgramRun RunProgram(const std::vector<std::string>& arguments) {
  if (g_spawner.requests < 0) return SpawnHere(arguments);
  const size_t count = arguments.size();
  bool sent = WriteAll(g_spawner.requests, &count, sizeof count);
  for (const std::string& a : arguments) {
    const size_t length = a.size();
    sent =
        sent && WriteAll(g_spawner.requests, &length, sizeof length) && WriteAll(g_spawner.requests, a.data(), length);
  }
  ProgramRun run;
  if (!sent || !ReadAll(g_spawner.replies, &run, sizeof run)) return ProgramRun();
  return run;
}

bool HaveProgram(const std::string& program) {
  if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/bin:/bin";
  size_t begin = 0;
  // The <= lets a trailing colon count: "/bin:" yields "/bin" and then an empty folder, which
  // stands for the current directory.
  while (begin <= folders.size()) {
    const size_t end = std::min(folders.find(':', begin), folders.size());
    const std::string folder = folders.substr(begin, end - begin);
    const std::string candidate = (folder.empty() ? "." : folder) + "/" + program;
    struct stat info;
    // The regular-file test is needed because a directory can pass the X_OK check too.
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0) {
      return true;
    }
    begin = end + 1;
  }
  return false;
}

}  // namespace bench
