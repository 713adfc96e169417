/*
 * Runs a planned list of conversions as child processes and turns their ends into result lines,
 * report records and one exit status. The main loop starts children while there is room, prints
 * finished jobs in input order and otherwise waits for a child to end. The job vector is the
 * shared state, and a map leads from each running pid to its job's index. Finishing a job and
 * printing it are separate steps, so records follow the order of completion and lines the order of
 * input. A pending signal leaves the loop for a shutdown that does not return.
 */
#include "cli/Batch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cli/BatchInterrupt.h"
#include "cli/BatchPlan.h"
#include "cli/BatchReport.h"
#include "cli/Convert.h"
#include "cli/ExitStatus.h"
#include "cli/Threads.h"
#include "codec/CodecThreads.h"

namespace {

// One input from plan to result. The log is open only from just before the fork until the child
// has been waited for, when its text moves to messages. A job that never had a child keeps status
// 0, which reads as a normal exit, so tests for a signal do not hold for it.
struct Job {
  std::string input, output;
  std::FILE* log = nullptr;  // the child's standard output and error, in an anonymous file
  std::string messages;
  int status = 0;  // as waitpid gives it
  // finished means that the outcome is known, good or bad. A skipped job has ok set as well, so
  // code that tells the two apart has to test skipped.
  bool finished = false, ok = false, skipped = false;
  bool outputExisted = false;      // before the job began: an interrupted job's output then stays
  ExitStatus failure = kExitDone;  // what kind of failure, when not ok
  std::chrono::steady_clock::time_point started;
  std::int64_t milliseconds = 0;
};

// The child writes through a duplicate of this descriptor and so moves the same file offset. It
// stands at the end when the child is done, and without the rewind nothing would be read.
std::string ReadAll(std::FILE* file) {
  std::string text;
  std::rewind(file);
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
  return text;
}

// One status line on standard error, redrawn in place, and only on a terminal. Call Clear before
// printing anything else, or the new text would run on behind the status line.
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

// Checked once before any child starts, so that an unusable folder gives one message instead of
// one per input. Creating files in a folder takes search permission as well as write permission,
// hence both flags.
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
  const int jobThreads = UseThreads(threads);
  // A list may name a file "-": it is that file, not standard input.
  const std::string input = job.input == "-" ? "./-" : job.input;
  ConvertRequest request{input, job.output, options.jpegLib, options.quality, options.ratio,
                         {},    {},         options.quiet,   jobThreads,      jobThreads};
  const int status = ConvertOne(request);
  // _exit does not flush the stdio buffers, so messages still held there would be missing from the
  // log.
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(status);
}

// The line of one input on standard output, then its messages on standard error.
void Report(const Job& job) {
  std::printf("%s -> %s%s\n", job.input.c_str(), job.output.c_str(),
              job.skipped ? ": skipped (it exists)"
              : job.ok    ? ""
                          : ": failed");
  // Flushed before the messages go to standard error, so that the line comes ahead of them when
  // both streams end in the same place.
  std::fflush(stdout);
  std::fputs(job.messages.c_str(), stderr);
  if (WIFSIGNALED(job.status)) {
    std::fprintf(stderr, "lumatra-cli: '%s': the conversion stopped on signal %d (%s)\n", job.input.c_str(),
                 WTERMSIG(job.status), strsignal(WTERMSIG(job.status)));
  }
  std::fflush(stderr);
}

// What a failed child's status says: its own exit status, or, when it was killed (out of memory,
// a signal), an output not written, since running it again elsewhere may well succeed.
ExitStatus FailureOf(int status) {
  if (!WIFEXITED(status)) return kExitOutputFailed;
  switch (WEXITSTATUS(status)) {
    case kExitDone:
      return kExitDone;
    case kExitInputFailed:
      return kExitInputFailed;
    // Any other code counts as a failed output, which also outranks a failed input in the batch's
    // own status.
    default:
      return kExitOutputFailed;
  }
}

