/*
 * Builds BMP files in memory and gives save tests ways to make writes fail. The BMP makers fill
 * rows from a seeded generator and hand them to one routine that adds headers and colour table.
 * FaultPlan answers the file layer's queries before open, write and commit with an error or 0,
 * counting the errors. The two resource limits differ in reach: the memory limit lives in a forked
 * child, the file-size limit in the calling process until its scope ends.
 */
#include "ReliabilitySupport.h"

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fstream>

#include "platform/DibStride.h"
#include "platform/WriteAll.h"

namespace reliability {

const std::string kCli = LUMATRA_CLI;

namespace {

void Put16(std::string& s, unsigned v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& s, std::uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

std::string BmpFile(int width, int height, unsigned bitCount, const std::vector<std::uint32_t>& colours,
                    const std::string& rows) {
  std::string file = "BM";
  // Pixels follow the 14-byte file header, the 40-byte info header and 4 bytes per colour: two
  // colours give 54 + 8 = 62.
  const auto offBits = static_cast<std::uint32_t>(54 + 4 * colours.size());
  Put32(file, static_cast<std::uint32_t>(offBits + rows.size()));
  Put32(file, 0);
  Put32(file, offBits);
  Put32(file, 40);
  Put32(file, static_cast<std::uint32_t>(width));
  Put32(file, static_cast<std::uint32_t>(height));
  Put16(file, 1);
  Put16(file, bitCount);
  for (int i = 0; i < 6; ++i) Put32(file, 0);
  for (std::uint32_t c : colours) Put32(file, c);
  return file + rows;
}

// Returns the upper 16 bits because the low bits of such a generator repeat quickly. State 7
// becomes 3429651764, which gives 52332; callers keep the low byte, 108.
unsigned Next(unsigned& state) {
  state = state * 1103515245u + 12345u;
  return state >> 16;
}

}  // namespace

std::string MakeBmp24(int width, int height, unsigned seed) {
  const auto stride = static_cast<int>(DibRowStride(width, 24));
  std::string rows(static_cast<std::size_t>(stride) * height, '\0');
  // Only 3 * width bytes per row are filled, so the padding up to the stride stays zero.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < 3 * width; ++x) rows[static_cast<std::size_t>(y) * stride + x] = static_cast<char>(Next(seed));
  return BmpFile(width, height, 24, {}, rows);
}

std::string MakeBmp1(int width, int height, unsigned seed) {
  const auto stride = static_cast<int>(DibRowStride(width, 1));
  std::string rows(static_cast<std::size_t>(stride) * height, '\0');
  for (char& c : rows) c = static_cast<char>(Next(seed));
  return BmpFile(width, height, 1, {0x00E01020u, 0x0020C0F0u}, rows);
}

std::vector<std::string> ListFolder(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
        names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
  }
  // readdir promises no order; sorting lets callers compare with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

bool RunningAsRoot() { return ::geteuid() == 0; }

bool AddressSanitized() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

ChildOutcome RunWithMemoryLimit(std::string (*body)(const std::string&), const std::string& argument,
                                std::uint64_t headroom, unsigned seconds) {
  ChildOutcome outcome;
  std::uint64_t pages = 0;
  // The first field of statm is the total virtual size in pages, the same quantity RLIMIT_AS
  // bounds.
  std::ifstream("/proc/self/statm") >> pages;
  const std::uint64_t now = pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  int fds[2];
  if (::pipe(fds) != 0) {
    outcome.result = "no pipe";
    return outcome;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(now + headroom);
    ::setrlimit(RLIMIT_AS, &limit);
    ::alarm(seconds);
    const std::string result = body(argument);
    // _exit skips the exit handlers and stdio buffers inherited from the parent, which would
    // otherwise run or be flushed twice.
    WriteAll(fds[1], result.data(), result.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    outcome.result = "no child";
    return outcome;
  }
  // Drain the pipe before waitpid: a child with a result larger than the pipe holds would block in
  // write while the parent waited. End of file arrives only once the parent's own write end is
  // closed too.
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) outcome.result.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    outcome.finished = true;
  } else if (WIFSIGNALED(status)) {
    // Replaces any partial output already read.
    outcome.result = WTERMSIG(status) == SIGALRM ? "still running after the time allowed"
                                                 : "killed by signal " + std::to_string(WTERMSIG(status));
  } else {
    outcome.result = "exited with status " + std::to_string(WEXITSTATUS(status));
  }
  return outcome;
}

int FaultPlan::BeforeOpen(const std::string&, UINT flags) {
  if (m_where != Where::open || !(flags & (CFile::modeWrite | CFile::modeReadWrite))) return 0;
  ++m_nFired;
  return m_error;
}

int FaultPlan::BeforeWrite(const std::string&, std::uint64_t offset, std::size_t) {
  // Chosen by offset, not by call count: a file written in one call at offset 0 never meets
  // laterWrite, so Fired() stays 0.
  const bool hit = m_where == Where::anyWrite || (m_where == Where::firstWrite && offset == 0) ||
                   (m_where == Where::laterWrite && offset > 0);
  if (!hit) return 0;
  ++m_nFired;
  return m_error;
}

int FaultPlan::BeforeCommit(const std::string&) {
  if (m_where != Where::commit) return 0;
  ++m_nFired;
  return m_error;
}

ScopedFileSizeLimit::ScopedFileSizeLimit(std::uint64_t bytes) {
  // Ignored before the limit drops, since the default action of SIGXFSZ ends the process instead
  // of letting write return EFBIG.
  m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  ::getrlimit(RLIMIT_FSIZE, &m_previous);
  // The hard limit stays as it was, so the destructor can raise the soft one again without
  // privileges.
  rlimit lowered = m_previous;
  lowered.rlim_cur = static_cast<rlim_t>(bytes);
  ::setrlimit(RLIMIT_FSIZE, &lowered);
}

ScopedFileSizeLimit::~ScopedFileSizeLimit() {
  ::setrlimit(RLIMIT_FSIZE, &m_previous);
  std::signal(SIGXFSZ, m_previousHandler);
}

}  // namespace reliability
