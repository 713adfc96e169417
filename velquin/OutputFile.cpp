/*
 * Builds an output out of sight and gives it the target's name only at the end, except for devices
 * and FIFOs, which receive bytes directly. Open resolves the target and obtains m_fd; Write, Seek
 * and Skip act on that descriptor; Commit links or renames the result. A negative m_fd means
 * nothing is open, and a non-empty m_temp names a file that Discard must unlink.
 */
#include "OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace velquin {

namespace {

constexpr int kMaxLinks = 40;  // as the kernel's MAXSYMLINKS

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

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

// Decides how Open and Commit treat the target; only replace carries the old file's permission
// bits along.
enum class Kind { refused, create, replace, inPlace };

// Follows links to the name the output must end under.
Kind Resolve(const std::string& named, std::string& path, mode_t& mode) {
  path = named;
  for (int links = 0; links <= kMaxLinks; ++links) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode) || ::access(path.c_str(), W_OK) != 0) return Kind::refused;
      if (!S_ISREG(st.st_mode)) return Kind::inPlace;
      // A rename replaces the name itself, so links are resolved first; otherwise the link would
      // be lost and its file left unchanged.
      if (char* real = ::realpath(path.c_str(), nullptr)) {
        path = real;
        std::free(real);
      }
      mode = st.st_mode & 07777;
      return Kind::replace;
    }
    if (errno != ENOENT) return Kind::refused;  // ELOOP among others
    struct stat lst {};
    // stat reports ENOENT for a missing name and for a dangling link alike; lstat tells them
    // apart.
    if (::lstat(path.c_str(), &lst) != 0 || !S_ISLNK(lst.st_mode)) return Kind::create;
    char destination[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), destination, sizeof destination);
    // readlink cuts long text silently, so a full buffer counts as truncated.
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof destination) return Kind::refused;
    const std::string next(destination, static_cast<std::size_t>(n));
    // A relative link counts from its own folder: /a/b pointing to c.jp2 gives /a/c.jp2.
    path = !next.empty() && next[0] == '/' ? next : FolderOf(path) + "/" + next;
  }
  return Kind::refused;
}

}  // namespace

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Open(const std::string& target) {
  Discard();
  if (target.empty() || target.back() == '/') return false;
  mode_t mode = 0;
  const Kind kind = Resolve(target, m_target, mode);
  if (kind == Kind::refused) return false;
  if (kind == Kind::inPlace) {
    m_fd = ::open(m_target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
    m_bInPlace = m_fd >= 0;
    return m_bInPlace;
  }
  m_bReplacing = kind == Kind::replace;
  // LinkAs names an unnamed file through /proc, so without it a named temporary is used from the
  // start.
  if (::access("/proc/self/fd", X_OK) == 0) {
    m_fd = ::open(FolderOf(m_target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  }
  // Reached with m_fd still negative when no unnamed file was made; only a name clash is retried.
  for (int attempt = 0; m_fd < 0 && attempt < 16; ++attempt) {
    std::string temp = FreshName(m_target);
    m_fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (m_fd >= 0) m_temp = std::move(temp);
    if (m_fd < 0 && errno != EEXIST) return false;
  }
  // The umask trims the mode given at creation, so the old bits are set explicitly.
  if (m_fd < 0 || (m_bReplacing && ::fchmod(m_fd, mode) != 0)) {
    Discard();
    return false;
  }
  return true;
}

bool OutputFile::Write(const void* data, std::size_t size) {
  if (m_fd < 0) return false;
  const auto* bytes = static_cast<const unsigned char*>(data);
  // write may take only part of the data; the loop continues with the rest.
  while (size > 0) {
    const ssize_t n = ::write(m_fd, bytes, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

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

// Only a replaced file is synced: the old one must survive a power cut; a new file has nothing
// to lose.
bool OutputFile::Commit() {
  if (m_fd < 0) return false;
  bool ok = true;
  if (m_bInPlace) {
    ok = ::close(m_fd) == 0;
    m_fd = -1;
    return ok;
  }
  // EINVAL means the file does not support syncing, which is tolerated.
  if (m_bReplacing) ok = ::fsync(m_fd) == 0 || errno == EINVAL;
  if (ok && m_temp.empty()) {
    // Unnamed: linked in directly, or under a fresh name that the rename then moves over.
    if (!m_bReplacing && LinkAs(m_target)) {
      m_temp.clear();
    } else {
      // Also reached when the direct link fails, for instance because the target appeared since
      // Open.
      m_temp = FreshName(m_target);
      ok = LinkAs(m_temp);
      // Nothing was created under this name, so Discard must not unlink it.
      if (!ok) m_temp.clear();
    }
  }
  // Closed before the rename because close can still report a write error, which must keep the old
  // file in place.
  if (::close(m_fd) != 0) ok = false;
  m_fd = -1;
  if (ok && !m_temp.empty()) ok = ::rename(m_temp.c_str(), m_target.c_str()) == 0;
  // The temporary name is gone after the rename; on failure it stays set so that Discard removes
  // it.
  if (ok) m_temp.clear();
  Discard();
  return ok;
}

// Harmless to repeat: each resource is marked released once freed.
void OutputFile::Discard() {
  if (m_fd >= 0) {
    ::close(m_fd);
    m_fd = -1;
  }
  if (!m_temp.empty()) {
    ::unlink(m_temp.c_str());
    m_temp.clear();
  }
  m_bInPlace = false;
  m_bReplacing = false;
}

}  // namespace velquin