// The reason of a failure: the last of the child's own messages, else how it ended.
std::string ReasonOf(const Job& job) {
  if (job.skipped) return "the output exists";
  if (job.ok) return std::string();
  // A signal comes before the messages: what the child printed earlier need not be why it ended.
  if (WIFSIGNALED(job.status)) {
    return "the conversion stopped on signal " + std::to_string(WTERMSIG(job.status)) + " (" +
           strsignal(WTERMSIG(job.status)) + ")";
  }
  const std::string prefix = "lumatra-cli: ";
  std::string reason;
  // Goes line by line and lets each prefixed line replace the one before: "lumatra-cli: a",
  // "note", "lumatra-cli: b" gives "b". A last line without a break ends at the text's size, and
  // the step to end + 1 then stops the loop.
  for (size_t at = 0; at < job.messages.size();) {
    size_t end = job.messages.find('\n', at);
    if (end == std::string::npos) end = job.messages.size();
    if (job.messages.compare(at, prefix.size(), prefix) == 0) {
      reason = job.messages.substr(at + prefix.size(), end - at - prefix.size());
    }
    at = end + 1;
  }
  return reason.empty() ? "the conversion failed" : reason;
}

ReportRecord RecordOf(const Job& job, const CliOptions& options) {
  ReportRecord record;
  record.input = job.input;
  record.output = job.output;
  record.status = job.skipped ? "skipped" : job.ok ? "converted" : "failed";
  record.reason = ReasonOf(job);
  record.milliseconds = job.milliseconds;
  struct stat state {};
  // Skipped jobs have ok set, so they get the size of the file that was already there. A failed
  // job's record keeps the default.
  if (job.ok && ::stat(job.output.c_str(), &state) == 0) record.bytes = state.st_size;
  record.shard = options.shard;
  record.shardCount = options.shardCount;
  return record;
}

// With --keep-tree an output's folder may not exist yet.
bool MakeOutputFolder(const std::string& output, std::string& error) {
  const std::filesystem::path folder = std::filesystem::path(output).parent_path();
  std::error_code code;
  if (folder.empty() || std::filesystem::is_directory(folder, code)) return true;
  std::filesystem::create_directories(folder, code);
  // The error code decides, not the return value: create_directories also returns false when the
  // folder already exists, for instance because another process made it since the test above.
  if (code) {
    error = "cannot make the folder '" + folder.string() + "': " + code.message();
    return false;
  }
  return true;
}

// With 10 files, 2 skipped and 1 failed, the text is "7 of 10 files converted, 2 skipped (their
// outputs exist), 1 failed". The shard is named only when there is more than one.
std::string Summary(size_t total, size_t skipped, size_t failed, const CliOptions& options) {
  std::string text = std::to_string(total - skipped - failed) + " of " + std::to_string(total) + " files converted";
  if (skipped) text += ", " + std::to_string(skipped) + " skipped (their outputs exist)";
  if (failed) text += ", " + std::to_string(failed) + " failed";
  if (options.shardCount > 1) {
    text += " in shard " + std::to_string(options.shard) + " of " + std::to_string(options.shardCount);
  }
  return text;
}

