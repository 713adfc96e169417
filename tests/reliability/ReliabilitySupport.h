// What the reliability tests share: small pictures made in memory, folder listings, a scripted
// file-fault plan for the file layer, and a per-process file-size limit that makes any writer
// (ours, the IJG library's, OpenJPEG's) run out of room part-way.
#pragma once

#include <sys/resource.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/File.h"

namespace reliability {

// The lumatra-cli that the tests start as a user starts it.
extern const std::string kCli;

// A 24-bit BMP file of pseudo-random pixels (the same for the same seed).
std::string MakeBmp24(int width, int height, unsigned seed);
// A 1-bit BMP file of pseudo-random pixels over a two-colour table: tiny as a BMP, large once
// coded in three colour components.
std::string MakeBmp1(int width, int height, unsigned seed);

// The names in a folder (without "." and ".."), sorted.
std::vector<std::string> ListFolder(const std::string& folder);

bool RunningAsRoot();

// True in builds with AddressSanitizer, whose shadow memory rules out address-space limits.
bool AddressSanitized();

// Runs body in a child process whose address space may grow by at most `headroom` bytes and
// which is stopped after `seconds`; gives what body returned, or why the child did not finish.
struct ChildOutcome {
  bool finished = false;  // body returned and the child exited normally
  std::string result;     // body's result, or a description of how the child ended
};
ChildOutcome RunWithMemoryLimit(std::string (*body)(const std::string&), const std::string& argument,
                                std::uint64_t headroom, unsigned seconds);

// Fails the file layer as the plan says, only for files opened for writing; counts what it did.
class FaultPlan : public FileFaultInjector {
 public:
  enum class Where { open, firstWrite, laterWrite, anyWrite, commit };
  FaultPlan(Where where, int error) : m_where(where), m_error(error) {}

  int BeforeOpen(const std::string& path, UINT flags) override;
  int BeforeWrite(const std::string& path, std::uint64_t offset, std::size_t count) override;
  int BeforeCommit(const std::string& path) override;

  int Fired() const { return m_nFired; }

 private:
  Where m_where;
  int m_error;
  int m_nFired = 0;
};

// Lowers the process's file-size limit (RLIMIT_FSIZE) for one scope: a write past `bytes` in any
// regular file fails with EFBIG, as on a full disk. SIGXFSZ is ignored meanwhile.
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(std::uint64_t bytes);
  ~ScopedFileSizeLimit();
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

 private:
  rlimit m_previous{};
  void (*m_previousHandler)(int) = nullptr;
};

}  // namespace reliability
