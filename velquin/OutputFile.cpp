#include "OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace velquin {

namespace {

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A name no other writer in this or another process picks: random bits, the process id and a
// per-process counter. Creation with O_EXCL settles any clash that remains.
std::string FreshName() {
  static std::atomic<std::uint32_t> counter{0};
  std::random_device device;
  const std::uint64_t bits = (std::uint64_t{device()} << 32) ^ device();
  char name[64];
  std::snprintf(name, sizeof name, ".velquin-%ld-%u-%016llx.part", static_cast<long>(getpid()), counter.fetch_add(1),
                static_cast<unsigned long long>(bits));
  return name;
}

// The file the rename must replace: a symbolic link's destination, so that the link survives.
std::string ResolveTarget(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      std::string resolved(real);
      std::free(real);
      return resolved;
    }
  }
  return path;
}

}  // namespace

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Open(const std::string& target) {
  Discard();
  if (target.empty() || target.back() == '/') return false;
  const std::string resolved = ResolveTarget(target);
  // An existing file is replaced only where it could be written in place, and keeps its
  // permission bits; a folder is never replaced.
  struct stat st {};
  const bool exists = ::stat(resolved.c_str(), &st) == 0;
  if (exists && (S_ISDIR(st.st_mode) || ::access(resolved.c_str(), W_OK) != 0)) return false;
  const std::string folder = FolderOf(resolved);
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string temp = folder + "/" + FreshName();
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      if (exists && ::fchmod(fd, st.st_mode & 07777) != 0) {
        ::close(fd);
        ::unlink(temp.c_str());
        return false;
      }
      m_fd = fd;
      m_target = resolved;
      m_temp = std::move(temp);
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

bool OutputFile::Write(const void* data, std::size_t size) {
  if (m_fd < 0) return false;
  const auto* bytes = static_cast<const unsigned char*>(data);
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

bool OutputFile::Commit() {
  if (m_fd < 0) return false;
  const bool synced = ::fsync(m_fd) == 0;
  const bool closed = ::close(m_fd) == 0;
  m_fd = -1;
  if (!synced || !closed || ::rename(m_temp.c_str(), m_target.c_str()) != 0) {
    ::unlink(m_temp.c_str());
    m_temp.clear();
    return false;
  }
  m_temp.clear();
  return true;
}

void OutputFile::Discard() {
  if (m_fd >= 0) {
    ::close(m_fd);
    m_fd = -1;
  }
  if (!m_temp.empty()) {
    ::unlink(m_temp.c_str());
    m_temp.clear();
  }
}

}  // namespace velquin
