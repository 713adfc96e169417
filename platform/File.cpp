#include "platform/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <vector>

#include "platform/PathParts.h"
#include "platform/SaveRoads.h"
#include "platform/SaveTarget.h"
#include "platform/TempFileRegistry.h"
#include "platform/WriteAll.h"

namespace {

// Borrowed, not owned. Each hook returns 0 to go on or an errno value, which is then handled as if
// the system call of that step had failed.
std::atomic<FileFaultInjector*> g_faults{nullptr};
std::atomic<bool> g_unnamedAllowed{true};
// One record per thread, so a failure on one thread does not overwrite what another is about to
// report.
thread_local FileFailure t_lastFailure;

// A single read or write moves at most this much (WriteAll.h says why).
constexpr std::size_t kChunk = kIoPieceBytes;

// umask can't be read without being set, so it is set to 0 and put back at once.
mode_t CurrentUmask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// ".NAME.tmp-XXXXXX" beside path, for mkostemp.
std::string TemporaryPattern(const std::string& path) {
  return FolderPartOf(path) + "." + FileNameOf(path).substr(0, 64) + ".tmp-XXXXXX";
}

// A fresh ".NAME.tmp-" name that nothing has yet (the link that takes it settles a clash).
std::string TemporaryName(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  std::random_device random;
  std::string name = TemporaryPattern(path);
  // Drops the six X's; the tail that replaces them is 16 hex digits, of which the first four come
  // from a counter that tells apart names made in this process.
  name.resize(name.size() - 6);
  char tail[32];
  std::snprintf(tail, sizeof tail, "%04x%08x%04x", counter.fetch_add(1) & 0xFFFF, random(), random() & 0xFFFF);
  return name + tail;
}

// Linking an unnamed file takes /proc (any user) or AT_EMPTY_PATH (CAP_DAC_READ_SEARCH).
bool CanLinkUnnamed() { return ::access("/proc/self/fd", X_OK) == 0; }

// Returns 0 or the errno value. A link never overwrites, so a name already taken comes back as
// EEXIST, which the callers rely on.
int LinkFd(int fd, const std::string& name) {
  char proc[64];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
  // The /proc entry is itself a symbolic link; without AT_SYMLINK_FOLLOW the call would try to
  // link that entry and not the open file.
  if (::linkat(AT_FDCWD, proc, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  const int e = errno;
  if (e != ENOENT) return e;
  return ::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
}

}  // namespace

CString FileErrorText(int osError) {
  switch (osError) {
    case EFBIG:
      return "the file size limit was exceeded";
    case ENOMEM:
      return "not enough memory to hold the file";
    case EOVERFLOW:
      return "the file is too large for this program to read";
    // strerror(0) would report success in the middle of an error message.
    case 0:
      return "unknown error";
    default:
      return std::strerror(osError);
  }
}

CFileException::Cause CFileException::OsErrorToException(int osError) {
  switch (osError) {
    case ENOENT:
      return CFileException::fileNotFound;
    case ENAMETOOLONG:
    case ENOTDIR:
    case ELOOP:
      return CFileException::badPath;
    case EACCES:
    case EPERM:
    case EROFS:
      return CFileException::accessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return CFileException::diskFull;
    case EIO:
      return CFileException::hardIO;
    default:
      return CFileException::genericException;
  }
}

std::string CFileException::Describe() const { return m_strFileName + ": " + GetErrorText().str(); }

const FileFailure& GetLastFileFailure() { return t_lastFailure; }
void ClearLastFileFailure() { t_lastFailure = FileFailure(); }
void RecordFileFailure(const std::string& path, int osError) {
  // Copying the path can itself run out of memory; the error code is then still recorded, with an
  // empty path.
  try {
    t_lastFailure.path = path;
  } catch (const std::bad_alloc&) {
    t_lastFailure.path.clear();
  }
  t_lastFailure.osError = osError;
}

FileFaultInjector* SetFileFaultInjector(FileFaultInjector* injector) { return g_faults.exchange(injector); }
bool SetUnnamedFilesForTesting(bool allowed) { return g_unnamedAllowed.exchange(allowed); }

CFile::~CFile() { Abort(); }

BOOL CFile::Open(const char* path, UINT flags, CFileException* error) {
  Abort();
  m_strPath = path ? path : "";
  m_nWritten = 0;
  auto fail = [&](int osError) {
    RecordFileFailure(m_strPath, osError);
    if (error) *error = CFileException(CFileException::OsErrorToException(osError), osError, m_strPath);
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

  IgnoreFileSizeSignal();
  SaveTarget target;
  if (int e = ResolveSaveTarget(m_strPath, target)) return fail(e);
  m_strTarget = target.path;
  m_bReplacing = target.kind == SaveTarget::Kind::replace;

  if (target.kind == SaveTarget::Kind::inPlace) {
    m_fd = ::open(m_strTarget.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
    if (m_fd < 0) return fail(errno);
    m_writing = Writing::inPlace;
    return TRUE;
  }

  // Several links: a rename would leave the others with the old bytes.
  if (m_bReplacing && target.st.st_nlink > 1) return OpenStaged() ? TRUE : fail(errno);

  if (g_unnamedAllowed.load() && CanLinkUnnamed()) {
    // O_TMPFILE takes the mode as O_CREAT does, umask and default ACL applied. Readable, so
    // that a rename refused at the end can still be turned into a rewrite.
    m_fd = ::open(FolderOf(m_strTarget).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (m_fd < 0 && m_bReplacing && saveroads::FolderRefuses(errno)) return OpenStaged() ? TRUE : fail(errno);
    if (m_fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return fail(errno);
    if (m_fd >= 0) m_writing = Writing::unnamed;
  }
  if (m_fd < 0) {
    std::string pattern = TemporaryPattern(m_strTarget);
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    m_fd = mkostemp(buffer.data(), O_CLOEXEC);
    if (m_fd < 0 && m_bReplacing && saveroads::FolderRefuses(errno)) return OpenStaged() ? TRUE : fail(errno);
    if (m_fd < 0) return fail(errno);
    m_strTempPath = buffer.data();
    m_nTempSlot = tempfiles::Register(m_strTempPath.c_str());
    m_writing = Writing::named;
    if (!m_bReplacing && fchmod(m_fd, 0666 & ~CurrentUmask()) != 0) {
      const int e = errno;
      Abort();
      return fail(e);
    }
  }
  // The new file takes over all the old one has, or the old one is rewritten in place.
  if (m_bReplacing && saveroads::TakeOver(m_fd, m_strTarget, target.st) != 0) {
    Abort();
    m_bReplacing = true;
    return OpenStaged() ? TRUE : fail(errno);
  }
  return TRUE;
}

// The rewrite road: the target is opened now (so that a refusal shows before any work), the
// output collects in a staging file and goes over the target at the commit.
bool CFile::OpenStaged() {
  m_nTargetFd = ::open(m_strTarget.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (m_nTargetFd < 0) return false;
  m_fd = saveroads::StagingFile();
  if (m_fd < 0) {
    const int e = errno;
    ::close(m_nTargetFd);
    m_nTargetFd = -1;
    errno = e;
    return false;
  }
  m_writing = Writing::staged;
  return true;
}

UINT CFile::Read(void* buffer, UINT count) {
  if (m_fd < 0) Throw(EBADF);
  auto* out = static_cast<char*>(buffer);
  UINT done = 0;
  // A read may return fewer bytes than asked, so the loop goes on until count is reached or the
  // file ends. A result below count therefore means end of file.
  while (done < count) {
    const std::size_t want = std::min<std::size_t>(count - done, kChunk);
    const ssize_t n = ::read(m_fd, out + done, want);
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
  if (m_fd < 0 || m_writing == Writing::no) Throw(EBADF);
  if (FileFaultInjector* faults = g_faults.load()) {
    if (int e = faults->BeforeWrite(m_strPath, m_nWritten, count)) Throw(e);
  }
  if (!WriteAll(m_fd, buffer, count)) Throw(errno);  // EFBIG past the size limit: SIGXFSZ is ignored
  m_nWritten += count;
}

bool CFile::CanWriteAt() const { return m_fd >= 0 && m_writing != Writing::no && m_writing != Writing::inPlace; }

void CFile::WriteAt(const void* buffer, std::size_t count, std::uint64_t offset) {
  if (!CanWriteAt()) Throw(EBADF);
  if (FileFaultInjector* faults = g_faults.load()) {
    if (int e = faults->BeforeWrite(m_strPath, offset, count)) Throw(e);
  }
  if (!WriteAllAt(m_fd, buffer, count, offset)) Throw(errno);
}

std::uint64_t CFile::GetLength() const {
  struct stat st {};
  // 0 stands for an empty file and also for no open file or a failed fstat.
  if (m_fd < 0 || fstat(m_fd, &st) != 0) return 0;
  return static_cast<std::uint64_t>(st.st_size);
}

void CFile::Close() {
  // A second Close, or one after Abort, does nothing.
  if (m_fd < 0) return;
  if (m_writing == Writing::no) {
    ::close(m_fd);
    m_fd = -1;
    return;
  }
  int e = 0;
  if (FileFaultInjector* faults = g_faults.load()) e = faults->BeforeCommit(m_strPath);
  if (!e) e = Commit();
  if (e) {
    // Abort comes before the throw, so the object holds no descriptor or temporary when the caller
    // catches.
    Abort();
    Throw(e);
  }
}

// Replacing an existing file syncs the new data first, so that a power cut leaves the old file
// or the new one, and the folder after the rename; a new file is not synced (there is nothing to
// lose), a device never.
int CFile::Commit() {
  int e = 0;
  switch (m_writing) {
    case Writing::no:
      return 0;
    case Writing::inPlace:
      e = ::close(m_fd) != 0 ? errno : 0;
      m_fd = -1;
      break;
    case Writing::staged:
      e = RewriteTarget(m_nTargetFd);
      if (::close(m_nTargetFd) != 0 && !e) e = errno;
      m_nTargetFd = -1;
      ::close(m_fd);
      m_fd = -1;
      break;
    case Writing::unnamed:
      e = m_bReplacing ? ReplaceWithUnnamed() : LinkUnnamed();
      if (!e) {
        e = ::close(m_fd) != 0 ? errno : 0;  // already in place: a late error is still reported
        m_fd = -1;
      }
      break;
    case Writing::named:
      if (m_bReplacing) e = Sync();
      if (!e && std::rename(m_strTempPath.c_str(), m_strTarget.c_str()) != 0) {
        e = errno;
        if (m_bReplacing && saveroads::FolderRefuses(e)) e = RewriteFromNewFile();
        if (!e) ::unlink(m_strTempPath.c_str());
      } else if (!e && m_bReplacing) {
        saveroads::SyncFolderOf(m_strTarget);
      }
      if (::close(m_fd) != 0 && !e) e = errno;
      m_fd = -1;
      if (e) return e;  // Abort removes the temporary
      tempfiles::Unregister(m_nTempSlot);
      m_nTempSlot = -1;
      m_strTempPath.clear();
      break;
  }
  if (!e) m_writing = Writing::no;
  return e;
}

int CFile::Sync() {
  if (FileFaultInjector* faults = g_faults.load()) {
    if (int e = faults->BeforeSync(m_strPath)) return e;
  }
  // Some file systems cannot sync; nothing is lost by going on there.
  return ::fsync(m_fd) != 0 && errno != EINVAL && errno != EROFS ? errno : 0;
}

// The staged or new file's bytes over the target, in place.
int CFile::RewriteTarget(int targetFd) {
  if (FileFaultInjector* faults = g_faults.load()) {
    if (int e = faults->BeforeSync(m_strPath)) return e;
  }
  return saveroads::Rewrite(targetFd, m_fd);
}

// A folder that let the new file be made but not renamed (sticky, another user's): the target
// is rewritten from the new file instead.
int CFile::RewriteFromNewFile() {
  const int targetFd = ::open(m_strTarget.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (targetFd < 0) return errno;
  const int e = saveroads::Rewrite(targetFd, m_fd);
  const int closed = ::close(targetFd) != 0 ? errno : 0;
  return e ? e : closed;
}

int CFile::LinkUnnamed() {
  const int e = LinkFd(m_fd, m_strTarget);
  if (e != EEXIST) return e;
  m_bReplacing = true;  // made meanwhile by someone else: replaced as any existing file
  return ReplaceWithUnnamed();
}

// A rename cannot take an unnamed file, so it gets a temporary name first; that name lives for
// two system calls and is in the interrupt registry meanwhile.
int CFile::ReplaceWithUnnamed() {
  if (int e = Sync()) return e;
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::string temp = TemporaryName(m_strTarget);
    const int slot = tempfiles::Register(temp.c_str());
    int e = LinkFd(m_fd, temp);
    if (!e && std::rename(temp.c_str(), m_strTarget.c_str()) != 0) {
      e = errno;
      ::unlink(temp.c_str());
    }
    tempfiles::Unregister(slot);
    if (!e) {
      saveroads::SyncFolderOf(m_strTarget);
      return 0;
    }
    if (saveroads::FolderRefuses(e)) return RewriteFromNewFile();
    if (e != EEXIST) return e;
  }
  return EEXIST;
}

void CFile::Abort() {
  if (m_fd >= 0) ::close(m_fd);  // an unnamed file goes with its last descriptor
  m_fd = -1;
  if (m_nTargetFd >= 0) ::close(m_nTargetFd);  // a rewrite not begun: the target untouched
  m_nTargetFd = -1;
  if (m_writing == Writing::named && !m_strTempPath.empty()) ::unlink(m_strTempPath.c_str());
  tempfiles::Unregister(m_nTempSlot);
  m_nTempSlot = -1;
  m_writing = Writing::no;
  m_bReplacing = false;
  m_strTempPath.clear();
}

void CFile::Remove(const char* path) {
  if (::unlink(path) != 0) {
    const int e = errno;
    RecordFileFailure(path ? path : "", e);
    throw new CFileException(CFileException::OsErrorToException(e), e, path ? path : "");
  }
}

void CFile::Throw(int osError) {
  RecordFileFailure(m_strPath, osError);
  throw new CFileException(CFileException::OsErrorToException(osError), osError, m_strPath);
}

// contents is assigned only after everything was read, so it keeps its old value on failure. The
// length is taken once at the start; bytes appended during the read are left out.
bool ReadWholeFile(const char* path, WholeFile& contents, std::uint64_t maxBytes) {
  CFile file;
  if (!file.Open(path, CFile::modeRead | CFile::typeBinary)) return false;
  const std::string name = path;
  const std::uint64_t length = file.GetLength();
  if (length > maxBytes || length > SIZE_MAX) {
    RecordFileFailure(name, EOVERFLOW);
    return false;
  }
  // One byte at least: an empty file still has a (valid, empty) buffer.
  LargeBlockPtr<std::uint8_t> data = MakeLargeBlock<std::uint8_t>(length ? static_cast<std::size_t>(length) : 1);
  if (!data) {
    RecordFileFailure(name, ENOMEM);
    return false;
  }
  try {
    std::uint64_t done = 0;
    while (done < length) {
      // The 1 GiB limit also keeps the count within a UINT: a file of 2.5 GiB takes three calls.
      const UINT want = static_cast<UINT>(std::min<std::uint64_t>(length - done, kChunk));
      const UINT got = file.Read(data.get() + done, want);
      done += got;
      if (got < want) break;
    }
    if (done != length) {
      RecordFileFailure(name, EIO);  // the file shrank while it was read
      return false;
    }
  } catch (CFileException* e) {
    // Throw has already recorded the failure, so only the exception object is left to release.
    e->Delete();
    return false;
  }
  file.Close();
  contents.data = std::move(data);
  contents.size = static_cast<std::size_t>(length);
  return true;
}

bool ReadWholeFile(const char* path, std::string& contents) {
  WholeFile whole;
  if (!ReadWholeFile(path, whole)) return false;
  try {
    // Block and string both hold the file for a moment, so memory can run out here even though the
    // read succeeded.
    contents.assign(reinterpret_cast<const char*>(whole.data.get()), whole.size);
  } catch (const std::bad_alloc&) {
    RecordFileFailure(path, ENOMEM);
    return false;
  }
  return true;
}

// With size 0 the loop is skipped and Close still commits, leaving an empty file at path.
bool WriteWholeFile(const char* path, const void* data, std::size_t size) {
  CFile file;
  if (!file.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary)) return false;
  try {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
      const UINT chunk = static_cast<UINT>(std::min(size, kChunk));
      file.Write(bytes, chunk);
      bytes += chunk;
      size -= chunk;
    }
    // The commit happens only here: without this call the destructor would discard all that was
    // written to a temporary.
    file.Close();
  } catch (CFileException* e) {
    e->Delete();
    return false;  // the destructor removes the unfinished file
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}
