#include "File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::atomic<FileFaultInjector*> g_faults{nullptr};

CFileException::Cause CauseOf(int osError) {
  switch (osError) {
    case ENOENT: return CFileException::fileNotFound;
    case ENAMETOOLONG:
    case ENOTDIR: return CFileException::badPath;
    case EACCES:
    case EPERM:
    case EROFS: return CFileException::accessDenied;
    case ENOSPC:
    case EDQUOT: return CFileException::diskFull;
    case EIO: return CFileException::hardIO;
    default: return CFileException::genericException;
  }
}

// The file a commit must replace: a symbolic link's destination, so the link survives.
std::string ResolveTarget(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* real = realpath(path.c_str(), nullptr)) {
      std::string resolved(real);
      std::free(real);
      return resolved;
    }
  }
  return path;
}

mode_t CurrentUmask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

}  // namespace

std::string CFileException::Describe() const {
  return m_strFileName + ": " + std::strerror(m_lOsError);
}

FileFaultInjector* SetFileFaultInjector(FileFaultInjector* injector) { return g_faults.exchange(injector); }
FileFaultInjector* GetFileFaultInjector() { return g_faults.load(); }

CFile::~CFile() { Abort(); }

BOOL CFile::Open(const char* path, UINT flags, CFileException* error) {
  Abort();
  m_strPath = path ? path : "";
  m_nWritten = 0;
  auto fail = [&](int osError) {
    if (error) *error = CFileException(CauseOf(osError), osError, m_strPath);
    return FALSE;
  };
  if (!path || !*path) return fail(ENOENT);
  if (FileFaultInjector* faults = g_faults.load()) {
    if (int e = faults->BeforeOpen(m_strPath, flags)) return fail(e);
  }

  const bool writing = (flags & (modeWrite | modeReadWrite)) != 0;
  if (!writing) {
    m_fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) return fail(errno);
    struct stat st {};
    if (fstat(m_fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      Abort();
      return fail(EISDIR);
    }
    return TRUE;
  }
  if (!(flags & modeCreate)) return fail(EINVAL);  // only whole-file writes are offered

  m_strTarget = ResolveTarget(m_strPath);
  struct stat st {};
  const bool exists = ::stat(m_strTarget.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return fail(EISDIR);
  if (exists && access(m_strTarget.c_str(), W_OK) != 0) return fail(errno);

  const auto slash = m_strTarget.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : m_strTarget.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? m_strTarget : m_strTarget.substr(slash + 1);
  std::string pattern = folder + "." + name.substr(0, 64) + ".tmp-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  m_fd = mkostemp(buffer.data(), O_CLOEXEC);
  if (m_fd < 0) return fail(errno);
  m_strTempPath = buffer.data();
  // An existing file keeps its permission bits; a new one gets what open() would have given it.
  const mode_t mode = exists ? (st.st_mode & 07777) : (0666 & ~CurrentUmask());
  if (fchmod(m_fd, mode) != 0) {
    const int e = errno;
    Abort();
    return fail(e);
  }
  m_bWriting = true;
  return TRUE;
}

UINT CFile::Read(void* buffer, UINT count) {
  if (m_fd < 0) Throw(EBADF);
  auto* out = static_cast<char*>(buffer);
  UINT done = 0;
  while (done < count) {
    const ssize_t n = ::read(m_fd, out + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      Throw(errno);
    }
    if (n == 0) break;
    done += static_cast<UINT>(n);
  }
  return done;
}

void CFile::Write(const void* buffer, UINT count) {
  if (m_fd < 0 || !m_bWriting) Throw(EBADF);
  if (FileFaultInjector* faults = g_faults.load()) {
    if (int e = faults->BeforeWrite(m_strPath, m_nWritten, count)) Throw(e);
  }
  const auto* in = static_cast<const char*>(buffer);
  UINT done = 0;
  while (done < count) {
    const ssize_t n = ::write(m_fd, in + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      Throw(errno);
    }
    done += static_cast<UINT>(n);
  }
  m_nWritten += count;
}

std::uint64_t CFile::GetLength() const {
  struct stat st {};
  if (m_fd < 0 || fstat(m_fd, &st) != 0) return 0;
  return static_cast<std::uint64_t>(st.st_size);
}

void CFile::Close() {
  if (m_fd < 0) return;
  if (!m_bWriting) {
    ::close(m_fd);
    m_fd = -1;
    return;
  }
  int e = 0;
  if (FileFaultInjector* faults = g_faults.load()) e = faults->BeforeCommit(m_strPath);
  if (!e && fsync(m_fd) != 0 && errno != EINVAL) e = errno;
  if (::close(m_fd) != 0 && !e) e = errno;
  m_fd = -1;
  if (!e && std::rename(m_strTempPath.c_str(), m_strTarget.c_str()) != 0) e = errno;
  if (e) {
    Abort();
    Throw(e);
  }
  m_bWriting = false;
  m_strTempPath.clear();
}

void CFile::Abort() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  if (m_bWriting && !m_strTempPath.empty()) ::unlink(m_strTempPath.c_str());
  m_bWriting = false;
  m_strTempPath.clear();
}

void CFile::Remove(const char* path) {
  if (::unlink(path) != 0) throw new CFileException(CauseOf(errno), errno, path ? path : "");
}

void CFile::Throw(int osError) { throw new CFileException(CauseOf(osError), osError, m_strPath); }

bool ReadWholeFile(const char* path, std::string& contents) {
  CFile file;
  if (!file.Open(path, CFile::modeRead | CFile::typeBinary)) return false;
  try {
    const std::uint64_t length = file.GetLength();
    if (length > UINT_MAX) return false;
    std::string data(static_cast<std::size_t>(length), '\0');
    if (file.Read(data.data(), static_cast<UINT>(length)) != length) return false;
    contents.swap(data);
  } catch (CFileException* e) {
    e->Delete();
    return false;
  }
  file.Close();
  return true;
}

bool WriteWholeFile(const char* path, const void* data, std::size_t size) {
  CFile file;
  if (!file.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary)) return false;
  try {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
      const UINT chunk = size > (1u << 30) ? (1u << 30) : static_cast<UINT>(size);
      file.Write(bytes, chunk);
      bytes += chunk;
      size -= chunk;
    }
    file.Close();
  } catch (CFileException* e) {
    e->Delete();
    return false;  // the destructor removes the temporary file
  }
  return true;
}