// After SIGINT, SIGTERM or SIGHUP, which every worker has been given too: each is waited for, an
// output that an unfinished job made is removed, the result lines of the jobs that did finish
// are printed in input order, and the batch ends by the signal.
[[noreturn]] void FinishInterrupted(std::vector<Job>& jobs, std::map<pid_t, size_t>& running, size_t reported,
                                    CBatchInterrupt& interrupt, const std::function<void(Job&)>& finished) {
  while (!running.empty()) {
    int status = 0;
    const pid_t pid = ::waitpid(-1, &status, 0);
    // A further signal interrupts the wait too; giving up here would leave workers running.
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
    // An exit of its own counts as finished, whether it succeeded or failed. A worker killed by
    // any signal does not, and gets neither a record nor a result line.
    job.finished = WIFEXITED(status);
    if (!job.finished && !job.outputExisted) ::unlink(job.output.c_str());
    // Its record as well: the report names every input that finished.
    if (job.finished) finished(job);
  }
  // Read after the wait, since a further signal replaces the pending number.
  const int sig = interrupt.Pending();
  size_t converted = 0;
  for (size_t i = 0; i < jobs.size(); ++i) {
    // Ended by the signal before the batch saw it: unfinished as well.
    Job& job = jobs[i];
    // The main loop may have collected a worker killed by this signal before it looked at Pending,
    // and so marked it finished. Jobs below reported have had their line printed and are left
    // alone.
    if (i >= reported && job.finished && WIFSIGNALED(job.status) && WTERMSIG(job.status) == sig) {
      job.finished = false;
      if (!job.outputExisted) ::unlink(job.output.c_str());
    }
    // Counts over all jobs, those printed earlier included, while only the lines still owed are
    // printed.
    if (jobs[i].finished && jobs[i].ok && !jobs[i].skipped) ++converted;
    if (i >= reported && jobs[i].finished) Report(jobs[i]);
  }
  std::fprintf(stderr, "lumatra-cli: stopped by signal %d (%s): %zu of %zu files converted\n", sig, strsignal(sig),
               converted, jobs.size());
  std::fflush(stderr);
  interrupt.ExitBySignal();
}

}  // namespace

