/*
 * Moves whole streams between descriptors and temporary storage that has a path. CStdinFile::Read
 * drains standard input into a staging file; in the other direction CStdoutStaging::Prepare makes
 * a target, a writer saves to it, and CopyToStdout or CopyTo then reads it back. A staging object
 * holds either a memory file (m_fd >= 0) or a folder (m_strFolder not empty), and the other
 * methods choose by that. The destructors release the storage, so the paths must not be used after
 * the objects are gone.
 */
#include "cli/StdStreams.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/SaveRoads.h"
#include "platform/TempFileRegistry.h"

namespace {

// Copies from one descriptor to another until the end of the first; a failure is described by
// the side that failed.
bool CopyStream(int from, int to, std::string& error, const char* readWhat, const char* writeWhat) {
  bool readFailed = false;
  const int e = saveroads::CopyAll(from, to, &readFailed);
  if (e == 0) return true;
  error = std::string(readFailed ? readWhat : writeWhat) + ": " + std::strerror(e);
  return false;
}

}  // namespace

CStdinFile::~CStdinFile() {
  if (m_fd >= 0) ::close(m_fd);
}

bool CStdinFile::Read(std::string& error) {
  m_fd = saveroads::StagingFile();  // in memory, else unnamed in TMPDIR
  if (m_fd < 0) {
    error = std::string("cannot hold standard input: ") + std::strerror(errno);
    return false;
  }
  if (!CopyStream(STDIN_FILENO, m_fd, error, "cannot read standard input", "cannot hold standard input")) return false;
  // Opening this path gives a new file offset at 0, although m_fd itself stands at the end after
  // the copy.
  m_strPath = "/proc/self/fd/" + std::to_string(m_fd);
  return true;
}

CStdoutStaging::~CStdoutStaging() {
  if (m_fd >= 0) ::close(m_fd);
  if (m_strFolder.empty()) return;
  // The save's target and whatever a writer left beside it.
  if (DIR* dir = ::opendir(m_strFolder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      // rmdir below removes only an empty folder, so its files go first.
      if (name != "." && name != "..") ::unlink((m_strFolder + "/" + name).c_str());
    }
    ::closedir(dir);
  }
  ::rmdir(m_strFolder.c_str());
  // The slots are given up only after the removal, so an interrupt during it still finds both
  // paths registered.
  tempfiles::Unregister(m_nTargetSlot);
  tempfiles::Unregister(m_nFolderSlot);
}

bool CStdoutStaging::Prepare(const std::string& ext, std::string& error) {
  m_fd = ::memfd_create(("lumatra-stdout." + ext).c_str(), MFD_CLOEXEC);
  if (m_fd >= 0) {
    const std::string path = "/proc/self/fd/" + std::to_string(m_fd);
    if (::access(path.c_str(), R_OK | W_OK) == 0) {
      m_strTarget = path;
      m_strType = ext;
      return true;
    }
    ::close(m_fd);  // without /proc mounted the name leads nowhere
    // Back to -1, so that the copies and the destructor take the folder's branch instead of using
    // a closed descriptor.
    m_fd = -1;
  }
  std::string folder = saveroads::TempFolder() + "/lumatra-stdout-XXXXXX";
  if (!::mkdtemp(folder.data())) {
    error = "cannot make a folder for standard output in '" + saveroads::TempFolder() + "': " + std::strerror(errno);
    return false;
  }
  m_strFolder = folder;
  m_strTarget = folder + "/out." + ext;
  m_nFolderSlot = tempfiles::Register(m_strFolder.c_str());
  m_nTargetSlot = tempfiles::Register(m_strTarget.c_str());
  return true;
}

bool CStdoutStaging::CopyToStdout(std::string& error) const {
  // The duplicate can be closed below while m_fd stays open. It shares m_fd's offset, so the
  // rewind is what lets a second copy start at the first byte.
  const int fd = m_fd >= 0 ? ::dup(m_fd) : ::open(m_strTarget.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ::lseek(fd, 0, SEEK_SET) != 0) {
    error = std::string("cannot read the saved image: ") + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return false;
  }
  const bool copied =
      CopyStream(fd, STDOUT_FILENO, error, "cannot read the saved image", "cannot write standard output");
  ::close(fd);
  return copied;
}

bool CStdoutStaging::CopyTo(const std::string& path, std::string& error) const {
  // Without O_CREAT the path must already exist. Opening a FIFO waits here until it has a reader,
  // and O_NOCTTY keeps a terminal from becoming the controlling one.
  const int out = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
  if (out < 0) {
    error = std::strerror(errno);
    return false;
  }
  const int fd = m_fd >= 0 ? ::dup(m_fd) : ::open(m_strTarget.c_str(), O_RDONLY | O_CLOEXEC);
  bool copied = fd >= 0 && ::lseek(fd, 0, SEEK_SET) == 0;
  if (!copied) error = std::string("cannot read the saved image: ") + std::strerror(errno);
  if (copied) copied = CopyStream(fd, out, error, "cannot read the saved image", "cannot write it");
  if (fd >= 0) ::close(fd);
  // Closing can report a write error that came late; it counts only when the copy succeeded, so an
  // earlier message is kept.
  if (::close(out) != 0 && copied) {
    error = std::strerror(errno);
    copied = false;
  }
  return copied;
}
