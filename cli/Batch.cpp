#include "cli/Batch.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "cli/Convert.h"

namespace {

struct Job {
  std::string input, output;
  std::FILE* out = nullptr;  // the child's standard output and error, kept in anonymous files
  std::FILE* err = nullptr;
  pid_t pid = -1;
  bool ok = false;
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
  Progress(size_t total) : m_total(total), m_bTerminal(::isatty(STDERR_FILENO) == 1) {}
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

}  // namespace

int ConvertMany(const CliOptions& options) {
  struct stat dirState {};
  if (::stat(options.outDir.c_str(), &dirState) != 0) {
    std::fprintf(stderr, "lumatra-cli: cannot write to '%s': %s\n", options.outDir.c_str(), std::strerror(errno));
    return 1;
  }
  if (!S_ISDIR(dirState.st_mode)) {
    std::fprintf(stderr, "lumatra-cli: cannot write to '%s': not a folder\n", options.outDir.c_str());
    return 1;
  }
  if (::access(options.outDir.c_str(), W_OK | X_OK) != 0) {
    std::fprintf(stderr, "lumatra-cli: cannot write to '%s': %s\n", options.outDir.c_str(), std::strerror(errno));
    return 1;
  }

  std::vector<Job> jobs;
  std::map<std::string, std::string> outputs;  // output -> the input that makes it
  for (const std::string& input : options.inputs) {
    Job job;
    job.input = input;
    job.output = OutputName(input, options.outDir, options.toExt);
    if (const auto [it, inserted] = outputs.emplace(job.output, input); !inserted) {
      std::fprintf(stderr, "lumatra-cli: '%s' and '%s' would both be written to '%s'\n", it->second.c_str(),
                   input.c_str(), job.output.c_str());
      return 2;
    }
    jobs.push_back(std::move(job));
  }

  size_t parallel = options.jobs > 0 ? static_cast<size_t>(options.jobs) : std::thread::hardware_concurrency();
  if (parallel == 0) parallel = 1;

  Progress progress(jobs.size());
  std::map<pid_t, size_t> running;
  size_t next = 0, done = 0, failed = 0;
  while (done < jobs.size()) {
    while (running.size() < parallel && next < jobs.size()) {
      Job& job = jobs[next];
      job.out = std::tmpfile();
      job.err = std::tmpfile();
      std::fflush(stdout);
      std::fflush(stderr);
      const pid_t pid = (job.out && job.err) ? ::fork() : -1;
      if (pid == 0) {
        ::dup2(::fileno(job.out), STDOUT_FILENO);
        ::dup2(::fileno(job.err), STDERR_FILENO);
        ConvertRequest request{job.input, job.output, options.jpegLib, options.quality, options.ratio};
        const int status = ConvertOne(request);
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(status);
      }
      if (pid < 0) {
        progress.Clear();
        std::fprintf(stderr, "lumatra-cli: '%s': cannot start a conversion: %s\n", job.input.c_str(),
                     std::strerror(errno));
        ++done;
        ++failed;
      } else {
        job.pid = pid;
        running.emplace(pid, next);
      }
      ++next;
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
    Job& job = jobs[it->second];
    running.erase(it);
    ++done;
    job.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!job.ok) ++failed;

    progress.Clear();
    const std::string out = ReadAll(job.out);
    const std::string err = ReadAll(job.err);
    std::printf("%s -> %s%s\n", job.input.c_str(), job.output.c_str(), job.ok ? "" : ": failed");
    size_t start = 0;
    while (start < out.size()) {
      const size_t end = out.find('\n', start);
      const std::string line = out.substr(start, end == std::string::npos ? std::string::npos : end - start);
      std::printf("  %s\n", line.c_str());
      start = end == std::string::npos ? out.size() : end + 1;
    }
    std::fflush(stdout);
    std::fputs(err.c_str(), stderr);
    if (WIFSIGNALED(status)) {
      std::fprintf(stderr, "lumatra-cli: '%s': the conversion stopped on signal %d (%s)\n", job.input.c_str(),
                   WTERMSIG(status), strsignal(WTERMSIG(status)));
    }
    std::fclose(job.out);
    std::fclose(job.err);
    job.out = job.err = nullptr;
  }
  progress.Clear();

  if (failed == 0) {
    std::fprintf(stderr, "lumatra-cli: %zu of %zu files converted\n", jobs.size(), jobs.size());
    return 0;
  }
  std::fprintf(stderr, "lumatra-cli: %zu of %zu files converted, %zu failed\n", jobs.size() - failed, jobs.size(),
               failed);
  return 1;
}