// Plans, shares out the CPUs, checks the folder and opens the report before the first child
// exists, so the early returns have nothing to wait for. A dry run returns ahead of the folder
// check and therefore works without the output folder.
int ConvertMany(const CliOptions& options) {
  std::vector<BatchEntry> entries;
  if (const int status = PlanBatch(options, entries); status != kExitDone) return status;
  const BatchShares shares = ShareCpus(options, entries);
  if (options.dryRun) return ListBatch(options, entries, shares);
  if (!CheckOutDir(options.outDir)) return kExitOutputFailed;
  BatchReport report;
  if (std::string error; !options.report.empty() && !report.Open(options.report, error)) {
    std::fprintf(stderr, "lumatra-cli: cannot write the report '%s': %s\n", options.report.c_str(), error.c_str());
    return kExitOutputFailed;
  }

  // Filled here and not resized afterwards: the loop below holds references into the vector and
  // gets a job's index from its address.
  std::vector<Job> jobs;
  for (BatchEntry& entry : entries) {
    Job job;
    job.input = std::move(entry.input);
    job.output = std::move(entry.output);
    job.skipped = entry.outputExists;
    jobs.push_back(std::move(job));
  }
  const size_t parallel = shares.parallel;
  const int threads = shares.threads;

  Progress progress(jobs.size(), options.quiet);
  CBatchInterrupt interrupt;
  std::map<pid_t, size_t> running;
  // next is the first job not yet taken up and reported the first whose line is not out, so
  // reported never passes next. The jobs between them are running or have finished out of turn.
  size_t next = 0, done = 0, failed = 0, skipped = 0, reported = 0;
  bool inputFailed = false, outputFailed = false;
  // Every input's record goes out the moment it is known, whatever order they finish in.
  const std::function<void(Job&)> finish = [&](Job& job) {
    job.finished = true;
    ++done;
    if (job.skipped) {
      ++skipped;
    } else if (!job.ok) {
      ++failed;
      (job.failure == kExitInputFailed ? inputFailed : outputFailed) = true;
    }
    // A record that cannot be written does not stop the batch, but makes its final status that of
    // a failed output.
    if (!report.Write(RecordOf(job, options))) outputFailed = true;
  };
  // Has to run before finish, which reads the ok, failure and milliseconds set here.
  const auto collect = [&](Job& job, int status) {
    job.status = status;
    job.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    job.failure = FailureOf(status);
    job.milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - job.started).count();
  };
  while (reported < jobs.size()) {
    if (interrupt.Pending()) {
      progress.Clear();
      FinishInterrupted(jobs, running, reported, interrupt, [&](Job& job) {
        collect(job, job.status);
        finish(job);
      });
    }
    // With room for 4 and 10 jobs to convert, 4 start at once and then one for each that ends.
    // Skipped jobs and those that cannot start never enter running, so they take no place. Pending
    // is tested on each turn so that a signal stops new starts at once.
    while (running.size() < parallel && next < jobs.size() && !interrupt.Pending()) {
      Job& job = jobs[next++];
      if (job.skipped) {
        job.ok = true;
        finish(job);
        continue;
      }
      job.started = std::chrono::steady_clock::now();
      if (std::string error; !MakeOutputFolder(job.output, error)) {
        job.messages = "lumatra-cli: '" + job.output + "' not written: " + error + "\n";
        job.failure = kExitOutputFailed;
        finish(job);
        continue;
      }
      job.log = std::tmpfile();
      struct stat existing {};
      // Looked up before the fork, because afterwards the child may already have made the file.
      // lstat also counts a link whose target is missing as existing.
      job.outputExisted = ::lstat(job.output.c_str(), &existing) == 0;
      // Text still buffered at the fork would be copied into the child, whose own flush would then
      // write it into the job's log.
      std::fflush(stdout);
      std::fflush(stderr);
      // Signals are held back from before the fork until Started has noted the pid; one arriving
      // in between would otherwise miss the new worker.
      interrupt.BeginFork();
      // Without a log file no fork is tried, and the job takes the same path as a failed fork.
      const pid_t pid = job.log ? ::fork() : -1;
      if (pid == 0) {
        interrupt.InWorker();
        // Does not return, so the child never gets into the batch's loop.
        RunChild(job, options, threads);
      }
      interrupt.Started(pid);
      interrupt.EndFork();
      if (pid < 0) {
        job.messages = "lumatra-cli: '" + job.input + "': cannot start a conversion: " + std::strerror(errno) + "\n";
        if (job.log) std::fclose(job.log);
        job.log = nullptr;
        job.failure = kExitOutputFailed;
        finish(job);
      } else {
        running.emplace(pid, static_cast<size_t>(&job - jobs.data()));
      }
    }
    // Results go out in input order: each as soon as every one before it is out.
    if (reported < jobs.size() && jobs[reported].finished) {
      progress.Clear();
      while (reported < jobs.size() && jobs[reported].finished) Report(jobs[reported++]);
      // Back to the loop's condition instead of on to the wait: the line just printed may have
      // been the last, with no child left.
      continue;
    }
    progress.Show(done, failed, running.size());
    // Reached with no child only when a signal kept the next job from starting. There is nothing
    // to wait for, and the top of the loop deals with the signal.
    if (running.empty()) continue;

    int status = 0;
    const pid_t pid = ::waitpid(-1, &status, 0);
    if (pid < 0) {
      // The usual way a signal ends the wait; the next turn sees it as pending.
      if (errno == EINTR) continue;
      break;
    }
    const auto it = running.find(pid);
    if (it == running.end()) continue;
    interrupt.Ended(pid);
    Job& job = jobs[it->second];
    running.erase(it);
    collect(job, status);
    // Read only now that the child has ended and its output is complete.
    job.messages = ReadAll(job.log);
    std::fclose(job.log);
    job.log = nullptr;
    finish(job);
  }
  progress.Clear();

  if (!report.WriteError().empty()) {
    std::fprintf(stderr, "lumatra-cli: the report '%s' is incomplete: %s\n", options.report.c_str(),
                 report.WriteError().c_str());
  }
  // A lost report record sets outputFailed too, so a batch without a failed job can still end with
  // an error status.
  if (failed == 0 && !outputFailed) {
    if (!options.quiet) {
      std::fprintf(stderr, "lumatra-cli: %s\n", Summary(jobs.size(), skipped, failed, options).c_str());
    }
    return kExitDone;
  }
  std::fprintf(stderr, "lumatra-cli: %s\n", Summary(jobs.size(), skipped, failed, options).c_str());
  // One failed output among many failed inputs is enough for the output status.
  return outputFailed ? kExitOutputFailed : inputFailed ? kExitInputFailed : kExitDone;
}
