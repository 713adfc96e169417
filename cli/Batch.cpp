#include "cli/Batch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "cli/BatchInterrupt.h"
#include "cli/Convert.h"
#include "cli/FileList.h"
#include "cli/Threads.h"
#include "codec/CodecThreads.h"

namespace {

struct Job {
  std::string input, output;
  std::FILE* log = nullptr;  // the child's standard output and error, in an anonymous file
  std::string messages;
  int status = 0;  // as waitpid gives it
  bool finished = false, ok = false;
  bool outputExisted = false;  // before the job began: an interrupted job's output then stays
};

std::string OutputName(const std::string& input, const std::string& outDir, const std::string& ext) {
  const size_t slash = input.rfind('/');
  std::string name = slash == std::string::npos ? input : input.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  std::string folder = outDir;
  if (folder.back() != '/') folder += '/';
  return folder + name + "." + ext;
}

std::string ReadAll(std::FILE* file) {
  std::string text;
  std::rewind(file);
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
  return text;
}

class Progress {
 public:
  Progress(size_t total, bool quiet) : m_total(total), m_bTerminal(!quiet && ::isatty(STDERR_FILENO) == 1) {}
  void Clear() {
    if (m_bTerminal && m_bShown) std::fputs("\r\033[K", stderr);
    m_bShown = false;
  }
  void Show(size_t done, size_t failed, size_t running) {
    if (!m_bTerminal) return;
    std::fprintf(stderr, "\r\033[K[%zu/%zu] converted", done - failed, m_total);
    if (failed) std::fprintf(stderr, ", %zu failed", failed);
    if (running) std::fprintf(stderr, ", %zu running", running);
    std::fflush(stderr);
    m_bShown = true;
  }

 private:
  size_t m_total;
  bool m_bTerminal;
  bool m_bShown = false;
};

bool CheckOutDir(const std::string& outDir) {
  struct stat dirState {};
  if (::stat(outDir.c_str(), &dirState) != 0) {
    std::fprintf(stderr, "lumatra-cli: cannot write to '%s': %s\n", outDir.c_str(), std::strerror(errno));
    return false;
  }
  if (!S_ISDIR(dirState.st_mode)) {
    std::fprintf(stderr, "lumatra-cli: cannot write to '%s': not a folder\n", outDir.c_str());
    return false;
  }
  if (::access(outDir.c_str(), W_OK | X_OK) != 0) {
    std::fprintf(stderr, "lumatra-cli: cannot write to '%s': %s\n", outDir.c_str(), std::strerror(errno));
    return false;
  }
  return true;
}

// The child: one conversion with its output into the job's log and no standard input.
[[noreturn]] void RunChild(const Job& job, const CliOptions& options, int threads) {
  const int null = ::open("/dev/null", O_RDONLY);
  if (null >= 0) ::dup2(null, STDIN_FILENO);
  ::dup2(::fileno(job.log), STDOUT_FILENO);
  ::dup2(::fileno(job.log), STDERR_FILENO);
  const int openJpegThreads = UseThreads(threads);
  // A list may name a file "-": it is that file, not standard input.
  const std::string input = job.input == "-" ? "./-" : job.input;
  ConvertRequest request{input, job.output, options.jpegLib, options.quality, options.ratio,
                         {},    {},         options.quiet,   openJpegThreads};
  const int status = ConvertOne(request);
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(status);
}

// The line of one input on standard output, then its messages on standard error.
void Report(const Job& job) {
  std::printf("%s -> %s%s\n", job.input.c_str(), job.output.c_str(), job.ok ? "" : ": failed");
  std::fflush(stdout);
  std::fputs(job.messages.c_str(), stderr);
  if (WIFSIGNALED(job.status)) {
    std::fprintf(stderr, "lumatra-cli: '%s': the conversion stopped on signal %d (%s)\n", job.input.c_str(),
                 WTERMSIG(job.status), strsignal(WTERMSIG(job.status)));
  }
  std::fflush(stderr);
}

// After SIGINT, SIGTERM or SIGHUP, which every worker has been given too: each is waited for, an
// output that an unfinished job made is removed, the result lines of the jobs that did finish
// are printed in input order, and the batch ends by the signal.
[[noreturn]] void FinishInterrupted(std::vector<Job>& jobs, std::map<pid_t, size_t>& running, size_t reported,
                                    CBatchInterrupt& interrupt) {
  while (!running.empty()) {
    int status = 0;
    const pid_t pid = ::waitpid(-1, &status, 0);
    if (pid < 0 && errno == EINTR) continue;
    if (pid < 0) break;
    const auto it = running.find(pid);
    if (it == running.end()) continue;
    interrupt.Ended(pid);
    Job& job = jobs[it->second];
    running.erase(it);
    job.status = status;
    job.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    job.messages = ReadAll(job.log);
    std::fclose(job.log);
    job.log = nullptr;
    job.finished = WIFEXITED(status);
    if (!job.finished && !job.outputExisted) ::unlink(job.output.c_str());
  }
  const int sig = interrupt.Pending();
  size_t converted = 0;
  for (size_t i = 0; i < jobs.size(); ++i) {
    // Ended by the signal before the batch saw it: unfinished as well.
    Job& job = jobs[i];
    if (i >= reported && job.finished && WIFSIGNALED(job.status) && WTERMSIG(job.status) == sig) {
      job.finished = false;
      if (!job.outputExisted) ::unlink(job.output.c_str());
    }
    if (jobs[i].finished && jobs[i].ok) ++converted;
    if (i >= reported && jobs[i].finished) Report(jobs[i]);
  }
  std::fprintf(stderr, "lumatra-cli: stopped by signal %d (%s): %zu of %zu files converted\n", sig, strsignal(sig),
               converted, jobs.size());
  std::fflush(stderr);
  interrupt.ExitBySignal();
}

}  // namespace

