#include "OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <random>

#include "platform/PathParts.h"
#include "platform/SaveRoads.h"
#include "platform/SaveTarget.h"
#include "platform/TempFileRegistry.h"
#include "platform/WriteAll.h"

namespace velquin {

namespace {

// A name no other writer in this or another process picks: random bits, the process id and a
// per-process counter. Creation (O_EXCL, or the link) settles any clash that remains.
std::string FreshName(const std::string& target) {
  static std::atomic<std::uint32_t> counter{0};
  std::random_device device;
  const std::uint64_t bits = (std::uint64_t{device()} << 32) ^ device();
  char name[64];
  std::snprintf(name, sizeof name, "/.velquin-%ld-%u-%016llx.part", static_cast<long>(getpid()), counter.fetch_add(1),
                static_cast<unsigned long long>(bits));
  return FolderOf(target) + name;
}

}  // namespace

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Open(const std::string& target) {
  Discard();
  if (target.empty() || target.back() == '/') return false;
  SaveTarget resolved;
  if (ResolveSaveTarget(target, resolved) != 0) return false;
  m_target = resolved.path;
  switch (resolved.kind) {
    case SaveTarget::Kind::inPlace:
      // Opened at the commit only: a FIFO's reader sees nothing before the file is whole.
      m_fd = saveroads::StagingFile();
      if (m_fd >= 0) m_road = Road::copyOut;
      return m_fd >= 0;
    case SaveTarget::Kind::create:
      m_road = Road::create;
      if (OpenNewFile()) return true;
      Discard();
      return false;
    case SaveTarget::Kind::replace:
      break;
  }
  if (resolved.st.st_nlink > 1) return OpenStaged();
  m_road = Road::replace;
  if (!OpenNewFile()) {
    const bool refused = saveroads::FolderRefuses(errno);
    Discard();
    m_target = resolved.path;
    return refused && OpenStaged();
  }
  if (saveroads::TakeOver(m_fd, m_target, resolved.st) != 0) {
    Discard();
    m_target = resolved.path;
    return OpenStaged();
  }
  return true;
}

// An unnamed file in the target's folder, else a named temporary beside the target.
bool OutputFile::OpenNewFile() {
  if (::access("/proc/self/fd", X_OK) == 0) {
    m_fd = ::open(FolderOf(m_target).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (m_fd >= 0) return true;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
  }
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string temp = FreshName(m_target);
    const int slot = tempfiles::Register(temp.c_str());
    m_fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (m_fd >= 0) {
      m_temp = std::move(temp);
      m_tempSlot = slot;
      return true;
    }
    const int e = errno;
    tempfiles::Unregister(slot);
    errno = e;
    if (e != EEXIST) return false;
  }
  return false;
}

bool OutputFile::OpenStaged() {
  m_targetFd = ::open(m_target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (m_targetFd >= 0) m_fd = saveroads::StagingFile();
  if (m_fd < 0) {
    Discard();
    return false;
  }
  m_road = Road::rewrite;
  return true;
}

// A whole decoded bitmap goes in pieces (WriteAll.h): one system call for it took ten times as
// long after an idle spell.
bool OutputFile::Write(const void* data, std::size_t size) { return m_fd >= 0 && WriteAll(m_fd, data, size); }

bool OutputFile::Seek(long long offset) {
  return m_fd >= 0 && offset >= 0 && ::lseek(m_fd, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

long long OutputFile::Skip(long long delta) {
  if (m_fd < 0) return -1;
  return ::lseek(m_fd, static_cast<off_t>(delta), SEEK_CUR);
}

// Following the /proc link reaches the open file itself. linkat fails if name exists, so it never
// overwrites.
bool OutputFile::LinkAs(const std::string& name) const {
  char proc[64];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", m_fd);
  return ::linkat(AT_FDCWD, proc, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// The new file under the target's name: a rename, from the named temporary or from a fresh name
// the unnamed file is linked under first.
bool OutputFile::RenameOver() {
  if (m_temp.empty()) {
    m_temp = FreshName(m_target);
    m_tempSlot = tempfiles::Register(m_temp.c_str());
    if (!LinkAs(m_temp)) return false;
  }
  if (::rename(m_temp.c_str(), m_target.c_str()) == 0) {
    tempfiles::Unregister(m_tempSlot);
    m_tempSlot = -1;
    m_temp.clear();
    saveroads::SyncFolderOf(m_target);
    return true;
  }
  // A folder that took the new file but refuses the rename (sticky, another user's).
  if (!saveroads::FolderRefuses(errno)) return false;
  m_targetFd = ::open(m_target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  return m_targetFd >= 0 && RewriteTarget();
}

bool OutputFile::RewriteTarget() {
  const bool ok = saveroads::Rewrite(m_targetFd, m_fd) == 0;
  const bool closed = ::close(m_targetFd) == 0;
  m_targetFd = -1;
  return ok && closed;
}

// Only a replaced file is synced: the old one must survive a power cut; a new file has nothing
// to lose.
bool OutputFile::Commit() {
  if (m_fd < 0) return false;
  bool ok = true;
  switch (m_road) {
    case Road::none:
      ok = false;
      break;
    case Road::copyOut: {
      const int out = ::open(m_target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
      ok = out >= 0 && ::lseek(m_fd, 0, SEEK_SET) == 0 && saveroads::CopyAll(m_fd, out) == 0;
      if (out >= 0 && ::close(out) != 0) ok = false;
      break;
    }
    case Road::rewrite:
      ok = RewriteTarget();
      break;
    case Road::create:
      // Unnamed: linked in directly, else (made meanwhile) renamed over as any existing file.
      ok = !m_temp.empty() || LinkAs(m_target) || RenameOver();
      if (ok && !m_temp.empty()) ok = RenameOver();
      break;
    case Road::replace:
      ok = (::fsync(m_fd) == 0 || errno == EINVAL) && RenameOver();
      break;
  }
  if (::close(m_fd) != 0) ok = false;
  m_fd = -1;
  Discard();
  return ok;
}

void OutputFile::Discard() {
  if (m_fd >= 0) {
    ::close(m_fd);
    m_fd = -1;
  }
  if (m_targetFd >= 0) {
    ::close(m_targetFd);
    m_targetFd = -1;
  }
  if (!m_temp.empty()) {
    ::unlink(m_temp.c_str());
    m_temp.clear();
  }
  tempfiles::Unregister(m_tempSlot);
  m_tempSlot = -1;
  m_road = Road::none;
}

}  // namespace velquin