int ConvertMany(const CliOptions& options) {
  if (!CheckOutDir(options.outDir)) return 1;

  std::vector<std::string> inputs = options.inputs;
  if (!options.filesFrom.empty()) {
    std::string error;
    if (!ReadFileList(options.filesFrom, inputs, error)) {
      const std::string list = options.filesFrom == "-" ? "standard input" : "'" + options.filesFrom + "'";
      std::fprintf(stderr, "lumatra-cli: cannot read the list %s: %s\n", list.c_str(), error.c_str());
      return 1;
    }
  }

  // Names are checked over the whole list, so that every shard refuses the same collision.
  std::map<std::string, std::string> outputs;  // output -> the input that makes it
  for (const std::string& input : inputs) {
    const std::string output = OutputName(input, options.outDir, options.toExt);
    if (const auto [it, inserted] = outputs.emplace(output, input); !inserted) {
      std::fprintf(stderr, "lumatra-cli: '%s' and '%s' would both be written to '%s'\n", it->second.c_str(),
                   input.c_str(), output.c_str());
      return 2;
    }
  }
  std::vector<Job> jobs;
  for (const size_t at : ShardPositions(inputs.size(), options.shard, options.shardCount)) {
    Job job;
    job.input = inputs[at];
    job.output = OutputName(job.input, options.outDir, options.toExt);
    jobs.push_back(std::move(job));
  }

  const int cpus = AvailableCpuCount();
  const size_t parallel = std::max<size_t>(
      1,
      std::min<size_t>(options.jobs > 0 ? static_cast<size_t>(options.jobs) : static_cast<size_t>(cpus), jobs.size()));
  const int threads = options.threads > 0 ? options.threads : ThreadsPerJob(cpus, static_cast<int>(parallel));

  Progress progress(jobs.size(), options.quiet);
  CBatchInterrupt interrupt;
  std::map<pid_t, size_t> running;
  size_t next = 0, done = 0, failed = 0, reported = 0;
  while (reported < jobs.size()) {
    if (interrupt.Pending()) {
      progress.Clear();
      FinishInterrupted(jobs, running, reported, interrupt);
    }
    while (running.size() < parallel && next < jobs.size() && !interrupt.Pending()) {
      Job& job = jobs[next++];
      job.log = std::tmpfile();
      struct stat existing {};
      job.outputExisted = ::lstat(job.output.c_str(), &existing) == 0;
      std::fflush(stdout);
      std::fflush(stderr);
      interrupt.BeginFork();
      const pid_t pid = job.log ? ::fork() : -1;
      if (pid == 0) {
        interrupt.InWorker();
        RunChild(job, options, threads);
      }
      interrupt.Started(pid);
      interrupt.EndFork();
      if (pid < 0) {
        job.messages = "lumatra-cli: '" + job.input + "': cannot start a conversion: " + std::strerror(errno) + "\n";
        job.finished = true;
        if (job.log) std::fclose(job.log);
        job.log = nullptr;
        ++done;
        ++failed;
      } else {
        running.emplace(pid, static_cast<size_t>(&job - jobs.data()));
      }
    }
    // Results go out in input order: each as soon as every one before it is out.
    if (reported < jobs.size() && jobs[reported].finished) {
      progress.Clear();
      while (reported < jobs.size() && jobs[reported].finished) Report(jobs[reported++]);
      continue;
    }
    progress.Show(done, failed, running.size());
    if (running.empty()) continue;

    int status = 0;
    const pid_t pid = ::waitpid(-1, &status, 0);
    if (pid < 0) {
      if (errno == EINTR) continue;
      break;
    }
    const auto it = running.find(pid);
    if (it == running.end()) continue;
    interrupt.Ended(pid);
    Job& job = jobs[it->second];
    running.erase(it);
    ++done;
    job.status = status;
    job.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!job.ok) ++failed;
    job.messages = ReadAll(job.log);
    std::fclose(job.log);
    job.log = nullptr;
    job.finished = true;
  }
  progress.Clear();

  const std::string shard = options.shardCount > 1 ? " in shard " + std::to_string(options.shard) + " of " +
                                                         std::to_string(options.shardCount)
                                                   : std::string();
  if (failed == 0) {
    if (!options.quiet) {
      std::fprintf(stderr, "lumatra-cli: %zu of %zu files converted%s\n", jobs.size(), jobs.size(), shard.c_str());
    }
    return 0;
  }
  std::fprintf(stderr, "lumatra-cli: %zu of %zu files converted, %zu failed%s\n", jobs.size() - failed, jobs.size(),
               failed, shard.c_str());
  return 1;
}
